/*
 * Keeps the running state of the current map on top of the loaded map file: scroll, the saved
 * overrides of encounter rate, tile set, tile substitutions and panorama, and the list of live map
 * events. Each getter falls back to the map file or the map tree when no override is saved.
 * Passability combines the tile set's flags for the lower and upper tiles with any tile-sprite
 * event standing on the tile. An index of characters by tile (events first, then the party, then
 * the vehicles on the party's map) answers who stands where. EnsureTileIndex rebuilds it lazily
 * once per frame, and between rebuilds NoteMoved and NoteLookChanged keep it current. EnterMap
 * loads a map, its graphics and its events, and places the scroll around the party.
 */
#include "world/LGD_Map.h"

#include <algorithm>
#include <cstdint>

#include "data/DataBaseObj.h"
#include "data/LD_Map.h"
#include "data/LD_MapTree.h"
#include "world/GR_ChipSet.h"
#include "world/GR_CharSet.h"
#include "world/LGD_Panorama.h"
#include "world/LGD_Party.h"
#include "world/LGD_Picture.h"
#include "world/LGD_Screen.h"
#include "world/LGD_Ship.h"
#include "world/LGD_System.h"
#include "world/Wired.h"

TGmxgMap* GameMap = nullptr;

// Returns null while no map exists.
TGmxgPageInputs* RunningPageInputs() { return GameMap ? &GameMap->PageInputs : nullptr; }

// Each event is created through the event links, so building or loading this list needs EventLinks
// wired.
TGmxgEventList::TGmxgEventList()
    : TCatalog([](int32_t id) -> std::unique_ptr<TCatalogItem> { return EventLinks().NewMapEvent(id); }) {}

void TGmxgEventList::LoadFromStream(TMemoryStream& stream) {
  // Saved states belong to the map file they were saved with; a map edited
  // since keeps the events it was entered with.
  const bool sameMap = MapFile && Party().MapSaveCount == MapFile->SaveCount;
  // Without a map file, sameMap is false and the saved list is read but not kept.
  if (sameMap) {
    TCatalog::LoadFromStream(stream);
    return;
  }
  // Read all the same, so a damaged list is refused whether or not it is kept.
  TGmxgEventList dropped;
  // The local list is destroyed on return, and the current Events stay as they were.
  dropped.TCatalog::LoadFromStream(stream);
}

TGmxgMap::TGmxgMap() { Clear(); }

// Clear drops the tile index and tells the page inputs the events changed, as AfterLoad and
// EnterMap also do.
void TGmxgMap::Clear() {
  FIndexValid = false;
  PageInputs.EventsChanged();
  ScrollX = ScrollY = 0;
  // A rate of -1 means GetEncounterRate uses the map tree's rate, and a tile set override of 0
  // means the map file's set is used.
  EncounterRate = -1;
  ChipSetOverride = 0;
  // Each of the 144 entries maps to itself, so substitution changes nothing until SubstituteTile
  // runs.
  for (int i = 0; i < 144; ++i) LowerSub[static_cast<size_t>(i)] = UpperSub[static_cast<size_t>(i)] = static_cast<uint8_t>(i);
  PanoramaName.clear();
  PanoramaHLoop = PanoramaVLoop = PanoramaHAuto = PanoramaVAuto = 0;
  PanoramaHSpeed = PanoramaVSpeed = 0;
}

void TGmxgMap::DescribeField(TCatalogFields& f) {
  // The defaults given here match the values Clear sets.
  f.DescribeInt(1, ScrollX, 0);
  f.DescribeInt(2, ScrollY, 0);
  f.DescribeInt(3, EncounterRate, -1);
  f.DescribeInt(5, ChipSetOverride, 0);
  f.DescribeList(11, Events);
  f.DescribeBlock(21, LowerSub.data(), 144);
  f.DescribeBlock(22, UpperSub.data(), 144);
  f.DescribeString(32, PanoramaName, true);
  f.DescribeByte(33, PanoramaHLoop, 0);
  f.DescribeByte(34, PanoramaVLoop, 0);
  f.DescribeByte(35, PanoramaHAuto, 0);
  f.DescribeInt(36, PanoramaHSpeed, 0);
  f.DescribeByte(37, PanoramaVAuto, 0);
  f.DescribeInt(38, PanoramaVSpeed, 0);
}

