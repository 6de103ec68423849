#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <vector>

#include "media/NimbusDraw.h"
#include "media/NimbusSheet.h"
#include "platform/Automation.h"
#include "platform/Keys.h"
#include "tests/support/FakePlatform.h"
#include "tests/support/HeadlessScreen.h"

namespace {

// A headless backend of its own for each test: the virtual clock starts at 0.
class NimbusDrawTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string error;
    ASSERT_TRUE(Screen.Start(error)) << error;
  }
  THeadlessScreen Screen;
  std::unique_ptr<plat::Platform>& Platform = Screen.Platform;
  std::unique_ptr<TNimbusDraw>& Draw = Screen.Draw;
};

TEST_F(NimbusDrawTest, DefaultsOfAFreshComponent) {
  TNimbusDraw d(false);
  EXPECT_EQ(d.FrameRate(), 20);
  EXPECT_DOUBLE_EQ(d.FrameInterval(), 50.0);
  EXPECT_EQ(d.MaxLag(), 4);
  EXPECT_EQ(d.ScreenMode(), smFullScreen);
  EXPECT_FALSE(d.ScreenZoom());
  EXPECT_TRUE(d.LowResolution());
  EXPECT_TRUE(d.UseMovie());
  EXPECT_EQ(d.Board, nullptr);
  ASSERT_NE(Draw->Board, nullptr);
  EXPECT_EQ(Draw->Board->Width(), 320);
  EXPECT_EQ(Draw->Board->Height(), 240);
}

TEST_F(NimbusDrawTest, FrameRateAndMaxLagSetters) {
  struct { int in, rate; double interval; } rates[] = {
      {60, 60, 1000.0 / 60}, {0, 60, 1000.0 / 60}, {-5, 60, 1000.0 / 60}, {30, 30, 1000.0 / 30}, {1, 1, 1000.0}};
  for (auto c : rates) {
    Draw->SetFrameRate(c.in);
    EXPECT_EQ(Draw->FrameRate(), c.rate) << c.in;
    EXPECT_DOUBLE_EQ(Draw->FrameInterval(), c.interval) << c.in;
  }
  struct { int in, out; } lags[] = {{20, 20}, {2, 2}, {1, 1}, {0, 1}, {-3, 1}, {100, 100}};
  for (auto c : lags) {
    Draw->SetMaxLag(c.in);
    EXPECT_EQ(Draw->MaxLag(), c.out) << c.in;
  }
}

// Frame n is due at ScheduleBase + n x 1000/60; WaitFrame returns at the
// first millisecond past it (the pump advances the virtual clock by 1 ms).
TEST_F(NimbusDrawTest, DueTimesFollowTheScheduleAndRebaseEverySecond) {
  Draw->ResetFrameTiming();
  const uint32_t base = Draw->ScheduleBase;
  std::vector<uint32_t> returns;
  for (int n = 0; n < 130; ++n) {
    Draw->WaitFrame();
    returns.push_back(Draw->Elapsed() - base);
    if (n == 59) {
      EXPECT_EQ(Draw->ScheduleBase, base + 1000);
      EXPECT_EQ(Draw->ScheduleCount, 0);
    }
  }
  EXPECT_EQ(returns[0], 2u);  // due at once: the sleep and one pump
  for (int n = 1; n < 130; ++n) EXPECT_EQ(returns[n], uint32_t(n * 1000 / 60 + 1)) << "frame " << n;
  EXPECT_EQ(Draw->ScheduleBase, base + 2000);
  EXPECT_EQ(Draw->ScheduleCount, 10);
}

TEST_F(NimbusDrawTest, LagFramesRoundsHalfToEven) {
  Draw->SetFrameRate(50);  // 20 ms frames
  struct { uint32_t wait; int lag; } cases[] = {
      {0, 0}, {9, 0}, {10, 0}, {11, 1}, {30, 2}, {50, 2}, {70, 4}, {200, 10}};
  for (auto c : cases) {
    Draw->ResetFrameTiming();
    Platform->Sleep(c.wait);
    EXPECT_EQ(Draw->LagFrames(), c.lag) << c.wait;
  }
  Draw->ResetFrameTiming();
  Draw->WaitFrame();
  Draw->WaitFrame();  // now ahead of the schedule
  EXPECT_LT(Draw->LagFrames(), 0);
}

