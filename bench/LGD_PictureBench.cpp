// The fifty pictures updated and drawn, half of them rotating or waving.
#include <benchmark/benchmark.h>

#include "bench/BenchWorld.h"
#include "media/NimbusBitmap.h"
#include "media/NimbusSheet.h"
#include "tests/support/FakeEventLinks.h"
#include "world/LGD_Picture.h"
#include "world/LGD_Screen.h"

namespace {

// A 48 x 32 card with ragged holes of colour 0, like a sprite's edges.
TBitmap Card() {
  TBitmap b;
  b.SetPixelFormat(pf8bit);
  b.SetSize(48, 32);
  for (int i = 0; i < 256; ++i) b.Palette[size_t(i)] = TPaletteEntry{uint8_t(i), uint8_t(255 - i), uint8_t(i / 2), 0};
  for (int y = 0; y < 32; ++y)
    for (int x = 0; x < 48; ++x) b.ScanLine(y)[x] = uint8_t((x * 7 + y * 3) % 256 * ((x + y) % 5 != 0));
  return b;
}

// Odd pictures turn (id 1, 5, ...) or wave (id 3, 7, ...); every other one
// keeps colour 0 transparent, and the opacities vary.  arg: a repeating
// screen flash, which recolours every picture each frame.
void BM_Pictures(benchmark::State& state) {
  BenchWorld w{"velmor_picture_bench"};
  FakeEventLinksWiring events;
  w.AddFieldMap();
  w.WritePicture("Picture/card.png", Card());
  w.Save->NewGame();
  for (int32_t id = 1; id <= TGmxgPicture::Count; ++id) {
    const int32_t effect = id % 4 == 1 ? 1 : (id % 4 == 3 ? 2 : 0);
    GamePicture->GetById(id).Show("card", 20 + (id * 37) % 280, 20 + (id * 53) % 200, false, 100, id % 5 * 10,
                                   id % 5 * 10, id % 2 == 0 || id % 3 == 0, 100, 90, 110, 100, effect, 4);
  }
  if (state.range(0)) GameScreen->StartFlash(31, 31, 31, 12, 30, TGmxgScreen::fmRepeat);
  TNimbusBoard board;
  board.SetSize(320, 240);
  for (auto _ : state) {
    GameScreen->Update();
    GamePicture->Update();
    GamePicture->Draw(board);
    benchmark::ClobberMemory();
  }
  w.Save.reset();  // before the event links go
}
BENCHMARK(BM_Pictures)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

// A 120 x 90 letter: a margin of colour 0 around a patterned card.
TBitmap Letter() {
  TBitmap b;
  b.SetPixelFormat(pf8bit);
  b.SetSize(120, 90);
  for (int i = 0; i < 256; ++i) b.Palette[size_t(i)] = TPaletteEntry{uint8_t(200 + i % 50), uint8_t(i), uint8_t(90 - i / 3), 0};
  for (int y = 4; y < 86; ++y)
    for (int x = 4; x < 116; ++x) b.ScanLine(y)[x] = uint8_t(1 + ((x * 3 + y * 5) / 11) % 8 + (x % 13 < 2) * 19);
  return b;
}

// The busy stress screen's fifty pictures: at 40 percent, one in four
// turning, one in four waving, the odd ones with colour 0 transparent, the
// opacities 100 to 60 percent.  arg: which of them are drawn (0 all, 1 the
// turning, 2 the waving, 3 the still).
void BM_BusyPictures(benchmark::State& state) {
  BenchWorld w{"velmor_busy_picture_bench"};
  FakeEventLinksWiring events;
  w.AddFieldMap();
  w.WritePicture("Picture/letter.png", Letter());
  w.Save->NewGame();
  const int64_t only = state.range(0);
  for (int32_t id = 1; id <= TGmxgPicture::Count; ++id) {
    const int32_t effect = id % 4 == 1 ? 1 : (id % 4 == 2 ? 2 : 0);
    const int64_t kind = effect == 1 ? 1 : (effect == 2 ? 2 : 3);
    if (only != 0 && only != kind) continue;
    GamePicture->GetById(id).Show("letter", 20 + (id * 37) % 280, 20 + (id * 53) % 200, id % 2 == 0, 40,
                                   id % 5 * 10, id % 5 * 10, id % 2 == 1, 100, 90, 110, 100, effect, 4);
  }
  TNimbusBoard board;
  board.SetSize(320, 240);
  for (int i = 0; i < 320 * 240; ++i) board.Bits()[i] = uint16_t(i * 2654435761u >> 16);
  for (auto _ : state) {
    GamePicture->Update();
    GamePicture->Draw(board);
    benchmark::ClobberMemory();
  }
  w.Save.reset();
}
BENCHMARK(BM_BusyPictures)->DenseRange(0, 3)->Unit(benchmark::kMicrosecond);

}  // namespace
