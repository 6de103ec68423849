/*
 * Tests the battle event scripter and the battle-only script commands against troop 1, which the
 * fixture builds fresh for each test. FakeBattleControl stands in for the battle screen. It
 * records escapes, background changes, aborts, chosen targets and ready-slot changes so the tests
 * can check them directly. SetUp installs the scripter and the fake as the global battle hooks,
 * and TearDown clears them again. The table-driven tests call TearDown and SetUp for each case, so
 * switches, variables and pages never leak from one case to the next. Each page's script writes a
 * mark into variable 1, and a test reads that variable to learn which page ran.
 */
#include <gtest/gtest.h>

#include <array>
#include <functional>
#include <string>
#include <vector>

#include "data/GmxConstants.h"
#include "data/LD_Animation.h"
#include "data/LD_Monster.h"
#include "data/LD_MonGroup.h"
#include "script/CommandsBattle.h"
#include "tests/script/ScriptFixture.h"
#include "tests/support/FakeInput.h"
#include "world/LGD_Monster.h"

namespace {

// Thrown by FakeBattleControl::Abort so that EXPECT_THROW can observe an abort; throwing also
// keeps the [[noreturn]] promise of the override.
struct FAborted {};

// Records every request a command makes of the battle screen; fields with defaults describe a
// battle that allows escape, has no target under the cursor and no ready heroes.
struct FakeBattleControl : TGmxgBattleControl {
  bool Escapable = true;
  // HeldMonsters adds the bool, so it counts only the MakeEscapeSure calls made with holdMonsters
  // true, while SureEscapes counts all of them.
  int SureEscapes = 0, HeldMonsters = 0;
  // The address of each unit passed to TryEscape, in call order; the Flee test compares an entry
  // with &Hero(1).
  std::vector<const TGmxgUnitItem*> Escapers;
  std::string Background;
  // Target -1 is the default the "no target being chosen" conditional case relies on; HeroId is
  // what CurrentHeroId reports.
  int32_t Target = -1, HeroId = 0;
  bool EscapeAllowed() const override { return Escapable; }
  void MakeEscapeSure(bool holdMonsters) override {
    ++SureEscapes;
    HeldMonsters += holdMonsters;
  }
  void TryEscape(TGmxgUnitItem& b) override { Escapers.push_back(&b); }
  void ChangeBackground(const std::string& name) override { Background = name; }
  [[noreturn]] void Abort() override { throw FAborted{}; }
  int32_t ChosenTarget() const override { return Target; }
  int32_t CurrentHeroId() const override { return HeroId; }
  // One party index per ready slot, -1 for an empty slot; tests set it before a command and
  // compare it afterwards.
  std::array<int32_t, 4> Ready{-1, -1, -1, -1};
  std::vector<int32_t> Shrunk;  // the positions that left, in order
  // The slot is cast straight to an index with no range check, so callers must pass 0 to 3.
  int32_t GetReadyHero(int32_t slot) const override { return Ready[static_cast<size_t>(slot)]; }
  void SetReadyHero(int32_t slot, int32_t partyIndex) override { Ready[static_cast<size_t>(slot)] = partyIndex; }
  void PartyShrank(int32_t partyIndex) override { Shrunk.push_back(partyIndex); }
};

// A battle against troop 1: two monsters of 9 HP; the party is heroes 1
// and 2 (50 HP each); hero 3 stays out.
class BattleEventsTest : public ScriptFixture {
 public:
  // Holds the once-per-battle record of pages; Clear forgets it, which is how the tests simulate a
  // new battle.
  TGmxgBattleScripter Events;
  FakeBattleControl Control;
  // Kept alive for the whole test because ending an event flushes the keys, and the
  // waiting-for-key test needs no key to arrive.
  test::ScopedFakeInput Input;  // the end of an event flushes the keys

