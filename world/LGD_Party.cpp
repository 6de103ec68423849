/*
 * Runs the player's party on the map: walking from input, terrain damage and step sounds, the
 * camera scroll that follows each step and the scripted pan, random encounters, boarding and
 * leaving the boat, ship and airship, and starting events under or ahead of the party. UpdateSelf
 * takes one frame's decisions in a fixed order: airship, move route, interpreter, encounter, menu,
 * touch events, then input. Update finishes boarding, carries the vehicle along and moves the pan,
 * and AdvanceStep scrolls the map as the party moves away from the camera. SavedSpeed and the
 * system's before-boarding music hold what leaving a vehicle restores.
 */
#include "world/LGD_Party.h"

#include <cmath>
#include <cstdlib>

#include "data/DataBaseObj.h"
#include "data/GmxConstants.h"
#include "data/LD_Map.h"
#include "data/LD_MapTree.h"
#include "data/RuntimeData.h"
#include "media/MultiInput.h"
#include "world/LGD_Links.h"
#include "world/LGD_Map.h"
#include "world/LGD_Panorama.h"
#include "world/LGD_PartyInfo.h"
#include "world/LGD_Player.h"
#include "world/LGD_Screen.h"
#include "world/LGD_Ship.h"
#include "world/LGD_System.h"
#include "world/Wired.h"

TGmxgParty* GameParty = nullptr;

namespace {
// Pan speed for each step of the 1..6 speed setting: PanSpeedFor(3) gives 16.
constexpr int32_t kPan[6] = {4, 8, 16, 32, 64, 128};
// The camera offsets enter the scroll arithmetic: keep them within a map's reach.
constexpr int32_t kPanLimit = 1 << 24;
// Step per direction index: 0 up, 1 right, 2 down, 3 left, then up-right, down-right, down-left
// and up-left.
constexpr int32_t kDx[8] = {0, 1, 0, -1, 1, 1, -1, -1};
constexpr int32_t kDy[8] = {-1, 0, 1, 0, -1, 1, 1, -1};

// Holding Ctrl in a test play walks through everything and rolls no encounters.
bool CtrlWalk(const TInputSnapshot& input) { return IsTestPlay && (input.Held & ibCtrl); }

// Into -half <= v < half by whole map spans, as many as it takes at once.
int32_t Wrap(int32_t v, int32_t size) {
  // Units are 256 per tile: with size 20, half is 2560 and full 5120, so v = 3000 becomes 440 -
  // 2560 = -2120.
  const int64_t half = 128 * int64_t{size}, full = 2 * half;
  if (v >= -half && v < half) return v;
  return static_cast<int32_t>(FloorMod(int64_t{v} + half, full) - half);
}

// A jump's scroll: amount times the tiles from origin to landing.  An origin
// may be any int32 (a save holds it), so it stops at 2^30, which the map,
// the panorama and the pictures still add to their places without overflow.
int32_t JumpScroll(int32_t amount, int32_t from, int32_t to) {
  // Example: amount 16 across 3 tiles scrolls 48.
  return static_cast<int32_t>(Clamp<int64_t>(amount * (int64_t{to} - from), -(1 << 30), 1 << 30));
}
}  // namespace

// The setting is clamped first, so 0 acts as 1 and 9 as 6.
int32_t TGmxgParty::PanSpeedFor(int32_t speed) { return kPan[Clamp(speed, 1, 6) - 1]; }

void TGmxgParty::Clear() {
  TGmxgCharacter::Clear();
  Speed = 4;
}

