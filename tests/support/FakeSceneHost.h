// The scene host of every scene test and benchmark: a bare 320x240 board
// that counts frames, presents and input flushes, input the test sets, and a
// window skin built in memory.  The database, the running state and the other
// scenes are the real ones the test sets up.
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include "scenes/GameScenes.h"
#include "tests/world/SystemSkin.h"
#include "world/GR_SystemGraphic.h"

struct TestReset {};

class FakeSceneHost : public TGmxSceneHost {
 public:
  FakeSceneHost() {
    board.SetSize(320, 240);
    skin::Build(graphic);
  }

  TNimbusBoard& Screen() override { return board; }
  int LagFrames() override { return lag; }
  int MaxLag() override { return 20; }
  void Present() override { ++presents; }
  void WaitFrame() override {
    ++frames;
    if (onFrame) onFrame(frames);
  }
  void ResetFrameTiming() override {}
  [[noreturn]] void ResetGame() override { throw TestReset{}; }
  void CloseProgram() override { closed = true; }

  void UpdateInput() override {
    pressed = nextPressed;
    repeat = nextRepeat;
    held = nextHeld;
  }
  void FlushInput() override {
    ++flushes;
    pressed = repeat = 0;
  }
  TInputSnapshot Input() override { return {held, pressed, repeat, 0}; }

  TGmxSystemGraphic& SystemGraphic() override { return graphic; }
  void PlaySystemSound(int n) override { sounds.push_back(n); }

  // One update of the scene with these keys newly pressed and repeating.
  void Step(TGmxScene& s, uint32_t newlyPressed, uint32_t repeating = 0) {
    pressed = newlyPressed;
    repeat = repeating;
    s.Update();
    pressed = repeat = 0;
  }

  TNimbusBoard board;
  TGmxSystemGraphic graphic;
  int lag = 0, frames = 0, presents = 0, flushes = 0;
  std::function<void(int)> onFrame;
  uint32_t pressed = 0, repeat = 0, held = 0, nextPressed = 0, nextRepeat = 0, nextHeld = 0;
  bool closed = false;
  std::vector<int> sounds;
};
