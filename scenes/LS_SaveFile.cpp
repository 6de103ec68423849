/*
 * Shows fifteen save slots, three at a time, and saves the game to the chosen slot or loads the
 * game from it. Each TGmxSaveFileWindow reads its slot's header in Setup and draws the name,
 * level, hit points and faces stored there. The scene starts itself on its first Update once the
 * caller has set SaveMode and ReturnToMenu. It moves CurrentSlot with up and down and scrolls the
 * list by one slot height at a time. A failed save or load leaves the scene open and writes one
 * line to stderr.
 */
#include "scenes/LS_SaveFile.h"

#include <algorithm>
#include <cstdio>
#include <exception>

#include "data/GmxConstants.h"
#include "data/LD_Vocabulary.h"
#include "media/Chorus.h"
#include "media/MultiInput.h"
#include "platform/CodePage.h"
#include "platform/SysUtils.h"
#include "script/LGD_Event.h"
#include "world/LGD_Character.h"
#include "world/GR_SystemGraphic.h"
#include "world/LGD_System.h"
#include "world/SaveData.h"
#include "world/Wired.h"
#include "data/DataBaseObj.h"
#include "scenes/GameMain.h"

namespace {
enum : int { kSavePrompt = 146, kLoadPrompt = 148 };
constexpr int kSlotHeight = 64;
constexpr int kListTop = 40;

// The buzzer alone does not say why: one line on stderr names the file and
// the cause.
void ReportFailure(const char* what, int32_t slot, const std::string& cause) {
  std::string path;
  try {
    path = GameSaveData->GetSaveFileName(slot);
  } catch (const std::exception&) {
    path = Format("Save%.2d.gsd", slot);
  }
  std::fprintf(stderr, "VELMOR: cannot %s %s: %s\n", what, path.c_str(), plat::ToUtf8(cause).c_str());
  std::fflush(stderr);
}
}  // namespace

// --- one slot -------------------------------------------------------------------------

TGmxSaveFileWindow::TGmxSaveFileWindow(TGmxSceneHost& host, int32_t slot) : TGmxWindow(host), Slot(slot) {}

void TGmxSaveFileWindow::Setup(bool saving) {
  TGmxWindow::Setup(0, 0, 320, kSlotHeight, false);
  ItemCount = 1;
  const std::string file = DbVocabulary->Term(TGmxVocabulary::vcFile);
  // The cursor box is as wide as the vocabulary term plus room for the slot number, at 6 pixels
  // per byte.
  ItemWidth = 6 * int(file.size()) + 15;
  SaveTime = 0;
  for (TNimbusSheet& face : Faces) face.FreeBuffer();
  // SaveTime stays 0 unless the header loads, so an unreadable slot counts as empty for HoldsSave.
  if (SaveData().LoadSlotHeader(Slot)) SaveTime = GameSaveHeader->TimeStamp;
  const bool holds = HoldsSave();
  // When loading, an empty slot's label is drawn in colour 3. When saving, every label uses colour
  // 0.
  DrawText(8, 8, true, holds || saving ? 0 : 3, file + "\x01" + Format("%2d", Slot));
  if (!holds) return;
  const TGmxgSaveHeader& h = *GameSaveHeader;
  DrawText(8, 24, true, 0, h.LeaderName);
  DrawText(8, 40, true, 1, DbVocabulary->Term(TGmxVocabulary::vcLevelShort));
  DrawText(20, 40, true, 0, Format("%2d", h.LeaderLevel));
  DrawText(50, 40, true, 1, DbVocabulary->Term(TGmxVocabulary::vcHpShort));
  DrawText(62, 40, true, 0, Format("%3d", h.LeaderHp));
  for (int i = 0; i < 4; ++i) {
    const std::string& name = h.FaceNames[size_t(i)];
    if (!name.empty()) LoadFaceCell(Faces[size_t(i)], name, h.FaceIndexes[size_t(i)]);
  }
}

void TGmxSaveFileWindow::Draw() {
  TGmxWindow::Draw();
  if (!IsVisible()) return;
  for (int i = 0; i < 4; ++i) {
    TNimbusSheet& face = Faces[size_t(i)];
    // Faces are drawn only while the window is visible, 56 pixels apart to the right of the text.
    if (face.Width() > 0) FHost.Screen().DrawSheet(X + 96 + 56 * i, Y + 8, face, face.GetBoundsRect());
  }
}