void TGmxgParty::DescribeField(TCatalogFields& f) {
  TGmxgCharacter::DescribeField(f);
  // Each field is stored under its number; the third argument is its default.
  f.DescribeByte(101, Boarding, 0);
  f.DescribeByte(102, InVehicle, 0);
  f.DescribeInt(103, VehicleKind, 0);
  f.DescribeByte(104, Leaving, 0);
  f.DescribeInt(105, SavedSpeed, 4);
  f.DescribeByte(108, MenuRequested, 0);
  f.DescribeByte(111, CameraFollows, 1);
  f.DescribeInt(112, PanX, 2304);
  f.DescribeInt(113, PanY, 1792);
  f.DescribeInt(114, PanTargetX, 2304);
  f.DescribeInt(115, PanTargetY, 1792);
  f.DescribeInt(121, PanSpeed, 16);
  f.DescribeInt(124, EncounterSum, 0);
  f.DescribeByte(125, EncounterPending, 0);
  f.DescribeInt(131, MapSaveCount, 0);
  f.DescribeInt(132, DbSaveCount, 0);
}

void TGmxgParty::AfterLoad(TMemoryStream& stream) {
  TGmxgCharacter::AfterLoad(stream);
  // An unknown vehicle kind becomes none, and with no vehicle the boarding, aboard and leaving
  // flags are cleared.
  if (VehicleKind < 0 || VehicleKind > 3) VehicleKind = 0;
  if (!VehicleKind) InVehicle = Boarding = Leaving = 0;
  SavedSpeed = Clamp(SavedSpeed, 1, 6);
  // Pan positions are clamped to kPanLimit and the pan speed to 1..256, so the later scroll
  // arithmetic stays inside int32.
  PanX = Clamp(PanX, -kPanLimit, kPanLimit);
  PanY = Clamp(PanY, -kPanLimit, kPanLimit);
  PanTargetX = Clamp(PanTargetX, -kPanLimit, kPanLimit);
  PanTargetY = Clamp(PanTargetY, -kPanLimit, kPanLimit);
  PanSpeed = Clamp(PanSpeed, 1, 256);
  EncounterSum = std::max(0, EncounterSum);
}

void TGmxgParty::LoadFromStream(TMemoryStream& stream) {
  TGmxgCharacter::LoadFromStream(stream);
  // No map: the state of the title, put back after a failed load.
  if (MapId > 0) RunningMap().EnterMap(true);
}

void TGmxgParty::BeforeSave() {
  MapSaveCount = MapFile ? MapFile->SaveCount : 0;
  DbSaveCount = DbSystem ? DbSystem->SaveCount : 0;
}

TGmxgShip* TGmxgParty::Vehicle() const { return GetVehicle(VehicleKind); }

bool TGmxgParty::CollidesWith(TGmxgCharacter& other, bool tileBlocks) {
  // The party never collides with the airship, so it can stand on its tile to board it.
  if (&other == GameAirship) return false;
  return TGmxgCharacter::CollidesWith(other, tileBlocks);
}

bool TGmxgParty::CanMoveTo(int32_t fromX, int32_t fromY, int32_t toX, int32_t toY) {
  TGmxgShip* v = InVehicle ? Vehicle() : nullptr;
  if (!v) return TGmxgCharacter::CanMoveTo(fromX, fromY, toX, toY);
  // Through while aboard only checks that the target tile lies on the map.
  if (Through()) return RunningMap().IsValidTile(toX, toY);
  return v->CanMoveTo(fromX, fromY, toX, toY);
}

void TGmxgParty::Move(int32_t direction) {
  // A step in progress is never replaced by a new one.
  if (StepLeft > 0) return;
  TGmxgCharacter::Move(direction);
  // FStepStarted tells UpdateSelf that a step began; the flying airship takes neither terrain
  // damage nor step sounds.
  FStepStarted = StepLeft > 0;
  if (!FStepStarted || (InVehicle && VehicleKind == vhAirship)) return;
  const TGmxGroundItem& t = GmxTerrain(GetTerrainId());
  bool hurt = false;
  // Positive damage hurts each member without the no-terrain-damage trait, never killing, with one
  // flash for the whole party; negative damage heals by its magnitude.
  if (t.Damage != 0) {
    bool flashed = false;
    const TGmxgPartyInfo& party = PartyInfo();
    for (int32_t s = 0; s < party.MemberCount; ++s) {
      TGmxgPlayerItem* hero = GmxHero(party.GetMember(s));
      if (!hero) continue;
      if (t.Damage > 0) {
        if (!hero->HasNoTerrainDamage()) {
          hero->DamageNoKill(t.Damage);
          hurt = true;
          if (!flashed) ScreenEffects().StartFlash(31, 10, 10, 20, 6, TGmxgScreen::fmOnce);
          flashed = true;
        }
      } else {
        // INT32_MIN cannot be negated, so it heals INT32_MAX instead.
        hero->Heal(t.Damage == INT32_MIN ? INT32_MAX : -t.Damage);
      }
    }
  }
  // The step sound plays unless it is off; a sound marked for damage only needs some member hurt
  // on this step.
  if (t.StepSound.Name != SGmxSoundOff && (!t.StepSoundOnDamage || hurt)) Sys().PlaySound(t.StepSound);
}