TEST_F(NimbusDrawTest, ALateFrameCatchesUpUnlessPastMaxLag) {
  // 15 frames late (below MaxLag 20): the following frames run back to back.
  Draw->ResetFrameTiming();
  Draw->WaitFrame();
  Platform->Sleep(250);
  uint32_t before = Draw->Elapsed();
  Draw->WaitFrame();
  EXPECT_EQ(Draw->Elapsed() - before, 2u);
  EXPECT_GT(Draw->LagFrames(), 10);

  // 30 frames late: the schedule restarts instead.
  Draw->ResetFrameTiming();
  Draw->WaitFrame();
  Platform->Sleep(500);
  Draw->WaitFrame();
  EXPECT_EQ(Draw->ScheduleCount, 1);
  EXPECT_EQ(Draw->Elapsed() - Draw->ScheduleBase, 1u);  // restarted after the 1 ms sleep
  before = Draw->Elapsed();
  Draw->WaitFrame();
  EXPECT_EQ(Draw->Elapsed() - Draw->ScheduleBase, 17u);
  EXPECT_LE(Draw->LagFrames(), 0);
  EXPECT_GT(Draw->Elapsed() - before, 10u);
}

TEST_F(NimbusDrawTest, ScreenKeysActOnlyInsideTheMainLoop) {
  EXPECT_NO_THROW(Draw->KeyDown(plat::VK_F12, false));
  Draw->KeyDown(plat::VK_F4, false);
  EXPECT_EQ(Draw->ScreenMode(), smWindow);

  Draw->InMain = true;
  EXPECT_THROW(Draw->KeyDown(plat::VK_F12, false), ENimbusDrawReset);
  Draw->KeyDown(plat::VK_F4, false);
  EXPECT_EQ(Draw->ScreenMode(), smFullScreen);
  Draw->KeyDown(plat::VK_F4, true);  // Alt+F4 is not the mode key
  EXPECT_EQ(Draw->ScreenMode(), smFullScreen);
  Draw->KeyDown(plat::VK_RETURN, false);
  EXPECT_EQ(Draw->ScreenMode(), smFullScreen);
  Draw->KeyDown(plat::VK_RETURN, true);
  EXPECT_EQ(Draw->ScreenMode(), smWindow);
  EXPECT_EQ(Draw->OutputRect, (plat::Rect{0, 0, 320, 240}));
  Draw->KeyDown(plat::VK_F5, false);
  EXPECT_TRUE(Draw->ScreenZoom());
  EXPECT_EQ(Draw->OutputRect, (plat::Rect{0, 0, 640, 480}));
  Draw->InMain = false;
}

TEST_F(NimbusDrawTest, ModeSwitchKeepsTheMouseOnTheSameGamePixel) {
  Draw->SetScreenZoom(false);
  Platform->SetMousePos(100, 50);
  Draw->SetScreenMode(smFullScreen);  // headless: a 640x480 desktop, frame doubled
  int x, y;
  Platform->GetMousePos(x, y);
  EXPECT_EQ(x, 200);
  EXPECT_EQ(y, 100);
  Draw->SetScreenMode(smWindow);
  Platform->GetMousePos(x, y);
  EXPECT_EQ(x, 100);
  EXPECT_EQ(y, 50);
}

TEST_F(NimbusDrawTest, IdleHandlerSwallowsResetAndClearsInMain) {
  int calls = 0;
  Draw->OnMain = [&] {
    EXPECT_TRUE(Draw->InMain);
    ++calls;
    Draw->Idle();  // no re-entry
    if (calls == 1) Draw->Reset();
    throw Exception("boom");
  };
  EXPECT_NO_THROW(Draw->Idle());
  EXPECT_FALSE(Draw->InMain);
  EXPECT_THROW(Draw->Idle(), Exception);
  EXPECT_FALSE(Draw->InMain);
  EXPECT_EQ(calls, 2);
}

TEST_F(NimbusDrawTest, RunEndsWithZeroWhenClosedAndOneAfterAnError) {
  int passes = 0;
  Draw->OnMain = [&] {
    if (++passes == 3) Platform->PostClose();
  };
  bool queried = false;
  Draw->OnCloseQuery = [&] { return queried = true; };
  EXPECT_EQ(Draw->Run(), 0);
  EXPECT_EQ(passes, 3);
  EXPECT_TRUE(queried);
}