  // May run several times in one test, so it resets Events and Control explicitly rather than
  // relying on construction.
  void SetUp() override {
    ScriptFixture::SetUp();
    Events.Clear();
    Control = FakeBattleControl{};
    GameBattleScripter = &Events;
    GameBattleControl = &Control;
    // Four status entries make id 3 valid; status 3 is the one used to make a hero helpless.
    DbStatus->SetCount(4);
    DbStatus->GetOrCreate(3).Restriction = 1;  // cannot act, never wears off
    DbMonster->SetCount(2);
    DbMonster->GetOrCreate(1).MaxHp = 9;
    DbMonster->GetOrCreate(2).MaxHp = 0;
    // Seven frames for animation 3, from which the BattleAnimation test derives its wait of 13.
    DbAnimation->GetOrCreate(3).Frames.SetCount(7);
    TGmxMonGroupItem& t = DbMonGroup->GetOrCreate(1);
    // Two members, both monster 1, so troop indices 0 and 1 each start at 9 HP.
    for (int i = 0; i < 2; ++i) t.Members.Append().MonsterId = 1;
    // The scene must be battle before SetupTroop and before any command that works only in battle.
    GameSystem->SceneNumber = scBattle;
    GameMonster->SetupTroop(1, TGmxgBattleSetup{});
  }
  // Nulls the globals before the base teardown so no later code reaches this fixture's Events or
  // Control through them.
  void TearDown() override {
    GameBattleControl = nullptr;
    GameBattleScripter = nullptr;
    ScriptFixture::TearDown();
  }
  TGmxgMonsterItem& Mon(int32_t i) { return GameMonster->GetByIndex(i); }
  TGmxgPlayerItem& Hero(int32_t id) { return GamePlayer->GetById(id); }
  // A page of troop 1 whose script sets variable 1 to `mark`.
  TGmxBattleEventTrigger& Page(uint16_t flags, int mark) {
    // Pages are appended to troop 1 in order, so the nth call creates page n, which GetById(2)
    // relies on in the error test.
    TGmxBattleEventPageItem& p = DbMonGroup->GetById(1).Pages.Append();
    p.Trigger.Flags = flags;
    p.Script = BuildScript("0 10220 0 1 1 0 0 " + std::to_string(mark));
    return p.Trigger;
  }
  // Runs one battle frame of the interpreter: true while events are due.
  bool Frame() { return Events.Run(); }
  // The mark of the page that ran (0 none), after one frame.
  int32_t Started(int32_t mode, const TGmxgUnitItem* acting) {
    // Zeroing variable 1 first makes 0 mean that no page ran in this frame.
    GameSystem->SetVariable(1, 0);
    // A frame runs only when some page of troop 1 is due for this mode and acting battler.
    if (Events.IsPageConditionMet(1, mode, acting)) Frame();
    return Var(1);
  }
  // Runs `text` as a battle event.
  void Battle(std::string_view text) {
    // Runs a single frame; commands that wait, or that need more than one frame, finish only on
    // later Frame calls.
    Events.Start(0, BuildScript(text));
    Frame();
  }
};

TEST_F(BattleEventsTest, PageConditions) {
  using T = TGmxBattleEventTrigger;
  // Each case sets the trigger fields, then the world state, then picks a mode and an acting
  // battler through the acting table below.
  struct Case {
    const char* name;
    uint16_t flags;
    std::function<void(T&)> page;
    std::function<void(BattleEventsTest&)> world;
    int32_t mode;
    int acting;  // 0 none, 1 monster 0, 2 hero 1, 3 monster 1
    bool starts;
  };
  const std::vector<Case> cases = {
      {"switch A on", T::btSwitchA, [](T& t) { t.SwitchA = 4; }, [](auto&) { GameSystem->SetSwitch(4, true); }, 0, 0, true},
      {"switch A off", T::btSwitchA, [](T& t) { t.SwitchA = 4; }, [](auto&) {}, 0, 0, false},
      {"switch B, mode 2", T::btSwitchB, [](T& t) { t.SwitchB = 4; }, [](auto&) { GameSystem->SetSwitch(4, true); }, 2, 0, true},
      {"switch, mode 1", T::btSwitchA, [](T& t) { t.SwitchA = 4; }, [](auto&) { GameSystem->SetSwitch(4, true); }, 1, 0, false},
      {"variable at value", T::btVariable, [](T& t) { t.Variable = 7; t.VariableValue = 3; }, [](auto&) { GameSystem->SetVariable(7, 3); }, 0, 0, true},
      {"variable below", T::btVariable, [](T& t) { t.Variable = 7; t.VariableValue = 3; }, [](auto&) { GameSystem->SetVariable(7, 2); }, 0, 0, false},
      {"party turn, mode 1", T::btPartyTurn, [](T& t) { t.PartyTurnB = 2; }, [](auto&) { GamePartyInfo->TurnCounter = 2; }, 1, 0, true},
      {"party turn, mode 2", T::btPartyTurn, [](T& t) { t.PartyTurnB = 2; }, [](auto&) { GamePartyInfo->TurnCounter = 2; }, 2, 0, false},
      {"party turn every 3 from 1", T::btPartyTurn, [](T& t) { t.PartyTurnA = 3; t.PartyTurnB = 1; }, [](auto&) { GamePartyInfo->TurnCounter = 7; }, 0, 0, true},
      {"party turn missed", T::btPartyTurn, [](T& t) { t.PartyTurnB = 2; }, [](auto&) { GamePartyInfo->TurnCounter = 3; }, 0, 0, false},
      {"party damage in range", T::btPartyDamage, [](T& t) { t.PartyDamageLow = 60; t.PartyDamageHigh = 70; }, [](auto& f) { f.Hero(1).Hp = 0; }, 2, 0, true},
      {"party damage out of range", T::btPartyDamage, [](T& t) { t.PartyDamageLow = 60; t.PartyDamageHigh = 70; }, [](auto&) {}, 2, 0, false},
      {"monster HP 44% in 0..50", T::btMonsterHp, [](T& t) { t.MonsterHpHigh = 50; }, [](auto& f) { f.Mon(0).Hp = 4; }, 2, 2, true},
      {"monster HP without acting battler", T::btMonsterHp, [](T& t) { t.MonsterHpHigh = 50; }, [](auto& f) { f.Mon(0).Hp = 4; }, 0, 0, false},
      {"monster HP of no monster", T::btMonsterHp, [](T& t) { t.MonsterHpIndex = 8; }, [](auto&) {}, 0, 1, false},
      {"monster HP above range", T::btMonsterHp, [](T& t) { t.MonsterHpHigh = 50; }, [](auto&) {}, 0, 1, false},
      {"hero HP 50% in 50..50", T::btHeroHp, [](T& t) { t.HeroHpLow = t.HeroHpHigh = 50; }, [](auto& f) { f.Hero(1).Hp = 25; }, 0, 1, true},
      {"hero HP, hero out of the party", T::btHeroHp, [](T& t) { t.HeroHpId = 3; }, [](auto&) {}, 0, 1, false},
      {"hero HP without acting battler", T::btHeroHp, [](T& t) { t.HeroHpLow = 0; }, [](auto&) {}, 0, 0, false},
      {"monster turn", T::btMonsterTurn, [](T& t) { t.MonsterTurnB = 1; }, [](auto& f) { f.Mon(0).TurnCount = 1; }, 1, 1, true},
      {"monster turn, none acting", T::btMonsterTurn, [](T& t) { t.MonsterTurnB = 1; }, [](auto& f) { f.Mon(0).TurnCount = 1; }, 1, 0, true},
      {"monster turn, another acts", T::btMonsterTurn, [](T& t) { t.MonsterTurnB = 1; }, [](auto& f) { f.Mon(0).TurnCount = 1; }, 1, 3, false},
      {"monster turn of no monster", T::btMonsterTurn, [](T& t) { t.MonsterTurnIndex = -1; }, [](auto&) {}, 1, 0, false},
      {"hero turn", T::btHeroTurn, [](T& t) { t.HeroTurnB = 2; }, [](auto& f) { f.Hero(1).TurnCount = 2; }, 1, 2, true},
      {"hero turn, a monster acts", T::btHeroTurn, [](T& t) { t.HeroTurnB = 2; }, [](auto& f) { f.Hero(1).TurnCount = 2; }, 1, 1, false},
      {"command", T::btHeroCommand, [](T& t) { t.CommandId = 3; }, [](auto& f) { f.Hero(1).Motion.CurrentCommand = 3; }, 1, 2, true},
      {"command, other command", T::btHeroCommand, [](T& t) { t.CommandId = 3; }, [](auto& f) { f.Hero(1).Motion.CurrentCommand = 2; }, 1, 2, false},
      {"command without acting hero", T::btHeroCommand, [](T& t) { t.CommandId = 3; }, [](auto& f) { f.Hero(1).Motion.CurrentCommand = 3; }, 1, 0, false},
      {"switch and turn: both hold", T::btSwitchA | T::btPartyTurn, [](T& t) { t.SwitchA = 4; t.PartyTurnB = 1; },
       [](auto&) { GameSystem->SetSwitch(4, true); GamePartyInfo->TurnCounter = 1; }, 0, 0, true},
      {"switch and turn: the turn fails", T::btSwitchA | T::btPartyTurn, [](T& t) { t.SwitchA = 4; t.PartyTurnB = 2; },
       [](auto&) { GameSystem->SetSwitch(4, true); GamePartyInfo->TurnCounter = 1; }, 0, 0, false},
      {"switch and turn, eligible in mode 1", T::btSwitchA | T::btPartyTurn, [](T& t) { t.SwitchA = 4; t.PartyTurnB = 1; },
       [](auto&) { GameSystem->SetSwitch(4, true); GamePartyInfo->TurnCounter = 1; }, 1, 0, true},
      {"switch and turn, eligible in mode 2", T::btSwitchA | T::btPartyTurn, [](T& t) { t.SwitchA = 4; t.PartyTurnB = 1; },
       [](auto&) { GameSystem->SetSwitch(4, true); GamePartyInfo->TurnCounter = 1; }, 2, 0, true},
      {"no condition bit", 0, [](T&) {}, [](auto&) {}, 0, 1, false},
  };
  // Each case starts from a fresh fixture, so its page is page 1 of troop 1 and nothing set by an
  // earlier case remains.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TearDown();
    SetUp();
    // Mark 9 is what variable 1 holds only if this page's script ran.
    T& t = Page(c.flags, 9);
    c.page(t);
    c.world(*this);
    // The index in Case::acting selects from this table: 0 none, 1 monster 0, 2 hero 1, 3 monster
    // 1.
    const TGmxgUnitItem* acting[] = {nullptr, &Mon(0), &Hero(1), &Mon(1)};
    // Worked examples from the table: monster HP 4 of 9 is 44%, inside 0..50; hero HP 25 of 50 is
    // 50%; party turn 7 equals 1 plus 3 times 2.
    EXPECT_EQ(Started(c.mode, acting[c.acting]), c.starts ? 9 : 0);
  }
}

