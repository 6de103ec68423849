// Battle animation graphic, pictures and screen effects: easing, flashes,
// shakes, weather, drawing on exact pixels and saving mid-way.
#include <cmath>
#include <filesystem>
#include <functional>
#include <string>

#include "WorldFixture.h"
#include "data/DataBaseObj.h"
#include "tests/support/TestPictures.h"
#include "world/GR_Animation.h"
#include "world/LGD_Monster.h"
#include "world/LGD_Picture.h"
#include "world/LGD_Screen.h"

namespace fs = std::filesystem;

namespace {

// A palettised picture whose index i is the grey (i, i, i); `fill` gives the
// index of each pixel.
template <typename F>
void WritePicture(const fs::path& file, int w, int h, F fill) {
  TBitmap b = test::GreyPicture(w, h);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) b.ScanLine(y)[x] = fill(x, y);
  test::WritePictureFile(file, b);
}

using test::Grey565;

class EffectsTest : public WorldFixture {
 protected:
  TNimbusBoard Board;
  TGmxAnimation Animations;
  TGmxAnimation* FOldAnimations = nullptr;

  void SetUp() override {
    WorldFixture::SetUp();
    Board.SetSize(320, 240);
    Board.Clear();
    FOldAnimations = DbAnimation;
    DbAnimation = &Animations;
    Save->NewGame();
  }
  void TearDown() override {
    DbAnimation = FOldAnimations;
    WorldFixture::TearDown();
  }
  uint16_t Px(int x, int y) const { return Board.ScanLine(y)[x]; }
  int LitInRow(int y) const {
    int n = 0;
    for (int x = 0; x < 320; ++x) n += Px(x, y) != 0;
    return n;
  }
  // An animation whose picture has cell n filled with index 10 + n, with a
  // one-pixel mark of index 200 at the cell's left edge.
  TGmxAnimationItem& AddAnimation(int32_t id, int frames = 4) {
    WritePicture(Folder / "Battle" / "cells.png", 480, 96, [](int x, int) {
      return uint8_t(x % 96 == 0 ? 200 : 10 + x / 96);
    });
    TGmxAnimationItem& a = Animations.GetOrCreate(id);
    a.Graphic = "cells";
    a.Frames.SetCount(frames);
    return a;
  }
  void Reload() {
    Save->SaveSlot(1);
    Save->ResetAll();
    ASSERT_TRUE(Save->LoadSlot(1));
  }
};

// --- battle animation graphic ---------------------------------------------------------------

TEST_F(EffectsTest, TimingsSpreadFlashesAndShakesOverSixFrames) {
  TGmxAnimationItem& a = AddAnimation(1, 10);
  auto& screen = a.Timings.GetOrCreate(1);
  screen.Frame = 3;
  screen.Chunk3 = 2;
  screen.Chunk4 = 31, screen.Chunk5 = 20, screen.Chunk6 = 10, screen.Chunk7 = 31;
  screen.Chunk8 = 2;
  auto& target = a.Timings.GetOrCreate(2);
  target.Frame = 9;
  target.Chunk3 = 1;
  target.Chunk7 = 12;
  auto& early = a.Timings.GetOrCreate(3);
  early.Frame = 0;  // skipped
  early.Chunk3 = 2;
  TGmxAnimationGraphic g;
  g.SetAnimation(&a, false, false);
  const int screenLevels[] = {0, 0, 31, 31, 25, 20, 15, 10, 0};
  for (int f = 0; f < 9; ++f) {
    SCOPED_TRACE(f);
    EXPECT_EQ(g.GetScreenFlash(f).Level, screenLevels[f]);
    EXPECT_EQ(g.GetShake(f), f >= 2 && f <= 7 ? 2 : (f == 8 ? 0 : 0));
  }
  EXPECT_EQ(g.GetScreenFlash(2), (TGmxAnimationGraphic::TFlash{31, 20, 10, 31}));
  // Target timing at frame 9: indexes 8..13, within the 20 entries.
  const int targetLevels[] = {14, 12, 10, 8, 6, 4};
  for (int k = 0; k < 6; ++k) EXPECT_EQ(g.GetTargetFlash(8 + k).Level, targetLevels[k]);
  EXPECT_EQ(g.GetTargetFlash(14).Level, 0);
  EXPECT_EQ(g.GetScreenFlash(-1).Level, 0);
  EXPECT_EQ(g.GetScreenFlash(1000).Level, 0);
  EXPECT_EQ(g.GetLastTimingFrame(), 0);  // the last timing fires at frame 0

  g.SetAnimation(&a, false, true);  // without timings
  EXPECT_EQ(g.GetScreenFlash(2).Level, 0);
  EXPECT_EQ(g.GetShake(3), 0);
}

