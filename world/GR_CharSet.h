// The character sprite sheets the current map needs, kept by name, and the
// drawing of one 24x32 sprite cell from them.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "data/LD_Map.h"
#include "media/NimbusSheet.h"

class TGmxCharSetGraphic : public IGmxCharSetGraphic {
 public:
  // A sheet holds 8 sprites, 4 across and 2 down; a sprite is three 24-pixel
  // frames across and four 32-pixel direction rows down.
  static constexpr int SheetWidth = 288;
  static constexpr int SheetHeight = 256;
  // Sheets a sweep keeps even when nothing marks them.
  static constexpr int KeepCount = 20;

  TGmxCharSetGraphic() = default;

  void ClearMarks() override;
  // Index of the sheet of that name (letter case ignored), marked in use; a
  // new name gets a sheet loaded from "CharSet" (errors raised).
  int32_t Require(const std::string& name) override;
  int IndexOf(const std::string& name) const;
  // Drops unmarked sheets while 20 or more are held; never the last one.
  void Sweep() override;
  TNimbusSheet* GetSheet(int index);
  int Count() const { return int(FEntries.size()); }
  const std::string& NameAt(int index) const { return FEntries[size_t(index)].Name; }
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

 private:
  struct Entry {
    std::string Name;
    std::unique_ptr<TNimbusSheet> Sheet;
    bool Mark = false;
  };
  std::vector<Entry> FEntries;
};
