/*
 * Runs the title scene, which starts itself on its first Update: the logo at most once, then the
 * title picture, the title music and a three-line command window sized to the longest term. Each
 * later Update passes input to the command window. A fresh decide press while the window is open
 * and idle acts on the cursor: a new game on the field, the save file scene, or closing the
 * program. Draw composes the backdrop only when its key changes and otherwise copies the cached
 * board. Reset clears the started flag, picture and cache, so the next Update starts over.
 */
#include "scenes/LS_Title.h"

#include <algorithm>

#include "data/GmxConstants.h"
#include "data/RuntimeData.h"
#include "media/MultiInput.h"
#include "platform/ProgramResources.h"
#include "scenes/GameMain.h"
#include "scenes/LS_SaveFile.h"
#include "world/GR_SystemGraphic.h"
#include "world/LGD_System.h"
#include "world/SaveData.h"
#include "data/DataBaseObj.h"
#include "data/LD_System.h"
#include "data/LD_Vocabulary.h"

namespace {
enum : int { kTermNewGame = 114, kTermContinue = 115, kTermQuit = 117 };

// Some slot's header carries a save time.
bool AnySaveSlot() {
  // Slots 1 to 15 are checked, and a slot counts only if its header loads and carries a time stamp
  // above 0. GameSaveHeader is read right after each LoadSlotHeader, so the two calls must stay in
  // this order.
  for (int32_t slot = 1; slot <= 15; ++slot)
    if (GameSaveData->LoadSlotHeader(slot) && GameSaveHeader->TimeStamp > 0) return true;
  return false;
}
}  // namespace

TGmxTitleScene::TGmxTitleScene(TGmxSceneHost& host) : TGmxScene(host), CommandWindow(host) {}

void TGmxTitleScene::Reset() {
  TGmxScene::Reset();
  Started = false;
  FirstVisit = true;
  Picture.FreeBuffer();
  FBackdropKey.reset();
  CommandWindow.Hide();
}

void TGmxTitleScene::Start() {
  Started = true;
  Picture.SetSize(320, 240);
  // The logo needs both the first visit and normal play. IsNormalPlay is then set to 0, so later
  // starts skip it, and Draw's WithPicture then depends on ShowTitle alone.
  if (FirstVisit && IsNormalPlay) {
    for (int i = 0; i < 10; ++i) FrameStep();
    Picture.LoadFromXyzResource(plat::LoadProgramResource("LOGO1", "XYZ"), false);
    FBackdropKey.reset();
    ShowLogo();
    IsNormalPlay = 0;
  }
  AnySave = AnySaveSlot();
  // Each picture load resets the cached backdrop key so that Draw composes again with the new
  // picture.
  Picture.LoadFromFile(FindPicture(DbSystem->TitleGraphic, "Title"), false);
  FBackdropKey.reset();
  const bool showTitle = ShowTitle;
  if (showTitle) GameSystem->PlayMusic(GameSystem->GetMusic(muTitle), false);
  const std::string terms[3] = {DbVocabulary->Term(kTermNewGame), DbVocabulary->Term(kTermContinue),
                                DbVocabulary->Term(kTermQuit)};
  const size_t longest = std::max({terms[0].size(), terms[1].size(), terms[2].size()});
  // The window is 6 pixels per character of the longest term plus 16. For example, a longest term
  // of 8 characters gives 64, and x = 160 - 32 = 128, which centres it on the 320-wide picture.
  const int width = 6 * int(longest) + 16;
  const int x = 160 - width / 2;
  if (showTitle && FirstVisit) FadeIn(3);
  if (showTitle)
    CommandWindow.Setup(x, 148, width, 64, FirstVisit);
  else
    CommandWindow.Setup(x, 88, width, 64, false);
  CommandWindow.DrawText(8, 8, true, 0, terms[0]);
  // Continue is drawn in colour 3 when no slot has a save, and in colour 0 otherwise.
  CommandWindow.DrawText(8, 24, true, AnySave ? 0 : 3, terms[1]);
  CommandWindow.DrawText(8, 40, true, 0, terms[2]);
  CommandWindow.SetInputActive(true);
  // On a return visit the cursor starts on Continue, index 1.
  if (!FirstVisit) CommandWindow.SetCursor(1);
  FadeIn(20);
}

void TGmxTitleScene::ShowLogo() {
  FadeIn(10);
  FHost.ResetFrameTiming();
  for (int i = 0; i < 20; ++i) FrameStep();
  for (int i = 0; i < 60; ++i)
    if (!ModalFrame([this] { return !(FHost.Input().Held & ibDecide); })) break;
  FHost.FlushInput();
  FadeOut(10);
}

void TGmxTitleScene::Leave() {
  FadeOutAndReset(20);
  // Clearing FirstVisit makes the next Start skip the short title fade-in and place the cursor on
  // Continue.
  FirstVisit = false;
}

void TGmxTitleScene::Update() {
  if (!Started) Start();
  CommandWindow.Update();
  // A held key does nothing here; only a press in this frame, while the window is open and idle,
  // is acted on.
  if (!CommandWindow.IsOpenIdle() || !(FHost.Input().Pressed & ibDecide)) return;
  switch (CommandWindow.CursorIndex) {
    case 0:
      GameSystem->PlaySystemSound(ssDecide);
      GameSystem->FadeOutMusic(800);
      // The order is: music fades over 800, the scene fades out and resets, the music is waited
      // out, the scene number switches, the game data is set up and the field fades in.
      Leave();
      WaitOutMusic();
      GameSystem->SceneNumber = scField;
      GameSaveData->NewGame();
      if (TGmxScene* field = SceneByNumber(scField)) field->FadeIn(3);
      break;
    case 1:
      // Without any save, Continue only plays the buzzer and the title stays.
      if (AnySave) {
        GameSystem->PlaySystemSound(ssDecide);
        Leave();
        // SaveFileScene may give none, in which case only the scene number changes.
        if (TGmxSaveFileScene* load = SaveFileScene()) load->SaveMode = 0;
        GameSystem->SceneNumber = scSaveFile;
      } else {
        GameSystem->PlaySystemSound(ssBuzzer);
      }
      break;
    case 2:
      GameSystem->PlaySystemSound(ssDecide);
      GameSystem->FadeOutMusic(400);
      FadeOut(4);
      FHost.CloseProgram();
      break;
  }
}

void TGmxTitleScene::Draw() {
  if (!Started) return;
  TNimbusBoard& screen = FHost.Screen();
  const TRect bounds{0, 0, screen.Width(), screen.Height()};
  // The key holds everything the composed backdrop depends on: the screen size, the brightness,
  // the background colour and whether the picture is drawn.
  const TBackdropKey key{bounds.Right, bounds.Bottom, screen.Brightness, GameSystemGraphic().GetBackgroundColor(),
                         IsNormalPlay || ShowTitle};
  if (FBackdropKey == key) {
    screen.Draw(0, 0, FBackdrop, bounds);
  } else {
    screen.FillRect(bounds, key.Colour);
    if (key.WithPicture) screen.DrawSheet(0, 0, Picture, Picture.GetBoundsRect());
    // After composing onto the screen, the board is resized and copies the screen. A later frame
    // with an equal key then draws it back in one call.
    FBackdrop.SetSize(key.Width, key.Height);
    FBackdrop.Draw(0, 0, screen, bounds);
    FBackdropKey = key;
  }
  CommandWindow.Draw();
}
