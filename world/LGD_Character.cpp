/*
 * Runs one map character: its stepping across the running map, collisions with tiles and other
 * characters, facing and walking animation, move routes, and where and how it is drawn. Update is
 * the per-frame entry, held to once a frame by the Updated flag. It runs UpdateSelf when no step
 * is under way, eases the flash, then either advances a step by the speed's share of 256 or counts
 * stop time, and finally animates. Routes run one command at a time through ExecuteMoveRoute once
 * StopCount has reached MaxStopCount. Move and Jump check the way with CanMoveTo and report each
 * change of place to the map through NoteMoved, while DescribeField and AfterLoad save and reload
 * the state.
 */
#include "world/LGD_Character.h"

#include <cstdint>
#include <cstdlib>

#include "data/GmxConstants.h"
#include "data/LD_Ground.h"
#include "world/GR_ChipSet.h"
#include "world/GR_CharSet.h"
#include "world/LGD_Map.h"
#include "world/LGD_Screen.h"
#include "world/LGD_Party.h"
#include "world/LGD_System.h"
#include "world/SaveData.h"
#include "world/Wired.h"

namespace {
// Stop time before a route's next command, indexed by frequency 1..8: frequency 3 waits 64 frames,
// frequency 8 none.
constexpr int32_t kMaxStop[8] = {256, 128, 64, 32, 16, 8, 4, 0};
// Indexed by speed 1..6, these give: frames per animation frame while moving and while standing,
// frames per quarter turn of a spinning character, and how much of a step's 256 is covered each
// frame when walking and when jumping. Example: speed 4 walks 32 a frame, so a step takes 8
// frames.
constexpr int32_t kAnimMove[6] = {12, 10, 8, 6, 5, 4};
constexpr int32_t kAnimStand[6] = {16, 12, 10, 8, 7, 6};
constexpr int32_t kSpin[6] = {24, 16, 12, 8, 6, 4};
constexpr int32_t kWalk[6] = {4, 8, 16, 32, 64, 128};
constexpr int32_t kJump[6] = {8, 12, 16, 24, 32, 64};
// Frequency and speed outside their ranges are clamped into the tables rather than read past them.
size_t Freq(int32_t f) { return static_cast<size_t>(Clamp(f, 1, 8) - 1); }
size_t Spd(int32_t s) { return static_cast<size_t>(Clamp(s, 1, 6) - 1); }
// Direction steps: 0 up, 1 right, 2 down, 3 left, 4 up-right, 5 down-right, 6 down-left, 7 up-left.
constexpr int32_t kDx[8] = {0, 1, 0, -1, 1, 1, -1, -1};
constexpr int32_t kDy[8] = {-1, 0, 1, 0, -1, 1, 1, -1};

// A script may place a character anywhere an int32 reaches, so sums of a
// coordinate are taken in 64 bits.  A tile d away: beyond int32, off a plain
// map as the true sum would be.
int32_t Beside(int32_t v, int32_t d) { return HoldInt32(int64_t{v} + d); }
// Pixels of a place that far off: held where a sprite's offsets or the zoom's
// factors added to them still fit in an int.
constexpr int64_t kFarPixels = int64_t{1} << 24;
}  // namespace

int32_t TGmxgCharacter::MaxStopFor(int32_t f) { return kMaxStop[Freq(f)]; }
int32_t TGmxgCharacter::AnimMovePeriod(int32_t s) { return kAnimMove[Spd(s)]; }
int32_t TGmxgCharacter::AnimStandPeriod(int32_t s) { return kAnimStand[Spd(s)]; }
int32_t TGmxgCharacter::SpinPeriod(int32_t s) { return kSpin[Spd(s)]; }
int32_t TGmxgCharacter::WalkStep(int32_t s) { return kWalk[Spd(s)]; }
int32_t TGmxgCharacter::JumpStep(int32_t s) { return kJump[Spd(s)]; }

TGmxgEventLinks* GameEventLinks = nullptr;

TGmxgEventLinks& EventLinks() {
  return GmxgWired(GameEventLinks, "GameEventLinks");
}

// SavedFrequency is taken after ClearFields, so a later CancelMoveRoute restores the cleared
// frequency.
void TGmxgCharacter::Clear() {
  ClearFields();
  Direction = Facing = drDown;
  FLayer = 1;
  SavedFrequency = Frequency;
  NoteLook();
}

