// The headless backend: no window and no devices.  Its clock is virtual: it
// moves only when the program sleeps, waits for a message or pumps messages,
// so frame pacing runs exactly as with a window, as fast as the CPU allows.
#include <algorithm>
#include <array>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <map>
#include <vector>

#include "platform/Automation.h"
#include "platform/CodePage.h"
#include "platform/Files.h"
#include "platform/SysUtils.h"

namespace plat {

namespace {

// The capture is put in place whole when the audio closes, as every file
// the program writes: an interrupted run leaves the earlier capture.
class WavCapture {
 public:
  bool Open(const std::string& path) {
    try {
      FFile.Open(path, PathCase::AsWritten);
      FBytes = 0;
      const auto header = Header();
      FFile.Write(header.data(), header.size());
      return true;
    } catch (const ::EWriteError&) {
      return false;
    }
  }
  void Write(const int16_t* frames, int count) {
    if (!FFile.IsOpen()) return;
    // Little-endian 16-bit samples.
    FSamples.resize(static_cast<size_t>(count) * 4);
    for (int i = 0; i < count * 2; ++i) {
      const uint16_t v = static_cast<uint16_t>(frames[i]);
      FSamples[2 * i] = static_cast<uint8_t>(v & 0xFF);
      FSamples[2 * i + 1] = static_cast<uint8_t>(v >> 8);
    }
    Guard([&] { FFile.Write(FSamples.data(), FSamples.size()); });
    FBytes += static_cast<uint64_t>(count) * 4;
  }
  void Close() {
    if (!FFile.IsOpen()) return;
    Guard([&] {
      const auto header = Header();
      FFile.WriteAt(0, header.data(), header.size());
      FFile.Commit();
    });
  }

 private:
  // A capture that fails midway says so once and stops.
  template <class F>
  void Guard(F&& f) {
    try {
      f();
    } catch (const ::EWriteError& e) {
      std::fprintf(stderr, "VELMOR_AUDIO_CAPTURE: %s\n", e.what());
    }
  }
  std::array<uint8_t, 44> Header() const {
    const uint32_t data = FBytes > 0xFFFFFFF0ull ? 0xFFFFFFF0u : static_cast<uint32_t>(FBytes);
    std::array<uint8_t, 44> h{};
    size_t at = 0;
    auto text = [&](const char* t) {
      for (int i = 0; i < 4; ++i) h[at++] = static_cast<uint8_t>(t[i]);
    };
    auto put = [&](uint32_t v, int bytes) {
      for (int i = 0; i < bytes; ++i) h[at++] = static_cast<uint8_t>((v >> (8 * i)) & 0xFF);
    };
    text("RIFF");
    put(36 + data, 4);
    text("WAVE");
    text("fmt ");
    put(16, 4);
    put(1, 2);          // PCM
    put(2, 2);          // stereo
    put(44100, 4);
    put(44100 * 4, 4);  // bytes a second
    put(4, 2);          // block align
    put(16, 2);         // bits
    text("data");
    put(data, 4);
    return h;
  }
  TAtomicFile FFile;
  std::vector<uint8_t> FSamples;
  uint64_t FBytes = 0;
};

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
    if (!Settings().AudioCapture.empty() && !FCapture.Open(Settings().AudioCapture))
      std::fprintf(stderr, "VELMOR_AUDIO_CAPTURE: cannot write %s\n", Settings().AudioCapture.c_str());
    return true;
  }
  void CloseAudio() override {
    PullAudio();
    FPull = nullptr;
    FCapture.Close();
  }
  void LockAudio() override {}
  void UnlockAudio() override {}

 private:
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
      FCapture.Write(FBuffer.data(), n);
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
  WavCapture FCapture;
};

}  // namespace

std::unique_ptr<Platform> CreateHeadlessPlatform(std::string& error) {
  AutomationSettings settings;
  if (!AutomationSettings::FromEnvironment(settings, error) ||
      !AutomationSettings::MakeShotFolder(settings.ShotDir, error))
    return nullptr;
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
