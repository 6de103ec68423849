// The scene host of every scene test and benchmark: a bare 320x240 board
// that counts frames, presents and input flushes, and input the test sets.
// The database, the running state and the other scenes are the real ones the
// test sets up.  What the main program owns besides, the window skin and the
// audio, it stands in for too (Install).
#pragma once

#include <algorithm>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "data/DataBaseObj.h"
#include "data/LD_System.h"
#include "data/RuntimeData.h"
#include "media/AudioChorus.h"
#include "media/Chorus.h"
#include "media/NimbusBitmap.h"
#include "platform/Files.h"
#include "scenes/GameScenes.h"
#include "tests/media/ChorusTestSupport.h"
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
    ++snapshots;
    if (onSnapshot) onSnapshot(snapshots);
    pressed = nextPressed;
    repeat = nextRepeat;
    held = nextHeld;
  }
  void FlushInput() override {
    ++flushes;
    pressed = repeat = 0;
  }
  TInputSnapshot Input() override { return {held, pressed, repeat, 0}; }

  ~FakeSceneHost() override {
    if (SystemGraphic == &graphic) SystemGraphic = nullptr;
    if (FAudio && MainAudio.get() == FAudio) MainAudio.reset();
  }

  // Installs, once the test's database and game folder exist, what the main
  // program owns for the scenes.  The skin becomes the running state's system
  // graphic: written into the game folder as the database's "System" and
  // "System2" pictures and loaded from there, so that every reload of the
  // running state finds it again.  The audio plays into a silent output on a
  // clock that stands still, the system sounds n = 1..12 being short waves
  // "SystemN": a sound once started plays until ClearSounds.
  void Install() {
    WritePicture("System", "Skin", graphic.System);
    WritePicture("System2", "Skin2", graphic.System2);
    DbSystem->SystemGraphic = "Skin";
    DbSystem->SystemGraphic2 = "Skin2";
    graphic.Load("Skin", "Skin2", std::string());
    SystemGraphic = &graphic;
    plat::ForceDirectories(GameFolder + "Sound");
    const auto wave = chorus_test::Pcm16Wave(1, 22050, std::vector<int16_t>(64, 1000));
    for (int n = 1; n <= 12; ++n) {
      DbSystem->Sounds[size_t(n - 1)].Name = "System" + std::to_string(n);
      chorus_test::WriteFile(GameFolder + "Sound/System" + std::to_string(n) + ".wav", wave);
    }
    TAudioChorus::TEnvironment env;
    env.Services = std::make_unique<chorus_test::FakeServices>();
    env.OpenOutput = [](TSoundMixer&) { return true; };
    MainAudio = std::make_unique<TAudioChorus>(std::move(env));
    FAudio = MainAudio.get();
    FAudio->InitWave();
  }

  // The system sounds started since the last ClearSounds, in ascending numbers.
  std::vector<int> Sounds() const {
    std::vector<int> playing;
    if (!FAudio || MainAudio.get() != FAudio || !FAudio->Wave()) return playing;  // not (or no longer) ours
    TWavePlayer& wave = *FAudio->Wave();
    for (int n = 1; n <= 12; ++n) {
      const std::string file = ExpandFileName(FindSound("System" + std::to_string(n)));
      for (int i = 0; i < wave.SoundCount(); ++i)
        if (wave.Sound(i).FileName() == file && wave.Sound(i).Playing()) {
          playing.push_back(n);
          break;
        }
    }
    return playing;
  }
  void ClearSounds() { ChorusStopSounds(); }

  // One update of the scene with these keys newly pressed and repeating;
  // Sounds() then tells the sounds it started.
  void Step(TGmxScene& s, uint32_t newlyPressed, uint32_t repeating = 0) {
    ClearSounds();
    pressed = newlyPressed;
    repeat = repeating;
    s.Update();
    pressed = repeat = 0;
  }

  TNimbusBoard board;
  TGmxSystemGraphic graphic;
  int lag = 0, frames = 0, presents = 0, flushes = 0, snapshots = 0;
  std::function<void(int)> onFrame;
  // Called as each snapshot is taken, before the next* keys become its keys:
  // keys for a wait that starts inside another's frame.
  std::function<void(int)> onSnapshot;
  uint32_t pressed = 0, repeat = 0, held = 0, nextPressed = 0, nextRepeat = 0, nextHeld = 0;
  bool closed = false;

 private:
  static void WritePicture(const std::string& folder, const std::string& name, const TNimbusSheet& sheet) {
    TBitmap bitmap;
    bitmap.SetSize(sheet.Width(), sheet.Height());
    for (int y = 0; y < sheet.Height(); ++y) std::copy_n(sheet.ScanLine(y), sheet.Width(), bitmap.ScanLine(y));
    bitmap.Palette = sheet.Palette;
    plat::ForceDirectories(GameFolder + folder);
    bitmap.SaveToFile(GameFolder + folder + "/" + name + ".bmp");
  }

  TAudioChorus* FAudio = nullptr;
};