void TGmxgCharacter::DescribeField(TCatalogFields& f) {
  f.DescribeByte(1, Active, 1);
  f.DescribeIntAlways(11, MapId, 0);
  f.DescribeIntAlways(12, X, 0);
  f.DescribeIntAlways(13, Y, 0);
  f.DescribeBlock(21, Direction);
  f.DescribeBlock(22, Facing);
  f.DescribeInt(23, AnimFrame, 1);
  f.DescribeInt(24, Transparency, 0);
  f.DescribeInt(31, StepLeft, 0);
  f.DescribeInt(32, Frequency, 2);
  f.DescribeBlock(33, FLayer);
  f.DescribeByte(34, NoOverlap, 0);
  f.DescribeBlock(35, AnimType);
  f.DescribeByte(36, FacingLocked, 0);
  f.DescribeIntAlways(37, Speed, 3);
  f.DescribeRecord(41, Route);
  f.DescribeByte(42, RouteOverriding, 0);
  f.DescribeInt(43, RouteIndex, 0);
  f.DescribeByte(44, RouteDone, 0);
  f.DescribeByte(46, Hidden, 0);
  f.DescribeByte(47, ThroughByRoute, 0);
  f.DescribeByte(48, AnimPaused, 0);
  f.DescribeByte(51, FThrough, 0);
  f.DescribeInt(52, StopCount, 0);
  f.DescribeInt(53, AnimCount, 0);
  f.DescribeInt(54, MaxStopCount, 0);
  f.DescribeByte(61, Jumping, 0);
  f.DescribeInt(62, JumpOriginX, 0);
  f.DescribeInt(63, JumpOriginY, 0);
  f.DescribeByte(71, Suspended, 0);
  f.DescribeByte(72, Flying, 0);
  f.DescribeString(73, FSpriteName, true);
  f.DescribeInt(74, SpriteIndex, 0);
  f.DescribeByte(75, Updated, 0);
  f.DescribeInt(81, FlashRed, 100);
  f.DescribeInt(82, FlashGreen, 100);
  f.DescribeInt(83, FlashBlue, 100);
  f.DescribeDouble(84, FlashLevel, 0.0);
  f.DescribeInt(85, FlashFrames, 0);
}

void TGmxgCharacter::AfterLoad(TMemoryStream&) {
  // Loaded values are forced into the ranges the rest of this code indexes with: Direction 0..7,
  // Facing 0..3, layer 0..2 and animation type 0..5. This keeps the tables and switches in bounds.
  if (Direction > drUpLeft) Direction = drDown;
  if (Facing > drLeft) Facing = drDown;
  AnimFrame = Clamp(AnimFrame, 0, 3);
  Transparency = Clamp(Transparency, 0, 7);
  StepLeft = Clamp(StepLeft, 0, 256);
  Frequency = Clamp(Frequency, 1, 8);
  SavedFrequency = Frequency;
  if (FLayer > 2) FLayer = 1;
  if (AnimType > 5) AnimType = 0;
  Speed = Clamp(Speed, 1, 6);
  // RouteIndex may equal the count, which means the route stands at its end.
  RouteIndex = Clamp(RouteIndex, 0, Route.Count());
  StopCount = std::max(0, StopCount);
  AnimCount = std::max(0, AnimCount);
  MaxStopCount = Clamp(MaxStopCount, 0, 65535);
  if (SpriteIndex < 0) SpriteIndex = 0;
  // The range test is written negated, so NaN is reset to 0 as well.
  if (!(FlashLevel >= 0.0 && FlashLevel <= 32.0)) FlashLevel = 0.0;
  FlashFrames = std::max(0, FlashFrames);
  NoteLook();
}

// --- collisions and steps ------------------------------------------------------------------------

int32_t TGmxgCharacter::GetPassBit(int32_t fromX, int32_t fromY, int32_t toX, int32_t toY) const {
  // The differences are taken in 64 bits. On a looping axis a gap of more than one tile across the
  // seam is folded back. Example: on a 20-wide loop, going from x 19 to x 0 gives dx -19, which
  // becomes +1.
  int64_t dx = int64_t{toX} - fromX, dy = int64_t{toY} - fromY;
  const TGmxgMap& map = RunningMap();
  if (map.LoopsHorizontally()) {
    if (dx < -1) dx += map.GetWidth();
    else if (dx > 1) dx -= map.GetWidth();
  }
  if (map.LoopsVertically()) {
    if (dy < -1) dy += map.GetHeight();
    else if (dy > 1) dy -= map.GetHeight();
  }
  // Returns the passage bit of the side being crossed: 0 going down, 3 up, 2 right, 1 left, and 4
  // for no move or a diagonal, which no single side covers.
  if (dx != 0 && dy != 0) return 4;
  if (dy > 0) return 0;
  if (dy < 0) return 3;
  if (dx > 0) return 2;
  if (dx < 0) return 1;
  return 4;
}

bool TGmxgCharacter::CollidesWith(TGmxgCharacter& other, bool tileBlocks) {
  // Flying or through characters never collide. Two events (Id above 0) collide on any layer when
  // either one forbids overlap. Otherwise they collide on the same layer, or with a layer-1
  // character when the mover's tile sprite closes that side.
  if (!Active || !other.Active || Flying || other.Flying || FThrough || other.FThrough) return false;
  if (Id > 0 && other.Id > 0 && (NoOverlap || other.NoOverlap)) return true;
  return FLayer == other.FLayer || (tileBlocks && other.FLayer == 1);
}