// Both pages are due at once, but one frame runs only one of them: the lower page first, then the
// other, then none, until Clear begins a new battle.
TEST_F(BattleEventsTest, LowerPageWinsAndEachStartsOnce) {
  Page(TGmxBattleEventTrigger::btSwitchA, 1);
  Page(TGmxBattleEventTrigger::btSwitchA, 2);
  GameSystem->SetSwitch(1, true);
  EXPECT_EQ(Started(0, nullptr), 1);
  EXPECT_EQ(Started(0, nullptr), 2);
  EXPECT_EQ(Started(0, nullptr), 0) << "both done this battle";
  Events.Clear();
  EXPECT_EQ(Started(0, nullptr), 1) << "a new battle";
}

// Operand kind 8 reads a troop monster's property by index; monster 1 is changed first so its HP
// and MP differ from the database values.
TEST_F(BattleEventsTest, VariablesReadTheTroopsMonsters) {
  Mon(1).Hp = 7;
  Mon(1).Mp = 3;
  // Property 2 gives 9, matching MaxHp, and monster 0 still has its full 9 HP; property 8, index 2
  // (past the two-member troop) and index -1 all give 0.
  struct Case { int32_t index, property, value; } cases[] = {
      {1, 0, 7}, {1, 1, 3}, {1, 2, 9}, {0, 0, 9}, {1, 4, Mon(1).GetAttack()}, {1, 7, Mon(1).GetAgility()},
      {1, 8, 0}, {2, 0, 0}, {-1, 0, 0}};
  for (const Case& c : cases) {
    // Presetting -1 shows that a result of 0 was really written by the command.
    GameSystem->SetVariable(1, -1);
    Run("0 10220 0 1 1 0 8 " + std::to_string(c.index) + " " + std::to_string(c.property));
    EXPECT_EQ(Var(1), c.value) << "monster " << c.index << ", property " << c.property;
  }
}

