/*
 * Handles map units: tile-id arithmetic, the two tile layers with autotile shaping, a random map
 * builder, and the map record's load and save. A layer holds int16 tile ids row by row. It reaches
 * its owning TGmxMap for looping flags and autotile links. PlaceTile reshapes a cell and then its
 * eight neighbours from the kinds around them. Generate runs TRandomMapBuilder through a fixed
 * order of steps that builds a floor mask and paints it with PlaceTile. TGmxMap's DescribeField
 * binds fields to chunks, AfterLoad checks the size and fits the layers, and LoadFromFile then
 * resolves the chip set.
 */
#include "data/LD_Map.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "data/RuntimeData.h"
#include "platform/Files.h"

#include "data/DataBaseObj.h"
#include "data/LD_ChipSet.h"

std::unique_ptr<TGmxMap> MapFile;

// --- tile ids --------------------------------------------------------------------------

int32_t TileIdToKind(int32_t id) {
  // Kinds come from fixed id ranges. For example, 2500 → 2, 3120 → (120 / 50) + 3 = 5, 4130 → (130
  // / 50) + 6 = 8, and 5000 → 18. Negative ids give -1.
  if (id < 0) return -1;
  if (id < 3000) return id / 1000;
  if (id < 4000) return (id - 3000) / 50 + 3;
  if (id < 5000) return (id - 4000) / 50 + 6;
  return id - 4982;
}

// Returns the first id of a kind, so TileIdToKind(KindToTileId(k)) == k. For example, kind 4 →
// 3050, kind 7 → 4050, kind 18 → 5000.
int32_t KindToTileId(int32_t kind) {
  if (kind < 3) return kind * 1000;
  if (kind <= 5) return kind * 50 + 2850;
  if (kind > 17) return kind + 4982;
  return kind * 50 + 3700;
}

bool IsKnownTileId(int32_t id) {
  return (id >= 0 && id < 3150) || (id >= 4000 && id < 4600) || (id >= 5000 && id <= 5143) ||
         (id >= 10000 && id <= 10143);
}

// Indexed by id % 50 of a shaped tile, this gives the neighbour bits that Shape treats as already
// set. BitsToShape maps bits back to an offset.
const std::array<uint8_t, 50> ShapeBits = {0,  1,  2,   3,   4,   5,   6,   7,   8,   9,   10,  11,  12,
                                           13, 14, 15,  25,  27,  29,  31,  35,  39,  43,  47,  70,  78,
                                           71, 79, 140, 141, 142, 143, 95,  175, 59,  63,  103, 111, 206,
                                           207, 157, 159, 127, 191, 223, 239, 255, 0,  0,   0};

namespace {
// Row = high nibble of the bit pattern, column = low nibble. For example, bits 18 (0x12) read
// rows[1][2], which is 17.
std::array<uint8_t, 256> MakeBitsToShape() {
  const uint8_t rows[16][16] = {
      {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15},
      {16, 16, 17, 17, 18, 18, 19, 19, 16, 16, 17, 17, 18, 18, 19, 19},
      {20, 20, 20, 20, 21, 21, 21, 21, 22, 22, 22, 22, 23, 23, 23, 23},
      {34, 34, 34, 34, 35, 35, 35, 35, 34, 34, 34, 34, 35, 35, 35, 35},
      {24, 26, 24, 26, 24, 26, 24, 26, 25, 27, 25, 27, 25, 27, 25, 27},
      {32, 32, 32, 32, 32, 32, 32, 32, 32, 32, 32, 32, 32, 32, 32, 32},
      {36, 36, 36, 36, 36, 36, 36, 36, 37, 37, 37, 37, 37, 37, 37, 37},
      {42, 42, 42, 42, 42, 42, 42, 42, 42, 42, 42, 42, 42, 42, 42, 42},
      {28, 29, 30, 31, 28, 29, 30, 31, 28, 29, 30, 31, 28, 29, 30, 31},
      {40, 40, 41, 41, 40, 40, 41, 41, 40, 40, 41, 41, 40, 40, 41, 41},
      {33, 33, 33, 33, 33, 33, 33, 33, 33, 33, 33, 33, 33, 33, 33, 33},
      {43, 43, 43, 43, 43, 43, 43, 43, 43, 43, 43, 43, 43, 43, 43, 43},
      {38, 39, 38, 39, 38, 39, 38, 39, 38, 39, 38, 39, 38, 39, 38, 39},
      {44, 44, 44, 44, 44, 44, 44, 44, 44, 44, 44, 44, 44, 44, 44, 44},
      {45, 45, 45, 45, 45, 45, 45, 45, 45, 45, 45, 45, 45, 45, 45, 45},
      {46, 46, 46, 46, 46, 46, 46, 46, 46, 46, 46, 46, 46, 46, 46, 46},
  };
  std::array<uint8_t, 256> t{};
  for (int i = 0; i < 256; ++i) t[static_cast<size_t>(i)] = rows[i / 16][i % 16];
  return t;
}

// Neighbours in bit order of the shaping: offset and bit.
struct Neighbour {
  int dx, dy;
  int bit;
};
// Bits 1, 2, 4 and 8 are the diagonals; 16, 32, 64 and 128 are the orthogonal neighbours.
constexpr Neighbour kNeighbours[8] = {{-1, -1, 1}, {1, -1, 2}, {1, 1, 4},  {-1, 1, 8},
                                      {-1, 0, 16}, {0, -1, 32}, {1, 0, 64}, {0, 1, 128}};
}  // namespace

