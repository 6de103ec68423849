// A scene host for the field tests and benchmarks: a 320x240 board, no
// waiting, input set by the test.
#pragma once

#include <string>

#include "media/NimbusSheet.h"
#include "scenes/GameScenes.h"
#include "world/GR_SystemGraphic.h"
#include "world/LGD_System.h"

// Graphic is left default-constructed. Input comes only from HeldBits and PressedBits, and
// WaitFrame and Present only count.
class TFieldHostFake : public TGmxSceneHost {
 public:
  TNimbusBoard Board;
  TGmxSystemGraphic Graphic;
  int Presents = 0, Waits = 0;
  uint32_t HeldBits = 0, PressedBits = 0;

  TFieldHostFake() { Board.SetSize(320, 240); }
  TNimbusBoard& Screen() override { return Board; }
  int LagFrames() override { return 0; }
  int MaxLag() override { return 20; }
  void Present() override { ++Presents; }
  // No waiting happens, so a frame loop driven by this host runs as fast as it can.
  void WaitFrame() override { ++Waits; }
  void ResetFrameTiming() override {}
  [[noreturn]] void ResetGame() override { throw std::runtime_error("reset"); }
  void CloseProgram() override {}
  // UpdateInput and FlushInput do nothing, so PressedBits reads as newly pressed on every poll
  // until the test clears it.
  void UpdateInput() override {}
  void FlushInput() override {}
  TInputSnapshot Input() override { return {HeldBits, PressedBits, 0, 0}; }
  // The scene number lives in GameSystem when there is one; without it, reads give 0 and writes
  // are dropped.
  int SceneNumber() override { return GameSystem ? GameSystem->SceneNumber : 0; }
  void SetSceneNumber(int scene) override {
    // Stored as uint8_t, so a scene number above 255 wraps (for example 256 becomes 0).
    if (GameSystem) GameSystem->SceneNumber = static_cast<uint8_t>(scene);
  }
  TGmxSystemGraphic& SystemGraphic() override { return Graphic; }
  void PlaySystemSound(int) override {}
  void PlayTitleMusic() override {}
  void FadeOutMusic(int) override {}
  void StopMusic() override {}
  int MessageTransparency() override { return 0; }
  bool BattleUnderWay() override { return false; }
  int PartyScreenX() override { return 160; }
  int PartyScreenY() override { return 120; }
  std::string Term(int) override { return {}; }
  std::string TitlePicture() override { return {}; }
  std::string GameOverPicture() override { return {}; }
  bool SmallBattleWindows() override { return false; }
  bool TranslucentWindows() override { return false; }
  int BattleLayout() override { return 0; }
  int PartyGold() override { return 0; }
  // Always reports normal play, and SetIsNormalPlay has no effect.
  bool IsNormalPlay() override { return true; }
  void SetIsNormalPlay(bool) override {}
  bool ShowTitle() override { return true; }
  bool AnySave() override { return false; }
  void NewGame() override {}
  void PrepareLoadScene() override {}
  void FadeInField(double) override {}
};
