// The tile-set graphic as the running map and the field drawing use it.
#pragma once

#include <cstdint>

class TGmxChipSetItem;
class TNimbusBoard;

class TGmxChipSetGraphic {
 public:
  virtual ~TGmxChipSetGraphic() = default;
  // Binds the tile-set record and rebuilds the atlas from its graphic.
  virtual void SetChipSet(const TGmxChipSetItem& chipSet) = 0;
  // Colour 0 skipped when drawing.
  virtual void SetTransparent(bool value) = 0;
  // Every pixel of the tile's graphic is opaque.
  virtual bool IsTileSolid(int32_t tileId) = 0;
  // Top-left at (x, y); `time` is the frame counter (water and animated tiles).
  virtual void DrawTile(TNimbusBoard& board, int32_t x, int32_t y, int32_t tileId, int32_t time,
                        int32_t transparency) = 0;
};
