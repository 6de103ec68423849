// Base of the nine scenes: the frame step, fades, the white flash and the
// twenty screen transitions.  The frame loop calls Update once a frame for
// the scene whose number the running system state holds, then Draw unless
// the loop lags.
#pragma once

#include <functional>

#include <cstdint>
#include <string>
#include <vector>

#include "media/MultiInput.h"
#include "media/NimbusSheet.h"
#include "world/GR_SystemGraphic.h"  // the skin every scene draws with (GameSystemGraphic)


// What scenes and windows need of the main program itself: the screen
// component with its frame timing, the game reset and the program's close,
// and the input snapshot.  Everything else (the database, the running state,
// the save files, the other scenes) scenes reach directly.  The main program
// implements it; tests implement it over a bare board.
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
  // One frame of a modal wait, in the frame loop's order: a fresh input
  // snapshot, the per-frame `work`, then FrameStep.  When `work` answers
  // false the wait is over: the frame ends unstepped and this answers false.
  bool ModalFrame(const std::function<bool()>& work);
  // After an 800 ms music fade: 48 frames, the music stopped, 16 more frames.
  void WaitOutMusic();
  void FadeIn(double step);
  void FadeOut(double step);
  // Fades out to a black screen and starts the scene afresh for its next call.
  void FadeOutAndReset(double step);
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