const std::array<uint8_t, 256> BitsToShape = MakeBitsToShape();

// --- layer ------------------------------------------------------------------------------

TGmxMapLayer::TGmxMapLayer(TGmxMap* map, bool upper) : FillValue(upper ? 10000 : 0), Map(map) { Reset(); }

void TGmxMapLayer::Reset() {
  // Matches the defaults of map chunks 2 and 3.
  Width = 20;
  Height = 15;
  Cells.assign(static_cast<size_t>(Width * Height), FillValue);
}

void TGmxMapLayer::Fill() { std::fill(Cells.begin(), Cells.end(), FillValue); }

// Keeps the overlapping top-left part and fills new cells with FillValue. For example, resizing
// 20x15 to 10x20 copies 10x15 cells. Passing through Width = -1 makes the overlap empty, giving a
// fresh grid.
void TGmxMapLayer::Resize(int32_t width, int32_t height) {
  if (width < 0) width = 0;
  if (height < 0) height = 0;
  // The early return also needs a matching Cells size, so a grid whose vector disagrees with its
  // stated size is rebuilt.
  if (width == Width && height == Height && Cells.size() == static_cast<size_t>(width) * static_cast<size_t>(height))
    return;
  std::vector<int16_t> cells(static_cast<size_t>(width) * static_cast<size_t>(height), FillValue);
  int32_t w = std::min(width, Width), h = std::min(height, Height);
  for (int32_t y = 0; y < h; ++y)
    for (int32_t x = 0; x < w; ++x) {
      size_t from = static_cast<size_t>(x) + static_cast<size_t>(y) * static_cast<size_t>(Width);
      // Guards against a Cells vector shorter than Width * Height.
      if (from < Cells.size()) cells[static_cast<size_t>(x) + static_cast<size_t>(y) * static_cast<size_t>(width)] = Cells[from];
    }
  Cells = std::move(cells);
  Width = width;
  Height = height;
}

void TGmxMapLayer::SetTile(int32_t x, int32_t y, int32_t id) {
  // Never wraps: off-map writes are dropped. Ids are stored truncated to int16.
  if (x < 0 || y < 0 || x >= Width || y >= Height) return;
  Cells[static_cast<size_t>(x) + static_cast<size_t>(y) * static_cast<size_t>(Width)] = static_cast<int16_t>(id);
}

// Folds coordinates in place on looping axes. For example, with Width 20, x = -1 gives -1 % 20 =
// -1, then 19. On a non-looping axis, off-map coordinates return false.
bool TGmxMapLayer::Wrap(int32_t& x, int32_t& y) const {
  if (x < 0 || x >= Width) {
    if (!LoopsHorizontally || Width <= 0) return false;
    x %= Width;
    if (x < 0) x += Width;
  }
  if (y < 0 || y >= Height) {
    if (!LoopsVertically || Height <= 0) return false;
    y %= Height;
    if (y < 0) y += Height;
  }
  return true;
}

int32_t TGmxMapLayer::GetTile(int32_t x, int32_t y) const {
  // Returns -1 off the map, so Shape sees no neighbour there. On looping maps, edge neighbours
  // come from the opposite side.
  if (!Wrap(x, y)) return -1;
  return Cells[static_cast<size_t>(x) + static_cast<size_t>(y) * static_cast<size_t>(Width)];
}

int32_t TGmxMapLayer::Linked(int32_t kind) const {
  // Returns -1 when no link is set, because Clear fills AutotileLinks with -1.
  if (!Map || kind < 0 || kind > 17) return -1;
  return Map->AutotileLinks[static_cast<size_t>(kind)];
}

