/*
 * Turns a chip set picture into drawn map tiles. SetChipSet binds the chip set record, and Build
 * loads its picture once per name. ComputeKinds then scans the sheet to record, for each tile
 * kind, its cell position in 8-pixel units, whether it is solid or fully transparent, and which
 * autotile block it links to. DrawTile sorts an id into water (below 3000), animated (3000s),
 * autotile (4000s), lower (5000 to 9999) or upper (10000 up), building water and autotiles from
 * four 8-pixel quarters chosen by neighbour bits. DrawTile throws when no chip set is bound.
 */
#include "world/GR_ChipSet.h"

#include "data/LD_ChipSet.h"
#include "data/LD_Map.h"
#include "data/RuntimeData.h"

namespace {

// Neighbour bits of a shape: a bit is set when that neighbour differs.
enum : int {
  nbUpLeft = 1,
  nbUpRight = 2,
  nbDownRight = 4,
  nbDownLeft = 8,
  nbLeft = 16,
  nbUp = 32,
  nbRight = 64,
  nbDown = 128,
};

// Top-left corners of the twelve autotile blocks (kinds 6..17), in pixels.
constexpr int kAutotileBlock[12][2] = {{0, 128},  {48, 128},  {0, 192},  {48, 192},  {96, 0},    {144, 0},
                                       {96, 64},  {144, 64},  {96, 128}, {144, 128}, {96, 192}, {144, 192}};
// Left x of the three animated tile columns; each is 16 wide with four 16-pixel frames from y 64
// down.
constexpr int kAnimatedColumn[3] = {48, 64, 80};

// Quarter dx 0 looks at the left side and dx 1 at the right, and SideH and Corner do the same for
// dy 0 (up) and 1 (down).
int SideV(int dx) { return dx == 0 ? nbLeft : nbRight; }
int SideH(int dy) { return dy == 0 ? nbUp : nbDown; }
int Corner(int dx, int dy) {
  if (dy == 0) return dx == 0 ? nbUpLeft : nbUpRight;
  return dx == 0 ? nbDownLeft : nbDownRight;
}

// Shapes outside 0..49 act as having no differing neighbour.
int ShapeBitsOf(int shape) { return (shape >= 0 && shape < 50) ? ShapeBits[shape] : 0; }

}  // namespace

TGmxChipSetGraphic* ChipGraphic = nullptr;

TGmxChipSetGraphic::TGmxChipSetGraphic() { FSheet.SetSize(480, 256); }

void TGmxChipSetGraphic::SetChipSet(TGmxChipSetItem* chipSet) {
  FChipSet = chipSet;
  Build(chipSet ? chipSet->Graphic : std::string());
}

void TGmxChipSetGraphic::SetChipSet(const TGmxChipSetItem& chipSet) {
  FChipSet = &chipSet;
  Build(chipSet.Graphic);
}

void TGmxChipSetGraphic::DrawTileSprite(TNimbusBoard& board, int32_t x, int32_t y, int32_t tileId, int32_t counter,
                                  int32_t transparency) {
  SetTransparency(transparency);
  // Sprites always draw at 16 pixels, and transparency goes back to 0 afterwards, not to an
  // earlier level.
  DrawTile(board, x, y, 16, tileId, uint32_t(counter));
  SetTransparency(0);
}

void TGmxChipSetGraphic::Build(const std::string& name) {
  // The same name is skipped only after a successful build.
  if (FBuilt && name == FName) return;
  FSheet.Clear();
  FName = name;
  FBuilt = true;
  // An empty name leaves the sheet cleared, and every kind is computed from that empty sheet.
  if (!name.empty()) {
    try {
      FSheet.LoadFromFile(FindPictureOrFail(name, "ChipSet"), true);
    } catch (...) {
      // A failed load must not pass for the loaded picture next time.
      FBuilt = false;
      FName.clear();
      // Recomputed from the cleared sheet, so the kinds no longer describe the previous picture.
      ComputeKinds();
      throw;
    }
  }
  ComputeKinds();
}

