/*
 * Tests how a hero's battle motion unfolds frame by frame. Each UpdateBattler call advances one
 * frame. A fake set of battle actions logs every hook together with the current frame, so an
 * expected entry like "attack 1@43" pins down both what happened and when. The fixture places the
 * hero at (260, 100) with the approach point (110, 100). Act drives frames until the rest pose,
 * stopping all battle animations each frame so they end at once. Other tests cover pose entries,
 * row changes, sprite sheets cut from pictures, single action execution and auto battle.
 */
#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include <filesystem>

#include "BattlerFixture.h"
#include "data/LD_Animation.h"
#include "data/LD_Battle.h"
#include "media/NimbusBitmap.h"
#include "media/NimbusSheet.h"
#include "data/LD_Skill.h"

namespace {

// Records each call with the frame it came in.
struct FakeBattleActions : TGmxgBattleActions {
  // Act sets Frame before each update, and Note appends it after an '@'.
  int Frame = 0;
  bool Reflect = false;
  std::vector<std::string> Log;
  void Note(const std::string& what) { Log.push_back(what + "@" + std::to_string(Frame)); }
  void AttackOnce(TGmxgUnitItem&, TGmxgUnitItem& t) override { Note("attack " + std::to_string(t.Id)); }
  void AttackTarget(TGmxgUnitItem&, TGmxgUnitItem& t) override { Note("attack target " + std::to_string(t.Id)); }
  void PlaySkillAnimation(TGmxgUnitItem&) override { Note("whole skill"); }
  // Every target counts as valid, so no swing ends for lack of one unless the monsters' Hp says
  // so.
  bool CheckTarget(TGmxgUnitItem&) override { return true; }
  void StartSkillAnimation(TGmxgUnitItem&) override { Note("skill animation"); }
  bool ReflectSkill(TGmxgUnitItem&) override {
    Note("reflect?");
    // Replayed once, as the battle does.
    return std::exchange(Reflect, false);
  }
  void ApplySkill(TGmxgUnitItem&) override { Note("apply"); }
  void RunBattleEvents(TGmxgUnitItem&, int32_t trigger) override { Note("events " + std::to_string(trigger)); }
};

class BattleMotionTest : public BattlerFixture {
 protected:
  FakeBattleActions Calls;
  void SetUp() override {
    BattlerFixture::SetUp();
    GameBattleActions = &Calls;
    // The tests address the monsters this sets up by index 0 and 1, and expect their Ids 1 and 2
    // in the log.
    Troop(1, {1, 1});
    Battle(1);
    TGmxgPlayerItem& h = Hero(1);
    // HomeX and X start equal, so the hero begins at home, 150 px right of the approach point.
    h.HomeX = h.X = 260;
    h.HomeY = h.Y = 100;
    h.Motion.ApproachX = 110;
    h.Motion.ApproachY = 100;
    // A basic attack on monster index 0 is the default action; tests change it as needed.
    h.Action.Kind = TGmxgUnitActItem::akBasic;
    h.Action.TargetKind = TGmxgUnitActItem::tkMonster;
    h.Action.TargetIndex = 0;
  }
  void TearDown() override {
    GameBattleActions = nullptr;
    BattlerFixture::TearDown();
  }
  // Starts the action and runs frames until the hero rests (or `limit`);
  // the battle animations end at once.  Returns the frame it rested at.
  int Act(int32_t movement, uint8_t type, int limit = 400) {
    TGmxgPlayerItem& h = Hero(1);
    h.Motion.MovementKind = movement;
    h.Motion.ActionType = type;
    if (type != TGmxgPlayerItem::atAttack) h.Motion.Repeat = 1;  // as the battle sets a skill up
    // Every run starts from the approach pose with its counter at 0, so frame numbers count from
    // the start of the action.
    h.Pose = TGmxgPlayerItem::psApproach;
    h.FrameCounter = 0;
    // Frames are numbered from 1, so "@43" means the 43rd update. The method returns -1 when no
    // rest pose comes within `limit` frames.
    for (Calls.Frame = 1; Calls.Frame <= limit; ++Calls.Frame) {
      h.UpdateBattler({});
      // Stopping both animations each frame lets poses that wait on an animation move on at once.
      GamePlayer->StopAnimation();
      GameMonster->StopAnimation();
      if (h.Pose == TGmxgPlayerItem::psRest) return Calls.Frame;
    }
    return -1;
  }
  using Log = std::vector<std::string>;
};

TEST_F(BattleMotionTest, StepSwingAndStepBackAtTheirFrames) {
  Weapon(1);  // one hit a swing
  TGmxgPlayerItem& h = Hero(1);
  h.SetEquipmentRaw(0, 1);
  h.Motion.MovementKind = 1;
  h.Pose = TGmxgPlayerItem::psApproach;
  // Six updates leave the counter at 12 of 25. Then 12 * (110 - 260) / 25 = -72, so X = 188.
  for (int f = 1; f <= 6; ++f) h.UpdateBattler({});
  EXPECT_EQ(h.X, 260 + 12 * (110 - 260) / 25) << "halfway at counter 12";
  // The hit and the trigger 2 events come on frame 43. The hero is home and resting by frame 56.
  EXPECT_EQ(Act(1, TGmxgPlayerItem::atAttack), 56);
  EXPECT_EQ(Calls.Log, (Log{"attack 1@43", "events 2@43"}));
  EXPECT_EQ(h.X, 260);
  EXPECT_EQ(h.Y, 100);
  // One update after resting, the hero goes idle.
  h.UpdateBattler({});
  EXPECT_EQ(h.Pose, TGmxgPlayerItem::psIdle);
}

TEST_F(BattleMotionTest, JumpRisesAtTheMiddleOfThePath) {
  TGmxgPlayerItem& h = Hero(1);
  h.Motion.MovementKind = 2;
  h.Pose = TGmxgPlayerItem::psApproach;
  int highest = h.Y;
  // The jump is highest at counter 12 of 25, 15 px above the path. By frame 13 it has landed on
  // the approach point and the first-hand pose begins.
  for (int f = 1; f <= 13; ++f) {
    h.UpdateBattler({});
    highest = std::min(highest, h.Y);
    if (f == 6) {
      EXPECT_EQ(h.Y, 100 - 15) << "counter 12 of 25";
    }
  }
  EXPECT_EQ(highest, 100 - 15);
  EXPECT_EQ(h.Y, 100) << "lands on the approach point";
  EXPECT_EQ(h.X, 110);
  EXPECT_EQ(h.Pose, TGmxgPlayerItem::psFirstHand);
}

TEST_F(BattleMotionTest, TwoWeaponsSwingInTurnThenStepBack) {
  Weapon(1);
  Weapon(2);
  TGmxgPlayerItem& h = Hero(1);
  h.TwoWeapons = 1;
  h.SetEquipmentRaw(0, 1);
  h.SetEquipmentRaw(1, 2);
  // The second weapon swings 30 frames after the first (43, then 73). Rest comes 13 frames after
  // the last swing, as in the one-weapon case (43 to 56).
  EXPECT_EQ(Act(1, TGmxgPlayerItem::atAttack), 86);
  EXPECT_EQ(Calls.Log, (Log{"attack 1@43", "attack 1@73", "events 2@73"}));
  EXPECT_EQ(h.Motion.Hand, 1);
}

TEST_F(BattleMotionTest, SkillInPlace) {
  TGmxgPlayerItem& h = Hero(1);
  h.Action.Kind = TGmxgUnitActItem::akSkill;
  h.Action.SkillId = 1;
  // Standing still, the skill animation starts on frame 2 and the skill resolves on frame 31.
  EXPECT_EQ(Act(0, TGmxgPlayerItem::atSkill), 31);
  EXPECT_EQ(Calls.Log, (Log{"skill animation@2", "reflect?@31", "apply@31", "events 2@31"}));
  EXPECT_EQ(h.PoseRequest, TGmxgPlayerItem::psRest);
  Calls.Log.clear();
  Calls.Reflect = true;
  // A reflected skill still lands, after its replay.
  EXPECT_EQ(Act(0, TGmxgPlayerItem::atSkill), 32);
  EXPECT_EQ(Calls.Log, (Log{"skill animation@2", "reflect?@31", "reflect?@32", "apply@32", "events 2@32"}));
}

TEST_F(BattleMotionTest, SkillWithAStepReturnsInItsOwnPose) {
  Hero(1).Action.SkillId = 1;
  // Forty-three frames are not enough for a skill with a step to reach rest; the hero is still
  // stepping back in pose entry 8.
  EXPECT_EQ(Act(1, TGmxgPlayerItem::atSkill, 31 + 12), -1);
  EXPECT_EQ(Hero(1).Pose, TGmxgPlayerItem::psSkillBack);
  EXPECT_EQ(Hero(1).GetPoseEntry(Hero(1).Pose), 8);
}

TEST_F(BattleMotionTest, EventHitMultiplierLastsOnlyItsBattle) {
  DbBattle->Commands.GetOrCreate(1).Kind = 0;
  Weapon(1);  // one hit a swing
  TGmxgPlayerItem& h = Hero(1);
  h.SetEquipmentRaw(0, 1);
  h.Motion.CurrentCommand = 1;
  h.Motion.BoostedCommand = 1;
  h.Motion.CommandHitMultiplier = 2;
  // With the multiplier 2 on the boosted command, the single swing weapon hits twice, on frames 31
  // and 61.
  Act(0, TGmxgPlayerItem::atAttack);
  EXPECT_EQ(Calls.Log, (Log{"attack 1@31", "attack 1@61", "events 2@61"}));
  // After PrepareBattle, the same command gives one hit.
  h.PrepareBattle(false);  // the next battle
  h.Motion.CurrentCommand = 1;
  Calls.Log.clear();
  Act(0, TGmxgPlayerItem::atAttack);
  EXPECT_EQ(Calls.Log, (Log{"attack 1@31", "events 2@31"}));
}

TEST_F(BattleMotionTest, NoTargetStandingEndsTheSwing) {
  GameMonster->GetByIndex(0).Hp = GameMonster->GetByIndex(1).Hp = 0;
  // With both monsters at 0 Hp, the swing ends on frame 2 with only the trigger 2 events.
  EXPECT_EQ(Act(0, TGmxgPlayerItem::atAttack), 2) << "the swing begins, then ends";
  EXPECT_EQ(Calls.Log, (Log{"events 2@2"}));
}

TEST_F(BattleMotionTest, AllMonstersAreHitOncePerHit) {
  Weapon(1).HitsAll = 1;
  Hero(1).SetEquipmentRaw(0, 1);
  Hero(1).Action.TargetKind = TGmxgUnitActItem::tkMonster;
  Act(0, TGmxgPlayerItem::atAttack);
  // HitsAll hits both monsters on the same frame, 31.
  EXPECT_EQ(Calls.Log, (Log{"attack 1@31", "attack 2@31", "events 2@31"}));
}

TEST_F(BattleMotionTest, RangedWeaponShootsTheMonstersInTurn) {
  TGmxItemItem& bow = Weapon(1);
  bow.ProjectileTargets = 3;
  TGmxCBADataItem& r = bow.BattleData.GetOrCreate(1);
  r.Chunk8 = 1;    // ranged
  r.Chunk12 = 0;   // 40 frames of flight
  TGmxgPlayerItem& h = Hero(1);
  h.SetEquipmentRaw(0, 1);
  h.Motion.MovementKind = 0;
  h.Motion.ActionType = TGmxgPlayerItem::atAttack;
  h.Pose = TGmxgPlayerItem::psApproach;
  const TGmxgMonsterItem& m = GameMonster->GetByIndex(0);
  // After 11 updates the counter is 20. The projectile is at 20 / 40 of its way to monster 0, and
  // the monsters' animation has not started yet.
  for (Calls.Frame = 1; Calls.Frame <= 11; ++Calls.Frame) h.UpdateBattler({});
  EXPECT_EQ(h.FrameCounter, 20);
  EXPECT_EQ(h.Motion.ProjectileX[0], h.X + (m.X - h.X) * 20 / 40) << "halfway";
  EXPECT_FALSE(GameMonster->Animation.Running());
  // By frame 21 the projectile has landed and the weapon's animation runs on the monsters.
  for (; Calls.Frame <= 21; ++Calls.Frame) h.UpdateBattler({});
  EXPECT_TRUE(GameMonster->Animation.Running()) << "the weapon's animation as it lands";
  // The shots go to monster 1 on frame 31 and monster 2 on frame 61.
  EXPECT_EQ(Act(0, TGmxgPlayerItem::atAttack), 61);
  EXPECT_EQ(Calls.Log, (Log{"attack 1@31", "attack 2@61", "events 2@61"}));
}

TEST_F(BattleMotionTest, BareHandsStrikeTwiceAndKeepNothingOfAnEarlierWeapon) {
  TGmxgPlayerItem& h = Hero(1);
  h.Motion.Ranged = 1;  // a bow of the last battle
  h.Motion.Repeat = 3;
  h.Motion.TargetMode = 3;
  // With no weapon the hero strikes twice, 30 frames apart. The Ranged, Repeat and TargetMode
  // values left from before do not change this, and Ranged is reset to 0.
  EXPECT_EQ(Act(0, TGmxgPlayerItem::atAttack), 61);
  EXPECT_EQ(Calls.Log, (Log{"attack 1@31", "attack 1@61", "events 2@61"}));
  EXPECT_EQ(h.Motion.Ranged, 0);
}

TEST_F(BattleMotionTest, NothingMovesWhileEventsRun) {
  TGmxgPlayerItem& h = Hero(1);
  h.Pose = TGmxgPlayerItem::psApproach;
  h.Motion.MovementKind = 1;
  TGmxgBattleFrame f;
  f.EventsRunning = true;
  // While events run, the counter and position stay frozen.
  for (int i = 0; i < 5; ++i) h.UpdateBattler(f);
  EXPECT_EQ(h.FrameCounter, 0);
  EXPECT_EQ(h.X, 260);
}

TEST_F(BattleMotionTest, PoseEntries) {
  TGmxgPlayerItem& h = Hero(1);
  // Skill 2 gets its own pose entry 12, and condition 3 gets battle pose 13. The cases below
  // expect these.
  SkillRec(2).BattleData.GetOrCreate(1).Chunk14 = 12;
  Cond(3).BattlePose = 13;
  struct Case {
    uint8_t pose;
    int32_t facing;
    std::function<void()> set;
    int32_t entry;
  } cases[] = {
      {1, 0, [] {}, 1}, {1, 1, [] {}, 2}, {2, 0, [] {}, 2}, {2, 1, [] {}, 1},
      {4, 0, [] {}, 8}, {12, 0, [] {}, 8}, {6, 0, [] {}, 11}, {7, 0, [] {}, 4},
      {8, 0, [] {}, 5}, {10, 0, [] {}, 7}, {13, 0, [] {}, 9}, {16, 0, [] {}, 9},
      {14, 0, [] {}, 10}, {0, 0, [] {}, 0}, {15, 0, [] {}, 0},
      {5, 0, [&] { h.Action.SkillId = 1; }, 3},
      {5, 0, [&] { h.Action.SkillId = 2; }, 12},
      {5, 0, [&] { h.Action.SkillId = 2; h.Motion.ItemSkillFlag = 1; }, 0},
      {9, 0, [&] { h.AddCondition(3); }, 13},
  };
  // ItemSkillFlag is reset each time because one case sets it. The SkillId and the condition carry
  // over, so the order of cases matters: the condition is added only in the last case.
  for (const Case& c : cases) {
    SCOPED_TRACE(int(c.pose));
    h.Motion.ItemSkillFlag = 0;
    h.Facing = c.facing;
    c.set();
    EXPECT_EQ(h.GetPoseEntry(c.pose), c.entry);
  }
}

TEST_F(BattleMotionTest, RowChangeMovesTheHomePoint) {
  TGmxgPlayerItem& h = Hero(1);
  h.Pose = TGmxgPlayerItem::psIdle;
  h.RequestedRow = 1;
  // Row 1 moves both X and HomeX to 284, which is 24 px right of 260.
  h.UpdateBattler({});
  EXPECT_EQ(h.X, 284);
  EXPECT_EQ(h.HomeX, 284);
  h.Facing = 1;
  h.RequestedRow = 0;
  h.UpdateBattler({});
  // Facing 1 with row 0 moves the hero a further 24 px, to 308.
  EXPECT_EQ(h.X, 308) << "mirrored for a hero facing the other way";
}

TEST_F(BattleMotionTest, SpritesComeFromTheirRowAndMirroredFramesKeepTheirOrder) {
  // Row 1 of "Hero": each 48x48 frame marked by its number at (5, 10).
  TBitmap pic;
  // The picture, 144 x 96, holds three 48 x 48 frames in each of two rows. Row 1 marks pixel (5,
  // 10) of each frame with 1..3, and row 0 marks (7, 10) with 4..6.
  pic.SetPixelFormat(pf8bit);
  pic.SetSize(144, 96);
  for (int f = 0; f < 3; ++f) pic.ScanLine(48 + 10)[48 * f + 5] = static_cast<uint8_t>(f + 1);
  // Row 0 marked elsewhere, so a strip of one row never passes for another's.
  for (int f = 0; f < 3; ++f) pic.ScanLine(10)[48 * f + 7] = static_cast<uint8_t>(f + 4);
  std::filesystem::create_directories(Folder / "BattleCharSet");
  pic.SaveToFile((Folder / "BattleCharSet" / "Hero.bmp").string());
  DbAnimation2->SetCount(1);
  auto pose = [](int32_t entry, const char* sprite, int32_t row) {
    TGmxBattleMyCharacterItem& p = *DbAnimation2->GetById(1).Poses.Items(entry);
    p.Sprite = sprite;
    p.Index = row;
  };
  pose(0, "Hero", 1);
  pose(1, "Missing", 0);
  pose(2, "Hero", 1);  // the same strip again
  pose(3, "Hero", 0);
  pose(4, "Hero", 1 << 28);  // its pixel row, 48 x 2^28, wraps to 0 in 32 bits
  TGmxgPlayerItem& h = Hero(1);
  h.SetBattleSpriteId(1);
  h.LoadBattleSprites();
  // Pose 0 is the row 1 strip, 144 x 48. In the mirrored sheet each frame is flipped inside its
  // own cell, so x 5 lands at 48 - 1 - 5 = 42, and x 7 lands at 40.
  TNimbusSheet* plain = h.PoseSheet(0, false);
  TNimbusSheet* mirrored = h.PoseSheet(0, true);
  ASSERT_TRUE(plain && mirrored);
  ASSERT_EQ(plain->Width(), 144);
  ASSERT_EQ(plain->Height(), 48);
  for (int f = 0; f < 3; ++f) {
    EXPECT_EQ(plain->ScanLine(10)[48 * f + 5], f + 1);
    EXPECT_EQ(mirrored->ScanLine(10)[48 * f + 42], f + 1) << "frame " << f << " mirrored in its own cell";
  }
  EXPECT_EQ(h.PoseSheet(1, false), nullptr) << "a missing picture leaves the pose unseen";
  TNimbusSheet* again = h.PoseSheet(2, true);
  TNimbusSheet* other = h.PoseSheet(3, true);
  ASSERT_TRUE(again && other);
  // The same strip named again gets its own sheet object with identical pixels.
  EXPECT_NE(again, mirrored);
  EXPECT_TRUE(std::equal(again->Pixels(), again->Pixels() + 144 * 48, mirrored->Pixels()));
  for (int f = 0; f < 3; ++f) {
    EXPECT_EQ(h.PoseSheet(3, false)->ScanLine(10)[48 * f + 7], f + 4);
    EXPECT_EQ(other->ScanLine(10)[48 * f + 40], f + 4) << "frame " << f << " of the other row";
    EXPECT_EQ(other->ScanLine(10)[48 * f + 42], 0);
  }
  const TNimbusSheet* far = h.PoseSheet(4, false);
  EXPECT_TRUE(!far || std::count(far->Pixels(), far->Pixels() + far->Width() * far->Height(), 0) ==
                          far->Width() * far->Height())
      << "a row below the picture is no row of it";
  TNimbusBoard board;
  board.SetSize(320, 240);
  h.Pose = TGmxgPlayerItem::psIdle;
  h.DrawBattler(board, 0, 0);  // draws without a fault
}

// The sheets are cut again only when a picture or row behind them changes;
// the picture rewritten on disk in between shows when it was read.
TEST_F(BattleMotionTest, SpritesAreCutAgainOnlyForAnotherPictureOrRow) {
  // Each call rewrites the picture, marking pixel (5, 10) of row 0 with row0 and of row 1 with
  // row1.
  auto write = [this](uint8_t row0, uint8_t row1) {
    TBitmap pic;
    pic.SetPixelFormat(pf8bit);
    pic.SetSize(144, 96);
    pic.ScanLine(10)[5] = row0;
    pic.ScanLine(48 + 10)[5] = row1;
    std::filesystem::create_directories(Folder / "BattleCharSet");
    pic.SaveToFile((Folder / "BattleCharSet" / "Hero.bmp").string());
  };
  DbAnimation2->SetCount(2);
  for (int32_t set : {1, 2}) {
    TGmxBattleMyCharacterItem& p = *DbAnimation2->GetById(set).Poses.Items(0);
    p.Sprite = "Hero";
    p.Index = 0;
  }
  TGmxgPlayerItem& h = Hero(1);
  h.SetBattleSpriteId(1);
  const auto idle = [&h] { return int(h.PoseSheet(0, false)->ScanLine(10)[5]); };
  write(1, 2);
  h.MakeBattleSprites();
  ASSERT_EQ(idle(), 1);
  write(3, 4);
  h.SetBattleSpriteId(2);  // another set naming the same strip
  h.MakeBattleSprites();
  // Set 2 names the same picture and row, so nothing is cut again and the old reading, 1, stays.
  EXPECT_EQ(idle(), 1);
  DbAnimation2->GetById(2).Poses.Items(0)->Index = 1;
  h.MakeBattleSprites();
  // Another row forces a new cut, which reads the rewritten picture: its row 1 holds 4.
  EXPECT_EQ(idle(), 4);
  DbAnimation2->GetById(2).Poses.Items(0)->Index = 0;
  h.MakeBattleSprites();
  // Going back to row 0 cuts again from the rewritten picture, so 3 shows.
  EXPECT_EQ(idle(), 3);
}

}  // namespace

