#include "scenes/LS_Battle.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <string>
#include <vector>

#include "data/GmxConstants.h"
#include "data/LD_Animation.h"
#include "data/LD_Battle.h"
#include "data/LD_Ground.h"
#include "data/LD_MonGroup.h"
#include "data/LD_Skill.h"
#include "media/NimbusSheet.h"
#include "platform/SysUtils.h"
#include "scenes/GameMessage.h"
#include "script/LGD_Event.h"
#include "script/LGD_Scripter.h"
#include "tests/support/FakeInput.h"
#include "tests/support/FakeSceneHost.h"
#include "tests/support/ScriptBuilder.h"
#include "tests/support/ScriptFakes.h"
#include "tests/support/TestPictures.h"
#include "tests/world/BattlerFixture.h"
#include "tests/world/SystemSkin.h"
#include "world/LGD_PartyInfo.h"
#include "world/LGD_Screen.h"
#include "world/LGD_System.h"

namespace {

class BattleSceneTest : public BattlerFixture {
 protected:
  FakeSceneHost Host;
  ScriptScreensWiring Screens;  // what the interpreters ask of the screens
  std::unique_ptr<TGmxBattleScene> Scene;

  void SetUp() override {
    BattlerFixture::SetUp();
    // The battle's interpreter and the map's, as the program has them.
    AttachScriptState(*Save);
    Host.Install();
    GameSystem->SceneNumber = scBattle;
    Scene = std::make_unique<TGmxBattleScene>(Host);
  }
  void TearDown() override {
    Scene.reset();
    BattlerFixture::TearDown();
  }
  // Hero 1 in the party with the given agility at level 1; troop 1 of the monsters.
  void Fight(int32_t heroAgility, std::initializer_list<int32_t> monsters) {
    DbPlayer->GetOrCreate(1).SetStat(5, 1, heroAgility);
    GamePlayer->ResetAll();
    while (GamePartyInfo->MemberCount > 0) GamePartyInfo->RemoveMember(GamePartyInfo->GetMember(0));
    GamePartyInfo->AddMember(1);
    Troop(1, monsters);
    Battle(1);
    Scene->Setup.TroopId = 1;
  }
  // Runs an operation that ends the battle; true when it did.
  template <typename F>
  bool Ends(F f) {
    try {
      f();
    } catch (const EGmxBattleEnd&) {
      return true;
    }
    return false;
  }
  // The hero's next action: a plain attack on monster 0.
  static void Attack(TGmxgPlayerItem& hero) {
    hero.Action.Reset();
    hero.Action.Kind = TGmxgUnitActItem::akBasic;
    hero.Action.TargetKind = TGmxgUnitActItem::tkMonster;
  }
  // The hero's next action: defending.
  static void Defend(TGmxgPlayerItem& hero) {
    hero.Action.Reset();
    hero.Action.Kind = TGmxgUnitActItem::akBasic;
    hero.Action.BasicKind = 2;
  }
  // Runs frames while the hero acts, at most 1000; how many it took.
  int FramesWhileActing(TGmxgPlayerItem& hero) {
    int frames = 0;
    while (Scene->ActingState(hero) == 2 && frames < 1000) {
      Scene->UpdateFrame();
      ++frames;
    }
    return frames;
  }
};

TEST_F(BattleSceneTest, EscapeChanceFromTheAverageAgilities) {
  const struct {
    int32_t troop, party, chance;
  } cases[] = {{50, 50, 50}, {100, 50, 0}, {25, 50, 100}, {75, 50, 0}, {40, 50, 70},
               {0, 0, 50},  // an empty side counts as 1
               {1, 3, 100}};
  for (const auto& c : cases)
    EXPECT_EQ(TGmxBattleScene::ComputeEscapeChance(c.troop, c.party), c.chance) << c.troop << " " << c.party;
}

TEST_F(BattleSceneTest, AMissingWireStopsTheFrameWithItsName) {
  Fight(50, {1});
  TGmxgScreen* screen = GameScreen;
  TGmxgBattleScripter* events = GameBattleScripter;
  GameScreen = nullptr;
  EXPECT_THROW(
      try { Scene->UpdateFrame(); } catch (const Exception& e) {
        EXPECT_STREQ(e.what(), "The screen is not wired");
        throw;
      },
      Exception);
  GameScreen = screen;
  GameBattleScripter = nullptr;
  EXPECT_THROW(Scene->UpdateFrame(), Exception);
  GameBattleScripter = events;
  EXPECT_NO_THROW(Scene->UpdateFrame());
}

TEST_F(BattleSceneTest, GaugesGrowByAgilityAndOneMonsterQueuesAFrame) {
  MonsterRec(1).Agility = 50;
  Fight(50, {1});
  Scene->StatusWindow.Place();
  Scene->CommandPhase = TGmxBattleScene::phChooseHero;
  TGmxgPlayerItem& hero = Hero(1);
  ASSERT_EQ(hero.GetAgility(), 50);
  hero.Gauge = BattleGaugeMax / 2;
  GameMonster->GetByIndex(0).Gauge = 0;
  Scene->UpdateGauges();
  EXPECT_EQ(hero.Gauge, BattleGaugeMax / 2 + 1530);
  EXPECT_EQ(GameMonster->GetByIndex(0).Gauge, 1530);
  int frames = 1;
  while (Scene->GetReadyHero(0) < 0 && frames < 1000) {
    Scene->UpdateGauges();
    ++frames;
  }
  EXPECT_EQ(frames, 99);
  EXPECT_EQ(hero.Gauge, BattleGaugeMax);

  // Two monsters past the maximum: one queues this frame, the other the next.
  MonsterRec(2).Agility = 50;
  Fight(50, {1, 2});
  Scene->StatusWindow.Place();
  Scene->CommandPhase = TGmxBattleScene::phChooseHero;
  GameMonster->GetByIndex(0).Gauge = GameMonster->GetByIndex(1).Gauge = BattleGaugeMax + 1;
  Scene->UpdateGauges();
  EXPECT_EQ(Scene->ActionQueue.size(), 1u);
  Scene->UpdateGauges();
  EXPECT_EQ(Scene->ActionQueue.size(), 2u);

  // Wait mode holds the gauges while a hero's command is chosen (the second
  // fight made the heroes anew).
  TGmxgPlayerItem& waiting = Hero(1);
  GameSystem->BattleWaitMode = 1;
  Scene->CommandPhase = TGmxBattleScene::phHeroCommand;
  waiting.Gauge = 0;
  Scene->UpdateGauges();
  EXPECT_EQ(waiting.Gauge, 0);
}

TEST_F(BattleSceneTest, DamageIsCappedAndADefenderTakesLess) {
  MonsterRec(1).MaxHp = 30000;
  Fight(20, {1});
  TGmxgMonsterItem& m = GameMonster->GetByIndex(0);
  Scene->ApplyDamage(m, 20000, 128, 0, 100);
  EXPECT_EQ(m.Hp, 30000 - 9999);

  TGmxgPlayerItem& hero = Hero(1);
  const struct {
    bool defending, strong;
    int32_t dealt, lost;
  } cases[] = {{false, false, 7, 7}, {true, false, 7, 3}, {true, true, 7, 1}, {true, true, 100, 25}};
  for (const auto& c : cases) {
    hero.CureAll();
    if (c.defending)
      Defend(hero);
    else
      hero.Action.Reset();
    hero.StrongDefense = c.strong;
    const int32_t before = hero.Hp;
    Scene->ApplyDamage(hero, c.dealt, 128, 0, 100);
    EXPECT_EQ(before - hero.Hp, c.lost) << c.defending << c.strong << c.dealt;
  }
}

TEST_F(BattleSceneTest, ADeadTargetIsReplacedByTheLowestLivingOne) {
  Fight(20, {1, 1, 1});
  TGmxgPlayerItem& hero = Hero(1);
  hero.Action.TargetKind = TGmxgUnitActItem::tkMonster;
  hero.Action.TargetIndex = 2;
  GameMonster->GetByIndex(2).Hp = 0;
  GameMonster->GetByIndex(0).Hp = 0;
  EXPECT_TRUE(Scene->CheckTarget(hero));
  EXPECT_EQ(hero.Action.TargetIndex, 1);
  GameMonster->GetByIndex(1).Hp = 0;
  EXPECT_FALSE(Scene->CheckTarget(hero));
}

TEST_F(BattleSceneTest, AHerosAttackLandsThroughItsMotionAndThenItIsIdle) {
  MonsterRec(1).MaxHp = 5000;
  MonsterRec(1).Agility = 1;
  Fight(20, {1});
  TGmxgPlayerItem& hero = Hero(1);
  Attack(hero);
  RandSeed(2);
  ASSERT_TRUE(Scene->PerformAction(hero));
  EXPECT_EQ(Scene->ActingState(hero), 2);
  EXPECT_LT(FramesWhileActing(hero), 1000);
  EXPECT_LT(GameMonster->GetByIndex(0).Hp, 5000);  // agility 20 against 1: no miss
  // Defending is over at once.
  Defend(hero);
  ASSERT_TRUE(Scene->PerformAction(hero));
  EXPECT_EQ(Scene->ActingState(hero), 0);
}

TEST_F(BattleSceneTest, VictoryPaysEveryPresentMonsterAndDropsByChance) {
  MonsterRec(1).Exp = 7;
  MonsterRec(1).Gold = 5;
  MonsterRec(1).DropItem = 3;
  MonsterRec(1).DropChance = 0;
  ItemRec(3).Kind = 6;
  Fight(20, {1, 1});
  GameMonster->GetByIndex(1).Present = 0;
  // A chance of 0 still drops when Random(100) gives 0: about once in a hundred.
  int drops = 0;
  RandSeed(7);
  for (int i = 0; i < 2000; ++i) {
    Scene->Setup.TroopId = 1;
    Troop(1, {1, 1});
    Battle(1);
    GameMonster->GetByIndex(1).Present = 0;
    const int32_t before = GamePartyInfo->GetItemCount(3);
    EXPECT_TRUE(Ends([&] { Scene->Victory(); }));
    drops += GamePartyInfo->GetItemCount(3) - before;
    if (GamePartyInfo->GetItemCount(3) >= 99) GamePartyInfo->LoseItem(3, 99);
  }
  EXPECT_GT(drops, 5);
  EXPECT_LT(drops, 50);
  EXPECT_EQ(GamePartyInfo->Gold, 2000 * 5);
  EXPECT_EQ(Hero(1).Exp, std::min<int64_t>(2000 * 7, TGmxgPlayerItem::MaxExp));
  EXPECT_EQ(GamePartyInfo->Victories, 2000);
  EXPECT_EQ(GameSystem->SceneNumber, scField);
}

TEST_F(BattleSceneTest, TheDefeatCountdownHoldsEverythingElse) {
  // An in-battle timer already at 0 would abort the battle, but nothing
  // else runs while a defeat counts down.
  DbStatus->GetOrCreate(1).Restriction = 1;  // death
  Fight(20, {1});
  Hero(1).AddCondition(1);
  ASSERT_FALSE(Ends([&] { Scene->UpdateFrame(); }));  // the defeat is now pending
  GamePartyInfo->SetTimer(1, 0);
  GamePartyInfo->StartTimer(1, true, true);
  bool ended = false;
  for (int i = 0; i < 30 && !ended; ++i) ended = Ends([&] { Scene->UpdateFrame(); });
  EXPECT_FALSE(ended);
}

TEST_F(BattleSceneTest, BattleEndErasesUnlessItsTransitionIsNone) {
  for (uint8_t transition : {uint8_t(0), uint8_t(20)}) {
    Fight(20, {1});
    GameSystem->SetTransition(5, transition);
    Host.board.Brightness = 100;
    GameSystem->SceneNumber = scBattle;
    EXPECT_TRUE(Ends([&] { Scene->EndBattle(TGmxBattleScene::brEscape); }));
    EXPECT_EQ(Host.board.Brightness != 0, transition == 20) << int(transition);
  }
}

TEST_F(BattleSceneTest, DefeatEndsTheGameUnlessTheEventAllowsIt) {
  const struct {
    uint8_t eventBattle, defeatAllowed;
    int32_t continues;
    int scene;
  } cases[] = {{1, 0, 1, scGameOver}, {1, 1, 0, scField}, {0, 0, 0, scGameOver}, {0, 0, 1, scField}};
  for (const auto& c : cases) {
    Fight(20, {1});
    Scene->Setup.EventBattle = c.eventBattle;
    Scene->Setup.DefeatAllowed = c.defeatAllowed;
    DbBattle->DefeatContinues = c.continues;
    int result = -1;
    Scene->Setup.ResultTarget = [&](uint8_t r) { result = r; };
    GameSystem->SceneNumber = scBattle;
    EXPECT_TRUE(Ends([&] { Scene->EndBattle(TGmxBattleScene::brDefeat); }));
    EXPECT_EQ(GameSystem->SceneNumber, c.scene);
    EXPECT_EQ(result, 2);
    EXPECT_FALSE(Scene->Setup.ResultTarget);  // written once
  }
  // An abort counts a battle and no kind.
  const int32_t battles = GamePartyInfo->Battles, defeats = GamePartyInfo->Defeats;
  Scene->Setup.DefeatAllowed = 1;
  EXPECT_TRUE(Ends([&] { Scene->Abort(); }));
  EXPECT_EQ(GamePartyInfo->Battles, battles + 1);
  EXPECT_EQ(GamePartyInfo->Defeats, defeats);
  EXPECT_EQ(GamePartyInfo->Victories + GamePartyInfo->Escapes, 0);
}

// The party's escape, from an encounter or an event battle, goes back to the
// field with result 1 and counts a battle and an escape.
TEST_F(BattleSceneTest, AnEscapeReturnsToTheFieldAndCountsIt) {
  for (uint8_t eventBattle : {0, 1}) {
    Fight(20, {1});
    Scene->Setup.EventBattle = eventBattle;
    Scene->Setup.EscapeAllowed = 1;
    int result = -1;
    Scene->Setup.ResultTarget = [&](uint8_t r) { result = r; };
    const int32_t battles = GamePartyInfo->Battles, escapes = GamePartyInfo->Escapes;
    GameSystem->SceneNumber = scBattle;
    Scene->EscapeParty();
    EXPECT_EQ(Scene->CommandPhase, TGmxBattleScene::phEscaping);
    EXPECT_TRUE(Ends([&] { Scene->FinishEscape(); }));
    EXPECT_EQ(GameSystem->SceneNumber, scField) << int(eventBattle);
    EXPECT_EQ(result, 1);
    EXPECT_EQ(GamePartyInfo->Battles, battles + 1);
    EXPECT_EQ(GamePartyInfo->Escapes, escapes + 1);
    EXPECT_EQ(GamePartyInfo->Defeats + GamePartyInfo->Victories, 0);
  }
}

// A page of turn 0 runs as the party command opens; its flee must not be
// undone by the opening, whatever the layout.
TEST_F(BattleSceneTest, APartyFleeFromAPageOfTurnZeroEndsTheBattleByEscape) {
  test::ScopedFakeInput input;  // the end of an event flushes the keys
  for (int32_t layout : {0, 1}) {
    SCOPED_TRACE(layout);
    Fight(20, {1});
    DbBattle->Layout = layout;
    Scene->Setup.EscapeAllowed = 1;
    int result = -1;
    Scene->Setup.ResultTarget = [&](uint8_t r) { result = r; };
    DbMonGroup->GetById(1).Pages.Clear();
    TGmxBattleEventPageItem& page = DbMonGroup->GetById(1).Pages.Append();
    page.Trigger.Flags = TGmxBattleEventTrigger::btPartyTurn;  // turn 0 (A 0, B 0)
    page.Script = BuildScript("0 1006 0 0 0");
    const int32_t escapes = GamePartyInfo->Escapes;
    GameSystem->SceneNumber = scBattle;
    Scene->Reset();
    for (int step = 0; step < 5 && GameSystem->SceneNumber == scBattle; ++step) Host.Step(*Scene, 0);
    EXPECT_EQ(GameSystem->SceneNumber, scField);
    EXPECT_EQ(result, TGmxBattleScene::brEscape);
    EXPECT_EQ(GamePartyInfo->Escapes, escapes + 1);
  }
}

TEST_F(BattleSceneTest, AnInBattleTimerThatRunsOutAbortsOnlyWhileFighting) {
  Fight(20, {1});
  GamePartyInfo->SetTimer(0, 1);
  GamePartyInfo->StartTimer(0, true, true);
  const int32_t battles = GamePartyInfo->Battles;
  bool ended = false;
  for (int i = 0; i < 70 && !ended; ++i) ended = Ends([&] { Scene->UpdateFrame(); });
  EXPECT_TRUE(ended);
  EXPECT_EQ(GamePartyInfo->Battles, battles + 1);
  // Once the battle has ended, a timer at 0 ends nothing again.
  GamePartyInfo->SetTimer(0, 0);
  GamePartyInfo->StartTimer(0, true, true);
  Scene->EndState = TGmxBattleScene::esEnded;
  EXPECT_FALSE(Ends([&] { Scene->UpdateFrame(); }));
}

TEST_F(BattleSceneTest, AFailedEscapeRaisesTheChanceByTen) {
  Fight(20, {1});
  Scene->Setup.EscapeAllowed = 1;
  Scene->EscapeChance = 0;
  RandSeed(1);
  Scene->RollPartyEscape();
  EXPECT_EQ(Scene->EscapeChance, 10);
  EXPECT_NE(Scene->CommandPhase, TGmxBattleScene::phEscaping);
  Scene->EscapeChance = 101;
  Scene->RollPartyEscape();
  EXPECT_EQ(Scene->CommandPhase, TGmxBattleScene::phEscaping);
  // First strike: escape from the party command before any turn, whatever the chance.
  Scene->Reset();
  Scene->Setup.EscapeAllowed = 1;
  Scene->Setup.FirstStrike = 1;
  GamePartyInfo->TurnCounter = 0;
  EXPECT_TRUE(Scene->CanEscapeFromPartyCommand());
  GamePartyInfo->TurnCounter = 1;
  EXPECT_FALSE(Scene->CanEscapeFromPartyCommand());
}

TEST_F(BattleSceneTest, WindowsArePlacedByLayout) {
  Fight(20, {1});
  const struct {
    int layout;
    bool small;
    TRect status, monsters;
  } cases[] = {
      {0, false, Bounds(104, 160, 216, 80), Bounds(0, 160, 104, 80)},
      {1, false, Bounds(76, 160, 244, 80), Bounds(0, 256, 32, 80)},
      {2, false, Bounds(76, 160, 244, 80), Bounds(0, 256, 32, 80)},
      {0, true, Bounds(104, 172, 216, 68), Bounds(0, 172, 104, 68)},
  };
  for (const auto& c : cases) {
    DbBattle->Layout = c.layout;
    DbBattle->SmallWindows = c.small;
    Scene->StatusWindow.Place();
    Scene->MonsterWindow.Place();
    const TGmxWindow& s = Scene->StatusWindow;
    const TGmxWindow& m = Scene->MonsterWindow;
    EXPECT_EQ(Bounds(s.X, s.Y, s.Width, s.Height), c.status) << c.layout << c.small;
    EXPECT_EQ(Bounds(m.X, m.Y, m.Width, m.Height), c.monsters) << c.layout << c.small;
    EXPECT_EQ(Bounds(Scene->MonsterWindow.StatesLine.X, Scene->MonsterWindow.StatesLine.Y,
                     Scene->MonsterWindow.StatesLine.Width, Scene->MonsterWindow.StatesLine.Height),
              Bounds(0, 0, 320, 32));
  }
  EXPECT_THROW(Scene->MessageBox.SetLine(4, "x"), Exception);
}

TEST_F(BattleSceneTest, ATwoLayerTerrainWithoutItsPicturesDrawsBlack) {
  Fight(20, {1});
  DbGround->SetCount(1);
  TGmxGroundItem& t = DbGround->GetOrCreate(1);
  t.BackdropKind = 1;
  t.Layer1 = "Missing";
  t.Layer2Shown = 1;
  t.Layer2 = "Gone";
  t.Layer1SpeedX = 2;
  Scene->Setup.TerrainId = 1;
  Scene->LoadBackground();
  EXPECT_TRUE(Scene->TwoLayerBackground());
  Scene->UpdateFrame();
  Scene->Draw();
  EXPECT_EQ(Host.board.ScanLine(10)[10], 0);
  Scene->Setup.TerrainId = 0;
  EXPECT_FALSE(Scene->TwoLayerBackground());
}

// The battle test loads its battle before the start: that load draws no
// number and changes no hero, the start keeps what it made for the same
// set-up and party and makes again what changed since.  The pictures are
// rewritten on disk in between, so a drawn value tells when it was read.
TEST_F(BattleSceneTest, LoadingAheadIsKeptUnlessTheSetupOrPartyChangedBeforeTheStart) {
  Fight(20, {1});
  const auto picture = [this](const char* file, int w, int h, uint8_t fill) {
    test::WritePictureFile(Folder / file, test::GreyPicture(w, h, fill));
  };
  picture("Backdrop/Light.png", 320, 240, 200);
  picture("Backdrop/Dark.png", 320, 240, 60);
  picture("BattleCharSet/Hero.png", 144, 48, 9);
  DbAnimation2->SetCount(1);
  TGmxBattleMyCharacterItem& idle = *DbAnimation2->GetById(1).Poses.Items(0);
  idle.Sprite = "Hero";
  idle.Index = 0;
  for (int32_t id : {1, 2}) Hero(id).SetBattleSpriteId(1);
  // Armour whose condition holds in battle only: the start puts it on.
  TGmxItemItem& mail = ItemRec(6);
  mail.Kind = 3;
  mail.Chunk68 = 1;
  mail.Conditions.Set(1, 1);
  Hero(1).SetEquipmentRaw(2, 6);
  const auto backdrop = [this] {
    Scene->Draw();
    return Host.board.ScanLine(10)[10];
  };
  const auto pose = [this](int32_t id) {
    const TNimbusSheet* sheet = Hero(id).PoseSheet(0, false);
    return sheet ? int(sheet->ScanLine(10)[5]) : -1;
  };

  Scene->Setup.BackdropName = "Light";
  const std::vector<uint8_t> heroes = GamePlayer->SaveToBytes();
  RandSeed(5);
  Scene->Load();
  const int32_t next = Random(1 << 30);
  RandSeed(5);
  EXPECT_EQ(Random(1 << 30), next) << "no number drawn";
  EXPECT_EQ(GamePlayer->SaveToBytes(), heroes);
  EXPECT_FALSE(Hero(1).HasCondition(2));
  picture("Backdrop/Light.png", 320, 240, 120);
  picture("BattleCharSet/Hero.png", 144, 48, 33);
  Host.Step(*Scene, 0);
  EXPECT_EQ(backdrop(), test::Grey565(200));
  EXPECT_EQ(pose(1), 9);
  EXPECT_TRUE(Hero(1).HasCondition(2)) << "the start still applies the armour";
  ASSERT_TRUE(Ends([&] { Scene->EndBattle(TGmxBattleScene::brVictory); }));

  // Loaded for another backdrop and a party without hero 2.
  GameSystem->SceneNumber = scBattle;
  Scene->Setup = TGmxgBattleSetup{};
  Scene->Setup.TroopId = 1;
  Scene->Setup.BackdropName = "Light";
  Scene->Load();
  Scene->Setup.BackdropName = "Dark";
  GamePartyInfo->AddMember(2);
  Host.Step(*Scene, 0);
  EXPECT_EQ(backdrop(), test::Grey565(60));
  EXPECT_EQ(pose(2), 33);
  EXPECT_EQ(pose(1), 9) << "the same picture and row: not cut again";
}

TEST_F(BattleSceneTest, HiddenMonstersLeaveTheListAndTheCursorSelectsNothing) {
  Fight(20, {1, 1});
  GameMonster->GetByIndex(0).Present = 0;
  GameMonster->GetByIndex(1).Present = 0;
  Scene->MonsterWindow.Place();
  EXPECT_EQ(Scene->MonsterWindow.ItemCount, 0);
  EXPECT_EQ(Scene->MonsterWindow.SelectedIndex(), -1);
  EXPECT_FALSE(Scene->MonsterWindow.HasConditions());
}

}  // namespace