void TGmxgParty::AdvanceStep(int32_t amount) {
  // Jumping is read before the base step, which may end the jump.
  bool wasJumping = Jumping;
  TGmxgCharacter::AdvanceStep(amount);
  if (CameraFollows) {
    TGmxgMap& map = RunningMap();
    // h and v are the party's distance from the scroll plus pan, 256 per tile; positive means
    // right of or below it.
    int32_t h = static_cast<int32_t>(256 * int64_t{X} - map.ScrollX - PanX);
    int32_t v = static_cast<int32_t>(256 * int64_t{Y} - map.ScrollY - PanY);
    // On a looping map the distance is folded into half a map either way, so the party is never a
    // whole map away.
    if (map.LoopsHorizontally()) h = Wrap(h, map.GetWidth());
    if (map.LoopsVertically()) v = Wrap(v, map.GetHeight());
    if (wasJumping) {
      // A jump scrolls by amount per tile crossed, only on the axes where the party landed beyond
      // the camera in the jump's direction.
      if (v > 0 && JumpOriginY < Y) map.ScrollDown(JumpScroll(amount, JumpOriginY, Y));
      if (h < 0 && JumpOriginX > X) map.ScrollLeft(JumpScroll(amount, X, JumpOriginX));
      if (h > 0 && JumpOriginX < X) map.ScrollRight(JumpScroll(amount, JumpOriginX, X));
      if (v < 0 && JumpOriginY > Y) map.ScrollUp(JumpScroll(amount, Y, JumpOriginY));
      if (!Jumping) {
        // When the jump ends the scroll snaps to whole tiles: 1000 becomes 1024.
        map.SetScrollX(static_cast<int32_t>(Round(map.ScrollX / 256.0) * 256));
        map.SetScrollY(static_cast<int32_t>(Round(map.ScrollY / 256.0) * 256));
      }
    } else if (Direction < 8) {
      int32_t dx = kDx[Direction], dy = kDy[Direction];
      if (dx > 0 && h > 0) map.ScrollRight(amount);
      if (dx < 0 && h < 0) map.ScrollLeft(amount);
      if (dy < 0 && v < 0) map.ScrollUp(amount);
      if (dy > 0 && v > 0) map.ScrollDown(amount);
    }
  }
  // Touch events under the party start once the step is done and no move route is overriding it.
  if (!RouteOverriding && StepLeft == 0) {
    StartEventsHere(etPartyTouch, false);
    StartEventsHere(etEventTouch, false);
  }
}

