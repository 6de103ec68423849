// libFuzzer harness for the MIDI file loader and the sequencer: whatever the
// file, a timer that sleeps between the ticks that send something must send
// what a tick every millisecond sends.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "media/MidiPlay.h"
#include "platform/SysUtils.h"

namespace {
// Moves only when told; keeps the sleep the sequencer asks for.
class StillClock : public TAudioServices {
 public:
  uint32_t Time = 0;
  uint32_t Wake = 1;  // the timer's next call
  uint32_t Now() override { return Time; }
  int StartPeriodicTimer(uint32_t, std::function<void()>) override { return 1; }
  void DelayTimer(int, uint32_t periods) override { Wake = Time + periods; }
  int StartMainThreadTimer(uint32_t, std::function<void()>) override { return 0; }
  void StopTimer(int) override {}
};
// Each message with its millisecond; the reads from outside among them.
class LogOut : public TMidiOut {
 public:
  LogOut(StillClock& clock, std::vector<uint64_t>& log) : FClock(clock), FLog(log) {}
  void ShortMsg(uint32_t m) override { FLog.push_back(uint64_t{FClock.Time} << 32 | m); }
  void LongMsg(const uint8_t*, size_t n) override { FLog.push_back(uint64_t{FClock.Time} << 32 | 0xF0000000u | n); }
  void Reset() override {}

 private:
  StillClock& FClock;
  std::vector<uint64_t>& FLog;
};

// False when the file does not load.
bool Play(const uint8_t* data, size_t size, bool sleeping, std::vector<uint64_t>& log) {
  StillClock clock;
  TMidiPlayer player(std::make_unique<LogOut>(clock, log), clock);
  try {
    player.LoadFromMemory(data, size);
  } catch (const Exception&) {
    return false;
  }
  player.Play();
  player.SetTempo(1000);
  for (uint32_t t = 1; t <= 6000; ++t) {
    clock.Time = t;
    if (!sleeping || t == clock.Wake) player.Tick();
    if (t % 97 == 0) log.push_back(uint64_t{1} << 63 | player.TickPosition());
    if (t == 1500) player.FadeOut(700);
    if (t == 2500) player.SetTempo(37);
    if (t == 4000) player.Play();
  }
  return true;
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::vector<uint64_t> every, sleeping;
  if (!Play(data, size, false, every)) return 0;
  Play(data, size, true, sleeping);
  if (every != sleeping) __builtin_trap();
  return 0;
}
