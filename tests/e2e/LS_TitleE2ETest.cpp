// The real program, headless, from the title with "TestPlay HideTitle".
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "data/DataBaseObj.h"
#include "data/LD_Map.h"
#include "data/LD_MapTree.h"
#include "media/NimbusPng.h"
#include "media/PictureFormats.h"
#include "tests/support/TempFolder.h"
#include "tests/world/SystemSkin.h"

namespace fs = std::filesystem;

namespace {

// Builds a game folder under a temporary root and runs the program on it headless; each test calls
// WriteGame before Run.
class TitleEndToEnd : public ::testing::Test {
 protected:
  // The program is started through a link inside Game, and Game/System must exist before WriteGame
  // writes the skin picture into it.
  void SetUp() override {
    fs::create_directories(Game / "System");
    fs::create_symlink(VELMOR_EXE_PATH, Game / "VELMOR");
  }
  void WriteGame() {
    // One empty map with the party's start on it, for the new game.
    TGmxMapTree tree;
    tree.GetOrCreate(1).Name = "Start";
    tree.Order.push_back(1);
    tree.StartPosition.Map[0] = 1;
    tree.SaveToFile((Game / "VELMOR.gmt").string());
    TGmxMap map;
    map.SetId(1);
    map.SaveToFile((Game / MapFileName(1)).string());
    TGmxDataBase db;
    // The first test looks for the letters 'e', 'o' and 'u' of these three terms in the command
    // window's three rows.
    DbVocabulary->SetTerm(114, "$N$e$w$G");
    DbVocabulary->SetTerm(115, "$C$o$n$t");
    DbVocabulary->SetTerm(117, "$Q$u");
    // Names System/Skin.png, which the end of WriteGame writes.
    DbSystem->SystemGraphic = "Skin";
    db.SaveToFile((Game / "VELMOR.gdb").string());
    std::ofstream(Game / "VELMOR.ini") << "[VELMOR]\nFullPackageFlag=1\nGameTitle=Title\n";
    // The System picture: the test skin as an 8-bit PNG.
    TGmxSystemGraphic skinned;
    skin::Build(skinned);
    TBitmap bitmap;
    bitmap.SetPixelFormat(pf8bit);
    // The 8-bit picture holds one byte per pixel, so each 160-pixel row is copied as 160 bytes.
    // The palette is carried over so that each index keeps its colour.
    bitmap.SetSize(160, 80);
    for (int y = 0; y < 80; ++y) std::copy_n(skinned.System.ScanLine(y), 160, bitmap.ScanLine(y));
    bitmap.Palette = skinned.System.Palette;
    std::vector<uint8_t> png;
    WritePng(bitmap, png);
    std::ofstream(Game / "System" / "Skin.png", std::ios::binary)
        .write(reinterpret_cast<const char*>(png.data()), std::streamsize(png.size()));
  }
  // The caller's automation variables are cleared so that only `env` sets them, and the
  // configuration goes inside the temporary root. Returns the exit status, or -1 when the program
  // did not exit normally, and keeps stderr in Err.
  int Run(const std::string& env, const std::string& args) {
    std::string cmd = "cd '" + Root.string() + "' && env -u VELMOR_INPUT -u VELMOR_FRAMES -u VELMOR_SHOTS " +
                      "VELMOR_DISPLAY=headless XDG_CONFIG_HOME='" + (Root / "config").string() + "' " + env +
                      " './Game/VELMOR' " + args + " 2>'" + (Root / "err.txt").string() + "'";
    int status = std::system(cmd.c_str());
    std::ifstream f(Root / "err.txt");
    std::stringstream ss;
    ss << f.rdbuf();
    Err = ss.str();
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }
  TTempFolder Temp{"title"};
  fs::path Root = Temp.Path(), Game = Root / "Game";
  std::string Err;
};

// Near the palette colour of the skin's index (the shot went through RGB565;
// 24-bit rows hold blue, green, red).
bool Near(const TBitmap& shot, int x, int y, int index) {
  // Each 24-bit row holds 3 bytes per pixel.
  const uint8_t* p = shot.ScanLine(y) + 3 * x;
  // The skin's palette colour for an index; for example, index 10 gives blue 70, green 245 and red
  // 10. The tolerance of 7 covers the low bits that RGB565 drops from each channel.
  const int want[3] = {index * 7 % 256, 255 - index, index};  // BGR
  for (int c = 0; c < 3; ++c)
    if (std::abs(int(p[c]) - want[c]) > 7) return false;
  return true;
}

TEST_F(TitleEndToEnd, HiddenTitleShowsTheCommandWindowAtY88) {
  WriteGame();
  fs::create_directories(Root / "shots");
  const int rc = Run("VELMOR_FRAMES=60 VELMOR_SEED=3 VELMOR_SHOTS=shots VELMOR_SHOT_AT=50", "TestPlay HideTitle Window");
  ASSERT_EQ(rc, 0) << Err;
  TBitmap shot;
  LoadGraphicFile(shot, (Root / "shots" / "frame-000050.png").string());
  ASSERT_EQ(shot.Width(), 320);
  ASSERT_EQ(shot.PixelFormat(), pf24bit);
  // Window (128, 88, 64, 64): its four corners, on the background colour.
  EXPECT_TRUE(Near(shot, 129, 89, skin::kCorner));
  EXPECT_TRUE(Near(shot, 190, 89, skin::kCorner));
  EXPECT_TRUE(Near(shot, 129, 150, skin::kCorner));
  EXPECT_TRUE(Near(shot, 190, 150, skin::kCorner));
  EXPECT_TRUE(Near(shot, 127, 89, skin::kBackgroundColour));
  EXPECT_TRUE(Near(shot, 10, 10, skin::kBackgroundColour));
  EXPECT_TRUE(Near(shot, 192, 100, skin::kBackgroundColour));
  // The terms at (8, 8), (8, 24), (8, 40); continue disabled (colour 3).
  TGmxSystemGraphic g;
  // Renders the letter into a 12 by 12 board and requires every lit pixel of it, placed at the
  // window's origin (128, 88) plus the offsets and 2 rows down, to be near the colour. A glyph
  // with no lit pixel counts as a miss.
  auto inkOf = [&](char letter, int wx, int wy, int colourIndex) {
    g.RenderGlyph("", letter);
    int hits = 0, lit = 0;
    for (int i = 0; i < 12; ++i)
      for (int j = 0; j < 12; ++j)
        if (g.GlyphBoard()[i * 12 + j]) {
          ++lit;
          hits += Near(shot, 128 + wx + j, 88 + wy + i + 2, colourIndex);
        }
    return lit > 0 && hits == lit;
  };
  EXPECT_TRUE(inkOf('e', 20, 8, skin::kTextColour0 + 0));
  EXPECT_TRUE(inkOf('o', 20, 24, skin::kTextColour0 + 3));
  EXPECT_TRUE(inkOf('u', 20, 40, skin::kTextColour0 + 0));
}

TEST_F(TitleEndToEnd, DecisionOnNewGameLeavesTheTitle) {
  WriteGame();
  fs::create_directories(Root / "shots");
  // Return goes down at frame 55, after the shot at frame 50, and up at frame 57. The shot at
  // frame 150 then shows what follows the title.
  std::ofstream(Root / "input.txt") << "55 down Return\n57 up Return\n";
  const int rc = Run("VELMOR_FRAMES=160 VELMOR_SEED=3 VELMOR_INPUT=input.txt VELMOR_SHOTS=shots VELMOR_SHOT_AT=50,150",
                     "TestPlay HideTitle Window");
  ASSERT_EQ(rc, 0) << Err;
  TBitmap before, after;
  LoadGraphicFile(before, (Root / "shots" / "frame-000050.png").string());
  LoadGraphicFile(after, (Root / "shots" / "frame-000150.png").string());
  EXPECT_TRUE(Near(before, 129, 89, skin::kCorner));
  // The title faded out and handed over to a field that has nothing to draw
  // (no tile set picture, no sprites): the screen is black.
  for (int y = 0; y < 240; y += 8)
    for (int x = 0; x < 320; x += 8) ASSERT_EQ(after.ScanLine(y)[3 * x] | after.ScanLine(y)[3 * x + 1], 0) << x << "," << y;
}

}  // namespace