TEST_F(NimbusDrawTest, RunRestartsOnResetAndReportsOtherErrors) {
  int passes = 0;
  Draw->ApplicationTitle = "Sin t\xEDtulo";
  Draw->SetScreenMode(smFullScreen);
  Draw->OnMain = [&] {
    ++passes;
    if (passes < 3) Draw->Reset();
    throw EReadError("broken \xE9");
  };
  testing::internal::CaptureStderr();
  EXPECT_EQ(Draw->Run(), 1);
  std::string err = testing::internal::GetCapturedStderr();
  EXPECT_EQ(passes, 3);
  EXPECT_NE(err.find("Sin t\xC3\xADtulo: broken \xC3\xA9"), std::string::npos) << err;
  EXPECT_EQ(Draw->ScreenMode(), smWindow);  // left full screen to show the message
}

TEST_F(NimbusDrawTest, ScriptedF12ReachesTheKeyHandlerInsideTheLoop) {
  const std::string script = ::testing::TempDir() + "f12.txt";
  {
    FILE* f = std::fopen(script.c_str(), "w");
    ASSERT_TRUE(f);
    std::fputs("# reset at once\n0 down F12\n", f);
    std::fclose(f);
  }
  setenv("VELMOR_INPUT", script.c_str(), 1);
  std::string error;
  auto scripted = plat::CreateHeadlessPlatform(error);
  unsetenv("VELMOR_INPUT");
  ASSERT_TRUE(scripted) << error;
  Draw.reset();
  plat::SetCurrent(scripted.get());
  {
    TNimbusDraw draw(true);
    draw.Initialize();
    draw.InMain = true;
    EXPECT_THROW(draw.ProcessMessages(), ENimbusDrawReset);
    EXPECT_LT(scripted->GetAsyncKeyState(plat::VK_F12), 0);
    EXPECT_NO_THROW(draw.ProcessMessages());  // delivered once
    draw.InMain = false;
  }
  plat::SetCurrent(Platform.get());
}

}  // namespace

namespace {

// A clock that moves on its own, as a real one does: a message pump costs a
// tenth of a millisecond, a sleep what it asks for.
class RealClockPlatform : public test::FakePlatform {
 public:
  uint32_t TimeMs() override { return static_cast<uint32_t>(FTenths / 10); }
  void Sleep(uint32_t ms) override {
    FTenths += uint64_t(ms) * 10;
    SleptTenths += uint64_t(ms) * 10;
  }
  void WaitMessage() override {
    ++Waits;
    FTenths += 1000;  // a second without events
    IsActive = true;
  }
  bool ProcessMessages() override {
    ++Pumps;
    FTenths += 1;
    return true;
  }
  // As the window's clock: one sleep to the first millisecond past due.
  void SleepPast(uint32_t sinceMs, double dueMs) override {
    const double left = dueMs - static_cast<double>(TimeMs() - sinceMs);
    if (left < 0) return;
    const uint64_t wake = (uint64_t(TimeMs()) + static_cast<uint64_t>(left) + 1) * 10;
    SleptTenths += wake - FTenths;
    FTenths = wake;
  }
  int Pumps = 0, Waits = 0;
  uint64_t SleptTenths = 0;

 private:
  uint64_t FTenths = 0;
};

}  // namespace

// The frame wait sleeps until the frame is due and pumps the messages once,
// rather than pumping in a loop, and blocks while the window has no focus.
TEST(NimbusDrawPacing, WaitsBySleepingAndBlocksWhileInactive) {
  RealClockPlatform p;
  plat::SetCurrent(&p);
  {
    TNimbusDraw draw(true);
    draw.SetFrameRate(60);
    draw.SetScreenMode(smWindow);
    draw.Initialize();
    const uint32_t base = draw.ScheduleBase;
    for (int n = 0; n < 60; ++n) {
      draw.WaitFrame();
      if (n > 0) {
        EXPECT_EQ(draw.Elapsed() - base, uint32_t(n * 1000 / 60 + 1)) << "frame " << n;
      }
    }
    EXPECT_EQ(p.Pumps, 60);
    EXPECT_GE(p.SleptTenths, 9500u);
    const uint32_t before = p.TimeMs();
    EXPECT_LE(before, 1020u);
    p.IsActive = false;
    p.Pumps = 0;
    draw.WaitFrame();
    EXPECT_EQ(p.Waits, 1);
    EXPECT_LE(p.Pumps, 10);
  }
  plat::SetCurrent(nullptr);
}