void TGmxgMap::LoadFromStream(TMemoryStream& stream) {
  // The events the map entered with stay when the save holds no list.
  TCatalogBaseItem::LoadFromStream(stream);
  // The loaded scroll is clamped again against this map's size and looping, and the loaded tile
  // set and panorama overrides are then applied.
  SetScrollX(ScrollX);
  SetScrollY(ScrollY);
  RefreshChipSet();
  SetupPanorama();
}

void TGmxgMap::AfterLoad(TMemoryStream&) {
  FIndexValid = false;
  PageInputs.EventsChanged();
  // Substitutions from a save index 144-entry tables: keep them inside.
  for (auto& v : LowerSub) v = std::min<uint8_t>(v, 143);
  for (auto& v : UpperSub) v = std::min<uint8_t>(v, 143);
  // Any rate below -1 becomes -1, which falls back to the tree, and a negative override becomes 0,
  // which means no override.
  if (EncounterRate < -1) EncounterRate = -1;
  if (ChipSetOverride < 0) ChipSetOverride = 0;
  PanoramaHSpeed = Clamp(PanoramaHSpeed, -8, 8);
  PanoramaVSpeed = Clamp(PanoramaVSpeed, -8, 8);
}

// --- effective settings --------------------------------------------------------------

int32_t TGmxgMap::GetEncounterRate() const {
  // EncounterRate 25 gives 25. A value of -1 reads the tree node of the party's map, and a node
  // rate of -5 becomes 0. No tree or no node gives 0.
  if (EncounterRate != -1) return EncounterRate;
  if (!MapTree) return 0;
  const TGmxMapTreeItem* node = MapTree->Find(Party().MapId);
  return node ? std::max(0, node->EncounterRate) : 0;
}

int32_t TGmxgMap::GetChipSetId() const {
  // The tile set an event chose is saved, so a loaded game shows it rather
  // than the map file's, as the game did when it was saved.
  if (ChipSetOverride != 0) return ChipSetOverride;
  return MapFile ? MapFile->ChipSet : 0;
}

void TGmxgMap::RefreshChipSet() {
  // FChipSet is null when there is no database or no entry for the id, and the graphic receives
  // whatever ChipSet() returns.
  FChipSet = DbChipSet ? DbChipSet->Find(GetChipSetId()) : nullptr;
  if (ChipGraphic) ChipGraphic->SetChipSet(ChipSet());
}

void TGmxgMap::SetChipSet(int32_t id) {
  // A negative id becomes 0, which clears the override and goes back to the map file's tile set.
  ChipSetOverride = std::max(0, id);
  RefreshChipSet();
}

bool TGmxgMap::GetPanoramaUsed() const {
  // A saved name decides all the panorama getters. When it is non-empty, loop, auto and speed also
  // come from the saved fields, and when it is empty every setting comes from the map file.
  if (!PanoramaName.empty()) return true;
  return MapFile && MapFile->PanoramaUsed;
}
std::string TGmxgMap::GetPanoramaName() const {
  if (!PanoramaName.empty()) return PanoramaName;
  return MapFile ? MapFile->PanoramaName : std::string();
}
// Each generated getter returns the saved field while a panorama name is saved, and otherwise the
// map file's field converted to T, or T's zero value without a file.
#define GMX_PANO(get, field, mapField, T)                          \
  T TGmxgMap::get() const {                                        \
    if (!PanoramaName.empty()) return field;                       \
    return MapFile ? T(MapFile->mapField) : T();                   \
  }
GMX_PANO(GetPanoramaHLoop, PanoramaHLoop != 0, PanoramaLoopH, bool)
GMX_PANO(GetPanoramaVLoop, PanoramaVLoop != 0, PanoramaLoopV, bool)
GMX_PANO(GetPanoramaHAuto, PanoramaHAuto != 0, PanoramaAutoH, bool)
GMX_PANO(GetPanoramaVAuto, PanoramaVAuto != 0, PanoramaAutoV, bool)
GMX_PANO(GetPanoramaHSpeed, PanoramaHSpeed, PanoramaSpeedH, int32_t)
GMX_PANO(GetPanoramaVSpeed, PanoramaVSpeed, PanoramaSpeedV, int32_t)
#undef GMX_PANO