namespace {

TEST_F(BattleSceneTest, AHerosSkillIsReflectedOnceAndLandsOnTheMirroredSide) {
  MonsterRec(1).MaxHp = MonsterRec(2).MaxHp = 500;
  Cond(4).Reflects = 1;
  TGmxSkillItem& s = FixedHpSkill(1, 30);
  const struct {
    uint8_t scope, kind;
    int32_t index;
    bool secondReflects, reflected;
    int32_t heroLoss, monster0Loss, monster1Loss;
  } cases[] = {
      {0, TGmxgUnitActItem::tkMonster, 1, true, true, 30, 0, 0},    // the user takes it
      {0, TGmxgUnitActItem::tkMonster, 0, true, false, 0, 30, 0},   // that monster does not reflect
      {1, TGmxgUnitActItem::tkAllMonsters, 0, true, true, 30, 0, 0},  // one reflects: all heroes
      {1, TGmxgUnitActItem::tkAllMonsters, 0, false, false, 0, 30, 30},
      {3, TGmxgUnitActItem::tkHero, 0, true, false, 0, 0, 0},  // an ally target never reflects
  };
  for (const auto& c : cases) {
    s.Scope = c.scope;
    Fight(20, {1, 2});
    if (c.secondReflects) GameMonster->GetByIndex(1).AddCondition(4);
    TGmxgPlayerItem& hero = Hero(1);
    hero.Action.Reset();
    hero.Action.Kind = TGmxgUnitActItem::akSkill;
    hero.Action.SkillId = 1;
    hero.Action.TargetKind = c.kind;
    hero.Action.TargetIndex = c.index;
    const int32_t hp = hero.Hp;
    Scene->StartSkillAnimation(hero);
    EXPECT_EQ(Scene->ReflectSkill(hero), c.reflected) << int(c.kind) << c.index;
    EXPECT_FALSE(Scene->ReflectSkill(hero));  // replayed once only
    Scene->ApplySkill(hero);
    EXPECT_EQ(hp - hero.Hp, c.heroLoss) << int(c.kind) << c.index;
    EXPECT_EQ(500 - GameMonster->GetByIndex(0).Hp, c.monster0Loss) << int(c.kind) << c.index;
    EXPECT_EQ(500 - GameMonster->GetByIndex(1).Hp, c.monster1Loss) << int(c.kind) << c.index;
  }
}

}  // namespace