void TGmxMapLayer::Shape(int32_t x, int32_t y, int32_t mask, int32_t d) {
  int32_t current = GetTile(x, y);
  // Negative ids bypass shaping.
  if (d < 0) {
    // not a tile: written as it is
    if (d != current) SetTile(x, y, d);
    return;
  }
  // Folds an id ending in 49 within its block of 50 to that block's base. For example, 4049 →
  // 4000.
  if (d < 5000 && d % 50 == 49) d -= 49;
  int32_t kind = TileIdToKind(d);
  // Ids of 5000 and above carry no shape, so they start with no bits.
  int32_t oldBits = d < 5000 ? ShapeBits[static_cast<size_t>(d % 50)] : 0;
  int32_t ids[8], kinds[8];
  int32_t newBits = 0;
  for (int i = 0; i < 8; ++i) {
    ids[i] = GetTile(x + kNeighbours[i].dx, y + kNeighbours[i].dy);
    kinds[i] = ids[i] == -1 ? -1 : TileIdToKind(ids[i]);
    int32_t k = kinds[i];
    // A neighbour sets its bit only if it is on the map, of another kind, not linked to this kind,
    // and not also of a kind below 6 while this kind is below 6.
    bool differs = ids[i] != -1 && k != kind && Linked(k) != kind && !(kind < 6 && k < 6);
    if (differs) newBits |= kNeighbours[i].bit;
  }
  // `mask` chooses which bits are recomputed from the neighbours; the rest keep the tile's old
  // shape. With 255, every bit is recomputed.
  int32_t bits = (mask & newBits) | (~mask & oldBits & 0xFF);
  int32_t result = KindToTileId(kind);
  // The result is the kind's first id plus the shape offset. For example, kind 7 with bits 0 gives
  // 4050 + BitsToShape[0].
  if (result < 5000) result += BitsToShape[static_cast<size_t>(bits)];
  // Kinds 0 to 2 also add a corner variant of 0 to 15 blocks of 50. For example, only holds 0, 4
  // and 5 true gives variant 1, so +50. For kind 2, an off-map neighbour (kind -1) counts as
  // holding.
  if (kind >= 0 && kind <= 2) {
    // indexes into kNeighbours: 0 up-left, 1 up-right, 2 down-right, 3 down-left, 4 left, 5 up, 6 right, 7 down
    bool holds[8];
    for (int i = 0; i < 8; ++i) {
      if (kind == 2)
        holds[i] = kinds[i] < 2;
      else if (i >= 4)
        holds[i] = kinds[i] == 2;
      else
        holds[i] = (bits & kNeighbours[i].bit) == 0;
    }
    int32_t variant = 0;
    if (holds[0] && holds[5] && holds[4]) variant += 1;
    if (holds[1] && holds[5] && holds[6]) variant += 2;
    if (holds[3] && holds[7] && holds[4]) variant += 4;
    if (holds[7] && holds[2] && holds[6]) variant += 8;
    result += variant * 50;
  }
  // Writes only on change, so unchanged cells are not rewritten.
  if (result != current) SetTile(x, y, result);
}

void TGmxMapLayer::PlaceTile(int32_t x, int32_t y) {
  // Wraps first, so a placement past the edge of a looping map lands on the wrapped cell.
  if (!Wrap(x, y)) return;
  Shape(x, y, 255, Brush);
  struct {
    int dx, dy, mask;
  } const around[8] = {{-1, -1, 4}, {0, -1, 140}, {1, -1, 8}, {-1, 0, 70}, {1, 0, 25}, {-1, 1, 2}, {0, 1, 35}, {1, 1, 1}};
  for (const auto& n : around) {
    int32_t nx = x + n.dx, ny = y + n.dy;
    if (!Wrap(nx, ny)) continue;
    // Neighbours keep their current id, hence their kind; only the bits touching the new cell
    // change.
    Shape(nx, ny, n.mask, GetTile(nx, ny));
  }
}

// --- random map builder ---------------------------------------------------------------------