bool TGmxgCharacter::CanMoveTo(int32_t fromX, int32_t fromY, int32_t toX, int32_t toY) {
  // The checks run in order: the map bounds, then through, then leaving the start tile, then the
  // characters on the target, then entering the target from the opposite side.
  if (!RunningMap().IsValidTile(toX, toY)) return false;
  if (FThrough) return true;
  bool tileBlocks = false;
  // JumpMarker as the start skips the checks for leaving, so a jump does not test the edges of its
  // start tile.
  if (fromX != JumpMarker) {
    int32_t ox = GameMap->WrapX(fromX), oy = GameMap->WrapY(fromY);
    int32_t bit = GetPassBit(fromX, fromY, toX, toY);
    // A character drawn as a tile on layer 0 carries its tile's upper-layer passage flags. A side
    // those flags close makes layer-1 characters block it.
    if (FLayer == 0 && FSpriteName.empty()) {
      int32_t flags = GameMap->ChipSet().GetUpperFlags(10000 + Clamp(SpriteIndex, 0, 143));
      if (bit < 4 && !(flags & (1 << bit))) tileBlocks = true;
    }
    if (!GameMap->IsPassable(ox, oy, bit, Id)) return false;
  }
  int32_t tx = GameMap->WrapX(toX), ty = GameMap->WrapY(toY);
  if (BlockedAt(tx, ty, tileBlocks)) return false;
  // A jump comes back along the way it turned: the bit opposite its direction.
  static constexpr int32_t kBackBit[4] = {0, 1, 3, 2};
  // Example: a jump facing right (1) checks bit 1, the target's left side.
  int32_t back = fromX != JumpMarker ? GetPassBit(toX, toY, fromX, fromY) : Direction < 4 ? kBackBit[Direction] : 4;
  return GameMap->IsPassable(tx, ty, back, Id);
}

bool TGmxgCharacter::BlockedAt(int32_t tx, int32_t ty, bool tileBlocks) {
  // The characters on the tile, in the order of the map's list: only they
  // can block, and updating one may move it away.
  return GameMap->AnyCharacterAt(tx, ty, [&](int32_t i) {
    TGmxgCharacter* c = GameMap->GetCharacter(i);
    if (!c || c == this || c->X != tx || c->Y != ty) return false;
    // Updating the other character now lets one that steps away this frame stop blocking; its own
    // Updated flag keeps it to a single update.
    c->Update();
    return c->X == tx && c->Y == ty && CollidesWith(*c, tileBlocks);
  });
}

void TGmxgCharacter::Move(int32_t direction) {
  // A step already under way cannot be replaced.
  if (StepLeft > 0) return;
  Direction = static_cast<uint8_t>(direction < 0 ? 255 : std::min(direction, 255));
  UpdateFacing();
  // A direction outside 0..7 (a negative one is stored as 255) starts a 256 step without moving,
  // so the character waits one step's time in place.
  if (direction < 0 || direction > 7) {
    StepLeft = 256;
    return;
  }
  // From the wrapped place on a looping axis, the same place to every check,
  // so that a step from however far lands on the wrapped neighbour.
  const int32_t x = GameMap->WrapX(X), y = GameMap->WrapY(Y);
  const int32_t nx = Beside(x, kDx[direction]), ny = Beside(y, kDy[direction]);
  // A straight step checks one edge. A diagonal passes when either corner path, vertical first or
  // horizontal first, is open all the way. A blocked move leaves StepLeft at 0, so a route holds
  // on it.
  if (direction < 4) {
    if (CanMoveTo(x, y, nx, ny)) {
      X = GameMap->WrapX(nx);
      Y = GameMap->WrapY(ny);
      GameMap->NoteMoved(*this);
      StepLeft = 256;
    }
    return;
  }
  bool open = (CanMoveTo(x, y, x, ny) && CanMoveTo(x, ny, nx, ny)) ||
              (CanMoveTo(x, y, nx, y) && CanMoveTo(nx, y, nx, ny));
  if (open) {
    X = GameMap->WrapX(nx);
    Y = GameMap->WrapY(ny);
    GameMap->NoteMoved(*this);
    StepLeft = 256;
  }
}

void TGmxgCharacter::UpdateFacing() {
  if (FacingLocked) return;
  switch (Direction) {
    case 0: case 1: case 2: case 3: Facing = Direction; break;
    // A diagonal changes the facing only when it points against the step. Example: moving up-right
    // (4) while facing down turns to up, and facing left turns to right; a facing that already
    // fits stays.
    case 4: if (Facing == 2) Facing = 0; else if (Facing == 3) Facing = 1; break;
    case 5: if (Facing == 0) Facing = 2; else if (Facing == 3) Facing = 1; break;
    case 6: if (Facing == 0) Facing = 2; else if (Facing == 1) Facing = 3; break;
    case 7: if (Facing == 1) Facing = 3; else if (Facing == 2) Facing = 0; break;
    default: break;
  }
}

