/*
 * Drives TGmxScene's screen effects against a FakeSceneHost whose board plays the screen: fades,
 * the flash, frame stepping under lag and the transitions by kind. SceneTest fills the scene's old
 * and new boards, copies the old one onto the host's board and runs Transition, while the host's
 * per-frame hook copies the board after a chosen step into a Shot. The tests then probe single
 * pixels of that Shot or count a colour in it, and FramesOf counts how many frames the host waited
 * during a call.
 */
#include "scenes/GameScenes.h"

#include <gtest/gtest.h>

#include <set>

#include "platform/SysUtils.h"
#include "data/GmxConstants.h"
#include "tests/support/FakeSceneHost.h"
#include "tests/world/WorldFixture.h"

namespace {

// Two distinct fills marking the old and the new picture; only their being different is relied on.
constexpr uint16_t kOld = 0x1111, kNew = 0xF0F0;

void Fill(TNimbusBoard& b, uint16_t colour) {
  for (int y = 0; y < b.Height(); ++y) std::fill_n(b.ScanLine(y), b.Width(), colour);
}

// A copy of the screen at one moment.
struct Shot {
  // Sized to the 320 x 240 board and shaped like one (ScanLine, Width, Height), so CountColour and
  // the probes read it the same way.
  std::vector<uint16_t> pixels = std::vector<uint16_t>(320 * 240);
  const uint16_t* ScanLine(int y) const { return pixels.data() + y * 320; }
  int Width() const { return 320; }
  int Height() const { return 240; }
};

// A scene that paints the whole screen one colour.
class SolidScene : public TGmxScene {
 public:
  using TGmxScene::TGmxScene;
  void Draw() override {
    Fill(FHost.Screen(), colour);
    ++draws;
  }
  uint16_t colour = kNew;
  int draws = 0;
};

class SceneTest : public WorldFixture {
 protected:
  void SetUp() override {
    WorldFixture::SetUp();
    host.Install();
    GameSystem->SceneNumber = scTitle;  // the zoom centres on the screen
  }
  FakeSceneHost host;
  SolidScene scene{host};