// Page 1 waits on switch B and page 2 on switch A, so with switch 1 on, page 2 runs and fails at
// its second line by calling common event 77, which does not exist.
TEST_F(BattleEventsTest, AnErrorOfAPageNamesTheTroopAndThePage) {
  Page(TGmxBattleEventTrigger::btSwitchB, 1);
  Page(TGmxBattleEventTrigger::btSwitchA, 2);
  DbMonGroup->GetById(1).Pages.GetById(2).Script = BuildScript("0 10220 0 1 1 0 0 1\n0 1005 77");
  GameSystem->SetSwitch(1, true);
  // Asserted first so that an exception from Frame can only come from page 2's script.
  ASSERT_TRUE(Events.IsPageConditionMet(1, 0, nullptr));
  try {
    Frame();
    ADD_FAILURE() << "nothing raised";
  } catch (const EGmxScriptError& e) {
    EXPECT_EQ(e.Message(), std::string("command 1005, line 2 of battle event of troop 1 page 2 (call common event): ") +
                               SGmxNoCommonEvent);
  }
}

// Pages 1 to 149 have no condition bit and never start; page 150 starting exactly once shows the
// done record reaches the 150th page.
TEST_F(BattleEventsTest, PageFlagsCoverEveryPageOfTheTroop) {
  for (int i = 1; i <= 150; ++i) Page(i == 150 ? TGmxBattleEventTrigger::btSwitchA : 0, i);
  GameSystem->SetSwitch(1, true);
  EXPECT_EQ(Started(0, nullptr), 150);
  EXPECT_EQ(Started(0, nullptr), 0);
  // Troop 99 does not exist, so no page of it can be due.
  EXPECT_FALSE(Events.IsPageConditionMet(99, 0, nullptr)) << "no such troop";
}

