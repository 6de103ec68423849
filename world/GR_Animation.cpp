/*
 * Turns one database animation record into drawable state. SetAnimation binds the record, then
 * LoadImage loads its battle picture and builds a copy whose cells are each mirrored in place, and
 * BuildTimings spreads each timing's flash and shake over per-frame tables. Each frame, the battle
 * asks for the flashes and shake, plays that frame's sounds with PlayTiming, and draws it with
 * DrawFrame or DrawFrameEx, both through DrawCells. The record is held by a plain pointer that
 * Clear drops without freeing, and the tables stay empty while no record is bound.
 */
#include "world/GR_Animation.h"

#include <algorithm>
#include <cstring>

#include "data/LD_Animation.h"
#include "data/RuntimeData.h"
#include "media/Chorus.h"
#include "platform/SysUtils.h"

TGmxAnimationGraphic::TGmxAnimationGraphic() {
  Normal.AutoSize = true;
  MirroredSheet.AutoSize = true;
  Normal.Transparent = true;
  MirroredSheet.Transparent = true;
}

void TGmxAnimationGraphic::Clear() {
  FRecord = nullptr;
  FImageName.clear();
  Mirrored = 0;
  Normal.SetSize(0, 0);
  MirroredSheet.SetSize(0, 0);
  FTargetFlash.clear();
  FScreenFlash.clear();
  FShake.clear();
}

void TGmxAnimationGraphic::SetAnimation(const TGmxAnimationItem* record, bool mirrored, bool withoutTimings) {
  FRecord = record;
  Mirrored = mirrored ? 1 : 0;
  // With the same picture name as before, the sheets are kept even for a different record, while
  // BuildTimings always rebuilds.
  LoadImage(record ? record->Graphic : std::string());
  BuildTimings();
  // Zeroing keeps the tables' length, so the getters still answer for every frame, only with no
  // effect.
  if (withoutTimings) {
    std::fill(FTargetFlash.begin(), FTargetFlash.end(), TFlash{});
    std::fill(FScreenFlash.begin(), FScreenFlash.end(), TFlash{});
    std::fill(FShake.begin(), FShake.end(), int16_t(0));
  }
}

void TGmxAnimationGraphic::LoadImage(const std::string& name) {
  if (name == FImageName) return;
  FImageName = name;
  Normal.SetSize(0, 0);
  MirroredSheet.SetSize(0, 0);
  if (!FRecord) return;
  // A nonzero Chunk3 selects both the Battle2 folder here and 128-pixel cells below, instead of
  // Battle and 96.
  const std::string path = FindPicture(name, FRecord->Chunk3 ? "Battle2" : "Battle");
  // Not raised: a missing or damaged picture leaves the animation without
  // cells, so it draws nothing instead of ending the battle.
  Normal.LoadFromFile(path, false);
  const int w = Normal.Width(), h = Normal.Height();
  // A failed load leaves the width at 0, so the mirrored sheet stays empty as well.
  if (w <= 0 || h <= 0) return;
  MirroredSheet.SetSize(w, h);
  MirroredSheet.Palette = Normal.Palette;
  MirroredSheet.UpdatePalette();
  // Cell columns in reverse order, then the whole sheet mirrored: every cell
  // ends up mirrored in its own place.
  const int cell = FRecord->Chunk3 ? 128 : 96;
  for (int c = 0; c < CellsAcross; ++c) {
    const int from = c * cell, to = (CellsAcross - 1 - c) * cell;
    // Clips each copy to the sheet: with 96-pixel cells and a 400-pixel sheet, column 0 goes to x
    // 384 and copies only 16 bytes per row.
    const int width = std::min({cell, w - from, w - to});
    if (width <= 0) continue;
    for (int y = 0; y < h; ++y) std::memcpy(MirroredSheet.ScanLine(y) + to, Normal.ScanLine(y) + from, size_t(width));
  }
  MirroredSheet.Mirror();
}

void TGmxAnimationGraphic::BuildTimings() {
  // Ten slots beyond the frame count leave room for the six-slot spread of timings near the end; 8
  // frames give 18 slots.
  const size_t n = FRecord ? size_t(FRecord->FrameCount()) + 10 : 0;
  FTargetFlash.assign(n, TFlash{});
  FScreenFlash.assign(n, TFlash{});
  FShake.assign(n, 0);
  if (!FRecord) return;
  for (int32_t i = 0; i < FRecord->Timings.Count(); ++i) {
    const TGmxAnimationTimingItem& t = *FRecord->Timings.Items(i);
    if (t.Frame < 1) continue;
    // A timing covers its 1-based Frame and the five slots after it, its level falling off as
    // Chunk7*(7-k)/6 capped at 31: level 31 gives 31, 31, 25, 20, 15, 10.
    for (int k = 0; k <= 5; ++k) {
      const int64_t j = int64_t(t.Frame) - 1 + k;
      if (j >= int64_t(n)) break;
      const TFlash flash{t.Chunk4, t.Chunk5, t.Chunk6,
                         int32_t(std::min<int64_t>(31, int64_t(t.Chunk7) * (7 - k) / 6))};
      // Later timings overwrite earlier ones where their spans overlap, and the shake is written
      // for every timing whatever its flash target.
      if (t.Chunk3 == 1) FTargetFlash[size_t(j)] = flash;
      if (t.Chunk3 == 2) FScreenFlash[size_t(j)] = flash;
      FShake[size_t(j)] = int16_t(t.Chunk8);
    }
  }
}

