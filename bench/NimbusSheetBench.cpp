// Compositing cost: one full-screen sheet onto the 320x240 board.
#include <benchmark/benchmark.h>

#include "media/NimbusSheet.h"

namespace {

// Pixels where (seed >> 16) % 3 is 0 get index 0. The rest get the seed's top byte, which may
// itself be 0.
void MakeSheet(TNimbusSheet& sheet) {
  sheet.SetSize(320, 240);
  uint32_t seed = 1;
  for (int y = 0; y < 240; ++y)
    for (int x = 0; x < 320; ++x) {
      seed = seed * 1103515245 + 12345;
      // Roughly a third of the pixels transparent, as in sprites and tiles.
      sheet.ScanLine(y)[x] = (seed >> 16) % 3 == 0 ? 0 : uint8_t(seed >> 24);
    }
  for (int i = 0; i < 256; ++i) sheet.Palette[i] = {uint8_t(i), uint8_t(i * 3), uint8_t(i * 7), 0};
  // The palette must be refreshed after it is filled, before any draw.
  sheet.UpdatePalette();
}

// transparent and opacity are set once on the sheet. Every iteration draws the whole 320 x 240
// sheet at 0, 0 onto a board of the same size, so the work is the same on each pass.
void Draw(benchmark::State& state, bool transparent, int opacity) {
  TNimbusSheet sheet;
  MakeSheet(sheet);
  sheet.Transparent = transparent;
  sheet.Opacity = opacity;
  TNimbusBoard board;
  board.SetSize(320, 240);
  for (auto _ : state) {
    board.DrawSheet(0, 0, sheet, sheet.GetBoundsRect());
    // This keeps the board's writes from being discarded, since the board is never read.
    benchmark::DoNotOptimize(board.Bits());
    benchmark::ClobberMemory();
  }
  // Items are board pixels, 76800 per iteration, so the four variants compare per pixel.
  state.SetItemsProcessed(state.iterations() * 320 * 240);
}

// These four cover each pairing of transparency on or off with full opacity 255 or half opacity
// 128.
void BM_DrawSheetPlain(benchmark::State& s) { Draw(s, false, 255); }
void BM_DrawSheetTransparent(benchmark::State& s) { Draw(s, true, 255); }
void BM_DrawSheetOpacity(benchmark::State& s) { Draw(s, false, 128); }
void BM_DrawSheetTransparentOpacity(benchmark::State& s) { Draw(s, true, 128); }

void BM_UpdatePalette(benchmark::State& state) {
  TNimbusSheet sheet;
  MakeSheet(sheet);
  // Color1 is set once, and the loop times only the rebuild of Palette16 from the palette under
  // those settings.
  sheet.Color1.SetAll(120, 80, 100, 60, 31, 0, 0, 8, false);
  for (auto _ : state) {
    sheet.UpdatePalette();
    benchmark::DoNotOptimize(sheet.Palette16.data());
  }
}

}  // namespace

BENCHMARK(BM_DrawSheetPlain);
BENCHMARK(BM_DrawSheetTransparent);
BENCHMARK(BM_DrawSheetOpacity);
BENCHMARK(BM_DrawSheetTransparentOpacity);
BENCHMARK(BM_UpdatePalette);