namespace {

struct Grid {
  int32_t W, H;
  std::vector<int32_t> V;
  Grid(int32_t w, int32_t h, int32_t init) : W(w), H(h), V(static_cast<size_t>(w) * static_cast<size_t>(h), init) {}
  bool Inside(int32_t x, int32_t y) const { return x >= 0 && y >= 0 && x < W && y < H; }
  // Unchecked access: callers keep x and y inside.
  int32_t& At(int32_t x, int32_t y) { return V[static_cast<size_t>(x) + static_cast<size_t>(y) * static_cast<size_t>(W)]; }
  int32_t Get(int32_t x, int32_t y) const {
    // Reads 0 off the grid, which is the same as an unpainted cell.
    return Inside(x, y) ? V[static_cast<size_t>(x) + static_cast<size_t>(y) * static_cast<size_t>(W)] : 0;
  }
  void Set(int32_t x, int32_t y, int32_t v) {
    if (Inside(x, y)) At(x, y) = v;
  }
  void Border(int32_t v) {
    for (int32_t x = 0; x < W; ++x) {
      Set(x, 0, v);
      Set(x, H - 1, v);
    }
    for (int32_t y = 0; y < H; ++y) {
      Set(0, y, v);
      Set(W - 1, y, v);
    }
  }
};

void RowRun(Grid& mask, int32_t y, int32_t x1, int32_t x2, int32_t value, TGmxPoint* branch) {
  for (int32_t x = std::min(x1, x2); x <= std::max(x1, x2); ++x) {
    mask.Set(x, y, value);
    // Each cell where Random(16) returns 15 becomes the branch point; the last such cell on the
    // run wins.
    if (branch && Random(16) == 15) *branch = {x, y};
  }
}

void ColumnRun(Grid& mask, int32_t x, int32_t y1, int32_t y2, int32_t value) {
  for (int32_t y = std::min(y1, y2); y <= std::max(y1, y2); ++y) mask.Set(x, y, value);
}

// Joins the points one after the other (paths and maze).
void JoinPoints(Grid& mask, const std::vector<TGmxPoint>& points, int32_t floor) {
  // The first segment starts at points[0]. Later ones start from `branch`: either the previous end
  // point or a cell picked on a row run.
  TGmxPoint branch = points.empty() ? TGmxPoint{} : points[0];
  for (size_t j = 0; j + 1 < points.size(); ++j) {
    TGmxPoint start = j == 0 ? points[0] : branch;
    TGmxPoint later = points[j + 1];
    if (start.X == later.X || start.Y == later.Y || Random(2) == 0) {
      branch = later;
      if (start.X >= later.X) {
        // Draws an L shape. For example, start (5,3) and later (2,7) paint row 7 from x 2 to 5,
        // then column 5 from y 3 to 7, meeting at (5,7).
        RowRun(mask, later.Y, start.X, later.X, floor, &branch);
        ColumnRun(mask, start.X, start.Y, later.Y, floor);
      } else {
        RowRun(mask, start.Y, start.X, later.X, floor, &branch);
        ColumnRun(mask, later.X, start.Y, later.Y, floor);
      }
    } else {
      if (start.X >= later.X) {
        RowRun(mask, start.Y, start.X, later.X, floor, nullptr);
        ColumnRun(mask, later.X, start.Y, later.Y, floor);
      } else {
        RowRun(mask, later.Y, start.X, later.X, floor, nullptr);
        ColumnRun(mask, start.X, start.Y, later.Y, floor);
      }
      branch = later;
    }
  }
}

// A maze walk: runs of `across` cells sideways or `down` cells vertically
// until a run meets a painted cell.
void Walk(Grid& mask, int32_t x, int32_t y, int32_t heading, int32_t across, int32_t down, int32_t floor) {
  static constexpr int32_t dx[4] = {0, 1, 0, -1}, dy[4] = {-1, 0, 1, 0};
  int32_t previous = -1;
  bool first = true;
  for (;;) {
    int32_t d = Random(8);
    // Random results above 3 keep the current heading, so runs tend to continue straight.
    if (d > 3) d = heading;
    // Never reverses onto the previous run; a reversal is turned one step clockwise instead.
    // Directions are 0 up, 1 right, 2 down, 3 left.
    if (previous >= 0 && d == (previous + 2) % 4) d = (d + 1) % 4;
    // If the first pick is not `heading`, the walk ends with nothing painted.
    if (first && d != heading) return;
    first = false;
    int32_t length = (d == 1 || d == 3) ? across : down;
    for (int32_t i = 0; i < length; ++i) {
      // Stops at the grid edge or at any painted cell. CarveMaze paints the border first so walks
      // halt there.
      if (!mask.Inside(x, y) || mask.At(x, y) != 0) return;
      mask.At(x, y) = floor;
      x += dx[d];
      y += dy[d];
    }
    previous = d;
  }
}

// One run of the builder on one layer: the points, the mask of what becomes
// floor (0 where the base stays), and the steps that turn them into tiles.
class TRandomMapBuilder {
 public:
  TRandomMapBuilder(TGmxMapLayer& layer, const TGmxMap& map)
      : L(layer), M(map), W(layer.Width), H(layer.Height), F(map.GetGenValue(3)), Mask(W, H, 0) {}

  void ChoosePoints(const TGmxVehicleStarts& vehicles, const TGmxPoint* party);
  void DecorateUpper();
  void CarveLower();
  void ShapeBase();
  void WidenPassages();
  void ClearAroundPoints();
  void VaryFloors();
  void PlaceFloors();
  void RaiseWalls();

 private:
  void CarveRooms();
  void CarveMaze();
  void Place(int32_t x, int32_t y, int32_t id) {
    L.Brush = static_cast<int16_t>(id);
    L.PlaceTile(x, y);
  }