// These turns set Direction only. Any value other than the ones listed, diagonals and 255
// included, falls through to down (2).
void TGmxgCharacter::TurnLeft() { Direction = Direction == 0 ? 3 : Direction == 1 ? 0 : Direction == 2 ? 1 : 2; }
void TGmxgCharacter::TurnRight() { Direction = Direction == 0 ? 1 : Direction == 2 ? 3 : Direction == 3 ? 0 : 2; }
void TGmxgCharacter::TurnAround() { Direction = Direction == 1 ? 3 : Direction == 2 ? 0 : Direction == 3 ? 1 : 2; }
void TGmxgCharacter::TurnLeftOrRight() {
  if (Random(2) != 0) TurnRight(); else TurnLeft();
}
void TGmxgCharacter::TurnRandom() {
  static constexpr uint8_t kDir[4] = {0, 1, 3, 2};
  // Picks one of the four straight directions, each equally likely.
  Direction = kDir[Random(4)];
}

void TGmxgCharacter::TurnToward(int32_t targetX, int32_t targetY) {
  const TGmxgMap& map = RunningMap();
  int64_t x = targetX, y = targetY;
  if (map.LoopsHorizontally()) {
    int64_t w = map.GetWidth();
    // On a looping axis the target is shifted by one map size when that brings it nearer. Example:
    // on a 20-wide loop from X 1, a target at 19 becomes -1, so the character turns left.
    if (std::llabs(x + w - X) < std::llabs(x - X)) x += w;
    else if (std::llabs(x - w - X) < std::llabs(x - X)) x -= w;
  }
  if (map.LoopsVertically()) {
    int64_t h = map.GetHeight();
    if (std::llabs(y + h - Y) < std::llabs(y - Y)) y += h;
    else if (std::llabs(y - h - Y) < std::llabs(y - Y)) y -= h;
  }
  int64_t dx = x - X, dy = y - Y;
  // Ties go to the vertical. A target on the character's own tile faces it down.
  if (std::llabs(dy) < std::llabs(dx)) Direction = dx < 0 ? 3 : 1;
  else Direction = dy < 0 ? 0 : 2;
}

void TGmxgCharacter::TurnTowardParty() {
  const TGmxgParty& party = Party();
  TurnToward(party.X, party.Y);
}
void TGmxgCharacter::TurnAwayFromParty() {
  TurnTowardParty();
  TurnAround();
}

bool TGmxgCharacter::Jump(int32_t x, int32_t y) {
  TGmxgMap& map = RunningMap();
  // The character turns toward the target even when the jump then fails.
  TurnToward(x, y);
  int32_t wx = map.WrapX(x), wy = map.WrapY(y);
  bool inPlace = wx == map.WrapX(X) && wy == map.WrapY(Y);
  // A jump onto the character's own tile, wrapped, skips every check.
  if (!inPlace) {
    if (!FacingLocked) UpdateFacing();
    if (!CanMoveTo(JumpMarker, 0, x, y)) return false;
  }
  // The origin is kept relative to the wrapped landing. Example: X 19 jumping to x 21 on a 20-wide
  // loop lands at 1 with origin -1, so the arc is drawn across the seam.
  JumpOriginX = HoldInt32(int64_t{wx} + X - x);
  JumpOriginY = HoldInt32(int64_t{wy} + Y - y);
  Jumping = 1;
  // A StepLeft of 256 drives the jump like a step; Jumping selects JumpStep's pace and the arc.
  StepLeft = 256;
  X = wx;
  Y = wy;
  map.NoteMoved(*this);
  return true;
}

void TGmxgCharacter::Update() {
  if (!Active || Updated) return;
  Updated = 1;
  // UpdateSelf runs only between steps and before the step advances, so a step it starts also
  // moves in this same frame.
  if (StepLeft == 0) UpdateSelf();
  // Eased every frame, so that a flash of 0 frames is gone at the next one.
  if (FlashFrames > 0) --FlashFrames;
  // Example: level 32 with 3 frames left drops FlashFrames to 2 and takes 32/3 off, leaving about
  // 21.3.
  FlashLevel -= FlashLevel / (FlashFrames + 1);
  if (StepLeft > 0) {
    AdvanceStep(Jumping ? JumpStep(Speed) : WalkStep(Speed));
  } else {
    bool idle = !EventLinks().InterpreterRunning() || Sys().EventsMoveDuringMessages;
    // Between steps the stop counter runs while a forced route is on, or when the character is not
    // suspended and no event interpreter holds the map (unless events may move during messages).
    // It always leaves 0, so at least one frame of stop is counted.
    if (RouteOverriding || (!Suspended && idle) || StopCount == 0) ++StopCount;
  }
  UpdateAnimation();
}

