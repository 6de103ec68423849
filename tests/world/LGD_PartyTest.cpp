/*
 * Checks the party's walker on the map through GameParty. It covers encounter chance and troop
 * choice, walking and scrolling, and scroll limits for far-off positions and jumps. It also covers
 * walking through walls in test play, screen panning, map settings inherited from the map tree,
 * and decide and cancel input. The PartyTest fixture adds a 40 by 30 map 2 and starts a new game.
 * Hold sets the direction and button masks that the next Frame reads, so each call also clears the
 * buttons of the one before.
 */
#include <climits>

#include "FieldFixture.h"

namespace {


class PartyTest : public FieldFixture {
 protected:
  void SetUp() override {
    FieldFixture::SetUp();
    AddMap(2, 40, 30);
    Save->NewGame();
  }
  void Hold(int direction, uint32_t held = 0, uint32_t pressed = 0) {
    MainInput->Direction = direction;
    MainInput->Held = held;
    MainInput->Pressed = pressed;
  }
  // A seed whose first draw of 65536 is below (or not below) a threshold.
  static uint32_t SeedFor(bool below, int threshold) {
    // Seeds 1, 2, 3 and so on are tried until the first draw lands on the wanted side. The
    // generator has moved on by then, so callers reseed with the returned value to repeat that
    // draw inside the tested code.
    for (uint32_t s = 1;; ++s) {
      RandSeed(s);
      if ((Random(65536) < threshold) == below) return s;
    }
  }
};

TEST(PartyEncounter, ChanceByStepSum) {
  struct Case { int32_t sum; double expect; } cases[] = {
      {100, 163.84}, {400, 163.84}, {500, 327.68}, {2400, 1310.72}, {2500, 5242.88},
      {3500, 10485.76}, {4000, 20971.52}, {4500, 41943.04}, {90000, 41943.04},
  };
  // The chance stays the same up to a sum of 400. It is then 2, 8, 32, 64, 128 and finally 256
  // times that value as the sum grows, with no rise past 4500. A rate of 0 gives no chance at all.
  for (const Case& c : cases) EXPECT_DOUBLE_EQ(TGmxgParty::EncounterChance(c.sum, 25, 100), c.expect) << c.sum;
  EXPECT_EQ(TGmxgParty::EncounterChance(100, 0, 100), 0.0);
}

TEST_F(PartyTest, EncounterCountsStepsWithTheDrawnNumber) {
  Enter(2, 10, 10);
  Maps.Node(2).EncounterRate = 25;
  // At a sum of 100 the chance is 163.84, so an integer draw counts as an encounter only below
  // 164. A draw above it just adds the 100 to the sum. A draw below it marks an encounter as
  // pending and empties the sum.
  RandSeed(SeedFor(false, 164));
  GameParty->CheckEncounter();
  EXPECT_EQ(GameParty->EncounterSum, 100);
  EXPECT_EQ(GameParty->EncounterPending, 0);
  RandSeed(SeedFor(true, 164));
  GameParty->CheckEncounter();
  EXPECT_EQ(GameParty->EncounterPending, 1);
  EXPECT_EQ(GameParty->EncounterSum, 0);
  // In test play with Ctrl held: no battle is ever counted.
  IsTestPlay = 1;
  Hold(0, ibCtrl);
  GameParty->CheckEncounter();
  EXPECT_EQ(GameParty->EncounterSum, 0);
}

TEST_F(PartyTest, TroopsOfAnAreaCountAgain) {
  Enter(2, 10, 10);
  DbMonGroup->SetCount(2);
  // Map 2 lists troop 1, and area 50 inside it lists troops 1 and 2. With the party at 10,10
  // inside the area, the pool is 1, 1, 2, so troop 1 should come about two times in three.
  Maps.Troops(2, {1});
  TGmxMapTreeItem& area = Maps.Node(50);
  area.Parent = 2;
  area.Kind = 2;
  area.Area[0] = area.Area[1] = 5;   // left, top
  area.Area[2] = area.Area[3] = 11;  // right, bottom
  Maps.Troops(50, {1, 2});
  int ones = 0;
  for (int i = 0; i < 3000; ++i) {
    GameParty->StartEncounter();
    ones += Requests.LastTroop == 1;
  }
  EXPECT_NEAR(ones / 3000.0, 2.0 / 3.0, 0.05);
  // At x 11 the party sits on the area's right bound, which the area does not cover. Only the
  // map's own troop 1 is left.
  GameParty->X = 11;  // right edge excluded
  for (int i = 0; i < 50; ++i) {
    GameParty->StartEncounter();
    EXPECT_EQ(Requests.LastTroop, 1);
  }
}

TEST_F(PartyTest, OnlyTroopsOfTheDatabaseAllowedOnTheTerrainCome) {
  Enter(2, 10, 10);
  DbMonGroup->SetCount(2);
  ASSERT_GE(GameParty->GetTerrainId(), 1);
  // This clears troop 2's permission for the party's current terrain. Troop 7 lies beyond the
  // database's two troops, so of the list 2, 7, 1 only troop 1 can be drawn.
  DbMonGroup->GetOrCreate(2).Terrains.Set(GameParty->GetTerrainId() - 1, 0, 1);
  Maps.Troops(2, {2, 7, 1});  // 7: not in the database
  for (int i = 0; i < 50; ++i) {
    Requests.LastTroop = 0;
    GameParty->StartEncounter();
    EXPECT_EQ(Requests.LastTroop, 1);
  }
}

TEST_F(PartyTest, WalkingRightScrollsTheMap) {
  Enter(2, 10, 8);
  GameParty->Speed = 4;
  int32_t scroll = GameMap->ScrollX;
  // A tile is 256 scroll units, and the view's left edge sits 2304 units left of the party.
  EXPECT_EQ(scroll, 10 * 256 - 2304);
  Hold(6);
  // At speed 4, sixteen frames walk exactly two tiles. That is 512 scroll units and two counted
  // steps, and the walk ends on a tile with no step left.
  for (int i = 0; i < 16; ++i) Frame();
  EXPECT_EQ(GameParty->X, 12);
  EXPECT_EQ(GameParty->StepLeft, 0);
  EXPECT_EQ(GameMap->ScrollX, scroll + 512);
  EXPECT_EQ(GamePartyInfo->Steps, 2);
  EXPECT_EQ(GameParty->GetScreenX(), 2304 / 16 + 8);
}

TEST_F(PartyTest, APlaceFarOffTheMapScrollsWithoutOverflow) {
  // Entering the map, moving on it and stepping there: the map's scroll
  // stays on the map wherever a script put the party.
  Enter(2, 20000000, -20000000);
  // The script places the party at coordinates far outside the map. Each scroll value must still
  // stay between 0 and the map's size in scroll units.
  GameParty->SetPosition(2, -20000000, 20000000);
  GameParty->Speed = 4;
  Hold(6);
  for (int i = 0; i < 4; ++i) Frame();
  EXPECT_GE(GameMap->ScrollX, 0);
  EXPECT_GE(GameMap->ScrollY, 0);
  EXPECT_LE(GameMap->ScrollX, GameMap->GetWidth() * 256);
  EXPECT_LE(GameMap->ScrollY, GameMap->GetHeight() * 256);
}

// A save may hold any jump origin: the camera follows the jump to the map's
// edge without overflow.
TEST_F(PartyTest, AJumpFromAnyOriginScrollsWithoutOverflow) {
  const struct {
    int32_t x, y, origin;
  } cases[] = {{38, 28, INT32_MIN}, {1, 1, INT32_MAX}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.origin);
    Enter(2, c.x, c.y);
    GameParty->Jumping = 1;
    GameParty->StepLeft = 256;
    GameParty->JumpOriginX = GameParty->JumpOriginY = c.origin;
    for (int i = 0; i < 16; ++i) Frame();
    EXPECT_EQ(GameParty->StepLeft, 0);
    EXPECT_EQ(GameMap->ScrollX, c.origin < 0 ? 40 * 256 - TGmxgMap::ScreenW : 0);
    EXPECT_EQ(GameMap->ScrollY, c.origin < 0 ? 30 * 256 - TGmxgMap::ScreenH : 0);
  }
}

