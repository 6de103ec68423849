// The SDL2 backend: a real window, its events, the first joystick, the audio
// device, and timers on a thread of their own.
#include <SDL.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <cstdio>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/Automation.h"
#include "platform/CodePage.h"
#include "platform/Keys.h"

namespace plat {

namespace {

constexpr int kFrameWidth = 320;
constexpr int kFrameHeight = 240;

int VirtualKeyOf(SDL_Keycode key) {
  if (key >= SDLK_a && key <= SDLK_z) return 'A' + (key - SDLK_a);
  if (key >= SDLK_0 && key <= SDLK_9) return '0' + (key - SDLK_0);
  if (key >= SDLK_F1 && key <= SDLK_F12) return VK_F1 + (key - SDLK_F1);
  if (key >= SDLK_KP_1 && key <= SDLK_KP_9) return VK_NUMPAD1 + (key - SDLK_KP_1);
  switch (key) {
    case SDLK_KP_0: return VK_NUMPAD0;
    case SDLK_BACKSPACE: return VK_BACK;
    case SDLK_TAB: return VK_TAB;
    case SDLK_RETURN: case SDLK_KP_ENTER: return VK_RETURN;
    case SDLK_PAUSE: return VK_PAUSE;
    case SDLK_ESCAPE: return VK_ESCAPE;
    case SDLK_SPACE: return VK_SPACE;
    case SDLK_PAGEUP: return VK_PRIOR;
    case SDLK_PAGEDOWN: return VK_NEXT;
    case SDLK_END: return VK_END;
    case SDLK_HOME: return VK_HOME;
    case SDLK_LEFT: return VK_LEFT;
    case SDLK_UP: return VK_UP;
    case SDLK_RIGHT: return VK_RIGHT;
    case SDLK_DOWN: return VK_DOWN;
    case SDLK_INSERT: return VK_INSERT;
    case SDLK_DELETE: return VK_DELETE;
    case SDLK_KP_MULTIPLY: return VK_MULTIPLY;
    case SDLK_KP_PLUS: return VK_ADD;
    case SDLK_KP_MINUS: return VK_SUBTRACT;
    case SDLK_KP_PERIOD: return VK_DECIMAL;
    case SDLK_KP_DIVIDE: return VK_DIVIDE;
    case SDLK_LSHIFT: return VK_LSHIFT;
    case SDLK_RSHIFT: return VK_RSHIFT;
    case SDLK_LCTRL: return VK_LCONTROL;
    case SDLK_RCTRL: return VK_RCONTROL;
    case SDLK_LALT: return VK_LMENU;
    case SDLK_RALT: return VK_RMENU;
    default: return 0;
  }
}

// Sends stderr to /dev/null until restored or destroyed.
class QuietStderr {
 public:
  QuietStderr() {
    std::fflush(stderr);
    FSaved = ::dup(2);
    int null = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
    if (FSaved >= 0 && null >= 0) ::dup2(null, 2);
    if (null >= 0) ::close(null);
  }
  ~QuietStderr() { Restore(); }
  void Restore() {
    if (FSaved < 0) return;
    std::fflush(stderr);
    ::dup2(FSaved, 2);
    ::close(FSaved);
    FSaved = -1;
  }

 private:
  int FSaved = -1;
};

bool IsInvisibleDriver(const char* driver) {
  return SDL_strcasecmp(driver, "offscreen") == 0 || SDL_strcasecmp(driver, "dummy") == 0 ||
         SDL_strcasecmp(driver, "evdev") == 0;
}

// The display that could not be opened, as the environment names it.
std::string NoDisplay() {
  const char* x11 = SDL_getenv("DISPLAY");
  const char* wayland = SDL_getenv("WAYLAND_DISPLAY");
  std::string names;
  if (x11 && *x11) names = "display \"" + QuotedValue(x11) + "\"";
  if (wayland && *wayland)
    names += (names.empty() ? "" : " nor the ") + std::string("Wayland display \"") + QuotedValue(wayland) + "\"";
  if (names.empty()) return "cannot open a display: DISPLAY is not set";
  return "cannot open the " + names;
}

// Periodic timers on one thread of their own, in the manner of the
// multimedia timer.  KillTimer returns only when the callback no longer runs
// (unless it is called from the callback itself).
class TimerThread {
 public:
  ~TimerThread() { Stop(); }

