/*
 * Tests battle monsters from troop records: random appearance, per-member random draws, weighted
 * action choice and cases that leave no action, fallbacks of the battle condition, on-screen
 * placement, transforming, and animations over the troop. Actions fills a monster record with
 * basic actions that need no target. The fixture's Troop and Battle build a troop and start a
 * battle, after which GameMonster holds the members by index.
 */
#include "BattlerFixture.h"
#include "media/NimbusBitmap.h"
#include "media/NimbusSheet.h"
#include "platform/SysUtils.h"

namespace {

using MonsterTest = BattlerFixture;

// Basic actions that need no target: defend, observe, nothing.
void Actions(TGmxMonsterItem& m, std::initializer_list<int32_t> ratings) {
  // Replaces any earlier actions; the basic kinds cycle 2, 3, 7 in order of the ratings.
  m.Actions.Clear();
  const uint8_t kinds[] = {2, 3, 7, 2, 3, 7};
  size_t i = 0;
  for (int32_t r : ratings) {
    TGmxMonsterActItem& a = m.Actions.Append();
    a.Kind = 0;
    a.Basic = kinds[i++ % 6];
    a.Rating = r;
  }
}

TEST_F(MonsterTest, RandomAppearanceAfterTheFirstPresentMonster) {
  TGmxMonGroupItem& t = Troop(1, {1, 1, 1, 1});
  t.RandomAppearance = 1;
  // Member 0 is hidden, so member 1 is the first present one.
  t.Members.Items(0)->Hidden = 1;
  int32_t shown[4] = {0, 0, 0, 0};
  const int32_t runs = 600;
  for (int32_t seed = 1; seed <= runs; ++seed) {
    RandSeed(static_cast<uint32_t>(seed));
    Battle(1);
    for (int32_t i = 0; i < 4; ++i) shown[i] += GameMonster->GetByIndex(i).Present;
  }
  EXPECT_EQ(shown[0], 0) << "hidden";
  EXPECT_EQ(shown[1], runs) << "the first present one always shows";
  // Each later member appears in about 9 of 15 battles.
  for (int32_t i = 2; i < 4; ++i) EXPECT_NEAR(shown[i] / double(runs), 9.0 / 15, 0.06) << i;
  // Index 4 lies beyond a troop of four and throws.
  EXPECT_THROW(GameMonster->GetByIndex(4), Exception);
}

TEST_F(MonsterTest, EachMemberDrawsItsFrameCounterAtCreationAndAgainAtSetup) {
  Troop(1, {1, 1});
  RandSeed(7);
  Battle(1);
  RandSeed(7);
  int32_t draws[4];
  // Replays the seed: each member draws twice and keeps its second draw, so members 0 and 1 hold
  // draws 1 and 3.
  for (int32_t& d : draws) d = Random(64);
  EXPECT_EQ(GameMonster->GetByIndex(0).FrameCounter, draws[1]);
  EXPECT_EQ(GameMonster->GetByIndex(1).FrameCounter, draws[3]);
}

TEST_F(MonsterTest, WeightsKeepOnlyRatingsNearTheBest) {
  // Best rating 50: rating 45 weighs 5 against 50's 10, and rating 40 weighs nothing.
  Actions(MonsterRec(1), {50, 45, 40});
  Troop(1, {1});
  Battle(1);
  TGmxgMonsterItem& m = GameMonster->GetByIndex(0);
  std::map<int32_t, int32_t> picks;
  RandSeed(42);
  for (int32_t i = 0; i < 1500; ++i) {
    m.ChooseAction();
    ASSERT_EQ(m.Action.Kind, TGmxgUnitActItem::akBasic);
    ++picks[m.Action.BasicKind];
  }
  EXPECT_EQ(picks[7], 0) << "rating 40 weighs 0";
  EXPECT_NEAR(picks[2] / 1500.0, 10.0 / 15, 0.05);
  EXPECT_NEAR(picks[3] / 1500.0, 5.0 / 15, 0.05);
}

TEST_F(MonsterTest, NothingToChooseLeavesNoAction) {
  TGmxMonsterItem& db = MonsterRec(1);
  Actions(db, {50});
  TGmxMonsterActItem& a = *db.Actions.Items(0);
  Troop(1, {1});

  // MP percent of a monster without MP: false, not a division by zero.
  db.MaxMp = 0;
  // Condition kind 5 is MP percent, here 0 to 100.
  a.ConditionKind = 5;
  a.ConditionLow = 0;
  a.ConditionHigh = 100;
  Battle(1);
  TGmxgMonsterItem& m = GameMonster->GetByIndex(0);
  m.ChooseAction();
  EXPECT_EQ(m.Action.Kind, TGmxgUnitActItem::akNone);

  // A skill it cannot pay for.
  a.ConditionKind = 0;
  a.Kind = 1;
  a.SkillId = 2;
  // MaxMp is still 0, so the 5 MP cost cannot be paid.
  SkillRec(2).MpCost = 5;
  m.ChooseAction();
  EXPECT_EQ(m.Action.Kind, TGmxgUnitActItem::akNone);

  // An attack with every hero fallen: no endless draw, no action.
  a.Kind = 0;
  a.Basic = 0;
  for (int32_t hero : {1, 2}) Hero(hero).Hp = 0;
  m.ChooseAction();
  EXPECT_EQ(m.Action.Kind, TGmxgUnitActItem::akNone);
  // A forced target changes nothing while every hero is down.
  m.ForcedTargetFlag = 1;
  m.ChooseAction();
  EXPECT_EQ(m.Action.Kind, TGmxgUnitActItem::akNone);

  Hero(2).Hp = 5;
  m.ChooseAction();
  EXPECT_EQ(m.Action.Kind, TGmxgUnitActItem::akBasic);
  EXPECT_EQ(m.Action.TargetKind, TGmxgUnitActItem::tkHero);
  // Hero 2 sits at zero-based party index 1.
  EXPECT_EQ(m.Action.TargetIndex, 1) << "the living hero";
}

TEST_F(MonsterTest, SurroundAndPincerFallBacks) {
  Troop(1, {1, 1});
  Troop(2, {1});
  struct Case {
    int32_t condition, troop, members;
    bool autoPlacement;
    int32_t expect;
  } cases[] = {
      {3, 1, 2, false, 1}, {3, 1, 1, true, 1}, {3, 1, 2, true, 3},
      {4, 1, 2, false, 2}, {4, 2, 2, true, 2}, {4, 1, 2, true, 4},
      {0, 1, 2, true, 0},
  };
  for (const Case& c : cases) {
    // Auto placement comes from the battle settings.
    DbBattle->Chunk6 = c.autoPlacement;
    GamePartyInfo->Clear();
    // Single-member cases drop member 2 after the party is reset.
    if (c.members == 1) GamePartyInfo->RemoveMember(2);
    Battle(c.troop, c.condition);
    // Condition 3 stays only with auto placement and two party members, or else becomes 1;
    // condition 4 stays only with auto placement and a troop of two, or else becomes 2.
    EXPECT_EQ(GameMonster->Setup.Condition, c.expect) << c.condition << " " << c.troop << " " << c.members;
  }
}

TEST_F(MonsterTest, PlacementKeepsPicturesOnScreen) {
  TBitmap pic;
  pic.SetPixelFormat(pf8bit);
  pic.SetSize(32, 64);
  std::filesystem::create_directories(Folder / "Monster");
  pic.SaveToFile((Folder / "Monster" / "Slime.bmp").string());
  MonsterRec(1).Sprite = "Slime";
  TGmxMonGroupItem& t = Troop(1, {1, 1});
  // Off-screen Ys: 10 rises to 32, half the 64-high picture, and 300 falls to 198.
  t.Members.Items(0)->Y = 10;
  t.Members.Items(1)->Y = 300;
  struct Case {
    int32_t condition;
    int32_t x0, y0, y1, gauge;
  } cases[] = {{0, 40, 32, 198, BattleGaugeMax / 2}, {2, 280, 32, 198, BattleGaugeMax}, {1, 40, 32, 198, 0}};
  for (const Case& c : cases) {
    Battle(1, c.condition);
    TGmxgMonsterItem& a = GameMonster->GetByIndex(0);
    ASSERT_EQ(a.Sheet().Height(), 64);
    EXPECT_EQ(a.X, c.x0) << c.condition;
    EXPECT_EQ(a.Y, c.y0) << c.condition;
    EXPECT_EQ(GameMonster->GetByIndex(1).Y, c.y1) << c.condition;
    EXPECT_EQ(a.Gauge, c.gauge) << c.condition;
    EXPECT_EQ(a.Facing, TGmxBattle::GetMonsterFacing(c.condition, 0));
  }

  // Automatic placement of a troop larger than the tables.
  std::initializer_list<int32_t> ten = {1, 1, 1, 1, 1, 1, 1, 1, 1, 1};
  // Ten members exceed the placement tables, yet every X stays within 0 to 320.
  Troop(2, ten).AutoPlacement = 1;
  Battle(2);
  ASSERT_EQ(GameMonster->Count(), 10);
  for (int32_t i = 0; i < 10; ++i) {
    EXPECT_GE(GameMonster->GetByIndex(i).X, 0);
    EXPECT_LE(GameMonster->GetByIndex(i).X, 320);
  }
}

TEST_F(MonsterTest, MissingMonstersStayOutAndTransformKeepsMpInRange) {
  // Monster 77 has no record, so member 1 is not present and only two count.
  Troop(1, {1, 77, 2});
  Battle(1);
  EXPECT_EQ(GameMonster->GetByIndex(1).Present, 0);
  EXPECT_EQ(GameMonster->GetPresentCount(), 2);
  EXPECT_EQ(GameMonster->GetAliveCount(), 2);

  MonsterRec(2).MaxMp = 5;
  MonsterRec(2).MaxHp = 3;
  TGmxgMonsterItem& m = GameMonster->GetByIndex(0);
  // Transforming takes the new maxima (HP 3, MP 5) and flashes for 20 frames.
  m.Transform(2);
  EXPECT_EQ(m.MonsterId, 2);
  EXPECT_EQ(m.Hp, 3);
  EXPECT_EQ(m.Mp, 5);
  EXPECT_EQ(m.FlashFrames, 20);
  // An unknown monster id leaves the member unchanged.
  m.Transform(99);
  EXPECT_EQ(m.MonsterId, 2);
}

TEST_F(MonsterTest, AnimationOverTheTroopFlashesAndShakesItsTarget) {
  Troop(1, {1, 1});
  Battle(1);
  TGmxAnimationItem& a = DbAnimation->GetOrCreate(1);
  a.Frames.SetCount(3);
  TGmxAnimationTimingItem& t = a.Timings.GetOrCreate(1);
  t.Frame = 1;
  t.Chunk3 = 1;  // flash the target
  // Flash strength 18 for the target.
  t.Chunk7 = 18;
  t.Chunk8 = 1;  // shake the target
  GameMonster->StartAnimation(1, 0, 1);
  GameMonster->Update();  // counter 1: frame 0
  const TGmxgMonsterItem& hit = GameMonster->GetByIndex(1);
  // 18 * 7 / 6 = 21.
  EXPECT_EQ(hit.FlashLevel, 18 * 7 / 6);  // the timing's first frame
  EXPECT_EQ(hit.ShakeFrames, 30);
  EXPECT_EQ(GameMonster->GetByIndex(0).ShakeFrames, 0);
  for (int i = 0; i < 4; ++i) GameMonster->Update();
  EXPECT_TRUE(GameMonster->Animation.Running());
  GameMonster->Update();
  // Three frames at two updates each end the animation after the sixth update.
  EXPECT_FALSE(GameMonster->Animation.Running()) << "twice the three frames";

  // Animation 0: a sound and 20 frames; over the party it shows nothing.
  GameMonster->StartAnimation(0, 0, -1);
  for (int i = 0; i < 19; ++i) GameMonster->Update();
  EXPECT_TRUE(GameMonster->Animation.Running());
  GameMonster->Update();
  EXPECT_FALSE(GameMonster->Animation.Running());
  GamePlayer->StartAnimation(0, 0, -1);
  GamePlayer->Update();
  // Over the party, animation 0 stops after a single update.
  EXPECT_FALSE(GamePlayer->Animation.Running());
}

}  // namespace