void TGmxgCharacter::AdvanceStep(int32_t amount) {
  // When the step ends, a forced route whose commands are all done is marked done, rewound, and
  // cancelled unless it repeats. StopCount returns to 0 on every frame of a step, so stop time
  // counts only from the step's end.
  StepLeft -= amount;
  if (StepLeft <= 0) {
    StepLeft = 0;
    Jumping = 0;
    if (RouteOverriding && RouteIndex >= Route.Count()) {
      RouteDone = 1;
      RouteIndex = 0;
      if (!Route.Repeat) CancelMoveRoute();
    }
  }
  StopCount = 0;
}

void TGmxgCharacter::UpdateAnimation() {
  // Types 0 and 2 count unless jumping or resting, 1 and 3 count even when standing, 5 counts
  // toward a spin, and 4 never counts. Example: at speed 4 a moving character changes frame every
  // 6 frames.
  int32_t move = AnimMovePeriod(Speed), stand = AnimStandPeriod(Speed);
  bool count = false;
  switch (AnimType) {
    case 0: case 2:
      // A standing character stops counting on a resting pose (frame 1 or 3).
      count = !Jumping && !(StopCount > 0 && (AnimFrame & 1) && AnimCount >= move - 1);
      break;
    case 1: case 3: count = !Jumping; break;
    case 5: count = true; break;
    default: break;
  }
  if (count) ++AnimCount;
  if (AnimType <= 3) {
    if (Jumping || AnimPaused) {
      AnimFrame = 1;
      AnimCount = 0;
    } else if ((StopCount == 0 && AnimCount >= move) || (StopCount > 0 && AnimCount >= stand)) {
      AnimFrame = (AnimFrame + 1) % 4;
      AnimCount = 0;
    }
  } else if (AnimType == 5 && AnimCount >= SpinPeriod(Speed)) {
    Facing = static_cast<uint8_t>((Facing + 1) % 4);
    AnimCount = 0;
  }
}

// --- move routes -----------------------------------------------------------------------------

void TGmxgCharacter::ForceMoveRoute(const uint8_t* block, int32_t length, int32_t frequency, bool repeat,
                                    bool skippable) {
  TGmxMoveRoute r;
  r.SetBlock(block, length);
  r.Repeat = repeat;
  r.Skippable = skippable;
  ForceMoveRoute(r, frequency);
}

void TGmxgCharacter::ForceMoveRoute(const TGmxMoveRoute& route, int32_t frequency) {
  // SavedFrequency is kept only from the first forced route, so a forced route that replaces
  // another still restores the character's own frequency.
  if (!RouteOverriding) SavedFrequency = Frequency;
  Suspended = 0;
  RouteIndex = 0;
  RouteOverriding = 1;
  RouteDone = 0;
  // 65535 is at least any MaxStopCount, since AfterLoad caps it there, so the first command runs
  // without waiting.
  StopCount = 65535;
  Frequency = Clamp(frequency, 1, 8);
  if (Frequency != SavedFrequency) MaxStopCount = MaxStopFor(Frequency);
  Route.Assign(const_cast<TGmxMoveRoute&>(route));
  // An empty route is cancelled at once, which restores the saved frequency.
  if (Route.Count() == 0) CancelMoveRoute();
}

void TGmxgCharacter::CancelMoveRoute() {
  if (RouteOverriding) {
    Frequency = SavedFrequency;
    MaxStopCount = MaxStopFor(Frequency);
  }
  RouteOverriding = 0;
  RouteDone = 0;
}

void TGmxgCharacter::ExecuteMoveRoute(TGmxMoveRoute& route, int32_t& index, bool overriding) {
  // The overriding run stops as soon as no forced route is on, including one that a command in
  // this loop cancelled.
  if (overriding && !RouteOverriding) return;
  int32_t n = route.Count();
  if (n == 0) return;
  // The index may be the count itself, meaning the route is at its end; a negative index or one
  // beyond the count starts over.
  if (index < 0 || index > n) index = 0;
  int32_t start = index;
  for (;;) {
    // Commands run back to back within one call until one starts a step or sets a wait that the
    // stop counter has not reached.
    if (StepLeft > 0 || StopCount < MaxStopCount) return;
    if (index >= n) {
      if (overriding) RouteDone = 1;
      if (!route.Repeat) {
        if (overriding) CancelMoveRoute();
        return;
      }
      index = 0;
      // A route that began at its start and has wrapped has run every command once, so it waits
      // for the next call.
      if (start == 0) return;
      // Started at the end: the restart goes on this frame, but a second wrap
      // stops it, so a turns-only route cannot loop within one call.
      if (start >= n) start = 0;
    }
    if (!RunRouteCommand(route, index)) return;
    if (overriding && !RouteOverriding) return;
    // Coming round to where the call began ends it, so a repeating route runs each command at most
    // once per call.
    if (index == start) return;
  }
}