TEST_F(EffectsTest, MirroredCellsAreFlippedInPlaceAndOffsetToTheLeft) {
  TGmxAnimationItem& a = AddAnimation(1);
  auto& cell = a.Frames.Items(0)->Cells.GetOrCreate(1);
  cell.Chunk2 = 1;  // second cell: index 11, mark at its left edge
  cell.X = 10;
  TGmxAnimationGraphic g;
  g.SetAnimation(&a, false, false);
  g.DrawFrame(Board, 100, 100, 0, false);
  // Centred on (110, 100): columns 62..157; the mark on the left.
  EXPECT_EQ(Px(62, 100), Grey565(200));
  EXPECT_EQ(Px(63, 100), Grey565(11));
  EXPECT_EQ(Px(157, 100), Grey565(11));
  EXPECT_EQ(Px(158, 100), 0);

  Board.Clear();
  g.SetAnimation(&a, true, false);
  g.DrawFrame(Board, 100, 100, 0, false);
  // Centred on (90, 100): columns 42..137, the same cell with the mark on the right.
  EXPECT_EQ(Px(41, 100), 0);
  EXPECT_EQ(Px(42, 100), Grey565(11));
  EXPECT_EQ(Px(136, 100), Grey565(11));
  EXPECT_EQ(Px(137, 100), Grey565(200));
  EXPECT_EQ(Px(138, 100), 0);
}

// A cell index from a file far below the picture draws nothing: row 2^27's
// pixel row, 96 x 2^27, would wrap to row 0 in 32 bits.
TEST_F(EffectsTest, ACellFarBelowThePictureDrawsNothing) {
  TGmxAnimationItem& a = AddAnimation(1);
  a.Frames.Items(0)->Cells.GetOrCreate(1).Chunk2 = 5 << 27;
  TGmxAnimationGraphic g;
  g.SetAnimation(&a, false, false);
  g.DrawFrame(Board, 160, 120, 0, false);
  EXPECT_EQ(LitInRow(120), 0);
}

// A cell outside the picture draws nothing at any zoom: integer division puts
// a negative one left of it, never on cell 0.  A cell the picture covers in
// part draws that part.
TEST_F(EffectsTest, OnlyCellsInsideThePictureAreDrawn) {
  TGmxAnimationItem& a = AddAnimation(1);
  TGmxAnimationCellItem& cell = a.Frames.Items(0)->Cells.GetOrCreate(1);
  TGmxAnimationGraphic g;
  g.SetAnimation(&a, false, false);
  for (const int32_t zoom : {100, 50, 200}) {
    for (const int32_t n : {-3, -1, 0, 4, 5}) {
      SCOPED_TRACE(testing::Message() << "cell " << n << " zoom " << zoom);
      cell.Chunk2 = n;
      cell.Chunk5 = zoom;
      Board.Clear();
      g.DrawFrame(Board, 160, 120, 0, false);
      const bool inside = n >= 0 && n < 5;
      // Centred on (160, 120): the cell's mark at its left edge, its index to the right.
      const int left = 160 - 48 * zoom / 100;
      EXPECT_EQ(Px(left, 120), inside ? Grey565(200) : 0);
      EXPECT_EQ(Px(160, 120), inside ? Grey565(10 + n) : 0);
      int lit = 0;
      for (int y = 0; y < 240; ++y) lit += LitInRow(y);
      EXPECT_EQ(lit, inside ? (96 * zoom / 100) * (96 * zoom / 100) : 0);
    }
  }

  // 440 pixels wide: the last cell keeps its first 56 columns.
  WritePicture(Folder / "Battle" / "narrow.png", 440, 96, [](int x, int) { return uint8_t(10 + x / 96); });
  a.Graphic = "narrow";
  cell.Chunk2 = 4;
  cell.Chunk5 = 100;
  g.SetAnimation(&a, false, false);
  Board.Clear();
  g.DrawFrame(Board, 160, 120, 0, false);
  EXPECT_EQ(Px(112, 120), Grey565(14));
  EXPECT_EQ(Px(167, 120), Grey565(14));
  EXPECT_EQ(LitInRow(120), 56);
}