  TGmxMapLayer& L;
  const TGmxMap& M;
  const int32_t W, H, F;
  std::vector<TGmxPoint> Points;
  Grid Mask;
};

void TRandomMapBuilder::ChoosePoints(const TGmxVehicleStarts& vehicles, const TGmxPoint* party) {
  const int32_t events = M.Events.Count();
  // There are always at least events + 5 points, so the party and vehicle slots events to events +
  // 3 exist. For example, 3 events on a 40x30 map give 3 + 0 + 5 = 8 points.
  const int32_t n = events + (W + H) / 100 + 5;
  Points.assign(static_cast<size_t>(n), TGmxPoint{});
  for (int32_t i = 0; i < events; ++i) {
    const TGmxEventItem* e = M.Events.Items(i);
    TGmxPoint p{std::clamp(e->X, 0, std::max(W - 1, 0)), std::clamp(e->Y, 0, std::max(H - 1, 0))};
    // Event points are kept one cell inside the border.
    if (p.X == 0) p.X = 1;
    if (p.X == W - 1) p.X -= 1;
    if (p.Y == 0) p.Y = 1;
    if (p.Y == H - 1) p.Y -= 1;
    Points[static_cast<size_t>(i)] = p;
  }
  for (int32_t i = events; i < n; ++i) {
    int32_t x = 1 + Random(W - 2);
    int32_t y = 2 + Random(H - 3);
    Points[static_cast<size_t>(i)] = {x, y};
  }
  for (int32_t v = 1; v <= 3; ++v)
    if (const auto& start = vehicles[static_cast<size_t>(v - 1)]) Points[static_cast<size_t>(events + v)] = *start;
  if (party) Points[static_cast<size_t>(events)] = *party;
  // Positions from the data may lie anywhere; the runs between points must
  // stay on the map.
  for (TGmxPoint& p : Points) {
    p.X = std::clamp(p.X, 0, std::max(W - 1, 0));
    p.Y = std::clamp(p.Y, 0, std::max(H - 1, 0));
  }
  // Swaps each slot with a random one, so the points are joined in random order.
  for (int32_t j = 0; j < n; ++j) std::swap(Points[static_cast<size_t>(j)], Points[static_cast<size_t>(Random(n))]);
}

void TRandomMapBuilder::DecorateUpper() {
  // The upper layer is emptied first. Decoration is added only for mode 3.
  L.Fill();
  if (M.GenMode != 3) return;
  // Marks the points as taken, so no block covers them.
  for (const TGmxPoint& p : Points) Mask.Set(p.X, p.Y, 1);
  int32_t blocks[3][4];
  for (int b = 0; b < 3; ++b)
    for (int k = 0; k < 4; ++k) blocks[b][k] = M.GetGenValue(6 + b * 4 + k);
  auto tryBlock = [&](int b, int32_t x, int32_t y) {
    static constexpr int ox[4] = {0, 1, 0, 1}, oy[4] = {0, 0, 1, 1};
    if (Mask.Get(x, y) != 0) return;
    for (int k = 1; k < 4; ++k)
      if (Mask.Get(x + ox[k], y + oy[k]) != 0 && blocks[b][k] != L.FillValue) return;
    for (int k = 0; k < 4; ++k) {
      // Writes raw tiles with SetTile, without autotile shaping.
      L.SetTile(x + ox[k], y + oy[k], blocks[b][k]);
      Mask.Set(x + ox[k], y + oy[k], blocks[b][k]);
    }
  };
  // With high walls, rows start at 2, leaving room for the walls raised on the lower layer.
  for (int32_t y = M.GenHighWalls ? 2 : 1; y <= H - 3; ++y)
    for (int32_t x = 1; x <= W - 3; ++x) {
      if (Random(32) == 0) tryBlock(0, x, y);
      if (M.GenUpper2 && Random(64) == 0) tryBlock(1, x, y);
      if (M.GenUpper3 && Random(128) == 0) tryBlock(2, x, y);
    }
}

void TRandomMapBuilder::CarveLower() {
  // Starts from raw base tiles; ShapeBase shapes them afterwards.
  std::fill(L.Cells.begin(), L.Cells.end(), static_cast<int16_t>(M.GetGenValue(0)));
  switch (M.GenMode) {
    case 0: JoinPoints(Mask, Points, F); break;
    case 1: CarveRooms(); break;
    case 2: CarveMaze(); break;
    case 3:
      // Mode 3 turns the whole interior into floor.
      for (int32_t y = M.GenHighWalls ? 2 : 1; y < H - 1; ++y)
        for (int32_t x = 1; x < W - 1; ++x) Mask.At(x, y) = F;
      break;
    default: break;
  }
}

void TRandomMapBuilder::CarveRooms() {
  // 32767 marks an untouched cell; any stamped value, 30000 + j, only means floor.
  Grid region(W, H, 32767);
  const int32_t w = M.GenRoomWidth, h = M.GenRoomHeight;
  auto stamp = [&](int32_t x, int32_t y, int32_t value) {
    // A rectangle of half-size w/2 by h/2 around the cell, widened by Random(2) on each side and
    // clipped to the map. For example, w 4 and h 2 span x-2..x+2 and y-1..y+1 before jitter.
    int32_t x1 = std::max(0, x - Random(2) - w / 2);
    int32_t x2 = std::min(x + Random(2) + w / 2, W - 1);
    int32_t y1 = std::max(0, y - Random(2) - h / 2);
    int32_t y2 = std::min(y + Random(2) + h / 2, H - 1);
    for (int32_t yy = y1; yy <= y2; ++yy)
      for (int32_t xx = x1; xx <= x2; ++xx) region.Set(xx, yy, value);
  };
  const int32_t n = static_cast<int32_t>(Points.size());
  for (int32_t j = 0; j + 1 < n; ++j) {
    TGmxPoint a = Points[static_cast<size_t>(j)], b = Points[static_cast<size_t>(j + 1)];
    int32_t step = b.X > a.X ? 1 : -1;
    // Stamps along an L from a to b: across on a's row, then down b's column.
    for (int32_t x = a.X; x != b.X; x += step) stamp(x, a.Y, 30000 + j);
    step = b.Y > a.Y ? 1 : -1;
    for (int32_t y = a.Y; y != b.Y; y += step) stamp(b.X, y, 30000 + j);
  }
  for (int32_t j = 0; j < n; ++j) stamp(Points[static_cast<size_t>(j)].X, Points[static_cast<size_t>(j)].Y, 30000 + j);
  for (size_t i = 0; i < Mask.V.size(); ++i)
    if (region.V[i] != 32767) Mask.V[i] = F;
}

void TRandomMapBuilder::CarveMaze() {
  Mask.Border(F);
  const int32_t across = 4;
  int32_t down = 6;
  // Vertical run length: 6 by default and with both high walls and wide passages, 8 with high
  // walls only, 5 with wide passages only.
  if (M.GenHighWalls && M.GenWide > 0)
    down = 6;
  else if (M.GenHighWalls)
    down = 8;
  else if (M.GenWide > 0)
    down = 5;
  for (int32_t r = 1; r < H - 1; r += down) {
    Walk(Mask, 1, r, 1, across, down, F);
    // Start columns are aligned to the 4-cell grid. For example, W = 20 gives 18 / 4 * 4 + 1 = 17.
    Walk(Mask, (W - 2) / 4 * 4 + 1, r, 3, across, down, F);
  }
  for (int32_t c = 1; c < W - 1; c += 4) {
    Walk(Mask, c, 1, 2, across, down, F);
    Walk(Mask, c, (H - 2) / 4 * 4 + 1, 0, across, down, F);
  }
  JoinPoints(Mask, Points, F);
  // Clears the border painted for the walks, so the map edge stays base.
  Mask.Border(0);
}

void TRandomMapBuilder::ShapeBase() {
  L.Brush = static_cast<int16_t>(M.GetGenValue(0));
  // Places the base everywhere, so base tiles take autotile shapes against each other before
  // floors are added.
  for (int32_t y = 0; y < H; ++y)
    for (int32_t x = 0; x < W; ++x) L.PlaceTile(x, y);
}

// Two-tile passages.
void TRandomMapBuilder::WidenPassages() {
  // Each painted cell also paints the cell to its left, then the cell above it, so one-cell runs
  // become two cells wide. Cells are read before they are overwritten in each pass, so a value
  // spreads only one step.
  for (int32_t y = 1; y <= H - 1; ++y)
    for (int32_t x = 1; x <= W - 2; ++x)
      if (Mask.At(x + 1, y) != 0) Mask.At(x, y) = Mask.At(x + 1, y);
  for (int32_t y = 1; y <= H - 2; ++y)
    for (int32_t x = 1; x <= W - 1; ++x)
      if (Mask.At(x, y + 1) != 0) Mask.At(x, y) = Mask.At(x, y + 1);
}

void TRandomMapBuilder::ClearAroundPoints() {
  for (const TGmxPoint& p : Points)
    for (int32_t dy = -1; dy <= 1; ++dy)
      for (int32_t dx = -1; dx <= 1; ++dx)
        if (dx || dy) Mask.Set(p.X + dx, p.Y + dy, F);
  if (M.GenSolidBorder) Mask.Border(0);
  // Points are restored after the border is cleared, so a point on the edge stays floor.
  for (const TGmxPoint& p : Points) Mask.Set(p.X, p.Y, F);
}

void TRandomMapBuilder::VaryFloors() {
  const int32_t V1 = M.GetGenValue(4), V2 = M.GetGenValue(5);
  for (int32_t& v : Mask.V) {
    // Only plain floor cells vary: Random(16) results 1 to 3 pick variant 1 and result 4 picks
    // variant 2, each only when that variant is enabled.
    if (v != F) continue;
    int32_t r = Random(16);
    if (r >= 1 && r <= 3) {
      if (M.GenFloor1) v = V1;
    } else if (r == 4) {
      if (M.GenFloor2) v = V2;
    }
  }
}

void TRandomMapBuilder::PlaceFloors() {
  for (int32_t y = 0; y < H; ++y)
    for (int32_t x = 0; x < W; ++x)
      if (int32_t v = Mask.At(x, y)) Place(x, y, v);
}

void TRandomMapBuilder::RaiseWalls() {
  const int32_t T1 = M.GetGenValue(1), T2 = M.GetGenValue(2);
  for (int32_t y = 1; y <= H - 1; ++y)
    for (int32_t x = 0; x < W; ++x) {
      // Acts only where a floor cell has base directly above it.
      if (Mask.At(x, y) == 0 || Mask.At(x, y - 1) != 0) continue;
      bool twoExists = y - 2 >= 0;
      bool twoSet = twoExists && Mask.At(x, y - 2) != 0;
      // A one-cell strip of base between two floors becomes floor; otherwise it becomes wall tile
      // T1.
      Place(x, y - 1, twoSet ? F : T1);
      if (M.GenHighWalls && twoExists && !twoSet) {
        // With high walls, a two-cell gap below floor is filled with floor; otherwise the second
        // cell up gets wall tile T2.
        if (y - 3 >= 0 && Mask.At(x, y - 3) != 0) {
          Place(x, y - 1, F);
          Place(x, y - 2, F);
        } else {
          Place(x, y - 2, T2);
        }
      }
    }
}

}  // namespace

