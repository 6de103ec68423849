/*
 * Runs the game's screen: it creates the board, hooks the platform's key and message handling,
 * paces frames and turns closing and resets into exceptions. Run loops over ProcessMessages and
 * Idle, and Idle calls OnMain and then WaitFrame. KeyDown is installed by Initialize and acts only
 * while InMain is set. Abort raises ENimbusDrawAbort, which ends Run with 0, and any other
 * escaping exception goes through HandleException. ScheduleBase and ScheduleCount form the frame
 * schedule that LagFrames, WaitFrame and ResetFrameTiming share.
 */
#include "media/NimbusDraw.h"

#include <cstdio>
#include <new>

#include "media/NimbusSheet.h"
#include "platform/Keys.h"

namespace {
constexpr int kBoardWidth = 320;
constexpr int kBoardHeight = 240;
}  // namespace

TNimbusDraw* MainDraw = nullptr;

TNimbusDraw::TNimbusDraw(bool withBoard) {
  // Elapsed counts from this moment; the unsigned subtraction stays correct across one wrap of the
  // platform clock.
  FClockBase = plat::Current().TimeMs();
  if (withBoard) {
    Board = std::make_unique<TNimbusBoard>();
    Board->SetSize(kBoardWidth, kBoardHeight);
  }
}

TNimbusDraw::~TNimbusDraw() {
  // Undoes only what Initialize set, and only while a platform still exists; the screen saver is
  // already restored if Abort ran Closing.
  if (FInitialized && plat::HasCurrent()) {
    plat::Current().SetKeyDownHandler(nullptr);
    if (!FClosed) plat::Current().SetScreenSaverEnabled(true);
  }
}

uint32_t TNimbusDraw::Elapsed() { return plat::Current().TimeMs() - FClockBase; }

int TNimbusDraw::ColorDepth() const { return plat::Current().ColorDepth(); }

void TNimbusDraw::SetFrameRate(int value) {
  if (value <= 0) return;
  FFrameRate = value;
  // For example, 20 frames per second gives a 50 ms interval.
  FInterval = 1000.0 / value;
}

// Values below 2, including zero and negatives, become 1.
void TNimbusDraw::SetMaxLag(int value) { FMaxLag = value < 2 ? 1 : value; }

void TNimbusDraw::Initialize() {
  plat::Platform& p = plat::Current();
  p.SetKeyDownHandler([this](int vk, bool alt) { KeyDown(vk, alt); });
  p.SetScreenSaverEnabled(false);
  FInitialized = true;
  // The mouse is read in the old mode's coordinates and written back in the new ones, so it keeps
  // its place on the game screen.
  int x, y;
  GetGamePos(x, y);
  ApplyScreenMode();
  SetGamePos(x, y);
  ResetFrameTiming();
}

void TNimbusDraw::ApplyScreenMode() {
  plat::Platform& p = plat::Current();
  p.SetCursorVisible(true);
  OutputRect = p.ApplyScreenMode(FScreenMode == smFullScreen, FScreenZoom);
  // Hidden over the game screen while the application runs.
  p.SetCursorVisible(false);
  if (OnModeChange) OnModeChange();
}

// The mouse in game coordinates: in a window the client position as it is,
// full screen the position within the frame's rectangle.
void TNimbusDraw::GetGamePos(int& x, int& y) {
  plat::Current().GetMousePos(x, y);
  if (FScreenMode == smFullScreen && OutputRect.Width() > 0 && OutputRect.Height() > 0) {
    // For example, with OutputRect 640 pixels wide at Left 0, a mouse x of 320 maps to 320 * 320 /
    // 640 = 160.
    x = (x - OutputRect.Left) * kBoardWidth / OutputRect.Width();
    y = (y - OutputRect.Top) * kBoardHeight / OutputRect.Height();
  }
}

void TNimbusDraw::SetGamePos(int x, int y) {
  if (FScreenMode == smFullScreen && OutputRect.Width() > 0 && OutputRect.Height() > 0) {
    x = OutputRect.Left + x * OutputRect.Width() / kBoardWidth;
    y = OutputRect.Top + y * OutputRect.Height() / kBoardHeight;
  }
  plat::Current().SetMousePos(x, y);
}

void TNimbusDraw::SetScreenMode(TScreenMode mode) {
  if (mode == FScreenMode) return;
  // Before Initialize the mode is only recorded; Initialize applies it.
  if (!FInitialized) {
    FScreenMode = mode;
    return;
  }
  int x, y;
  GetGamePos(x, y);
  FScreenMode = mode;
  ApplyScreenMode();
  SetGamePos(x, y);
  ResetFrameTiming();
}

void TNimbusDraw::SetScreenZoom(bool zoom) {
  if (zoom == FScreenZoom) return;
  FScreenZoom = zoom;
  if (!FInitialized) return;
  // Unlike SetScreenMode, this neither calls OnModeChange nor moves the mouse.
  OutputRect = plat::Current().ApplyScreenMode(FScreenMode == smFullScreen, FScreenZoom);
  ResetFrameTiming();
}

void TNimbusDraw::SetLowResolution(bool value) {
  FLowResolution = value;
  if (FInitialized && FScreenMode == smFullScreen) ApplyScreenMode();
}

void TNimbusDraw::SetUseMovie(bool value) { FUseMovie = value; }

void TNimbusDraw::ProcessMessages() {
  if (!plat::Current().ProcessMessages()) Abort();
}

void TNimbusDraw::CheckClose() {
  if (plat::Current().PollClose()) Abort();
}

void TNimbusDraw::Abort() {
  // FClosed makes OnCloseQuery and Closing run once, but every call still throws.
  if (!FClosed) {
    FClosed = true;
    if (OnCloseQuery) OnCloseQuery();
    Closing();
  }
  throw ENimbusDrawAbort();
}