TEST_F(PartyTest, CtrlInTestPlayWalksThroughWalls) {
  Enter(2, 10, 8);
  // An upper-layer tile with flags 0 blocks the step right from 10,8.
  Maps.SetTile(2, 1, 11, 8, 10001);
  Chip().UpperFlags[1] = 0;
  Hold(6);
  Frame();
  EXPECT_EQ(GameParty->X, 10);
  IsTestPlay = 1;
  Hold(6, ibCtrl);
  Frame();
  EXPECT_EQ(GameParty->X, 11);
  // Passing comes from Ctrl in test play alone; the Through flag stays 0.
  EXPECT_EQ(GameParty->Through(), 0);
}

TEST_F(PartyTest, PanStopsAtTheMapEdge) {
  Enter(2, 0, 0);
  EXPECT_EQ(GameMap->ScrollX, 0);
  // Three tiles are 768 units, so PanX moves from 2304 to 1536 and the map scrolls by the same
  // 768.
  GameParty->PanScreen(1, 3, 4);  // target x decreases: the map would scroll right
  for (int i = 0; i < 100; ++i) Frame();
  EXPECT_EQ(GameParty->PanX, 2304 - 768);
  EXPECT_EQ(GameMap->ScrollX, 768);
  GameParty->ResetPan(6);
  // The map cannot scroll past 0 to the left. After 100 frames PanX reads 2304 and the scroll is
  // held at 0, while pan frames still remain.
  GameParty->PanScreen(3, 20, 6);  // far right: the map stops at 0
  for (int i = 0; i < 100; ++i) Frame();
  EXPECT_EQ(GameMap->ScrollX, 0);
  EXPECT_EQ(GameParty->PanX, 2304);
  EXPECT_GT(GameParty->GetPanFramesLeft(), 0);
}