void TGmxgParty::UpdateSelf() {
  // A rising or landing airship takes the whole frame.
  if (UpdateAirship()) return;
  ExecuteMoveRoute(Route, RouteIndex, true);
  // While an event script runs, a pending menu request is dropped.
  if (EventLinks().InterpreterRunning()) {
    MenuRequested = 0;
    return;
  }
  if (Suspended || RouteOverriding || FieldRequests().MessageShown()) return;
  // A pending encounter also cancels a menu request; if it starts a battle, the frame ends there.
  if (EncounterPending) {
    MenuRequested = 0;
    StartEncounter();
    if (Sys().SceneNumber == scBattle) return;
  }
  if (MenuRequested) {
    MenuRequested = 0;
    Sys().SceneNumber = scMenu;
    ResetAnimation();
    Sys().PlaySystemSound(ssDecide);
    return;
  }
  StartEventsHere(etEventTouch, false);
  if (EventLinks().CommonEventReady()) return;
  // No input is read while any map event is starting.
  for (int32_t i = 0; i < RunningMap().Events.Count(); ++i)
    if (RunningMap().Events.Items(i)->IsStarting()) return;
  const TInputSnapshot input = CurrentInput();
  // Ctrl walking passes through only during this frame's move; afterwards through goes back to the
  // route's setting.
  SetThrough(ThroughByRoute || CtrlWalk(input));
  FStepStarted = false;
  switch (input.Direction) {
    case 2: Move(drDown); break;
    case 4: Move(drLeft); break;
    case 6: Move(drRight); break;
    case 8: Move(drUp); break;
    default: break;
  }
  SetThrough(ThroughByRoute);
  // A new step counts toward the party's steps, applies each hero's field condition effects and
  // rolls an encounter, without looking at events ahead.
  if (FStepStarted) {
    FStepStarted = false;
    PartyInfo().CountStep();
    for (TGmxgPlayerItem* hero : GmxPartyHeroes()) hero->ApplyFieldConditionEffects();
    CheckEncounter();
    return;
  }
  // A held direction that started no step, because it was blocked, tries the touch events in
  // front.
  if (input.Direction != 0) {
    StartEventsAhead(etPartyTouch, false);
    StartEventsAhead(etEventTouch, false);
  }
  // Decide first tries boarding or leaving; only when that does nothing does it start events by
  // key.
  if ((input.Pressed & ibDecide) && !BoardOrLeaveVehicle()) {
    StartEventsAhead(etPartyTouch, true);
    StartEventsAhead(etEventTouch, true);
    StartEventsHere(etDecisionKey, true);
    StartEventsAhead(etDecisionKey, true);
  }
}

void TGmxgParty::Update() {
  TGmxgCharacter::Update();
  TGmxgShip* vehicle = Vehicle();
  // Boarding completes when the step onto the vehicle ends: the party faces left and takes the
  // vehicle's speed.
  if (Boarding && StepLeft == 0) {
    Boarding = 0;
    InVehicle = 1;
    Facing = drLeft;
    if (vehicle) Speed = vehicle->Speed;
  }
  if (Leaving && StepLeft == 0) Leaving = 0;
  if (InVehicle && vehicle) vehicle->TakePartyPlace(*this);
  // The pan moves toward its target by its speed, only as far as the map scrolls.
  TGmxgMap& map = RunningMap();
  // The pan moves only when the map's scroll call reports success, so it stops at the map's edge.
  // Example: PanX 2304, target 2000, speed 16: PanX becomes 2288 if the map can scroll right by
  // 16.
  auto pan = [this, &map](int32_t& at, int32_t target, bool (TGmxgMap::*back)(int32_t), bool (TGmxgMap::*on)(int32_t)) {
    if (target < at) {
      int32_t np = std::max(target, at - PanSpeed);
      if ((map.*back)(at - np)) at = np;
    }
    if (at < target) {
      int32_t np = std::min(target, at + PanSpeed);
      if ((map.*on)(np - at)) at = np;
    }
  };
  pan(PanX, PanTargetX, &TGmxgMap::ScrollRight, &TGmxgMap::ScrollLeft);
  pan(PanY, PanTargetY, &TGmxgMap::ScrollDown, &TGmxgMap::ScrollUp);
  // Cancel requests the menu only while the menu is allowed and no message or script is running;
  // UpdateSelf acts on the request.
  if ((CurrentInput().Pressed & ibCancel) && Sys().MenuAllowed &&
      !FieldRequests().MessageShown() && !EventLinks().InterpreterRunning())
    MenuRequested = 1;
}

void TGmxgParty::Draw(TNimbusBoard& board) {
  // Nothing is drawn while the party is aboard or hidden.
  if (InVehicle || Hidden) return;
  TGmxgCharacter::Draw(board);
}

