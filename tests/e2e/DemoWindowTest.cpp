// The demo in a real window, through SDL's window-less video driver, which
// saves the window's pixels at each update.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <string>
#include <vector>

#include "tests/e2e/DemoGame.h"

namespace {

// A saved window as rows of blue, green, red bytes, top row first; empty
// when the file is not a 24- or 32-bit BMP.
Shot LoadBmp(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::vector<uint8_t> b((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  auto u32 = [&](size_t at) { return uint32_t(b[at]) | uint32_t(b[at + 1]) << 8 | uint32_t(b[at + 2]) << 16 | uint32_t(b[at + 3]) << 24; };
  Shot shot;
  if (b.size() < 54 || b[0] != 'B' || b[1] != 'M') return shot;
  const uint32_t offset = u32(10);
  const int w = int(u32(18)), h = int(u32(22)), bpp = b[28] | b[29] << 8;
  if ((bpp != 24 && bpp != 32) || w <= 0 || h == 0) return shot;
  const int rows = std::abs(h), step = bpp / 8;
  const size_t stride = (size_t(w) * step + 3) / 4 * 4;
  if (b.size() < offset + stride * rows) return shot;
  shot.W = w;
  shot.H = rows;
  for (int y = 0; y < rows; ++y) {
    const uint8_t* row = b.data() + offset + stride * size_t(h > 0 ? rows - 1 - y : y);
    std::vector<uint8_t> out;
    for (int x = 0; x < w; ++x) out.insert(out.end(), row + x * step, row + x * step + 3);
    shot.Rows.push_back(std::move(out));
  }
  return shot;
}

}  // namespace

// The window shows each frame doubled, though only the rows that changed are
// sent (the title fading in, then its cursor blinking): its last picture
// before the close is the last frame, pixel for pixel.
TEST_F(DemoGame, TheWindowShowsTheFrameDoubled) {
  ASSERT_EQ(PlayDemo(Folder, "window", "",
                     "VELMOR_DISPLAY=sdl SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy SDL_VIDEO_DUMMY_SAVE_FRAMES=1 "
                     "VELMOR_FRAMES=90",
                     "TestPlay \"\" Window"),
            0);
  const fs::path run = Folder / "window";
  std::vector<fs::path> saved, shots;
  for (const auto& e : fs::directory_iterator(run))
    if (e.path().extension() == ".bmp") saved.push_back(e.path());
  for (const auto& e : fs::directory_iterator(run / "shots")) shots.push_back(e.path());
  std::sort(saved.begin(), saved.end());
  ASSERT_EQ(shots.size(), 1u);  // the exit shot
  ASSERT_GE(saved.size(), 10u);
  // The close blacks the window out after the last frame.
  EXPECT_TRUE(IsBlack(LoadBmp(saved.back())));
  const Shot window = LoadBmp(saved[saved.size() - 2]), frame = LoadShot(shots[0]);
  ASSERT_EQ(window.W, 640);
  ASSERT_EQ(window.H, 480);
  ASSERT_EQ(frame.W, 320);
  // SDL widens the frame's 5- and 6-bit channels its own way: compared as
  // the frame holds them.
  auto frameColour = [](const uint8_t* p) { return (p[2] >> 3) << 11 | (p[1] >> 2) << 5 | p[0] >> 3; };
  int differing = 0;
  for (int y = 0; y < 480; ++y)
    for (int x = 0; x < 640; ++x) differing += frameColour(window.At(x, y)) != frameColour(frame.At(x / 2, y / 2));
  EXPECT_EQ(differing, 0);
  fs::remove_all(run);
}

// What the README says of the window, played: the window's size and its
// picture's, the frame times (with a window, each frame's whole time, its
// wait included) and the audio capture (headless only).
TEST_F(DemoGame, TheReadmesWindowIsAsItSays) {
  const std::string readme = Readme();
  int size[4] = {};
  const size_t said = readme.rfind("in a ", readme.find("picture doubled"));
  ASSERT_NE(said, std::string::npos);
  ASSERT_EQ(std::sscanf(readme.c_str() + said, "in a %d\xC3\x97%d window, its %d\xC3\x97%d picture doubled", &size[0],
                        &size[1], &size[2], &size[3]),
            4);
  const std::string timesRow = Between(readme, "`VELMOR_FRAME_TIMES=FILE` |", "\n");
  ASSERT_NE(timesRow.find("with a window"), std::string::npos);
  const long about = NumberAfter(timesRow, "about ");
  ASSERT_GT(about, 0);
  const int frames = 60;
  ASSERT_EQ(PlayDemo(Folder, "readme-window", "",
                     "VELMOR_DISPLAY=sdl SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy SDL_VIDEO_DUMMY_SAVE_FRAMES=1 "
                     "VELMOR_FRAME_TIMES=times.txt VELMOR_AUDIO_CAPTURE=capture.wav VELMOR_FRAMES=" +
                         std::to_string(frames),
                     "TestPlay \"\" Window"),
            0);
  const fs::path run = Folder / "readme-window";
  fs::path saved;
  for (const auto& e : fs::directory_iterator(run))
    if (e.path().extension() == ".bmp") saved = e.path();
  ASSERT_FALSE(saved.empty());
  const Shot window = LoadBmp(saved), picture = ShotAt(run, frames);
  EXPECT_EQ(window.W, size[0]);
  EXPECT_EQ(window.H, size[1]);
  EXPECT_EQ(picture.W, size[2]);
  EXPECT_EQ(picture.H, size[3]);
  EXPECT_EQ(window.W, 2 * picture.W);

  std::ifstream lines(run / "times.txt");
  std::vector<long> us;
  for (long t; lines >> t;) us.push_back(t);
  ASSERT_EQ(us.size(), size_t(frames - 1));
  std::nth_element(us.begin(), us.begin() + long(us.size() / 2), us.end());
  const long median = us[us.size() / 2];
  EXPECT_GT(median, about * 3 / 4);
  EXPECT_LT(median, about * 3 / 2);
  EXPECT_FALSE(fs::exists(run / "capture.wav"));
  fs::remove_all(run);
}