void TGmxChipSetGraphic::ComputeKinds() {
  for (auto& k : FKinds) k = KindInfo{};
  for (auto& u : FUpper) u = UpperInfo{};
  // Water.
  const bool waterSolid = FSheet.IsRectSolid(Bounds(0, 0, 96, 64)) && FSheet.IsRectSolid(Bounds(0, 64, 48, 64));
  // The three water kinds share one solidity taken from the whole water area.
  for (int k = 0; k < 3; ++k) FKinds[k].Solid = waterSolid;
  // Animated tiles.
  for (int k = 0; k < 3; ++k) {
    KindInfo& info = FKinds[3 + k];
    // Positions are kept in 8-pixel units, the quarter size DrawQuarters works in.
    info.CellX = uint8_t(kAnimatedColumn[k] / 8);
    info.CellY = 64 / 8;
    info.Solid = FSheet.IsRectSolid(Bounds(kAnimatedColumn[k], 64, 16, 64));
  }
  // Autotiles: the link is the first block whose top-left cell shows what
  // this block's second cell shows.
  for (int i = 0; i < 12; ++i) {
    KindInfo& info = FKinds[6 + i];
    const int bx = kAutotileBlock[i][0], by = kAutotileBlock[i][1];
    info.CellX = uint8_t(bx / 8);
    info.CellY = uint8_t(by / 8);
    for (int j = 0; j < 12; ++j) {
      // The search includes this block itself; when no block matches, Linked keeps its default.
      if (FSheet.CompareRect(Bounds(kAutotileBlock[j][0], kAutotileBlock[j][1], 16, 16), Bounds(bx + 16, by, 16, 16))) {
        info.Linked = 6 + j;
        break;
      }
    }
    info.Solid = FSheet.IsRectSolid(Bounds(bx, by, 48, 64));
  }
  // Lower tiles.
  for (int n = 0; n < 144; ++n) {
    KindInfo& info = FKinds[18 + n];
    // There are 144 lower tiles, 6 across and 16 down per 96-pixel column, with columns starting
    // at x 192: n 95 sits at (272, 240) and n 100 at (352, 0).
    const int x = 192 + (n / 96) * 96 + (n % 6) * 16;
    const int y = ((n % 96) / 6) * 16;
    info.CellX = uint8_t(x / 8);
    info.CellY = uint8_t(y / 8);
    info.TileTransparent = FSheet.IsRectTransparent(Bounds(x, y, 16, 16));
    info.Solid = FSheet.IsRectSolid(Bounds(x, y, 16, 16));
  }
  // Upper tiles.
  for (int i = 0; i < UpperTiles; ++i) {
    // Upper tiles start 48 tiles into that layout, halfway down the column at x 288: i 0 sits at
    // (288, 128) and i 48 at (384, 0).
    const int x = 288 + ((i + 48) / 96) * 96 + (i % 6) * 16;
    const int y = (((i + 48) % 96) / 6) * 16;
    FUpper[i].CellX = uint8_t(x / 8);
    FUpper[i].CellY = uint8_t(y / 8);
    FUpper[i].TileTransparent = FSheet.IsRectTransparent(Bounds(x, y, 16, 16));
  }
}

int32_t TGmxChipSetGraphic::GetLinkedAutotile(int32_t kind) const {
  if (kind < 0 || kind > 17) return -1;
  return FKinds[kind].Linked;
}

bool TGmxChipSetGraphic::IsTileSolid(int tileId) const {
  // Ids no tile class covers act as empty cells rather than stopping the game.
  if (tileId < 0 || tileId > 5143) return false;
  const int kind = TileIdToKind(tileId);
  if (kind < 0 || kind >= Kinds) return false;
  // Ids in the 3000s or 4000s whose kind falls outside their own class are not solid.
  if (tileId >= 3000 && tileId < 4000 && kind > 5) return false;
  if (tileId >= 4000 && tileId < 5000 && kind > 17) return false;
  return FKinds[kind].Solid;
}

