/*
 * Keeps the three boardable vehicles as globals and gives each its start place, speed, sprite,
 * terrain rules, animation and airborne drawing. Clear reads the start map and tile for the
 * vehicle's kind from the map tree. The sprite comes from the database's vehicle entry unless
 * ChangeGraphic stored an override, and RefreshSprite hands whichever applies to the character
 * base. Loading keeps the kind the object was built with, and AfterLoad clamps the counters a save
 * brings. Movement combines map validity, the terrain's pass flag for the kind and, for boat and
 * ship, the upper tile's 0x10 flag.
 */
#include "world/LGD_Ship.h"

#include "data/DataBaseObj.h"
#include "data/LD_MapTree.h"
#include "data/LD_System.h"
#include "world/GR_CharSet.h"
#include "world/GR_SystemGraphic.h"
#include "world/LGD_Map.h"
#include "world/LGD_Party.h"
#include "world/LGD_Screen.h"
#include "world/Wired.h"

TGmxgShip* GameBoat = nullptr;
TGmxgShip* GameShip = nullptr;
TGmxgShip* GameAirship = nullptr;

// Any kind outside 1..3 gives null, so callers must check the result.
TGmxgShip* GetVehicle(int32_t kind) {
  switch (kind) {
    case TGmxgShip::vkBoat: return GameBoat;
    case TGmxgShip::vkShip: return GameShip;
    case TGmxgShip::vkAirship: return GameAirship;
    default: return nullptr;
  }
}

// Clamping keeps DatabaseName and DatabaseIndex, which index by VehicleKind - 1, inside their
// three entries: a kind of 7 becomes the airship and 0 the boat. Clear is called qualified so the
// constructor runs this class's version.
TGmxgShip::TGmxgShip(int32_t kind) : VehicleKind(Clamp(kind, vkBoat, vkAirship)) { TGmxgShip::Clear(); }

void TGmxgShip::Clear() {
  const int32_t kind = VehicleKind;  // what the vehicle is, not a state
  TGmxgCharacter::Clear();
  // Restored because the base Clear resets every character field.
  VehicleKind = kind;
  // Without a map tree the position stays as the base Clear left it.
  if (MapTree) {
    MapId = MapTree->StartPosition.GetStartMap(VehicleKind);
    X = MapTree->StartPosition.GetStartX(VehicleKind);
    Y = MapTree->StartPosition.GetStartY(VehicleKind);
  }
  // The airship moves at speed 5, the boat and ship at 4.
  Speed = IsAirship() ? 5 : 4;
  FaceLeft();
  RefreshSprite();
}

void TGmxgShip::DescribeField(TCatalogFields& f) {
  TGmxgCharacter::DescribeField(f);
  f.DescribeInt(101, VehicleKind, 0);
  f.DescribeInt(106, RisingCounter, 0);
  f.DescribeInt(107, LandingCounter, 0);
  f.DescribeString(111, OverrideName, true);
  f.DescribeInt(112, OverrideIndex, 0);
}

void TGmxgShip::LoadFromStream(TMemoryStream& stream) {
  int32_t kind = VehicleKind;
  TGmxgCharacter::LoadFromStream(stream);
  // The chunk decides the kind, not the save's claim.
  VehicleKind = kind;
  // The sprite is recomputed from the loaded override or from the database.
  RefreshSprite();
}

void TGmxgShip::AfterLoad(TMemoryStream& stream) {
  TGmxgCharacter::AfterLoad(stream);
  // Both counters stay in 0..256, the range Draw derives the shadow from, so 256 - RisingCounter
  // also stays in 0..256.
  RisingCounter = Clamp(RisingCounter, 0, 256);
  LandingCounter = Clamp(LandingCounter, 0, 256);
  OverrideIndex = std::max(0, OverrideIndex);
}

std::string TGmxgShip::DatabaseName() const {
  // Kinds 1..3 map to entries 0..2; this relies on the constructor's clamp.
  return DbSystem->VehicleSprite[static_cast<size_t>(VehicleKind - 1)];
}

int32_t TGmxgShip::DatabaseIndex() const {
  return DbSystem->VehicleIndex[static_cast<size_t>(VehicleKind - 1)];
}

// An empty override name means the database graphic; the index then comes from the database too,
// whatever OverrideIndex holds.
std::string TGmxgShip::GetSpriteName() const { return OverrideName.empty() ? DatabaseName() : OverrideName; }

int32_t TGmxgShip::GetSpriteIndex() const { return OverrideName.empty() ? DatabaseIndex() : OverrideIndex; }

void TGmxgShip::RefreshSprite() { TGmxgCharacter::SetSprite(GetSpriteName(), GetSpriteIndex()); }

void TGmxgShip::ChangeGraphic(const std::string& name, int32_t index) {
  // Picking exactly the database graphic clears the override, so the vehicle follows the database
  // again. The sprite shown changes only at the next RefreshSprite.
  if (name == DatabaseName() && index == DatabaseIndex()) {
    OverrideName.clear();
    OverrideIndex = 0;
    return;
  }
  OverrideName = name;
  OverrideIndex = index;
}