TEST_F(EffectsTest, TheSamePictureIsNotLoadedAgainAndAMissingOneDrawsNothing) {
  TGmxAnimationItem& a = AddAnimation(1);
  a.Frames.Items(0)->Cells.GetOrCreate(1);
  TGmxAnimationGraphic g;
  g.SetAnimation(&a, false, false);
  ASSERT_EQ(g.Normal.Width(), 480);
  fs::remove(Folder / "Battle" / "cells.png");
  g.SetAnimation(&a, true, false);
  EXPECT_EQ(g.Normal.Width(), 480);

  a.Graphic = "gone";
  g.SetAnimation(&a, false, false);
  EXPECT_EQ(g.Normal.Width(), 0);
  g.DrawFrame(Board, 160, 120, 0, false);
  EXPECT_EQ(LitInRow(120), 0);
}

// --- pictures -------------------------------------------------------------------------------

class PictureTest : public EffectsTest {
 protected:
  TGmxgPictureItem& Pic(int32_t id = 1) { return GamePicture->GetById(id); }
  void ShowPlain(int32_t id, bool withMap = false) {
    Pic(id).Show("p", 100, 50, withMap, 100, 0, 0, false, 100, 100, 100, 100, 0, 0);
  }
  void SetUp() override {
    EffectsTest::SetUp();
    // 20 x 10: left half index 50, right half 150, colour 0 on row 0.
    WritePicture(Folder / "Picture" / "p.png", 20, 10,
                 [](int x, int y) { return uint8_t(y == 0 ? 0 : (x < 10 ? 50 : 150)); });
  }
};

TEST_F(PictureTest, MovesEaseLinearlyToTheirTargets) {
  ShowPlain(1);
  Pic().MoveTo(200, 90, 200, 40, 60, 0, 50, 150, 20, 0, 0, 4);
  struct Step {
    double x, y, mag, top, bottom, red, sat;
  } steps[] = {{125, 60, 125, 10, 15, 75, 80},
               {150, 70, 150, 20, 30, 50, 60},
               {175, 80, 175, 30, 45, 25, 40},
               {200, 90, 200, 40, 60, 0, 20},
               {200, 90, 200, 40, 60, 0, 20}};
  for (const Step& s : steps) {
    Pic().Update();
    EXPECT_DOUBLE_EQ(Pic().X, s.x);
    EXPECT_DOUBLE_EQ(Pic().Y, s.y);
    EXPECT_DOUBLE_EQ(Pic().Magnification, s.mag);
    EXPECT_DOUBLE_EQ(Pic().TopTransparency, s.top);
    EXPECT_DOUBLE_EQ(Pic().BottomTransparency, s.bottom);
    EXPECT_DOUBLE_EQ(Pic().Red, s.red);
    EXPECT_DOUBLE_EQ(Pic().Saturation, s.sat);
  }
  // One frame: every target at the next update.
  Pic().MoveTo(10, 20, 50, 0, 0, 100, 100, 100, 100, 0, 0, 1);
  Pic().Update();
  EXPECT_DOUBLE_EQ(Pic().X, 10);
  EXPECT_DOUBLE_EQ(Pic().Magnification, 50);
  EXPECT_DOUBLE_EQ(Pic().Red, 100);
}

TEST_F(PictureTest, RotationSwitchedOffFinishesItsTurnUpright) {
  Pic().Show("p", 100, 50, false, 100, 0, 0, false, 100, 100, 100, 100, 1, 16);
  for (int i = 0; i < 5; ++i) Pic().Update();
  EXPECT_DOUBLE_EQ(Pic().Angle, 80);
  Pic().MoveTo(100, 50, 100, 0, 0, 100, 100, 100, 100, 0, 0, 0);
  EXPECT_EQ(Pic().Effect, 0);
  int frames = 0;
  while (Pic().Angle != 0 && frames < 100) {
    Pic().Update();
    ++frames;
  }
  EXPECT_EQ(frames, 11);  // 96, 112, ... 240, 256 -> 0
  for (int i = 0; i < 10; ++i) Pic().Update();
  EXPECT_DOUBLE_EQ(Pic().Angle, 0);
  // A wave switched off keeps waving while its strength eases to 0.
  Pic().Show("p", 100, 50, false, 100, 0, 0, false, 100, 100, 100, 100, 2, 5);
  Pic().MoveTo(100, 50, 100, 0, 0, 100, 100, 100, 100, 0, 0, 5);
  EXPECT_EQ(Pic().Effect, 2);
  EXPECT_EQ(Pic().TargetStrength, 0);
}

TEST_F(PictureTest, MapBoundPicturesFollowTheScroll) {
  ShowPlain(1, true);
  ShowPlain(2, false);
  GameMap->ScrollX = 1000;
  ASSERT_TRUE(GameMap->ScrollRight(256));
  EXPECT_DOUBLE_EQ(Pic(1).X, 84);
  EXPECT_DOUBLE_EQ(Pic(1).TargetX, 84);
  EXPECT_DOUBLE_EQ(Pic(2).X, 100);
  ASSERT_TRUE(GameMap->ScrollDown(32));
  EXPECT_DOUBLE_EQ(Pic(1).Y, 48);
}