  TimerId Add(uint32_t period, std::function<void()> callback) {
    std::unique_lock<std::mutex> lock(FLock);
    if (!FThread.joinable()) {
      FStop = false;
      FThread = std::thread([this] { Run(); });
    }
    TimerId id = ++FLastId;
    Entry e;
    e.Period = std::chrono::milliseconds(period == 0 ? 1 : period);
    e.Next = Clock::now() + e.Period;
    e.Callback = std::move(callback);
    FTimers.emplace(id, std::move(e));
    FWake.notify_all();
    return id;
  }

  void Delay(TimerId id, uint32_t periods) {
    std::lock_guard<std::mutex> lock(FLock);
    auto it = FTimers.find(id);
    if (it == FTimers.end()) return;
    it->second.Next = Clock::now() + it->second.Period * std::max<uint32_t>(periods, 1);
    FWake.notify_all();
  }

  bool Kill(TimerId id) {
    std::unique_lock<std::mutex> lock(FLock);
    if (!FTimers.erase(id)) return false;
    if (std::this_thread::get_id() != FThread.get_id())
      FIdle.wait(lock, [&] { return FRunning != id; });
    return true;
  }

  void Stop() {
    {
      std::lock_guard<std::mutex> lock(FLock);
      FStop = true;
      FTimers.clear();
      FWake.notify_all();
    }
    if (FThread.joinable()) FThread.join();
  }

 private:
  using Clock = std::chrono::steady_clock;
  struct Entry {
    Clock::duration Period;
    Clock::time_point Next;
    std::function<void()> Callback;
  };

  void Run() {
    std::unique_lock<std::mutex> lock(FLock);
    while (!FStop) {
      auto now = Clock::now();
      TimerId dueId = 0;
      Clock::time_point soonest = now + std::chrono::seconds(1);
      for (auto& [id, e] : FTimers) {
        if (e.Next <= now) {
          dueId = id;
          break;
        }
        soonest = std::min(soonest, e.Next);
      }
      if (!dueId) {
        FWake.wait_until(lock, soonest);
        continue;
      }
      Entry& e = FTimers[dueId];
      e.Next += e.Period;
      if (e.Next < now) e.Next = now + e.Period;  // do not race to catch up
      auto cb = e.Callback;
      FRunning = dueId;
      lock.unlock();
      try {
        cb();
      } catch (...) {
        // Nothing may leave the timer thread.
      }
      lock.lock();
      FRunning = 0;
      FIdle.notify_all();
    }
  }

  std::mutex FLock;
  std::condition_variable FWake, FIdle;
  std::thread FThread;
  std::map<TimerId, Entry> FTimers;
  TimerId FLastId = 0;
  TimerId FRunning = 0;
  bool FStop = false;
};

class SdlPlatform final : public BackendBase {
 public:
  explicit SdlPlatform(AutomationSettings settings) : BackendBase(std::move(settings)) {}