void TGmxMapLayer::Generate(const TGmxVehicleStarts& vehicles, const TGmxPoint* party) {
  // The builder needs the owning map and a non-empty grid.
  if (!Map || Width <= 0 || Height <= 0) return;
  TRandomMapBuilder builder(*this, *Map);
  // Points are chosen on both layers; the upper layer then only gets decoration.
  builder.ChoosePoints(vehicles, party);
  if (IsUpper()) {
    builder.DecorateUpper();
    return;
  }
  // The order matters: the mask is carved, the base is shaped, and the mask is widened, cleared
  // and varied before any floor is placed. Walls come last because they read the finished mask.
  builder.CarveLower();
  builder.ShapeBase();
  if (Map->GenWide > 0) builder.WidenPassages();
  builder.ClearAroundPoints();
  builder.VaryFloors();
  builder.PlaceFloors();
  builder.RaiseWalls();
}

// --- map units --------------------------------------------------------------------------------

std::string MapFileName(int32_t id) {
  char buf[32];
  // Ids are zero-padded to at least four digits. For example, id 7 gives "Map0007.gmu".
  std::snprintf(buf, sizeof buf, "Map%.4d.gmu", id);
  return buf;
}

void DeleteTempMapFile(int32_t id) { plat::DeleteFile(GetTempDir() + "QVN_TEMP/" + MapFileName(id)); }