void TGmxgParty::SetSprite(const std::string& name, int32_t index) {
  // Aboard, a new sprite goes to the vehicle and the party's own sprite is left as it is.
  if (InVehicle) {
    if (TGmxgShip* v = Vehicle()) v->SetSprite(name, index);
    return;
  }
  TGmxgCharacter::SetSprite(name, index);
}

void TGmxgParty::ResetAnimation() {
  AnimFrame = 1;
  AnimCount = 0;
}

void TGmxgParty::RefreshSprite() {
  int32_t hero = PartyInfo().GetMember(0);
  // A first member of 0 means an empty party: no sprite and no transparency.
  if (hero == 0) {
    SetSpriteName({});
    SpriteIndex = 0;
    Transparency = 0;
    return;
  }
  TGmxgPlayerItem* h = GmxHero(hero);
  TGmxgCharacter::SetSprite(h ? h->GetCharsetName() : std::string(), h ? h->GetCharsetIndex() : 0);
  Transparency = h ? h->GetCharsetTransparency() : 0;
}

void TGmxgParty::SetPosition(int32_t map, int32_t x, int32_t y) {
  int32_t oldMap = MapId;
  TGmxgCharacter::SetPosition(map, x, y);
  // Every placement restarts the encounter sum and drops a menu request.
  EncounterSum = 0;
  MenuRequested = 0;
  if (InVehicle)
    if (TGmxgShip* v = Vehicle()) v->SetPosition(map, x, y);
  // Same map: the scroll is centred on the party less the pan and the panorama recomputed; another
  // map is entered afresh.
  if (map == oldMap) {
    // A script may place the party anywhere: the sums wrap in 32 bits.
    RunningMap().SetScrollX(static_cast<int32_t>(256 * int64_t{x} - PanX));
    RunningMap().SetScrollY(static_cast<int32_t>(256 * int64_t{y} - PanY));
    Panorama().UpdatePosition();
  } else {
    ResetAnimation();
    RunningMap().EnterMap(true);
    if (MapTree) {
      // The music's walk looks a parent id of 0 up like any other id.
      int32_t guard = MapTree->Count() + 1;
      for (TGmxMapTreeItem* n = MapTree->Find(map); n && guard-- > 0; n = MapTree->Find(n->Parent)) {
        if (n->MusicMode == 0) continue;
        if (n->MusicMode == 2) {
          if (InVehicle) Sys().Musics[TGmxgSystem::mBeforeBoarding].Assign(n->Music);
          else Sys().PlayMusic(n->Music, false);
        }
        break;
      }
      // Setting 0 leaves the permission as it is; 1 allows and any other value forbids.
      auto permission = [](int32_t setting, uint8_t& out) {
        if (setting != 0) out = setting == 1;
      };
      permission(MapTree->InheritedTeleport(map), Sys().TeleportAllowed);
      permission(MapTree->InheritedEscape(map), Sys().EscapeAllowed);
      permission(MapTree->InheritedSave(map), Sys().SaveAllowed);
      const TGmxMapTreeItem* n = nullptr;
      if (int32_t mode = MapTree->InheritedBattleBackMode(map, &n); mode != 0) {
        // The node names no terrain for its picture.
        Sys().BattleBackground = mode == 2 ? n->BattleBack : std::string();
        Sys().BattleTerrain = 0;
      }
    }
  }
  RefreshSprite();
}

// --- encounters --------------------------------------------------------------------------

double TGmxgParty::EncounterChance(int32_t sum, int32_t rate, int32_t weight) {
  if (rate <= 0) return 0.0;
  int64_t r = rate, s = sum;
  // The multiplier grows with the summed weight relative to the rate. Example: rate 25, weight
  // 100, sum 2000 falls in 60..100 times the rate, giving 1/2, so 100 * (0.5 / 25) / 100 * 65536
  // is about 1311, roughly a 2% hit against Random(65536).
  double m = s < 20 * r ? 1.0 / 16 : s < 40 * r ? 1.0 / 8 : s < 60 * r ? 1.0 / 4 : s < 100 * r ? 1.0 / 2
           : s < 140 * r ? 2.0 : s < 160 * r ? 4.0 : s < 180 * r ? 8.0 : 16.0;
  return weight * (m / rate) / 100.0 * 65536.0;
}

