/*
 * Builds the default stat curves and maps the fields shared by heroes and jobs, then the hero-only
 * fields, to chunk numbers. Heroes and jobs both use DescribeShared, with the same rank
 * normalization after loading and the same trimming before saving. The curves and the equipment
 * are raw byte blocks, so SetStat and SetEquipment write 16-bit values into them low byte first.
 */
#include "data/LD_Player.h"

#include "data/DataBaseObj.h"

namespace {
// The curves of a new hero: a steady rise from level 1 to 99 (maximum HP,
// maximum MP, attack, defense, spirit, agility).  Game files always carry
// their own curves.
constexpr int32_t kCurveBase[6] = {50, 20, 15, 15, 15, 15};
// A value is base + step * (level - 1). At level 99 this gives 50 + 40 * 98 = 4970 maximum HP and
// 15 + 4 * 98 = 407 attack.
constexpr int32_t kCurveStep[6] = {40, 12, 4, 4, 4, 4};

using TCurves = std::array<uint8_t, 6 * 99 * 2>;

void SetCurve(TCurves& curves, int32_t stat, int32_t level, int32_t value) {
  // Stats are laid out one after another, with 99 levels of two bytes each. Stat 1 at level 1
  // starts at byte (1 * 99 + 0) * 2 = 198.
  size_t at = (static_cast<size_t>(stat) * 99 + static_cast<size_t>(level - 1)) * 2;
  curves[at] = static_cast<uint8_t>(value);
  curves[at + 1] = static_cast<uint8_t>(value >> 8);
}

// Repeats the layout of SetCurve in a constexpr function so that the table is built at compile
// time.
constexpr TCurves DefaultCurves() {
  TCurves c{};
  for (int32_t stat = 0; stat < 6; ++stat)
    for (int32_t level = 1; level <= 99; ++level) {
      int32_t v = kCurveBase[stat] + kCurveStep[stat] * (level - 1);
      size_t at = (static_cast<size_t>(stat) * 99 + static_cast<size_t>(level - 1)) * 2;
      c[at] = static_cast<uint8_t>(v);
      c[at + 1] = static_cast<uint8_t>(v >> 8);
    }
  return c;
}
constexpr TCurves kDefaultCurves = DefaultCurves();
}  // namespace

// --- shared ----------------------------------------------------------------------------

void TGmxHeroBase::Clear() {
  ClearFields();
  // Cleared heroes and jobs start from the rising default curves rather than zeros, and every
  // command slot starts at -1.
  Curves = kDefaultCurves;
  Commands.fill(-1);
}

void TGmxHeroBase::DescribeShared(TCatalogFields& f) {
  f.DescribeString(1, Name, true);
  f.DescribeString(2, Title, true);
  for (int32_t i = 0; i < 4; ++i) f.DescribeByte(21 + i, Flags[static_cast<size_t>(i)], 0);
  // The block is 6 * 99 * 2 = 1188 bytes, taken from the array's size.
  f.DescribeBlock(31, Curves.data(), static_cast<int32_t>(Curves.size()));
  f.DescribeInt(41, ExpCurve[0], 300);
  f.DescribeInt(42, ExpCurve[1], 300);
  f.DescribeInt(43, ExpCurve[2], 0);
  f.DescribeInt(62, BattlerSet, 1);
  f.DescribeList(63, Learning);
  f.DescribeInt(71, ConditionRanks.Count, 0);
  f.DescribeGrowable(72, ConditionRanks.Data, ConditionRanks.Count);
  f.DescribeInt(73, AttributeRanks.Count, 0);
  f.DescribeGrowable(74, AttributeRanks.Data, AttributeRanks.Count);
  // Seven 32-bit slots in one block.
  f.DescribeBlock(80, Commands.data(), static_cast<int32_t>(sizeof(Commands)));
}

void TGmxHeroBase::AfterLoad(TMemoryStream&) {
  ConditionRanks.Normalize();
  AttributeRanks.Normalize();
}

void TGmxHeroBase::BeforeSave() {
  // Unlike a monster, a hero uses 2 as the default for both condition and attribute ranks.
  ConditionRanks.Trim(DbStatusCount(ConditionRanks.Count), 2);
  AttributeRanks.Trim(DbAttribCount(AttributeRanks.Count), 2);
}

// --- TGmxPlayerItem ----------------------------------------------------------------------

void TGmxPlayerItem::DescribeField(TCatalogFields& f) {
  DescribeShared(f);
  f.DescribeString(3, Sprite, true);
  f.DescribeInt(4, SpriteIndex, 0);
  f.DescribeByte(5, SpriteTransparent, 0);
  f.DescribeInt(7, InitialLevel, 1);
  f.DescribeInt(8, MaxLevelValue, 99);
  f.DescribeByte(9, CriticalHits, 1);
  f.DescribeInt(10, CriticalChance, 30);
  f.DescribeString(15, Face, true);
  f.DescribeInt(16, FaceIndex, 0);
  // The equipment is stored as one raw block, two bytes per slot for five slots.
  f.DescribeBlock(51, Equipment.data(), static_cast<int32_t>(Equipment.size()));
  f.DescribeInt(56, AttackAnimation, 1);
  f.DescribeInt(57, ClassId, 0);
  f.DescribeInt(58, Chunk58, 0);
  f.DescribeInt(59, BattleX, 220);
  f.DescribeInt(60, BattleY, 120);
  f.DescribeInt(64, Chunk64, 0);
  f.DescribeByte(66, Chunk66, 0);
  f.DescribeString(67, Chunk67, true);
}

void TGmxHeroBase::SetStat(int32_t stat, int32_t level, int32_t value) {
  // Stat indices or levels outside the range are ignored and nothing is written.
  if (stat < 0 || stat >= StatCount || level < 1 || level > MaxLevel) return;
  SetCurve(Curves, stat, level, value);
}

void TGmxPlayerItem::SetEquipment(int32_t slot, int32_t itemId) {
  if (slot < 0 || slot >= 5) return;
  // Only the low 16 bits of itemId are kept, low byte first, in bytes slot*2 and slot*2+1.
  Equipment[static_cast<size_t>(slot) * 2] = static_cast<uint8_t>(itemId);
  Equipment[static_cast<size_t>(slot) * 2 + 1] = static_cast<uint8_t>(itemId >> 8);
}

// --- TGmxJobItem ---------------------------------------------------------------------------

void TGmxJobItem::DescribeField(TCatalogFields& f) { DescribeShared(f); }