bool TGmxgCharacter::RunRouteCommand(TGmxMoveRoute& route, int32_t& index) {
  const TGmxMoveRouteItem* cmd = route.GetCommand(index);
  if (!cmd) return false;
  const int32_t code = cmd->Code;
  // table is the full stop time for the current frequency. Steps wait all of it, turns half, and
  // code 23 half plus 20 frames. Example: frequency 3 gives 64, 32 and 52.
  const int32_t table = MaxStopFor(Frequency);
  // Codes 0..11 are steps and 12..22 are turns.
  if (code <= 11) return RouteMove(route, index, code, table);
  if (code <= 22) {
    RouteTurn(code, table);
    ++index;
    return true;
  }
  switch (code) {
    case 23:
      ++index;
      MaxStopCount = table / 2 + 20;
      StopCount = 0;
      return true;
    case 24: return RouteJump(route, index, table);
    case 32: case 33:
      // The switch id comes from the first parameter; code 32 turns it on, 33 off.
      Sys().SetSwitch(cmd->Param[0], code == 32);
      ++index;
      EventLinks().RefreshPages();
      // The page change may have started its route over.
      return index != 0;
    case 35: RouteSound(*cmd); ++index; return true;
    default: RouteSetting(*cmd); ++index; return true;
  }
}

// The direction a step (codes up to 10) or a turn (12-22) sets; other
// codes leave it.
void TGmxgCharacter::TurnByRouteCode(int32_t code) {
  // Codes 0..7 set the direction directly. Code 11, the step ahead, falls through the switch and
  // keeps the current direction.
  if (code <= 7) {
    Direction = static_cast<uint8_t>(code);
    return;
  }
  switch (code) {
    case 8: case 20: TurnRandom(); break;
    case 9: case 21: TurnTowardParty(); break;
    case 10: case 22: TurnAwayFromParty(); break;
    case 12: case 13: case 14: case 15: Direction = static_cast<uint8_t>(code - 12); break;
    case 16: TurnRight(); break;
    case 17: TurnLeft(); break;
    case 18: TurnAround(); break;
    case 19: TurnLeftOrRight(); break;
    default: break;
  }
}

// A step that cannot start holds the route at this command, unless the
// route skips what is impossible.
bool TGmxgCharacter::RouteMove(TGmxMoveRoute& route, int32_t& index, int32_t code, int32_t table) {
  // Move takes Direction, so the code is turned into a direction first. The saved direction and
  // facing come back when a skippable route passes over a step that could not start.
  const uint8_t savedDir = Direction, savedFacing = Facing;
  TurnByRouteCode(code);
  Move(Direction);
  bool started = StepLeft > 0;
  if (started || route.Skippable) ++index;
  if (!started && route.Skippable) {
    Direction = savedDir;
    Facing = savedFacing;
  }
  // A step ahead keeps the facing, whether or not it starts.
  if (code == 11) Facing = savedFacing;
  // The wait after a step is the full table for this frequency, whether the step started or not.
  MaxStopCount = table;
  return started || route.Skippable;
}

void TGmxgCharacter::RouteTurn(int32_t code, int32_t table) {
  // Direction starts from the facing, so relative turns (right, left, around) turn from where the
  // character looks, not from its last step.
  Direction = Facing;
  TurnByRouteCode(code);
  Facing = Direction < 4 ? Direction : Facing;
  MaxStopCount = table / 2;
  StopCount = 0;
}

// The commands up to the closing code 25 steer the target and are passed
// over; without one the route waits here.
bool TGmxgCharacter::RouteJump(TGmxMoveRoute& route, int32_t& index, int32_t table) {
  const uint8_t savedDir = Direction, savedFacing = Facing;
  // The target starts at the character's place. Each step code between 24 and 25 moves it one tile
  // in the direction that code sets, while turn codes only change the direction later codes take.
  // Example: 24, 1, 1, 25 jumps two tiles right.
  int32_t tx = X, ty = Y;
  int32_t i = index + 1;
  for (; i < route.Count(); ++i) {
    int32_t c = route.GetCommand(i)->Code;
    if (c == 25) break;
    TurnByRouteCode(c);
    if (c < 12 && Direction < 8) {
      tx = Beside(tx, kDx[Direction]);
      ty = Beside(ty, kDy[Direction]);
    }
  }
  // With no closing 25 the route holds at the jump and the index is left unchanged.
  if (i >= route.Count()) return false;
  const int32_t jumpStart = index;
  index = i + 1;
  MaxStopCount = table;
  if (!Jump(tx, ty)) {
    if (route.Skippable) {
      Direction = savedDir;
      Facing = savedFacing;
    } else {
      // A jump that cannot land holds a plain route at its 24 so it is tried again on a later
      // call. A skippable route has already moved past the 25.
      index = jumpStart;
      return false;
    }
  }
  return true;
}