void TGmxgMap::SetupPanorama() {
  // This recomputes the panorama from the effective getters, using the current size and looping.
  // It runs on load, on entry and whenever the name is set.
  Panorama().Setup(GetPanoramaName(), GetPanoramaUsed(), GetPanoramaHLoop(), GetPanoramaVLoop(),
                      GetPanoramaHAuto(), GetPanoramaVAuto(), LoopsHorizontally(), LoopsVertically(), false, true,
                      GetPanoramaHSpeed(), GetPanoramaVSpeed(), GetWidth(), GetHeight());
}

void TGmxgMap::SetPanoramaName(const std::string& name) {
  // The image reloads only when the name really changes; setting the same name just applies the
  // settings again.
  bool changed = name != PanoramaName;
  PanoramaName = name;
  SetupPanorama();
  if (changed) Panorama().LoadImage();
}

// --- size, tiles, passability ----------------------------------------------------------------

int32_t TGmxgMap::GetWidth() const { return MapFile ? std::max(1, MapFile->Width) : 20; }
// Without a file, the map is 20 by 15. A file's size below 1 becomes 1, so WrapX, WrapY and Step
// never divide by zero.
int32_t TGmxgMap::GetHeight() const { return MapFile ? std::max(1, MapFile->Height) : 15; }
bool TGmxgMap::LoopsHorizontally() const { return MapFile && MapFile->LoopsHorizontally(); }
bool TGmxgMap::LoopsVertically() const { return MapFile && MapFile->LoopsVertically(); }

bool TGmxgMap::IsValidTile(int32_t x, int32_t y) const {
  // On a looping axis any coordinate is valid, so on a looping map 20 wide x = -3 passes. A
  // non-looping axis requires 0 <= x < width.
  return (LoopsHorizontally() || (x >= 0 && x < GetWidth())) && (LoopsVertically() || (y >= 0 && y < GetHeight()));
}

int32_t TGmxgMap::WrapX(int32_t x) const {
  if (!LoopsHorizontally()) return x;
  int32_t w = GetWidth();
  // C++ % keeps the sign of x, so negative results are shifted up. With w = 20, -3 gives -3 and
  // then 17, while 45 gives 5.
  x %= w;
  return x < 0 ? x + w : x;
}

int32_t TGmxgMap::WrapY(int32_t y) const {
  if (!LoopsVertically()) return y;
  int32_t h = GetHeight();
  y %= h;
  return y < 0 ? y + h : y;
}

namespace {
// v + d wrapped into [0, size) when size > 0, else held within int32.
int32_t Step(int32_t v, int32_t d, int32_t size) {
  // The sum is taken in 64 bits so v + d cannot overflow. With size 20, 19 + 1 gives 0 and 0 - 1
  // gives 19.
  const int64_t sum = int64_t{v} + d;
  return size > 0 ? static_cast<int32_t>(FloorMod(sum, size)) : HoldInt32(sum);
}
}  // namespace

int32_t TGmxgMap::StepX(int32_t x, int32_t d) const { return Step(x, d, LoopsHorizontally() ? GetWidth() : 0); }
int32_t TGmxgMap::StepY(int32_t y, int32_t d) const { return Step(y, d, LoopsVertically() ? GetHeight() : 0); }

int32_t TGmxgMap::GetLowerTile(int32_t x, int32_t y) const {
  int32_t id = MapFile ? MapFile->Lower.GetTile(x, y) : -1;
  // Ids below 5000 pass unchanged, including -1 without a file. Higher ids are redirected by
  // LowerSub, with the index capped at 143: 5010 becomes 5000 + LowerSub[10].
  if (id < 5000) return id;
  return 5000 + LowerSub[static_cast<size_t>(std::min(id - 5000, 143))];
}

int32_t TGmxgMap::GetUpperTile(int32_t x, int32_t y) const {
  int32_t id = MapFile ? MapFile->Upper.GetTile(x, y) : -1;
  if (id < 10000) return id;
  return 10000 + UpperSub[static_cast<size_t>(std::min(id - 10000, 143))];
}

