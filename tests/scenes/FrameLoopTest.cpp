#include <gtest/gtest.h>

#include "media/NimbusDraw.h"
#include "platform/Automation.h"
#include "scenes/GameMain.h"
#include "scenes/GameScenes.h"
#include "tests/support/FakeSceneHost.h"
#include "tests/world/WorldFixture.h"
#include "tests/support/HeadlessScreen.h"

namespace {

// A scene that records what the loop does with it.
class ProbeScene : public TGmxScene {
 public:
  using TGmxScene::TGmxScene;
  void Update() override {
    ++Updates;
    if (SleepMs) plat::Current().Sleep(SleepMs);
    SleepMs = 0;
    if (NextScene >= 0) GameSystem->SceneNumber = static_cast<uint8_t>(NextScene);
  }
  void Draw() override { ++Draws; }
  bool ForceDraw() const override { return Force; }
  int Updates = 0, Draws = 0;
  uint32_t SleepMs = 0;
  int NextScene = -1;
  bool Force = false;
};

class FrameLoopTest : public WorldFixture {
 protected:
  void SetUp() override {
    WorldFixture::SetUp();
    std::string error;
    ASSERT_TRUE(Screen.Start(error)) << error;
    MainDraw = Draw.get();
    for (int i = 0; i < 2; ++i) {
      auto scene = std::make_unique<ProbeScene>(Host);
      Scenes[i] = scene.get();
      GameScenes[static_cast<size_t>(i)] = std::move(scene);
    }
    GameSystem->SceneNumber = 0;
    GameSystem->FrameCounter = 0;
    Draw->ResetFrameTiming();
  }
  void TearDown() override {
    for (auto& s : GameScenes) s.reset();
    MainDraw = nullptr;
    Screen.Stop();
    WorldFixture::TearDown();
  }

  FakeSceneHost Host;  // the probes never call back into it
  THeadlessScreen Screen;
  std::unique_ptr<TNimbusDraw>& Draw = Screen.Draw;
  ProbeScene* Scenes[2] = {};
};

}  // namespace

TEST_F(FrameLoopTest, DrawIsSkippedFromLagTenOn) {
  // Work of the scene's update, in ms, and whether that frame is drawn: the
  // pass starts 2 ms into a 16.67 ms frame, so 165 ms leaves the loop 9
  // frames behind and 175 ms 10.
  struct { uint32_t work; bool drawn; } cases[] = {{0, true}, {100, true}, {165, true}, {175, false}, {300, false}};
  for (auto c : cases) {
    Draw->ResetFrameTiming();
    FrameLoopPass();  // settle on the schedule
    int draws = Scenes[0]->Draws;
    Scenes[0]->SleepMs = c.work;
    EXPECT_TRUE(FrameLoopPass());
    EXPECT_EQ(Scenes[0]->Draws - draws, c.drawn ? 1 : 0) << c.work;
  }
}

TEST_F(FrameLoopTest, TheUpdateRunsEveryFrameWhileDrawingCatchesUp) {
  Draw->ResetFrameTiming();
  FrameLoopPass();
  Scenes[0]->SleepMs = 250;  // 15 frames behind: below MaxLag, so no restart
  int updates = Scenes[0]->Updates, draws = Scenes[0]->Draws;
  uint32_t t0 = Draw->Elapsed();
  for (int i = 0; i < 6; ++i) FrameLoopPass();
  // The frames after the late one run back to back (2 ms each) without drawing.
  EXPECT_EQ(Scenes[0]->Updates - updates, 6);
  EXPECT_EQ(Scenes[0]->Draws - draws, 0);
  EXPECT_LT(Draw->Elapsed() - t0, 250u + 6 * 3);
  for (int i = 0; i < 20; ++i) FrameLoopPass();
  EXPECT_GT(Scenes[0]->Draws - draws, 10);  // caught up
}

TEST_F(FrameLoopTest, ForceDrawOfTheFieldDrawsWhileLagging) {
  Draw->ResetFrameTiming();
  FrameLoopPass();
  Scenes[0]->Force = true;
  Scenes[0]->SleepMs = 250;
  int draws = Scenes[0]->Draws;
  FrameLoopPass();
  EXPECT_EQ(Scenes[0]->Draws - draws, 1);
}

// A scene number without a scene is refused until its scene exists: the
// scene that asked goes on; with no scene asking (a battle test, a loaded
// game), the title takes over.
TEST_F(FrameLoopTest, ASceneNumberWithoutASceneIsRefused) {
  GameScenes[1].reset();
  Scenes[0]->NextScene = 1;
  EXPECT_TRUE(FrameLoopPass());
  EXPECT_EQ(GameSystem->SceneNumber, 0);
  EXPECT_EQ(Scenes[0]->Draws, 1);
  Scenes[0]->NextScene = -1;
  auto title = std::make_unique<ProbeScene>(Host);
  ProbeScene* t = title.get();
  GameScenes[6] = std::move(title);
  GameSystem->SceneNumber = 2;
  EXPECT_FALSE(FrameLoopPass());
  EXPECT_EQ(GameSystem->SceneNumber, 6);
  EXPECT_TRUE(FrameLoopPass());
  EXPECT_EQ(t->Updates, 1);
}

TEST_F(FrameLoopTest, ASceneChangeRunsTheNextSceneInTheSameFrameSlot) {
  Scenes[0]->NextScene = 1;
  const uint32_t t0 = Draw->Elapsed();
  const int32_t frames = GameSystem->FrameCounter;
  EXPECT_FALSE(FrameLoopPass());  // no draw, no wait
  EXPECT_EQ(Draw->Elapsed(), t0);
  EXPECT_EQ(Scenes[0]->Draws, 0);
  EXPECT_TRUE(FrameLoopPass());
  EXPECT_EQ(Scenes[1]->Updates, 1);
  EXPECT_EQ(Scenes[1]->Draws, 1);
  EXPECT_EQ(GameSystem->FrameCounter, frames + 2);
  // A number without a scene runs nothing but still waits its frame.
  GameSystem->SceneNumber = 200;
  EXPECT_TRUE(FrameLoopPass());
  EXPECT_GT(Draw->Elapsed(), t0);
  GameSystem->SceneNumber = 0;
}