void TGmxgCharacter::RouteSound(const TGmxMoveRouteItem& cmd) {
  TGmxSound s;
  s.Name = cmd.Name;
  // Volume, tempo and balance come from the first three parameters.
  s.Volume = cmd.Param[0];
  s.Tempo = cmd.Param[1];
  s.Balance = cmd.Param[2];
  Sys().PlaySound(s);
}

// The commands that only change one of the character's settings; others
// are ignored.
void TGmxgCharacter::RouteSetting(const TGmxMoveRouteItem& cmd) {
  switch (cmd.Code) {
    case 26: FacingLocked = 1; break;
    case 27:
      // For animation types 2..4 the facing lock stays on.
      if (AnimType < 2 || AnimType > 4) FacingLocked = 0;
      break;
    case 28: Speed = std::min(Speed + 1, 6); break;
    case 29: Speed = std::max(Speed - 1, 1); break;
    case 30: Frequency = std::min(Frequency + 1, 8); break;
    case 31: Frequency = std::max(Frequency - 1, 1); break;
    case 34: SetSprite(cmd.Name, cmd.Param[0]); break;
    // The through setting given by the route is stored on its own, so SetHidden can apply it
    // again.
    case 36: case 37: ThroughByRoute = cmd.Code == 36; SetThrough(ThroughByRoute); break;
    case 38: AnimPaused = 1; break;
    case 39: AnimPaused = 0; break;
    case 40: Transparency = std::min(Transparency + 1, 7); break;
    case 41: Transparency = std::max(Transparency - 1, 0); break;
    default: break;
  }
}

// --- screen position and drawing ------------------------------------------------------------

int32_t TGmxgCharacter::GetScreenX() const {
  const TGmxgMap& map = RunningMap();
  int32_t scroll = map.ScrollX;
  // A tile is 16 pixels. While stepping, the part of the step left (out of 256) is taken back
  // toward the tile being left. Example: StepLeft 128 moving right puts the character 8 pixels
  // short of X.
  int64_t base = 16 * int64_t{X};
  if (StepLeft > 0) {
    // A jump blends target and origin in parts of 256 times 16 pixels. Example: X 5, origin 3,
    // StepLeft 128 gives (640 + 384)/16 = 64 pixels, which is tile 4.
    if (Jumping) base = ((256 - StepLeft) * int64_t{X} + StepLeft * int64_t{JumpOriginX}) / 16;
    else if (Direction == 1 || Direction == 4 || Direction == 5) base -= (StepLeft + 15) / 16;
    else if (Direction == 3 || Direction == 6 || Direction == 7) base += StepLeft >> 4;
  }
  // ScrollX is in sixteenths of a pixel. The added 8 is half a tile, because DrawAt takes x as the
  // sprite's middle.
  int64_t x = base - scroll / 16 + 8;
  if (map.LoopsHorizontally()) {
    // Into -8 <= x < w + 8 by as few whole widths as it takes.
    const int64_t w = 16 * int64_t{map.GetWidth()};
    // Example: with a 20-wide map (320 pixels), x -30 becomes FloorMod(-22, 320) - 8 = 290.
    if (x < -8) x = FloorMod(x + 8, w) - 8;
    else if (x >= w + 8) x = FloorMod(x - 8, w) + 8;
  }
  return static_cast<int32_t>(Clamp(x, -kFarPixels, kFarPixels));
}

int32_t TGmxgCharacter::GetScreenY() const {
  const TGmxgMap& map = RunningMap();
  int32_t scroll = map.ScrollY;
  int64_t base = 16 * int64_t{Y};
  if (StepLeft > 0) {
    if (Jumping) base = ((256 - StepLeft) * int64_t{Y} + StepLeft * int64_t{JumpOriginY}) / 16;
    else if (Direction == 0 || Direction == 4 || Direction == 7) base += StepLeft >> 4;
    else if (Direction == 2 || Direction == 5 || Direction == 6) base -= (StepLeft + 15) / 16;
  }
  // The added 16 puts y at the bottom of the tile; DrawAt draws a tile sprite 16 pixels above it.
  // On a vertical loop y is folded into 0..h.
  int64_t y = base - scroll / 16 + 16;
  if (map.LoopsVertically()) {
    const int64_t h = 16 * int64_t{map.GetHeight()};
    if (y < 0 || y >= h) y = FloorMod(y, h);
  }
  return static_cast<int32_t>(Clamp(y, -kFarPixels, kFarPixels));
}