namespace {

TEST_F(BattleSceneTest, AHerosMotionFollowsItsWeaponsOrSkillsAnimationRecord) {
  Weapon(1).BattleData.GetOrCreate(1);
  SkillRec(1).BattleData.GetOrCreate(1);
  const struct {
    uint8_t type;
    int32_t weaponSlot, movement, afterimage, scope;
    uint8_t target;
    int32_t wantMovement, wantX, wantY;
  } cases[] = {
      {TGmxgPlayerItem::atAttack, 0, 1, 1, 0, TGmxgUnitActItem::tkMonster, 1, 236, 100},  // a step toward it
      {TGmxgPlayerItem::atAttack, 1, 2, 0, 0, TGmxgUnitActItem::tkMonster, 2, 236, 100},  // the second hand's weapon
      {TGmxgPlayerItem::atAttack, 0, 3, 0, 0, TGmxgUnitActItem::tkMonster, 3, 80, 130},   // up to the monster
      {TGmxgPlayerItem::atAttack, 0, 3, 0, 0, TGmxgUnitActItem::tkAllMonsters, 0, -1, -1},
      {TGmxgPlayerItem::atAttack, -1, 3, 1, 0, TGmxgUnitActItem::tkMonster, 0, -1, -1},  // bare hands
      {TGmxgPlayerItem::atSkill, -1, 3, 1, 0, TGmxgUnitActItem::tkMonster, 3, 80, 130},
      {TGmxgPlayerItem::atSkill, -1, 3, 0, 1, TGmxgUnitActItem::tkMonster, 0, -1, -1},  // not one enemy
  };
  for (const auto& c : cases) {
    Fight(20, {1});
    TGmxgMonsterItem& m = GameMonster->GetByIndex(0);
    m.X = 80;
    m.Y = 130;
    TGmxgPlayerItem& h = Hero(1);
    h.HomeX = h.X = 260;
    h.HomeY = h.Y = 100;
    h.SetEquipmentRaw(0, c.weaponSlot == 0 ? 1 : 0);
    h.SetEquipmentRaw(1, c.weaponSlot == 1 ? 1 : 0);
    for (TGmxCBADataItem* r : {DbItem->GetById(1).BattleData.Find(1), DbSkill->GetById(1).BattleData.Find(1)}) {
      r->Chunk5 = c.movement;
      r->Chunk6 = c.afterimage;
    }
    SkillRec(1).Scope = static_cast<uint8_t>(c.scope);
    h.Action.Reset();
    h.Action.Kind = c.type == TGmxgPlayerItem::atSkill ? TGmxgUnitActItem::akSkill : TGmxgUnitActItem::akBasic;
    h.Action.SkillId = 1;
    h.Action.TargetKind = c.target;
    h.Action.TargetIndex = 0;
    h.Motion.ActionType = c.type;
    h.Motion.ApproachX = h.Motion.ApproachY = -1;
    Scene->SetHeroAttackMotion(h);
    const std::string what = std::to_string(c.type) + "/" + std::to_string(c.weaponSlot) + "/" +
                             std::to_string(c.movement) + "/" + std::to_string(c.target);
    EXPECT_EQ(h.Motion.MovementKind, c.wantMovement) << what;
    EXPECT_EQ(h.Motion.Afterimage, c.type == TGmxgPlayerItem::atAttack && c.weaponSlot < 0 ? 0 : c.afterimage) << what;
    EXPECT_EQ(h.Facing, 0) << what;  // the monster is on the left
    if (c.wantMovement == 0) continue;
    EXPECT_EQ(h.Motion.ApproachX, c.wantX) << what;
    EXPECT_EQ(h.Motion.ApproachY, c.wantY) << what;
    // Frame-exact path: the step counts two a frame, so after five frames
    // the hero is ten 25ths of the way there.
    for (int f = 0; f < 5; ++f) h.UpdateBattler(TGmxgBattleFrame{});
    const int jump = c.wantMovement == 2 ? static_cast<int>(std::trunc(NimbusSin(10 * 128 / 25) * 16)) : 0;
    EXPECT_EQ(h.X, 260 + 10 * (c.wantX - 260) / 25) << what;
    EXPECT_EQ(h.Y, 100 + (c.wantY - 100) * 10 / 25 - jump) << what;
  }
}

}  // namespace

