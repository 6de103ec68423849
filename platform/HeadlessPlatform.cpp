// The headless backend: no window and no devices.  Its clock is virtual: it
// moves only when the program sleeps, waits for a message or pumps messages,
// so frame pacing runs exactly as with a window, as fast as the CPU allows.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <map>
#include <vector>

#include "platform/Automation.h"
#include "platform/CodePage.h"
#include "platform/Files.h"
#include "platform/SysUtils.h"
#include "platform/WavCapture.h"

namespace plat {

namespace {

struct VirtualTimer {
  uint32_t Period = 1;
  uint64_t NextDue = 0;
  bool MainThread = false;
  bool Pending = false;
  std::function<void()> Callback;
};

class HeadlessPlatform final : public BackendBase {
 public:
  explicit HeadlessPlatform(AutomationSettings settings) : BackendBase(std::move(settings)) {}
  ~HeadlessPlatform() override {
    CloseAudio();
    WriteExitShot();
  }

  bool IsHeadless() const override { return true; }

  uint32_t TimeMs() override { return static_cast<uint32_t>(FNow); }
  void Sleep(uint32_t ms) override { Advance(ms); }
  void SleepPast(uint32_t sinceMs, double dueMs) override { SleepPastInSteps(*this, sinceMs, dueMs); }
  void WaitMessage() override { Advance(1); }

  bool ProcessMessages() override {
    Advance(1);
    DispatchKeyDowns();
    // Main-thread timers run here, once per pending period, as a message
    // queue delivers them.
    for (auto it = FTimers.begin(); it != FTimers.end();) {
      TimerId id = it->first;
      VirtualTimer& t = it->second;
      ++it;
      if (t.MainThread && t.Pending) {
        t.Pending = false;
        auto cb = t.Callback;  // the callback may kill its own timer
        cb();
        it = FTimers.upper_bound(id);
      }
    }
    return !Terminating();
  }
  bool PollClose() override { return Terminating(); }
  bool Active() const override { return true; }

  int JoystickCount() override { return 0; }
  bool GetJoystickCaps(int, JoystickCaps&) override { return false; }
  bool GetJoystickPos(int, JoystickPos&) override { return false; }

  TimerId SetPeriodicTimer(uint32_t periodMs, std::function<void()> callback) override {
    return AddTimer(periodMs, std::move(callback), false);
  }
  void DelayTimer(TimerId id, uint32_t periods) override {
    auto it = FTimers.find(id);
    if (it != FTimers.end()) it->second.NextDue = FNow + uint64_t{it->second.Period} * std::max<uint32_t>(periods, 1);
  }
  TimerId SetMainThreadTimer(uint32_t periodMs, std::function<void()> callback) override {
    return AddTimer(periodMs, std::move(callback), true);
  }
  void KillTimer(TimerId id) override { FTimers.erase(id); }

  void SetTitle(std::string_view) override {}
  Rect ApplyScreenMode(bool fullScreen, bool zoom) override {
    // No display: a window of the frame's size, or a 640x480 "desktop".
    if (fullScreen || zoom)
      FOutput = Rect{0, 0, 640, 480};
    else
      FOutput = Rect{0, 0, 320, 240};
    return FOutput;
  }
  Rect OutputRect() const override { return FOutput; }
  void Present(const uint16_t* pixels, int width, int height, int strideBytes) override {
    KeepFrame(pixels, width, height, strideBytes);
  }
  int ColorDepth() const override { return 32; }
  void SetCursorVisible(bool) override {}
  void GetMousePos(int& x, int& y) override {
    x = FMouseX;
    y = FMouseY;
  }
  void SetMousePos(int x, int y) override {
    FMouseX = x;
    FMouseY = y;
  }
  void SetScreenSaverEnabled(bool) override {}
  void MessageBox(std::string_view caption, std::string_view text) override {
    std::fprintf(stderr, "%s: %s\n", ToUtf8(caption).c_str(), ToUtf8(text).c_str());
    std::fflush(stderr);
  }

  bool OpenAudio(const AudioSpec& spec, AudioPull pull) override {
    CloseAudio();
    if (spec.Rate != 44100 || spec.Channels != 2) return false;
    FPull = std::move(pull);
    FAudioStart = FNow;
    FFramesPulled = 0;
    FEarlySound.clear();
    if (HooksStarted()) OpenCapture();
    return true;
  }
  void CloseAudio() override {
    PullAudio();
    FPull = nullptr;
    FEarlySound.clear();  // a run that never reached its first frame captures nothing
    Capture([&] { FCapture.Close(); });
  }
  void LockAudio() override {}
  void UnlockAudio() override {}

