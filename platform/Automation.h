// Test and automation hooks shared by both backends, all driven by
// environment variables so that the command line keeps its places:
//   VELMOR_INPUT=FILE      scripted input, lines "FRAME down KEY" / "FRAME up KEY"
//   VELMOR_FRAMES=N        close as if the window were closed after N frames
//   VELMOR_SHOTS=DIR       with VELMOR_SHOT_AT=N,M,...: frames written as PNG
//   VELMOR_SEED=N          seed of Random instead of the clock
// plus the key-state table and key-down queue both backends feed.
#pragma once

#include <array>
#include <chrono>
#include <atomic>
#include <cstdint>
#include <deque>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/Platform.h"

namespace plat {

// A key name as SDL spells it ("Left", "Return", "Left Shift", "F12", "Z")
// or "Mouse1" / "Mouse2", case ignored; 0 when unknown.
int VirtualKeyFromName(std::string_view name);

struct ScriptEvent {
  uint64_t Frame = 0;
  bool Down = false;
  int Vk = 0;
};

// Parses an input script; on failure `error` names the line.
bool ParseInputScript(std::string_view text, std::vector<ScriptEvent>& events, std::string& error);

struct AutomationSettings {
  std::vector<ScriptEvent> Script;  // in frame order
  uint64_t FrameLimit = 0;          // 0: no limit
  std::string ShotDir;
  std::vector<uint64_t> ShotAt;
  std::string AudioCapture;         // headless: WAV file of the audio output
  std::string FrameTimes;           // headless: each frame's work in microseconds, a line each
  // The backend the settings are for: the audio capture is the headless
  // one's alone, so only there must its file be writable.
  enum class TBackend { Headless, Window };
  // Reads the variables above; false with `error` set on a bad value or an
  // unreadable script.
  static bool FromEnvironment(AutomationSettings& settings, std::string& error, TBackend backend);
  // Makes the screenshot folder `dir` when missing; false with `error` set
  // when pictures cannot go there.  Called at the first frame, so a run
  // refused before it leaves nothing on disk.
  static bool MakeShotFolder(const std::string& dir, std::string& error);
};

// VELMOR_SEED, when set to a number.
std::optional<uint32_t> SeedFromEnvironment();

// Writes an RGB565 image as an 8-bit RGB PNG.
bool WritePng(const std::string& path, const uint16_t* pixels, int width, int height,
              int strideBytes, std::string& error);

// What both backends share: the GetAsyncKeyState table (safe to read from
// the input timer thread), the key-down queue handed to the screen
// component on the main thread, the close request and the frame hooks.
class BackendBase : public Platform {
 public:
  explicit BackendBase(AutomationSettings settings);
  ~BackendBase() override;

  int16_t GetAsyncKeyState(int vk) override;
  void SetKeyDownHandler(KeyDownHandler handler) override;
  bool Terminating() const override { return FCloseRequested.load(); }
  void PostClose() override;
  void FrameWaited() override;
  uint64_t FramesWaited() const override { return FFrames; }
  bool HookFailed() const override { return FHookFailed; }
  void FinishHooks() override;

 protected:
  // The hooks started at the first frame; a backend's own hook that writes
  // (the headless audio capture) waits for it.
  bool HooksStarted() const { return FHooksStarted; }
  virtual void OnHooksStarted() {}
  // A key went down or up (backend event or script).  Repeats only refresh
  // the held state.
  void KeyEvent(int vk, bool down, bool repeat = false);
  // Hands queued key-downs to the handler; an exception from the handler
  // leaves the rest queued.
  void DispatchKeyDowns();
  // Keeps a copy of the frame for screenshots.
  void KeepFrame(const uint16_t* pixels, int width, int height, int strideBytes);
  void WriteShot(uint64_t frame);
  // The exit shot, written once: at the close request or at destruction.
  void WriteExitShot();
  // The frame times, written once: at FinishHooks or at destruction.
  void WriteFrameTimes();
  // A hook's file could not be written: "VELMOR: VARIABLE: error" on stderr
  // (the path in it quoted as a user's value), and the run ends with
  // status 2.
  void HookFailure(const char* variable, const std::string& error, const std::string& path);
  const AutomationSettings& Settings() const { return FSettings; }
  // Time the backend spent standing in for what runs beside the game
  // (virtual waits, the audio device's mixing): not the frame's work.
  void ExcludeFromFrame(std::chrono::steady_clock::duration d) { FExcluded += d; }

 private:
  void StartHooks();
  void ApplyScript();

  AutomationSettings FSettings;
  size_t FNextEvent = 0;
  uint64_t FFrames = 0;
  std::atomic<bool> FCloseRequested{false};
  bool FHooksStarted = false;
  bool FExitShotWritten = false;
  bool FFrameTimesWritten = false;
  bool FHookFailed = false;
  std::array<std::atomic<bool>, 256> FHeld{};
  std::array<std::atomic<bool>, 256> FWentDown{};
  std::mutex FQueueLock;
  std::deque<std::pair<int, bool>> FKeyDowns;  // vk, alt
  KeyDownHandler FKeyDownHandler;
  std::vector<uint16_t> FFrame;  // last presented frame, packed
  int FFrameWidth = 0, FFrameHeight = 0;
  std::vector<uint32_t> FFrameMicros;
  std::chrono::steady_clock::time_point FFrameStart{};
  std::chrono::steady_clock::duration FExcluded{};
};

}  // namespace plat

namespace plat {
// The two backends (CreatePlatform picks one from VELMOR_DISPLAY).  Null with
// the error set when the automation settings are bad or no window opens.
std::unique_ptr<Platform> CreateHeadlessPlatform(std::string& error);
std::unique_ptr<Platform> CreateSdlPlatform(AutomationSettings settings, StartFailure& failure);
}  // namespace plat