void TGmxgParty::CheckEncounter() {
  // The sum grows only by the terrain's weight and is clamped to 0..INT32_MAX.
  if (CtrlWalk(CurrentInput()) || Flying) return;
  int32_t rate = RunningMap().GetEncounterRate();
  if (rate <= 0) return;
  int32_t weight = GmxTerrain(GetTerrainId()).EncounterWeight;
  EncounterSum = static_cast<int32_t>(Clamp<int64_t>(int64_t(EncounterSum) + weight, 0, 0x7FFFFFFF));
  // On a hit the sum restarts and the battle is started by UpdateSelf.
  if (EncounterChance(EncounterSum, rate, weight) > Random(65536)) {
    EncounterSum = 0;
    EncounterPending = 1;
  }
}

void TGmxgParty::StartEncounter() {
  EncounterPending = 0;
  if (!MapTree) return;
  int32_t terrain = GetTerrainId();
  std::vector<int32_t> troops;
  for (int32_t i = 0; i < MapTree->Count(); ++i) {
    const TGmxMapTreeItem* n = MapTree->Items(i);
    const int32_t* r = n->Area;  // left, top, right, bottom
    // The map's own node and each area node under this map that holds the party both add their
    // troops; the area's right and bottom edges are exclusive.
    bool mine = n->Id == MapId && n->Kind != 2;
    bool area = n->Kind == 2 && n->Parent == MapId && X >= r[0] && X < r[2] && Y >= r[1] && Y < r[3];
    if (!mine && !area) continue;
    for (int32_t k = 0; k < n->Encounters.Count(); ++k) {
      int32_t t = n->Encounters.Items(k)->Troop;
      const TGmxMonGroupItem* troop = DbMonGroup ? DbMonGroup->Find(t) : nullptr;
      // A troop listed in several places is drawn that many times more often.
      if (troop && troop->CanAppearOnTerrain(terrain)) troops.push_back(t);
    }
  }
  if (troops.empty()) return;
  int32_t troop = troops[static_cast<size_t>(Random(static_cast<int>(troops.size())))];
  // One encounter in 32 is a first strike.
  bool firstStrike = Random(32) == 0;
  std::string background;
  int32_t battleTerrain = terrain;
  // A background set on the system replaces the terrain's backdrop, and its terrain replaces the
  // party's.
  if (!Sys().BattleBackground.empty()) {
    background = Sys().BattleBackground;
    battleTerrain = Sys().BattleTerrain;
  } else {
    background = GmxTerrain(terrain).Backdrop;
  }
  FieldRequests().StartEncounterBattle(troop, background, battleTerrain, firstStrike);
}

// --- vehicles ------------------------------------------------------------------------------

bool TGmxgParty::CanAirshipLand() {
  if (!GmxTerrain(GetTerrainId()).AirshipLand) return false;
  const TGmxgMap& map = RunningMap();
  for (int32_t i = 0; i < map.Events.Count(); ++i) {
    TGmxgEventBase* e = map.Events.Items(i);
    // No landing on a tile with an active event or with the boat or ship.
    if (e->Active && e->HasActivePage() && e->X == X && e->Y == Y) return false;
  }
  for (TGmxgShip* v : {GameBoat, GameShip})
    if (v && v->MapId == MapId && v->X == X && v->Y == Y) return false;
  // Both layers must be open in some direction, whatever the star flag says.
  const TGmxChipSetItem& cs = map.ChipSet();
  return (cs.GetUpperFlags(map.GetUpperTile(X, Y)) & 0x0F) && (cs.GetLowerFlags(map.GetLowerTile(X, Y)) & 0x0F);
}