namespace {

TEST_F(BattleMotionTest, AHitOfAnAttackOrASkill) {
  FixedHpSkill(1, 10).MpCost = 4;
  Weapon(1).AttackMpCost = 3;
  const struct {
    const char* what;
    bool alt;
    uint8_t type, actionKind, target;
    int32_t index;
    std::vector<std::string> calls;
    int32_t mpSpent;
  } cases[] = {
      {"skill", false, TGmxgPlayerItem::atSkill, TGmxgUnitActItem::akSkill, TGmxgUnitActItem::tkMonster, 0,
       {"whole skill@0"}, 4},
      {"skill, motion", true, TGmxgPlayerItem::atSkill, TGmxgUnitActItem::akSkill, TGmxgUnitActItem::tkMonster, 0,
       {"apply@0"}, 4},
      {"item's skill", true, TGmxgPlayerItem::atSkill, TGmxgUnitActItem::akItem, TGmxgUnitActItem::tkMonster, 0,
       {"apply@0"}, 0},
      {"attack one", false, TGmxgPlayerItem::atAttack, TGmxgUnitActItem::akBasic, TGmxgUnitActItem::tkMonster, 1,
       {"attack 2@0"}, 3},
      {"attack all", false, TGmxgPlayerItem::atAttack, TGmxgUnitActItem::akBasic, TGmxgUnitActItem::tkAllMonsters, 0,
       {"attack 1@0", "attack 2@0"}, 3},
      {"attack one, motion", true, TGmxgPlayerItem::atAttack, TGmxgUnitActItem::akBasic, TGmxgUnitActItem::tkMonster,
       1, {"attack 2@0"}, 0},
      {"attack all, motion", true, TGmxgPlayerItem::atAttack, TGmxgUnitActItem::akBasic,
       TGmxgUnitActItem::tkAllMonsters, 0, {"attack target 1@0", "attack target 2@0"}, 0},
      {"a target that is not there", false, TGmxgPlayerItem::atAttack, TGmxgUnitActItem::akBasic,
       TGmxgUnitActItem::tkMonster, 5, {}, 3},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    TGmxgPlayerItem& h = Hero(1);
    h.SetEquipmentRaw(0, 1);
    h.CureAll();
    h.Motion.ActionType = c.type;
    h.Action.Kind = c.actionKind;
    h.Motion.SkillByItem = c.actionKind == TGmxgUnitActItem::akItem;
    h.Action.SkillId = 1;
    h.Action.TargetKind = c.target;
    h.Action.TargetIndex = c.index;
    Calls.Log.clear();
    Calls.Frame = 0;
    // Mp is read just before the call, so the difference is the cost of this one action.
    const int32_t mp = h.Mp;
    // The weapon's cost of 3 is spent only on the plain path; the motion path attacks for nothing.
    // A skill costs 4 on either path, and an item's skill costs nothing.
    if (c.alt)
      h.ExecuteActionAlt();
    else
      h.ExecuteAction();
    EXPECT_EQ(Calls.Log, c.calls);
    EXPECT_EQ(mp - h.Mp, c.mpSpent);
  }
}

TEST_F(BattleMotionTest, AutoBattleIsTheBattlesChoiceOrTheHerosOwnOncePerBattle) {
  // The hero is added only when absent, so repeated runs do not add it twice.
  if (!GamePartyInfo->IsMember(1)) GamePartyInfo->AddMember(1);
  const struct {
    bool battleAuto;
    uint8_t heroAuto;
    uint8_t want;
  } cases[] = {{false, 0, 0}, {false, 1, 1}, {true, 0, 1}, {true, 1, 1}};
  for (const auto& c : cases) {
    TGmxgPlayerItem& h = Hero(1);
    h.AutoBattle = c.heroAuto;
    TGmxgBattleSetup setup;
    setup.AutoBattle = c.battleAuto;
    GamePlayer->SetupBattle(setup);
    // The result is the battle's choice or the hero's own: only false with 0 gives 0.
    EXPECT_EQ(h.Motion.BattleAuto, c.want) << c.battleAuto << int(c.heroAuto);
    // Placed again in the same battle: the battle's choice stands.
    setup.AutoBattle = !c.battleAuto;
    GamePlayer->ResetPositions(setup);
    EXPECT_EQ(h.Motion.BattleAuto, c.want) << c.battleAuto << int(c.heroAuto);
  }
}

}  // namespace