void TGmxBaseMapUnit::LoadFromFile(const std::string& path) {
  // Clear runs first, so any chunk the file lacks keeps its default. The header string must match
  // the one SaveToFile writes.
  Clear();
  TMemoryStream stream;
  stream.LoadFromFile(path);
  CheckHeader(stream, "GmxMapUnit");
  LoadFromStream(stream);
}

void TGmxBaseMapUnit::SaveToFile(const std::string& path) {
  TMemoryStream stream;
  WriteVarString(stream, "GmxMapUnit");
  SaveToStream(stream);
  stream.SaveToFile(path);
  // Modified is cleared only after the stream has been written out.
  Modified = false;
}

void TGmxBaseMapUnit::LoadMap(int32_t id) {
  LoadFromFile(GameFolder + MapFileName(id));
  // The id is set from the argument after LoadFromFile returns.
  SetId(id);
}

void TGmxBaseMapUnit::DeleteTempMap(int32_t id) {
  DeleteTempMapFile(id);
  SetId(id);
}

TGmxMap::TGmxMap() : Lower(this, false), Upper(this, true) { Clear(); }

TGmxMap::~TGmxMap() = default;

void TGmxMap::Clear() {
  // ClearFields covers 60-62 too, so a map loaded after another keeps none
  // of its generator tiles.
  ClearFields();
  Lower.Reset();
  Upper.Reset();
  // ClearFields has reset ScrollType, so the layers' loop flags are refreshed from it.
  SetScrollType(ScrollType);
  // -1 means no link, as Linked returns.
  AutotileLinks.fill(-1);
}

void TGmxMap::SetScrollType(uint8_t type) {
  ScrollType = type;
  // The layers keep their own copy of the loop flags, so this must run whenever ScrollType
  // changes.
  for (TGmxMapLayer* l : {&Lower, &Upper}) {
    l->LoopsHorizontally = LoopsHorizontally();
    l->LoopsVertically = LoopsVertically();
  }
}

int32_t TGmxMap::GetGenValue(int32_t index) const {
  // Reads 18 little-endian 16-bit values from the 36 bytes of GenTiles. For example, bytes 0x34
  // and 0x12 give 0x1234. Other indexes give 0.
  if (index < 0 || index > 17) return 0;
  return GenTiles[static_cast<size_t>(index) * 2] | (GenTiles[static_cast<size_t>(index) * 2 + 1] << 8);
}