TEST_F(PictureTest, DrawsWholeWithoutColour0AndInHalvesWithIt) {
  ShowPlain(1);
  Pic().MoveTo(100, 50, 100, 0, 100, 100, 100, 100, 100, 0, 0, 1);
  Pic().Update();
  GamePicture->Draw(Board);
  // Centred on (100, 50): 90..109 x 45..54; row 0 is drawn (colour 0 opaque).
  EXPECT_EQ(Px(90, 45), 0);
  EXPECT_EQ(Px(90, 46), Grey565(50));
  EXPECT_EQ(Px(109, 54), Grey565(150));  // the bottom transparency has no effect
  EXPECT_EQ(Px(89, 50), 0);

  Board.Clear();
  Pic().Show("p", 100, 50, false, 100, 0, 100, true, 100, 100, 100, 100, 0, 0);
  GamePicture->Draw(Board);
  EXPECT_EQ(Px(95, 49), Grey565(50));  // top half
  EXPECT_EQ(Px(95, 50), 0);            // bottom half fully transparent
}

TEST_F(PictureTest, RotationAndWaveOnExactPixels) {
  // A quarter turn: the left half (50) ends up on top, the right half (150) below.
  Pic().Show("p", 100, 50, false, 100, 0, 0, false, 100, 100, 100, 100, 1, 64);
  Pic().Update();
  ASSERT_DOUBLE_EQ(Pic().Angle, 64);
  GamePicture->Draw(Board);
  EXPECT_EQ(Px(100, 45), Grey565(50));
  EXPECT_EQ(Px(100, 54), Grey565(150));
  EXPECT_EQ(Px(89, 50), 0);
  EXPECT_EQ(Px(110, 50), 0);

  // A wave of strength 2 (amplitude 8, period 32) at phase 0: row j of the
  // 10 rows is shifted by trunc(8 * sin(j * 8 / 256 of a turn)).
  Board.Clear();
  Pic().Show("p", 100, 50, false, 100, 0, 0, false, 100, 100, 100, 100, 2, 2);
  GamePicture->Draw(Board);
  for (int j : {1, 3, 7}) {
    SCOPED_TRACE(j);
    const int shift = int(Trunc(8 * NimbusSin(j * 8)));
    EXPECT_EQ(Px(90 + shift, 45 + j), Grey565(50));
    EXPECT_EQ(Px(89 + shift, 45 + j), 0);
    EXPECT_EQ(Px(109 + shift, 45 + j), Grey565(150));
  }
  EXPECT_EQ(int(Trunc(8 * NimbusSin(24))), 4);

  // A split picture whose halves have one transparency is drawn in one pass:
  // the same pixels as both halves turned one after the other.
  Pic().Show("p", 100, 50, false, 150, 30, 30, true, 100, 100, 100, 100, 1, 40);
  Pic().Update();
  Board.Clear();
  GamePicture->Draw(Board);
  TNimbusBoard halves;
  halves.SetSize(320, 240);
  halves.Clear();
  for (TNimbusSheet* s : {&Pic().TopSheet, &Pic().BottomSheet}) {
    s->Opacity = 178;  // 255 - 76.5, halves to even
    halves.DrawSheetRotated(100, 50, *s, Bounds(0, 0, 20, 10), 10, 5, 40, 1.5);
  }
  int differ = 0, lit = 0;
  for (int y = 0; y < 240; ++y)
    for (int x = 0; x < 320; ++x) {
      differ += Px(x, y) != halves.ScanLine(y)[x];
      lit += Px(x, y) != 0;
    }
  EXPECT_EQ(differ, 0);
  EXPECT_GT(lit, 200);
}

TEST_F(PictureTest, AnotherPictureShownAtTheSameZoomDrawsItsOwnPixels) {
  // The same size as p, the halves swapped.
  WritePicture(Folder / "Picture" / "q.png", 20, 10,
               [](int x, int y) { return uint8_t(y == 0 ? 0 : (x < 10 ? 150 : 50)); });
  for (const int32_t effect : {0, 2}) {
    SCOPED_TRACE(effect);
    for (const char* name : {"p", "q"}) {
      Pic().Show(name, 100, 50, false, 50, 0, 0, false, 100, 100, 100, 100, effect, 0);
      Board.Clear();
      GamePicture->Draw(Board);
      // Halved about (100, 50): the left half on columns 95..99.
      EXPECT_EQ(Px(96, 51), Grey565(name[0] == 'p' ? 50 : 150)) << name;
      EXPECT_EQ(Px(103, 51), Grey565(name[0] == 'p' ? 150 : 50)) << name;
    }
  }
}

