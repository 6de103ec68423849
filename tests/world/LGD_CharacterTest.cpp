/*
 * Exercises one map character against a small test world: walking speed, blocked and diagonal
 * steps, jump height and landing, move routes, idle poses, screen position and tile-sprite
 * drawing. The fixture enters map 1 before placing C at (10,10), so C always starts on a loaded
 * map. Frame advances C by one update. Force turns a list of route codes into a route with no
 * parameters and forces it on C; tests then step it with ExecuteMoveRoute on C.Route and
 * C.RouteIndex. BlockTile places upper tile 10001 and clears its flags, so that tile lets nothing
 * through.
 */
#include <algorithm>
#include <cstdint>
#include <vector>

#include "WorldFixture.h"
#include "tests/support/TestPictures.h"

namespace {

class CharacterTest : public WorldFixture {
 protected:
  // Shared character; each test repositions it where a clean start matters.
  TGmxgCharacter C;
  void SetUp() override {
    WorldFixture::SetUp();
    Enter(1, 0, 0);
    C.SetPosition(1, 10, 10);
  }
  void Frame(TGmxgCharacter& c) {
    // Updated is cleared before every Update, so repeated calls in one test each run as their own
    // frame.
    c.Updated = 0;
    c.Update();
  }
  void Force(std::initializer_list<int32_t> codes, bool repeat, bool skippable, int32_t frequency) {
    TGmxMoveRoute r;
    for (int32_t code : codes) {
      TGmxMoveRouteItem item;
      item.Code = code;
      r.AddCommand(item);
    }
    r.Repeat = repeat;
    r.Skippable = skippable;
    C.ForceMoveRoute(r, frequency);
  }
  void BlockTile(int32_t x, int32_t y) {
    // Upper tile 10001 reads upper flag slot 1; zero flags allow no direction.
    Maps.SetTile(1, 1, x, y, 10001);
    Chip().UpperFlags[1] = 0;
  }
};

TEST_F(CharacterTest, WalkingSpeedsInFramesPerTile) {
  // Each speed up halves the time: speed 1 needs 64 frames per tile and speed 6 needs 2.
  const int32_t frames[6] = {64, 32, 16, 8, 4, 2};
  for (int32_t speed = 1; speed <= 6; ++speed) {
    C.SetPosition(1, 10, 10);
    C.Speed = speed;
    C.Move(1);
    ASSERT_EQ(C.X, 11);
    int n = 0;
    // Counts frames until the step ends; the cap of 1000 ends a step that never finishes.
    while (C.StepLeft > 0 && n < 1000) {
      Frame(C);
      ++n;
    }
    EXPECT_EQ(n, frames[speed - 1]) << "speed " << speed;
  }
}

TEST_F(CharacterTest, JumpHeights) {
  // Height rises from 0 at StepLeft 256 to 16 at 128, then falls back to 0 at 0.
  struct Case { int32_t step, height; } cases[] = {{256, 0}, {200, 11}, {128, 16}, {64, 12}, {0, 0}};
  C.Jumping = 1;
  for (const Case& c : cases) {
    C.StepLeft = c.step;
    EXPECT_EQ(C.GetJumpHeight(), c.height) << c.step;
  }
  // StepLeft is still 0 here, but any height needs Jumping set.
  C.Jumping = 0;
  EXPECT_EQ(C.GetJumpHeight(), 0);
}

TEST_F(CharacterTest, BlockedStepsTurnAndThroughNeverLeavesTheMap) {
  BlockTile(11, 10);
  C.Direction = 2;
  C.Facing = 2;
  // Direction 1 steps right; a blocked step starts no movement but still turns C to face right
  // (1).
  C.Move(1);
  EXPECT_EQ(C.X, 10);
  EXPECT_EQ(C.StepLeft, 0);
  EXPECT_EQ(C.Facing, 1);
  // With through set, the blocked tile is entered.
  C.SetThrough(1);
  C.Move(1);
  EXPECT_EQ(C.X, 11);
  C.SetPosition(1, 0, 0);
  // Moving left from column 0 would leave the map, so even with through set no step starts.
  C.Move(3);
  EXPECT_EQ(C.X, 0);
  EXPECT_EQ(C.StepLeft, 0);
}

TEST_F(CharacterTest, EventsBlockOnTheSameLayer) {
  Maps.Events(1, {1});
  Enter(1, 0, 0);
  // Re-entering map 1 loads the event just added, so Items(0) is that event.
  TGmxgEventBase* e = GameMap->Events.Items(0);
  e->SetPosition(1, 11, 10);
  C.Move(1);
  EXPECT_EQ(C.X, 10);
  // On layer 0 the event no longer blocks C.
  e->SetLayer(0);
  C.Move(1);
  EXPECT_EQ(C.X, 11);
}

TEST_F(CharacterTest, DiagonalNeedsOneOpenPath) {
  // Down-right from (10,10): the vertical-first path via (10,11) blocked.
  BlockTile(10, 11);
  // Down-right still succeeds because the horizontal-first path through (11,10) is open.
  C.Move(5);
  EXPECT_EQ(C.X, 11);
  EXPECT_EQ(C.Y, 11);
  C.SetPosition(1, 10, 10);
  // The block at (10,11) stays, so both paths are closed now and C stays put.
  BlockTile(11, 10);
  C.Move(5);
  EXPECT_EQ(C.X, 10);
  EXPECT_EQ(C.Y, 10);
}

TEST_F(CharacterTest, WaitTakesHalfTheFrequencyPlusTwenty) {
  Force({23, 12}, false, false, 3);  // frequency 3: table 64
  int frames = 0;
  // Runs the forced route once per frame until it finishes, counting frames.
  while (C.RouteOverriding && frames < 1000) {
    C.ExecuteMoveRoute(C.Route, C.RouteIndex, true);
    Frame(C);
    ++frames;
  }
  // The wait at once, then 32 + 20 frames, then the turn a further 32 frames later.
  EXPECT_EQ(C.Facing, 0);
  // Only a lower bound, because the turn adds frames after the wait.
  EXPECT_GE(frames, 52);
  Force({13, 14, 15}, false, false, 8);  // frequency 8: no waiting
  // At frequency 8 all three turns run in one call, ending on facing 3, and the finished route
  // clears RouteOverriding.
  C.ExecuteMoveRoute(C.Route, C.RouteIndex, true);
  EXPECT_EQ(C.Facing, 3);
  EXPECT_EQ(C.RouteOverriding, 0);
}

TEST_F(CharacterTest, RepeatingTurnRouteRunsEachTurnOncePerCall) {
  Force({16}, true, false, 8);
  // Code 16 turns one step clockwise per call, so from up (0) it gives 1 and then 2, and the
  // repeating route stays forced.
  C.Direction = C.Facing = 0;
  C.ExecuteMoveRoute(C.Route, C.RouteIndex, true);
  EXPECT_EQ(C.Facing, 1);
  C.ExecuteMoveRoute(C.Route, C.RouteIndex, true);
  EXPECT_EQ(C.Facing, 2);
  EXPECT_EQ(C.RouteOverriding, 1);
}

TEST_F(CharacterTest, OwnRepeatingRouteWrapsWithoutAHitch) {
  // Right, left at frequency 8: each cycle is exactly two steps, the wrap costs no frame.
  TGmxMoveRoute r;
  for (int32_t code : {1, 3}) {
    TGmxMoveRouteItem item;
    item.Code = code;
    r.AddCommand(item);
  }
  r.Repeat = true;
  // Frequency 8 and MaxStopCount 0 remove any pause between steps.
  C.Frequency = 8;
  C.MaxStopCount = 0;
  int32_t index = 0;
  // Step units are 256 per tile, so this is the number of frames one tile takes.
  const int32_t tile = 256 / TGmxgCharacter::WalkStep(C.Speed);
  std::vector<int> backHome;
  for (int frame = 0; frame < 10 * tile && backHome.size() < 4; ++frame) {
    // A new command is read only once the current step has ended.
    if (C.StepLeft == 0) C.ExecuteMoveRoute(r, index, false);
    Frame(C);
    if (C.X == 10 && C.StepLeft == 0) backHome.push_back(frame);
  }
  ASSERT_EQ(backHome.size(), 4u);
  // Returns home exactly two tiles of frames apart: the wrap to index 0 costs no extra frame.
  for (size_t i = 1; i < backHome.size(); ++i) EXPECT_EQ(backHome[i] - backHome[i - 1], 2 * tile) << i;
}

TEST_F(CharacterTest, StandingCharacterRestsOnAnOddPose) {
  // An idle walker keeps its resting pose; from a stride pose it steps once onto one and stays.
  struct Case { int32_t type, startFrame, restFrame; } cases[] = {
      {0, 1, 1}, {0, 3, 3}, {0, 2, 3}, {0, 0, 1}, {2, 1, 1}};
  for (const Case& c : cases) {
    C.SetPosition(1, 10, 10);
    C.AnimType = static_cast<uint8_t>(c.type);
    C.AnimFrame = c.startFrame;
    C.AnimCount = 0;
    // StopCount 1 marks C as standing.
    C.StopCount = 1;
    for (int frame = 0; frame < 240; ++frame) {
      Frame(C);
      // The first 120 frames give the pose time to settle.
      if (frame > 120) {
        ASSERT_EQ(C.AnimFrame, c.restFrame) << "type " << c.type << " from " << c.startFrame;
      }
    }
  }
}

TEST_F(CharacterTest, BlockedJumpSkipsOrRetries) {
  BlockTile(12, 10);
  // Codes: 24 starts the jump, two 1s add two tiles right, 25 ends it, and 13 faces right; (12,10)
  // is blocked.
  Force({24, 1, 1, 25, 13}, false, false, 8);
  C.ExecuteMoveRoute(C.Route, C.RouteIndex, true);
  // A jump that cannot be skipped fails and rewinds to retry.
  EXPECT_EQ(C.RouteIndex, 0);  // back to the jump
  EXPECT_EQ(C.X, 10);
  Force({24, 1, 1, 25, 13}, false, true, 8);
  C.Direction = C.Facing = 0;
  // A skippable route drops the jump and runs the turn.
  C.ExecuteMoveRoute(C.Route, C.RouteIndex, true);
  EXPECT_EQ(C.X, 10);
  EXPECT_EQ(C.Facing, 1);  // the route went on to "face right"
  // An open target: the jump happens, two tiles right.
  Force({24, 3, 3, 25}, false, false, 8);
  C.ExecuteMoveRoute(C.Route, C.RouteIndex, true);
  EXPECT_EQ(C.X, 8);
  EXPECT_EQ(C.Jumping, 1);
}

TEST_F(CharacterTest, AJumpLandsOnlyWhereTheWayBackIsOpen) {
  // The target must let one step back toward the jumper: a jump two tiles
  // right needs the landing tile's left bit.
  struct Case { int32_t flags; bool lands; } cases[] = {{0x02, true}, {0x04, false}, {0x0D, false}, {0x0F, true}};
  for (const Case& c : cases) {
    C.SetPosition(1, 10, 10);
    // Clears the jump state so each call of Jump starts fresh.
    C.Jumping = 0;
    Maps.SetTile(1, 1, 12, 10, 10001);
    Chip().UpperFlags[1] = static_cast<uint8_t>(c.flags);
    EXPECT_EQ(C.Jump(12, 10), c.lands) << "flags " << c.flags;
  }
}

TEST_F(CharacterTest, RouteCodesChangeTheirFields) {
  struct Case { int32_t code; std::function<bool(const TGmxgCharacter&)> check; const char* name; } cases[] = {
      {26, [](const TGmxgCharacter& c) { return c.FacingLocked == 1; }, "lock facing"},
      {28, [](const TGmxgCharacter& c) { return c.Speed == 4; }, "speed up"},
      {29, [](const TGmxgCharacter& c) { return c.Speed == 2; }, "speed down"},
      {36, [](const TGmxgCharacter& c) { return c.Through() == 1 && c.ThroughByRoute == 1; }, "through on"},
      {38, [](const TGmxgCharacter& c) { return c.AnimPaused == 1; }, "pause"},
      {40, [](const TGmxgCharacter& c) { return c.Transparency == 1; }, "transparency up"},
      {41, [](const TGmxgCharacter& c) { return c.Transparency == 0; }, "transparency down at 0"},
      {11, [](const TGmxgCharacter& c) { return c.X == 10 && c.Y == 11; }, "forward"},
      {3, [](const TGmxgCharacter& c) { return c.X == 9; }, "move left"},
  };
  for (auto& c : cases) {
    // Clear resets C, so each check sees one code's effect only.
    C.Clear();
    C.SetPosition(1, 10, 10);
    Force({c.code}, false, false, 8);
    C.ExecuteMoveRoute(C.Route, C.RouteIndex, true);
    EXPECT_TRUE(c.check(C)) << c.name;
  }
  C.Clear();
  C.SetPosition(1, 10, 10);
  TGmxMoveRouteItem sw;
  sw.Code = 32;
  // Code 32 sets the switch named by Param[0].
  sw.Param[0] = 7;
  TGmxMoveRoute r2;
  r2.AddCommand(sw);
  r2.Repeat = 0;
  C.ForceMoveRoute(r2, 8);
  C.ExecuteMoveRoute(C.Route, C.RouteIndex, true);
  EXPECT_TRUE(GameSystem->GetSwitch(7));
}

TEST_F(CharacterTest, AStepAheadKeepsTheFacingADiagonalStepTurns) {
  // Facing up, headed down-right: the diagonal step faces down, the step
  // ahead along the same diagonal keeps facing up.
  struct Case { int32_t code; uint8_t facing; } cases[] = {{5, 2}, {11, 0}};
  for (const Case& c : cases) {
    C.Clear();
    C.SetPosition(1, 10, 10);
    // Heading 5 is down-right while facing 0 (up).
    C.Direction = 5;
    C.Facing = 0;
    Force({c.code}, false, false, 8);
    C.ExecuteMoveRoute(C.Route, C.RouteIndex, true);
    EXPECT_EQ(C.X, 11) << c.code;
    EXPECT_EQ(C.Y, 11) << c.code;
    EXPECT_EQ(C.Facing, c.facing) << c.code;
  }
}

TEST_F(CharacterTest, ScreenPositionDuringAStep) {
  C.Speed = 4;
  C.Move(1);  // right: x drawn from the old tile
  // X already reads 11, but the sprite is drawn 16 pixels back at the old tile; 16*X+8 is the tile
  // centre.
  EXPECT_EQ(C.GetScreenX(), 16 * 11 + 8 - 16);
  Frame(C);
  EXPECT_EQ(C.GetScreenX(), 16 * 11 + 8 - 14);
  C.SetPosition(1, 10, 10);
  // Screen Y is the tile's bottom edge: 16*10+16.
  EXPECT_EQ(C.GetScreenY(), 16 * 10 + 16);
  EXPECT_TRUE(C.IsOnScreen());
  C.SetPosition(1, 25, 10);
  EXPECT_FALSE(C.IsOnScreen());
}

// A tile sprite is upper tile 10000 + its index: indexes past the last upper
// tile draw it until the id leaves the upper tiles (20000), then nothing.
TEST_F(CharacterTest, ATileSpriteDrawsItsUpperTileUntilTheIdsRunOut) {
  // Every 16 x 16 cell of the tile set holds its own index.
  TBitmap chips = test::GreyPicture(480, 256);
  for (int y = 0; y < 256; ++y)
    for (int x = 0; x < 480; ++x) chips.ScanLine(y)[x] = uint8_t(1 + (x / 16 + y / 16 * 30) % 255);
  test::WritePictureFile(Folder / "ChipSet" / "coded.png", chips);
  Chip().Graphic = "coded";
  TGmxChipSetGraphic graphic;
  graphic.SetChipSet(&Chip());
  // Installed as the game's tile graphic, so C.Draw draws through it.
  ChipGraphic = &graphic;
  C.Active = 1;
  const int left = C.GetScreenX() - 8, top = C.GetScreenY() - 16;

  TNimbusBoard drawn, expected;
  drawn.SetSize(320, 240);
  expected.SetSize(320, 240);
  const auto tile = [&](int id) {  // -1: an empty board
    expected.Clear();
    if (id >= 0) graphic.DrawTile(expected, left, top, 16, id, 0);
    return std::vector<uint16_t>(expected.Bits(), expected.Bits() + 320 * 240);
  };
  // References: an empty board, upper tile 0 (10000) and upper tile 143 (10143).
  const std::vector<uint16_t> none = tile(-1), first = tile(10000), last = tile(10143);
  // The references must differ, or the cases below could not tell them apart.
  ASSERT_NE(first, none);
  ASSERT_NE(last, none);
  ASSERT_NE(first, last);
  const struct {
    int32_t index;
    const std::vector<uint16_t>& shows;
  } cases[] = {{0, first},    {143, last},   {144, last},       {9999, last},
               {10000, none}, {12345, none}, {INT32_MAX, none}, {-1, first}};
  for (const auto& c : cases) {
    C.SpriteIndex = c.index;
    drawn.Clear();
    C.Draw(drawn);
    // Compares the whole 320 x 240 board, not just the sprite's cell.
    EXPECT_TRUE(std::equal(c.shows.begin(), c.shows.end(), drawn.Bits())) << c.index;
  }
}

}  // namespace