void TGmxgMap::SubstituteTile(int32_t layer, int32_t from, int32_t to) {
  // Layers other than 0 and 1 are ignored.
  if (layer != 0 && layer != 1) return;
  auto& table = layer == 0 ? LowerSub : UpperSub;
  // Every entry currently equal to from is redirected, so earlier substitutions follow. After 3 to
  // 7, substituting 7 to 9 makes entries 3 and 7 both give 9, and a from outside 0 to 143 matches
  // nothing.
  uint8_t target = static_cast<uint8_t>(Clamp(to, 0, 143));
  for (auto& v : table)
    if (v == from) v = target;
}

namespace {
// An event that the map draws as a tile and whose tile passability reads.
bool IsTileSprite(const TGmxgCharacter& c) { return c.SpriteName().empty() && c.Layer() == 0 && !c.Through(); }
// Whether the index's set of tile sprites holds the slot: the events' slots
// come first, and the party and vehicles behind them never count.
bool HoldsTileSprite(int32_t slot, int32_t events, const TGmxgCharacter& c) { return slot < events && IsTileSprite(c); }
}  // namespace

template <class Accepts>
const TGmxgEventBase* TGmxgMap::LastEventAt(const TTileSets& among, int32_t x, int32_t y, Accepts accepts) const {
  EnsureTileIndex();
  const int32_t count = std::min(Events.Count(), int32_t(FSlots.size()));
  auto at = [&](int32_t i) -> const TGmxgEventBase* {
    const TGmxgEventBase* e = Events.Items(i);
    // The position is checked on the character itself as well as through the set.
    return e->X == x && e->Y == y && accepts(*e) ? e : nullptr;
  };
  if (!IsOnMap(x, y)) {
    // Off the map: no tile sets; the characters are few that stand there.
    for (int32_t i = count; i-- > 0;)
      if (const TGmxgCharacter* c = FSlots[size_t(i)].Who; c && c->X == x && c->Y == y)
        if (const TGmxgEventBase* e = at(i)) return e;
    return nullptr;
  }
  // The tile number is computed the same way as in TileOf, so it matches the numbers the sets
  // hold.
  const int32_t tile = y * GetWidth() + x;
  // Before walks downward. With slots {2, 5, 9} on a tile and count 6, it visits 5, then 2, then
  // stops at -1.
  for (int32_t i = among.Before(tile, count); i >= 0; i = among.Before(tile, i))
    if (const TGmxgEventBase* e = at(i)) return e;
  return nullptr;
}

int32_t TGmxgMap::FindEventAt(int32_t x, int32_t y) const {
  const TGmxgEventBase* e = LastEventAt(FEveryone, x, y, [](const TGmxgEventBase&) { return true; });
  // Gives 0 when no event stands there.
  return e ? e->Id : 0;
}

// The excluded id lets an event ignore itself. The result is put in the upper-tile id range so it
// can stand in for the upper tile.
int32_t TGmxgMap::GetTileSpriteEventAt(int32_t x, int32_t y, int32_t excluded) const {
  const TGmxgEventBase* e =
      LastEventAt(FTileSprites, x, y, [&](const TGmxgEventBase& c) { return IsTileSprite(c) && c.Id != excluded; });
  return e ? 10000 + Clamp(e->SpriteIndex, 0, 143) : 0;
}

bool TGmxgMap::IsPassable(int32_t x, int32_t y, int32_t bit, int32_t excluded) const {
  // Only bits 0 to 7 are accepted, and bit 4 tests the low four flags together.
  if (bit < 0 || bit > 7) return false;
  const TGmxChipSetItem& cs = ChipSet();
  int32_t lower = GetLowerTile(x, y);
  int32_t upper = GetUpperTile(x, y);
  int32_t sprite = GetTileSpriteEventAt(x, y, excluded);
  // A tile-sprite event replaces the upper tile only when its own flags lack 0x10.
  if (sprite && !(cs.GetUpperFlags(sprite) & 0x10)) upper = sprite;
  int32_t L = cs.GetLowerFlags(lower), U = cs.GetUpperFlags(upper);
  int32_t mask = bit == 4 ? 0x0F : (1 << bit);
  // The upper flags must allow the direction. Without 0x10 they decide alone; otherwise the lower
  // tile decides, through its own flags or, under 0x20, through the listed values of lower % 50.
  if (!(U & mask)) return false;
  if (!(U & 0x10)) return true;
  if (L & mask) return true;
  if (L & 0x20) {
    switch (lower % 50) {
      case 20: case 21: case 22: case 23: case 33: case 34: case 35: case 36: case 37: case 42: case 43:
      case 45: case 46:
        return true;
      default:
        return false;
    }
  }
  return false;
}