// However often a script pans one way, the target stays within reach of the
// scroll arithmetic, and the pan back from there ends on the party.
TEST_F(PartyTest, PanningOverAndOverHoldsTheTarget) {
  Enter(2, 20, 15);  // the middle of the map, which may scroll every way
  const int32_t scrollX = GameMap->ScrollX, scrollY = GameMap->ScrollY;
  for (int direction = 0; direction < 4; ++direction) {
    SCOPED_TRACE(direction);
    GameParty->ResetPan(6);
    // 5000 pans of 4096 tiles each would far exceed int32. The target is held at 2^24 from the
    // party in either sign instead.
    for (int i = 0; i < 5000; ++i) GameParty->PanScreen(direction, 4096, 6);
    // Odd directions pan along x, even ones along y.
    const int32_t target = direction % 2 ? GameParty->PanTargetX : GameParty->PanTargetY;
    EXPECT_EQ(std::abs(target), 1 << 24);
    for (int i = 0; i < 100; ++i) Frame();
    // The view went to the map's edge that way.
    const int32_t edge = direction == 0 ? 0 : direction == 1 ? 40 * 256 - TGmxgMap::ScreenW
                         : direction == 2 ? 30 * 256 - TGmxgMap::ScreenH : 0;
    EXPECT_EQ(direction % 2 ? GameMap->ScrollX : GameMap->ScrollY, edge);
    GameParty->ResetPan(6);
    const int32_t back = GameParty->GetPanFramesLeft();
    ASSERT_GT(back, 0);
    ASSERT_LE(back, 100);
    // Panning back ends with PanX 2304 and PanY 1792, the party's resting offsets, and with the
    // scroll where it started.
    for (int i = 0; i < back; ++i) Frame();
    EXPECT_EQ(GameParty->GetPanFramesLeft(), 0);
    EXPECT_EQ(GameParty->PanX, 2304);
    EXPECT_EQ(GameParty->PanY, 1792);
    EXPECT_EQ(GameMap->ScrollX, scrollX);
    EXPECT_EQ(GameMap->ScrollY, scrollY);
  }
}

TEST_F(PartyTest, MapChangeTakesMusicAndPermissionsFromTheTree) {
  TGmxMapTreeItem& root = Maps.Node(1);
  root.MusicMode = 2;
  root.Music.Name = "Field";
  root.Music.Volume = 70;
  root.Save = 2;
  // The cave sets none of its own music or saving, so it takes the root's Field music at volume 70
  // and the root's save setting. Its own values decide teleport and the battle background. Escape
  // stays allowed, and the battle terrain set beforehand is reset to 0.
  TGmxMapTreeItem& cave = Maps.Node(2);  // a child of map 1
  cave.Parent = 1;
  cave.Teleport = 2;
  cave.BattleBackMode = 2;
  cave.BattleBack = "Rock";
  GameSystem->BattleTerrain = 4;
  GameSystem->SaveAllowed = 1;
  Enter(2, 3, 3);
  EXPECT_EQ(GameSystem->Musics[0].Name, "Field");
  EXPECT_EQ(GameSystem->Musics[0].Volume, 70);
  EXPECT_EQ(GameSystem->TeleportAllowed, 0);
  EXPECT_EQ(GameSystem->SaveAllowed, 0);
  EXPECT_EQ(GameSystem->EscapeAllowed, 1);
  EXPECT_EQ(GameSystem->BattleBackground, "Rock");
  EXPECT_EQ(GameSystem->BattleTerrain, 0);  // a node names no terrain
  EXPECT_EQ(GameParty->SpriteName(), "Walker");
}

TEST_F(PartyTest, DecisionReachesOverACounter) {
  Maps.Events(2, {1});
  Enter(2, 10, 10);
  auto* e = static_cast<PlainTestEvent*>(GameMap->Events.Items(0));
  e->SetPosition(2, 12, 10);
  Maps.SetTile(2, 1, 11, 10, 10003);
  // Bit 0x40 in the upper tile's flags lets the decide press at 10,10 reach across the tile at
  // 11,10 to the event at 12,10. Without that bit the event does not start again.
  Chip().UpperFlags[3] = 0x40 | 0x0F;
  GameParty->Direction = GameParty->Facing = 1;
  Hold(0, 0, ibDecide);
  Frame();
  EXPECT_EQ(e->Starts, 1);
  Chip().UpperFlags[3] = 0x0F;
  Frame();
  EXPECT_EQ(e->Starts, 1);
}

TEST_F(PartyTest, CancelRequestsTheMenu) {
  Enter(2, 10, 10);
  Hold(0, 0, ibCancel);
  Frame();
  // Cancel only marks the menu as requested. The next frame, with no input held, switches to scene
  // 1. With MenuAllowed at 0, cancel requests nothing.
  EXPECT_EQ(GameParty->MenuRequested, 1);
  Hold(0);
  Frame();
  EXPECT_EQ(GameSystem->SceneNumber, 1);
  GameSystem->SceneNumber = 0;
  GameSystem->MenuAllowed = 0;
  Hold(0, 0, ibCancel);
  Frame();
  EXPECT_EQ(GameParty->MenuRequested, 0);
}

}  // namespace
