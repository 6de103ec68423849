// Tile-set graphic, sprite cache and panorama, drawn onto boards and checked
// pixel by pixel against pictures whose every cell says where it came from.
#include <gtest/gtest.h>

#include <filesystem>

#include "data/LD_ChipSet.h"
#include "data/RuntimeData.h"
#include "world/GR_CharSet.h"
#include "world/GR_ChipSet.h"
#include "world/LGD_Panorama.h"
#include "tests/support/TempFolder.h"
#include "tests/support/TestPictures.h"

namespace fs = std::filesystem;

namespace {

// A temporary game folder holding pictures made by the test.
class GameFolderScope {
 public:
  GameFolderScope() { SetGameFolder(Dir.string() + "/"); }
  // Writes an 8-bit PNG whose palette entry i is (i, i, i).
  void Write(const std::string& folder, const std::string& name, const TBitmap& bitmap) {
    test::WritePictureFile(Dir / folder / (name + ".png"), bitmap);
  }
  TTempFolder Folder{"caches"};
  const fs::path& Dir = Folder.Path();
};

using test::Grey565;
using test::GreyPicture;

// A panorama without a running map: the map's view stays at the origin.
struct TestPanorama : TGmxgPanorama {
  TestPanorama() { MapScroll = [](int32_t& x, int32_t& y) { x = y = 0; }; }
};

// Each 8x8 quarter of the tile set is filled with a value naming it, so a
// drawn pixel tells which quarter it came from.
uint8_t QuarterCode(int qx, int qy) { return uint8_t(1 + (qx * 7 + qy * 13) % 250); }

TBitmap CodedChipSet() {
  TBitmap b = GreyPicture(480, 256);
  for (int y = 0; y < 256; ++y)
    for (int x = 0; x < 480; ++x) b.ScanLine(y)[x] = QuarterCode(x / 8, y / 8);
  return b;
}

uint16_t Px(const TNimbusBoard& board, int x, int y) { return board.ScanLine(y)[x]; }

}  // namespace

TEST(ChipSetGraphic, WaterFramesFollowOrderAndSpeed) {
  TGmxChipSetGraphic g;
  TGmxChipSetItem record;
  g.SetChipSet(&record);
  struct Case {
    int order, speed;
    uint32_t counter;
    int frame;
  } cases[] = {{0, 0, 0, 0},  {0, 0, 23, 0},  {0, 0, 24, 1}, {0, 0, 48, 2}, {0, 0, 72, 1},
               {0, 0, 96, 0}, {1, 0, 72, 0},  {1, 0, 48, 2}, {0, 1, 12, 1}, {1, 1, 36, 0}};
  for (const Case& c : cases) {
    record.WaterOrder = c.order;
    record.WaterSpeed = c.speed;
    EXPECT_EQ(g.WaterFrame(c.counter), c.frame) << c.order << " " << c.speed << " " << c.counter;
  }
}