// The first frame stops at the wait command after setting variable 1; later frames finish the wait
// and then set variable 2.
TEST_F(BattleEventsTest, RunStepsUntilTheStackEmpties) {
  Events.Start(0, BuildScript("0 10220 0 1 1 1 0 1\n" "0 11410 3\n" "0 10220 0 2 2 0 0 1"));
  EXPECT_TRUE(Frame()) << "the wait keeps the events due";
  EXPECT_EQ(Var(1), 1);
  int frames = 1;
  while (Frame()) ++frames;
  EXPECT_EQ(Var(2), 1);
  EXPECT_FALSE(Events.IsRunning());
  EXPECT_FALSE(Frame()) << "nothing to run";
  // Reaching more than two frames shows the wait spanned several frames rather than one.
  EXPECT_GT(frames, 2);
}

// The loop body adds 1 to variable 1 on each pass and the loop never ends, so the frame stops at
// the step budget; a count over 1000 proves many steps ran in a single frame.
TEST_F(BattleEventsTest, EndlessLoopStopsAtTheStepBudget) {
  Events.Start(0, BuildScript("0 12210\n" "1 10220 0 1 1 1 0 1\n" "0 22210"));
  EXPECT_TRUE(Frame());
  EXPECT_GT(Var(1), 1000);
  EXPECT_LE(Var(1), TGmxgBaseScripter::StepBudget);
}

// Command 11610 waits for a key, and the fake input supplies none, so the event stays running
// through five frames and never reaches the line that sets variable 1.
TEST_F(BattleEventsTest, WaitingEventStaysDue) {
  Events.Start(0, BuildScript("0 11610 5 1 0 1 0\n" "0 10220 0 1 1 0 0 1"));
  for (int i = 0; i < 5; ++i) EXPECT_TRUE(Frame()) << "waiting for a key";
  EXPECT_TRUE(Events.IsRunning());
  EXPECT_EQ(Var(1), 0);
}

// While every monster has 0 HP, a frame reports the event as due but runs no step; once monster 1
// has 1 HP, the event runs to its end in one frame.
TEST_F(BattleEventsTest, NoStepWhileNoMonsterLives) {
  Mon(0).Hp = Mon(1).Hp = 0;
  Events.Start(0, BuildScript("0 10220 0 1 1 0 0 1"));
  EXPECT_TRUE(Frame());
  EXPECT_EQ(Var(1), 0);
  Mon(1).Hp = 1;
  EXPECT_FALSE(Frame());
  EXPECT_EQ(Var(1), 1);
}