namespace {

TEST_F(BattleSceneTest, AnItemsSkillLandsThroughTheMotionInTheIdlePose) {
  MonsterRec(1).MaxHp = 500;
  MonsterRec(1).Agility = 1;
  TGmxSkillItem& s = FixedHpSkill(1, 30);
  s.BattleData.GetOrCreate(1).Chunk14 = 3;
  TGmxItemItem& rod = ItemRec(2);
  rod.Kind = 9;
  rod.SkillId = 1;
  rod.Uses = 0;
  Fight(20, {1});
  GamePartyInfo->GainItem(2, 1);
  TGmxgPlayerItem& hero = Hero(1);
  hero.Action.Reset();
  hero.Action.Kind = TGmxgUnitActItem::akItem;
  hero.Action.ItemId = 2;
  hero.Action.TargetKind = TGmxgUnitActItem::tkMonster;
  hero.Action.TargetIndex = 0;
  TGmxgMonsterItem& m = GameMonster->GetByIndex(0);
  ASSERT_TRUE(Scene->PerformAction(hero));
  EXPECT_EQ(m.Hp, 500);  // not yet: the motion applies it at its frame
  EXPECT_EQ(Scene->ActingState(hero), 2);
  EXPECT_EQ(hero.GetPoseEntry(TGmxgPlayerItem::psSkill), 0);
  EXPECT_LT(FramesWhileActing(hero), 1000);
  EXPECT_EQ(m.Hp, 470);
  // The next action casts in the skill's own pose again.
  Defend(hero);
  ASSERT_TRUE(Scene->PerformAction(hero));
  EXPECT_EQ(hero.GetPoseEntry(TGmxgPlayerItem::psSkill), 3);
}

}  // namespace