bool TGmxgParty::UpdateAirship() {
  if (!Flying) return false;
  TGmxgShip* air = &Airship();
  // Both counters fall from 256 by 8: rising and landing each take 32 frames.
  if (air->RisingCounter >= 1) {
    air->RisingCounter -= 8;
    return true;
  }
  if (air->LandingCounter >= 1) {
    air->LandingCounter -= 8;
    if (air->LandingCounter > 0) return true;
    air->LandingCounter = 0;
    if (CanAirshipLand()) {
      LeaveVehicleNow();
      Facing = drDown;
    } else {
      // A landing that is not allowed turns into rising again.
      air->RisingCounter = 256;
    }
    return true;
  }
  return false;
}

void TGmxgParty::LeaveVehicleNow() {
  if (!InVehicle) return;
  // The music restarts as the one before boarding, with no fade-in.
  Airship().LandingCounter = 0;
  Airship().Flying = 0;
  InVehicle = 0;
  if (TGmxgShip* v = Vehicle()) v->FaceLeft();
  VehicleKind = 0;
  Speed = SavedSpeed;
  Flying = 0;
  TGmxMusic m;
  m.Assign(Sys().Musics[TGmxgSystem::mBeforeBoarding]);
  m.FadeIn = 0;
  Sys().PlayMusic(m, false);
}

bool TGmxgParty::BoardOrLeaveVehicle() {
  TGmxgMap& map = RunningMap();
  // A diagonal direction falls back to facing; (ax, ay) is the tile ahead.
  int32_t dir = Direction > 3 ? Facing : Direction;
  int32_t ax = map.StepX(X, kDx[dir]), ay = map.StepY(Y, kDy[dir]);
  // Aboard the airship, Decide starts a landing unless one is under way; it returns true either
  // way, so no events start.
  if (InVehicle && VehicleKind == 3) {
    TGmxgShip* air = &Airship();
    if (air->RisingCounter > 0 || air->LandingCounter > 0) return true;
    Facing = 3;
    air->LandingCounter = 256;
    return true;
  }
  auto play = [](int n) {
    TGmxgSystem& system = Sys();
    system.Musics[TGmxgSystem::mBeforeBoarding].Assign(system.Musics[TGmxgSystem::mNow]);
    system.PlayMusic(system.GetMusic(n), false);
  };
  if (InVehicle) {
    // Leaving needs a passable tile ahead with no active layer-1 event on it; the party then steps
    // off with through set.
    if (!map.IsPassable(ax, ay, GetPassBit(ax, ay, X, Y), 0)) return false;
    for (int32_t i = 0; i < map.Events.Count(); ++i) {
      TGmxgEventBase* e = map.Events.Items(i);
      if (e->Active && e->HasActivePage() && e->X == ax && e->Y == ay && e->Layer() == 1) return false;
    }
    if (TGmxgShip* v = Vehicle()) v->FaceLeft();
    InVehicle = 0;
    Leaving = 1;
    Speed = SavedSpeed;
    SetThrough(1);
    Move(dir);
    SetThrough(ThroughByRoute);
    VehicleKind = 0;
    TGmxMusic m;
    m.Assign(Sys().Musics[TGmxgSystem::mBeforeBoarding]);
    m.FadeIn = 0;
    Sys().PlayMusic(m, false);
    return true;
  }
  TGmxgShip* air = &Airship();
  // The airship is boarded by standing on it; the boat and ship by stepping onto them from the
  // tile next to them.
  if (air->MapId == MapId && IsAtSamePlace(*air)) {
    VehicleKind = 3;
    InVehicle = 1;
    Facing = 3;
    air->RisingCounter = 256;
    Flying = 1;
    air->Flying = 1;
    SavedSpeed = Speed;
    Speed = air->Speed;
    play(muAirship);
    return true;
  }
  if (!map.IsPassable(X, Y, GetPassBit(X, Y, ax, ay), 0)) return false;
  int32_t kind = 0;
  for (TGmxgShip* v : {GameBoat, GameShip})
    if (v && v->MapId == MapId && v->X == ax && v->Y == ay) kind = v->VehicleKind;
  if (!kind) return false;
  SetThrough(1);
  Move(dir);
  SetThrough(Hidden || ThroughByRoute);
  VehicleKind = kind;
  Boarding = 1;
  SavedSpeed = Speed;
  play(kind == vhBoat ? muBoat : muShip);
  return true;
}

