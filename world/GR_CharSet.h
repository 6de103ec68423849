// The character sprite cache as the map characters use it.
#pragma once

#include <cstdint>
#include <string>

class TNimbusBoard;

class TGmxCharSetGraphic {
 public:
  virtual ~TGmxCharSetGraphic() = default;
  virtual void SetTransparent(bool value) = 0;
  // Loads the character set into the cache when missing.
  virtual void Preload(const std::string& name) = 0;
  // The cell (index, facing, frame) with its foot centre at (x, y), the
  // lowest `depth` pixels half-hidden, opacity 255 - 30 * transparency and
  // the flash colour (0..100 each) at `flashLevel` (0..32).
  virtual void DrawCharacter(TNimbusBoard& board, const std::string& name, int32_t index, int32_t facing,
                             int32_t frame, int32_t x, int32_t y, int32_t depth, int32_t transparency,
                             int32_t flashRed, int32_t flashGreen, int32_t flashBlue, int32_t flashLevel) = 0;
};
