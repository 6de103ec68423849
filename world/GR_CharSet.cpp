/*
 * Caches character sprite sheets by name, ignoring letter case, and draws single 24x32 cells from
 * them. Require and Preload load sheets on demand. ClearMarks, the marking done by Require, and
 * Sweep together drop unused sheets once the cache grows. Sheets are addressed by index, which an
 * erasing Sweep shifts and ClearAll invalidates. The name-taking DrawCharacter sets the flash and
 * screen tone fields for one cell, draws through the index-taking DrawCharacter, then resets them.
 */
#include "world/GR_CharSet.h"

#include <strings.h>

#include "data/RuntimeData.h"
#include "platform/SysUtils.h"
#include "world/LGD_Screen.h"
#include "world/Wired.h"

namespace {
bool SameName(const std::string& a, const std::string& b) {
  // The length check comes first, so the prefix compare covers the whole of both names.
  return a.size() == b.size() && strncasecmp(a.c_str(), b.c_str(), a.size()) == 0;
}
}  // namespace

TGmxCharSetGraphic* CharGraphic = nullptr;

void TGmxCharSetGraphic::ClearMarks() {
  for (auto& e : FEntries) e.Mark = false;
}

int TGmxCharSetGraphic::IndexOf(const std::string& name) const {
  for (size_t i = 0; i < FEntries.size(); ++i)
    if (SameName(FEntries[i].Name, name)) return int(i);
  return -1;
}

int32_t TGmxCharSetGraphic::Require(const std::string& name) {
  int index = IndexOf(name);
  if (index >= 0) {
    FEntries[size_t(index)].Mark = true;
    return index;
  }
  auto sheet = std::make_unique<TNimbusSheet>();
  sheet->SetSize(SheetWidth, SheetHeight);
  // The sheet is sized before loading; if FindPictureOrFail throws, nothing is added to the cache.
  sheet->LoadFromFile(FindPictureOrFail(name, "CharSet"), true);
  FEntries.push_back(Entry{name, std::move(sheet), true});
  return int(FEntries.size()) - 1;
}

void TGmxCharSetGraphic::Sweep() {
  size_t i = 0;
  while (i + 1 < FEntries.size()) {
    if (FEntries[i].Mark) {
      ++i;
      continue;
    }
    // Erasing stops once fewer than 20 remain: 21 sheets with the first three unmarked lose two
    // and end at 19, and later indices shift down after each erase.
    if (FEntries.size() < size_t(KeepCount)) break;
    FEntries.erase(FEntries.begin() + std::ptrdiff_t(i));
  }
}

TNimbusSheet* TGmxCharSetGraphic::GetSheet(int index) {
  if (index < 0 || index >= int(FEntries.size())) return nullptr;
  return FEntries[size_t(index)].Sheet.get();
}

void TGmxCharSetGraphic::Preload(const std::string& name) {
  // Unlike Require, this does not mark a sheet that is already cached.
  if (IndexOf(name) < 0) Require(name);
}

void TGmxCharSetGraphic::DrawCharacter(TNimbusBoard& board, const std::string& name, int32_t index, int32_t facing,
                                       int32_t frame, int32_t x, int32_t y, int32_t depth, int32_t transparency,
                                       int32_t flashRed, int32_t flashGreen, int32_t flashBlue, int32_t flashLevel) {
  // A sheet found by name is not marked here; only a newly loaded one is.
  int sheet = IndexOf(name);
  if (sheet < 0) sheet = Require(name);
  TransparencyLevel = transparency;
  FlashRed = flashRed;
  FlashGreen = flashGreen;
  FlashBlue = flashBlue;
  FlashStrength = flashLevel;
  const TGmxgScreen& tint = ScreenEffects();
  Screen = {tint.GetTintRed(), tint.GetTintGreen(), tint.GetTintBlue(), tint.GetTintSaturation(),
            tint.FlashRed,     tint.FlashGreen,     tint.FlashBlue,     tint.GetFlashLevel()};
  DrawCharacter(board, x, y, sheet, index, facing, frame, depth);
  // Flash and screen tone are reset so later index-form draws start neutral, while
  // TransparencyLevel keeps the value set above.
  FlashRed = FlashGreen = FlashBlue = FlashStrength = 0;
  Screen = {};
}

void TGmxCharSetGraphic::ClearAll() {
  FEntries.clear();
  Transparent = false;
  TransparencyLevel = 0;
  Grey = false;
}

void TGmxCharSetGraphic::DrawCharacter(TNimbusBoard& board, int x, int y, int sheetIndex, int sprite, int direction,
                                       int frame, int depthMode) {
  TNimbusSheet* sheet = GetSheet(sheetIndex);
  if (!sheet || depthMode < 0 || depthMode > 3) return;
  sprite = Clamp(sprite, 0, 7);
  direction = Clamp(direction, 0, 3);
  // Frame 3 reuses the middle column, like frame 1: sprite 5, direction 2, frame 3 gives left
  // 72+24 = 96 and top 128+64 = 192.
  const int f = frame == 3 ? 1 : Clamp(frame, 0, 2);
  const int left = (sprite % 4) * 72 + f * 24;
  const int top = (sprite / 4) * 128 + direction * 32;
  sheet->Transparent = Transparent;
  // Grey drops the saturation to 0.
  sheet->Color1.SetAll(100, 100, 100, Grey ? 0 : 100, FlashRed, FlashGreen, FlashBlue, FlashStrength, true);
  sheet->Color2.SetAll(Clamp(Screen.Red, 0, 200), Clamp(Screen.Green, 0, 200), Clamp(Screen.Blue, 0, 200),
                       Clamp(Screen.Saturation, 0, 200), Clamp(Screen.FlashRed, 0, 31), Clamp(Screen.FlashGreen, 0, 31),
                       Clamp(Screen.FlashBlue, 0, 31), Clamp(Screen.FlashLevel, 0, 31), true);
  // Level 3 gives full 165 and half 82.
  const int full = 255 - 30 * Clamp(TransparencyLevel, 0, 7);
  const int half = full / 2;
  const int x0 = x - 12, y0 = y - 32;
  // Rows drawn at full opacity from the top; the rest at half.
  static constexpr int kFullRows[4] = {32, 21, 16, 0};
  // Mode 1 draws rows 0..20 at full opacity and 21..31 at half, while mode 3 skips the first blit.
  const int fullRows = kFullRows[depthMode];
  if (fullRows > 0) {
    sheet->Opacity = full;
    board.DrawSheet(x0, y0, *sheet, Bounds(left, top, 24, fullRows));
  }
  if (fullRows < 32) {
    sheet->Opacity = half;
    board.DrawSheet(x0, y0 + fullRows, *sheet, Bounds(left, top + fullRows, 24, 32 - fullRows));
  }
}
