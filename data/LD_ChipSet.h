// Tile sets: the graphic of a map's tiles and, per tile slot, its terrain and
// passage flags.
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "data/Catalog.h"

inline constexpr const char* SGmxNoChipSet = GMX_MISSING("un chipset");

class TGmxChipSetItem : public TCatalogItem {
 public:
  static constexpr int32_t LowerSlots = 162;
  static constexpr int32_t UpperSlots = 144;

  std::string Graphic;                       // "ChipSet" folder
  std::array<uint8_t, LowerSlots * 2> Terrain;  // terrain id per lower slot, 16-bit little-endian
  std::array<uint8_t, LowerSlots> LowerFlags;   // passage flags per lower slot
  std::array<uint8_t, UpperSlots> UpperFlags;   // passage flags per upper slot
  int32_t WaterOrder{};  // 0: frames 0 1 2 1; else 0 1 2
  int32_t WaterSpeed{};  // 0: a frame every 24 frames; else every 12

  TGmxChipSetItem() { Clear(); }
  // The tables' defaults: terrain 1, passable everywhere.
  void Clear() override;
  void DescribeField(TCatalogFields& f) override;

  // Slot of a tile id: lower slots 0..161 below 10000, upper slots 0..143
  // from 10000 up; -1 for a negative id.
  static int32_t GetSlot(int32_t tileId) {
    if (tileId < 0) return -1;
    if (tileId < 3000) return tileId / 1000;
    if (tileId < 4000) return (tileId - 3000) / 50 + 3;
    if (tileId < 5000) return (tileId - 4000) / 50 + 6;
    if (tileId < 10000) return tileId - 4982;
    int32_t upper = tileId - 10000;
    return upper > UpperSlots - 1 ? UpperSlots - 1 : upper;
  }
  // Terrain id of the lower slot of a tile; 0 outside the lower slots.
  int32_t GetTerrain(int32_t tileId) const {
    int32_t s = tileId < 10000 ? GetSlot(tileId) : -1;
    if (s < 0 || s >= LowerSlots) return 0;
    return Terrain[static_cast<size_t>(s) * 2] | (Terrain[static_cast<size_t>(s) * 2 + 1] << 8);
  }
  void SetTerrain(int32_t slot, int32_t terrainId);
  // Lower passage flags of a tile; 0 outside the lower slots.
  int32_t GetLowerFlags(int32_t tileId) const {
    int32_t s = tileId < 10000 ? GetSlot(tileId) : -1;
    return s < 0 || s >= LowerSlots ? 0 : LowerFlags[static_cast<size_t>(s)];
  }
  // Upper passage flags of a tile; 0 outside the upper slots.
  int32_t GetUpperFlags(int32_t tileId) const {
    if (tileId < 10000) return 0;
    return UpperFlags[static_cast<size_t>(GetSlot(tileId))];
  }
};

class TGmxChipSet : public TCatalogOf<TGmxChipSetItem> {
 public:
  TGmxChipSet() : TCatalogOf(SGmxNoChipSet) {}
};