void TGmxSaveFileWindow::Hide() {
  TGmxWindow::Hide();
  // Frees the faces so hidden slots keep no images; Setup loads them again.
  for (TNimbusSheet& face : Faces) face.FreeBuffer();
}

// --- the scene ----------------------------------------------------------------------------

TGmxSaveFileScene::TGmxSaveFileScene(TGmxSceneHost& host) : TGmxScene(host), HelpWindow(host) {
  // Slot numbers 1..15 map to FSlots[0..14], the same mapping SlotWindow uses.
  for (int32_t n = 1; n <= SlotCount; ++n)
    FSlots[size_t(n - 1)] = std::make_unique<TGmxSaveFileWindow>(host, n);
}

void TGmxSaveFileScene::Reset() {
  TGmxScene::Reset();
  Started = false;
  HelpWindow.Hide();
  for (auto& slot : FSlots) slot->Hide();
  SaveMode = 0;
  ReturnToMenu = 0;
  TopSlot = 1;
  CurrentSlot = 1;
  FrameCounter = 0;
  ScrollOffset = 0;
}

void TGmxSaveFileScene::Start() {
  FHost.Screen().Clear();
  FHost.Present();
  Started = true;
  const bool saving = SaveMode != 0;
  HelpWindow.Setup(0, 0, 320, 32, false);
  HelpWindow.SetText(DbVocabulary->Term(saving ? kSavePrompt : kLoadPrompt));
  for (auto& slot : FSlots) slot->Setup(saving);
  // When loading, the cursor starts on the newest save. The strict comparison keeps the lower slot
  // on a tie, and slot 1 is used if no slot holds a save.
  if (saving) {
    // A save file from elsewhere may carry any number here.
    CurrentSlot = Clamp<int32_t>(Sys().LastSaveSlot, 1, SlotCount);
  } else {
    CurrentSlot = 1;
    double latest = 0;
    for (int32_t n = 1; n <= SlotCount; ++n)
      if (SlotWindow(n).SaveTime > latest) {
        latest = SlotWindow(n).SaveTime;
        CurrentSlot = n;
      }
  }
  // Puts the current slot at the bottom of the three visible rows when possible: slot 7 gives top
  // 5 (slots 5–7), and slot 2 gives top 1.
  TopSlot = std::max(1, CurrentSlot - 2);
  SlotWindow(CurrentSlot).SetInputActive(true);
  FrameCounter = 0;
  FadeIn(20);
}

void TGmxSaveFileScene::Leave() {
  FadeOut(20);
  FHost.Screen().Clear();
  FHost.Present();
  Started = false;
  HelpWindow.Hide();
  FrameCounter = 0;
  ScrollOffset = 0;
}

void TGmxSaveFileScene::MoveTo(int32_t slot) {
  GameSystem->PlaySystemSound(ssCursor);
  SlotWindow(CurrentSlot).SetCursorShown(false);
  CurrentSlot = slot;
  SlotWindow(CurrentSlot).SetInputActive(true);
  // Moving past either visible edge shifts TopSlot by one and sets ScrollOffset to one slot
  // height. Update then eases it back to 0 in steps of 8, which takes 8 frames. Going down from
  // slot 3 with top 1 gives top 2 and offset -64, so slot 2 is drawn at y 104, where it was
  // before, and slides up.
  if (CurrentSlot >= TopSlot + 3) {
    ++TopSlot;
    ScrollOffset = -kSlotHeight;
  } else if (CurrentSlot < TopSlot) {
    --TopSlot;
    ScrollOffset = kSlotHeight;
  }
}

void TGmxSaveFileScene::SaveCurrent() {
  GameSystem->PlaySystemSound(ssDecide);
  TGmxgSystem& system = *GameSystem;
  const int32_t lastBefore = system.LastSaveSlot, countBefore = system.SaveCount;
  // Both values change before SaveSlot runs and are restored if it throws, so a failed save leaves
  // them as they were.
  system.LastSaveSlot = CurrentSlot;
  ++system.SaveCount;
  try {
    GameSaveData->SaveSlot(CurrentSlot);
  } catch (const std::exception& e) {
    // The old file stays (written through a temporary file); so does the game.
    ReportFailure("save", CurrentSlot, e.what());
    system.LastSaveSlot = lastBefore;
    system.SaveCount = countBefore;
    GameSystem->PlaySystemSound(ssBuzzer);
    return;
  }
  Leave();
  // After saving, the game returns to the menu or the field, as ReturnToMenu says.
  GameSystem->SceneNumber = ReturnToMenu ? scMenu : scField;
}

