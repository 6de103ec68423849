/*
 * Implements the byte sets and the record layouts of terrains, attributes and conditions. Each
 * item's DescribeField binds its fields to numbered chunks, each with a default, through the
 * TCatalogFields it is given. That one description serves both reading and writing. After a
 * condition is read, its AfterLoad adjusts condition 1. GmxTerrain and the two count helpers read
 * the global DbGround, DbStatus and DbAttrib databases, and fall back to a default when a database
 * pointer is null.
 */
#include "data/LD_Ground.h"

#include "data/DataBaseObj.h"

// --- TGmxByteSet --------------------------------------------------------------------

void TGmxByteSet::Set(int32_t index, uint8_t value, uint8_t fill) {
  // A negative index leaves the set untouched.
  if (index < 0) return;
  // Repairs a count that is negative or larger than the block before using it. Padding uses 0
  // rather than `fill`, so entries the count already covered keep their meaning.
  if (Count < 0) Count = 0;
  if (static_cast<size_t>(Count) > Data.size()) Data.resize(static_cast<size_t>(Count), 0);
  // Growing makes `index` the last entry. For example, Count 2 with a two-byte block and Set(4, 1,
  // 0) gives {a, b, 0, 0, 1} and Count 5.
  if (index >= Count) {
    Data.resize(static_cast<size_t>(index) + 1, fill);
    Count = index + 1;
  }
  Data[static_cast<size_t>(index)] = value;
}

// The scan runs only within both the count and the block. So `used`, and therefore `n`, never
// exceeds Data.size(), and the resize below only drops entries.
void TGmxByteSet::Trim(int32_t limit, uint8_t fill) {
  int32_t have = Count < 0 ? 0 : Count;
  if (static_cast<size_t>(have) > Data.size()) have = static_cast<int32_t>(Data.size());
  int32_t used = 0;
  // Walks back from the end to find the last entry that does not hold `fill`. For example, {1, 0,
  // 3, 0, 0} with fill 0 gives used 3; with limit 2, n becomes 2.
  for (int32_t i = have; i > 0; --i)
    if (Data[static_cast<size_t>(i - 1)] != fill) {
      used = i;
      break;
    }
  int32_t n = used < limit ? used : limit;
  // A negative limit empties the set.
  if (n < 0) n = 0;
  Data.resize(static_cast<size_t>(n), fill);
  Count = n;
}

// Returns the status section's size when that database exists; otherwise returns the caller's
// fallback.
int32_t DbStatusCount(int32_t fallback) { return DbStatus ? DbStatus->Count() : fallback; }

int32_t DbAttribCount(int32_t fallback) { return DbAttrib ? DbAttrib->Count() : fallback; }

const TGmxGroundItem& GmxTerrain(int32_t id) {
  // Built once, by the default constructor, and shared by every caller that asks for an id the
  // database lacks.
  static const TGmxGroundItem kPlain;
  const TGmxGroundItem* g = DbGround ? DbGround->Find(id) : nullptr;
  return g ? *g : kPlain;
}

// --- TGmxGroundItem ------------------------------------------------------------------

void TGmxGroundItem::DescribeField(TCatalogFields& f) {
  // Chunk ids are fixed file positions. The third argument is the value a field takes when its
  // chunk is absent.
  f.DescribeString(1, Name, true);
  f.DescribeInt(2, Damage, 0);
  f.DescribeInt(3, EncounterWeight, 100);
  f.DescribeString(4, Backdrop, true);
  f.DescribeByte(5, BoatPass, 0);
  f.DescribeByte(6, ShipPass, 0);
  f.DescribeByte(7, AirshipPass, 1);
  f.DescribeByte(9, AirshipLand, 1);
  // Depth is written as a raw one-byte block, not as a byte field with a default.
  f.DescribeBlock(11, Depth);
  f.DescribeRecord(15, StepSound);
  f.DescribeByte(16, StepSoundOnDamage, 0);
  f.DescribeInt(17, BackdropKind, 0);
  f.DescribeString(21, Layer1, true);
  f.DescribeByte(22, Layer1LoopX, 0);
  f.DescribeByte(23, Layer1LoopY, 0);
  f.DescribeInt(24, Layer1SpeedX, 0);
  f.DescribeInt(25, Layer1SpeedY, 0);
  f.DescribeByte(30, Layer2Shown, 0);
  f.DescribeString(31, Layer2, true);
  f.DescribeByte(32, Layer2LoopX, 0);
  f.DescribeByte(33, Layer2LoopY, 0);
  f.DescribeInt(34, Layer2SpeedX, 0);
  f.DescribeInt(35, Layer2SpeedY, 0);
  f.DescribeInt(40, SpecialFlags, 0);
  // Each SpecialChance slot has its own chunk and default: 41 → 15, 42 → 10, 43 → 10, 44 → 5.
  f.DescribeInt(41, SpecialChance[0], 15);
  f.DescribeInt(42, SpecialChance[1], 10);
  f.DescribeInt(43, SpecialChance[2], 10);
  f.DescribeInt(44, SpecialChance[3], 5);
  f.DescribeInt(45, Chunk45, 0);
  f.DescribeInt(46, PlacementBase, 120);
  f.DescribeInt(47, PlacementAngle, 392);
  f.DescribeInt(48, PlacementSpread, 16000);
}