TEST_F(BattleEventsTest, PooledLinesShowOneAPage) {
  // Pool holds queued lines, where an empty string acts as a page break; each frame shows at most
  // one page and waits for its window.
  FakeMessageScreen& m = Screens.Messages;
  m.Pool = {"Level up!", "", "", "Skill learnt", ""};
  Events.Start(0, BuildScript("0 10220 0 1 1 0 0 1"));
  EXPECT_TRUE(Frame());
  EXPECT_EQ(m.Lines, std::vector<std::string>{"Level up!"});
  EXPECT_EQ(Events.WaitingForMessage, 1);
  EXPECT_TRUE(Frame()) << "the window is open";
  EXPECT_EQ(m.Lines.size(), 1u);
  // A window that has just started closing lets the next pooled page replace it.
  m.Closing = 1;  // closing has just begun: the next page replaces it
  EXPECT_TRUE(Frame());
  EXPECT_EQ(m.Lines, std::vector<std::string>{"Skill learnt"});
  m.Closing = 1;
  const int closes = m.Closes;
  // After "Skill learnt", only an empty line is left, so this frame closes the window instead of
  // showing a page.
  EXPECT_TRUE(Frame()) << "only a page break left";
  EXPECT_EQ(m.Closes, closes + 1);
  // Once the window is gone, the scripter stops waiting and the event runs to its end.
  m.Visible = false;
  EXPECT_FALSE(Frame());
  EXPECT_EQ(Var(1), 1);
}

// Each line changes monster 0's HP; "collapses" means the death fade timer started.
TEST_F(BattleEventsTest, EnemyHp) {
  struct Case {
    const char* line;
    int32_t before, after;
    bool collapses;
  } cases[] = {
      {"0 13110 0 1 2 50 0", 9, 5, false},  // 50 % of 9 is 4
      {"0 13110 0 1 2 50 1", 1, 0, true},   // at least 1
      {"0 13110 0 1 2 50 0", 1, 1, false},  // may not kill
      {"0 13110 0 1 0 20 1", 9, 0, true},
      {"0 13110 0 0 0 3 0", 5, 8, false},
      {"0 13110 0 0 1 30 0", 2, 9, false},  // variable 30 holds 12; capped
      {"0 13110 0 1 0 3 1", 0, 0, false},   // already down: no second collapse
      {"0 13110 5 1 0 3 1", 9, 9, false},   // no such monster
  };
  // Variable 30 is reset to 12 and the fade timer to 0 for every case, so one case cannot set up
  // the next; worked example: 5 + 3 = 8, and 2 + 12 is capped at the maximum of 9.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    GameSystem->SetVariable(30, 12);
    Mon(0).Hp = c.before;
    Mon(0).DeathFadeTimer = 0;
    Battle(c.line);
    EXPECT_EQ(Mon(0).Hp, c.after);
    EXPECT_EQ(Mon(0).DeathFadeTimer > 0, c.collapses);
  }
}

// MP goes 5 - 4 = 1, then + 2 from variable 30 = 3; condition 2 is added, monster 1 is made
// present, and the commands aimed at index 9 and -1 change nothing.
TEST_F(BattleEventsTest, EnemyMpConditionAndAppearance) {
  Mon(1).Mp = 5;
  Mon(1).Present = 0;
  GameSystem->SetVariable(30, 2);
  Battle("0 13120 1 1 0 4\n" "0 13120 1 0 1 30\n" "0 13130 1 0 2\n" "0 13150 1\n" "0 13130 9 0 2\n" "0 13150 -1");
  EXPECT_EQ(Mon(1).Mp, 3);
  EXPECT_TRUE(Mon(1).HasCondition(2));
  EXPECT_EQ(Mon(1).Present, 1);
  Battle("0 13130 1 1 2");
  EXPECT_FALSE(Mon(1).HasCondition(2));
}

// In battle, the background command reaches the control and abort throws FAborted; on the field,
// the background, abort and escape commands all leave the control untouched.
TEST_F(BattleEventsTest, BackgroundAndAbortOnlyInBattle) {
  Battle("0 13210 : Cave");
  EXPECT_EQ(Control.Background, "Cave");
  EXPECT_THROW(Battle("0 13410"), FAborted);
  GameSystem->SceneNumber = scField;
  Battle("0 13210 : Sea\n" "0 13410\n" "0 1006 0 0 0");
  EXPECT_EQ(Control.Background, "Cave");
  EXPECT_EQ(Control.SureEscapes, 0);
}

