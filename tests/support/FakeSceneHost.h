// The scene host of every scene test and benchmark: a bare 320x240 board
// that counts frames, presents and input flushes, and input the test sets.
// The database, the running state and the other scenes are the real ones the
// test sets up; the window skin, built in memory, stands for the one the
// main program owns (InstallSkin).
#pragma once

#include <algorithm>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "data/DataBaseObj.h"
#include "data/LD_System.h"
#include "data/RuntimeData.h"
#include "media/NimbusBitmap.h"
#include "platform/Files.h"
#include "scenes/GameScenes.h"
#include "tests/world/SystemSkin.h"
#include "world/GR_SystemGraphic.h"
#include "world/LGD_Links.h"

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

  void PlaySystemSound(int n) override { sounds.push_back(n); }

  // Makes the skin the running state's system graphic: written into the game
  // folder as the database's "System" and "System2" pictures and loaded from
  // there, so that every reload of the running state finds the same skin.
  void InstallSkin() {
    WritePicture("System", "Skin", graphic.System);
    WritePicture("System2", "Skin2", graphic.System2);
    DbSystem->SystemGraphic = "Skin";
    DbSystem->SystemGraphic2 = "Skin2";
    graphic.Load("Skin", "Skin2", std::string());
    GameLinks.SystemGraphic = &graphic;
  }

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

 private:
  static void WritePicture(const std::string& folder, const std::string& name, const TNimbusSheet& sheet) {
    TBitmap bitmap;
    bitmap.SetSize(sheet.Width(), sheet.Height());
    for (int y = 0; y < sheet.Height(); ++y) std::copy_n(sheet.ScanLine(y), sheet.Width(), bitmap.ScanLine(y));
    bitmap.Palette = sheet.Palette;
    plat::ForceDirectories(GameFolder + folder);
    bitmap.SaveToFile(GameFolder + folder + "/" + name + ".bmp");
  }
};