TEST(ChipSetGraphic, DrawsCellsFromTheirPlaces) {
  GameFolderScope game;
  game.Write("ChipSet", "coded", CodedChipSet());
  TGmxChipSetItem record;
  record.Graphic = "CODED";  // letter case differs from the file
  TGmxChipSetGraphic g;
  g.SetChipSet(&record);
  TNimbusBoard board;
  board.SetSize(64, 64);

  // Lower tile 5000 (kind 18) is the cell at (192, 0); upper 10000 at (288, 128).
  g.DrawTile(board, 0, 0, 16, 5000, 0);
  EXPECT_EQ(Px(board, 0, 0), Grey565(QuarterCode(192 / 8, 0)));
  EXPECT_EQ(Px(board, 15, 15), Grey565(QuarterCode(200 / 8, 1)));
  g.DrawTile(board, 16, 0, 16, 10000, 0);
  EXPECT_EQ(Px(board, 16, 0), Grey565(QuarterCode(288 / 8, 128 / 8)));
  // Lower tile 5143 is the last lower cell: n = 143 -> (288 + 5*16, 7*16).
  g.DrawTile(board, 32, 0, 16, 5143, 0);
  EXPECT_EQ(Px(board, 32, 0), Grey565(QuarterCode((288 + 80) / 8, 112 / 8)));

  // Animated tile 3050 (kind 4) at (64, 64), moving down 16 px every 6 frames.
  g.DrawTile(board, 0, 16, 16, 3050, 13);
  EXPECT_EQ(Px(board, 0, 16), Grey565(QuarterCode(64 / 8, (64 + 32) / 8)));

  // Autotile shape 0 (no neighbour differs) is the centre cell of the frame:
  // kind 6's block at (0, 128), frame cell (1, 1) at quarters (2, 2+2).
  g.DrawTile(board, 16, 16, 16, 4000, 0);
  EXPECT_EQ(Px(board, 16, 16), Grey565(QuarterCode(2, 16 + 4)));
  EXPECT_EQ(Px(board, 31, 31), Grey565(QuarterCode(3, 16 + 5)));

  // Shape 1 (only the up-left corner differs): the top-left quarter is the
  // inner-corner piece (4, 0) of the block, the others stay centre quarters.
  g.DrawTile(board, 32, 16, 16, 4001, 0);
  EXPECT_EQ(Px(board, 32, 16), Grey565(QuarterCode(4, 16 + 0)));
  EXPECT_EQ(Px(board, 47, 16), Grey565(QuarterCode(3, 16 + 4)));

  // Water shape 0 at frame 0: the centre (quarter row 8); frame 1 two quarters right.
  g.DrawTile(board, 0, 32, 16, 0, 0);
  EXPECT_EQ(Px(board, 0, 32), Grey565(QuarterCode(0, 8)));
  g.DrawTile(board, 16, 32, 16, 0, 24);
  EXPECT_EQ(Px(board, 16, 32), Grey565(QuarterCode(2, 8)));
  // Kind 2's centre sits at quarter row 14.
  g.DrawTile(board, 32, 32, 16, 2000, 0);
  EXPECT_EQ(Px(board, 32, 32), Grey565(QuarterCode(0, 14)));
  // Water with every side and corner different (bits 255 = shape 46): row 0 quarters.
  g.DrawTile(board, 48, 32, 16, 46, 0);
  EXPECT_EQ(Px(board, 48, 32), Grey565(QuarterCode(0, 0)));
  EXPECT_EQ(Px(board, 63, 47), Grey565(QuarterCode(1, 1)));
  // Kind 1 takes its border quarters 48 pixels to the right.
  g.DrawTile(board, 48, 48, 16, 1046, 0);
  EXPECT_EQ(Px(board, 48, 48), Grey565(QuarterCode(6, 0)));
}

TEST(ChipSetGraphic, BadIdsDrawNothingAndMissingRecordIsAnError) {
  GameFolderScope game;
  game.Write("ChipSet", "coded", CodedChipSet());
  TGmxChipSetItem record;
  record.Graphic = "coded";
  TGmxChipSetGraphic g;
  TNimbusBoard board;
  board.SetSize(16, 16);
  EXPECT_THROW(g.DrawTile(board, 0, 0, 16, 5000, 0), EAssertionFailed);
  g.SetChipSet(&record);
  for (int id : {-1, -32768, 3150, 4600, 5144, 9999, 20000, 32767}) {
    board.Clear();
    g.DrawTile(board, 0, 0, 16, id, 0);
    EXPECT_EQ(Px(board, 0, 0), 0) << id;
    EXPECT_FALSE(g.IsTileSolid(id)) << id;
  }
  EXPECT_TRUE(g.IsTileSolid(5000));  // every pixel of the coded picture is non-zero
}

TEST(ChipSetGraphic, LinksSolidityAndNoReloadOfTheSamePicture) {
  GameFolderScope game;
  TBitmap b = GreyPicture(480, 256);
  // Autotile block of kind 7 at (48, 128): its second cell shows what kind
  // 9's first cell shows (a pattern of 5s); every other block stays 0.
  for (int y = 0; y < 16; ++y)
    for (int x = 0; x < 16; ++x) {
      b.ScanLine(128 + y)[48 + 16 + x] = 5;
      b.ScanLine(192 + y)[48 + x] = 5;
    }
  // Lower tile kind 18 solid, kind 19 empty.
  for (int y = 0; y < 16; ++y)
    for (int x = 0; x < 16; ++x) b.ScanLine(y)[192 + x] = 9;
  game.Write("ChipSet", "links", b);
  TGmxChipSetItem record;
  record.Graphic = "links";
  TGmxChipSetGraphic g;
  g.SetChipSet(&record);
  EXPECT_EQ(g.GetLinkedAutotile(7), 9);
  // Blocks whose second cell is all zeros link to the first all-zero top-left cell: kind 6.
  EXPECT_EQ(g.GetLinkedAutotile(6), 6);
  EXPECT_EQ(g.GetLinkedAutotile(3), -1);
  EXPECT_EQ(g.GetLinkedAutotile(18), -1);
  EXPECT_TRUE(g.IsTileSolid(5000));
  EXPECT_FALSE(g.IsTileSolid(5001));
  // Transparent cells draw nothing while colour 0 is skipped.
  g.SetTransparent(true);
  TNimbusBoard board;
  board.SetSize(16, 16);
  board.FillRect(Bounds(0, 0, 16, 16), 0xFFFFFF);
  const uint16_t white = Px(board, 0, 0);
  g.DrawTile(board, 0, 0, 16, 5001, 0);
  EXPECT_EQ(Px(board, 0, 0), white);

  fs::remove_all(game.Dir / "ChipSet");
  g.SetChipSet(&record);  // same name: nothing is read again
  EXPECT_EQ(g.GetLinkedAutotile(7), 9);
}