int32_t TGmxgMap::GetCharacterCount() const {
  // The count covers the events, the party, and each vehicle on the party's map, in the same order
  // GetCharacter uses.
  int32_t n = Events.Count() + 1;
  const int32_t mapId = Party().MapId;
  for (TGmxgShip* v : {GameBoat, GameShip, GameAirship})
    if (v && v->MapId == mapId) ++n;
  return n;
}

// With 3 events, the boat elsewhere and the ship here, 0 to 2 are events, 3 is the party, 4 is the
// ship and 5 is null.
TGmxgCharacter* TGmxgMap::GetCharacter(int32_t index) const {
  if (index < 0) return nullptr;
  if (index < Events.Count()) return Events.Items(index);
  index -= Events.Count();
  TGmxgParty& party = Party();
  if (index == 0) return &party;
  --index;
  for (TGmxgShip* v : {GameBoat, GameShip, GameAirship}) {
    if (!v || v->MapId != party.MapId) continue;
    if (index == 0) return v;
    --index;
  }
  return nullptr;
}

// --- characters by tile ------------------------------------------------------------------

int32_t TGmxgMap::TileOf(const TGmxgCharacter& c) const {
  const int32_t w = GetWidth(), h = GetHeight();
  // Off the map, even on a looping map, the tile is -1, and such a character is linked to no tile.
  return c.X >= 0 && c.X < w && c.Y >= 0 && c.Y < h ? c.Y * w + c.X : -1;
}

// Every tile is emptied and every list goes back to the pool, still allocated. Pushing in
// descending order makes back() hand out list 0 first.
void TGmxgMap::TTileSets::Reset(size_t tiles) {
  FTiles.assign(tiles, kNoOne);
  FFree.clear();
  for (size_t k = FLists.size(); k-- > 0;) {
    FLists[k].clear();
    FFree.push_back(int32_t(k));
  }
}

void TGmxgMap::TTileSets::Add(int32_t tile, int32_t slot) {
  // A tile entry is kNoOne for no one, a slot number (zero or more) for one occupant, or another
  // negative value that ListTag turns into a list index. Lists stay sorted in ascending order.
  int32_t& at = FTiles[size_t(tile)];
  if (at == kNoOne) {
    at = slot;
    return;
  }
  if (at >= 0) {
    // A second slot: the tile takes a list from the pool.
    if (FFree.empty()) {
      FFree.push_back(int32_t(FLists.size()));
      FLists.emplace_back();
    }
    const int32_t list = FFree.back();
    FFree.pop_back();
    FLists[size_t(list)].assign({std::min(at, slot), std::max(at, slot)});
    at = ListTag(list);
    return;
  }
  std::vector<int32_t>& list = FLists[size_t(ListTag(at))];
  list.insert(std::upper_bound(list.begin(), list.end(), slot), slot);
}

void TGmxgMap::TTileSets::Remove(int32_t tile, int32_t slot) {
  int32_t& at = FTiles[size_t(tile)];
  // A single entry holding another slot is left as it is.
  if (at >= 0) {
    if (at == slot) at = kNoOne;
    return;
  }
  if (at == kNoOne) return;
  const int32_t tag = ListTag(at);
  std::vector<int32_t>& list = FLists[size_t(tag)];
  const auto it = std::lower_bound(list.begin(), list.end(), slot);
  if (it != list.end() && *it == slot) list.erase(it);
  if (list.size() > 1) return;
  // One left (or none): the tile holds it itself and the list goes back.
  at = list.empty() ? kNoOne : list.front();
  list.clear();
  FFree.push_back(tag);
}