void TGmxChipSetGraphic::SetTransparency(int level) {
  // Level 0..7 gives opacity 255 down to 45.
  FSheet.Opacity = 255 - 30 * Clamp(level, 0, 7);
}

int TGmxChipSetGraphic::WaterFrame(uint32_t counter) const {
  const bool fast = FChipSet && FChipSet->WaterSpeed != 0;
  const bool cycle3 = FChipSet && FChipSet->WaterOrder != 0;
  // A nonzero WaterSpeed steps every 12 counts, else every 24; a nonzero WaterOrder cycles 0,1,2,
  // else 0,1,2,1. Counter 60 at slow speed gives t 2 and frame 2.
  const uint32_t t = counter / (fast ? 12u : 24u);
  if (cycle3) return int(t % 3);
  static constexpr int kPingPong[4] = {0, 1, 2, 1};
  return kPingPong[t % 4];
}

void TGmxChipSetGraphic::DrawCell(TNimbusBoard& board, int x, int y, int size, int px, int py) {
  const TRect src = Bounds(px, py, 16, 16);
  if (size == 16)
    board.DrawSheet(x, y, FSheet, src);
  else
    board.DrawSheetStretched(Bounds(x, y, size, size), FSheet, src);
}

// Quarters are in 8-pixel units, ordered top-left, top-right, bottom-left, bottom-right.
void TGmxChipSetGraphic::DrawQuarters(TNimbusBoard& board, int x, int y, int size, const std::array<Quarter, 4>& q) {
  // Four neighbouring quarters of one cell: one blit of the whole cell.
  if (q[1].X == q[0].X + 1 && q[1].Y == q[0].Y && q[2].X == q[0].X && q[2].Y == q[0].Y + 1 &&
      q[3].X == q[0].X + 1 && q[3].Y == q[0].Y + 1) {
    DrawCell(board, x, y, size, q[0].X * 8, q[0].Y * 8);
    return;
  }
  const int half = size / 2;
  for (int i = 0; i < 4; ++i) {
    const int dx = (i & 1) * half, dy = (i >> 1) * half;
    const TRect src = Bounds(q[i].X * 8, q[i].Y * 8, 8, 8);
    if (half == 8)
      board.DrawSheet(x + dx, y + dy, FSheet, src);
    else
      board.DrawSheetStretched(Bounds(x + dx, y + dy, half, half), FSheet, src);
  }
}

void TGmxChipSetGraphic::DrawWater(TNimbusBoard& board, int x, int y, int size, int tileId, uint32_t counter) {
  // Water ids take their kind from the thousands, the shape from id mod 50, and the variant from
  // the fifties within the thousand.
  const int kind = tileId / 1000;
  const int bits = ShapeBitsOf(tileId % 50);
  const int variant = (tileId % 1000) / 50;
  const int centreRow = kind == 2 ? 14 : 8;
  const int variantRow = kind == 2 ? 12 : 10;
  const int frame = WaterFrame(counter);
  std::array<Quarter, 4> q{};
  for (int i = 0; i < 4; ++i) {
    const int dx = i & 1, dy = i >> 1;
    const bool v = bits & SideV(dx), h = bits & SideH(dy), c = bits & Corner(dx, dy);
    int row = -1;
    // Both sides differ: row 0; only left or right: row 2; only up or down: row 4; only the
    // diagonal: row 6; otherwise the centre rows. Kind 0, bottom-right quarter, with only nbRight
    // set gives (1, 3), and frame 2 moves it to (5, 3), pixels (40, 24).
    if (v && h)
      row = 0;
    else if (v)
      row = 2;
    else if (h)
      row = 4;
    else if (c)
      row = 6;
    if (row >= 0)
      q[i] = Quarter{(kind == 1 ? 6 : 0) + dx, row + dy};
    else
      q[i] = Quarter{dx, centreRow + dy};
    // Variant bits replace single quarters: 1 top-left, 2 top-right, 4 bottom-left, 8 bottom-right.
    if (variant & (1 << i)) q[i] = Quarter{dx, variantRow + dy};
    q[i].X += 2 * frame;
  }
  DrawQuarters(board, x, y, size, q);
}