  bool Open(StartFailure& failure) {
    SDL_SetHint(SDL_HINT_VIDEO_MINIMIZE_ON_FOCUS_LOSS, "0");
    // The frame goes straight into the window's own pixels, a changed band at
    // a time, rather than through a renderer that redraws and sends the whole
    // window for each frame (on a display without a graphics card, a
    // rasteriser's threads besides).
    SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
    // The drivers SDL tries in turn write their own complaints; ours names
    // the display instead.
    QuietStderr quiet;
    const bool up = SDL_Init(SDL_INIT_VIDEO | SDL_INIT_TIMER) == 0;
    quiet.Restore();
    const char* asked = SDL_getenv("SDL_VIDEODRIVER");
    if (!up) {
      failure = {NoDisplay() + (asked && *asked ? std::string(" (") + SDL_GetError() + ")" : std::string()), true};
      return false;
    }
    FSdlUp = true;
    // Without a display SDL may settle for a driver that draws nowhere; the
    // game would then run unseen for ever.  Only an explicit request gets one.
    const char* driver = SDL_GetCurrentVideoDriver();
    if (driver && IsInvisibleDriver(driver) && !(asked && SDL_strcasecmp(asked, driver) == 0)) {
      failure = {NoDisplay(), true};
      return false;
    }
    if (SDL_InitSubSystem(SDL_INIT_JOYSTICK) == 0) {
      FJoystickUp = true;
      if (SDL_NumJoysticks() > 0) FJoystick = SDL_JoystickOpen(0);
    }
    FWindow = SDL_CreateWindow("", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, kFrameWidth,
                               kFrameHeight, SDL_WINDOW_HIDDEN);
    if (!FWindow) {
      failure.Message = std::string("cannot create the window: ") + SDL_GetError();
      return false;
    }
    if (!SDL_GetWindowSurface(FWindow)) {
      failure.Message = std::string("cannot draw in the window: ") + SDL_GetError();
      return false;
    }
    FStart = std::chrono::steady_clock::now();
    return true;
  }

  ~SdlPlatform() override {
    WriteExitShot();
    FTimers.Stop();
    CloseAudio();
    if (FJoystick) SDL_JoystickClose(FJoystick);
    if (FWindow) SDL_DestroyWindow(FWindow);
    if (FSdlUp) SDL_Quit();
  }

  bool IsHeadless() const override { return false; }

  void OnHooksStarted() override {
    // The device plays the sound itself: there is nothing to capture.
    if (!Settings().AudioCapture.empty())
      std::fprintf(stderr, "VELMOR: VELMOR_AUDIO_CAPTURE works only headless; ignored.\n");
  }

  uint32_t TimeMs() override { return static_cast<uint32_t>(SinceStart().count()); }
  void Sleep(uint32_t ms) override { SDL_Delay(ms); }
  void SleepPast(uint32_t sinceMs, double dueMs) override {
    const std::chrono::milliseconds now = SinceStart();
    const double left = dueMs - static_cast<double>(static_cast<uint32_t>(now.count()) - sinceMs);
    if (left < 0) return;
    // The clock passes dueMs at the first whole millisecond after it: one
    // sleep to that instant, not steps of whole milliseconds that fall short.
    std::this_thread::sleep_until(FStart + now + std::chrono::milliseconds(static_cast<int64_t>(left) + 1));
  }
  void WaitMessage() override {
    SDL_Event ev;
    // The game stands still: block until something happens (the timeout
    // only bounds how late a close from outside is seen).
    if (SDL_WaitEventTimeout(&ev, 1000)) {
      HandleEvent(ev);
    }
  }

  bool ProcessMessages() override {
    SDL_Event ev;
    while (SDL_PollEvent(&ev)) HandleEvent(ev);
    DispatchKeyDowns();
    RunMainThreadTimers();
    return !Terminating();
  }
  bool PollClose() override {
    // The queue is looked at every few milliseconds; the events stay in it
    // for the next pump.
    const uint64_t now = SDL_GetTicks64();
    if (now - FLastPoll >= 10) {
      FLastPoll = now;
      SDL_PumpEvents();
      SDL_Event events[32];
      const int n = SDL_PeepEvents(events, 32, SDL_PEEKEVENT, SDL_QUIT, SDL_WINDOWEVENT);
      for (int i = 0; i < n; ++i)
        if (events[i].type == SDL_QUIT ||
            (events[i].type == SDL_WINDOWEVENT && events[i].window.event == SDL_WINDOWEVENT_CLOSE))
          PostClose();
    }
    return Terminating();
  }
  bool Active() const override { return FActive; }