namespace {

class HeroActionTest : public BattleSceneTest {
 protected:
  // Hero 1 against one sturdy, slow monster, acting on it.
  TGmxgPlayerItem& Ready(std::initializer_list<int32_t> monsters = {1}) {
    MonsterRec(1).MaxHp = 5000;
    MonsterRec(1).Agility = 1;
    DbAnimation->Clear();  // no battle animation holds a hit back
    Fight(200, monsters);
    TGmxgPlayerItem& hero = Hero(1);
    Attack(hero);
    return hero;
  }
  // The hero's action from the head of the queue, as the battle performs it.
  void Perform(TGmxgPlayerItem& hero) {
    Scene->ActionQueue.assign(1, &hero);
    Scene->ExecuteNextAction();
    EXPECT_TRUE(Scene->ActionQueue.empty()) << "performed";
  }
  // Performs the hero's action, then runs frames until the hero is idle;
  // the frames after the action's start at which monster 0 lost HP.
  // `watch` looks at the hero after every frame.
  std::vector<int> HitFrames(TGmxgPlayerItem& hero, const std::function<void(int)>& watch = nullptr) {
    const TGmxgMonsterItem& m = GameMonster->GetByIndex(0);
    Perform(hero);
    std::vector<int> hits;
    int32_t hp = m.Hp;
    for (int frame = 1; frame <= 400 && Scene->ActingState(hero) == 2; ++frame) {
      Scene->UpdateFrame();
      if (m.Hp < hp) hits.push_back(frame);
      hp = m.Hp;
      if (watch) watch(frame);
    }
    EXPECT_EQ(Scene->ActingState(hero), 0);
    return hits;
  }
};

TEST_F(HeroActionTest, TheHandWeaponsGiveTheHitsTheirRepeatAndTheirFlight) {
  // Weapons that never miss; the swing starts on the first frame and a hit
  // lands 60 counts (30 frames) later, or once a slow projectile arrives.
  const struct {
    const char* what;
    std::function<void(TGmxgPlayerItem&)> arm;
    std::vector<int> hits;
  } cases[] = {
      {"one weapon", [this](TGmxgPlayerItem& h) { h.SetEquipmentRaw(0, 1); }, {31}},
      {"a weapon that repeats once",
       [this](TGmxgPlayerItem& h) {
         ItemRec(1).BattleData.GetOrCreate(1).Chunk7 = 1;
         h.SetEquipmentRaw(0, 1);
       },
       {31, 61}},
      {"a weapon that attacks twice",
       [this](TGmxgPlayerItem& h) {
         ItemRec(1).AttacksTwice = 1;
         h.SetEquipmentRaw(0, 1);
       },
       {31, 61}},
      {"two weapons, one swing each",
       [](TGmxgPlayerItem& h) {
         h.TwoWeapons = 1;
         h.SetEquipmentRaw(0, 1);
         h.SetEquipmentRaw(1, 2);
       },
       {31, 61}},
      {"the second hand alone", [](TGmxgPlayerItem& h) { h.SetEquipmentRaw(1, 2); }, {31}},
      {"a fast projectile", [this](TGmxgPlayerItem& h) {
         ItemRec(1).BattleData.GetOrCreate(1).Chunk8 = 1;
         h.SetEquipmentRaw(0, 1);
       },
       {31}},
      {"a slow projectile lands when it arrives",
       [this](TGmxgPlayerItem& h) {
         TGmxCBADataItem& r = ItemRec(1).BattleData.GetOrCreate(1);
         r.Chunk8 = 1;
         r.Chunk12 = 2;  // 120 counts of flight
         h.SetEquipmentRaw(0, 1);
       },
       {62}},  // and its landing animation (here one frame) is over
      {"bare hands strike twice", [](TGmxgPlayerItem&) {}, {31, 61}},
      {"a shield and a bare hand",
       [this](TGmxgPlayerItem& h) {
         ItemRec(3).Kind = 2;
         h.SetEquipmentRaw(1, 3);
       },
       {31, 61}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    DbItem->Clear();  // every case starts from fresh records
    DbItem->SetCount(10);
    Weapon(1, 50).HitRate = 100;
    Weapon(2, 50).HitRate = 100;
    TGmxgPlayerItem& hero = Ready();
    c.arm(hero);
    hero.Motion.Ranged = 1;  // nothing of an earlier action stays
    hero.Motion.Repeat = 3;
    RandSeed(3);
    EXPECT_EQ(HitFrames(hero), c.hits);
  }
}

TEST_F(HeroActionTest, AProjectileFliesToItsTargetBeforeTheHit) {
  Weapon(1, 50).HitRate = 100;
  TGmxCBADataItem& r = ItemRec(1).BattleData.GetOrCreate(1);
  r.Chunk8 = 1;
  r.Chunk12 = 2;
  TGmxgPlayerItem& hero = Ready();
  hero.SetEquipmentRaw(0, 1);
  const TGmxgMonsterItem& m = GameMonster->GetByIndex(0);
  std::vector<int32_t> xs;
  HitFrames(hero, [&](int frame) {
    if (frame == 31 || frame == 60) xs.push_back(hero.Motion.ProjectileX[0]);
  });
  ASSERT_EQ(xs.size(), 2u);
  EXPECT_EQ(xs[0], hero.X + (m.X - hero.X) * 60 / 120) << "halfway at count 60";
  EXPECT_EQ(xs[1], hero.X + (m.X - hero.X) * 118 / 120) << "at the target the frame before the hit";
}

// The heroes move before the animations play: the animation a swing starts
// takes its first step on that very frame, and a hit that waits for it
// lands on the frame after its last step.
TEST_F(HeroActionTest, AHitsAnimationStepsOnTheFrameItStartsAndTheHitWaitsItOut) {
  Weapon(1, 50).HitRate = 100;
  ItemRec(1).BattleData.GetOrCreate(1).Chunk13 = 1;
  TGmxgPlayerItem& hero = Ready();
  DbAnimation->GetOrCreate(1).Frames.SetCount(20);  // 40 counts: longer than the 30-frame swing
  hero.SetEquipmentRaw(0, 1);
  const TGmxgBattleAnimation& animation = GameMonster->Animation;
  std::vector<int> counters;  // after each frame while it plays
  const std::vector<int> hits = HitFrames(hero, [&](int) {
    if (animation.Running()) counters.push_back(animation.Counter());
  });
  ASSERT_FALSE(counters.empty());
  EXPECT_EQ(counters.front(), 1) << "the swing's first frame";
  EXPECT_EQ(counters.size(), 39u);
  EXPECT_EQ(counters.back(), 39);
  EXPECT_EQ(hits, std::vector<int>{41});  // frame 40 takes its last step
}

// An animation's frame sets the screen's flash on each frame it plays, so a
// critical hit that starts the next hit's animation shows no flash; the last
// hit's shows.
TEST_F(HeroActionTest, OnlyTheLastOfTwoCriticalHitsFlashesTheScreen) {
  TGmxItemItem& weapon = Weapon(1, 50);
  weapon.HitRate = 100;
  weapon.CriticalBonus = 100;
  TGmxCBADataItem& r = weapon.BattleData.GetOrCreate(1);
  r.Chunk7 = 1;   // two hits
  r.Chunk13 = 1;  // each with its animation, of no flash
  TGmxgPlayerItem& hero = Ready();
  DbAnimation->GetOrCreate(1).Frames.SetCount(5);
  hero.SetEquipmentRaw(0, 1);
  std::vector<int> flashed;
  const std::vector<int> hits = HitFrames(hero, [&](int frame) {
    if (GameScreen->GetFlashLevel() > 0 && frame <= 61) flashed.push_back(frame);
  });
  EXPECT_EQ(hits, (std::vector<int>{31, 61}));
  EXPECT_EQ(flashed, std::vector<int>{61});
}

TEST_F(HeroActionTest, AHerosSkillSpendsItsMpOnceAsItLandsOnTheTargetOrTheReflectingSide) {
  Cond(4).Reflects = 1;
  const struct {
    bool reflects, byItem;
    int32_t monsterLoss, heroLoss, mpSpent, frame;
  } cases[] = {
      {false, false, 30, 0, 10, 1},
      {true, false, 0, 30, 10, 2},  // a frame later: the replay on the hero's side
      {false, true, 30, 0, 0, 1},   // an item's skill costs no MP
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.reflects) + std::to_string(c.byItem));
    TGmxSkillItem& s = FixedHpSkill(1, 30);
    s.MpCost = 10;
    TGmxItemItem& rod = ItemRec(3);
    rod.Kind = 9;
    rod.SkillId = 1;
    rod.SkillMessage = 1;
    TGmxgPlayerItem& hero = Ready();
    hero.CureAll();
    if (c.byItem) {
      GamePartyInfo->GainItem(3, 1);
      hero.Action.Kind = TGmxgUnitActItem::akItem;
      hero.Action.ItemId = 3;
    } else {
      hero.Action.Kind = TGmxgUnitActItem::akSkill;
      hero.Action.SkillId = 1;
    }
    TGmxgMonsterItem& m = GameMonster->GetByIndex(0);
    if (c.reflects) m.AddCondition(4);
    const int32_t hp = hero.Hp, mp = hero.Mp;
    ASSERT_GE(mp, 10);
    Perform(hero);
    // The skill's name shows for 30 frames while the hero swings; the hit
    // lands on the next frame (count 60 of the swing).
    EXPECT_EQ(hero.Mp, mp);
    EXPECT_EQ(m.Hp, 5000);
    int landed = 0;
    for (int frame = 1; frame <= 200 && Scene->ActingState(hero) == 2; ++frame) {
      Scene->UpdateFrame();
      if (!landed && (m.Hp != 5000 || hero.Hp != hp)) landed = frame;
    }
    EXPECT_EQ(landed, c.frame);
    EXPECT_EQ(Scene->ActingState(hero), 0);
    EXPECT_EQ(5000 - m.Hp, c.monsterLoss);
    EXPECT_EQ(hp - hero.Hp, c.heroLoss);
    EXPECT_EQ(mp - hero.Mp, c.mpSpent) << "once";
  }
}

TEST_F(BattleSceneTest, TheHeroUnderTheStatusCursorFlashesWhenChosenAndEveryHalfSecond) {
  Fight(20, {1});
  GamePartyInfo->AddMember(2);
  DbBattle->Layout = 1;
  TGmxBattleStatusWindow& w = Scene->StatusWindow;
  w.Place();
  w.SetInputActive(true);
  w.CursorIndex = 0;
  Scene->CommandPhase = TGmxBattleScene::phChooseHero;
  TGmxgPlayerItem& first = Hero(1);
  TGmxgPlayerItem& second = Hero(2);
  // Both ready: the cursor stays on while the player picks.
  first.Gauge = second.Gauge = BattleGaugeMax;
  Scene->SetReadyHero(0, 0);
  Scene->SetReadyHero(1, 1);
  // Frames that start a flash on each hero, over 61 frames, the cursor
  // moving to the second hero on frame 40.
  std::vector<int> firstFlashes, secondFlashes;
  for (int frame = 1; frame <= 61; ++frame) {
    if (frame == 40) w.CursorIndex = 1;
    first.FlashFrames = second.FlashFrames = 0;
    w.Update();
    if (first.FlashFrames == 16) firstFlashes.push_back(w.FrameCounter);
    if (second.FlashFrames == 16) secondFlashes.push_back(w.FrameCounter);
  }
  const int start = w.FrameCounter - 61;
  EXPECT_EQ(firstFlashes.front(), start + 1) << "at once";
  for (size_t i = 1; i < firstFlashes.size(); ++i) EXPECT_EQ(firstFlashes[i] % 30, 0);
  ASSERT_FALSE(secondFlashes.empty());
  EXPECT_EQ(secondFlashes.front(), start + 40) << "as the cursor reaches it";
  // Not once the battle is decided, nor in layout 0.
  Scene->EndState = TGmxBattleScene::esVictoryShown;
  w.CursorIndex = 0;
  first.FlashFrames = 0;
  w.Update();
  EXPECT_EQ(first.FlashFrames, 0);
  Scene->EndState = TGmxBattleScene::esFighting;
  DbBattle->Layout = 0;
  w.Update();
  EXPECT_EQ(first.FlashFrames, 0);
  EXPECT_EQ(w.LastHighlighted, -1);
}

}  // namespace

namespace {

TEST_F(HeroActionTest, ARowChangeMovesTheHeroOnItsNextFrame) {
  TGmxgPlayerItem& hero = Ready();
  hero.Action.BasicKind = 8;
  hero.Facing = 0;
  const int32_t x = hero.X, home = hero.HomeX, row = hero.Row;
  Perform(hero);
  EXPECT_EQ(hero.Pose, TGmxgPlayerItem::psRowChange);
  EXPECT_EQ(hero.Row, row) << "not yet";
  Scene->UpdateFrame();
  EXPECT_EQ(hero.Row, 1 - row);
  const int32_t dx = row == 0 ? 24 : -24;
  EXPECT_EQ(hero.X, x + dx);
  EXPECT_EQ(hero.HomeX, home + dx);
}

}  // namespace

