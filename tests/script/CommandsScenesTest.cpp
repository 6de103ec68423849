/*
 * Tests for script commands that hand control to another scene: shop, battle, inn, name entry,
 * save menu, game over and reset. FakeSceneCalls is installed as GameSceneCalls for each test. It
 * records what a command asked for and keeps the result callback, so the test can answer as the
 * scene would. Back then returns to the field and updates the interpreter, which runs the case
 * block matching the answer. InnCommandTest answers through the message screen's result handle
 * instead.
 */
#include <gtest/gtest.h>

#include "data/DataBaseObj.h"
#include "data/GmxConstants.h"
#include "data/LD_Vocabulary.h"
#include "tests/support/GameFixture.h"
#include "script/CommandsScenes.h"
#include "tests/script/ScriptFixture.h"

namespace {

// Thrown by the fake ResetGame, which may not return, so a test can observe the reset with
// EXPECT_THROW.
struct TestReset {};

struct FakeSceneCalls : TGmxgSceneCalls {
  int32_t Kind = -1, MessageSet = -1, Saving = 0, Hides = 0, NameHero = 0, NamePage = 0;
  bool FromName = false;
  std::vector<int32_t> Goods;
  // Holds the last callback from either the shop or the battle; StartBattle replaces it with the
  // setup's ResultTarget.
  std::function<void(int)> Result;
  std::vector<double> Fades;
  void SetUpShop(int32_t kind, int32_t set, std::vector<int32_t> goods, std::function<void(int)> result) override {
    Kind = kind;
    MessageSet = set;
    Goods = std::move(goods);
    Result = std::move(result);
  }
  void SetUpNameEntry(int32_t hero, int32_t page, bool fromName) override {
    NameHero = hero;
    NamePage = page;
    FromName = fromName;
  }
  void SetUpSaving() override { ++Saving; }
  TGmxgBattleSetup Battle;
  int Battles = 0;
  void StartBattle(TGmxgBattleSetup setup) override {
    Result = setup.ResultTarget;
    Battle = std::move(setup);
    ++Battles;
    // The fake moves the game to the battle scene itself.
    GameSystem->SceneNumber = scBattle;
  }
  void FadeOutScene(double step) override { Fades.push_back(step); }
  void HideMessage() override { ++Hides; }
  [[noreturn]] void ResetGame() override { throw TestReset{}; }
};

class SceneCommandsTest : public ScriptFixture {
 protected:
  FakeSceneCalls Calls;
  void SetUp() override {
    ScriptFixture::SetUp();
    // The pointer is cleared in TearDown so that no command reaches Calls after the fixture is
    // gone.
    GameSceneCalls = &Calls;
  }
  void TearDown() override {
    GameSceneCalls = nullptr;
    ScriptFixture::TearDown();
  }
  // Runs the field interpreter one frame after the scene came back.
  void Back() {
    // Scene 0 is the field; the update lets the interpreter resume after the scene.
    GameSystem->SceneNumber = 0;
    Scripter.Update();
  }
};

// Result 0 selects the traded case and 1 the no-trade case; when called twice, the later value
// decides.
TEST_F(SceneCommandsTest, ShopRunsTheTradedOrTheNoTradeCase) {
  const char* script = R"(
    0 10720 1 2 0 0 5 9 3
    0 20720
    1 10220 0 1 1 0 0 1    # traded: variable 1 := 1
    0 20721
    1 10220 0 2 2 0 0 1    # no trade: variable 2 := 1
    0 20722
  )";
  for (const bool trade : {true, false}) {
    GameSystem->SetVariable(1, 0);
    GameSystem->SetVariable(2, 0);
    Run(script);
    EXPECT_EQ(GameSystem->SceneNumber, scShop);
    EXPECT_EQ(Calls.Kind, 1);
    EXPECT_EQ(Calls.MessageSet, 2);
    EXPECT_EQ(Calls.Goods, (std::vector<int32_t>{5, 9, 3}));
    // The command hides the message window once before opening the shop.
    EXPECT_EQ(Calls.Hides, 1);
    ASSERT_TRUE(Calls.Result);
    Calls.Result(1);
    if (trade) Calls.Result(0);
    Back();
    EXPECT_EQ(Var(1), trade ? 1 : 0);
    EXPECT_EQ(Var(2), trade ? 0 : 1);
    EXPECT_TRUE(GameSystem->FaceShown);
    Calls.Hides = 0;
  }
  // With only four parameters the command passes an empty goods list.
  Run("0 10720 0 0 0 0");  // no goods on a line of four parameters
  EXPECT_TRUE(Calls.Goods.empty());
}