  int JoystickCount() override { return FJoystickUp ? SDL_NumJoysticks() : 0; }
  bool GetJoystickCaps(int id, JoystickCaps& caps) override {
    if (id != 0 || !FJoystick) return false;
    caps = JoystickCaps();
    return true;
  }
  bool GetJoystickPos(int id, JoystickPos& pos) override {
    if (id != 0 || !FJoystick || !SDL_JoystickGetAttached(FJoystick)) return false;
    // Read on the input timer thread: SDL updates the state from the event pump.
    auto axis = [&](int a) {
      return static_cast<uint32_t>(static_cast<int>(SDL_JoystickGetAxis(FJoystick, a)) + 32768);
    };
    pos.X = SDL_JoystickNumAxes(FJoystick) > 0 ? axis(0) : 32767;
    pos.Y = SDL_JoystickNumAxes(FJoystick) > 1 ? axis(1) : 32767;
    pos.Buttons = 0;
    int n = std::min(SDL_JoystickNumButtons(FJoystick), 32);
    for (int b = 0; b < n; ++b)
      if (SDL_JoystickGetButton(FJoystick, b)) pos.Buttons |= 1u << b;
    return true;
  }

  TimerId SetPeriodicTimer(uint32_t periodMs, std::function<void()> callback) override {
    return FTimers.Add(periodMs, std::move(callback));
  }
  void DelayTimer(TimerId id, uint32_t periods) override { FTimers.Delay(id, periods); }
  TimerId SetMainThreadTimer(uint32_t periodMs, std::function<void()> callback) override {
    MainTimer t;
    t.Period = periodMs == 0 ? 1 : periodMs;
    t.Next = TimeMs() + t.Period;
    t.Callback = std::move(callback);
    TimerId id = kMainTimerBase + ++FLastMainTimer;
    FMainTimers.emplace(id, std::move(t));
    return id;
  }
  void KillTimer(TimerId id) override {
    if (!FMainTimers.erase(id)) FTimers.Kill(id);
  }

  void SetTitle(std::string_view title) override { SDL_SetWindowTitle(FWindow, ToUtf8(title).c_str()); }

  Rect ApplyScreenMode(bool fullScreen, bool zoom) override {
    FFullScreen = fullScreen;
    FZoom = zoom;
    if (fullScreen && !FWindowManagerKnown) {
      // Full screen is asked of the window manager; without one nobody
      // resizes the window (while SDL believes it did).  A window manager
      // frames a bordered window: look for the frame once, windowed.
      if (!(SDL_GetWindowFlags(FWindow) & SDL_WINDOW_SHOWN)) ShowWindowed();
      int top = 0, left = 0, bottom = 0, right = 0;
      FHasWindowManager = SDL_GetWindowBordersSize(FWindow, &top, &left, &bottom, &right) == 0 &&
                          (top | left | bottom | right) != 0;
      FWindowManagerKnown = true;
    }
    if (fullScreen && FHasWindowManager) {
      SDL_SetWindowFullscreen(FWindow, SDL_WINDOW_FULLSCREEN_DESKTOP);
    } else if (fullScreen) {
      // A borderless window over the whole display does the same.
      SDL_Rect bounds{0, 0, kFrameWidth, kFrameHeight};
      const int display = std::max(0, SDL_GetWindowDisplayIndex(FWindow));
      SDL_GetDisplayBounds(display, &bounds);
      SDL_SetWindowBordered(FWindow, SDL_FALSE);
      SDL_SetWindowPosition(FWindow, bounds.x, bounds.y);
      SDL_SetWindowSize(FWindow, bounds.w, bounds.h);
    } else {
      ShowWindowed();
    }
    SDL_ShowWindow(FWindow);
    SDL_RaiseWindow(FWindow);
    SDL_PumpEvents();
    ComputeOutput();
    FShown.clear();  // the next frame is sent whatever it holds
    Show();
    return FOutput;
  }
  Rect OutputRect() const override { return FOutput; }

