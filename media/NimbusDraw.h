// The screen component: owns the 320x240 board every frame is composed on,
// shows it in a window or full screen, paces the frame loop, runs the game's
// main loop and handles the screen keys (F4, Alt+Enter, F5, F12).
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "platform/Platform.h"
#include "platform/SysUtils.h"

class TNimbusBoard;

// Control flow, kept outside std::exception so that no ordinary handler
// swallows them.
// The application is closing: leaves every loop; ends the program silently.
class ENimbusDrawAbort {};
// The game reset (F12, game over, return to the title): the main loop
// starts afresh.
class ENimbusDrawReset {};

enum TScreenMode { smWindow, smFullScreen };

class TNimbusDraw {
 public:
  using TNotifyEvent = std::function<void()>;
  // Movie playback is filled in by the audio side; until a player is set,
  // PlayMovie returns at once.
  using TMoviePlayer = std::function<void(TNimbusDraw& draw, const std::string& fileName,
                                          int x, int y, int width, int height)>;

  // `withBoard`: the component of the main form owns a 320x240 board.
  explicit TNimbusDraw(bool withBoard = true);
  ~TNimbusDraw();
  TNimbusDraw(const TNimbusDraw&) = delete;
  TNimbusDraw& operator=(const TNimbusDraw&) = delete;

  // --- properties -------------------------------------------------------
  int FrameRate() const { return FFrameRate; }
  void SetFrameRate(int value);
  int MaxLag() const { return FMaxLag; }
  void SetMaxLag(int value);
  TScreenMode ScreenMode() const { return FScreenMode; }
  void SetScreenMode(TScreenMode mode);
  bool ScreenZoom() const { return FScreenZoom; }
  void SetScreenZoom(bool zoom);
  bool LowResolution() const { return FLowResolution; }
  void SetLowResolution(bool value);
  bool UseMovie() const { return FUseMovie; }
  void SetUseMovie(bool value);

  TNotifyEvent OnMain;
  TNotifyEvent OnModeChange;
  // The form's own close handler; runs before the component's closing.
  // Returns whether closing is allowed.
  std::function<bool()> OnCloseQuery;

  // The screen board (null for a component without a form).
  std::unique_ptr<TNimbusBoard> Board;
  plat::Rect OutputRect;
  plat::Rect MovieRect;
  bool MoviePlaying = false;
  bool InMain = false;

  // Frame schedule.
  uint32_t ScheduleBase = 0;
  int ScheduleCount = 0;
  double FrameInterval() const { return FInterval; }

  // --- operations ---------------------------------------------------------
  void Initialize();
  // Pumps the messages; raises ENimbusDrawAbort once the application closes.
  void ProcessMessages();
  // Raises ENimbusDrawAbort when the application has been asked to close,
  // taking no other message: for work that holds a frame, between steps.
  void CheckClose();
  // Frames the loop is behind its schedule (negative when ahead).
  int LagFrames();
  void WaitFrame();
  void ResetFrameTiming();
  void Present();
  [[noreturn]] void Reset();
  void PlayMovie(const std::string& fileName, int x, int y, int width, int height);
  void SetMoviePlayer(TMoviePlayer player) { FMoviePlayer = std::move(player); }

  // Milliseconds since the component was created.
  uint32_t Elapsed();
  int ColorDepth() const;
  // Frames presented in the last full second.
  int FramesPerSecond() const { return FLastSecondFrames; }

  // The application's idle loop: calls OnMain (through the idle handler)
  // until the application closes.  Returns the exit status: 0 when closed,
  // non-zero after an unhandled exception (reported in a message box).
  int Run();
  // One pass of the idle handler (OnMain then WaitFrame), as the idle loop
  // runs it.  ENimbusDrawReset is swallowed; everything else propagates.
  void Idle();
  // Reports an exception that left the game loop (message box, caption the
  // application title); returns the exit status.
  int HandleException(std::exception_ptr error);
  // The screen keys; act only inside the main loop.
  void KeyDown(int vk, bool alt);

  // Title of the application (message box captions).
  std::string ApplicationTitle;

 private:
  void ApplyScreenMode();
  void GetGamePos(int& x, int& y);
  void SetGamePos(int x, int y);
  void Closing();
  [[noreturn]] void Abort();

  int FFrameRate = 20;
  int FMaxLag = 4;
  TScreenMode FScreenMode = smFullScreen;
  bool FScreenZoom = false;
  bool FLowResolution = true;
  bool FUseMovie = true;
  TMoviePlayer FMoviePlayer;
  bool FInitialized = false;
  bool FClosed = false;
  double FInterval = 50.0;
  uint32_t FClockBase = 0;
  int FSecondFrames = 0;
  uint32_t FSecond = 0;
  int FLastSecondFrames = 0;
};

// The screen component of the program, owned by the main form.
extern TNimbusDraw* MainDraw;