bool TGmxgCharacter::IsOnScreen() {
  int32_t x = GetScreenX(), y = GetScreenY();
  // A 32-pixel margin around the 320x240 screen.
  return x >= -32 && x <= 352 && y >= -32 && y <= 272;
}

int32_t TGmxgCharacter::GetJumpHeight() const {
  if (!Jumping) return 0;
  // A parabola over the step: 16 pixels at the middle (StepLeft 128), down to 0 at both ends.
  // Example: StepLeft 64 gives 16 - 4096/1024 = 12.
  int32_t d = std::abs(StepLeft - 128);
  return 16 - d * d / 1024;
}

int32_t TGmxgCharacter::GetTerrainId() const {
  const TGmxgMap& map = RunningMap();
  return map.ChipSet().GetTerrain(map.GetLowerTile(X, Y));
}

int32_t TGmxgCharacter::GetDepth() const {
  // Only a character on layer 1 that is neither jumping nor flying sinks into its terrain.
  if (Jumping || Flying || FLayer != 1) return 0;
  return GmxTerrain(GetTerrainId()).Depth;
}

bool TGmxgCharacter::IsAtSamePlace(const TGmxgCharacter& o) const {
  return X == o.X && Y == o.Y && StepLeft == 0 && o.StepLeft == 0;
}

void TGmxgCharacter::SetHidden(bool value) {
  Hidden = value;
  // Applies the route's through flag again, which also tells the map the look changed.
  SetThrough(ThroughByRoute);
}

void TGmxgCharacter::StartFlash(int32_t r, int32_t g, int32_t b, double level, int32_t frames) {
  FlashRed = r;
  FlashGreen = g;
  FlashBlue = b;
  FlashLevel = level;
  FlashFrames = std::max(0, frames);
}

void TGmxgCharacter::SetSprite(const std::string& name, int32_t index) {
  // The sprite sheet is preloaded before the name is set. An empty name means the character is
  // drawn as a tile.
  if (!name.empty() && CharGraphic) CharGraphic->Preload(name);
  SetSpriteName(name);
  SpriteIndex = std::max(0, index);
}

void TGmxgCharacter::SetLayer(uint8_t value) {
  FLayer = value;
  NoteLook();
}

void TGmxgCharacter::SetThrough(uint8_t value) {
  FThrough = value;
  NoteLook();
}

void TGmxgCharacter::SetSpriteName(const std::string& name) {
  FSpriteName = name;
  NoteLook();
}

// The party and the vehicles are made, and cleared, before the map.
void TGmxgCharacter::NoteLook() {
  if (GameMap) GameMap->NoteLookChanged(*this);
}

void TGmxgCharacter::SetPosition(int32_t map, int32_t x, int32_t y) {
  MapId = map;
  X = x;
  Y = y;
  if (GameMap) GameMap->NoteMoved(*this);  // none yet while the party and vehicles are made
  // Any step under way is dropped, so the character stands on the new tile at once.
  StepLeft = 0;
}

void TGmxgCharacter::DrawAt(TNimbusBoard& board, int32_t x, int32_t y) {
  int32_t time = Sys().FrameCounter;
  if (FSpriteName.empty()) {
    // From index 10000 the id passes the upper tiles and draws nothing; the
    // clamp keeps the sum from overflowing.
    if (ChipGraphic)
      ChipGraphic->DrawTileSprite(board, x - 8, y - GetJumpHeight() - 16, 10000 + Clamp(SpriteIndex, 0, 10000),
                                      time, Transparency);
    return;
  }
  if (CharGraphic)
    CharGraphic->DrawCharacter(board, FSpriteName, SpriteIndex, Facing, AnimFrame, x, y - GetJumpHeight(),
                                         GetDepth(), Transparency, FlashRed, FlashGreen, FlashBlue,
                                         static_cast<int32_t>(Round(FlashLevel)));
}

void TGmxgCharacter::Draw(TNimbusBoard& board) {
  if (!Active) return;
  int32_t x = GetScreenX(), y = GetScreenY();
  const TGmxgScreen& screen = ScreenEffects();
  // Screen shake moves every character by the same offset.
  x += screen.ShakeX;
  y += screen.ShakeY;
  DrawAt(board, x, y);
  const TGmxgMap& map = RunningMap();
  // A looping map this small repeats within the 320x240 screen, so the character is drawn again
  // one map width to the right, one height down, and both.
  bool h = map.LoopsHorizontally() && map.GetWidth() <= 21;
  bool v = map.LoopsVertically() && map.GetHeight() <= 16;
  if (h) DrawAt(board, x + 16 * map.GetWidth(), y);
  if (h && v) DrawAt(board, x + 16 * map.GetWidth(), y + 16 * map.GetHeight());
  if (v) DrawAt(board, x, y + 16 * map.GetHeight());
}
