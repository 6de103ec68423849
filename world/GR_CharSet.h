// The character sprite sheets the current map needs, kept by name, and the
// drawing of one 24x32 sprite cell from them.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "data/LD_Map.h"
#include "media/NimbusSheet.h"

class TGmxCharSetGraphic {
 public:
  // A sheet holds 8 sprites, 4 across and 2 down; a sprite is three 24-pixel
  // frames across and four 32-pixel direction rows down.
  static constexpr int SheetWidth = 288;
  static constexpr int SheetHeight = 256;
  // Sheets a sweep keeps even when nothing marks them.
  static constexpr int KeepCount = 20;

  TGmxCharSetGraphic() = default;

  void ClearMarks();
  // Index of the sheet of that name (letter case ignored), marked in use; a
  // new name gets a sheet loaded from "CharSet" (errors raised).
  int32_t Require(const std::string& name);
  int IndexOf(const std::string& name) const;
  // Drops unmarked sheets while 20 or more are held; never the last one.
  void Sweep();
  TNimbusSheet* GetSheet(int index);
  int Count() const { return int(FEntries.size()); }
  const std::string& NameAt(int index) const { return FEntries[size_t(index)].Name; }
  // Loads a sheet into the cache when it is missing (errors raised).
  void Preload(const std::string& name);
  void SetTransparent(bool value) { Transparent = value; }
  // A map character's cell by sheet name: loaded when missing, drawn with the
  // character's flash (colour 0..31, strength 0..32), its transparency level
  // and the screen's tint and flash.
  void DrawCharacter(TNimbusBoard& board, const std::string& name, int32_t index, int32_t facing, int32_t frame,
                     int32_t x, int32_t y, int32_t depth, int32_t transparency, int32_t flashRed, int32_t flashGreen,
                     int32_t flashBlue, int32_t flashLevel);
  // Frees every sheet; transparent, level and grey back to 0.
  void ClearAll();

  // Draws one cell with its bottom centre at (x, y).  Depth modes: 0 whole
  // cell, 1 and 2 the bottom 11 or 16 rows at half opacity, 3 all at half;
  // anything else draws nothing.
  void DrawCharacter(TNimbusBoard& board, int x, int y, int sheetIndex, int sprite, int direction, int frame,
                     int depthMode);

  bool Transparent = false;
  int TransparencyLevel = 0;  // 0..7: opacity 255 - 30 * level
  bool Grey = false;
  // Flash put on the sheet of the next cell drawn.
  int FlashRed = 0, FlashGreen = 0, FlashBlue = 0, FlashStrength = 0;
  // The screen's tint and flash, put on the sheet of the next cell drawn
  // (the sheet's second colour setting); neutral outside map drawing.
  struct TScreenTone {
    int Red = 100, Green = 100, Blue = 100, Saturation = 100;
    int FlashRed = 0, FlashGreen = 0, FlashBlue = 0, FlashLevel = 0;
  } Screen;

 private:
  struct Entry {
    std::string Name;
    std::unique_ptr<TNimbusSheet> Sheet;
    bool Mark = false;
  };
  std::vector<Entry> FEntries;
};

// The sprite sheets of the running game; set by its owner, the main program.
extern TGmxCharSetGraphic* CharGraphic;