TGmxAnimationGraphic::TFlash TGmxAnimationGraphic::GetTargetFlash(int32_t frame) const {
  return frame >= 0 && size_t(frame) < FTargetFlash.size() ? FTargetFlash[size_t(frame)] : TFlash{};
}

TGmxAnimationGraphic::TFlash TGmxAnimationGraphic::GetScreenFlash(int32_t frame) const {
  return frame >= 0 && size_t(frame) < FScreenFlash.size() ? FScreenFlash[size_t(frame)] : TFlash{};
}

int32_t TGmxAnimationGraphic::GetShake(int32_t frame) const {
  return frame >= 0 && size_t(frame) < FShake.size() ? FShake[size_t(frame)] : 0;
}

int32_t TGmxAnimationGraphic::GetLastTimingFrame() const {
  if (!FRecord || FRecord->Timings.Count() == 0) return 0;
  // Takes the last timing in list order, not the largest frame, and caps it at 20.
  return std::min(20, FRecord->Timings.Items(FRecord->Timings.Count() - 1)->Frame);
}

void TGmxAnimationGraphic::PlayTiming(int32_t frame) const {
  if (!FRecord) return;
  for (int32_t i = 0; i < FRecord->Timings.Count(); ++i) {
    const TGmxAnimationTimingItem& t = *FRecord->Timings.Items(i);
    // The frame here is 0-based and timing frames 1-based; both are widened to 64 bits so frame+1
    // cannot overflow.
    if (int64_t(t.Frame) != int64_t(frame) + 1 || t.Sound.Name == SGmxSoundOff) continue;
    ChorusPlaySound(FindSound(t.Sound.Name).c_str(), t.Sound.Volume, t.Sound.Tempo, t.Sound.Balance);
  }
}

void TGmxAnimationGraphic::DrawFrame(TNimbusBoard& board, int x, int y, int32_t frame, bool largeCells) {
  DrawCells(board, x, y, frame, TFlash{}, largeCells);
}

void TGmxAnimationGraphic::DrawFrameEx(TNimbusBoard& board, int x, int y, int32_t frame, int32_t flashRed,
                                       int32_t flashGreen, int32_t flashBlue, double flashLevel, bool largeCells) {
  // The level is clamped to 0..32 and then rounded, so 12.6 gives 13.
  DrawCells(board, x, y, frame, TFlash{flashRed, flashGreen, flashBlue, int32_t(Round(Clamp(flashLevel, 0.0, 32.0)))},
            largeCells);
}

void TGmxAnimationGraphic::DrawCells(TNimbusBoard& board, int x, int y, int32_t frame, const TFlash& own,
                                     bool largeCells) {
  if (!FRecord) return;
  const TGmxAnimationPatternItem* pattern = FRecord->Frames.Items(frame);
  if (!pattern) return;
  TNimbusSheet& sheet = Mirrored ? MirroredSheet : Normal;
  if (sheet.Width() <= 0) return;
  const int cell = FRecord->Chunk3 ? 128 : 96;
  // The half size follows largeCells alone, not the sheet's 96 or 128 cell size.
  const int half = largeCells ? 64 : 48;
  const TFlash screen = GetScreenFlash(frame);
  // The frame's screen flash goes on Color2 for all its cells, while each cell's tone and the
  // battler's own flash go on Color1 below.
  sheet.Color2.SetAll(100, 100, 100, 100, Clamp(screen.Red, 0, 31), Clamp(screen.Green, 0, 31),
                      Clamp(screen.Blue, 0, 31), Clamp(screen.Level, 0, 31), true);
  for (int32_t i = 0; i < pattern->Cells.Count(); ++i) {
    const TGmxAnimationCellItem& c = *pattern->Cells.Items(i);
    if (!c.Visible) continue;
    // On the mirrored sheet, cell offsets flip to the other side of x.
    const int cx = int(Mirrored ? int64_t(x) - c.X : int64_t(x) + c.X);
    const int cy = int(int64_t(y) + c.Y);
    sheet.Color1.SetAll(Clamp(c.Chunk6, 0, 200), Clamp(c.Chunk7, 0, 200), Clamp(c.Chunk8, 0, 200),
                        Clamp(c.Chunk9, 0, 200), Clamp(own.Red, 0, 31), Clamp(own.Green, 0, 31),
                        Clamp(own.Blue, 0, 31), Clamp(own.Level, 0, 32), true);
    // Chunk10 in 0..100 maps to opacity 255..0, so 40 gives 60*255/100 = 153.
    sheet.Opacity = (100 - Clamp(c.Chunk10, 0, 100)) * 255 / 100;
    const double zoom = std::max(0, c.Chunk5) / 100.0;
    // Cells at zoom 0 or naming a cell the sheet lacks are skipped.
    if (zoom <= 0 || !sheet.HasCell(c.Chunk2, CellsAcross, cell)) continue;
    const TPoint from = CellOrigin(c.Chunk2, CellsAcross, cell);
    board.DrawSheetZoomed(cx, cy, sheet, Bounds(from.X, from.Y, cell, cell), half, half, zoom);
  }
}