TEST(CharSetGraphic, RequireIgnoresCaseAndSweepKeepsTwenty) {
  GameFolderScope game;
  TGmxCharSetGraphic cache;
  // Missing pictures raise; the cache stays as it was.
  EXPECT_ANY_THROW(cache.Require("nobody"));
  EXPECT_EQ(cache.Count(), 0);
  for (int i = 0; i < 25; ++i) game.Write("CharSet", "hero" + std::to_string(i), GreyPicture(288, 256));
  for (int i = 0; i < 25; ++i) EXPECT_EQ(cache.Require("hero" + std::to_string(i)), i);
  EXPECT_EQ(cache.Require("HERO3"), 3);
  cache.ClearMarks();
  for (int i = 10; i < 25; ++i) cache.Require("hero" + std::to_string(i));
  cache.Sweep();
  EXPECT_EQ(cache.Count(), 19);
  EXPECT_EQ(cache.IndexOf("hero5"), -1);
  EXPECT_EQ(cache.IndexOf("hero6"), 0);

  // The last sheet is never dropped, marked or not.
  TGmxCharSetGraphic small;
  small.Require("hero1");
  small.ClearMarks();
  small.Sweep();
  EXPECT_EQ(small.Count(), 1);
}

TEST(CharSetGraphic, CellsFramesAndDepthModes) {
  GameFolderScope game;
  TBitmap b = GreyPicture(288, 256);
  for (int y = 0; y < 256; ++y)
    for (int x = 0; x < 288; ++x) b.ScanLine(y)[x] = uint8_t(1 + (x / 24) + (y / 32) * 12);
  game.Write("CharSet", "coded", b);
  TGmxCharSetGraphic cache;
  const int sheet = cache.Require("coded");
  TNimbusBoard board;
  board.SetSize(48, 48);
  // Sprite 5 (second row, column 1), direction 2, frame 3 = frame 1: cell
  // (72 + 24, 128 + 64) -> code 1 + 4 + 6*12.
  cache.DrawCharacter(board, 12, 32, sheet, 5, 2, 3, 0);
  EXPECT_EQ(Px(board, 0, 0), Grey565(uint8_t(1 + 4 + 6 * 12)));
  EXPECT_EQ(Px(board, 23, 31), Grey565(uint8_t(1 + 4 + 6 * 12)));
  // Depth mode 2: the bottom 16 rows at half opacity over a white board.
  board.FillRect(Bounds(0, 0, 48, 48), 0xFFFFFF);
  cache.DrawCharacter(board, 12, 32, sheet, 0, 0, 0, 2);
  EXPECT_EQ(Px(board, 0, 15), Grey565(1));
  EXPECT_NE(Px(board, 0, 16), Grey565(1));
  EXPECT_NE(Px(board, 0, 16), Px(board, 30, 16));  // blended, not white
  // Unknown depth modes draw nothing.
  board.FillRect(Bounds(0, 0, 48, 48), 0xFFFFFF);
  const uint16_t white = Px(board, 0, 0);
  cache.DrawCharacter(board, 12, 32, sheet, 0, 0, 0, 4);
  EXPECT_EQ(Px(board, 0, 0), white);
}

