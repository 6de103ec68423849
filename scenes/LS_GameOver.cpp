/*
 * Shows the game-over picture from the first Update, which loads it and fades in. Decide or cancel
 * then fades out, resets the scene and asks the host to reset the game. Draw paints nothing until
 * Start has run, then fills the screen with colour 0 and draws the picture at the top-left corner.
 */
#include "scenes/LS_GameOver.h"

#include "data/RuntimeData.h"
#include "media/MultiInput.h"
#include "data/DataBaseObj.h"
#include "data/LD_System.h"

TGmxGameOverScene::TGmxGameOverScene(TGmxSceneHost& host) : TGmxScene(host) {}

void TGmxGameOverScene::Reset() {
  TGmxScene::Reset();
  Started = false;
  Picture.FreeBuffer();
}

void TGmxGameOverScene::Start() {
  Picture.SetSize(320, 240);
  Picture.LoadFromFile(FindPictureOrFail(DbSystem->GameOverGraphic, "GameOver"), true);
  Started = true;
  FadeIn(1);
}

void TGmxGameOverScene::Update() {
  if (!Started) Start();
  if (FHost.Input().Pressed & (ibDecide | ibCancel)) Leave();
}

void TGmxGameOverScene::Leave() {
  FadeOut(1);
  Reset();
  FHost.ResetGame();
}

void TGmxGameOverScene::Draw() {
  if (!Started) return;
  TNimbusBoard& screen = FHost.Screen();
  screen.FillRect(TRect{0, 0, screen.Width(), screen.Height()}, 0);
  screen.DrawSheet(0, 0, Picture, Picture.GetBoundsRect());
}
