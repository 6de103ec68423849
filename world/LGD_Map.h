// The running state of the map the party stands on: the view's scroll, the
// overrides event commands put on the map file's settings, the tile
// substitutions and the live map events.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "data/Catalog.h"
#include "data/LD_ChipSet.h"
#include "world/LGD_Character.h"
#include "world/LGD_PageInputs.h"


inline constexpr const char* SGmxNoMap = GMX_MISSING("une carte");

class TGmxgEventList : public TCatalog {
 public:
  TGmxgEventList();
  TGmxgEventBase* Items(int32_t index) const { return static_cast<TGmxgEventBase*>(TCatalog::Items(index)); }
  TGmxgEventBase* Find(int32_t id) const { return static_cast<TGmxgEventBase*>(TCatalog::Find(id)); }
  void Add(std::unique_ptr<TGmxgEventBase> e) { FItems.push_back(std::move(e)); }
  // The saved states only when the map file is the one they were saved with.
  void LoadFromStream(TMemoryStream& stream) override;
};

class TGmxgMap : public TCatalogBaseItem {
 public:
  static constexpr int32_t ScreenW = 5120;  // 320 pixels in 1/16 pixel
  static constexpr int32_t ScreenH = 3840;

  int32_t ScrollX{}, ScrollY{};
  int32_t EncounterRate{};
  int32_t ChipSetOverride{};
  TGmxgEventList Events;
  // What the events' pages read and what changed since they chose; not saved.
  TGmxgPageInputs PageInputs;
  std::array<uint8_t, 144> LowerSub{};
  std::array<uint8_t, 144> UpperSub{};
  std::string PanoramaName;
  uint8_t PanoramaHLoop{}, PanoramaVLoop{}, PanoramaHAuto{}, PanoramaVAuto{};
  int32_t PanoramaHSpeed{}, PanoramaVSpeed{};

  TGmxgMap();
  void Clear() override;
  void DescribeField(TCatalogFields& f) override;
  void LoadFromStream(TMemoryStream& stream) override;

  int32_t GetEncounterRate() const;
  void SetEncounterRate(int32_t value) { EncounterRate = value; }
  int32_t GetChipSetId() const;
  void SetChipSet(int32_t id);
  // The current tile-set record (a default one when the database lacks it).
  const TGmxChipSetItem& ChipSet() const { return FChipSet ? *FChipSet : FDefaultChipSet; }
  void RefreshChipSet();

  bool GetPanoramaUsed() const;
  std::string GetPanoramaName() const;
  bool GetPanoramaHLoop() const;
  bool GetPanoramaVLoop() const;
  bool GetPanoramaHAuto() const;
  int32_t GetPanoramaHSpeed() const;
  bool GetPanoramaVAuto() const;
  int32_t GetPanoramaVSpeed() const;
  void SetPanoramaName(const std::string& name);
  void SetupPanorama();

  int32_t GetWidth() const;
  int32_t GetHeight() const;
  bool LoopsHorizontally() const;
  bool LoopsVertically() const;
  bool IsValidTile(int32_t x, int32_t y) const;
  int32_t WrapX(int32_t x) const;
  int32_t WrapY(int32_t y) const;
  // The coordinate d tiles on from x (y), wrapped as above; on a plain map a
  // sum past the ends of int32 stops there, off the map as it would be.
  int32_t StepX(int32_t x, int32_t d) const;
  int32_t StepY(int32_t y, int32_t d) const;
  int32_t GetLowerTile(int32_t x, int32_t y) const;
  int32_t GetUpperTile(int32_t x, int32_t y) const;
  void SubstituteTile(int32_t layer, int32_t from, int32_t to);
  int32_t FindEventAt(int32_t x, int32_t y) const;
  int32_t GetTileSpriteEventAt(int32_t x, int32_t y, int32_t excluded) const;
  bool IsPassable(int32_t x, int32_t y, int32_t bit, int32_t excluded) const;
  int32_t GetCharacterCount() const;
  TGmxgCharacter* GetCharacter(int32_t index) const;
  // The indexes (as for GetCharacter) of the characters standing on the tile,
  // ascending, at most `max`; returns how many there are (may exceed `max`).
  // Served from an index of characters by tile, so a move costs no scan.
  int32_t CharactersAt(int32_t x, int32_t y, int32_t* indexes, int32_t max) const;
  // The lowest index (as for GetCharacter) from `from` on of a character
  // standing on the tile, -1 for none.
  int32_t NextCharacterAt(int32_t x, int32_t y, int32_t from) const;
  // Calls visit(index) for the characters standing on the tile (indexes as
  // for GetCharacter, ascending) until it returns true; true when one did.
  // Each step asks the index afresh, so a visit may move characters: one
  // that leaves is not visited, one that arrives at a later index is, as a
  // pass over every character in order would find them.  `visit` checks the
  // position itself where the index may not have followed a change.
  template <class Visit>
  bool AnyCharacterAt(int32_t x, int32_t y, Visit visit) const {
    for (int32_t i = NextCharacterAt(x, y, 0); i >= 0; i = NextCharacterAt(x, y, i + 1))
      if (visit(i)) return true;
    return false;
  }
  // A character's X or Y changed: its place in the index follows.
  void NoteMoved(const TGmxgCharacter& c) const;
  // A character's layer, through flag or sprite name changed: whether it
  // counts as a tile sprite follows.
  void NoteLookChanged(const TGmxgCharacter& c) const;

