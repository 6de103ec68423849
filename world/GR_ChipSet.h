// The picture of the current map's tile set, and the drawing of every tile id
// from it: water and autotiles put together from 8x8 quarters by their shape,
// animated tiles and water with their frames, plain lower and upper tiles.
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "data/LD_Map.h"
#include "media/NimbusSheet.h"
#include "platform/SysUtils.h"

class TGmxChipSetItem;

// Raised for tile ids that no tile class covers when a programming error is
// the only way to get there.
class EAssertionFailed : public Exception {
 public:
  using Exception::Exception;
};
inline constexpr const char* SGmxTileAssertion = "Fall\xF3 al insertar";

class TGmxChipSetGraphic {
 public:
  static constexpr int Kinds = 162;
  static constexpr int UpperTiles = 144;

  TGmxChipSetGraphic();

  // Binds a tile-set record and builds the atlas from its picture (null: no picture).
  void SetChipSet(TGmxChipSetItem* chipSet);
  void SetChipSet(const TGmxChipSetItem& chipSet);
  const TGmxChipSetItem* ChipSet() const { return FChipSet; }
  // Loads the picture of that name from "ChipSet" (errors raised) unless it is
  // the one already loaded, then works out the per-kind data.
  void Build(const std::string& name);

  // The autotile kind that kind 0..17 links to; -1 outside 0..17 or when none.
  int32_t GetLinkedAutotile(int32_t kind) const;
  // True when the graphic of a lower-layer tile covers its whole cell.
  bool IsTileSolid(int tileId) const;
  void SetTransparent(bool transparent) { FSheet.Transparent = transparent; }
  // 0..7; each step takes 30 off the opacity.
  void SetTransparency(int level);

  // Draws tile `tileId` with its top-left corner at (x, y), size x size pixels.
  void DrawTile(TNimbusBoard& board, int x, int y, int size, int tileId, uint32_t counter);
  // A 16x16 tile at a transparency level (0..7) that is reset to 0 afterwards:
  // how tile-sprite events draw.
  void DrawTileSprite(TNimbusBoard& board, int32_t x, int32_t y, int32_t tileId, int32_t counter, int32_t transparency);

  const std::string& LoadedName() const { return FName; }
  TNimbusSheet& Sheet() { return FSheet; }

  // Water frame (0..2) at a frame counter, by the record's order and speed.
  int WaterFrame(uint32_t counter) const;

 private:
  struct KindInfo {
    uint8_t CellX = 0, CellY = 0;  // in 8-pixel units
    int Linked = -1;
    bool TileTransparent = false;
    bool Solid = false;
  };
  struct UpperInfo {
    uint8_t CellX = 0, CellY = 0;
    bool TileTransparent = false;
  };
  struct Quarter {
    int X, Y;  // in 8-pixel units of the picture
  };

  void ComputeKinds();
  void DrawQuarters(TNimbusBoard& board, int x, int y, int size, const std::array<Quarter, 4>& q);
  void DrawCell(TNimbusBoard& board, int x, int y, int size, int px, int py);
  void DrawWater(TNimbusBoard& board, int x, int y, int size, int tileId, uint32_t counter);
  void DrawAutotile(TNimbusBoard& board, int x, int y, int size, int tileId);

  TNimbusSheet FSheet;
  std::string FName;
  bool FBuilt = false;
  const TGmxChipSetItem* FChipSet = nullptr;
  std::array<KindInfo, Kinds> FKinds{};
  std::array<UpperInfo, UpperTiles> FUpper{};
};

// The tile-set graphic of the running map; set by its owner, the main program.
extern TGmxChipSetGraphic* ChipGraphic;