// The span stays valid only until the next Add or Remove on these sets.
std::span<const int32_t> TGmxgMap::TTileSets::At(int32_t tile) const {
  const int32_t& at = FTiles[size_t(tile)];
  if (at == kNoOne) return {};
  if (at >= 0) return {&at, 1};
  return FLists[size_t(ListTag(at))];
}

int32_t TGmxgMap::TTileSets::After(int32_t tile, int32_t from) const {
  // After gives the first slot at or above from, and Before the last slot below below. With slots
  // {1, 4, 7}, After(4) gives 4 and Before(4) gives 1.
  const std::span<const int32_t> slots = At(tile);
  const auto it = std::lower_bound(slots.begin(), slots.end(), from);
  return it == slots.end() ? -1 : *it;
}

int32_t TGmxgMap::TTileSets::Before(int32_t tile, int32_t below) const {
  const std::span<const int32_t> slots = At(tile);
  const auto it = std::lower_bound(slots.begin(), slots.end(), below);
  return it == slots.begin() ? -1 : *(it - 1);
}

void TGmxgMap::LinkSlot(int32_t slot, int32_t tile) const {
  // A tile of -1 records the character as off the map, and only tile sprites join the second set.
  TTileSlot& s = FSlots[size_t(slot)];
  s.Tile = tile;
  if (tile < 0) return;
  FEveryone.Add(tile, slot);
  if (s.TileSprite) FTileSprites.Add(tile, slot);
}

void TGmxgMap::UnlinkSlot(int32_t slot) const {
  TTileSlot& s = FSlots[size_t(slot)];
  if (s.Tile < 0) return;
  FEveryone.Remove(s.Tile, slot);
  if (s.TileSprite) FTileSprites.Remove(s.Tile, slot);
  s.Tile = -1;
}

void TGmxgMap::EnsureTileIndex() const {
  const int32_t frame = Sys().FrameCounter;
  const int32_t count = GetCharacterCount();
  const size_t tiles = size_t(std::max(0, GetWidth())) * size_t(std::max(0, GetHeight()));
  // Nothing is done within the same frame when the character count, tile count and width are
  // unchanged. The width is checked as well because maps of 10 by 20 and 20 by 10 have the same
  // tile count but number their tiles differently.
  if (FIndexValid && frame == FIndexFrame && size_t(count) == FSlots.size() && tiles == FEveryone.Tiles() &&
      FIndexWidth == GetWidth())
    return;
  if (tiles != FEveryone.Tiles()) {
    // Another size of map: the sets start empty, no slot linked.
    FEveryone.Reset(tiles);
    FTileSprites.Reset(tiles);
    for (TTileSlot& s : FSlots) s.Tile = -1;
  }
  // Only the slots whose character, tile or tile-sprite look differ from
  // what the sets hold are linked anew: a frame costs a pass over the
  // characters, not over the map's tiles.  A tile is a number in the sets,
  // so a width changed under them relinks those it moved.
  for (size_t i = size_t(count); i < FSlots.size(); ++i) UnlinkSlot(int32_t(i));
  FSlots.resize(size_t(count));
  const int32_t events = Events.Count();
  for (int32_t i = 0; i < count; ++i) {
    TGmxgCharacter* c = GetCharacter(i);
    TTileSlot& s = FSlots[size_t(i)];
    s.Who = c;
    // The stored slot lets SlotOf find the character without a search.
    if (c) c->TileSlot = i;
    const int32_t tile = c ? TileOf(*c) : -1;
    const bool sprite = c && HoldsTileSprite(i, events, *c);
    if (tile == s.Tile && sprite == s.TileSprite) continue;
    UnlinkSlot(i);
    s.TileSprite = sprite;
    LinkSlot(i, tile);
  }
  FIndexFrame = frame;
  FIndexWidth = GetWidth();
  FIndexValid = true;
}

// A slot that does not point back at c marks the whole index invalid, so the next query rebuilds
// it.
int32_t TGmxgMap::SlotOf(const TGmxgCharacter& c) const {
  if (!FIndexValid) return -1;
  const int32_t slot = c.TileSlot;
  if (slot < 0 || size_t(slot) >= FSlots.size() || FSlots[size_t(slot)].Who != &c) {
    FIndexValid = false;  // not a character of this map's index: start afresh
    return -1;
  }
  return slot;
}