  void SetScrollX(int32_t v);
  void SetScrollY(int32_t v);
  bool ScrollDown(int32_t n);
  bool ScrollUp(int32_t n);
  bool ScrollLeft(int32_t n);
  bool ScrollRight(int32_t n);

  void EnterMap(bool clearFirst);

 private:
  // After the map file's load: binds the tile set's picture to the file's
  // tile set and gives the file its autotile links; loads the sprite sheets
  // of the events' pages and drops those no map needs.
  void LoadMapGraphics();
  // The tile index: per character (slot, in GetCharacter order) its tile,
  // and per tile the slots standing there, ascending; a second such set
  // holds only the events that are tile sprites, so that passability reads
  // a crowd's tile sprites without meeting the rest.  A move costs a binary
  // search and a short shift, however many share the tile.  Checked
  // against every character each frame and whenever the characters or the
  // map change, relinking only the slots that differ (the sets are cleared
  // only for a map of another size); moves and the look setters keep it
  // current between.
  class TTileSets {
   public:
    void Reset(size_t tiles);
    void Add(int32_t tile, int32_t slot);
    void Remove(int32_t tile, int32_t slot);
    // The lowest slot on the tile from `from` on, -1 for none.
    int32_t After(int32_t tile, int32_t from) const;
    // The highest slot on the tile below `below`, -1 for none.
    int32_t Before(int32_t tile, int32_t below) const;
    size_t Tiles() const { return FTiles.size(); }

   private:
    // The tile's slots, ascending.
    std::span<const int32_t> At(int32_t tile) const;
    // Per tile nobody, the one slot there, or a list from a pool (which
    // goes back to the pool when one is left).
    static constexpr int32_t kNoOne = -1;
    // A tile's entry for list n of the pool, and back: below kNoOne.
    static int32_t ListTag(int32_t n) { return -2 - n; }
    std::vector<int32_t> FTiles;
    std::vector<std::vector<int32_t>> FLists;
    std::vector<int32_t> FFree;
  };
  struct TTileSlot {
    const TGmxgCharacter* Who = nullptr;
    int32_t Tile = -1;
    bool TileSprite = false;
  };
  void EnsureTileIndex() const;
  void LinkSlot(int32_t slot, int32_t tile) const;
  void UnlinkSlot(int32_t slot) const;
  int32_t TileOf(const TGmxgCharacter& c) const;
  // The character's slot, or -1 (and the index dropped) when the index
  // does not hold it.
  int32_t SlotOf(const TGmxgCharacter& c) const;
  // The last event of the list standing on the tile that `accepts` takes,
  // looked for among the tile's slots in `among`; nullptr for none.
  template <class Accepts>
  const TGmxgEventBase* LastEventAt(const TTileSets& among, int32_t x, int32_t y, Accepts accepts) const;
  bool IsOnMap(int32_t x, int32_t y) const { return x >= 0 && y >= 0 && x < GetWidth() && y < GetHeight(); }
  mutable TTileSets FEveryone, FTileSprites;
  mutable std::vector<TTileSlot> FSlots;
  mutable int32_t FIndexFrame{};
  mutable int32_t FIndexWidth{};
  mutable bool FIndexValid{};

  const TGmxChipSetItem* FChipSet = nullptr;
  TGmxChipSetItem FDefaultChipSet;

 protected:
  // Table indexes and speeds from a save kept inside their ranges.
  void AfterLoad(TMemoryStream& stream) override;
};

extern TGmxgMap* GameMap;
// GameMap's page inputs; nullptr without a map.
TGmxgPageInputs* RunningPageInputs();
