/*
 * Times rotated, waving and stretched draws of one 320 x 240 palette sheet onto a board of the
 * same size. Scene builds the sheet and the board once per benchmark. Each benchmark then repeats
 * a single draw call and reports the board's 76800 pixels per iteration as items processed.
 */
#include <benchmark/benchmark.h>

#include "media/NimbusSheet.h"

namespace {

struct Scene {
  TNimbusSheet Sheet;
  TNimbusBoard Board;
  explicit Scene(bool transparent, int opacity) {
    Sheet.SetSize(320, 240);
    for (int y = 0; y < 240; ++y)
      for (int x = 0; x < 320; ++x) Sheet.ScanLine(y)[x] = uint8_t((x ^ y) & 255);
    // Palette entries must all be set before UpdatePalette. Blue is i * 7 cut to a byte, so entry
    // 40 gets 280 - 256 = 24.
    for (int i = 0; i < 256; ++i) Sheet.SetPaletteEntry(i, uint8_t(i), uint8_t(255 - i), uint8_t(i * 7));
    Sheet.UpdatePalette();
    Sheet.Transparent = transparent;
    Sheet.Opacity = opacity;
    Board.SetSize(320, 240);
  }
};

// args: transparent, opacity
void BM_DrawSheetRotated(benchmark::State& state) {
  Scene s(state.range(0) != 0, int(state.range(1)));
  uint8_t angle = 0;
  for (auto _ : state) {
    s.Board.DrawSheetRotated(160, 120, s.Sheet, s.Sheet.GetBoundsRect(), 160, 120, angle, 1.0);
    // A step of 7 shares no factor with 256, so the byte angle takes all 256 values before it
    // repeats.
    angle = uint8_t(angle + 7);
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * 320 * 240);
}
BENCHMARK(BM_DrawSheetRotated)->Args({0, 255})->Args({1, 128});

void BM_DrawSheetWaver(benchmark::State& state) {
  Scene s(state.range(0) != 0, int(state.range(1)));
  uint8_t phase = 0;
  for (auto _ : state) {
    s.Board.DrawSheetWaver(160, 120, s.Sheet, s.Sheet.GetBoundsRect(), 160, 120, 8, 2, phase, 1.0);
    // The phase steps by 3, which also shares no factor with 256, so every phase value is drawn
    // once per 256 frames.
    phase = uint8_t(phase + 3);
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * 320 * 240);
}
BENCHMARK(BM_DrawSheetWaver)->Args({0, 255})->Args({1, 128});

void BM_DrawSheetStretched(benchmark::State& state) {
  Scene s(false, 255);
  for (auto _ : state) {
    // The target starts at -40, -30, past the board's left and top edges, so the timing includes
    // clipping.
    s.Board.DrawSheetStretched(Rect(-40, -30, 360, 270), s.Sheet, s.Sheet.GetBoundsRect());
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * 320 * 240);
}
BENCHMARK(BM_DrawSheetStretched);

}  // namespace