void TGmxgMap::NoteMoved(const TGmxgCharacter& c) const {
  // With the index invalid this does nothing, because the next query relinks every character
  // anyway.
  const int32_t slot = SlotOf(c);
  if (slot < 0) return;
  const int32_t tile = TileOf(c);
  if (tile == FSlots[size_t(slot)].Tile) return;
  UnlinkSlot(slot);
  LinkSlot(slot, tile);
}

void TGmxgMap::NoteLookChanged(const TGmxgCharacter& c) const {
  const int32_t slot = SlotOf(c);
  if (slot < 0) return;
  TTileSlot& s = FSlots[size_t(slot)];
  // Only membership in the tile-sprite set changes; the character's tile stays as it is.
  const bool sprite = HoldsTileSprite(slot, Events.Count(), c);
  if (sprite == s.TileSprite) return;
  if (s.Tile >= 0) {
    if (sprite) FTileSprites.Add(s.Tile, slot);
    else FTileSprites.Remove(s.Tile, slot);
  }
  s.TileSprite = sprite;
}

int32_t TGmxgMap::NextCharacterAt(int32_t x, int32_t y, int32_t from) const {
  EnsureTileIndex();
  // A negative from counts as 0, and the result is a slot at or above from, or -1 when there is
  // none.
  from = std::max(from, 0);
  if (!IsOnMap(x, y)) {
    // Off the map: no tile sets; the characters are few that stand there.
    for (int32_t i = from; i < int32_t(FSlots.size()); ++i)
      if (const TGmxgCharacter* c = FSlots[size_t(i)].Who; c && c->X == x && c->Y == y) return i;
    return -1;
  }
  return FEveryone.After(y * GetWidth() + x, from);
}

int32_t TGmxgMap::CharactersAt(int32_t x, int32_t y, int32_t* indexes, int32_t max) const {
  int32_t n = 0;
  // Every occupant is counted but at most max are written, so a result above max shows that
  // indexes was too short.
  for (int32_t i = NextCharacterAt(x, y, 0); i >= 0; i = NextCharacterAt(x, y, i + 1)) {
    const TGmxgCharacter* c = FSlots[size_t(i)].Who;
    if (!c || c->X != x || c->Y != y) continue;
    if (n < max) indexes[n] = i;
    ++n;
  }
  return n;
}

// --- scrolling ---------------------------------------------------------------------------

void TGmxgMap::SetScrollX(int32_t v) {
  // Scroll runs in units of width * 256. A looping map wraps it: with width 20, 5200 becomes 80.
  // Otherwise it is clamped to the range from 0 to w - ScreenW.
  int64_t w = int64_t(GetWidth()) * 256;
  if (LoopsHorizontally()) {
    ScrollX = static_cast<int32_t>((int64_t(v) + w) % w);
  } else {
    int64_t x = v;
    if (x < 0) x = 0;
    else if (x > w - ScreenW) x = w - ScreenW;
    ScrollX = static_cast<int32_t>(x);
  }
}

void TGmxgMap::SetScrollY(int32_t v) {
  int64_t h = int64_t(GetHeight()) * 256;
  if (LoopsVertically()) {
    ScrollY = static_cast<int32_t>((int64_t(v) + h) % h);
  } else {
    int64_t y = v;
    if (y < 0) y = 0;
    else if (y > h - ScreenH) y = h - ScreenH;
    ScrollY = static_cast<int32_t>(y);
  }
}

// Returns false when clamping leaves the scroll unchanged, and then nothing else moves. The
// panorama follows the scroll, while pictures and weather shift the opposite way.
bool TGmxgMap::ScrollDown(int32_t n) {
  int32_t old = ScrollY;
  SetScrollY(ScrollY + n);
  if (ScrollY == old) return false;
  Panorama().ScrollDown(n);
  Pictures().ShiftUp(n);
  ScreenEffects().ShiftWeatherUp(n);
  return true;
}

bool TGmxgMap::ScrollUp(int32_t n) {
  int32_t old = ScrollY;
  SetScrollY(ScrollY - n);
  if (ScrollY == old) return false;
  Panorama().ScrollUp(n);
  Pictures().ShiftDown(n);
  ScreenEffects().ShiftWeatherDown(n);
  return true;
}