// Target -1 aims the animation at the whole troop.
TEST_F(BattleEventsTest, BattleAnimation) {
  Battle("0 13260 3 -1 1 0");
  EXPECT_EQ(GameMonster->Animation.AnimationId(), 3);
  EXPECT_EQ(GameMonster->Animation.Target(), -1);
  EXPECT_EQ(Events.WaitFrames, 13) << "twice 7 frames, this one counted";
  // Hero ids are converted to party positions, so hero 2, second in the party, is target 1.
  Battle("0 13260 3 2 0 1 0");  // hero 2 is party position 1
  EXPECT_EQ(GamePlayer->Animation.AnimationId(), 3);
  EXPECT_EQ(GamePlayer->Animation.Target(), 1);
  GamePlayer->StopAnimation();
  Battle("0 13260 3 3 0 1 0");  // hero 3 is not in the party
  EXPECT_FALSE(GamePlayer->Animation.Running());
  // Four parameters select the troop, so the animation targets monster 1 and leaves the heroes'
  // animation stopped.
  Battle("0 13260 3 1 0 1");  // four parameters: on the troop
  EXPECT_FALSE(GamePlayer->Animation.Running());
  EXPECT_EQ(GameMonster->Animation.Target(), 1);
}

// The conditional's true branch sets variable 1 to 1 and its else branch sets it to 2, so variable
// 1 shows which branch ran.
TEST_F(BattleEventsTest, BattleConditional) {
  struct Case {
    const char* name;
    std::string line;
    std::function<void(BattleEventsTest&)> world;
    bool holds;
  } cases[] = {
      {"switch on", "0 13310 0 4 0", [](auto&) { GameSystem->SetSwitch(4, true); }, true},
      {"switch off asked", "0 13310 0 4 1", [](auto&) {}, true},
      {"variable >= variable", "0 13310 1 5 1 6 1", [](auto&) { GameSystem->SetVariable(5, 3); GameSystem->SetVariable(6, 3); }, true},
      {"variable < constant", "0 13310 1 5 0 2 4", [](auto&) { GameSystem->SetVariable(5, 3); }, false},
      {"hero can act", "0 13310 2 1", [](auto&) {}, true},
      {"hero cannot act", "0 13310 2 1", [](auto& f) { f.Hero(1).AddCondition(3); }, false},
      {"no such hero", "0 13310 2 77", [](auto&) {}, false},
      {"monster can act", "0 13310 3 1", [](auto&) {}, true},
      {"no such monster", "0 13310 3 2", [](auto&) {}, false},
      {"target under the cursor", "0 13310 4 1", [](auto& f) { f.Control.Target = 1; }, true},
      {"no target being chosen", "0 13310 4 1", [](auto&) {}, false},
      {"hero and command", "0 13310 5 2 4", [](auto& f) { f.Control.HeroId = 2; f.Hero(2).Motion.CurrentCommand = 4; }, true},
      {"another hero chooses", "0 13310 5 2 4", [](auto& f) { f.Control.HeroId = 1; f.Hero(2).Motion.CurrentCommand = 4; }, false},
      {"unknown kind", "0 13310 6 0", [](auto&) {}, false},
  };
  // A fresh fixture for each case resets switches, variables, conditions and the control's target
  // and hero.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TearDown();
    SetUp();
    c.world(*this);
    Battle(c.line + "\n1 10220 0 1 1 0 0 1\n0 23310\n1 10220 0 1 1 0 0 2\n0 0");
    EXPECT_EQ(Var(1), c.holds ? 1 : 2);
  }
}

// "escapers" counts TryEscape calls and "holds" counts MakeEscapeSure calls made with holdMonsters
// true.
TEST_F(BattleEventsTest, Flee) {
  struct Case {
    const char* line;
    int32_t condition;
    bool escapable;
    int escapers, holds;
  } cases[] = {
      {"0 1006 0 0 0", 0, true, 2, 1},
      {"0 1006 0 0 0", 0, false, 0, 0},
      {"0 1006 0 0 1", 4, true, 0, 0},   // respects the surrounded party
      {"0 1006 0 0", 4, true, 2, 1},     // two parameters: no respect
      {"0 1006 1 0 0", 3, true, 2, 0},
      {"0 1006 1 0 1", 3, true, 0, 0},
      {"0 1006 2 1 0", 0, true, 1, 0},
      {"0 1006 2 1 0", 3, true, 0, 0},   // one enemy always respects it
      {"0 1006 2 7 0", 0, true, 0, 0},   // no such monster
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.line) + " condition " + std::to_string(c.condition));
    // A fresh control for each case clears the escapers and counters recorded by the previous
    // case.
    Control = FakeBattleControl{};
    Control.Escapable = c.escapable;
    GameMonster->Setup.Condition = c.condition;
    Battle(c.line);
    EXPECT_EQ(static_cast<int>(Control.Escapers.size()), c.escapers);
    EXPECT_EQ(Control.HeldMonsters, c.holds);
  }
  // Hero 2 receives status 3, which restricts acting, so only hero 1 tries to escape.
  Control = FakeBattleControl{};
  GameMonster->Setup.Condition = 0;
  Hero(2).AddCondition(3);
  Battle("0 1006 0 0 0");
  ASSERT_EQ(Control.Escapers.size(), 1u) << "a helpless hero does not run";
  EXPECT_EQ(Control.Escapers[0], &Hero(1));
}

