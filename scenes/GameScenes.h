// Base of the nine scenes.  The frame loop calls Update once a frame for the
// scene whose number GameSystem holds, then Draw unless the loop lags.
#pragma once

class TGmxScene {
 public:
  virtual ~TGmxScene() = default;
  // Clears the scene's state and hides its windows (a game reset).
  virtual void Reset() {}
  // Draws the scene onto the screen board.
  virtual void Draw() {}
  // The per-frame work of the current scene.
  virtual void Update() {}
  // True when the scene must be drawn this frame even while the loop lags.
  virtual bool ForceDraw() const { return false; }
};
