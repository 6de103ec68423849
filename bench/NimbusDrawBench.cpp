// The frame's transfer: TNimbusDraw::Present into the headless backend, with
// and without a screenshot copy kept for VELMOR_SHOTS.
#include <benchmark/benchmark.h>

#include <cstdlib>

#include "media/NimbusDraw.h"
#include "media/NimbusSheet.h"
#include "platform/Automation.h"

namespace {

// Keeping shots sets VELMOR_SHOTS only around the platform's creation and removes it straight
// after, so the setting does not reach later benchmarks in the same process.
void PresentFrames(benchmark::State& state, bool keepShots) {
  if (keepShots)
    setenv("VELMOR_SHOTS", "/tmp", 1);
  else
    unsetenv("VELMOR_SHOTS");
  std::string error;
  auto platform = plat::CreateHeadlessPlatform(error);
  unsetenv("VELMOR_SHOTS");
  // When the headless platform cannot be made, its error text becomes the skip reason and nothing
  // is timed.
  if (!platform) {
    state.SkipWithError(error.c_str());
    return;
  }
  // The platform is made current before the draw object is built, and cleared only after the inner
  // scope has destroyed that object.
  plat::SetCurrent(platform.get());
  {
    TNimbusDraw draw(true);
    draw.SetScreenMode(smWindow);
    draw.Initialize();
    // The 320 x 240 board is filled once, so every Present moves the same varied pixels.
    for (int y = 0; y < 240; ++y)
      for (int x = 0; x < 320; ++x) draw.Board->ScanLine(y)[x] = static_cast<uint16_t>(x * 7 + y * 13);
    for (auto _ : state) {
      draw.Present();
      benchmark::ClobberMemory();
    }
  }
  plat::SetCurrent(nullptr);
}

void BM_PresentHeadless(benchmark::State& state) { PresentFrames(state, false); }
void BM_PresentHeadlessWithShots(benchmark::State& state) { PresentFrames(state, true); }

}  // namespace

BENCHMARK(BM_PresentHeadless);
BENCHMARK(BM_PresentHeadlessWithShots);
