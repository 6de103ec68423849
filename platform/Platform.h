// The platform layer: our stand-in for the window system, the display, the
// multimedia timers, the joystick and the audio device.  Two backends exist:
// SDL2 (a real window) and headless (a virtual clock, scripted input, frames
// written to PNG).  Nothing outside platform/ sees SDL; the game talks only
// to this interface.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace plat {

struct Rect {
  int Left = 0, Top = 0, Right = 0, Bottom = 0;
  int Width() const { return Right - Left; }
  int Height() const { return Bottom - Top; }
  bool operator==(const Rect&) const = default;
};

// Readings of the first joystick: axes 0..65535, centred at 32767; buttons
// as bit 0 = button 1.
struct JoystickCaps {
  uint32_t XMin = 0, XMax = 65535, YMin = 0, YMax = 65535;
};
struct JoystickPos {
  uint32_t X = 32767, Y = 32767;
  uint32_t Buttons = 0;
};

using TimerId = int;

// Audio output: the backend pulls interleaved stereo 16-bit frames from the
// mixer.  The pull runs on the audio thread (SDL) or inside the virtual
// clock's advance (headless); Lock/Unlock guard the mixer's state against it.
struct AudioSpec {
  int Rate = 44100;
  int Channels = 2;
};
using AudioPull = std::function<void(int16_t* frames, int count)>;

class Platform {
 public:
  virtual ~Platform() = default;

  // --- which backend -----------------------------------------------------
  virtual bool IsHeadless() const = 0;

  // --- clock ---------------------------------------------------------------
  // Milliseconds since the backend started.  Headless: virtual time that moves
  // only in Sleep, WaitMessage and the message pump.
  virtual uint32_t TimeMs() = 0;
  virtual void Sleep(uint32_t ms) = 0;
  // Frame pacing: sleeps so that the message pump which follows ends with
  // the time since `sinceMs` (TimeMs() - sinceMs) past `dueMs`.  A real clock
  // sleeps once, until it is past; the virtual one, whose pump takes 1 ms,
  // sleeps as SleepPastInSteps does.
  virtual void SleepPast(uint32_t sinceMs, double dueMs) = 0;
  // Blocks until some event arrives (used while the game stands still).
  virtual void WaitMessage() = 0;

  // --- messages --------------------------------------------------------------
  // Processes pending window events (keys, focus, close) and the main-thread
  // timers.  Returns false once the application is terminating.
  virtual bool ProcessMessages() = 0;
  virtual bool Terminating() const = 0;
  // Looks for a close request (the window's close button, a quit signal)
  // among the pending events without taking keys, timers or time, so that
  // work which holds a frame can end between its steps; true once the
  // application is terminating.  Cheap enough to call often.
  virtual bool PollClose() = 0;
  // Asks the application to close, as the window's close button does.
  virtual void PostClose() = 0;
  // True while the window has the focus (always true headless).
  virtual bool Active() const = 0;

  // --- keyboard and mouse ------------------------------------------------------
  // The key state for a virtual-key code (platform/Keys.h): bit 15
  // set while held, bit 0 set when the key went down since the previous
  // query of that key.  Mouse buttons are VK_LBUTTON and VK_RBUTTON.
  virtual int16_t GetAsyncKeyState(int vk) = 0;
  // Called on the main thread for every key that goes down while messages
  // are processed (the screen component's F4 / Alt+Enter / F5 / F12).
  using KeyDownHandler = std::function<void(int vk, bool alt)>;
  virtual void SetKeyDownHandler(KeyDownHandler handler) = 0;

  // --- joystick --------------------------------------------------------------
  virtual int JoystickCount() = 0;
  virtual bool GetJoystickCaps(int id, JoystickCaps& caps) = 0;
  virtual bool GetJoystickPos(int id, JoystickPos& pos) = 0;

  // --- timers ----------------------------------------------------------------
  // Periodic timer in the manner of the multimedia timer: the callback runs on
  // a timer thread (SDL) or as virtual time passes (headless).
  virtual TimerId SetPeriodicTimer(uint32_t periodMs, std::function<void()> callback) = 0;
  // Moves the next call of a periodic timer to `periods` periods from now
  // (at least one); the calls after it follow every period again.  So a
  // callback with nothing to do for a while sleeps, and any thread may wake
  // the timer earlier.
  virtual void DelayTimer(TimerId id, uint32_t periods) = 0;
  // Periodic timer whose callback runs on the main thread while messages are
  // processed (the 50 ms fades of the audio players).
  virtual TimerId SetMainThreadTimer(uint32_t periodMs, std::function<void()> callback) = 0;
  virtual void KillTimer(TimerId id) = 0;

