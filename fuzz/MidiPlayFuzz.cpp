// libFuzzer harness for the MIDI file loader.
#include <cstddef>
#include <cstdint>
#include <memory>

#include "media/MidiPlay.h"
#include "platform/SysUtils.h"

namespace {
class NullOut : public TMidiOut {
 public:
  void ShortMsg(uint32_t) override {}
  void LongMsg(const uint8_t*, size_t) override {}
  void Reset() override {}
};
class StillClock : public TAudioServices {
 public:
  uint32_t Time = 0;
  uint32_t Now() override { return Time; }
  int StartPeriodicTimer(uint32_t, std::function<void()>) override { return 0; }
  int StartMainThreadTimer(uint32_t, std::function<void()>) override { return 0; }
  void StopTimer(int) override {}
};
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  StillClock clock;
  TMidiPlayer player(std::make_unique<NullOut>(), clock);
  try {
    player.LoadFromMemory(data, size);
  } catch (const Exception&) {
    return 0;
  }
  // Run the sequencer over the result for a few virtual seconds.
  player.Play();
  player.SetTempo(1000);
  for (int i = 0; i < 3000; ++i) {
    ++clock.Time;
    player.Tick();
  }
  return 0;
}