// Results 0, 1 and 2 run the first, second and third case, setting variable 1 to result + 1. The
// line after the block runs in every case, so variable 2 ends as 1.
TEST_F(SceneCommandsTest, BattleRunsTheCaseOfItsResult) {
  const char* script = R"(
    0 10710 0 4 1 2 1 1 3 2 1: Cave
    0 20710
    1 10220 0 1 1 0 0 1
    0 20711
    1 10220 0 1 1 0 0 2
    0 20712
    1 10220 0 1 1 0 0 3
    0 20713
    0 10220 0 2 2 0 0 1    # after the block
  )";
  for (int result : {0, 1, 2}) {
    GameSystem->SetVariable(1, 0);
    GameSystem->SetVariable(2, 0);
    Run(script);
    EXPECT_EQ(GameSystem->SceneNumber, scBattle);
    EXPECT_EQ(Calls.Battle.TroopId, 4);
    EXPECT_EQ(Calls.Battle.BackdropName, "Cave");
    EXPECT_EQ(Calls.Battle.Formation, 2);
    EXPECT_EQ(Calls.Battle.TerrainId, 0);
    EXPECT_EQ(Calls.Battle.Condition, 3);
    EXPECT_TRUE(Calls.Battle.EscapeAllowed && Calls.Battle.DefeatAllowed && Calls.Battle.FirstStrike);
    Calls.Result(result);
    Back();
    EXPECT_EQ(Var(1), result + 1);
    EXPECT_EQ(Var(2), 1);
  }
  // Escape mode 1: an escape ends the event's frame; a line of six fights
  // under condition 0; the troop from a variable.
  GameSystem->SetVariable(5, 7);
  GameSystem->SetVariable(2, 0);
  Run("0 10710 1 5 0 1 0 0\n0 10220 0 2 2 0 0 1");
  // Variable 5 holds 7, and p0 of 1 makes p1 a variable number, so the troop is 7.
  EXPECT_EQ(Calls.Battle.TroopId, 7);
  EXPECT_EQ(Calls.Battle.Condition, 0);
  EXPECT_FALSE(Calls.Battle.DefeatAllowed);
  Calls.Result(1);
  Back();
  // The extra update shows that the interpreter has stopped rather than still waiting.
  Scripter.Update();
  EXPECT_EQ(Var(2), 0);
  EXPECT_FALSE(Scripter.IsRunning());
}

// Seven parameters give terrain 1. Eight switch the terrain parameter on, but p8 is past the line,
// so it reads 0. Nine give p8, which is 3.
TEST_F(SceneCommandsTest, BattleTerrainByParameterCount) {
  // The terrain parameter counts from eight parameters on; past the line it reads 0.
  DbGround->SetCount(3);
  struct Case { const char* line; int32_t terrain; } cases[] = {
      {"0 10710 0 1 2 0 0 0 0", 1}, {"0 10710 0 1 2 0 0 0 0 1", 0}, {"0 10710 0 1 2 0 0 0 0 1 3", 3}};
  for (const Case& c : cases) {
    Run(c.line);
    EXPECT_EQ(Calls.Battle.TerrainId, c.terrain) << c.line;
    // Each battle is answered and the field resumed so that the next Run starts from the field.
    Calls.Result(0);
    Back();
  }
}

// After Clear the stored callback still exists, and calling it must neither fail nor restart
// anything.
TEST_F(SceneCommandsTest, ShopResultIsDroppedWhenItsScriptHasGone) {
  Run("0 10720 0 0 0 0 1");
  Scripter.Clear();
  Calls.Result(0);  // nothing to write into
  EXPECT_FALSE(Scripter.IsRunning());
}

TEST_F(SceneCommandsTest, NameEntrySaveMenuAndGameOverSwitchScenes) {
  Run("0 10740 3 1 1");
  EXPECT_EQ(GameSystem->SceneNumber, scName);
  EXPECT_EQ(Calls.NameHero, 3);
  EXPECT_EQ(Calls.NamePage, 1);
  EXPECT_TRUE(Calls.FromName);
  EXPECT_EQ(Calls.Hides, 1);
  Back();
  Run("0 11910");
  EXPECT_EQ(GameSystem->SceneNumber, scSaveFile);
  EXPECT_EQ(Calls.Saving, 1);
  Back();
  Run("0 11950");
  EXPECT_EQ(GameSystem->SceneNumber, scMenu);
  Back();
  Run("0 12420");
  EXPECT_EQ(GameSystem->SceneNumber, scGameOver);
  // Game over fades the scene with a step of 3.
  EXPECT_EQ(Calls.Fades, (std::vector<double>{3}));
  Back();
  // Reset never returns; the fake's throw ends the Run.
  EXPECT_THROW(Run("0 12510"), TestReset);
}

}  // namespace

