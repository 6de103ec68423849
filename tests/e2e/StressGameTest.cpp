// The stress game the timing runs play: the busy map reached from a new game,
// its pictures, rain and tint on screen, a time for every frame.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <string>

#include "tests/e2e/DemoGame.h"

namespace {

int MakeStress(const fs::path& game, const std::string& args) {
  const std::string cmd = std::string(VELMOR_BINARY_DIR) + "/MakeStress '" + game.string() + "' " + args + " > /dev/null 2>&1";
  const int status = std::system(cmd.c_str());
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Grass under the blue tint: blue at least green, little red (the untinted
// grass is plainly green). Pixels are blue, green, red.
bool TintedGrass(const uint8_t* p) { return p[2] < 70 && p[0] >= p[1] && p[1] > 60; }
// The letters' light paper, tinted.
bool Paper(const uint8_t* p) { return p[2] > 190 && p[1] > 140 && p[0] > 110 && p[2] > p[0]; }

}  // namespace

TEST(StressGame, TheBusyMapShowsPicturesAndTintAndTimesEveryFrame) {
  const fs::path game = fs::temp_directory_path() / ("velmor-busy-" + std::to_string(::getpid()));
  fs::remove_all(game);
  ASSERT_EQ(MakeStress(game, "100 busy"), 0);
  ASSERT_EQ(PlayDemo(game, "run", Key(40, "Return"), "VELMOR_FRAMES=300 VELMOR_SHOT_AT=299 VELMOR_FRAME_TIMES=times.txt"), 0);
  const Shot shot = ShotAt(game / "run", 299);
  EXPECT_GT(Count(shot, 0, 0, shot.W, shot.H, TintedGrass), shot.W * shot.H / 3);
  EXPECT_GT(Count(shot, 0, 0, shot.W, shot.H, Paper), 3000);
  std::ifstream times(game / "run" / "times.txt");
  int frames = 0;
  for (long us; times >> us; ++frames) EXPECT_GE(us, 0);
  EXPECT_NEAR(frames, 300, 1);  // the closing frame may go untimed
  fs::remove_all(game);
}

// The README's timing run played as it says: the frame count, the keys and
// the command of its example; the file holds the lines it says to read, the
// field's first frame and the busy screen's pictures come on the lines it
// names, and the reading starts after both.
TEST(StressGame, TheReadmesTimingRunIsAsItSays) {
  const std::string readme = Readme();
  std::string script = Between(readme, "printf '", "' > keys.txt");
  for (size_t n; (n = script.find("\\n")) != std::string::npos;) script.replace(n, 2, "\n");
  const std::string command = Between(readme, "demo/VELMOR ", "\n");
  const size_t said = readme.find("VELMOR_FRAME_TIMES=times.txt`, and read lines");
  ASSERT_NE(said, std::string::npos);
  const int frames = NumberAfter(readme, "VELMOR_FRAMES=", readme.rfind("VELMOR_FRAMES=", said));
  const int from = NumberAfter(readme, "read lines ", said), to = NumberAfter(readme, " to ", said);
  const int field = NumberAfter(readme, "first work is on line ", said);
  const int pictures = NumberAfter(readme, "pictures load on line ", said);
  ASSERT_FALSE(script.empty() || command.empty());
  ASSERT_TRUE(frames > 0 && from > 0 && to > 0 && field > 0 && pictures > 0);

  const fs::path game = fs::temp_directory_path() / ("velmor-timing-" + std::to_string(::getpid()));
  fs::remove_all(game);
  ASSERT_EQ(MakeStress(game, "100 busy"), 0);
  // Line k is the work of frame k + 1.
  const std::string shots = std::to_string(field) + "," + std::to_string(field + 1) + "," + std::to_string(pictures) +
                            "," + std::to_string(pictures + 1);
  ASSERT_EQ(PlayDemo(game, "run", script,
                     "VELMOR_FRAMES=" + std::to_string(frames) + " VELMOR_FRAME_TIMES=times.txt VELMOR_SHOT_AT=" + shots,
                     command),
            0);
  std::ifstream times(game / "run" / "times.txt");
  int lines = 0;
  for (long us; times >> us;) ++lines;
  EXPECT_EQ(lines, to);
  EXPECT_EQ(to, frames - 1);
  const fs::path run = game / "run";
  EXPECT_TRUE(IsBlack(ShotAt(run, field)));
  EXPECT_FALSE(IsBlack(ShotAt(run, field + 1))) << "the field fades in";
  EXPECT_LT(Count(ShotAt(run, pictures), 0, 0, 320, 240, Paper), 500);  // the walkers' faces
  EXPECT_GT(Count(ShotAt(run, pictures + 1), 0, 0, 320, 240, Paper), 3000);
  EXPECT_GT(from, pictures);
  fs::remove_all(game);
}

TEST(StressGame, ABadCommandLineIsRefused) {
  const fs::path game = fs::temp_directory_path() / ("velmor-stress-bad-" + std::to_string(::getpid()));
  for (const char* args : {"", "1x", "-1", "5001", "10 bus", "10 busy more", "10 99", "10 501", "10 200 busy",
                           "10 busy 200 300"}) {
    EXPECT_EQ(MakeStress(game, args), 2) << args;
    EXPECT_FALSE(fs::exists(game)) << args;
  }
}
