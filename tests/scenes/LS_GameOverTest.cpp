/*
 * These tests drive the game-over scene through a fake host that counts frames and turns a reset
 * into a TestReset exception. They check that the fade-in blocks input, that a key held through it
 * is ignored, and that a missing picture raises an Exception.
 */
#include "scenes/LS_GameOver.h"

#include <gtest/gtest.h>

#include "media/MultiInput.h"
#include "platform/SysUtils.h"
#include "data/GmxConstants.h"
#include "tests/support/FakeSceneHost.h"
#include "tests/world/WorldFixture.h"

namespace {

class GameOverTest : public WorldFixture {
 protected:
  void SetUp() override {
    WorldFixture::SetUp();
    host.Install();
  }
  FakeSceneHost host;
};

TEST_F(GameOverTest, FadesInSlowlyIgnoresEarlyKeysAndResetsTheGame) {
  GameSystem->SceneNumber = scGameOver;
  host.board.Brightness = 0;
  TGmxGameOverScene scene(host);
  host.pressed = ibDecide;  // pressed before and during the fade-in
  scene.Update();
  // The whole fade-in runs inside the first Update, so the host has counted its 100 frames by the
  // time Update returns.
  EXPECT_EQ(host.frames, 100);
  EXPECT_TRUE(scene.Started);
  // The frame with nothing pressed releases the Decide held since before the fade-in, so the next
  // press counts as a new one.
  scene.Update();  // nothing pressed now
  host.pressed = ibCancel;
  EXPECT_THROW(scene.Update(), TestReset);
  // The fade-out costs another 100 frames and ends with the board dark and the scene stopped.
  EXPECT_EQ(host.frames, 200);
  EXPECT_EQ(host.board.Brightness, 0);
  EXPECT_FALSE(scene.Started);
}

TEST_F(GameOverTest, MissingPictureRaises) {
  DbSystem->GameOverGraphic = "NoSuchPicture";
  TGmxGameOverScene scene(host);
  EXPECT_THROW(scene.Update(), Exception);
}

}  // namespace
