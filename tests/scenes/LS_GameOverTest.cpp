#include "scenes/LS_GameOver.h"

#include <gtest/gtest.h>

#include "media/MultiInput.h"
#include "platform/SysUtils.h"
#include "tests/scenes/FakeSceneHost.h"

namespace {

TEST(GameOverTest, FadesInSlowlyIgnoresEarlyKeysAndResetsTheGame) {
  FakeSceneHost host;
  host.scene = 7;
  host.board.Brightness = 0;
  TGmxGameOverScene scene(host);
  host.pressed = ibDecide;  // pressed before and during the fade-in
  scene.Update();
  EXPECT_EQ(host.frames, 100);
  EXPECT_TRUE(scene.Started);
  scene.Update();  // nothing pressed now
  host.pressed = ibCancel;
  EXPECT_THROW(scene.Update(), TestReset);
  EXPECT_EQ(host.frames, 200);
  EXPECT_EQ(host.board.Brightness, 0);
  EXPECT_FALSE(scene.Started);
}

TEST(GameOverTest, MissingPictureRaises) {
  FakeSceneHost host;
  host.gameOverName = "NoSuchPicture";
  TGmxGameOverScene scene(host);
  EXPECT_THROW(scene.Update(), Exception);
}

}  // namespace