void TGmxgShip::FaceLeft() { Direction = Facing = 3; }

bool TGmxgShip::IsOnScreen() {
  // A vehicle on another map than the party's is never on screen, whatever its coordinates.
  return MapId == Party().MapId && TGmxgCharacter::IsOnScreen();
}

bool TGmxgShip::CollidesWith(TGmxgCharacter& other, bool tileBlocks) {
  // The party never collides with its vehicle, so it can step onto it.
  if (&other == GameParty) return false;
  return TGmxgCharacter::CollidesWith(other, tileBlocks);
}

bool TGmxgShip::CanMoveTo(int32_t, int32_t, int32_t toX, int32_t toY) {
  // Off-map targets are refused before Through is consulted.
  if (!RunningMap().IsValidTile(toX, toY)) return false;
  // Through passes every valid tile without terrain checks.
  if (Through()) return true;
  int32_t tx = GameMap->WrapX(toX), ty = GameMap->WrapY(toY);
  // The airship ignores blocking; boat and ship stop at anything BlockedAt reports.
  if (!IsAirship() && BlockedAt(tx, ty, false)) return false;
  const TGmxChipSetItem& cs = GameMap->ChipSet();
  const TGmxGroundItem& t = GmxTerrain(cs.GetTerrain(GameMap->GetLowerTile(tx, ty)));
  // The lower tile's terrain decides by the pass flag that matches the kind.
  bool allowed = VehicleKind == vkBoat ? t.BoatPass : VehicleKind == vkShip ? t.ShipPass : t.AirshipPass;
  if (!allowed) return false;
  // The airship needs only the terrain's permission.
  if (IsAirship()) return true;
  int32_t tile = GameMap->GetUpperTile(tx, ty);
  int32_t sprite = GameMap->GetTileSpriteEventAt(tx, ty, Id);
  // A tile sprite event on the spot replaces the upper tile, unless the event's own tile already
  // has the 0x10 flag.
  if (sprite && !(cs.GetUpperFlags(sprite) & 0x10)) tile = sprite;
  // Boat and ship pass only where the resulting upper tile has the 0x10 flag set.
  return (cs.GetUpperFlags(tile) & 0x10) != 0;
}

// A vehicle moves on its own only by its move route.
void TGmxgShip::UpdateSelf() { ExecuteMoveRoute(Route, RouteIndex, true); }

void TGmxgShip::UpdateAnimation() {
  // While jumping, or as an airship on the ground, the frame is pinned at 1 and the counter reset.
  if (Jumping || (IsAirship() && !Flying)) {
    AnimFrame = 1;
    AnimCount = 0;
    return;
  }
  ++AnimCount;
  // Moving (StopCount 0) advances the frame after 12 updates, standing after 16; the frame cycles
  // 0..3.
  if ((StopCount == 0 && AnimCount > 11) || (StopCount > 0 && AnimCount > 15)) {
    AnimFrame = (AnimFrame + 1) % 4;
    AnimCount = 0;
  }
}

void TGmxgShip::TakePartyPlace(TGmxgParty& party) {
  Updated = 1;
  MapId = party.MapId;
  X = party.X;
  Y = party.Y;
  // The map is told of the new tile right after the position changes, before the direction and
  // step are copied.
  RunningMap().NoteMoved(*this);
  Direction = party.Direction;
  Facing = party.Facing;
  StepLeft = party.StepLeft;
  UpdateAnimation();
  // A running move route is dropped so it cannot pull the vehicle off the party's place.
  CancelMoveRoute();
}

void TGmxgShip::Draw(TNimbusBoard& board) {
  // Only a flying vehicle takes the shadow path below.
  if (!Flying) {
    TGmxgCharacter::Draw(board);
    return;
  }
  if (!Active) return;
  int32_t x = GetScreenX(), y = GetScreenY() - GetJumpHeight();
  const TGmxgScreen& screen = ScreenEffects();
  x += screen.ShakeX;
  y += screen.ShakeY;
  bool landing = LandingCounter > 0;
  // While landing, the shadow follows LandingCounter; otherwise it is 256 - RisingCounter.
  // RisingCounter 256 gives shadow 0 and raise 0; RisingCounter 0 gives shadow 256, so the sprite
  // is drawn 16 pixels higher.
  int32_t shadow = landing ? LandingCounter : 256 - RisingCounter;
  if (SystemGraphic) SystemGraphic->DrawShadow(board, x - 8, y - 16, shadow);
  int32_t raise = shadow / 16;
  if (CharGraphic)
    CharGraphic->DrawCharacter(board, SpriteName(), SpriteIndex, Facing, AnimFrame, x, y - raise,
                                         GetDepth(), Transparency, 100, 100, 100, 0);
}