  void Present(const uint16_t* pixels, int width, int height, int strideBytes) override {
    KeepFrame(pixels, width, height, strideBytes);
    if (width != kFrameWidth || height != kFrameHeight || strideBytes <= 0) return;
    // Only the rows from the first to the last that differ from the frame on
    // the screen are sent (none for a still title or a waiting menu): the
    // display keeps the rest, and the copy costs the most.
    const size_t rowBytes = size_t(kFrameWidth) * 2;
    const auto* src = reinterpret_cast<const uint8_t*>(pixels);
    auto row = [&](int y) { return src + size_t(y) * strideBytes; };
    auto shown = [&](int y) { return FShown.data() + size_t(y) * rowBytes; };
    int first = 0, last = kFrameHeight - 1;
    if (FHasFrame && FShown.size() == rowBytes * kFrameHeight) {
      while (first <= last && std::memcmp(row(first), shown(first), rowBytes) == 0) ++first;
      if (first > last) return;
      while (std::memcmp(row(last), shown(last), rowBytes) == 0) --last;
    } else {
      FShown.resize(rowBytes * kFrameHeight);
    }
    for (int y = first; y <= last; ++y) std::memcpy(shown(y), row(y), rowBytes);
    if (!FHasFrame) {
      FHasFrame = true;
      Show();
      return;
    }
    SDL_Surface* surface = SDL_GetWindowSurface(FWindow);
    if (!surface) return;
    SDL_Rect band = DrawRows(surface, first, last);
    if (band.w > 0 && band.h > 0) SDL_UpdateWindowSurfaceRects(FWindow, &band, 1);
  }
  int ColorDepth() const override {
    SDL_DisplayMode mode;
    int display = SDL_GetWindowDisplayIndex(FWindow);
    if (display < 0 || SDL_GetCurrentDisplayMode(display, &mode) != 0) return 32;
    int bits = SDL_BITSPERPIXEL(mode.format);
    return bits == 24 ? 32 : bits;
  }
  void SetCursorVisible(bool visible) override { SDL_ShowCursor(visible ? SDL_ENABLE : SDL_DISABLE); }
  void GetMousePos(int& x, int& y) override { SDL_GetMouseState(&x, &y); }
  void SetMousePos(int x, int y) override {
    if (FActive) SDL_WarpMouseInWindow(FWindow, x, y);
  }
  void SetScreenSaverEnabled(bool enabled) override {
    if (enabled)
      SDL_EnableScreenSaver();
    else
      SDL_DisableScreenSaver();
  }
  void MessageBox(std::string_view caption, std::string_view text) override {
    std::string c = ToUtf8(caption), t = ToUtf8(text);
    std::fprintf(stderr, "%s: %s\n", c.c_str(), t.c_str());
    std::fflush(stderr);
    // A full-screen window would hide the box.
    if (FFullScreen) SDL_SetWindowFullscreen(FWindow, 0);
    SDL_ShowSimpleMessageBox(SDL_MESSAGEBOX_ERROR, c.c_str(), WrapText(t, MessageColumns()).c_str(), FWindow);
  }

