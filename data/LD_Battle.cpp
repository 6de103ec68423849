/*
 * Binds each battle record's fields to its chunk ids, then works out where battlers stand on a
 * 320-wide screen. Spread turns a table fraction for the battler's count and index into a
 * horizontal distance. That distance is scaled by the terrain's placement spread or by a formation
 * default. The X methods measure it from one edge or mirror it from the other, depending on the
 * condition. Vertical adds sin(angle)*120*position to a base row. Every table read goes through
 * Cell or Side, so a bad count or index reads 0.
 */
#include "data/LD_Battle.h"

#include <cmath>

#include "data/DataBaseObj.h"

// --- TGmxBattleCMDItem -------------------------------------------------------------

void TGmxBattleCMDItem::DescribeField(TCatalogFields& f) {
  f.DescribeString(1, Name, false);  // the only name written even when empty
  f.DescribeInt(2, Kind, 0);
}

// --- TGmxCBADataItem -----------------------------------------------------------------

void TGmxCBADataItem::DescribeField(TCatalogFields& f) {
  f.DescribeInt(2, Chunk2, 0);
  f.DescribeInt(3, Chunk3, 0);
  f.DescribeInt(4, Chunk4, 0);
  f.DescribeInt(5, Chunk5, 0);
  f.DescribeInt(6, Chunk6, 0);
  f.DescribeInt(7, Chunk7, 0);
  f.DescribeByte(8, Chunk8, 0);
  f.DescribeInt(9, Chunk9, 0);
  f.DescribeInt(12, Chunk12, 0);
  f.DescribeInt(13, Chunk13, 1);
  f.DescribeInt(14, Chunk14, 3);
}

// --- TGmxBattle ------------------------------------------------------------------------

void TGmxBattle::Clear() {
  ClearFields();
  // Set after ClearFields so that a cleared battle always holds one command entry.
  Commands.SetCount(1);
}

void TGmxBattle::DescribeField(TCatalogFields& f) {
  f.DescribeInt(2, TestBackdropFromTerrain, 0);
  f.DescribeInt(4, DefeatContinues, 0);
  f.DescribeInt(6, Chunk6, 0);
  f.DescribeInt(7, Layout, 0);
  f.DescribeByte(9, Chunk9, 1);
  f.DescribeList(10, Commands);
  f.DescribeInt(15, DefeatContinues, 0);
  f.DescribeInt(16, DefeatCommonEvent, 1);
  f.DescribeInt(20, SmallWindows, 0);
  f.DescribeByte(24, TranslucentWindows, 0);
  f.DescribeByte(25, DefeatMoves, 0);
  f.DescribeInt(26, DefeatMap, 1);
  f.DescribeInt(27, DefeatX, 0);
  f.DescribeInt(28, DefeatY, 0);
  f.DescribeInt(29, DefeatDirection, 0);
}

// --- placement ---------------------------------------------------------------------------

