/*
 * Resets and serializes a tile set's terrain and passage tables. Clear fills the defaults that
 * DescribeField compares against, so a table equal to its defaults is always read but skipped when
 * writing.
 */
#include "data/LD_ChipSet.h"

#include <algorithm>

void TGmxChipSetItem::Clear() {
  ClearFields();
  for (size_t s = 0; s < LowerSlots; ++s) {
    // Terrain 1 is stored as two bytes, low byte first, which is the order GetTerrain reads.
    Terrain[s * 2] = 1;
    Terrain[s * 2 + 1] = 0;
  }
  LowerFlags.fill(15);
  UpperFlags.fill(15);
  // Entry 0 of the upper flags defaults to 31; DescribeField leaves entry 0 out when testing for
  // defaults.
  UpperFlags[0] = 31;
}

void TGmxChipSetItem::SetTerrain(int32_t slot, int32_t terrainId) {
  if (slot < 0 || slot >= LowerSlots) return;
  Terrain[static_cast<size_t>(slot) * 2] = static_cast<uint8_t>(terrainId);
  // Only the low 16 bits of terrainId are kept.
  Terrain[static_cast<size_t>(slot) * 2 + 1] = static_cast<uint8_t>(terrainId >> 8);
}

void TGmxChipSetItem::DescribeField(TCatalogFields& f) {
  f.DescribeString(1, Name, true);
  f.DescribeString(2, Graphic, true);
  // The three tables are written only when they differ from their defaults
  // (entry 0 of the upper flags is not looked at).
  bool reading = f.Reading();
  bool terrain = reading;
  for (size_t s = 0; !terrain && s < LowerSlots; ++s) terrain = Terrain[s * 2] != 1 || Terrain[s * 2 + 1] != 0;
  if (terrain) f.DescribeBlock(3, Terrain.data(), static_cast<int32_t>(Terrain.size()));
  if (reading || std::any_of(LowerFlags.begin(), LowerFlags.end(), [](uint8_t v) { return v != 15; }))
    f.DescribeBlock(4, LowerFlags.data(), static_cast<int32_t>(LowerFlags.size()));
  if (reading || std::any_of(UpperFlags.begin() + 1, UpperFlags.end(), [](uint8_t v) { return v != 15; }))
    f.DescribeBlock(5, UpperFlags.data(), static_cast<int32_t>(UpperFlags.size()));
  f.DescribeInt(11, WaterOrder, 0);
  f.DescribeInt(12, WaterSpeed, 0);
}