// Fifty pictures of screen size would otherwise hold their pixels and the
// rows their column caches kept long after the script erased them.
TEST_F(PictureTest, AnErasedPictureGivesItsMemoryBack) {
  struct Case {
    const char* name;
    bool colour0;
    double top, bottom, magnification;
    int32_t effect;
  } cases[] = {
      {"zoomed", false, 0, 0, 50, 0},
      {"waving", false, 0, 0, 100, 2},
      {"halves apart", true, 0, 50, 150, 0},
      {"halves as one", true, 30, 30, 150, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Pic().Show("p", 100, 50, false, c.magnification, c.top, c.bottom, c.colour0, 100, 100, 100, 100, c.effect, 2);
    GamePicture->Draw(Board);
    // 20 x 10 pixels a sheet, two or three sheets, and the rows drawn.
    EXPECT_GT(Pic().HeldBytes(), (c.colour0 ? 3u : 2u) * 200u);
    Pic().Erase();
    EXPECT_EQ(Pic().HeldBytes(), 0u);
  }
}

TEST_F(PictureTest, IdsOutsideTheFiftyAndMissingFilesAreHarmless) {
  EXPECT_EQ(GamePicture->Find(0), nullptr);
  EXPECT_EQ(GamePicture->Find(51), nullptr);
  ASSERT_NE(GamePicture->Find(50), nullptr);
  for (int32_t id : {0, 51}) EXPECT_THROW(GamePicture->GetById(id), Exception) << id;
  EXPECT_EQ(&GamePicture->GetById(50), GamePicture->Find(50));
  Pic().Show("missing", 100, 50, false, 100, 0, 0, false, 100, 100, 100, 100, 0, 0);
  EXPECT_FALSE(Pic().Shown());
  EXPECT_EQ(Pic().Name, "missing");
  GamePicture->Draw(Board);
  EXPECT_EQ(LitInRow(50), 0);

  // A stream naming picture 60 between 2 and 3: 60 is dropped, the rest load.
  TMemoryStream s;
  WriteVarInt(s, 3);
  for (int32_t id : {2, 60, 3}) {
    TGmxgPictureItem item;
    item.Name = "p";
    item.X = id;
    WriteVarInt(s, uint32_t(id));
    item.SaveToStream(s);
  }
  s.SetPosition(0);
  GamePicture->LoadFromStream(s);
  EXPECT_DOUBLE_EQ(Pic(2).X, 2);
  EXPECT_DOUBLE_EQ(Pic(3).X, 3);
  EXPECT_TRUE(Pic(3).Shown());
  EXPECT_FALSE(Pic(1).Shown());

  // A truncated stream raises and leaves the fifty in place.
  TMemoryStream cut(std::vector<uint8_t>{5, 1});
  EXPECT_ANY_THROW(GamePicture->LoadFromStream(cut));
  EXPECT_NE(GamePicture->Find(50), nullptr);
}

TEST_F(PictureTest, SavedMidMoveAndLoadedTheMoveGoesOn) {
  Pic(7).Show("p", 100, 50, true, 100, 0, 0, true, 100, 100, 100, 100, 1, 4);
  Pic(7).MoveTo(200, 150, 50, 30, 30, 0, 0, 0, 0, 1, 8, 10);
  for (int i = 0; i < 4; ++i) GamePicture->Update();
  TMemoryStream before;
  Pic(7).SaveToStream(before);
  Reload();
  TMemoryStream after;
  Pic(7).SaveToStream(after);
  EXPECT_EQ(before.Size(), after.Size());
  EXPECT_TRUE(std::equal(before.Memory(), before.Memory() + before.Size(), after.Memory()));
  EXPECT_TRUE(Pic(7).Shown());
  for (int i = 0; i < 6; ++i) GamePicture->Update();
  EXPECT_DOUBLE_EQ(Pic(7).X, 200);
  EXPECT_DOUBLE_EQ(Pic(7).Magnification, 50);
}

// --- screen effects ---------------------------------------------------------------------------

TEST_F(EffectsTest, TintJumpsOrEasesToItsTarget) {
  GameScreen->StartTint(50, 150, 0, 300, 0);
  EXPECT_EQ(GameScreen->GetTintRed(), 50);
  EXPECT_EQ(GameScreen->GetTintSaturation(), 200);  // clamped
  GameScreen->StartTint(100, 100, 100, 100, 30);
  for (int i = 0; i < 29; ++i) GameScreen->Update();
  EXPECT_NE(GameScreen->TintRed, 100.0);
  GameScreen->Update();
  EXPECT_DOUBLE_EQ(GameScreen->TintRed, 100);
  EXPECT_DOUBLE_EQ(GameScreen->TintBlue, 100);
}

TEST_F(EffectsTest, RepeatingFlashRestartsUntilStoppedAndSurvivesALoad) {
  GameScreen->StartFlash(31, 0, 0, 30, 3, TGmxgScreen::fmRepeat);
  const int levels[] = {20, 10, 30, 20, 10, 30};  // l - l/(frames left + 1), restarting at 0
  for (int expected : levels) {
    GameScreen->Update();
    EXPECT_EQ(GameScreen->GetFlashLevel(), expected);
  }
  GameScreen->Update();
  Reload();
  EXPECT_EQ(GameScreen->GetFlashLevel(), 20);
  GameScreen->Update();
  GameScreen->Update();
  EXPECT_EQ(GameScreen->GetFlashLevel(), 30);  // restarted after the load too

  GameScreen->Update();
  GameScreen->StopFlash();
  for (int i = 0; i < 5; ++i) GameScreen->Update();
  EXPECT_EQ(GameScreen->GetFlashLevel(), 0);
}

TEST_F(EffectsTest, EndlessShakeGoesOnUntilStopped) {
  GameScreen->StartShake(9, 9, 3, TGmxgScreen::smEndless);
  int moved = 0;
  for (int i = 0; i < 50; ++i) {
    GameScreen->Update();
    moved += GameScreen->ShakeX != 0;
    EXPECT_LE(std::abs(GameScreen->ShakeX), 19);
  }
  EXPECT_GT(moved, 10);
  EXPECT_GT(GameScreen->ShakeFrames, 60000);
  GameScreen->StopShake();
  GameScreen->Update();
  EXPECT_EQ(GameScreen->ShakeX, 0);
  GameScreen->Update();
  EXPECT_EQ(GameScreen->ShakeX, 0);

  // A timed shake: each step moves at most power*speed/4 + 1 pixels.
  GameScreen->StartShake(4, 2, 20);
  int last = 0;
  for (int i = 0; i < 25; ++i) {
    GameScreen->Update();
    EXPECT_LE(std::abs(GameScreen->ShakeX - last), 3);
    last = GameScreen->ShakeX;
  }
  EXPECT_EQ(last, 0);
}

// Every timed change, given n frames, is at its target on its n-th update and
// not before; given 0 frames, at the next update.  A battler's shake moves on
// each of its n frames and rests on the next.  Each starts away from its
// target, so that a change that never gets there fails too.
TEST_F(PictureTest, EveryTimedChangeSettlesOnItsLastFrame) {
  TGmxgPlayerItem& hero = GamePlayer->GetById(1);
  // A battle frame while the troop's events run: the hero's flash and shake
  // move, nothing else.
  const auto heroFrame = [&] { hero.UpdateBattler(TGmxgBattleFrame{true, false, false}); };
  TGmxgMonsterItem monster;
  ShowPlain(1);
  // A shake under way, so that its end has an offset to bring back to 0.
  auto shaking = [](auto start, auto update, auto offset) {
    start(9, 9, 100);
    for (int i = 0; i < 100 && offset() == 0; ++i) update();
    ASSERT_NE(offset(), 0);
  };
  struct Row {
    const char* name;
    std::function<void(int32_t)> start;
    std::function<void()> update;
    std::function<double()> value;
    double target;
    bool eases;  // moves toward its target every frame, never on it early
    int32_t rest = 0;  // updates after its frames before it is at rest
  };
  const Row rows[] = {
      {"character flash", [](int32_t n) { GameParty->StartFlash(0, 31, 0, 24, n); },
       [] { ClearUpdated(), UpdateCharacters(); }, [] { return GameParty->FlashLevel; }, 0, true},
      {"screen flash", [](int32_t n) { GameScreen->StartFlash(31, 31, 31, 24, n, TGmxgScreen::fmOnce); },
       [] { GameScreen->Update(); }, [] { return GameScreen->FlashLevel; }, 0, true},
      {"screen tint",
       [](int32_t n) {
         GameScreen->StartTint(100, 100, 100, 100, 0);
         GameScreen->StartTint(0, 50, 150, 20, n);
       },
       [] { GameScreen->Update(); }, [] { return GameScreen->TintRed; }, 0, true},
      {"screen shake",
       [&](int32_t n) {
         shaking([](int32_t p, int32_t s, int32_t f) { GameScreen->StartShake(p, s, f); },
                 [] { GameScreen->Update(); }, [] { return GameScreen->ShakeX; });
         GameScreen->StartShake(9, 9, n);
       },
       [] { GameScreen->Update(); }, [] { return double(GameScreen->ShakeX); }, 0, false},
      {"picture move", [&](int32_t n) { Pic().MoveTo(Pic().X + 80, 50, 100, 0, 0, 100, 100, 100, 100, 0, 0, n); },
       [&] { Pic().Update(); }, [&] { return Pic().X - Pic().TargetX; }, 0, true},
      {"hero flash", [&](int32_t n) { hero.StartFlash(31, 31, 31, 24, n); }, heroFrame,
       [&] { return hero.FlashLevel; }, 0, true},
      {"hero shake",
       [&](int32_t n) {
         shaking([&](int32_t p, int32_t s, int32_t f) { hero.StartShake(p, s, f); }, heroFrame,
                 [&] { return hero.ShakeOffset; });
         hero.StartShake(9, 9, n);
       },
       heroFrame, [&] { return double(hero.ShakeOffset); }, 0, false, 1},
      {"monster flash", [&](int32_t n) { monster.StartFlash(31, 31, 31, 31, n); }, [&] { monster.UpdateFrame(); },
       [&] { return monster.FlashLevel; }, 0, true},
  };
  for (const Row& row : rows)
    for (int32_t frames : {0, 1, 2, 5, 20}) {
      SCOPED_TRACE(std::string(row.name) + ", " + std::to_string(frames) + " frames");
      row.start(frames);
      const int32_t settles = frames == 0 ? 1 : frames + row.rest;
      for (int32_t k = 1; k < settles; ++k) {
        row.update();
        if (row.eases) {
          EXPECT_GT(std::abs(row.value() - row.target), 1e-9) << "on update " << k;
        }
      }
      row.update();
      EXPECT_NEAR(row.value(), row.target, 1e-9);
      row.update();
      EXPECT_NEAR(row.value(), row.target, 1e-9);
    }
}

TEST_F(EffectsTest, WorldOffsetsWrapAsTheMapScrolls) {
  struct Case {
    int32_t x, y;
    void (TGmxgScreen::*shift)(int32_t);
    int32_t n, ex, ey;
  } cases[] = {
      {0, 1000, &TGmxgScreen::ShiftWeatherUp, 4096, 0, (1000 - 4096 + 2560) % 2560},  // negative remainder
      {0, 2500, &TGmxgScreen::ShiftWeatherDown, 100, 0, 40},
      {5000, 0, &TGmxgScreen::ShiftWeatherRight, 200, 80, 0},
      {10, 0, &TGmxgScreen::ShiftWeatherLeft, 100, 5030, 0},
  };
  for (const Case& c : cases) {
    GameScreen->WorldX = c.x;
    GameScreen->WorldY = c.y;
    (GameScreen->*c.shift)(c.n);
    EXPECT_EQ(GameScreen->WorldX, c.ex);
    EXPECT_EQ(GameScreen->WorldY, c.ey);
  }
  EXPECT_EQ((1000 - 4096 + 2560) % 2560, -536);
  // The map scrolling down moves the weather up.
  GameScreen->WorldY = 100;
  GameMap->ScrollY = 0;
  ASSERT_TRUE(GameMap->ScrollDown(16));
  EXPECT_EQ(GameScreen->WorldY, 84);
}

TEST_F(EffectsTest, RainAndSnowDrawTheirParticleCounts) {
  // Every particle alive at its own column on row 0: one pixel of each
  // streak lands on row 10 at x + 3.
  auto prepare = [&](int life) {
    for (int i = 1; i <= 100; ++i) GameScreen->Particles[size_t(i)] = {life, 3 * (i - 1), 0, 0, 0, 0, 0, 0};
    GameScreen->WorldX = GameScreen->WorldY = 0;
    Board.Clear();
  };
  struct Case {
    int type, strength, drawn;
  } cases[] = {{TGmxgScreen::wRain, 0, 20}, {TGmxgScreen::wRain, 1, 60}, {TGmxgScreen::wRain, 2, 100},
               {TGmxgScreen::wRain, 7, 100}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.strength);
    GameScreen->SetWeather(c.type, c.strength);
    prepare(12);
    GameScreen->DrawWeather(Board);
    EXPECT_EQ(LitInRow(10), c.drawn);
  }
  // Snow at strength 2 and life 30: opacity 270 draws pure white.
  GameScreen->SetWeather(TGmxgScreen::wSnow, 2);
  prepare(30);
  GameScreen->DrawWeather(Board);
  EXPECT_EQ(LitInRow(0), 100 * 2 - 100 + 100);  // 2 pixels wide, flakes 3 apart
  EXPECT_EQ(Px(0, 0), 0xFFFF);
  // A tint reaches the weather.
  GameScreen->StartTint(0, 0, 0, 100, 0);
  prepare(30);
  GameScreen->DrawWeather(Board);
  EXPECT_EQ(Px(0, 0), 0);
}

