/*
 * Tests the debug scene over a world with 150 switches and 30 variables, driving it one frame at a
 * time through the fake host. The tests cover turning pages across switches and then variables,
 * toggling a switch, editing a variable digit by digit, and leaving for the field or a battle with
 * the cursors kept. Each test calls Update once before its first key press.
 */
#include "scenes/LS_Debug.h"

#include "data/LD_CommonEvent.h"
#include "media/MultiInput.h"
#include "tests/support/FakeSceneHost.h"
#include "tests/support/GameFixture.h"
#include "world/LGD_Monster.h"
#include "tests/world/WorldFixture.h"

namespace {

class DebugSceneTest : public WorldFixture {
 protected:
  GameFixture Game;
  FakeSceneHost Host;
  std::unique_ptr<TGmxDebugScene> Scene;

  void SetUp() override {
    WorldFixture::SetUp();
    Host.Install();
    Save->NewGame();
    Game.Db();
    DbSwitch->Clear();
    DbVariable->Clear();
    // The names keep these rows from being blank, and the counts set where the switch pages end
    // and the variable pages begin.
    for (int i = 0; i < 150; ++i) DbSwitch->Append().Name = "S";
    for (int i = 0; i < 30; ++i) DbVariable->Append().Name = "V";
    GameSystem->SceneNumber = 8;
    Scene = std::make_unique<TGmxDebugScene>(Host);
  }
  // Each call is one frame: `pressed` holds the keys pressed this frame, and `repeat` holds the
  // keys auto-repeating.
  void Press(uint32_t pressed, uint32_t repeat = 0) { Host.Step(*Scene, pressed, repeat); }
  // A row counts as blank when its item rectangle in the window contents is fully transparent.
  bool RowBlank(const TGmxWindow& w, int row) { return w.Contents.IsRectTransparent(w.GetContentsItemRect(row)); }
};

TEST_F(DebugSceneTest, PagesTurnThroughSwitchesThenVariables) {
  Scene->Update();
  EXPECT_EQ(Scene->FirstId(), 1);
  // Right jumps 100 ids, so 1 becomes 101.
  Press(0, ibRight);
  EXPECT_EQ(Scene->Mode, 0);
  EXPECT_EQ(Scene->FirstId(), 101);
  Press(0, ibDown);
  Press(0, ibDown);
  Press(0, ibDown);
  Press(0, ibDown);
  Press(0, ibDown);  // the group follows the cursor on the next frame
  Scene->Update();
  EXPECT_EQ(Scene->FirstId(), 151);
  EXPECT_EQ(TGmxDebugScene::IdCount(0), 150);
  EXPECT_TRUE(RowBlank(Scene->RightWindow, 0));  // beyond the 150 switches
  Press(0, ibUp);
  Scene->Update();
  EXPECT_EQ(Scene->FirstId(), 141);
  EXPECT_FALSE(RowBlank(Scene->RightWindow, 9));
  Press(0, ibRight);  // after the last page: the variables, same row
  EXPECT_EQ(Scene->Mode, 1);
  EXPECT_EQ(Scene->FirstId(), 41);
  Press(0, ibLeft);  // before page 0: the switches' last page
  EXPECT_EQ(Scene->Mode, 0);
  EXPECT_EQ(Scene->FirstId(), 141);
  // Left steps back 100 ids within the switches: 141 becomes 41.
  Press(0, ibLeft);
  EXPECT_EQ(Scene->FirstId(), 41);
}

TEST_F(DebugSceneTest, SwitchToggledAndVariableEditedToMinusFive) {
  Scene->Update();
  Press(ibDecide);
  EXPECT_TRUE(Scene->RightWindow.InputActive);
  Press(0, ibDown);
  Press(ibDecide);  // switch 2
  EXPECT_TRUE(GameSystem->GetSwitch(2));
  Press(ibDecide);
  EXPECT_FALSE(GameSystem->GetSwitch(2));
  Press(ibCancel);
  Press(0, ibRight);
  Press(0, ibRight);  // variables, page 0
  ASSERT_EQ(Scene->Mode, 1);
  GameSystem->SetVariable(2, 12);
  Press(ibDecide);
  Press(ibDecide);  // variable 2, the right cursor stayed on row 1
  ASSERT_TRUE(Scene->ValueWindow.IsVisible());
  EXPECT_EQ(Scene->ValueWindow.CursorIndex, 7);
  // Down lowers the digit and wraps: 2, 1, 0, 9, 8, 7, 6, 5 takes seven presses.
  for (int i = 0; i < 7; ++i) Press(0, ibDown);  // 2 -> 5 downward
  Press(0, ibLeft);
  Press(0, ibDown);  // 1 -> 0
  EXPECT_EQ(Scene->ValueWindow.Value, 5);
  // Six steps left from index 1 reach index 0, where Up flips the sign to give -5.
  for (int i = 0; i < 6; ++i) Press(0, ibLeft);
  Press(0, ibUp);
  EXPECT_EQ(Scene->ValueWindow.Value, -5);
  Press(ibDecide);
  EXPECT_EQ(GameSystem->GetVariable(2), -5);
  EXPECT_FALSE(Scene->ValueWindow.IsVisible());
  EXPECT_TRUE(Scene->RightWindow.InputActive);
  Press(ibDecide);
  Press(0, ibUp);
  Press(ibCancel);  // the value stays
  EXPECT_EQ(GameSystem->GetVariable(2), -5);
}

TEST_F(DebugSceneTest, LeavesToTheFieldOrTheBattleAndComesBackWhereItWas) {
  Maps.Events(1, {1});
  Enter(1, 3, 3);
  auto* event = static_cast<PlainTestEvent*>(GameMap->Events.Items(0));
  Scene->Update();
  Press(0, ibRight);
  Press(0, ibDown);
  Press(0, ibDown);
  Press(ibDecide);
  Press(0, ibDown);
  Press(0, ibDown);
  Press(0, ibDown);
  Press(ibCancel);
  Press(ibCancel);
  EXPECT_EQ(GameSystem->SceneNumber, 0);
  EXPECT_FALSE(Scene->Started);
  EXPECT_EQ(event->Refreshes, 1);
  Scene->Reset();  // the game reset keeps the place
  GameSystem->SceneNumber = 8;
  GameMonster->GetOrCreate(1);  // a battle is under way
  Scene->Update();
  // Right reached 101 and two downs reached the group at 121; that group, the left cursor at 2 and
  // the right cursor at 3 outlast the reset.
  EXPECT_EQ(Scene->FirstId(), 121);
  EXPECT_EQ(Scene->LeftWindow.CursorIndex, 2);
  EXPECT_EQ(Scene->RightWindow.CursorIndex, 3);
  Press(ibCancel);
  EXPECT_EQ(GameSystem->SceneNumber, 2);
}

}  // namespace
