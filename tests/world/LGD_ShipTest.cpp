/*
 * Tests the boat, ship and airship on a small map the fixture builds: where they start, graphic
 * overrides, which tiles each may enter, animation, boarding, steering, leaving, the airship's
 * rising and landing, and saving. SetUp gives four lower tiles their terrains and vehicle rules,
 * paints the map, sets each vehicle's start and then starts a new game so the vehicles stand
 * there. Press, Step and Board drive the field through input one frame at a time. They clear the
 * input after that frame, so a press acts on one frame only.
 */
#include "FieldFixture.h"
#include "data/LD_EventScript.h"

namespace {


// Map 1, 30 x 20: ground (terrain 1) in columns 0-5 and from 11 on, shallow
// water (terrain 2: boat and ship) in columns 6-10, deep water (terrain 3:
// ship only) in row 12, mountains (terrain 4: airship, no landing) in row 15.
constexpr int16_t kGround = 5000, kWater = 5001, kDeep = 5002, kMountain = 5003;
// The tests use kOpenUpper and kLowUpper as an upper tile with the above flag and one without it,
// matching UpperFlags[0] and [1] below.
constexpr int16_t kOpenUpper = 10000, kLowUpper = 10001;

class VehicleTest : public FieldFixture {
 protected:
  void SetUp() override {
    FieldFixture::SetUp();
    TGmxChipSetItem& c = Chip();
    // t - 4999 turns tiles 5000 to 5003 into terrains 1 to 4; for example kWater 5001 gets terrain
    // 2.
    for (int16_t t : {kGround, kWater, kDeep, kMountain}) c.SetTerrain(TGmxChipSetItem::GetSlot(t), t - 4999);
    // With no lower flags, water, deep water and mountains can be entered from no direction on
    // foot, so only the vehicle rules below open them; ground keeps its flags.
    c.LowerFlags[static_cast<size_t>(TGmxChipSetItem::GetSlot(kWater))] = 0;
    c.LowerFlags[static_cast<size_t>(TGmxChipSetItem::GetSlot(kDeep))] = 0;
    c.LowerFlags[static_cast<size_t>(TGmxChipSetItem::GetSlot(kMountain))] = 0;
    c.UpperFlags[0] = 0x1F;  // passable, above the party
    c.UpperFlags[1] = 0x0F;  // passable, not above the party
    // Terrains must exist before their rules are set. Terrain 1 keeps its default rules, under
    // which the airship crosses ground until the CanMoveTo test clears AirshipPass.
    DbGround->SetCount(4);
    TGmxGroundItem& water = DbGround->GetOrCreate(2);
    water.BoatPass = water.ShipPass = 1;
    DbGround->GetOrCreate(3).ShipPass = 1;
    DbGround->GetOrCreate(4).AirshipLand = 0;
    auto& m = MapData(1);
    // Water fills columns 6 to 10 in every row first; rows 12 and 15 are written afterwards across
    // the full width, so deep water and mountains also cross the water band.
    for (int y = 0; y < m.Height; ++y)
      for (int x = 6; x <= 10; ++x) m.Lower.Cells[static_cast<size_t>(y * m.Width + x)] = kWater;
    for (int x = 0; x < m.Width; ++x) {
      m.Lower.Cells[static_cast<size_t>(12 * m.Width + x)] = kDeep;
      m.Lower.Cells[static_cast<size_t>(15 * m.Width + x)] = kMountain;
    }
    // Listed in vehicle order boat, ship, airship; the first test checks that each vehicle takes
    // its own entry.
    Db.VehicleSprite = {"Boat", "Ship", "Air"};
    Db.VehicleIndex = {1, 2, 3};
    // Vehicle kind, map, x, y: the boat starts at (6,5) on the left edge of the water, the ship at
    // (6,12) on deep water and the airship at (3,3) on ground.
    Maps.SetStart(1, 1, 6, 5);
    Maps.SetStart(2, 1, 6, 12);
    Maps.SetStart(3, 1, 3, 3);
    // NewGame comes last because the first test expects it to place the vehicles at the starts set
    // just above.
    Save->NewGame();
  }
  void SetTile(int layer, int x, int y, int16_t tile) { Maps.SetTile(1, layer, x, y, tile); }
  void Frames(int n) {
    for (int i = 0; i < n; ++i) Frame();
  }
  void Press(int direction, uint32_t pressed = 0) {
    MainInput->Direction = direction;
    MainInput->Pressed = pressed;
    Frame();
    MainInput->Direction = 0;
    MainInput->Pressed = 0;
  }
  // Walks one tile (or fails to) and lets the step end.
  void Step(int direction) {
    // One frame starts the move and 16 more let it finish, so the next check sees the party at
    // rest.
    Press(direction);
    Frames(16);
  }
  void Board(int32_t x, int32_t y, int direction) {
    Enter(1, x, y);
    // Turns an input direction into the party's own code: 6 (right) becomes 1, 4 (left) becomes 3
    // and any other becomes 2. Board(5, 5, 6) therefore stands left of the boat at (6,5) and faces
    // it.
    GameParty->Direction = GameParty->Facing = static_cast<uint8_t>(direction == 6 ? 1 : direction == 4 ? 3 : 2);
    Press(0, ibDecide);
    Frames(16);
  }
};

// The boat and ship start at speed 4 and the airship at 5. Kinds outside 1 to 3 give no vehicle.
TEST_F(VehicleTest, ClearPlacesEachVehicleAtItsStartFacingLeft) {
  struct {
    TGmxgShip* V;
    int32_t X, Y, Speed;
    const char* Sprite;
    int32_t Index;
  } cases[] = {{GameBoat, 6, 5, 4, "Boat", 1}, {GameShip, 6, 12, 4, "Ship", 2}, {GameAirship, 3, 3, 5, "Air", 3}};
  for (auto& c : cases) {
    SCOPED_TRACE(c.Sprite);
    EXPECT_EQ(c.V->MapId, 1);
    EXPECT_EQ(c.V->X, c.X);
    EXPECT_EQ(c.V->Y, c.Y);
    EXPECT_EQ(c.V->Speed, c.Speed);
    EXPECT_EQ(c.V->Direction, 3);
    EXPECT_EQ(c.V->Facing, 3);
    EXPECT_EQ(c.V->SpriteName(), c.Sprite);
    EXPECT_EQ(c.V->SpriteIndex, c.Index);
    EXPECT_EQ(c.V->Id, 0);
  }
  EXPECT_EQ(GetVehicle(0), nullptr);
  EXPECT_EQ(GetVehicle(4), nullptr);
}

// ChangeGraphic drops the override only when both name and index equal the database's. Once it is
// dropped, RefreshSprite picks up a later change to Db.VehicleSprite.
TEST_F(VehicleTest, GraphicOverrideIsStoredOnlyWhileItDiffers) {
  GameShip->ChangeGraphic("Galleon", 4);
  GameShip->RefreshSprite();
  EXPECT_EQ(GameShip->OverrideName, "Galleon");
  EXPECT_EQ(GameShip->GetSpriteName(), "Galleon");
  EXPECT_EQ(GameShip->GetSpriteIndex(), 4);
  GameShip->ChangeGraphic("Ship", 2);
  EXPECT_EQ(GameShip->OverrideName, "");
  EXPECT_EQ(GameShip->OverrideIndex, 0);
  GameShip->ChangeGraphic("Ship", 5);  // same name, other cell: still an override
  EXPECT_EQ(GameShip->OverrideName, "Ship");
  EXPECT_EQ(GameShip->GetSpriteIndex(), 5);
  // The database's later change reaches a vehicle without an override.
  GameBoat->ChangeGraphic("Boat", 1);
  Db.VehicleSprite[0] = "Raft";
  GameBoat->RefreshSprite();
  EXPECT_EQ(GameBoat->SpriteName(), "Raft");
}

// Tile (7,7) gets an upper tile without the above flag, event 1 stands on water at (8,8) and event
// 2 is a tile sprite at (9,9). Each of these closes the tile to the boat or ship but not to the
// airship.
TEST_F(VehicleTest, CanMoveToLooksAtTheTargetTileByVehicle) {
  SetTile(1, 7, 7, kLowUpper);
  Maps.Events(1, {1, 2});
  Enter(1, 1, 1);
  TGmxgEventBase* onWater = GameMap->Events.Find(1);
  onWater->SetPosition(0, 8, 8);
  TGmxgEventBase* sprite = GameMap->Events.Find(2);  // a tile sprite without the above flag
  sprite->SetPosition(0, 9, 9);
  sprite->SetLayer(0);
  sprite->SpriteIndex = 1;
  struct {
    TGmxgShip* V;
    int32_t X, Y;
    bool Ok;
    const char* What;
  } cases[] = {
      {GameBoat, 7, 6, true, "shallow water"},
      {GameBoat, 7, 7, false, "upper tile without the above flag on boat water"},
      {GameBoat, 8, 8, false, "an event on the water"},
      {GameBoat, 9, 9, false, "a tile sprite without the above flag"},
      {GameBoat, 2, 12, false, "deep water"},
      {GameBoat, 2, 2, false, "ground"},
      {GameBoat, 30, 2, false, "off the map"},
      {GameShip, 2, 12, true, "deep water"},
      {GameShip, 7, 6, true, "shallow water"},
      {GameShip, 7, 7, false, "upper tile without the above flag"},
      {GameAirship, 7, 7, true, "over a low upper tile"},
      {GameAirship, 8, 8, true, "over an event"},
      {GameAirship, 2, 15, true, "over mountains"},
      {GameAirship, 2, 2, true, "ground"},
      {GameAirship, -1, 2, false, "off the map"},
  };
  for (auto& c : cases) {
    SCOPED_TRACE(c.What);
    SCOPED_TRACE(c.V->VehicleKind);
    EXPECT_EQ(c.V->CanMoveTo(0, 0, c.X, c.Y), c.Ok);  // the origin is never tested
  }
  // Clearing AirshipPass on terrain 1 closes ground to the airship.
  DbGround->GetOrCreate(1).AirshipPass = 0;
  EXPECT_FALSE(GameAirship->CanMoveTo(0, 0, 2, 2));
  // Through lets the boat onto ground at (2,2), but row 20 is still refused because the map's rows
  // run from 0 to 19.
  GameBoat->SetThrough(1);
  EXPECT_TRUE(GameBoat->CanMoveTo(0, 0, 2, 2));
  EXPECT_FALSE(GameBoat->CanMoveTo(0, 0, 2, 20));
}

TEST_F(VehicleTest, AVehicleOnAnotherMapIsNeverOnScreen) {
  AddMap(2, 20, 15);
  Enter(1, 5, 5);
  EXPECT_TRUE(GameBoat->IsOnScreen());
  // A boat moved to map 2 is both off screen and out of map 1's character count.
  GameBoat->MapId = 2;
  EXPECT_FALSE(GameBoat->IsOnScreen());
  EXPECT_EQ(GameMap->GetCharacterCount(), 3);  // party, ship, airship
}

// With StopCount 0 the frame advances on the 12th call: 11 calls leave it at 0 and one more gives
// 1. With StopCount 5 it advances on the 16th call. Jumping puts the frame back to 1 and zeroes
// the count.
TEST_F(VehicleTest, AnimationCountsFasterWhileMovingAndRestsForALandedAirship) {
  GameBoat->AnimFrame = 0;
  GameBoat->StopCount = 0;
  for (int i = 0; i < 11; ++i) GameBoat->UpdateAnimation();
  EXPECT_EQ(GameBoat->AnimFrame, 0);
  GameBoat->UpdateAnimation();
  EXPECT_EQ(GameBoat->AnimFrame, 1);
  GameBoat->StopCount = 5;
  for (int i = 0; i < 15; ++i) GameBoat->UpdateAnimation();
  EXPECT_EQ(GameBoat->AnimFrame, 1);
  GameBoat->UpdateAnimation();
  EXPECT_EQ(GameBoat->AnimFrame, 2);
  GameBoat->Jumping = 1;
  GameBoat->UpdateAnimation();
  EXPECT_EQ(GameBoat->AnimFrame, 1);
  EXPECT_EQ(GameBoat->AnimCount, 0);

  // An airship that is not flying drops from frame 3 to 1 and rests there; once Flying is set, 12
  // calls take it from 1 to 2.
  GameAirship->AnimFrame = 3;
  GameAirship->UpdateAnimation();
  EXPECT_EQ(GameAirship->AnimFrame, 1);
  GameAirship->Flying = 1;
  for (int i = 0; i < 12; ++i) GameAirship->UpdateAnimation();
  EXPECT_EQ(GameAirship->AnimFrame, 2);
}

// Trace: the party boards from (5,5) onto the boat at (6,5), sails right to x 10, is stopped by
// ground at x 11 and, going up, by the low upper tile at (10,4). Leaving to the right lands it at
// x 11, and the boat stays at x 10 facing left (3).
TEST_F(VehicleTest, BoatIsBoardedSteeredByItsRulesAndLeftOnTheFarShore) {
  Board(5, 5, 6);
  ASSERT_EQ(GameParty->InVehicle, 1);
  EXPECT_EQ(GameParty->VehicleKind, 1);
  EXPECT_EQ(GameParty->X, 6);
  EXPECT_EQ(GameParty->Speed, 4);
  for (int x = 7; x <= 10; ++x) Step(6);
  EXPECT_EQ(GameParty->X, 10);
  EXPECT_EQ(GameBoat->X, 10);  // the boat takes the party's place
  Step(6);                     // ground: the boat cannot go on
  EXPECT_EQ(GameParty->X, 10);
  SetTile(1, 10, 4, kLowUpper);
  Step(8);  // an upper tile without the above flag stops the boat
  EXPECT_EQ(GameParty->Y, 5);
  GameParty->Direction = 1;
  Press(0, ibDecide);
  Frames(16);
  EXPECT_EQ(GameParty->InVehicle, 0);
  EXPECT_EQ(GameParty->VehicleKind, 0);
  EXPECT_EQ(GameParty->X, 11);
  EXPECT_EQ(GameBoat->X, 10);
  EXPECT_EQ(GameBoat->Facing, 3);
  Step(4);  // on foot the water is closed again
  EXPECT_EQ(GameParty->X, 11);
}

// With the ship on the boat's tile, boarding takes kind 2, and a step down moves only the ship;
// the boat stays at y 5.
TEST_F(VehicleTest, AShipIsChosenOverABoatOnTheSameTile) {
  GameShip->SetPosition(1, 6, 5);
  Board(5, 5, 6);
  EXPECT_EQ(GameParty->VehicleKind, 2);
  Step(2);
  EXPECT_EQ(GameParty->Y, 6);
  EXPECT_EQ(GameShip->Y, 6);
  EXPECT_EQ(GameBoat->Y, 5);
}

// Decide on the airship's tile boards it, and it rises at once. RisingCounter falls from 256 by 8
// a frame and reaches 0 after 32 frames, and only then does the step down work.
TEST_F(VehicleTest, AirshipRisesFliesAndLandsFrameByFrame) {
  Enter(1, 3, 3);
  Press(0, ibDecide);
  ASSERT_EQ(GameParty->VehicleKind, 3);
  EXPECT_EQ(GameAirship->Flying, 1);
  EXPECT_EQ(GameAirship->RisingCounter, 256);
  for (int f = 1; f <= 32; ++f) {
    Frame();
    ASSERT_EQ(GameAirship->RisingCounter, 256 - 8 * f) << f;
  }
  Step(2);
  EXPECT_EQ(GameParty->Y, 4);
  GameAirship->X = 0;  // taken back every frame
  Frame();
  EXPECT_EQ(GameAirship->X, 3);
  EXPECT_EQ(GameAirship->Y, 4);
  // Over mountains LandingCounter falls from 256 by 8 a frame: after the press frame and 31 more
  // it is 8. On the next frame terrain 4 refuses a landing, so the airship starts rising again
  // from 256.
  GameParty->SetPosition(1, 3, 15);  // over the mountains
  Press(0, ibDecide);
  EXPECT_EQ(GameAirship->LandingCounter, 256);
  Frames(31);
  EXPECT_EQ(GameAirship->LandingCounter, 8);
  Frame();  // mountains do not allow landing: rise again
  EXPECT_EQ(GameParty->InVehicle, 1);
  EXPECT_EQ(GameAirship->RisingCounter, 256);
  Frames(32);
  // Row 17 is ground, so this descent ends in a landing: the party is on foot, facing 2, at speed
  // 4.
  GameParty->SetPosition(1, 3, 17);
  Press(0, ibDecide);
  Frames(32);
  EXPECT_EQ(GameParty->InVehicle, 0);
  EXPECT_EQ(GameParty->Flying, 0);
  EXPECT_EQ(GameAirship->Flying, 0);
  EXPECT_EQ(GameParty->Facing, 2);
  EXPECT_EQ(GameParty->Speed, 4);
}

TEST_F(VehicleTest, AirshipCannotLandOnAnEventOrABoat) {
  Maps.Events(1, {1});
  Enter(1, 3, 3);
  GameMap->Events.Find(1)->SetPosition(0, 2, 2);
  // The airship's flying state is set directly rather than by boarding, so only CanAirshipLand is
  // tested. The event at (2,2) and the boat at (6,5) block a landing, while free ground at (2,3)
  // does not.
  GameParty->InVehicle = GameParty->Flying = GameAirship->Flying = 1;
  GameParty->VehicleKind = 3;
  for (auto [x, y] : {std::pair{2, 2}, std::pair{6, 5}}) {
    GameParty->SetPosition(1, x, y);
    EXPECT_FALSE(GameParty->CanAirshipLand()) << x;
  }
  GameParty->SetPosition(1, 2, 3);
  EXPECT_TRUE(GameParty->CanAirshipLand());
}

TEST_F(VehicleTest, AirshipLandsOnlyWhereUpperAndLowerTilesArePassable) {
  // With no flags, upper tile 10002 acts as a wall. On ground, both kOpenUpper and kLowUpper allow
  // a landing and 10002 does not; on water no upper tile helps.
  Chip().UpperFlags[2] = 0;  // a wall above
  Enter(1, 3, 3);
  GameParty->InVehicle = GameParty->Flying = GameAirship->Flying = 1;
  GameParty->VehicleKind = 3;
  // Column 7 is water: its lower tile is passable in no direction.
  struct Case { int32_t x; int16_t upper; bool lands; } cases[] = {
      {2, kOpenUpper, true}, {2, kLowUpper, true}, {2, 10002, false},
      {7, kOpenUpper, false}, {7, kLowUpper, false}};
  for (const Case& c : cases) {
    SetTile(1, c.x, 3, c.upper);
    GameParty->SetPosition(1, c.x, 3);
    EXPECT_EQ(GameParty->CanAirshipLand(), c.lands) << c.x << " under " << c.upper;
  }
}

TEST_F(VehicleTest, PartyAboardTheBoatSurvivesASaveAndLoad) {
  // The boat is boarded and moved down to (6,6) before saving. ResetAll puts it back at its start,
  // y 5, so the values checked after loading come from the file.
  Board(5, 5, 6);
  Step(2);
  GameShip->ChangeGraphic("Galleon", 4);
  std::string path = (Folder / "Save01.gsd").string();
  Save->SaveToFile(path);
  Save->ResetAll();
  EXPECT_EQ(GameBoat->Y, 5);
  Save->LoadFromFile(path);
  EXPECT_EQ(GameParty->InVehicle, 1);
  EXPECT_EQ(GameParty->VehicleKind, 1);
  EXPECT_EQ(GameBoat->X, 6);
  EXPECT_EQ(GameBoat->Y, 6);
  EXPECT_EQ(GameBoat->VehicleKind, 1);
  EXPECT_EQ(GameShip->SpriteName(), "Galleon");
  Step(2);
  EXPECT_EQ(GameParty->Y, 7);
  EXPECT_EQ(GameBoat->Y, 7);
}

TEST_F(VehicleTest, ASavedVehicleKeepsTheKindOfItsChunk) {
  // The airship is saved claiming kind 1. Loading it back still gives kind 3 and the "Air" sprite,
  // so the kind comes from the vehicle the chunk is loaded into.
  GameAirship->VehicleKind = 1;  // as a damaged save would claim
  TMemoryStream s;
  GameAirship->SaveToStream(s);
  GameAirship->VehicleKind = 3;
  s.SetPosition(0);
  GameAirship->RisingCounter = 0;
  GameAirship->LoadFromStream(s);
  EXPECT_EQ(GameAirship->VehicleKind, 3);
  EXPECT_EQ(GameAirship->SpriteName(), "Air");
}

TEST_F(VehicleTest, AVehicleRunsItsOverridingRouteUntilThePartyRidesIt) {
  uint8_t route[] = {2, 2};  // down, down
  // The two-step route moves the idle boat down from y 5 to y 7 within 20 frames.
  GameBoat->ForceMoveRoute(route, 2, 8, false, false);
  Frames(20);
  EXPECT_EQ(GameBoat->Y, 7);
  // The route is forced again with its fourth argument true; boarding the boat at (5,7) then ends
  // it and clears RouteOverriding.
  GameBoat->ForceMoveRoute(route, 2, 8, true, false);
  Board(5, 7, 6);
  EXPECT_EQ(GameParty->InVehicle, 1);
  EXPECT_EQ(GameBoat->RouteOverriding, 0);
}

}  // namespace