TEST_F(EffectsTest, FogAndSandstormUseTheirColoursAndOpacities) {
  GameScreen->SetWeather(TGmxgScreen::wFog, 2);
  EXPECT_EQ(GameScreen->FogOpacity1, 96);
  EXPECT_EQ(GameScreen->FogOpacity2, 160);
  GameScreen->DrawWeather(Board);
  EXPECT_GT(LitInRow(120), 300);
  GameScreen->SetWeather(TGmxgScreen::wSandstorm, 0);
  EXPECT_EQ(GameScreen->FogOpacity1, 32);
  EXPECT_EQ(GameScreen->FogSheet.Palette[7].Red, 255);
  EXPECT_EQ(GameScreen->FogSheet.Palette[7].Green, 32);
  for (int i = 0; i < 200; ++i) GameScreen->Update();
  int alive = 0;
  for (int i = 3; i <= 255; ++i) alive += GameScreen->Particles[size_t(i)].Life > 0;
  EXPECT_GT(alive, 100);
}

TEST_F(EffectsTest, MapAnimationOverACharacterAndOverNothing) {
  TGmxAnimationItem& a = AddAnimation(3, 2);
  a.Frames.Items(0)->Cells.GetOrCreate(1).Chunk2 = 0;
  auto& t = a.Timings.GetOrCreate(1);
  t.Frame = 1;
  t.Chunk3 = 2;
  t.Chunk7 = 20;
  // Over the party: drawn above its feet, the screen flashes.
  GameScreen->ShowAnimation(3, false, 10001, false);
  GameScreen->Update();
  EXPECT_EQ(GameScreen->GetFlashLevel(), 23);  // 20 * 7 / 6
  GameScreen->DrawAnimation(Board);
  const int x = GameParty->GetScreenX(), y = GameParty->GetScreenY();
  // Vertical position 2: the 96-pixel cell centred on the feet, not raised.
  EXPECT_NE(Px(x, y + 47), 0);
  EXPECT_EQ(Px(x, y + 48), 0);
  for (int i = 0; i < 3; ++i) GameScreen->Update();
  EXPECT_FALSE(GameScreen->AnimationPlaying);

  // Over an event that does not exist: nothing drawn, nothing flashed.
  GameScreen->StartFlash(0, 0, 0, 0, 0, 0);
  Board.Clear();
  GameScreen->ShowAnimation(3, false, 77, false);
  GameScreen->Update();
  GameScreen->DrawAnimation(Board);
  EXPECT_EQ(GameScreen->GetFlashLevel(), 0);
  EXPECT_EQ(LitInRow(120), 0);
  EXPECT_FALSE(GameScreen->AnimationPlaying);
  // An animation id the database lacks does not play either.
  GameScreen->ShowAnimation(99, false, 10001, true);
  EXPECT_FALSE(GameScreen->AnimationPlaying);
}