void TGmxSaveFileScene::LoadCurrent() {
  if (!SlotWindow(CurrentSlot).HoldsSave()) {
    GameSystem->PlaySystemSound(ssBuzzer);
    return;
  }
  GameSystem->PlaySystemSound(ssDecide);
  // Loaded before anything fades: a save refused leaves the list, its
  // cursor, the screen and the music as they were.
  bool loaded = false;
  // Reported when LoadSlot returns false without throwing.
  std::string failure = "the file is gone";
  try {
    loaded = GameSaveData->LoadSlot(CurrentSlot);
  } catch (const std::exception& e) {
    // Checked, or put back, before the title's game was replaced.
    failure = e.what();
  }
  if (!loaded) {
    ReportFailure("load", CurrentSlot, failure);
    GameSystem->PlaySystemSound(ssBuzzer);
    return;
  }
  // The title's music, which the loaded game's stop flag knows nothing of.
  ChorusFadeOutMusic(800);
  Leave();
  WaitOutMusic();
  GameSystem->SceneNumber = scField;
  TGmxMusic music;
  music.Assign(GameSystem->Musics[TGmxgSystem::mNow]);
  music.FadeIn = 0;
  GameSystem->PlayMusic(music, true);
  TGmxgEvent::RefreshPages();
  if (TGmxScene* field = SceneByNumber(scField)) field->FadeIn(3);
}

void TGmxSaveFileScene::Update() {
  if (!Started) Start();
  HelpWindow.Update();
  for (auto& slot : FSlots) slot->Update();
  ++FrameCounter;
  if (ScrollOffset > 0)
    ScrollOffset = std::max(0, ScrollOffset - 8);
  else if (ScrollOffset < 0)
    ScrollOffset = std::min(0, ScrollOffset + 8);
  // Up and down are ignored while a scroll is still easing, so TopSlot changes at most once per 8
  // frames.
  if (ScrollOffset == 0) {
    const uint32_t repeat = FHost.Input().Repeat;
    if ((repeat & ibDown) && CurrentSlot < SlotCount)
      MoveTo(CurrentSlot + 1);
    else if ((repeat & ibUp) && CurrentSlot > 1)
      MoveTo(CurrentSlot - 1);
  }
  const uint32_t pressed = FHost.Input().Pressed;
  if (pressed & ibDecide) {
    if (SaveMode)
      SaveCurrent();
    else
      LoadCurrent();
  } else if (pressed & ibCancel) {
    GameSystem->PlaySystemSound(ssCancel);
    Leave();
    // Cancel goes back where the scene came from: the menu or the field when saving, the title
    // when loading.
    GameSystem->SceneNumber = SaveMode ? (ReturnToMenu ? scMenu : scField) : scTitle;
  }
}

void TGmxSaveFileScene::Draw() {
  if (!Started) return;
  TNimbusBoard& screen = FHost.Screen();
  for (int32_t n = 1; n <= SlotCount; ++n) {
    TGmxSaveFileWindow& w = SlotWindow(n);
    w.Y = (n - TopSlot) * kSlotHeight + kListTop - ScrollOffset;
    // Only slots overlapping the screen are drawn.
    if (w.Y + kSlotHeight > 0 && w.Y < screen.Height()) w.Draw();
  }
  HelpWindow.Draw();
  TGmxSystemGraphic& graphic = GameSystemGraphic();
  const uint32_t background = graphic.GetBackgroundColor();
  // These bands cover slot windows while they slide under the help window or off the bottom edge.
  screen.FillRect(TRect{0, 32, 320, 40}, background);
  screen.FillRect(TRect{0, 232, 320, 240}, background);
  // The arrows blink, shown for 20 frames and hidden for 20. The down arrow appears while TopSlot
  // is below 13, i.e. while slot 15 is not yet visible.
  if ((FrameCounter / 20) % 2 == 0) {
    if (TopSlot > 1) graphic.DrawArrowUp(screen, 152, 32);
    if (TopSlot < SlotCount - 2) graphic.DrawArrowDown(screen, 152, 232);
  }
}

TGmxSaveFileScene* SaveFileScene() { return static_cast<TGmxSaveFileScene*>(SceneByNumber(scSaveFile)); }
