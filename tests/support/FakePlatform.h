// A platform for unit tests: keys, joystick, focus and timers are set by the
// test; periodic timers fire only when the test calls FireTimers; time moves
// only in Sleep / Advance.  Nothing is shown or played.
#pragma once

#include <array>
#include <map>
#include <string>
#include <vector>

#include "platform/Platform.h"

namespace test {

class FakePlatform : public plat::Platform {
 public:
  // --- what the test drives ------------------------------------------------
  // A key goes down or up, as the window system would report it.
  void SetKey(int vk, bool down) {
    if (vk <= 0 || vk > 255) return;
    if (down && !KeyHeld[vk]) KeyWentDown[vk] = true;
    KeyHeld[vk] = down;
  }
  // Down and up again before anybody looked.
  void TapKey(int vk) {
    SetKey(vk, true);
    SetKey(vk, false);
  }
  void ReleaseAllKeys() { KeyHeld.fill(false); }
  // Runs every periodic timer once (one poll of the 10 ms input timer).
  void FireTimers() {
    auto timers = PeriodicTimers;  // callbacks may add or kill timers
    for (auto& [id, timer] : timers)
      if (PeriodicTimers.count(id)) timer.Callback();
  }
  void FireMainThreadTimers() {
    auto timers = MainThreadTimers;
    for (auto& [id, timer] : timers)
      if (MainThreadTimers.count(id)) timer.Callback();
  }
  void Advance(uint32_t ms) { NowMs += ms; }

  bool IsActive = true;
  bool FailTimers = false;
  std::array<bool, 256> KeyHeld{};
  std::array<bool, 256> KeyWentDown{};
  int KeyQueries = 0;
  int Joysticks = 0;
  bool JoystickCapsOk = true;
  bool JoystickPosOk = true;
  plat::JoystickCaps JoyCaps;
  plat::JoystickPos JoyPos;
  uint32_t NowMs = 0;
  struct Timer {
    uint32_t PeriodMs;
    std::function<void()> Callback;
  };
  std::map<plat::TimerId, Timer> PeriodicTimers, MainThreadTimers;
  std::string Title;
  std::vector<std::pair<std::string, std::string>> MessageBoxes;
  uint64_t Frames = 0;
  bool Closing = false;

  // --- plat::Platform --------------------------------------------------------
  bool IsHeadless() const override { return true; }
  uint32_t TimeMs() override { return NowMs; }
  void Sleep(uint32_t ms) override { NowMs += ms; }
  // As the headless clock steps, through the overridable TimeMs and Sleep.
  void SleepPast(uint32_t sinceMs, double dueMs) override { plat::SleepPastInSteps(*this, sinceMs, dueMs); }
  void WaitMessage() override { NowMs += 1; }
  bool ProcessMessages() override {
    FireMainThreadTimers();
    return !Closing;
  }
  bool Terminating() const override { return Closing; }
  bool PollClose() override { return Closing; }
  void PostClose() override { Closing = true; }
  bool Active() const override { return IsActive; }

  int16_t GetAsyncKeyState(int vk) override {
    ++KeyQueries;
    if (vk <= 0 || vk > 255) return 0;
    int16_t r = KeyHeld[vk] ? int16_t(0x8000) : int16_t(0);
    if (KeyWentDown[vk]) r = int16_t(r | 1);
    KeyWentDown[vk] = false;
    return r;
  }
  void SetKeyDownHandler(KeyDownHandler handler) override { KeyDown = std::move(handler); }
  KeyDownHandler KeyDown;

  int JoystickCount() override { return Joysticks; }
  bool GetJoystickCaps(int id, plat::JoystickCaps& caps) override {
    if (id >= Joysticks || !JoystickCapsOk) return false;
    caps = JoyCaps;
    return true;
  }
  bool GetJoystickPos(int id, plat::JoystickPos& pos) override {
    if (id >= Joysticks || !JoystickPosOk) return false;
    pos = JoyPos;
    return true;
  }

  plat::TimerId SetPeriodicTimer(uint32_t periodMs, std::function<void()> callback) override {
    if (FailTimers) return 0;
    PeriodicTimers[++FLastTimer] = Timer{periodMs, std::move(callback)};
    return FLastTimer;
  }
  // The test alone says when the timers fire.
  void DelayTimer(plat::TimerId, uint32_t) override {}
  plat::TimerId SetMainThreadTimer(uint32_t periodMs, std::function<void()> callback) override {
    if (FailTimers) return 0;
    MainThreadTimers[++FLastTimer] = Timer{periodMs, std::move(callback)};
    return FLastTimer;
  }
  void KillTimer(plat::TimerId id) override {
    PeriodicTimers.erase(id);
    MainThreadTimers.erase(id);
  }

  void SetTitle(std::string_view title) override { Title = title; }
  plat::Rect ApplyScreenMode(bool, bool zoom) override {
    Output = zoom ? plat::Rect{0, 0, 640, 480} : plat::Rect{0, 0, 320, 240};
    return Output;
  }
  plat::Rect OutputRect() const override { return Output; }
  void Present(const uint16_t*, int, int, int) override { ++Presents; }
  int ColorDepth() const override { return 32; }
  void SetCursorVisible(bool) override {}
  void GetMousePos(int& x, int& y) override { x = MouseX, y = MouseY; }
  void SetMousePos(int x, int y) override { MouseX = x, MouseY = y; }
  void SetScreenSaverEnabled(bool) override {}
  void MessageBox(std::string_view caption, std::string_view text) override {
    MessageBoxes.emplace_back(std::string(caption), std::string(text));
  }
  void FrameWaited() override { ++Frames; }
  uint64_t FramesWaited() const override { return Frames; }
  bool HookFailed() const override { return false; }
  void FinishHooks() override {}
  bool OpenAudio(const plat::AudioSpec&, plat::AudioPull) override { return false; }
  void CloseAudio() override {}
  void LockAudio() override {}
  void UnlockAudio() override {}

  plat::Rect Output{0, 0, 320, 240};
  int Presents = 0;
  int MouseX = 0, MouseY = 0;

 private:
  plat::TimerId FLastTimer = 0;
};

// Installs a FakePlatform as the current backend for the scope of a test.
class ScopedFakePlatform {
 public:
  ScopedFakePlatform() : FPrevious(plat::HasCurrent() ? &plat::Current() : nullptr) { plat::SetCurrent(&Fake); }
  ~ScopedFakePlatform() { plat::SetCurrent(FPrevious); }
  ScopedFakePlatform(const ScopedFakePlatform&) = delete;
  ScopedFakePlatform& operator=(const ScopedFakePlatform&) = delete;
  FakePlatform Fake;

 private:
  plat::Platform* FPrevious;
};

}  // namespace test
