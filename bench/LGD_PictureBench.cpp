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

}  // namespace