bool TGmxgMap::ScrollLeft(int32_t n) {
  int32_t old = ScrollX;
  SetScrollX(ScrollX - n);
  if (ScrollX == old) return false;
  Panorama().ScrollLeft(n);
  Pictures().ShiftRight(n);
  ScreenEffects().ShiftWeatherRight(n);
  return true;
}

bool TGmxgMap::ScrollRight(int32_t n) {
  int32_t old = ScrollX;
  SetScrollX(ScrollX + n);
  if (ScrollX == old) return false;
  Panorama().ScrollRight(n);
  Pictures().ShiftLeft(n);
  ScreenEffects().ShiftWeatherLeft(n);
  return true;
}

// --- entering a map ---------------------------------------------------------------------------

void TGmxgMap::LoadMapGraphics() {
  if (ChipGraphic) {
    // The picture of the file's own tile set: its links shape a built map.
    ChipGraphic->SetChipSet(MapFile->ChipSetRecord());
    for (int32_t k = 0; k < 18; ++k)
      MapFile->AutotileLinks[static_cast<size_t>(k)] = static_cast<int8_t>(ChipGraphic->GetLinkedAutotile(k));
  }
  if (!CharGraphic) return;
  // The marks are cleared, each page's sprite is required, and then the rest is swept. The sweep
  // also runs before an exception is rethrown, so no partial marking is left behind.
  CharGraphic->ClearMarks();
  try {
    for (int32_t i = 0; i < MapFile->Events.Count(); ++i) {
      const TGmxEventItem* e = MapFile->Events.Items(i);
      for (int32_t k = 0; k < e->Pages.Count(); ++k) {
        const std::string& name = e->Pages.Items(k)->SpriteName;
        if (!name.empty()) CharGraphic->Require(name);
      }
    }
  } catch (...) {
    CharGraphic->Sweep();
    throw;
  }
  CharGraphic->Sweep();
}

void TGmxgMap::EnterMap(bool clearFirst) {
  if (clearFirst) Clear();
  int32_t mapId = Party().MapId;
  // Throws when the party has no map, when there is no map file, or when the tree lacks the map's
  // node.
  if (mapId <= 0 || !MapFile || (MapTree && !MapTree->Find(mapId))) throw Exception(SGmxNoMap);
  MapFile->LoadMap(mapId);
  LoadMapGraphics();
  if (MapFile->GenEnabled) {
    // A map with a builder is laid out anew on every entry.
    MapFile->Upper.Generate({}, nullptr);
    TGmxPoint party{GameParty->X, GameParty->Y};
    MapFile->Lower.Generate(MapTree ? MapTree->StartPosition.VehiclesOn(MapFile->Id) : TGmxVehicleStarts{}, &party);
  }
  // The map's size and events change here, so the tile index and page inputs must start afresh.
  FIndexValid = false;
  PageInputs.EventsChanged();
  if (CharGraphic) CharGraphic->SetTransparent(true);
  if (ChipGraphic) ChipGraphic->SetTransparent(true);
  GameParty->RefreshSprite();
  // Pan is set to fixed values, and the scroll is derived from the party's tile * 256 minus the
  // pan, then clamped by SetScrollX and SetScrollY.
  GameParty->PanX = GameParty->PanTargetX = 2304;
  GameParty->PanY = GameParty->PanTargetY = 1792;
  // A script may place the party anywhere: the sums wrap in 32 bits.
  SetScrollX(static_cast<int32_t>(int64_t{GameParty->X} * 256 - GameParty->PanX));
  SetScrollY(static_cast<int32_t>(int64_t{GameParty->Y} * 256 - GameParty->PanY));
  SetupPanorama();
  Panorama().LoadImage();
  Panorama().SetX(ScrollX);
  Panorama().SetY(ScrollY);
  Panorama().UpdatePosition();
  RefreshChipSet();
  // Scripts are told about the change before Events.Clear destroys the old map's events.
  EventLinks().MapChanged();
  Events.Clear();
  // New events are built from the file's ids in file order, and their slots in the tile index
  // follow that order.
  for (int32_t i = 0; i < MapFile->Events.Count(); ++i)
    Events.Add(EventLinks().NewMapEvent(MapFile->Events.Items(i)->Id));
}