  bool OpenAudio(const AudioSpec& spec, AudioPull pull) override {
    CloseAudio();
    // The audio libraries write pages of their own errors when there is no
    // device; one line of ours says it instead.
    QuietStderr quiet;
    auto silent = [&] {
      quiet.Restore();
      if (!FSaidSilent) std::fprintf(stderr, "VELMOR: no sound device (%s); the game plays silently.\n", SDL_GetError());
      FSaidSilent = true;
      return false;
    };
    if (!FAudioUp) {
      if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) return silent();
      FAudioUp = true;
    }
    FPull = std::move(pull);
    SDL_AudioSpec want{}, have{};
    want.freq = spec.Rate;
    want.format = AUDIO_S16SYS;
    want.channels = static_cast<Uint8>(spec.Channels);
    want.samples = 1024;
    want.callback = &SdlPlatform::AudioCallback;
    want.userdata = this;
    FAudio = SDL_OpenAudioDevice(nullptr, 0, &want, &have, 0);
    if (FAudio == 0) {
      FPull = nullptr;
      return silent();
    }
    FChannels = spec.Channels;
    SDL_PauseAudioDevice(FAudio, 0);
    return true;
  }
  void CloseAudio() override {
    if (FAudio) SDL_CloseAudioDevice(FAudio);
    FAudio = 0;
    FPull = nullptr;
    if (FAudioUp) SDL_QuitSubSystem(SDL_INIT_AUDIO);
    FAudioUp = false;
  }
  void LockAudio() override {
    if (FAudio) SDL_LockAudioDevice(FAudio);
  }
  void UnlockAudio() override {
    if (FAudio) SDL_UnlockAudioDevice(FAudio);
  }

 private:
  static constexpr TimerId kMainTimerBase = 1 << 24;
  std::chrono::milliseconds SinceStart() const {
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - FStart);
  }
  struct MainTimer {
    uint32_t Period = 1;
    uint32_t Next = 0;
    std::function<void()> Callback;
  };

  static void SDLCALL AudioCallback(void* user, Uint8* stream, int len) {
    auto* self = static_cast<SdlPlatform*>(user);
    SDL_memset(stream, 0, static_cast<size_t>(len));
    int frames = len / (2 * std::max(self->FChannels, 1));
    try {
      if (self->FPull) self->FPull(reinterpret_cast<int16_t*>(stream), frames);
    } catch (...) {
      SDL_memset(stream, 0, static_cast<size_t>(len));  // nothing may leave the audio thread
    }
  }

  // The box is as wide as its longest line, in a font of about 8 pixels a
  // character: it must fit the display, margins included, and stay readable.
  int MessageColumns() const {
    SDL_Rect bounds{0, 0, 640, 480};
    SDL_GetDisplayBounds(std::max(0, FWindow ? SDL_GetWindowDisplayIndex(FWindow) : 0), &bounds);
    return std::clamp((bounds.w - 80) / 9, 20, 72);
  }

  void ComputeOutput() {
    int w = 0, h = 0;
    SDL_GetWindowSize(FWindow, &w, &h);
    if (!FFullScreen) {
      int f = FZoom ? 2 : 1;
      FOutput = Rect{0, 0, kFrameWidth * f, kFrameHeight * f};
      return;
    }
    FOutput = FitFrame(w, h);
  }

  void ShowWindowed() {
    SDL_SetWindowFullscreen(FWindow, 0);
    SDL_SetWindowBordered(FWindow, SDL_TRUE);
    const int f = FZoom ? 2 : 1;
    SDL_SetWindowSize(FWindow, kFrameWidth * f, kFrameHeight * f);
    SDL_SetWindowPosition(FWindow, SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED);
    SDL_ShowWindow(FWindow);
  }

  // The frame scaled by a whole factor and centred in w x h.
  static Rect FitFrame(int w, int h) {
    int f = std::max(1, std::min(w / kFrameWidth, h / kFrameHeight));
    int ow = kFrameWidth * f, oh = kFrameHeight * f;
    int left = (w - ow) / 2, top = (h - oh) / 2;
    return Rect{left, top, left + ow, top + oh};
  }

  // Where the frame goes in the window's pixels, scaled by a whole factor.
  Rect Placement(const SDL_Surface& surface) const {
    // Full screen: the scale comes from what is really drawn on, which
    // without a window manager may not be the size the switch asked for.
    if (FFullScreen) return FitFrame(surface.w, surface.h);
    // A window holds the frame alone, from its corner; it may count more
    // pixels than its size says (high density).
    int ww = 1;
    SDL_GetWindowSize(FWindow, &ww, nullptr);
    const int f = std::max(1, FOutput.Width() * surface.w / std::max(ww, 1) / kFrameWidth);
    return Rect{0, 0, kFrameWidth * f, kFrameHeight * f};
  }