namespace {
// Tables by battler count (1..8; row 0 unused) and position 0..7.
constexpr double kTableA[9][8] = {
    {},
    {0.5},
    {0, 1},
    {0, 0.5, 1},
    {0, 0.33, 0.66, 1},
    {0, 0.25, 0.5, 0.75, 1},
    {0, 0, 0.5, 0.5, 1, 1},
    {0, 0.25, 0.33, 0.5, 0.66, 0.75, 1},
    {0, 0, 0.33, 0.33, 0.66, 0.66, 1, 1},
};
constexpr double kTableB[9][8] = {
    {},
    {0.5},
    {0, 1},
    {0, 1, 0.5},
    {0, 0.75, 0.25, 1},
    {0, 0.5, 1, 0.25, 0.75},
    {0, 0.4, 0.8, 0.2, 0.6, 1},
    {0, 0.33, 0.66, 1, 0.25, 0.5, 1},
    {0, 0.28, 0.56, 0.84, 0.14, 0.42, 0.7, 0.98},
};
constexpr double kTableC[9][8] = {
    {},
    {0.5},
    {0.5, 0.5},
    {0, 0.5, 1},
    {0, 0, 1, 1},
    {0, 0.33, 0.5, 0.66, 1},
    {0, 0, 0.5, 0.5, 1, 1},
    {0, 0.25, 0.33, 0.5, 0.66, 0.75, 1},
    {0, 0, 0.33, 0.33, 0.66, 0.66, 1, 1},
};
constexpr int32_t kTableD[9][8] = {
    {},
    {0},
    {24},
    {48, 48},
    {48, 48},
    {56, 56, 56, 8, 8},
    {56, 56, 56, 8, 8},
    {64, 64, 64, 64, 16, 16, 16},
    {64, 64, 64, 64, 16, 16, 16, 16},
};
// Even indexes get -1 here and 1 in kSide2, and odd indexes the reverse; the X methods use the
// sign to put alternate battlers on opposite sides.
constexpr int32_t kSide1[8] = {-1, 1, -1, 1, -1, 1, -1, 1};
constexpr int32_t kSide2[8] = {1, -1, 1, -1, 1, -1, 1, -1};

// The battle never places more than 8 battlers a side; other counts and
// positions read as 0 instead of leaving the tables.
bool InTable(int32_t count, int32_t index) { return count >= 1 && count <= 8 && index >= 0 && index < 8; }
template <typename T>
T Cell(const T (&table)[9][8], int32_t count, int32_t index) {
  return InTable(count, index) ? table[count][index] : T{};
}
// An index outside 0..7 gives 0, which the callers' "< 0" tests handle like the positive side.
int32_t Side(const int32_t (&table)[8], int32_t index) { return index >= 0 && index < 8 ? table[index] : 0; }

// The battle's terrain, or nullptr when none is given or it does not exist.
const TGmxGroundItem* Terrain(int32_t terrainId) {
  if (terrainId < 1 || !DbGround) return nullptr;
  return DbGround->Find(terrainId);
}

int32_t Spread(int32_t formation, int32_t terrainId, int32_t count, int32_t index) {
  const TGmxGroundItem* t = Terrain(terrainId);
  double e = t ? t->PlacementSpread : (formation == 2 ? 24000 : 16000);
  // With no terrain, count 3 and index 1, kTableA gives 0.5, so formation 2 yields
  // (1-0.5)*24000/1000 = 12 and any other formation yields 8; a fraction of 0 yields the full 24
  // or 16.
  return static_cast<int32_t>(Trunc((1 - Cell(kTableA, count, index)) * e / 1000));
}

int32_t Vertical(const TGmxGroundItem* t, int32_t formation, double position) {
  // Without a terrain, base 112 and angle 392 hold unless the formation is 2; at position 1 this
  // adds sin(0.392)*120, about 45.8, to 112, while formation 2 adds about 23.4 to 132.
  int32_t base = 112, angle = 392;
  if (t) {
    base = t->PlacementBase;
    angle = t->PlacementAngle;
  } else if (formation == 2) {
    base = 132;
    angle = 196;
  }
  return base + static_cast<int32_t>(Trunc(std::sin(angle / 1000.0) * 120 * position));
}
}  // namespace

int32_t TGmxBattle::GetHeroX(int32_t condition, int32_t formation, int32_t terrainId, int32_t count, int32_t index,
                             int32_t offset) const {
  int32_t w = Spread(formation, terrainId, count, index);
  switch (condition) {
    // Condition 2 measures from the left edge: w 16 and offset 0 give 64, where the default gives
    // 320-(0+16+24) = 280.
    case 2:
      return w + 48 - offset;
    case 3:
      // Odd indexes (kSide2 gives -1) go to the left, even ones to the right.
      return Side(kSide2, index) < 0 ? w + 24 + offset : 320 - (offset + w + 24);
    case 4:
      return 172 - offset;
    default:
      return 320 - (offset + w + 24);
  }
}

int32_t TGmxBattle::GetMonsterX(int32_t condition, int32_t formation, int32_t terrainId, int32_t count,
                                int32_t index, int32_t offset) const {
  int32_t w = Spread(formation, terrainId, count, index);
  // For count 5, index 3, no terrain and formation 0, w is (1-0.75)*16 = 4 and d is 8, so the
  // default x is 12 and condition 2 gives 308.
  int32_t d = Cell(kTableD, count, index);
  switch (condition) {
    case 2:
      return 320 - (w + d + offset);
    case 3:
      return Side(kSide1, index) * 16 + 160;
    case 4:
      return Side(kSide2, index) < 0 ? w + 16 + offset : 320 - (w + 16 + offset);
    default:
      return w + d + offset;
  }
}

int32_t TGmxBattle::GetHeroY(int32_t condition, int32_t formation, int32_t terrainId, int32_t count,
                             int32_t index) const {
  // Condition 3 takes its fraction from kTableC; every other condition shares kTableA with Spread.
  double p = condition == 3 ? Cell(kTableC, count, index) : Cell(kTableA, count, index);
  return Vertical(Terrain(terrainId), formation, p);
}

int32_t TGmxBattle::GetMonsterY(int32_t condition, int32_t formation, int32_t terrainId, int32_t count,
                                int32_t index) const {
  const TGmxGroundItem* t = Terrain(terrainId);
  // kTableC applies only to condition 4 with an existing terrain; without one, condition 4 falls
  // back to kTableB.
  double p = condition == 4 && t ? Cell(kTableC, count, index) : Cell(kTableB, count, index);
  return Vertical(t, formation, p);
}

int32_t TGmxBattle::GetMonsterFacing(int32_t condition, int32_t index) {
  // Conditions 1..3 give 1 for every monster; condition 4 alternates, with index 0 giving 1 and
  // index 1 giving 0; any other condition gives 0.
  if (condition >= 1 && condition <= 3) return 1;
  if (condition == 4) return (index + 1) % 2;
  return 0;
}
