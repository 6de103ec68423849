#include <gtest/gtest.h>

#include "data/GmxConstants.h"
#include "script/CommandsScenes.h"
#include "tests/script/ScriptFixture.h"

namespace {

struct TestReset {};

struct FakeSceneCalls : TGmxgSceneCalls {
  int32_t Kind = -1, MessageSet = -1, Saving = 0, Hides = 0;
  std::vector<int32_t> Goods;
  std::function<void(int)> Result;
  std::vector<double> Fades;
  void SetUpShop(int32_t kind, int32_t set, std::vector<int32_t> goods, std::function<void(int)> result) override {
    Kind = kind;
    MessageSet = set;
    Goods = std::move(goods);
    Result = std::move(result);
  }
  void SetUpSaving() override { ++Saving; }
  void FadeOutScene(double step) override { Fades.push_back(step); }
  void HideMessage() override { ++Hides; }
  [[noreturn]] void ResetGame() override { throw TestReset{}; }
};

class SceneCommandsTest : public ScriptFixture {
 protected:
  FakeSceneCalls Calls;
  void SetUp() override {
    ScriptFixture::SetUp();
    GameSceneCalls = &Calls;
  }
  void TearDown() override {
    GameSceneCalls = nullptr;
    ScriptFixture::TearDown();
  }
  // Runs the field interpreter one frame after the scene came back.
  void Back() {
    GameSystem->SceneNumber = 0;
    Scripter.Update();
  }
};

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
  Run("0 10720 0 0 0 0");  // no goods on a line of four parameters
  EXPECT_TRUE(Calls.Goods.empty());
}

TEST_F(SceneCommandsTest, ShopResultIsDroppedWhenItsScriptHasGone) {
  Run("0 10720 0 0 0 0 1");
  Scripter.Clear();
  Calls.Result(0);  // nothing to write into
  EXPECT_FALSE(Scripter.IsRunning());
}

TEST_F(SceneCommandsTest, SaveMenuAndGameOverSwitchScenes) {
  Run("0 11910");
  EXPECT_EQ(GameSystem->SceneNumber, scSaveFile);
  EXPECT_EQ(Calls.Saving, 1);
  Back();
  Run("0 11950");
  EXPECT_EQ(GameSystem->SceneNumber, scMenu);
  Back();
  Run("0 12420");
  EXPECT_EQ(GameSystem->SceneNumber, scGameOver);
  EXPECT_EQ(Calls.Fades, (std::vector<double>{3}));
  Back();
  EXPECT_THROW(Run("0 12510"), TestReset);
}

}  // namespace