  // The window's pixel value of every RGB565 colour, as SDL converts them.
  bool UpdatePixelTable(const SDL_PixelFormat& format) {
    if (FTableFormat == format.format && !FPixelTable.empty()) return true;
    FPixelTable.assign(65536 * size_t(format.BytesPerPixel), 0);
    std::vector<uint16_t> all(65536);
    for (size_t i = 0; i < all.size(); ++i) all[i] = uint16_t(i);
    if (SDL_ConvertPixels(256, 256, SDL_PIXELFORMAT_RGB565, all.data(), 256 * 2, format.format, FPixelTable.data(),
                          256 * format.BytesPerPixel) != 0) {
      FPixelTable.clear();
      return false;
    }
    FTableFormat = format.format;
    return true;
  }

  // Rows first..last of the frame shown, scaled into the window's pixels;
  // returns the part of the window they cover.
  SDL_Rect DrawRows(SDL_Surface* surface, int first, int last) {
    if (!FHasFrame || FShown.empty() || !UpdatePixelTable(*surface->format)) return SDL_Rect{0, 0, 0, 0};
    const Rect at = Placement(*surface);
    const int f = at.Width() / kFrameWidth, bpp = surface->format->BytesPerPixel;
    // The visible columns of the scaled row.
    const int x0 = std::max(0, -at.Left), x1 = std::min(at.Width(), surface->w - at.Left);
    if (x1 <= x0) return SDL_Rect{0, 0, 0, 0};
    if (SDL_MUSTLOCK(surface) && SDL_LockSurface(surface) != 0) return SDL_Rect{0, 0, 0, 0};
    FScaledRow.resize(size_t(at.Width()) * bpp);
    int top = surface->h, bottom = 0;
    for (int y = first; y <= last; ++y) {
      const auto* src = reinterpret_cast<const uint16_t*>(FShown.data() + size_t(y) * kFrameWidth * 2);
      uint8_t* out = FScaledRow.data();
      if (bpp == 4) {
        for (int x = 0; x < kFrameWidth; ++x) {
          uint32_t pixel;
          std::memcpy(&pixel, FPixelTable.data() + size_t(src[x]) * 4, 4);
          for (int k = 0; k < f; ++k, out += 4) std::memcpy(out, &pixel, 4);
        }
      } else {
        for (int x = 0; x < kFrameWidth; ++x) {
          const uint8_t* pixel = FPixelTable.data() + size_t(src[x]) * bpp;
          for (int k = 0; k < f; ++k, out += bpp) std::memcpy(out, pixel, size_t(bpp));
        }
      }
      for (int k = 0; k < f; ++k) {
        const int ty = at.Top + y * f + k;
        if (ty < 0 || ty >= surface->h) continue;
        std::memcpy(static_cast<uint8_t*>(surface->pixels) + size_t(ty) * surface->pitch + size_t(at.Left + x0) * bpp,
                    FScaledRow.data() + size_t(x0) * bpp, size_t(x1 - x0) * bpp);
        top = std::min(top, ty);
        bottom = std::max(bottom, ty + 1);
      }
    }
    if (SDL_MUSTLOCK(surface)) SDL_UnlockSurface(surface);
    if (bottom <= top) return SDL_Rect{0, 0, 0, 0};
    return SDL_Rect{at.Left + x0, top, x1 - x0, bottom - top};
  }

  // The whole window afresh: black, the frame over it.
  void Show() {
    SDL_Surface* surface = SDL_GetWindowSurface(FWindow);
    if (!surface) return;
    SDL_FillRect(surface, nullptr, SDL_MapRGB(surface->format, 0, 0, 0));
    DrawRows(surface, 0, kFrameHeight - 1);
    SDL_UpdateWindowSurface(FWindow);
  }