TEST_F(EffectsTest, ScreenSavedMidWayLoadsTheSame) {
  AddAnimation(3, 8).Frames.Items(0)->Cells.GetOrCreate(1);
  GameScreen->StartTint(0, 50, 150, 100, 20);
  GameScreen->StartShake(5, 5, 0, TGmxgScreen::smEndless);
  GameScreen->SetWeather(TGmxgScreen::wFog, 1);
  GameScreen->ShowAnimation(3, true, 10001, false);
  for (int i = 0; i < 5; ++i) GameScreen->Update();
  std::vector<uint8_t> before = GameScreen->SaveToBytes();
  Reload();
  EXPECT_EQ(GameScreen->SaveToBytes(), before);
  EXPECT_EQ(GameScreen->FogOpacity1, 64);
  EXPECT_TRUE(GameScreen->AnimationPlaying);
  EXPECT_EQ(GameScreen->AnimationGraphic.Mirrored, 1);  // kept through the load
  EXPECT_EQ(GameScreen->AnimationGraphic.Animation(), Animations.Find(3));
  for (int i = 0; i < 15; ++i) GameScreen->Update();
  EXPECT_EQ(GameScreen->GetTintRed(), 0);
  EXPECT_NE(GameScreen->ShakeFrames, 0);
}

}  // namespace