void TNimbusDraw::Closing() {
  if (FInitialized) plat::Current().SetScreenSaverEnabled(true);
}

int TNimbusDraw::LagFrames() {
  // For example, with ScheduleBase 1000, ScheduleCount 3, a 50 ms interval and Elapsed 1300, the
  // loop is 150 ms behind, which is 3 frames.
  double behind = static_cast<double>(Elapsed()) - static_cast<double>(ScheduleBase) - ScheduleCount * FInterval;
  return static_cast<int>(Round(behind / FInterval));
}

void TNimbusDraw::ResetFrameTiming() {
  ScheduleBase = Elapsed();
  ScheduleCount = 0;
}

void TNimbusDraw::WaitFrame() {
  plat::Platform& p = plat::Current();
  p.FrameWaited();
  for (;;) {
    p.Sleep(1);
    // A lag beyond FMaxLag restarts the schedule instead of rushing frames to catch up.
    if (LagFrames() > FMaxLag) ResetFrameTiming();
    const uint32_t t0 = Elapsed();
    // One sleep to the due time and one pump, instead of spinning on the
    // messages; the pump may restart the schedule (a mode key), hence the loop.
    for (;;) {
      const double due = static_cast<double>(ScheduleBase) + ScheduleCount * FInterval;
      p.SleepPast(FClockBase, due);
      ProcessMessages();
      if (static_cast<double>(Elapsed()) > due) break;
    }
    // After FFrameRate frames the base moves on by one whole second, so rounding in ScheduleCount
    // * FInterval never builds up.
    if (++ScheduleCount >= FFrameRate) {
      ScheduleBase += 1000;
      ScheduleCount = 0;
    }
    // A wait longer than two intervals, such as a long message, also restarts the schedule.
    if (static_cast<double>(Elapsed()) > t0 + 2 * FInterval) ResetFrameTiming();
    // The method returns only at a colour depth above 15 with the application active; otherwise it
    // blocks for a message and restarts the schedule.
    if (ColorDepth() > 15 && p.Active()) return;
    // Stand still while the application is inactive.
    p.WaitMessage();
    ResetFrameTiming();
  }
}

void TNimbusDraw::Present() {
  if (!Board) return;
  plat::Platform& p = plat::Current();
  if (FScreenMode == smFullScreen || ColorDepth() > 15)
    p.Present(Board->Bits(), Board->Width(), Board->Height(), Board->Stride());
  ++FSecondFrames;
  // The count of frames is kept per whole second of Elapsed and published when the second changes.
  uint32_t second = Elapsed() / 1000;
  if (second != FSecond) {
    FLastSecondFrames = FSecondFrames;
    FSecondFrames = 0;
    FSecond = second;
  }
}

void TNimbusDraw::Reset() { throw ENimbusDrawReset(); }

void TNimbusDraw::PlayMovie(const std::string& fileName, int x, int y, int width, int height) {
  if (!FUseMovie || !FMoviePlayer) return;
  FMoviePlayer(*this, fileName, x, y, width, height);
}

void TNimbusDraw::KeyDown(int vk, bool alt) {
  if (!InMain) return;
  switch (vk) {
    case plat::VK_F4:
      if (!alt) SetScreenMode(FScreenMode == smWindow ? smFullScreen : smWindow);
      break;
    case plat::VK_RETURN:
      if (alt) SetScreenMode(FScreenMode == smWindow ? smFullScreen : smWindow);
      break;
    case plat::VK_F5:
      SetScreenZoom(!FScreenZoom);
      break;
    case plat::VK_F12:
      // The throw leaves through ProcessMessages inside WaitFrame, and Idle catches it.
      Reset();
    default:
      break;
  }
}

void TNimbusDraw::Idle() {
  // Stops nested entry when OnMain pumps messages; Leave clears the flag even when an exception
  // passes.
  if (InMain) return;
  InMain = true;
  struct Leave {
    bool& flag;
    ~Leave() { flag = false; }
  } leave{InMain};
  try {
    if (OnMain) OnMain();
    WaitFrame();
  } catch (const ENimbusDrawReset&) {
    // The next pass enters OnMain afresh, which resets the game.
  }
}

int TNimbusDraw::Run() {
  for (;;) {
    try {
      ProcessMessages();
      Idle();
    } catch (const ENimbusDrawAbort&) {
      return 0;
    } catch (const ENimbusDrawReset&) {
      // A reset raised outside the frame loop: the next pass starts afresh.
    } catch (...) {
      return HandleException(std::current_exception());
    }
  }
}

int TNimbusDraw::HandleException(std::exception_ptr error) {
  std::string message;
  bool silent = false;
  try {
    // The catch clauses are tried in order, so ENimbusDrawAbort stays silent with status 0 and
    // every other kind gets a message.
    std::rethrow_exception(error);
  } catch (const ENimbusDrawAbort&) {
    return 0;
  } catch (const EAbort&) {
    silent = true;
  } catch (const EOutOfMemory&) {
    message = "Out of memory";
  } catch (const std::bad_alloc&) {
    message = "Out of memory";
  } catch (const Exception& e) {
    message = e.Message();
  } catch (const std::exception& e) {
    message = e.what();
  } catch (const ENimbusDrawReset&) {
    message = "Reset outside the game loop";
  } catch (...) {
    message = "Unknown exception";
  }
  if (!silent) {
    // The message must be seen: leave full screen first.
    try {
      // A failure to leave full screen is ignored so that the message box still appears.
      if (FInitialized && FScreenMode == smFullScreen) SetScreenMode(smWindow);
    } catch (...) {
    }
    plat::Current().MessageBox(ApplicationTitle, message);
  }
  return 1;
}