namespace {

TEST_F(BattleSceneTest, ThePartysAutoChoiceHoldsForHeroesWhoJoinTheBattle) {
  Fight(20, {1});
  DbBattle->Layout = 1;
  Hero(2).AutoBattle = 0;
  Scene->Started = 1;
  Scene->OpenPartyCommand();
  Scene->PartyCommandWindow.CursorIndex = 1;  // Auto
  Host.pressed = ibDecide;
  Scene->Update();
  EXPECT_EQ(Hero(1).Motion.BattleAuto, 1);
  EXPECT_TRUE(GameMonster->Setup.AutoBattle);
  // A hero who joins now is prepared by the battle's choice.
  GamePartyInfo->AddMember(2);
  Hero(2).Motion.PreparedThisBattle = 0;
  GamePlayer->ResetPositions(GameMonster->Setup);
  EXPECT_EQ(Hero(2).Motion.BattleAuto, 1);
  // Fight: each hero by its own setting.
  Scene->CommandPhase = TGmxBattleScene::phPartyCommand;
  Scene->PartyCommandWindow.SetInputActive(true);
  Scene->PartyCommandWindow.CursorIndex = 0;
  Host.pressed = ibDecide;
  Scene->Update();
  EXPECT_EQ(Hero(2).Motion.BattleAuto, 0);
  EXPECT_FALSE(GameMonster->Setup.AutoBattle);
}

}  // namespace

namespace {

TEST_F(BattleSceneTest, LayoutZeroGoesStraightOnButADecisionStillDecides) {
  Fight(20, {1});
  DbBattle->Layout = 0;
  Hero(1).AutoBattle = 0;
  Scene->Started = 1;
  for (bool press : {false, true}) {
    Hero(1).Motion.BattleAuto = 1;
    Scene->CommandPhase = TGmxBattleScene::phPartyCommand;
    Host.Step(*Scene, press ? uint32_t(ibDecide) : 0u);
    EXPECT_NE(Scene->CommandPhase, TGmxBattleScene::phPartyCommand) << press;
    // Fight under the cursor resets the heroes' choice; going straight on keeps it.
    EXPECT_EQ(Hero(1).Motion.BattleAuto, press ? 0 : 1) << press;
    EXPECT_EQ(Host.Sounds(), press ? std::vector<int>{ssDecide} : std::vector<int>{}) << press;
  }
}

TEST_F(BattleSceneTest, SkillAndItemListsRefuseWhatCannotBeUsedAndLeaveOnCancel) {
  Fight(20, {1});
  TGmxgPlayerItem& hero = Hero(1);
  FixedHpSkill(1, 10).Scope = 1;     // all enemies: no target to choose
  FixedHpSkill(2, 10).MpCost = 999;  // more than the hero has
  hero.LearnSkill(1);
  hero.LearnSkill(2);
  hero.CureAll();
  Scene->CurrentHero = &hero;
  Scene->CurrentHeroIndex = 0;
  // Each frame step sets the cursor and the key of the next frame.
  std::vector<std::pair<int, uint32_t>> script;
  Host.onFrame = [&](int frame) {
    const size_t i = static_cast<size_t>(frame - 1);
    if (i >= script.size()) return;
    Scene->SkillWindow.CursorIndex = script[i].first;
    Host.nextPressed = script[i].second;
  };
  // The costly skill buzzes and the list stays; the other is decided.
  script = {{1, ibDecide}, {0, ibDecide}};
  Host.frames = 0;
  EXPECT_TRUE(Scene->ChooseSkill(0));
  EXPECT_EQ(Host.frames, 2);
  EXPECT_EQ(hero.Action.SkillId, 1);
  EXPECT_EQ(hero.Action.TargetKind, TGmxgUnitActItem::tkAllMonsters);
  EXPECT_FALSE(Scene->SkillWindow.IsVisible());
  // Chosen again, the list opens at the skill last chosen, even after
  // another command came between.
  FixedHpSkill(3, 10).Scope = 1;
  hero.LearnSkill(3);
  script = {{2, ibDecide}};
  Host.frames = 0;
  Host.nextPressed = 0;
  EXPECT_TRUE(Scene->ChooseSkill(0));
  EXPECT_EQ(hero.Action.SkillId, 3);
  hero.Action.NewCommand(TGmxgUnitActItem::akBasic, 0);
  int opened = -1;
  Host.onFrame = [&](int) {
    if (opened < 0) opened = Scene->SkillWindow.CursorIndex;
    Host.nextPressed = ibCancel;
  };
  Host.frames = 0;
  Host.nextPressed = 0;
  EXPECT_FALSE(Scene->ChooseSkill(0));
  EXPECT_EQ(opened, 2);
  Host.onFrame = [&](int frame) {
    const size_t i = static_cast<size_t>(frame - 1);
    if (i >= script.size()) return;
    Scene->SkillWindow.CursorIndex = script[i].first;
    Host.nextPressed = script[i].second;
  };
  // No item to use: decision buzzes, cancel leaves the list.
  Host.nextPressed = 0;
  script = {{0, ibDecide}, {0, ibCancel}};
  Host.frames = 0;
  EXPECT_FALSE(Scene->ChooseItem());
  EXPECT_EQ(Host.frames, 2);
  EXPECT_FALSE(Scene->ItemWindow.IsVisible());
  Host.onFrame = nullptr;
}

}  // namespace

namespace {

TEST_F(HeroActionTest, AHeroHurtInItsSwingGoesBackToItAndItsHitLands) {
  Weapon(1, 50).HitRate = 100;
  TGmxgPlayerItem& hero = Ready();
  hero.SetEquipmentRaw(0, 1);
  RandSeed(5);
  std::vector<int> hurt;
  const std::vector<int> hits = HitFrames(hero, [&](int frame) {
    if (frame == 10) Scene->ApplyDamage(hero, 5, 128, 0, 100);
    if (hero.Pose == TGmxgPlayerItem::psDamaged) hurt.push_back(frame);
  });
  ASSERT_FALSE(hurt.empty());
  EXPECT_EQ(hurt.front(), 10);
  ASSERT_EQ(hits.size(), 1u);
  EXPECT_GT(hits[0], hurt.back()) << "the swing went on after the hurt pose";
}

}  // namespace