// In battle the ready slots follow the heroes, not their old positions.
TEST_F(BattleEventsTest, ChangePartyMembersRebuildsTheReadySlotsWhenThePartyShrinks) {
  // Each case starts with the party {1, 2}, sets the ready slots, runs one change-party command,
  // and checks the resulting party, slots and reported positions.
  struct Case {
    const char* name;
    const char* line;
    bool inBattle;
    std::array<int32_t, 4> ready, readyAfter;
    std::vector<int32_t> party, shrunk;
  } cases[] = {
      {"the first ready hero leaves", "0 10330 1 0 2", true, {1, 0, -1, -1}, {0, -1, -1, -1}, {1}, {1}},
      {"a later position leaves", "0 10330 1 0 1", true, {1, 0, -1, -1}, {0, -1, -1, -1}, {2}, {0}},
      {"no ready hero", "0 10330 1 0 1", true, {-1, -1, -1, -1}, {-1, -1, -1, -1}, {2}, {0}},
      {"not a member", "0 10330 1 0 3", true, {1, 0, -1, -1}, {1, 0, -1, -1}, {1, 2}, {}},
      {"a hero joins", "0 10330 0 0 3", true, {1, -1, -1, -1}, {1, -1, -1, -1}, {1, 2, 3}, {}},
      {"on the field", "0 10330 1 0 1", false, {1, 0, -1, -1}, {1, 0, -1, -1}, {2}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    while (GamePartyInfo->MemberCount > 0) GamePartyInfo->RemoveMember(GamePartyInfo->GetMember(0));
    GamePartyInfo->AddMember(1);
    GamePartyInfo->AddMember(2);
    GameSystem->SceneNumber = c.inBattle ? scBattle : scField;
    Control = FakeBattleControl{};
    // Slots hold party indices: {1, 0} means slot 0 holds hero 2 and slot 1 holds hero 1; when a
    // hero leaves, the remaining ready heroes move to their new indices.
    Control.Ready = c.ready;
    Battle(c.line);
    std::vector<int32_t> party;
    for (int32_t k = 0; k < GamePartyInfo->MemberCount; ++k) party.push_back(GamePartyInfo->GetMember(k));
    EXPECT_EQ(party, c.party);
    EXPECT_EQ(Control.Ready, c.readyAfter);
    EXPECT_EQ(Control.Shrunk, c.shrunk);
  }
}

// A hero who fought an earlier battle joins this one placed and prepared
// by the battle's auto choice.
TEST_F(BattleEventsTest, AHeroWhoJoinsInBattleIsPlacedAndPrepared) {
  // Hero 3 is marked as prepared, with auto choice off, and sits off-screen at -50, so the checks
  // show what the join command changes.
  TGmxgPlayerItem& h = Hero(3);
  h.Motion.PreparedThisBattle = 1;
  h.Motion.BattleAuto = 0;
  h.HomeX = h.X = -50;
  // With AutoBattle on for this battle, the joining hero takes auto choice 1.
  GameMonster->Setup.AutoBattle = true;
  Battle("0 10330 0 0 3");
  ASSERT_TRUE(GamePartyInfo->IsMember(3));
  EXPECT_EQ(h.Motion.BattleAuto, 1);
  // The join moves the hero from -50 to a home position on screen and puts its current X there as
  // well.
  EXPECT_GE(h.HomeX, 0);
  EXPECT_EQ(h.X, h.HomeX);
  // Asked again, the member is placed but not prepared anew.
  h.Motion.BattleAuto = 0;
  Battle("0 10330 0 0 3");
  EXPECT_EQ(h.Motion.BattleAuto, 0);
}

}  // namespace