  void HandleEvent(const SDL_Event& ev) {
    switch (ev.type) {
      case SDL_QUIT:
        PostClose();
        break;
      case SDL_WINDOWEVENT:
        switch (ev.window.event) {
          case SDL_WINDOWEVENT_CLOSE: PostClose(); break;
          case SDL_WINDOWEVENT_FOCUS_GAINED: FActive = true; break;
          case SDL_WINDOWEVENT_FOCUS_LOST: FActive = false; break;
          case SDL_WINDOWEVENT_SIZE_CHANGED:
          case SDL_WINDOWEVENT_RESIZED:
            ComputeOutput();
            Show();
            break;
          case SDL_WINDOWEVENT_EXPOSED: Show(); break;
          default: break;
        }
        break;
      case SDL_KEYDOWN:
      case SDL_KEYUP:
        KeyEvent(VirtualKeyOf(ev.key.keysym.sym), ev.type == SDL_KEYDOWN, ev.key.repeat != 0);
        break;
      case SDL_MOUSEBUTTONDOWN:
      case SDL_MOUSEBUTTONUP:
        if (ev.button.button == SDL_BUTTON_LEFT)
          KeyEvent(VK_LBUTTON, ev.type == SDL_MOUSEBUTTONDOWN);
        else if (ev.button.button == SDL_BUTTON_RIGHT)
          KeyEvent(VK_RBUTTON, ev.type == SDL_MOUSEBUTTONDOWN);
        break;
      case SDL_JOYDEVICEADDED:
        if (!FJoystick && ev.jdevice.which == 0) FJoystick = SDL_JoystickOpen(0);
        break;
      case SDL_JOYDEVICEREMOVED:
        if (FJoystick && ev.jdevice.which == SDL_JoystickInstanceID(FJoystick)) {
          SDL_JoystickClose(FJoystick);
          FJoystick = nullptr;
        }
        break;
      default:
        break;
    }
  }

  void RunMainThreadTimers() {
    uint32_t now = TimeMs();
    for (auto it = FMainTimers.begin(); it != FMainTimers.end();) {
      TimerId id = it->first;
      MainTimer& t = it->second;
      ++it;
      if (static_cast<int32_t>(now - t.Next) < 0) continue;
      t.Next += t.Period;
      if (static_cast<int32_t>(now - t.Next) >= 0) t.Next = now + t.Period;  // coalesced, as messages are
      auto cb = t.Callback;
      cb();
      it = FMainTimers.upper_bound(id);
    }
  }

  bool FSdlUp = false, FJoystickUp = false, FAudioUp = false;
  bool FSaidSilent = false;
  SDL_Window* FWindow = nullptr;
  SDL_Joystick* FJoystick = nullptr;
  bool FHasFrame = false;
  std::vector<uint8_t> FShown;  // the frame last sent to the display
  std::vector<uint8_t> FPixelTable;  // indexed by RGB565 colour
  uint32_t FTableFormat = SDL_PIXELFORMAT_UNKNOWN;
  std::vector<uint8_t> FScaledRow;
  bool FFullScreen = false, FZoom = false;
  bool FWindowManagerKnown = false, FHasWindowManager = false;
  bool FActive = true;
  Rect FOutput{0, 0, kFrameWidth, kFrameHeight};
  std::chrono::steady_clock::time_point FStart = std::chrono::steady_clock::now();
  uint64_t FLastPoll = 0;
  TimerThread FTimers;
  std::map<TimerId, MainTimer> FMainTimers;
  TimerId FLastMainTimer = 0;
  SDL_AudioDeviceID FAudio = 0;
  int FChannels = 2;
  AudioPull FPull;
};

}  // namespace

std::unique_ptr<Platform> CreateSdlPlatform(AutomationSettings settings, StartFailure& failure) {
  auto p = std::make_unique<SdlPlatform>(std::move(settings));
  if (!p->Open(failure)) return nullptr;
  return p;
}

}  // namespace plat