// --- TGmxAttribItem ------------------------------------------------------------------

namespace {
// Per-rank defaults, used as chunk defaults by the loops below.
constexpr int32_t kAttribRates[5] = {300, 200, 100, 50, 0};
constexpr int32_t kStatusChances[5] = {100, 80, 60, 30, 0};
}  // namespace

void TGmxAttribItem::DescribeField(TCatalogFields& f) {
  f.DescribeString(1, Name, true);
  f.DescribeBlock(2, Kind);
  // Rank r maps to chunk 11 + r. For example, rank 0 is chunk 11 with default 300, and rank 4 is
  // chunk 15 with default 0.
  for (size_t r = 0; r < 5; ++r) f.DescribeInt(11 + static_cast<int32_t>(r), Rate[r], kAttribRates[r]);
}

// --- TGmxStatusItem ------------------------------------------------------------------

void TGmxStatusItem::DescribeField(TCatalogFields& f) {
  f.DescribeString(1, Name, true);
  f.DescribeBlock(2, Persists);
  f.DescribeInt(3, Color, 5);
  f.DescribeInt(4, Priority, 100);
  f.DescribeBlock(5, Restriction);
  // Same rank-to-chunk scheme as attribute rates. For example, rank 2 is chunk 13 with default 60.
  for (size_t r = 0; r < 5; ++r) f.DescribeInt(11 + static_cast<int32_t>(r), Chance[r], kStatusChances[r]);
  f.DescribeInt(21, MinTurns, 0);
  f.DescribeInt(22, WearOffChance, 0);
  f.DescribeInt(23, DamageCureChance, 0);
  f.DescribeInt(30, ParamEffect, 0);
  f.DescribeByte(31, AffectsAttack, 0);
  f.DescribeByte(32, AffectsDefense, 0);
  f.DescribeByte(33, AffectsSpirit, 0);
  f.DescribeByte(34, AffectsAgility, 0);
  f.DescribeInt(35, HitRate, 100);
  f.DescribeByte(36, Evades, 0);
  f.DescribeByte(37, Reflects, 0);
  f.DescribeByte(38, LocksEquipment, 0);
  f.DescribeInt(39, BattlePose, 6);
  f.DescribeByte(41, SealPhysical, 0);
  f.DescribeInt(42, SealPhysicalLimit, 0);
  f.DescribeByte(43, SealMagical, 0);
  f.DescribeInt(44, SealMagicalLimit, 0);
  f.DescribeInt(45, HpMapEffect, 0);
  f.DescribeInt(46, MpMapEffect, 0);
  // Message i goes to chunk 51 + i.
  for (size_t i = 0; i < 5; ++i) f.DescribeString(51 + static_cast<int32_t>(i), Messages[i], true);
  f.DescribeInt(61, Chunk61, 0);
  f.DescribeInt(62, Chunk62, 0);
  f.DescribeInt(63, HpMapPeriod, 0);
  f.DescribeInt(64, HpMapAmount, 0);
  f.DescribeInt(65, Chunk65, 0);
  f.DescribeInt(66, Chunk66, 0);
  f.DescribeInt(67, MpMapPeriod, 0);
  f.DescribeInt(68, MpMapAmount, 0);
}

void TGmxStatusItem::AfterLoad(TMemoryStream&) {
  // Runs after the record's fields are read, so the clearing overrides whatever the file held for
  // these two messages.
  if (Id == 1) {
    Messages[2].clear();
    Messages[3].clear();
  }
}
