/*
 * Answers the scenes' and windows' requests from the draw component, the input object, the running
 * system state and the database tables. Every query reads a global or a hook and falls back to a
 * fixed default when that is null or unset: no sound, an empty term, a party screen at 160,128,
 * gold 0, no save. The one system graphic lives here and is reloaded by name or from the
 * database's system settings.
 */
#include "scenes/GameSceneHost.h"

#include "data/DataBaseObj.h"
#include "data/LD_Battle.h"
#include "data/LD_System.h"
#include "data/LD_Vocabulary.h"
#include "media/MultiInput.h"
#include "media/NimbusDraw.h"
#include "media/NimbusSheet.h"
#include "platform/Platform.h"
#include "scenes/GameMain.h"
#include "world/LGD_System.h"

// Without a given input object, the host makes its own from the current platform and owns it, so
// FInput is never null afterwards.
TGmxMainSceneHost::TGmxMainSceneHost(TNimbusDraw& draw, TMultiInput* input) : FDraw(draw), FInput(input) {
  if (!FInput) {
    FOwnInput = std::make_unique<TMultiInput>(plat::Current());
    FInput = FOwnInput.get();
  }
}

TGmxMainSceneHost::~TGmxMainSceneHost() = default;

void TGmxMainSceneHost::ReloadSystemGraphic(const std::string& name, const std::string& name2,
                                            const std::string& frame, int backgroundMode, int font) {
  FGraphic.Load(name, name2, frame);
  FGraphic.BackgroundMode = backgroundMode;
  FGraphic.SetFont(font);
}

void TGmxMainSceneHost::ReloadSystemGraphicFromDatabase() {
  // Without the database's system table, the current graphic stays as it is.
  if (!DbSystem) return;
  const TGmxSystem& db = *DbSystem;
  // The frame graphic is passed only when ShowFrame is set; otherwise its name is empty.
  ReloadSystemGraphic(db.SystemGraphic, db.SystemGraphic2, db.ShowFrame ? db.FrameGraphic : std::string(),
                      db.SystemOption1, db.SystemOption2);
}

TNimbusBoard& TGmxMainSceneHost::Screen() { return *FDraw.Board; }
int TGmxMainSceneHost::LagFrames() { return FDraw.LagFrames(); }
int TGmxMainSceneHost::MaxLag() { return FDraw.MaxLag(); }
void TGmxMainSceneHost::Present() { FDraw.Present(); }
void TGmxMainSceneHost::WaitFrame() { FDraw.WaitFrame(); }
void TGmxMainSceneHost::ResetFrameTiming() { FDraw.ResetFrameTiming(); }
// The header declares this [[noreturn]], so it relies on FDraw.Reset never returning.
void TGmxMainSceneHost::ResetGame() { FDraw.Reset(); }

// Closes through the main form when it exists; otherwise it posts a close request to the platform.
void TGmxMainSceneHost::CloseProgram() {
  if (FormGmxGameMain)
    FormGmxGameMain->Close();
  else
    plat::Current().PostClose();
}

void TGmxMainSceneHost::UpdateInput() { FInput->Update(); }
void TGmxMainSceneHost::FlushInput() { FInput->Flush(); }
// The input flags are atomics and are read here with load.
uint32_t TGmxMainSceneHost::Held() { return FInput->Held.load(); }
uint32_t TGmxMainSceneHost::Pressed() { return FInput->Pressed.load(); }
uint32_t TGmxMainSceneHost::Repeat() { return FInput->Repeat.load(); }

int TGmxMainSceneHost::SceneNumber() { return CurrentSceneNumber(); }
// The scene number is stored as a byte.
void TGmxMainSceneHost::SetSceneNumber(int scene) { CurrentSceneNumber() = uint8_t(scene); }

// Before the running system state exists, sound and music requests do nothing.
void TGmxMainSceneHost::PlaySystemSound(int number) {
  if (GameSystem) GameSystem->PlaySystemSound(number);
}
void TGmxMainSceneHost::PlayTitleMusic() {
  if (GameSystem) GameSystem->PlayMusic(GameSystem->GetMusic1(), false);
}
void TGmxMainSceneHost::FadeOutMusic(int milliseconds) {
  if (GameSystem) GameSystem->FadeOutMusic(milliseconds);
}
void TGmxMainSceneHost::StopMusic() {
  if (GameSystem) GameSystem->StopMusic();
}
int TGmxMainSceneHost::MessageTransparency() { return GameSystem ? GameSystem->MessageTransparent : 0; }
// Without a hook, the party counts as being at screen position 160,128.
int TGmxMainSceneHost::PartyScreenX() { return OnPartyScreenX ? OnPartyScreenX() : 160; }
int TGmxMainSceneHost::PartyScreenY() { return OnPartyScreenY ? OnPartyScreenY() : 128; }

std::string TGmxMainSceneHost::Term(int chunkId) { return DbVocabulary ? DbVocabulary->Term(chunkId) : std::string(); }
std::string TGmxMainSceneHost::TitlePicture() { return DbSystem ? DbSystem->TitleGraphic : std::string(); }
std::string TGmxMainSceneHost::GameOverPicture() { return DbSystem ? DbSystem->GameOverGraphic : std::string(); }
// Small windows need SmallWindows to be exactly 1, while any nonzero TranslucentWindows counts.
bool TGmxMainSceneHost::SmallBattleWindows() { return DbBattle && DbBattle->SmallWindows == 1; }
bool TGmxMainSceneHost::TranslucentWindows() { return DbBattle && DbBattle->TranslucentWindows != 0; }
int TGmxMainSceneHost::BattleLayout() { return DbBattle ? DbBattle->Layout : 0; }
int TGmxMainSceneHost::PartyGold() { return OnPartyGold ? OnPartyGold() : 0; }

bool TGmxMainSceneHost::IsNormalPlay() { return ::IsNormalPlay != 0; }
void TGmxMainSceneHost::SetIsNormalPlay(bool value) { ::IsNormalPlay = value; }
bool TGmxMainSceneHost::ShowTitle() { return ::ShowTitle != 0; }
bool TGmxMainSceneHost::AnySave() { return OnAnySave ? OnAnySave() : false; }
// With no hook set, this does nothing; the hooks are left for the scene to act on.
void TGmxMainSceneHost::NewGame() {
  if (OnNewGame) OnNewGame();
}
void TGmxMainSceneHost::PrepareLoadScene() {
  if (OnPrepareLoadScene) OnPrepareLoadScene();
}
void TGmxMainSceneHost::FadeInField(double step) {
  if (OnFadeInField) OnFadeInField(step);
}
