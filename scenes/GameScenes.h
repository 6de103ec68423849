// Base of the nine scenes: the frame step, fades, the white flash and the
// twenty screen transitions.  The frame loop calls Update once a frame for
// the scene whose number the running system state holds, then Draw unless
// the loop lags.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "media/MultiInput.h"
#include "media/NimbusSheet.h"

class TGmxSystemGraphic;

// What scenes and windows need of the running program: the screen
// component, the input snapshot, the running system state, the database's
// terms and settings and the save files.  The main program implements it
// over its singletons; tests implement it over a bare board.
class TGmxSceneHost {
 public:
  virtual ~TGmxSceneHost() = default;

  // --- screen component ------------------------------------------------------
  virtual TNimbusBoard& Screen() = 0;
  virtual int LagFrames() = 0;
  virtual int MaxLag() = 0;
  virtual void Present() = 0;
  virtual void WaitFrame() = 0;
  virtual void ResetFrameTiming() = 0;
  // Raises the game reset (ENimbusDrawReset).
  [[noreturn]] virtual void ResetGame() = 0;
  // Ends the program through the main form's close.
  virtual void CloseProgram() = 0;

  // --- input -----------------------------------------------------------------
  virtual void UpdateInput() = 0;
  virtual void FlushInput() = 0;
  // The snapshot UpdateInput last took.
  virtual TInputSnapshot Input() = 0;

  // --- running system state ----------------------------------------------------
  virtual int SceneNumber() = 0;
  virtual void SetSceneNumber(int scene) = 0;
  virtual TGmxSystemGraphic& SystemGraphic() = 0;
  // System sound 1 cursor, 2 decision, 3 cancel, 4 buzzer, ...
  virtual void PlaySystemSound(int number) = 0;
  // Situation music 1 (title).
  virtual void PlayTitleMusic() = 0;
  virtual void FadeOutMusic(int milliseconds) = 0;
  virtual void StopMusic() = 0;
  virtual int MessageTransparency() = 0;
  // The running troop has a monster: a battle is under way.
  virtual bool BattleUnderWay() = 0;
  // The party character's place on the screen (the zoom transition's centre on the field).
  virtual int PartyScreenX() = 0;
  virtual int PartyScreenY() = 0;

  // --- database ------------------------------------------------------------------
  // A vocabulary term by its chunk id.
  virtual std::string Term(int chunkId) = 0;
  virtual std::string TitlePicture() = 0;
  virtual std::string GameOverPicture() = 0;
  // Battle settings: small windows (chunk 20), translucent windows (chunk 24), layout (chunk 7).
  virtual bool SmallBattleWindows() = 0;
  virtual bool TranslucentWindows() = 0;
  virtual int BattleLayout() = 0;
  // The party's gold (the gold window).
  virtual int PartyGold() = 0;

  // --- program and save files ------------------------------------------------------
  virtual bool IsNormalPlay() = 0;
  virtual void SetIsNormalPlay(bool value) = 0;
  virtual bool ShowTitle() = 0;
  // Some save slot 1..15 holds a save whose time is above 0.
  virtual bool AnySave() = 0;
  // The save-data owner's new game; the field scene fades in afterwards.
  virtual void NewGame() = 0;
  // Puts the save scene into load mode before it becomes current.
  virtual void PrepareLoadScene() = 0;
  // Fades the field scene in (after a new game).
  virtual void FadeInField(double step) = 0;
};

class TGmxScene {
 public:
  explicit TGmxScene(TGmxSceneHost& host);
  virtual ~TGmxScene() = default;
  TGmxScene(const TGmxScene&) = delete;
  TGmxScene& operator=(const TGmxScene&) = delete;

  // Clears the boards; every scene adds its own state and hides its windows.
  virtual void Reset();
  // Draws the scene onto the screen board.
  virtual void Draw() {}
  // The per-frame work of the current scene.
  virtual void Update() {}
  // True when the scene must be drawn this frame even while the loop lags.
  virtual bool ForceDraw() const { return false; }

  void FrameStep();
  // After an 800 ms music fade: 48 frames, the music stopped, 16 more frames.
  void WaitOutMusic();
  void FadeIn(double step);
  void FadeOut(double step);
  void Flash();
  void ShowScreen(int kind);
  void EraseScreen(int kind);
  void Transition(bool show, int kind);
  void CrossFade();
  void DrawMosaic(const TNimbusBoard& board, int size);
  void DrawWave(const TNimbusBoard& board, int amplitude);

  TGmxSceneHost& Host() { return FHost; }

  TNimbusBoard BoardOld;
  TNimbusBoard BoardNew;

 protected:
  TGmxSceneHost& FHost;

 private:
  void StepPieces(bool show, int kind, int step);
  void Compose(bool show, int kind, int step);
  void Zoom(bool show, int step);
  std::vector<int> FOrder;  // dissolve order of the 4800 cells
};

// Nearest-pixel stretch of a rectangle of one board onto a rectangle of
// another, as the platform's StretchBlt in copy mode; an empty source or
// destination draws nothing.
void StretchBoard(TNimbusBoard& dest, const TRect& destRect, const TNimbusBoard& source, const TRect& srcRect);