namespace {

// The battle with its event interpreter, for the party commands of events.
class PartyChangeTest : public BattleSceneTest {
 protected:
  test::ScopedFakeInput Input;  // the end of an event flushes the keys
  TGmxgBattleScripter Events;
  void SetUp() override {
    BattleSceneTest::SetUp();
    Events.Clear();
    GameBattleScripter = &Events;
  }
  void TearDown() override {
    GameBattleScripter = nullptr;
    BattleSceneTest::TearDown();
  }
  void Change(const char* line) {
    Events.Start(0, BuildScript(line));
    Events.Run();
  }
};

TEST_F(PartyChangeTest, AHeroWhoLeavesTakesItsPositionsAlong) {
  MonsterRec(1).Attack = 999;
  for (int layout : {0, 1}) {
    SCOPED_TRACE(layout);
    RandSeed(3);
    Fight(20, {1});
    GamePartyInfo->AddMember(2);
    GamePartyInfo->AddMember(3);
    DbBattle->Layout = layout;
    TGmxgPlayerItem &first = Hero(1), &second = Hero(2), &third = Hero(3);
    TGmxgMonsterItem& m = GameMonster->GetByIndex(0);
    Scene->StatusWindow.Place();
    Scene->PartyCommandWindow.Setup(0, 160, 76, 80, false);
    Scene->StatusWindow.SetCursor(2);
    Scene->StatusWindow.SetCursorShown(true);
    Scene->CommandPhase = TGmxBattleScene::phHeroCommand;
    Scene->CurrentHero = &third;
    Scene->CurrentHeroIndex = 2;
    // Ready in arrival order: the third hero, the first, the second.
    for (int s : {0, 1, 2}) Scene->SetReadyHero(s, (s + 2) % 3);
    // The first hero's action waits; the second heals the third, the monster
    // strikes the first.
    first.Action.TargetKind = second.Action.TargetKind = m.Action.TargetKind = TGmxgUnitActItem::tkHero;
    first.Action.TargetIndex = m.Action.TargetIndex = 0;
    second.Action.TargetIndex = 2;
    Scene->ActionQueue = {&first, &m, &second};
    Scene->SetActingState(first, 1);

    Change("0 10330 1 0 1");
    ASSERT_EQ(GamePartyInfo->MemberCount, 2);
    EXPECT_EQ((std::array{Scene->GetReadyHero(0), Scene->GetReadyHero(1), Scene->GetReadyHero(2),
                          Scene->GetReadyHero(3)}),
              (std::array{1, 0, -1, -1}));
    EXPECT_EQ(Scene->ActionQueue, (std::vector<TGmxgUnitItem*>{&m, &second})) << "the leaver's action is dropped";
    EXPECT_EQ(Scene->ActingState(first), 0) << "it may join again and fill its gauge";
    EXPECT_EQ(second.Action.TargetIndex, 1) << "still the third hero";
    EXPECT_EQ(m.Action.TargetIndex, -1) << "nobody, rather than the one who moved up";
    EXPECT_EQ(Scene->CurrentHero, &third);
    EXPECT_EQ(Scene->CurrentHeroIndex, 1);
    EXPECT_EQ(Scene->StatusWindow.ItemCount, 2);
    if (layout == 0) {
      EXPECT_EQ(Scene->CommandPhase, TGmxBattleScene::phChooseHero);
      EXPECT_FALSE(Scene->StatusWindow.CursorShown);
      EXPECT_FALSE(Scene->PartyCommandWindow.IsVisible());
    } else {
      EXPECT_EQ(Scene->CommandPhase, TGmxBattleScene::phHeroCommand);
      EXPECT_EQ(Scene->StatusWindow.CursorIndex, 0);
      EXPECT_TRUE(Scene->PartyCommandWindow.IsVisible());
    }
    // A monster's blow at a hero who left lands on nobody.
    const int32_t hp = second.Hp;
    Scene->ActionQueue = {&m};
    m.Action.Kind = TGmxgUnitActItem::akBasic;
    m.Action.BasicKind = 0;
    Scene->ExecuteNextAction();
    EXPECT_EQ(second.Hp, hp) << "the hero who moved up is not hit";
    Scene->Reset();
  }
}

TEST_F(PartyChangeTest, AHeroWhoJoinsMidBattleIsPlacedFillsItsGaugeAndActs) {
  MonsterRec(1).MaxHp = 5000;
  MonsterRec(1).Agility = 1;
  DbAnimation->Clear();
  Fight(20, {1});
  DbBattle->Layout = 0;
  TGmxgPlayerItem &first = Hero(1), &joining = Hero(2);
  first.AutoBattle = joining.AutoBattle = 1;
  // From an earlier battle: prepared then, placed off the screen, no auto flag.
  joining.Motion.PreparedThisBattle = 1;
  joining.Motion.BattleAuto = 0;
  joining.HomeX = joining.X = -100;
  joining.Gauge = 0;
  int joinedAt = -1, actedAt = -1;
  for (int frame = 0; frame < 2000 && actedAt < 0; ++frame) {
    Scene->Update();
    if (frame == 20) {
      Change("0 10330 0 0 2");
      joinedAt = frame;
      EXPECT_GT(joining.HomeX, 0);
      EXPECT_EQ(joining.X, joining.HomeX);
      EXPECT_EQ(joining.Motion.BattleAuto, 1);
    }
    if (joinedAt >= 0 && Scene->ActingState(joining) == 2) actedAt = frame;
  }
  EXPECT_GT(actedAt, joinedAt);
  EXPECT_EQ(joining.TurnCount, 1);
}

TEST_F(BattleSceneTest, AnInvalidHeroActionKeepsItsPlaceAtTheHead) {
  Fight(20, {1});
  Scene->StatusWindow.Place();
  Scene->CommandPhase = TGmxBattleScene::phChooseHero;
  TGmxgPlayerItem& hero = Hero(1);
  TGmxgMonsterItem& m = GameMonster->GetByIndex(0);
  SkillRec(1).MpCost = 999;
  hero.Mp = 0;
  hero.Action.Reset();
  hero.Action.Kind = TGmxgUnitActItem::akSkill;
  hero.Action.SkillId = 1;
  Scene->ActionQueue = {&hero, &m};
  Scene->SetActingState(hero, 1);
  Scene->SetActingState(m, 1);
  for (int frame = 0; frame < 3; ++frame) {
    Scene->ExecuteNextAction();
    ASSERT_EQ(Scene->ActionQueue.size(), 2u) << frame;
    EXPECT_EQ(Scene->ActionQueue.front(), &hero) << frame;
    EXPECT_EQ(Scene->ActingState(hero), 0) << frame;
  }
  // The next command replaces the record and the head entry performs it
  // before the monster.
  Attack(hero);
  Scene->ExecuteNextAction();
  EXPECT_EQ(Scene->ActingState(hero), 2);
  ASSERT_FALSE(Scene->ActionQueue.empty());
  EXPECT_EQ(Scene->ActionQueue.front(), &m);
}

TEST_F(BattleSceneTest, NegativeDamageShowsAsAHitAndHealsOnce) {
  MonsterRec(1).MaxHp = 100;
  Fight(20, {1});
  TGmxgMonsterItem& m = GameMonster->GetByIndex(0);
  m.Hp = m.GetMaxHp() - 10;
  ASSERT_GT(m.Hp, 10);
  Host.ClearSounds();
  EXPECT_TRUE(Scene->ApplyDamage(m, -4, 128, 0, 100));
  EXPECT_EQ(m.Hp, m.GetMaxHp() - 6);
  EXPECT_EQ(m.BlinkTimer, 20);
  EXPECT_GT(m.PopupTimer, 0);  // the heal's popup follows the hit's
  EXPECT_EQ(Host.Sounds(), (std::vector<int>{ssMonsterDamaged}));
}

// A hit's number rises and falls over the battler it hit, from the first
// frame its timer is below 128 until it runs out; nothing of it elsewhere.
TEST_F(BattleSceneTest, AHitsNumberShowsOverTheBattlerItHit) {
  MonsterRec(1).MaxHp = 500;
  Fight(20, {1});
  TGmxgMonsterItem& m = GameMonster->GetByIndex(0);
  TGmxgPlayerItem& hero = Hero(1);
  hero.X = 236;
  hero.Y = 84;
  ASSERT_TRUE(Scene->ApplyDamage(m, 7, 128, 0, 100));
  ASSERT_TRUE(Scene->ApplyDamage(hero, 3, 128, 0, 100));
  const uint16_t text = skin::Colour(Host.graphic, skin::kTextColour0);
  // Whether (x, y) lies in the 48x16 piece over the battler at its timer's height.
  const auto over = [](const TGmxgUnitItem& b, int x, int y) {
    const int left = b.X - 18, top = b.Y - static_cast<int>(Trunc(NimbusSin(b.PopupTimer) * 8));
    return x >= left && x < left + 48 && y >= top && y < top + 16;
  };
  for (int frame = 0; frame <= 33; ++frame) {
    const bool shown = frame >= 1 && frame <= 31;  // 128 - 4 * frame in 1..127
    if (frame > 0) Scene->UpdateFrame();
    ASSERT_EQ(m.PopupTimer, std::max(0, 128 - 4 * frame));
    ASSERT_EQ(hero.PopupTimer, m.PopupTimer);
    Scene->Draw();
    int onMonster = 0, onHero = 0, elsewhere = 0;
    for (int y = 0; y < 240; ++y)
      for (int x = 0; x < 320; ++x)
        if (Host.board.ScanLine(y)[x] == text) {
          if (over(m, x, y))
            ++onMonster;
          else if (over(hero, x, y))
            ++onHero;
          else
            ++elsewhere;
        }
    EXPECT_EQ(onMonster > 0, shown) << frame;
    EXPECT_EQ(onHero > 0, shown) << frame;
    EXPECT_EQ(elsewhere, 0) << frame;
  }
}

// A troop page's level-up text comes through the pool into the battle's one
// line across the top, not the field's box over the troop.
TEST_F(BattleSceneTest, ATroopPagesPooledTextShowsOnOneLineAtTheTop) {
  Fight(20, {1});
  struct Shown {  // the program's message window and pool, the interpreters' screen
    explicit Shown(TGmxSceneHost& host) {
      MessageWindow = std::make_unique<TGmxMessageWindow>(host);
      MessagePool = std::make_unique<TGmxMessagePool>();
      Screen = std::make_unique<TGmxMessageScreen>(*MessageWindow, *MessagePool);
      Before = GameMessageScreen;
      GameMessageScreen = Screen.get();
    }
    ~Shown() {
      GameMessageScreen = Before;
      Screen.reset();
      MessagePool.reset();
      MessageWindow.reset();
    }
    std::unique_ptr<TGmxMessageScreen> Screen;
    TGmxgMessageScreen* Before = nullptr;
  } shown(Host);
  test::ScopedFakeInput input;  // the end of an event flushes the keys
  TGmxBattleEventPageItem& page = DbMonGroup->GetById(1).Pages.Append();
  page.Trigger.Flags = TGmxBattleEventTrigger::btSwitchA;
  page.Trigger.SwitchA = 1;
  page.Script = BuildScript("0 10420 1 1 0 0 1 1");  // hero 1 up a level, with its texts
  GameSystem->SetSwitch(1, true);
  std::vector<std::pair<std::string, TRect>> shownLines;
  Host.onFrame = [&](int) {
    const TGmxMessageWindow& w = *MessageWindow;
    if (w.IsVisible() && w.LineCount() > 0 &&
        (shownLines.empty() || shownLines.back().first != w.Lines.at(0)))
      shownLines.emplace_back(w.Lines.at(0), Bounds(w.X, w.Y, w.Width, w.Height));
    Host.nextPressed = ibDecide;  // read each line as it completes
  };
  Host.Step(*Scene, 0);  // the start runs the page before the party command
  Host.onFrame = nullptr;
  EXPECT_EQ(Hero(1).Level, 2);
  ASSERT_FALSE(shownLines.empty());
  for (const auto& [line, rect] : shownLines) EXPECT_EQ(rect, Bounds(0, 0, 320, 32)) << line;
}

// An animation over all the troop plays over the monsters drawn: the living
// and the one still fading, not the hidden one nor the one long gone.
TEST_F(BattleSceneTest, AnAnimationOverTheTroopPlaysOverTheMonstersShown) {
  Fight(20, {1, 1, 1, 1});
  test::WritePictureFile(Folder / "Battle" / "Burst.png", test::GreyPicture(96, 96, 77));
  TGmxAnimationItem& burst = DbAnimation->GetOrCreate(1);
  burst.Graphic = "Burst";
  burst.Frames.SetCount(4);
  for (int32_t f = 0; f < 4; ++f) burst.Frames.Items(f)->Cells.GetOrCreate(1);
  const struct {
    uint8_t present;
    int32_t hp, fading;
    bool shown;
  } cases[] = {{1, 10, 0, true}, {0, 10, 0, false}, {1, 0, 0, false}, {1, 0, 12, true}};
  for (int i = 0; i < 4; ++i) {
    TGmxgMonsterItem& m = GameMonster->GetByIndex(i);
    m.X = 40 + 80 * i;  // cells of 96 pixels: each centre under one cell only
    m.Present = cases[i].present;
    m.Hp = cases[i].hp;
    m.DeathFadeTimer = cases[i].fading;
  }
  GameMonster->StartAnimation(1, 0, TGmxgBattleAnimation::AllTargets);
  Scene->Draw();
  for (int i = 0; i < 4; ++i) {
    const TGmxgMonsterItem& m = GameMonster->GetByIndex(i);
    EXPECT_EQ(Host.board.ScanLine(m.Y)[m.X] == test::Grey565(77), cases[i].shown) << i;
  }
}

// An animation's target flash shows at its frame's level on the frame it is
// set, over a hero as over a monster: the battlers' own fading comes first.
TEST_F(BattleSceneTest, AnAnimationFlashesItsTargetOnTheFrameItPlaysOnEitherSide) {
  Fight(20, {1});
  TGmxAnimationItem& a = DbAnimation->GetOrCreate(1);
  a.Frames.SetCount(3);
  TGmxAnimationTimingItem& t = a.Timings.Append();
  t.Frame = 1;
  t.Chunk3 = 1;  // flash the target
  t.Chunk4 = t.Chunk5 = t.Chunk6 = 31;
  t.Chunk7 = 12;  // 14 on the first frame: 12 x 7 / 6
  for (bool party : {true, false}) {
    SCOPED_TRACE(party ? "hero" : "monster");
    TGmxgUnitItem& target = party ? static_cast<TGmxgUnitItem&>(Hero(1)) : GameMonster->GetByIndex(0);
    ASSERT_NE(target.Present, 0);
    target.FlashLevel = 0;
    if (party)
      GamePlayer->StartAnimation(1, 0, 0);
    else
      GameMonster->StartAnimation(1, 0, 0);
    Scene->UpdateFrame();
    EXPECT_EQ(target.FlashLevel, 14);
  }
}

// A status window placed shows every hero's row on the very frame, though
// its update comes between the placing and the drawing: the party's status
// placed as a hero's command is decided, and the ally list a heal opens.
TEST_F(BattleSceneTest, StatusRowsAreOnScreenTheFrameTheWindowIsPlaced) {
  Fight(20, {1});
  GamePartyInfo->AddMember(2);
  DbBattle->Layout = 1;
  const uint16_t text = skin::Colour(Host.graphic, skin::kTextColour0);
  // Pixels of the names' colour in each hero's row of the window at (x, 160).
  const auto rows = [&](int x) {
    std::vector<int> lit(2, 0);
    for (int k = 0; k < 2; ++k)
      for (int y = 168 + 16 * k; y < 184 + 16 * k; ++y)
        for (int px = x; px < x + 84; ++px) lit[size_t(k)] += Host.board.ScanLine(y)[px] == text;
    return lit;
  };
  TGmxBattleStatusWindow& status = Scene->StatusWindow;
  status.Place();  // in the frame's update, before the window's own
  status.X = 0;
  Scene->UpdateFrame();
  ASSERT_NE(status.FrameCounter % 8, 0);
  Scene->Draw();
  for (int lit : rows(0)) EXPECT_GT(lit, 0) << "party status";

  status.Hide();
  TGmxgPlayerItem& hero = Hero(1);
  FixedHpSkill(1, 10).Scope = 3;  // one ally
  hero.LearnSkill(1);
  hero.CureAll();
  Scene->CurrentHero = &hero;
  Scene->CurrentHeroIndex = 0;
  std::vector<int> allies;
  // Frame 1 shows the skills; the second snapshot decides the heal, whose
  // ally list shows first on frame 2; then cancel leaves both lists.
  Host.onSnapshot = [&](int n) { Host.nextPressed = n == 2 ? ibDecide : n >= 4 ? ibCancel : 0u; };
  bool listShown = true;
  Host.onFrame = [&](int frame) {
    if (frame != 2) return;
    allies = rows(0);
    listShown = Scene->SkillWindow.IsVisible();
  };
  Host.frames = 0;
  Host.nextPressed = 0;
  Host.snapshots = 0;
  EXPECT_FALSE(Scene->ChooseSkill(0));
  EXPECT_FALSE(listShown) << "the skills make way for the allies";
  Host.onFrame = nullptr;
  Host.onSnapshot = nullptr;
  ASSERT_EQ(allies.size(), 2u);
  for (int lit : allies) EXPECT_GT(lit, 0) << "ally list";
}

TEST_F(BattleSceneTest, AHeroFelledBeforeItsTurnFillsItsGaugeAgainOnceRevived) {
  DbStatus->GetOrCreate(1).Restriction = 1;  // death: helpless until cured
  Fight(20, {1});
  TGmxgPlayerItem& hero = Hero(1);
  Scene->StatusWindow.Place();
  Scene->CommandPhase = TGmxBattleScene::phChooseHero;
  hero.Action.Reset();
  hero.Action.Kind = TGmxgUnitActItem::akBasic;
  Scene->ActionQueue = {&hero};
  Scene->SetActingState(hero, 1);
  hero.AddCondition(1);
  ASSERT_TRUE(hero.IsHelpless());
  Scene->ExecuteNextAction();
  EXPECT_TRUE(Scene->ActionQueue.empty()) << "dropped";
  hero.RemoveCondition(1);
  hero.Hp = 10;
  hero.Gauge = 0;
  Scene->UpdateGauges();
  EXPECT_GT(hero.Gauge, 0);
}

}  // namespace