TEST(Panorama, StillLoopingAndAutoScroll) {
  GameFolderScope game;
  TBitmap b = GreyPicture(100, 80);
  for (int y = 0; y < 80; ++y)
    for (int x = 0; x < 100; ++x) b.ScanLine(y)[x] = uint8_t(1 + (x + y * 3) % 200);
  game.Write("Panorama", "sky", b);

  int32_t scrollX = 0, scrollY = 0;
  TGmxgPanorama still;
  still.MapScroll = [&](int32_t& x, int32_t& y) { x = scrollX, y = scrollY; };
  // A map the size of the screen that does not loop keeps the background at 0.
  still.Setup("sky", true, false, false, false, false, false, false, false, true, 0, 0, 20, 15);
  still.LoadImage();
  scrollX = 5000;
  still.UpdatePosition();
  EXPECT_EQ(still.X, 0);
  EXPECT_EQ(still.Y, 0);

  TestPanorama loop;
  loop.Setup("sky", true, true, true, true, false, false, false, false, true, -8, 0, 40, 30);
  loop.LoadImage();
  loop.ScrollRight(256);  // one tile of map scroll moves it 8 pixels
  EXPECT_EQ(loop.X, 256);
  loop.Update();  // speed -8: 256 more
  EXPECT_EQ(loop.X, 512);
  loop.ScrollLeft(512 + 3200);  // -3200 wraps to 0
  EXPECT_EQ(loop.X, 0);
  loop.ScrollLeft(32);
  EXPECT_EQ(loop.X, 100 * 32 - 32);
  // More than a whole picture below 0 keeps the truncating remainder.
  loop.SetX(-100 * 32 - 64);
  EXPECT_EQ(loop.X, -64);
  loop.SetY(-2 * 80 * 32 - 32);
  EXPECT_EQ(loop.Y, -32);
  loop.SetX(3 * 100 * 32 + 5);
  EXPECT_EQ(loop.X, 5);

  // Any position draws a whole piece, the repeated columns covering the wrap.
  TNimbusBoard board;
  board.SetSize(16, 16);
  loop.SetX(95 * 32);
  loop.SetY(75 * 32);
  loop.Draw(board, 0, 0, 0, 0);
  EXPECT_EQ(Px(board, 0, 0), Grey565(uint8_t(1 + (95 + 75 * 3) % 200)));
  EXPECT_EQ(Px(board, 10, 10), Grey565(uint8_t(1 + (5 + 5 * 3) % 200)));  // wrapped to (5, 5)
}

// A run of pieces drawn at once leaves the very pixels that drawing them one
// by one leaves: across the picture's wrap, pictures narrower than a piece,
// the board's edges, shaking, colour 0 and translucency.
TEST(Panorama, RunOfPiecesEqualsPieceByPiece) {
  struct Case {
    int width, height, x, y, screenX, count, shakeX, transparent, opacity;
  };
  const Case cases[] = {
      {100, 80, 0, 0, 0, 22, 0, 0, 255},          {100, 80, 95 * 32, 75 * 32, -7, 22, 0, 0, 255},
      {320, 240, 17, -40, -16, 22, 3, 0, 255},    {8, 12, 5 * 32, 3 * 32, -3, 22, 0, 0, 255},
      {100, 80, 60 * 32, 0, 5, 22, -2, 1, 255},   {100, 80, 30 * 32, 10 * 32, -9, 22, 0, 1, 128},
      {40, 20, 39 * 32, 19 * 32, 300, 4, 0, 0, 90}, {100, 80, 0, 0, 0, 0, 0, 0, 255},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(testing::Message() << "width " << k.width << " x " << k.x << " screen " << k.screenX);
    GameFolderScope game;
    TBitmap b = GreyPicture(k.width, k.height);
    for (int y = 0; y < k.height; ++y)
      for (int x = 0; x < k.width; ++x) b.ScanLine(y)[x] = uint8_t((x * 5 + y * 3) % 7 == 0 ? 0 : 1 + (x + y * 11) % 250);
    game.Write("Panorama", "sky", b);
    TestPanorama pano;
    pano.Setup("sky", true, true, true, false, false, false, false, k.transparent != 0, false, 0, 0, 40, 30);
    pano.LoadImage();
    pano.X = k.x;
    pano.Y = k.y;
    pano.Sheet.Opacity = k.opacity;
    TNimbusBoard run, pieces;
    for (TNimbusBoard* board : {&run, &pieces}) {
      board->SetSize(320, 32);
      for (int y = 0; y < 32; ++y)
        for (int x = 0; x < 320; ++x) board->ScanLine(y)[x] = uint16_t(x * 31 + y * 977);
    }
    run.Brightness = pieces.Brightness = 100;
    pano.DrawRow(run, k.screenX, 4, k.count, 1, k.shakeX);
    for (int c = 0; c < k.count; ++c) pano.Draw(pieces, k.screenX + 16 * c, 4, 1, k.shakeX);
    for (int y = 0; y < 32; ++y)
      for (int x = 0; x < 320; ++x) ASSERT_EQ(Px(run, x, y), Px(pieces, x, y)) << "at " << x << "," << y;
  }
}
