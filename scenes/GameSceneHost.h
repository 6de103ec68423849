// The scene host of the running program: the screen component, the input
// object, the running system state and the database, as the scenes and
// windows see them.  It also holds the one system graphic, which the running
// system state reloads through it.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "scenes/GameScenes.h"
#include "world/GR_SystemGraphic.h"

class TNimbusDraw;
class TMultiInput;

class TGmxMainSceneHost : public TGmxSceneHost {
 public:
  // `input` null: the host polls its own input object.
  TGmxMainSceneHost(TNimbusDraw& draw, TMultiInput* input);
  ~TGmxMainSceneHost() override;

  // Loads the system graphic (errors raised) and sets its background mode and font.
  void ReloadSystemGraphic(const std::string& name, const std::string& name2, const std::string& frame,
                           int backgroundMode, int font);
  // The same from the database's settings.
  void ReloadSystemGraphicFromDatabase();

  // Units that land later plug in here; until then a new game only changes
  // the scene, no save counts as present and the field fades in nothing.
  std::function<bool()> OnAnySave;
  std::function<void()> OnNewGame;
  std::function<void()> OnPrepareLoadScene;
  std::function<void(double)> OnFadeInField;
  std::function<int()> OnPartyScreenX;
  std::function<int()> OnPartyScreenY;
  std::function<int()> OnPartyGold;

  TNimbusBoard& Screen() override;
  int LagFrames() override;
  int MaxLag() override;
  void Present() override;
  void WaitFrame() override;
  void ResetFrameTiming() override;
  [[noreturn]] void ResetGame() override;
  void CloseProgram() override;
  void UpdateInput() override;
  void FlushInput() override;
  uint32_t Held() override;
  uint32_t Pressed() override;
  uint32_t Repeat() override;
  int SceneNumber() override;
  void SetSceneNumber(int scene) override;
  TGmxSystemGraphic& SystemGraphic() override { return FGraphic; }
  void PlaySystemSound(int number) override;
  void PlayTitleMusic() override;
  void FadeOutMusic(int milliseconds) override;
  void StopMusic() override;
  int MessageTransparency() override;
  int PartyScreenX() override;
  int PartyScreenY() override;
  std::string Term(int chunkId) override;
  std::string TitlePicture() override;
  std::string GameOverPicture() override;
  bool SmallBattleWindows() override;
  bool TranslucentWindows() override;
  int BattleLayout() override;
  int PartyGold() override;
  bool IsNormalPlay() override;
  void SetIsNormalPlay(bool value) override;
  bool ShowTitle() override;
  bool AnySave() override;
  void NewGame() override;
  void PrepareLoadScene() override;
  void FadeInField(double step) override;

 private:
  TNimbusDraw& FDraw;
  std::unique_ptr<TMultiInput> FOwnInput;
  TMultiInput* FInput;
  TGmxSystemGraphic FGraphic;
};