// --- events -------------------------------------------------------------------------------

bool TGmxgParty::StartEventsHere(int32_t trigger, bool byKey) {
  // Only events not on layer 1 start from the party's tile; layer-1 events start from ahead.
  if (InVehicle && VehicleKind == vhAirship) return false;
  const TGmxgMap& map = RunningMap();
  bool any = false;
  for (int32_t i = 0; i < map.Events.Count(); ++i) {
    TGmxgEventBase* e = map.Events.Items(i);
    if (e->Active && e->HasActivePage() && e->X == X && e->Y == Y && e->Layer() != 1 && e->Trigger() == trigger &&
        e->Start(byKey)) {
      any = true;
      EncounterPending = 0;
    }
  }
  return any;
}

bool TGmxgParty::StartEventsAhead(int32_t trigger, bool byKey) {
  if ((InVehicle && VehicleKind == vhAirship) || Direction > 7) return false;
  const TGmxgMap& map = RunningMap();
  int32_t x = X, y = Y;
  // Up to four tiles ahead: the search goes past a tile only for trigger 0 and only while that
  // tile's upper layer has flag 0x40.
  for (int32_t tries = 0; tries < 4; ++tries) {
    x = map.StepX(x, kDx[Direction]);
    y = map.StepY(y, kDy[Direction]);
    bool any = false;
    for (int32_t i = 0; i < map.Events.Count(); ++i) {
      TGmxgEventBase* e = map.Events.Items(i);
      if (e->Active && e->HasActivePage() && e->X == x && e->Y == y && e->Layer() == 1 && e->Trigger() == trigger &&
          e->Start(byKey)) {
        any = true;
        EncounterPending = 0;
      }
    }
    if (any) return true;
    if (trigger != 0) return false;
    if (!(map.ChipSet().GetUpperFlags(map.GetUpperTile(x, y)) & 0x40)) return false;
  }
  return false;
}

// --- camera --------------------------------------------------------------------------------

void TGmxgParty::PanScreen(int32_t direction, int32_t tiles, int32_t speed) {
  // 256 per tile, capped at 2^20 per call; direction 0 raises the Y target, 2 lowers it, 1 lowers
  // X and 3 raises it. Five tiles move it by 1280.
  int32_t d = static_cast<int32_t>(Clamp<int64_t>(int64_t(tiles) * 256, -(1 << 20), 1 << 20));
  // A script may pan again and again: the target stays within reach.
  auto move = [](int32_t& target, int32_t by) { target = Clamp(target + by, -kPanLimit, kPanLimit); };
  switch (direction) {
    case 0: move(PanTargetY, d); break;
    case 1: move(PanTargetX, -d); break;
    case 2: move(PanTargetY, -d); break;
    case 3: move(PanTargetX, d); break;
    default: break;
  }
  PanSpeed = PanSpeedFor(speed);
}

void TGmxgParty::ResetPan(int32_t speed) {
  PanTargetX = 2304;
  PanTargetY = 1792;
  PanSpeed = PanSpeedFor(speed);
}

int32_t TGmxgParty::GetPanFramesLeft() const {
  int32_t s = std::max(1, PanSpeed);
  // Frames are rounded up per axis and the slower axis decides: 100 left at speed 16 takes 7
  // frames.
  int64_t fx = (std::llabs(int64_t(PanTargetX) - PanX) + s - 1) / s;
  int64_t fy = (std::llabs(int64_t(PanTargetY) - PanY) + s - 1) / s;
  return static_cast<int32_t>(std::max(fx, fy));
}