  // --- display ---------------------------------------------------------------
  // Window caption, in the game's code page (converted to UTF-8 here).
  virtual void SetTitle(std::string_view title) = 0;
  // Shows the frame in a window (320x240, or 640x480 zoomed) or full screen
  // (desktop-sized, frame scaled by a whole factor and centred).  Returns the
  // rectangle the frame occupies on the output.
  virtual Rect ApplyScreenMode(bool fullScreen, bool zoom) = 0;
  virtual Rect OutputRect() const = 0;
  // Shows one RGB565 frame (stride in bytes).
  virtual void Present(const uint16_t* pixels, int width, int height, int strideBytes) = 0;
  // Bits per pixel of the display (the game stands still below 16).
  virtual int ColorDepth() const = 0;
  virtual void SetCursorVisible(bool visible) = 0;
  // Mouse position in output coordinates.
  virtual void GetMousePos(int& x, int& y) = 0;
  virtual void SetMousePos(int x, int y) = 0;
  virtual void SetScreenSaverEnabled(bool enabled) = 0;
  // Modal message box; caption and text in the game's code page.  Also
  // written to stderr.
  virtual void MessageBox(std::string_view caption, std::string_view text) = 0;

  // --- frame hooks -------------------------------------------------------------
  // Called by the screen component at each WaitFrame: counts frames, feeds
  // scripted input (VELMOR_INPUT), writes requested screenshots
  // (VELMOR_SHOTS) and closes after VELMOR_FRAMES frames.  The first one
  // starts the hooks: the screenshot folder is made and they may write.  A
  // run that ends before its first frame (its game files or its arguments
  // refused) writes nothing.
  virtual void FrameWaited() = 0;
  virtual uint64_t FramesWaited() const = 0;
  // A hook could not do its work (the screenshot folder not made, a
  // screenshot, the frame times or the audio capture not written); the
  // program ends with status 2.
  virtual bool HookFailed() const = 0;
  // The run is over: the exit shot, the audio capture (as the sound closes)
  // and the frame times are written now, so that a failure counts in
  // HookFailed before the exit status is taken.
  virtual void FinishHooks() = 0;

  // --- audio device ------------------------------------------------------------
  // Opens the one audio output.  Returns false when there is none.
  virtual bool OpenAudio(const AudioSpec& spec, AudioPull pull) = 0;
  virtual void CloseAudio() = 0;
  virtual void LockAudio() = 0;
  virtual void UnlockAudio() = 0;
};

// The running backend.  Set once at start-up (or by a test).
Platform& Current();
bool HasCurrent();
void SetCurrent(Platform* platform);

// SleepPast for a virtual clock, whose pump takes 1 ms: Sleep(max(1, whole
// milliseconds left)) while `dueMs` is ahead, nothing once it is not.
void SleepPastInSteps(Platform& platform, uint32_t sinceMs, double dueMs);

// UTF-8 text broken into lines of at most `columns` characters, at spaces
// where it can, else after a '/' (a long path), else anywhere; the line
// breaks it holds are kept.  Message boxes break only where the text does.
std::string WrapText(std::string_view text, size_t columns);

// A value the user set (an environment variable's) as a message quotes it:
// whole up to kQuotedValueMax bytes, else its start, "..." and its size, so
// that the message stays a readable line whatever was set.
inline constexpr size_t kQuotedValueMax = 256;
std::string QuotedValue(std::string_view value);
// `message` with each `value` in it quoted so (for texts made elsewhere).
std::string QuoteValueIn(std::string message, std::string_view value);

// Why no backend was made.  Running headless helps only when the display
// could not be opened; a refused setting fails headless too.
struct StartFailure {
  std::string Message;
  bool NoDisplay = false;
};

// Creates the backend named by VELMOR_DISPLAY ("headless"), else SDL2.  Null
// with `failure` set on a refused setting or when SDL cannot open its window.
std::unique_ptr<Platform> CreatePlatform(StartFailure& failure);
std::unique_ptr<Platform> CreateHeadlessPlatform();

}  // namespace plat