namespace {

// The first hero heals or revives the second, whose gauge is far from full:
// down, or up round from the top, in the ally window reaches it, fallen or not.
TEST_F(BattleSceneTest, TheAllyTargetWindowReachesEveryMemberReadyOrNot) {
  FixedHpSkill(1, 30).Scope = 3;
  TGmxSkillItem& revive = FixedHpSkill(2, 30);
  revive.Scope = 3;
  revive.Conditions.Set(TGmxgUnitItem::DeathCondition - 1, 1);
  TGmxItemItem& potion = ItemRec(3);
  potion.Kind = 6;
  potion.HpAmount = 30;
  potion.Conditions.Set(TGmxgUnitItem::DeathCondition - 1, 1);
  const struct {
    const char* what;
    int32_t skill, item;  // what the first hero uses
    bool fallen;
    uint32_t key;
    int32_t hpAfter;
  } cases[] = {
      {"heal by skill", 1, 0, false, ibDown, 80},
      {"revive by skill", 2, 0, true, ibDown, 30},
      {"revive by item", 0, 3, true, ibUp, 30},
  };
  for (const auto& c : cases) {
    Fight(20, {1});
    GamePartyInfo->AddMember(2);
    TGmxgPlayerItem& user = Hero(1);
    TGmxgPlayerItem& ally = Hero(2);
    user.CureAll();
    ally.CureAll();
    user.Gauge = BattleGaugeMax;
    ally.Gauge = 0;
    ally.Hp = 50;
    if (c.fallen) {
      ally.Hp = 0;
      ally.AddCondition(TGmxgUnitItem::DeathCondition);
    }
    Scene->CurrentHero = &user;
    Scene->CurrentHeroIndex = 0;
    user.Action.Reset();
    // Frame 1 decides the first row of the list, frame 2 moves the ally
    // cursor once, frame 3 decides.
    Host.onSnapshot = [&](int frame) {
      Host.nextRepeat = frame == 2 ? c.key : 0u;
      Host.nextPressed = frame == 1 || frame == 3 ? uint32_t(ibDecide) : 0u;
      if (frame == 1) Scene->SkillWindow.CursorIndex = Scene->ItemWindow.CursorIndex = 0;
    };
    Host.snapshots = 0;
    if (c.skill) {
      user.LearnSkill(c.skill);
      ASSERT_TRUE(Scene->ChooseSkill(0)) << c.what;
    } else {
      GamePartyInfo->GainItem(c.item, 1);
      ASSERT_TRUE(Scene->ChooseItem()) << c.what;
    }
    Host.onSnapshot = nullptr;
    EXPECT_EQ(user.Action.TargetKind, TGmxgUnitActItem::tkHero) << c.what;
    EXPECT_EQ(user.Action.TargetIndex, 1) << c.what;
    user.Action.Kind = c.skill ? TGmxgUnitActItem::akSkill : TGmxgUnitActItem::akItem;
    ASSERT_TRUE(Scene->PerformAction(user)) << c.what;
    EXPECT_LT(FramesWhileActing(user), 1000) << c.what;
    if (c.skill) user.ForgetSkill(c.skill);
    EXPECT_TRUE(ally.IsAlive()) << c.what;
    EXPECT_EQ(ally.Hp, c.hpAfter) << c.what;
  }
}

}  // namespace