  // Frames the host advanced while run executed; a call that waits no frame gives 0.
  int FramesOf(const std::function<void()>& run) {
    const int before = host.frames;
    run();
    return host.frames - before;
  }
  // Runs a transition from an old screen to the new picture and keeps the
  // screen as it stood after step `step`.
  Shot After(bool show, int kind, int step, const std::function<void(TNimbusBoard&, TNimbusBoard&)>& paint = {}) {
    if (paint) {
      paint(scene.BoardOld, scene.BoardNew);
    } else {
      Fill(scene.BoardOld, kOld);
      Fill(scene.BoardNew, kNew);
    }
    // The host's board starts as the old picture, as a transition finds the screen.
    host.board.Draw(0, 0, scene.BoardOld, TRect{0, 0, 320, 240});
    Shot shot;
    // The host numbers frames from 1 after the reset below, so step N is copied on frame N + 1 and
    // step 0 is the picture after the first frame.
    host.onFrame = [&](int frame) {
      if (frame == step + 1) std::copy_n(host.board.Bits(), 320 * 240, shot.pixels.begin());
    };
    host.frames = 0;
    scene.Transition(show, kind);
    // The hook captures the local shot by reference, so it is cleared before the shot is returned.
    host.onFrame = nullptr;
    return shot;
  }
  static int CountColour(const Shot& b, uint16_t colour) {
    int n = 0;
    for (int y = 0; y < b.Height(); ++y)
      for (int x = 0; x < b.Width(); ++x) n += b.ScanLine(y)[x] == colour;
    return n;
  }
};

// Each fade takes ceil(100 / step) frames: step 3 needs 34, since 33 steps reach only 99, and step
// 20 needs 5; every fade must still land exactly on 100 or 0.
TEST_F(SceneTest, FadeFrameCounts) {
  const struct {
    double step;
    int frames;
  } cases[] = {{20, 5}, {10, 10}, {3, 34}, {1, 100}, {4, 25}};
  for (const auto& c : cases) {
    host.board.Brightness = 0;
    const int flushes = host.flushes;
    EXPECT_EQ(FramesOf([&] { scene.FadeIn(c.step); }), c.frames) << c.step;
    EXPECT_EQ(host.board.Brightness, 100);
    EXPECT_EQ(host.flushes, flushes + 1);
    EXPECT_EQ(FramesOf([&] { scene.FadeOut(c.step); }), c.frames) << c.step;
    EXPECT_EQ(host.board.Brightness, 0);
  }
  // Already there: no frame, but still drawn, presented and flushed.
  host.board.Brightness = 100;
  const int presents = host.presents;
  EXPECT_EQ(FramesOf([&] { scene.FadeIn(3); }), 0);
  EXPECT_EQ(host.presents, presents + 1);
  // A step that would never arrive does not hang.
  host.board.Brightness = 40;
  EXPECT_EQ(FramesOf([&] { scene.FadeIn(0); }), 0);
  EXPECT_EQ(host.board.Brightness, 100);
}

// The levels show two pulses of ten frames, each starting at 200 and falling 10 a frame to 110
// (200 - 9 x 10), with the brightness put back to 100 afterwards.
TEST_F(SceneTest, FlashTakesTwentyFramesFromWhite) {
  std::vector<int> levels;
  host.onFrame = [&](int) { levels.push_back(host.board.Brightness); };
  EXPECT_EQ(FramesOf([&] { scene.Flash(); }), 20);
  EXPECT_EQ(levels.front(), 200);
  EXPECT_EQ(levels[9], 110);
  EXPECT_EQ(levels[10], 200);
  EXPECT_EQ(host.board.Brightness, 100);
}

TEST_F(SceneTest, FrameStepSkipsDrawingWhileLagging) {
  host.lag = 10;  // MaxLag 20: drawing stops at 10
  scene.FrameStep();
  EXPECT_EQ(scene.draws, 0);
  host.lag = 9;
  scene.FrameStep();
  EXPECT_EQ(scene.draws, 1);
  EXPECT_EQ(host.frames, 2);
}

TEST_F(SceneTest, TransitionFrameCounts) {
  for (int kind = 0; kind <= 21; ++kind) {
    for (bool show : {true, false}) {
      host.board.Brightness = 100;
      const int frames = FramesOf([&] { scene.Transition(show, kind); });
      // Most kinds run steps 0 to 40, one frame each; kind 19 runs none.
      int expected = 41;
      if (kind == 19) expected = 0;
      if (kind == 0) expected = show ? 41 : 34;  // cross-fade at full brightness; fade out by 3
      EXPECT_EQ(frames, expected) << "kind " << kind << " show " << show;
    }
  }
}

// At full brightness kind 0 cross-fades over 41 frames; from black it fades in over 34; kind 19
// puts the new picture up at once and still restores full brightness.
TEST_F(SceneTest, ShowScreenFadesOrCrossFades) {
  Fill(host.board, kOld);
  host.board.Brightness = 100;
  EXPECT_EQ(FramesOf([&] { scene.ShowScreen(0); }), 41);  // cross-fade
  EXPECT_EQ(host.board.ScanLine(100)[100], kNew);
  host.board.Brightness = 0;
  EXPECT_EQ(FramesOf([&] { scene.ShowScreen(0); }), 34);
  EXPECT_EQ(host.board.Brightness, 100);
  host.board.Brightness = 0;
  EXPECT_EQ(FramesOf([&] { scene.ShowScreen(19); }), 0);
  EXPECT_EQ(host.board.Brightness, 100);
  EXPECT_EQ(host.board.ScanLine(0)[0], kNew);
}

TEST_F(SceneTest, EraseScreenAlwaysEndsAtBrightnessZero) {
  for (int kind : {0, 1, 9, 16, 19, 20}) {
    host.board.Brightness = 100;
    scene.EraseScreen(kind);
    EXPECT_EQ(host.board.Brightness, 0) << kind;
  }
}

TEST_F(SceneTest, CrossFadeBlendsPerChannel) {
  // Step 20: l = 256 - 128 = 128.
  Shot shot = After(true, 0, 20, [](TNimbusBoard& o, TNimbusBoard& n) {
    Fill(o, uint16_t(31 << 11));
    Fill(n, uint16_t(63 << 5 | 31));
  });
  const uint16_t p = shot.ScanLine(5)[5];
  // Each channel is (weight x value) >> 8; the old picture has only red and the new only green and
  // blue, so red gives 128 x 31 >> 8 = 15 and green 129 x 63 >> 8 = 31, which shows the new
  // picture's weight here is 129.
  EXPECT_EQ(p >> 11, (128 * 31) >> 8);
  EXPECT_EQ((p >> 5) & 63, (129 * 63) >> 8);
  EXPECT_EQ(p & 31, (129 * 31) >> 8);
}

TEST_F(SceneTest, DissolveCoversOneHundredTwentyCellsAStep) {
  RandSeed(1234);
  for (int kind : {1, 2, 3}) {
    // 320 x 240 / 16 = 4800 cells at 120 a step: 1920 pixels after step 0, 19200 after step 9, and
    // the whole screen by step 40.
    EXPECT_EQ(CountColour(After(true, kind, 0), kNew), 120 * 16) << kind;
    EXPECT_EQ(CountColour(After(true, kind, 9), kNew), 1200 * 16) << kind;
    EXPECT_EQ(CountColour(After(true, kind, 40), kNew), 320 * 240) << kind;
  }
  // Downward: the first step lies in the top sixth plus the shuffle band.
  Shot down = After(true, 2, 0);
  for (int y = 120; y < 240; ++y) ASSERT_EQ(down.ScanLine(y)[0], kOld);
}

TEST_F(SceneTest, PiecewiseKindsCharacteristicPixels) {
  struct Probe {
    int x, y;
    uint16_t colour;
  };
  const struct {
    int kind;
    bool show;
    int step;
    std::vector<Probe> probes;
  } cases[] = {
      {4, true, 0, {{0, 7, kNew}, {0, 15, kNew}, {0, 6, kOld}, {0, 8, kOld}}},
      {4, true, 5, {{0, 6, kNew}, {0, 5, kOld}}},
      {4, false, 0, {{0, 0, kNew}, {0, 8, kNew}, {0, 1, kOld}}},
      {5, true, 0, {{0, 2, kNew}, {0, 3, kOld}, {0, 237, kNew}, {0, 236, kOld}}},
      {5, true, 2, {{0, 12, kNew}, {0, 15, kOld}, {0, 225, kNew}}},
      {6, true, 0, {{3, 0, kNew}, {4, 0, kOld}, {316, 0, kNew}, {315, 0, kOld}}},
      {7, true, 1, {{100, 3, kNew}, {100, 6, kOld}, {100, 237, kNew}, {4, 100, kNew}, {8, 100, kOld}, {316, 100, kNew}}},
      {8, true, 10, {{120, 90, kNew}, {199, 149, kNew}, {119, 90, kOld}, {200, 90, kOld}, {120, 89, kOld}}},
  };
  // For kind 8 at step 10 the new picture fills 120..199 by 90..149: a centred box 320 x 10 / 40 =
  // 80 wide and 240 x 10 / 40 = 60 high.
  for (const auto& c : cases) {
    Shot shot = After(c.show, c.kind, c.step);
    for (const Probe& p : c.probes)
      EXPECT_EQ(shot.ScanLine(p.y)[p.x], p.colour) << "kind " << c.kind << " step " << c.step << " at " << p.x << "," << p.y;
  }
}

TEST_F(SceneTest, ScrollKindsMoveBothPictures) {
  // Each pixel holds its source row, with the top bit set in the new picture, so one read pixel
  // tells which picture and which row it came from.
  auto rows = [](TNimbusBoard& o, TNimbusBoard& n) {
    for (int y = 0; y < 240; ++y) {
      std::fill_n(o.ScanLine(y), 320, uint16_t(y));
      std::fill_n(n.ScanLine(y), 320, uint16_t(0x8000 | y));
    }
  };
  auto columns = [](TNimbusBoard& o, TNimbusBoard& n) {
    for (int y = 0; y < 240; ++y)
      for (int x = 0; x < 320; ++x) {
        o.ScanLine(y)[x] = uint16_t(x);
        n.ScanLine(y)[x] = uint16_t(0x8000 | x);
      }
  };
  // Step 10 of the upward scroll moves both pictures 60 rows, 6 a step: screen row 0 shows old row
  // 60, row 179 old row 239, and the new picture begins at row 180.
  Shot up = After(true, 9, 10, rows);
  EXPECT_EQ(up.ScanLine(0)[0], 60);
  EXPECT_EQ(up.ScanLine(179)[0], 239);
  EXPECT_EQ(up.ScanLine(180)[0], 0x8000);
  Shot down = After(true, 10, 10, rows);
  EXPECT_EQ(down.ScanLine(0)[0], 0x8000 | 180);
  EXPECT_EQ(down.ScanLine(60)[0], 0);
  // Sideways kinds move 8 columns a step, 80 at step 10; going left the new picture enters at
  // column 240, going right it fills columns 0 to 79 with its columns 240 to 319.
  Shot left = After(true, 11, 10, columns);
  EXPECT_EQ(left.ScanLine(0)[0], 80);
  EXPECT_EQ(left.ScanLine(0)[240], 0x8000);
  Shot right = After(true, 12, 10, columns);
  EXPECT_EQ(right.ScanLine(0)[0], 0x8000 | 240);
  EXPECT_EQ(right.ScanLine(0)[80], 0);
  // Split, hide: the old halves part by 3 rows a step and the new shows between.
  Shot split = After(false, 13, 10, rows);
  EXPECT_EQ(split.ScanLine(0)[0], 30);
  EXPECT_EQ(split.ScanLine(100)[0], 0x8000 | 100);
  EXPECT_EQ(split.ScanLine(150)[0], 120);
  // Quarters, show: the new top-left quarter slides in from the corner.
  Shot quarters = After(true, 15, 10, columns);
  // At step 10 the quarter's columns 120 to 159 show at screen columns 0 to 39.
  EXPECT_EQ(quarters.ScanLine(0)[0], 0x8000 | 120);
  EXPECT_EQ(quarters.ScanLine(0)[39], 0x8000 | 159);
}

TEST_F(SceneTest, ZoomFromAnEmptySourceDrawsNothing) {
  // At step 0 the zoom's source rectangle is empty, so the old picture is left whole.
  Shot first = After(true, 16, 0);
  EXPECT_EQ(CountColour(first, kOld), 320 * 240);
  Shot later = After(true, 16, 20);
  EXPECT_EQ(CountColour(later, kNew), 320 * 240);
  // Hide at step 40 takes a 0x0 rectangle of the old picture: nothing drawn
  // over what step 39 left.
  Shot last = After(false, 16, 40);
  EXPECT_EQ(CountColour(last, kOld), 320 * 240);
}

TEST_F(SceneTest, WaveShiftsRowsAndBlanksTheRest) {
  Shot shot = After(false, 18, 40, [](TNimbusBoard& o, TNimbusBoard& n) {
    Fill(o, kOld);
    Fill(n, 0);
  });
  // Amplitude 41: row 0 shifts by trunc(sin(656 mod 256 = 144) * 82).
  const int s = int(Trunc(NimbusSin(16 * 41) * 82));
  ASSERT_NE(s, 0);
  // The blank edge lies on the side the row moved away from, so each branch checks the last blank
  // pixel and the first shifted one.
  if (s < 0) {
    EXPECT_EQ(shot.ScanLine(0)[-s - 1], 0);
    EXPECT_EQ(shot.ScanLine(0)[-s], kOld);
  } else {
    EXPECT_EQ(shot.ScanLine(0)[319 - s + 1], 0);
    EXPECT_EQ(shot.ScanLine(0)[319 - s], kOld);
  }
}

TEST_F(SceneTest, MosaicBlocksRepeatOnePixel) {
  RandSeed(7);
  Shot shot = After(false, 17, 9, [](TNimbusBoard& o, TNimbusBoard&) {
    for (int y = 0; y < 240; ++y)
      for (int x = 0; x < 320; ++x) o.ScanLine(y)[x] = uint16_t(y * 320 + x);
  });
  // Size 10: only a few distinct columns per row.
  std::set<uint16_t> seen(shot.ScanLine(120), shot.ScanLine(120) + 320);
  // Every old pixel along row 120 is unique, so distinct values count blocks: 320 / 10 = 32, with
  // one either side allowed for partial blocks at the edges.
  EXPECT_LE(seen.size(), 33u);
  EXPECT_GE(seen.size(), 31u);
}

TEST_F(SceneTest, KindsBeyondTheTableKeepThePicture) {
  // Kind 20 has no pattern of its own: even after the last step the old picture is untouched.
  Shot shot = After(true, 20, 40);
  EXPECT_EQ(CountColour(shot, kOld), 320 * 240);
}

}  // namespace