void TGmxMap::DescribeField(TCatalogFields& f) {
  f.DescribeInt(1, ChipSet, 1);
  f.DescribeInt(2, Width, 20);
  f.DescribeInt(3, Height, 15);
  f.DescribeBlock(11, ScrollType);
  f.DescribeByte(31, PanoramaUsed, 0);
  f.DescribeString(32, PanoramaName, true);
  f.DescribeByte(33, PanoramaLoopH, 0);
  f.DescribeByte(34, PanoramaLoopV, 0);
  f.DescribeByte(35, PanoramaAutoH, 0);
  f.DescribeInt(36, PanoramaSpeedH, 0);
  f.DescribeByte(37, PanoramaAutoV, 0);
  f.DescribeInt(38, PanoramaSpeedV, 0);
  f.DescribeByte(40, GenEnabled, 0);
  f.DescribeInt(41, GenMode, 0);
  f.DescribeByte(42, Kept42, 0);
  f.DescribeInt(43, Kept43, 0);
  f.DescribeInt(44, Kept44, 0);
  f.DescribeInt(45, Kept45, 0);
  f.DescribeInt(46, Kept46, 0);
  f.DescribeInt(47, Kept47, 0);
  f.DescribeInt(48, GenWide, 0);
  f.DescribeInt(49, GenRoomWidth, 4);
  // Omitting 1 would reload as 2, so the height is always written.
  f.DescribeIntAlways(50, GenRoomHeight, 2);
  f.DescribeByte(51, GenSolidBorder, 1);
  f.DescribeByte(52, GenHighWalls, 1);
  f.DescribeByte(53, GenFloor1, 1);
  f.DescribeByte(54, GenFloor2, 1);
  f.DescribeByte(55, GenUpper2, 1);
  f.DescribeByte(56, GenUpper3, 1);
  f.DescribeBlock(60, Kept60.data(), 36);
  f.DescribeBlock(61, Kept61.data(), 36);
  f.DescribeBlock(62, GenTiles.data(), 36);
  // The layers: only a chunk of exactly width * height * 2 bytes is read, and
  // only for a size the loader accepts.
  int64_t cells = int64_t{Width} * int64_t{Height};
  bool sane = Width >= 1 && Height >= 1 && Width <= MaxMapSide && Height <= MaxMapSide && cells <= MaxMapCells;
  for (TGmxMapLayer* layer : {&Lower, &Upper}) {
    // The lower layer is chunk 71 and the upper layer is chunk 72.
    int32_t id = layer == &Lower ? 71 : 72;
    if (f.Reading()) {
      // While reading, a layer is taken only from its own chunk, with an accepted map size and
      // exactly two bytes per cell. Anything else leaves it for FitLayers.
      if (f.ChunkId() != id || !sane || f.ChunkSize() != static_cast<uint64_t>(cells * 2)) continue;
      // Width -1 makes Resize keep no old cells.
      layer->Width = layer->Height = -1;  // force a fresh grid
      layer->Resize(Width, Height);
    }
    // Written only when the layer's cells match the map size; BeforeSave resizes the layers to
    // make this hold.
    if (layer->Cells.size() == static_cast<size_t>(cells) && sane)
      f.DescribeBlock(id, layer->Cells.data(), static_cast<int32_t>(cells * 2));
  }
  f.DescribeList(81, Events);
  f.DescribeInt(91, SaveCount, 0);
}

void TGmxMap::CheckSize(TMemoryStream& stream) const {
  int64_t cells = int64_t{Width} * int64_t{Height};
  // Reports a read failure for a map size outside the accepted limits.
  if (Width < 1 || Height < 1 || Width > MaxMapSide || Height > MaxMapSide || cells > MaxMapCells)
    stream.ReadFail("Stream read error: map size " + std::to_string(Width) + " x " + std::to_string(Height));
}

void TGmxMap::FitLayers() {
  for (TGmxMapLayer* layer : {&Lower, &Upper}) {
    if (layer->Width == Width && layer->Height == Height &&
        layer->Cells.size() == static_cast<size_t>(Width) * static_cast<size_t>(Height))
      continue;
    // a layer chunk of the wrong size was skipped: the map's size, filled
    layer->Width = layer->Height = -1;
    // Width -1 makes Resize build a grid filled with FillValue.
    layer->Resize(Width, Height);
  }
}

void TGmxMap::AfterLoad(TMemoryStream& stream) {
  // The size is checked before FitLayers, so layers are never resized to a size the loader
  // rejects.
  CheckSize(stream);
  FitLayers();
  SetScrollType(ScrollType);
}

void TGmxMap::BeforeSave() {
  // Resizes only for a size with cells to write; otherwise the layers keep their grids.
  if (Width >= 1 && Height >= 1 && int64_t{Width} * Height <= MaxMapCells) {
    Lower.Resize(Width, Height);
    Upper.Resize(Width, Height);
  }
}

void TGmxMap::LoadFromFile(const std::string& path) {
  TGmxBaseMapUnit::LoadFromFile(path);
  SetScrollType(ScrollType);
  FChipSetRecord = nullptr;
  if (DbChipSet) {
    // An unknown chip set id falls back to 1. Without a chip set database, the id is kept and the
    // record pointer stays null.
    if (!DbChipSet->Find(ChipSet)) ChipSet = 1;
    FChipSetRecord = DbChipSet->Find(ChipSet);
  }
}

void TGmxMap::SaveToFile(const std::string& path) {
  // Incremented before writing, so the saved file holds the new count.
  ++SaveCount;
  TGmxBaseMapUnit::SaveToFile(path);
}