 private:
  void OnHooksStarted() override {
    if (FPull) OpenCapture();
  }

  // The capture's file is made at the first frame; what the mixer played
  // before it waits in memory.
  void OpenCapture() {
    if (Settings().AudioCapture.empty()) return;
    Capture([&] {
      FCapture.Open(Settings().AudioCapture);
      FCapture.Write(FEarlySound.data(), static_cast<int>(FEarlySound.size() / 2));
    });
    FEarlySound = {};
  }

  // A capture that cannot be written says so once, stops and fails the run.
  template <class F>
  void Capture(F&& step) {
    try {
      step();
    } catch (const ::EWriteError& e) {
      HookFailure("VELMOR_AUDIO_CAPTURE", e.what(), Settings().AudioCapture);
    }
  }

  TimerId AddTimer(uint32_t periodMs, std::function<void()> callback, bool mainThread) {
    VirtualTimer t;
    t.Period = periodMs == 0 ? 1 : periodMs;
    t.NextDue = FNow + t.Period;
    t.MainThread = mainThread;
    t.Callback = std::move(callback);
    TimerId id = ++FLastTimer;
    FTimers.emplace(id, std::move(t));
    return id;
  }

  // Audio is pulled up to the current virtual time: frames due = elapsed ms
  // x 44.1, so the mix is the same however time was advanced.
  void PullAudio() {
    if (!FPull) return;
    uint64_t due = (FNow - FAudioStart) * 44100 / 1000;
    while (FFramesPulled < due) {
      int n = static_cast<int>(std::min<uint64_t>(due - FFramesPulled, 4096));
      FBuffer.assign(static_cast<size_t>(n) * 2, 0);
      try {
        FPull(FBuffer.data(), n);
      } catch (...) {
        std::fill(FBuffer.begin(), FBuffer.end(), 0);
      }
      if (FCapture.IsOpen())
        Capture([&] { FCapture.Write(FBuffer.data(), n); });
      else if (!HooksStarted() && !Settings().AudioCapture.empty())
        FEarlySound.insert(FEarlySound.end(), FBuffer.begin(), FBuffer.end());
      FFramesPulled += static_cast<uint64_t>(n);
    }
  }

  void Advance(uint32_t ms) {
    const auto started = std::chrono::steady_clock::now();
    AdvanceClock(ms);
    ExcludeFromFrame(std::chrono::steady_clock::now() - started);
  }
  void AdvanceClock(uint32_t ms) {
    uint64_t target = FNow + ms;
    while (FNow < target) {
      // Next timer due within the step.
      uint64_t next = target;
      for (auto& [id, t] : FTimers)
        if (t.NextDue < next) next = t.NextDue;
      FNow = next;
      PullAudio();
      for (auto it = FTimers.begin(); it != FTimers.end();) {
        TimerId id = it->first;
        VirtualTimer& t = it->second;
        ++it;
        if (t.NextDue > FNow) continue;
        t.NextDue += t.Period;
        if (t.MainThread) {
          t.Pending = true;
        } else {
          auto cb = t.Callback;
          cb();
          it = FTimers.upper_bound(id);
        }
      }
    }
  }

  uint64_t FNow = 0;
  std::map<TimerId, VirtualTimer> FTimers;
  TimerId FLastTimer = 0;
  Rect FOutput{0, 0, 320, 240};
  int FMouseX = 0, FMouseY = 0;
  AudioPull FPull;
  uint64_t FAudioStart = 0;
  uint64_t FFramesPulled = 0;
  std::vector<int16_t> FBuffer;
  std::vector<int16_t> FEarlySound;  // before the first frame, for the capture
  TWavCapture FCapture;
};

}  // namespace

std::unique_ptr<Platform> CreateHeadlessPlatform(std::string& error) {
  AutomationSettings settings;
  if (!AutomationSettings::FromEnvironment(settings, error, AutomationSettings::TBackend::Headless)) return nullptr;
  return std::make_unique<HeadlessPlatform>(std::move(settings));
}

std::unique_ptr<Platform> CreateHeadlessPlatform() {
  std::string error;
  auto p = CreateHeadlessPlatform(error);
  if (!p) {
    std::fprintf(stderr, "%s\n", error.c_str());
    return std::make_unique<HeadlessPlatform>(AutomationSettings());
  }
  return p;
}

}  // namespace plat