namespace {

class InnCommandTest : public SceneCommandsTest {
 protected:
  const char* Script = R"(
    0 10730 1 50
    0 20730
    1 10220 0 1 1 0 0 1    # stayed: variable 1 := 1
    0 20731
    1 10220 0 2 2 0 0 1    # declined: variable 2 := 1
    0 20732
  )";
  void SetUp() override {
    SceneCommandsTest::SetUp();
    // The database is set up before the vocabulary is written, since the terms go into it.
    Game.Db();
    DbVocabulary->SetTerm(TGmxVocabulary::vcCurrency, "G");
    for (int set = 0; set < 2; ++set) {
      // Each message set uses five terms from 80 + 5 * set, so set 0 uses 80, 81, 83 and 84 and
      // set 1 uses 85, 86, 88 and 89.
      DbVocabulary->SetTerm(80 + 5 * set, "Rest" + std::to_string(set));
      DbVocabulary->SetTerm(81 + 5 * set, "?");
      DbVocabulary->SetTerm(83 + 5 * set, "Yes");
      DbVocabulary->SetTerm(84 + 5 * set, "No");
    }
  }
  // The player answers and the window closes.
  void Answer(uint8_t choice) {
    // The answer is written before the window is hidden, so the interpreter finds it when it
    // resumes.
    Screens.Messages.Result.Write(choice);
    Screens.Messages.Visible = false;
    Scripter.Update();
  }
  GameFixture Game;
};

// The price of 50 is taken only when the party stays and can pay: 100 gold becomes 50 with one
// rest, and declining keeps the gold. With 30 gold the stay option is given colour 3 instead of 0.
TEST_F(InnCommandTest, OfferAndAnswer) {
  struct Case {
    int32_t gold;
    uint8_t answer;
    const char* stay;
    int32_t goldAfter, rests, stayed, declined;
  };
  const Case cases[] = {
      {100, 0, "\\C[0]Yes", 50, 1, 1, 0},
      {100, 1, "\\C[0]Yes", 100, 0, 0, 1},
      {30, 1, "\\C[3]Yes", 30, 0, 0, 1},  // cannot pay: "stay" greyed (and refused by the window)
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.gold);
    GamePartyInfo->Gold = c.gold;
    Screens.Field.Rests = 0;
    GameSystem->SetVariable(1, 0);
    GameSystem->SetVariable(2, 0);
    Run(Script);
    // The offer joins set 1's terms with the price and the currency term "G".
    EXPECT_EQ(Screens.Messages.Lines.front(), "\\$Rest1\x01" "50G?");
    EXPECT_EQ(Screens.Messages.Choices, (std::vector<std::string>{c.stay, "\\C[0]No"}));
    EXPECT_EQ(Screens.Messages.CancelValue, 2);
    EXPECT_TRUE(Screens.Messages.Inn);
    EXPECT_EQ(Screens.Messages.Price, 50);
    Answer(c.answer);
    EXPECT_EQ(GamePartyInfo->Gold, c.goldAfter);
    EXPECT_EQ(Screens.Field.Rests, c.rests);
    EXPECT_EQ(Var(1), c.stayed);
    EXPECT_EQ(Var(2), c.declined);
  }
}

// A price of 0 or below rests at once without a window and runs the stayed case, with the gold
// unchanged.
TEST_F(InnCommandTest, FreeInnRestsAtOnceAndAMissingSetGivesTheFirst) {
  GamePartyInfo->Gold = 10;
  for (const char* line : {"0 10730 0 0", "0 10730 0 -20"}) {
    Screens.Field.Rests = 0;
    GameSystem->SetVariable(1, 0);
    Run(std::string(line) + "\n0 20730\n1 10220 0 1 1 0 0 1\n0 20731\n0 20732", 2);
    EXPECT_EQ(Screens.Field.Rests, 1) << line;
    EXPECT_EQ(Var(1), 1) << line;
    EXPECT_EQ(GamePartyInfo->Gold, 10) << line;
    EXPECT_FALSE(Screens.Messages.Visible) << line;
  }
  // Set 7 has no terms, so the offer uses set 0.
  Run("0 10730 7 5");
  EXPECT_EQ(Screens.Messages.Lines.front(), "\\$Rest0\x01" "5G?");
}

}  // namespace