void TGmxChipSetGraphic::DrawAutotile(TNimbusBoard& board, int x, int y, int size, int tileId) {
  // Ids 4000..4599 give kinds 6..17, and DrawTile rejects the rest.
  const int kind = (tileId - 4000) / 50 + 6;
  const int bits = ShapeBitsOf(tileId % 50);
  const KindInfo& info = FKinds[kind];
  std::array<Quarter, 4> q{};
  for (int i = 0; i < 4; ++i) {
    const int dx = i & 1, dy = i >> 1;
    const int v = SideV(dx), h = SideH(dy);
    const int vOpp = SideV(1 - dx), hOpp = SideH(1 - dy);
    // When only the diagonal differs, the inner-corner quarter comes from columns 4..5, rows 0..1
    // of the block.
    if (!(bits & v) && !(bits & h) && (bits & Corner(dx, dy))) {
      q[i] = Quarter{4 + dx, dy};
    } else {
      // Otherwise the quarter's own side is used, else the opposite side, else none;
      // left/none/right give column 0/1/2. With only nbLeft set, the top-right quarter gets c 0, r
      // 1 and quarter (1, 4), 8 and 32 pixels into the block.
      int chosenV = (bits & v) ? v : ((bits & vOpp) ? vOpp : 0);
      int chosenH = (bits & h) ? h : ((bits & hOpp) ? hOpp : 0);
      const int c = chosenV == nbLeft ? 0 : (chosenV == nbRight ? 2 : 1);
      const int r = chosenH == nbUp ? 0 : (chosenH == nbDown ? 2 : 1);
      q[i] = Quarter{2 * c + dx, 2 + 2 * r + dy};
    }
    q[i].X += info.CellX;
    q[i].Y += info.CellY;
  }
  DrawQuarters(board, x, y, size, q);
}

void TGmxChipSetGraphic::DrawTile(TNimbusBoard& board, int x, int y, int size, int tileId, uint32_t counter) {
  if (!FChipSet) throw EAssertionFailed(SGmxTileAssertion);
  // Ids no tile class covers draw nothing: map files may hold anything.
  if (tileId < 0 || tileId >= 20000) return;
  if (tileId < 3000) {
    DrawWater(board, x, y, size, tileId, counter);
  } else if (tileId < 4000) {
    const int kind = (tileId - 3000) / 50 + 3;
    if (kind > 5) return;
    const KindInfo& info = FKinds[kind];
    // Animated kinds are ids 3000..3149, whose frame steps every 6 counts through four 16-pixel
    // rows.
    DrawCell(board, x, y, size, info.CellX * 8, info.CellY * 8 + 16 * int((counter / 6) % 4));
  } else if (tileId < 5000) {
    if ((tileId - 4000) / 50 + 6 > 17) return;
    DrawAutotile(board, x, y, size, tileId);
  } else if (tileId < 10000) {
    // Id 5000 maps to kind 18, the first lower tile.
    const int kind = tileId - 4982;
    if (kind >= Kinds) return;
    const KindInfo& info = FKinds[kind];
    // A fully transparent cell is skipped only while the sheet draws with transparency.
    if (info.TileTransparent && FSheet.Transparent) return;
    DrawCell(board, x, y, size, info.CellX * 8, info.CellY * 8);
  } else {
    // Ids past the last upper tile clamp to it.
    const UpperInfo& info = FUpper[Clamp(tileId - 10000, 0, UpperTiles - 1)];
    if (info.TileTransparent && FSheet.Transparent) return;
    DrawCell(board, x, y, size, info.CellX * 8, info.CellY * 8);
  }
}
