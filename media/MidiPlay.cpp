/*
 * Plays Standard MIDI Files through a TMidiOut. Parse merges all tracks into one time-ordered
 * TMidiEventList, led by sixteen controller events, and copies system-exclusive payloads into
 * FSysEx, whose entry 0 is kGmSystemOn. Play chooses a tempo and a start tick, then a periodic
 * services timer calls Tick, which sends the reset, bend setup, channel volumes and pans at set
 * offsets from FPlayStartTime before any song event. Between ticks that must do work the timer
 * sleeps, and the skipped milliseconds are added in one step. FLock guards the state shared by the
 * timer and the main thread's setters and readers.
 */
#include "media/MidiPlay.h"

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>

#include "media/NimbusErrors.h"
#include "platform/Files.h"
#include "platform/CodePage.h"
#include "platform/MidiSynth.h"

namespace {

constexpr uint8_t kGmSystemOn[] = {240, 126, 127, 9, 1, 247};

// Packs status, first and second data byte into the low three bytes, so (0xB2, 7, 100) gives
// 0x6407B2.
uint32_t ShortMessage(int status, int data1, int data2) {
  return static_cast<uint32_t>(status & 255) | static_cast<uint32_t>(data1 & 255) << 8 |
         static_cast<uint32_t>(data2 & 255) << 16;
}

// A malformed event inside a track: the merge gives up silently.
struct MergeError {};

// Reads one track's bytes.
struct TrackReader {
  const uint8_t* Pos = nullptr;
  const uint8_t* End = nullptr;
  // Absolute tick of the track's next event, held in 64 bits so that summed deltas cannot wrap
  // before the UINT32_MAX check.
  uint64_t NextTick = 0;
  // Kept per track, so a data byte read in status position reuses the last channel status of the
  // same track.
  int RunningStatus = 0;

  size_t Left() const { return static_cast<size_t>(End - Pos); }
  template <typename Fail>
  uint8_t Byte(Fail fail) {
    if (Pos >= End) fail();
    return *Pos++;
  }
  // Variable-length quantity: at most four bytes (28 bits).
  template <typename Fail>
  uint32_t VarLen(Fail fail) {
    uint32_t v = 0;
    // Seven bits per byte, with the high bit meaning more bytes follow: 0x81 0x00 is 128, and a
    // fifth continuation byte fails.
    for (int i = 0; i < 4; ++i) {
      const uint8_t b = Byte(fail);
      v = (v << 7) | (b & 127);
      if (!(b & 128)) return v;
    }
    fail();
    return 0;
  }
};

// Framing errors raise EInvalidMidiFile to the caller. Event errors throw MergeError, which Parse
// catches and turns into an empty song.
[[noreturn]] void InvalidFile() { throw EInvalidMidiFile(); }
[[noreturn]] void BadEvent() { throw MergeError(); }

uint32_t Be32(const uint8_t* p) {
  return static_cast<uint32_t>(p[0]) << 24 | static_cast<uint32_t>(p[1]) << 16 | static_cast<uint32_t>(p[2]) << 8 |
         p[3];
}
int Be16(const uint8_t* p) { return p[0] << 8 | p[1]; }

}  // namespace

bool TMidiEventList::Add(TMidiEvent event) {
  // Limit caps the song, and a false here makes Parse drop the whole file.
  if (Count() >= Limit) return false;
  FItems.push_back(std::move(event));
  return true;
}

const TMidiEvent* TMidiEventList::Items(int n) const {
  return n >= 0 && n < Count() ? &FItems[n] : nullptr;
}

// The tempo as microseconds x 100 / percent, rounded down to a product of a
// 16-bit quotient and a factor up to 128 (the one that loses least): the
// tick clock divides by that product, so a song keeps this rounding.
int ComputeTempoDivisor(uint32_t tempoMicros, int tempoPercent) {
  tempoPercent = std::clamp(tempoPercent, 1, 10000);
  const int64_t d = static_cast<int64_t>(tempoMicros) * 100 / tempoPercent;
  int best = 0;
  int64_t bestRem = 0;
  // At 500000 us and 100 % d is 500000. The first factor keeping d/i below 65536 is 8, with
  // remainder 0, and later factors replace it only with a strictly smaller remainder, so the
  // result stays 500000.
  for (int i = 1; i <= 128; ++i) {
    if (d / i >= 65536) continue;
    const int64_t rem = d % i;
    if (best == 0 || rem < bestRem) {
      best = i;
      bestRem = rem;
    }
  }
  // When no factor fits (d of 8388608 or more), d is rounded down to a multiple of 1024. At 5 % d
  // is 10000000, which gives 9765 x 1024 = 9999360. A tempo of 0 gives 0, which the clamp raises
  // to 1.
  const int64_t result = best ? (d / best) * best : (d / 1024) * 1024;
  // A divisor of 0 would stop the clock with a division by zero.
  return static_cast<int>(std::clamp<int64_t>(result, 1, INT32_MAX));
}

// ---------------------------------------------------------------------------

TMidiPlayer::TMidiPlayer(std::unique_ptr<TMidiOut> out, TAudioServices& services)
    : FOut(std::move(out)), FServices(services) {
  FChannelVolume.fill(100);
  FChannelPan.fill(64);
  // The first tick may come before the id is stored: it waits for the lock.
  std::lock_guard lock(FLock);
  FTimer = FServices.StartPeriodicTimer(PeriodMs, [this] { Tick(); });
}

TMidiPlayer::~TMidiPlayer() {
  // Stops the timer before taking the lock. StopLocked then silences a song still playing, and the
  // output is reset.
  FServices.StopTimer(FTimer);
  std::lock_guard lock(FLock);
  StopLocked();
  if (FOut) FOut->Reset();
}

// Callers hold FLock. The song is stopped before the list is cleared.
void TMidiPlayer::Unload() {
  StopLocked();
  FEvents.Clear();
  FSysEx.clear();
  FEndTick = FLoopTick = 0;
  FLoopIndex = 0;
  FFileName.clear();
}

void TMidiPlayer::LoadFromFile(const std::string& fileName) {
  std::vector<uint8_t> bytes;
  try {
    bytes = plat::ReadWholeFile(plat::ToUtf8(fileName));
  } catch (const EFOpenError&) {
    std::lock_guard lock(FLock);
    Unload();
    throw;
  }
  LoadFromMemory(bytes.data(), bytes.size());
  std::lock_guard lock(FLock);
  // Set whenever parsing raised nothing, including a file whose events were dropped. EventCount
  // tells those apart.
  FFileName = fileName;
}

void TMidiPlayer::LoadFromMemory(const uint8_t* data, size_t size) {
  std::lock_guard lock(FLock);
  Unload();
  Parse(data, size);
}

void TMidiPlayer::Parse(const uint8_t* data, size_t size) {
  // Header and track framing: errors here are reported.
  if (size < 14 || std::memcmp(data, "MThd", 4) != 0 || Be32(data + 4) != 6) InvalidFile();
  const int trackCount = Be16(data + 10);
  const int division = Be16(data + 12);
  if (division == 0) InvalidFile();
  FDivision = division;
  // Song ticks per timer period, times the divisor. With division 480 this is 480000, so under the
  // 500000 default divisor the position gains 0.96 ticks each millisecond, which is 480 ticks per
  // half-second beat.
  FTickStep = static_cast<int64_t>(FDivision) * PeriodMs * 1000;
  size_t pos = 14;
  std::vector<TrackReader> tracks;
  for (int t = 0; t < trackCount; ++t) {
    // pos never passes size, so size - pos cannot wrap.
    if (size - pos < 8 || std::memcmp(data + pos, "MTrk", 4) != 0) InvalidFile();
    const uint32_t length = Be32(data + pos + 4);
    pos += 8;
    if (length > size - pos) InvalidFile();
    TrackReader r;
    r.Pos = data + pos;
    r.End = data + pos + length;
    // Each track's first delta is read with InvalidFile, so a track of length 0 makes the whole
    // file invalid.
    r.NextTick = r.VarLen(InvalidFile);
    tracks.push_back(r);
    pos += length;
  }

  // Entry 0 is the start-up reset message, so the song's own system-exclusive events get indexes
  // from 1.
  FSysEx.emplace_back(std::begin(kGmSystemOn), std::end(kGmSystemOn));
  for (int ch = 0; ch < 16; ++ch) {
    TMidiEvent e;
    e.Message = ShortMessage(0xB0 | ch, 121, 0);
    FEvents.Add(std::move(e));
  }

  try {
    bool any = false;
    for (;;) {
      TrackReader* next = nullptr;
      // The track with the earliest pending event goes next. On equal ticks the earlier track
      // wins, because only a strictly smaller tick replaces it.
      for (TrackReader& r : tracks)
        if (r.Left() > 0 && (!next || r.NextTick < next->NextTick)) next = &r;
      if (!next) break;
      TrackReader& r = *next;
      if (r.NextTick > UINT32_MAX) BadEvent();
      TMidiEvent e;
      e.Time = static_cast<uint32_t>(r.NextTick);
      const uint8_t status = r.Byte(BadEvent);
      // A meta event keeps 255, its type and its payload in Data. A type 81 tempo is also read
      // big-endian, so 07 A1 20 gives 500000 us.
      if (status == 255) {
        const uint8_t type = r.Byte(BadEvent);
        const uint32_t len = r.VarLen(BadEvent);
        if (len > r.Left()) BadEvent();
        if (type == 81) {
          if (len != 3) BadEvent();
          e.Tempo = static_cast<uint32_t>(r.Pos[0]) << 16 | r.Pos[1] << 8 | r.Pos[2];
        }
        e.Data.reserve(len + 2);
        e.Data.push_back(255);
        e.Data.push_back(type);
        e.Data.insert(e.Data.end(), r.Pos, r.Pos + len);
        r.Pos += len;
      } else if (status == 240 || status == 247) {
        const uint32_t len = r.VarLen(BadEvent);
        if (len > r.Left()) BadEvent();
        e.Data.reserve(len + 1);
        e.Data.push_back(status);
        e.Data.insert(e.Data.end(), r.Pos, r.Pos + len);
        r.Pos += len;
      } else {
        int st = status;
        uint8_t first;
        // A status byte sets the running status, and a data byte reuses it as the first data byte.
        if (status >= 128 && status <= 239) {
          r.RunningStatus = status;
          first = r.Byte(BadEvent);
        } else if (status < 128) {
          if (!r.RunningStatus) BadEvent();
          st = r.RunningStatus;
          first = status;
        } else {
          BadEvent();  // system common and real-time bytes have no place in a file
        }
        e.Message = ShortMessage(st, first, 0);
        // Statuses 192 to 223 carry one data byte; the other channel statuses carry two.
        if (st < 192 || st > 223) e.Message |= static_cast<uint32_t>(r.Byte(BadEvent)) << 16;
      }
      // The next delta is read only while bytes remain, since a track's last event needs none.
      if (r.Left() > 0) r.NextTick += r.VarLen(BadEvent);

      const bool isLoop = e.Message && (e.Message & 255) >= 176 && (e.Message & 255) <= 191 &&
                          ((e.Message >> 8) & 255) == 111;
      // The index equals the copy's place in FSysEx, because the copy is pushed right after the
      // event is accepted.
      if (!e.Data.empty() && e.Data[0] == 240) e.SysExIndex = static_cast<int>(FSysEx.size());
      const uint32_t time = e.Time;
      std::vector<uint8_t> sysex = e.SysExIndex >= 0 ? e.Data : std::vector<uint8_t>();
      if (!FEvents.Add(std::move(e))) BadEvent();
      any = true;
      if (!sysex.empty()) FSysEx.push_back(std::move(sysex));
      // A later marker replaces an earlier one. The target is the first event at the marker's
      // tick: with events at ticks 0, 0 and 480 followed by a marker at 480, it points back to
      // index 2.
      if (isLoop) {
        FLoopTick = time;
        int i = FEvents.Count() - 1;
        while (i > 0 && FEvents[i - 1].Time >= time) --i;
        FLoopIndex = i;
      }
    }
    // A file with no song events is dropped just like a malformed one.
    if (!any) BadEvent();
    FEndTick = FEvents[FEvents.Count() - 1].Time;
  } catch (const MergeError&) {
    // Unload also drops the sixteen leading events and the reset message, so EventCount reads 0.
    Unload();
  }
}

void TMidiPlayer::StopLocked() {
  if (!FPlaying) return;
  // Brings the position and remainder up to now before the flag falls, so readers see where the
  // song stopped. Two controllers per channel then silence what is still sounding.
  CatchUp();
  FPlaying = false;
  FLooped = false;
  for (int ch = 0; ch < 16; ++ch) {
    FOut->ShortMsg(ShortMessage(0xB0 | ch, 64, 0));
    FOut->ShortMsg(ShortMessage(0xB0 | ch, 123, 0));
  }
}

void TMidiPlayer::Stop() {
  std::lock_guard lock(FLock);
  StopLocked();
}

void TMidiPlayer::Play() {
  std::lock_guard lock(FLock);
  StopLocked();
  // An empty list, as left by a failed load, does not start.
  if (FEvents.Count() == 0) return;
  FEventIndex = 0;
  FTickPosition = 0;
  FTickRemainder = 0;
  FBalance = 50;
  FMusicVolume = 100;
  FTempoPercent = 100;
  FFade.Cancel();
  FResetSent = FResetConfirmed = FBendSent = FVolumesSent = FPansSent = false;
  FTempoMicros = 500000;
  // The first tempo event in time order sets the tempo; without one it stays 500000 us.
  for (int i = 0; i < FEvents.Count(); ++i) {
    const TMidiEvent& e = FEvents[i];
    if (e.Data.size() >= 2 && e.Data[0] == 255 && e.Data[1] == 81) {
      if (e.Tempo > 0) FTempoMicros = e.Tempo;  // a tempo of 0 would stop time
      break;
    }
  }
  FTempoDivisor = ComputeTempoDivisor(FTempoMicros, FTempoPercent);
  for (int i = 0; i < FEvents.Count(); ++i) {
    const TMidiEvent& e = FEvents[i];
    const int status = e.Message & 255;
    const bool noteOn = e.Message && status >= 144 && status <= 159;
    const bool loop = e.Message && status >= 176 && status <= 191 && ((e.Message >> 8) & 255) == 111;
    const bool sysex = !e.Data.empty() && e.Data[0] == 240;
    if (noteOn || loop || sysex) {
      // Play starts half a beat before the first note-on, loop marker or system-exclusive event,
      // which passes over leading silence. A first note at 960 with division 480 starts at 720,
      // and a start below 0 becomes 0.
      const int64_t start = static_cast<int64_t>(e.Time) - FDivision / 2;
      FTickPosition = static_cast<uint32_t>(std::max<int64_t>(0, start));
      break;
    }
  }
  FChannelVolume.fill(100);
  FChannelPan.fill(64);
  FLooped = false;
  // TickAt's start-up steps count from this time, and SendSysEx moves it once the reset has been
  // sent.
  FPlayStartTime = FServices.Now();
  FTickTime = FPlayStartTime;
  FPlaying = true;
  PlanWake(FPlayStartTime);
}

void TMidiPlayer::SetTempoMicros(uint32_t micros) {
  if (micros == 0) return;
  FTempoMicros = micros;
  FTempoDivisor = ComputeTempoDivisor(FTempoMicros, FTempoPercent);
}

void TMidiPlayer::SendSysEx(int n, uint32_t now) {
  if (n < 0 || n >= static_cast<int>(FSysEx.size())) return;
  FOut->LongMsg(FSysEx[n].data(), FSysEx[n].size());
  if (n == 0) {
    FResetConfirmed = true;
    // Only index 0 is the reset. After it, the start-up steps are timed from 50 ms before the send
    // rather than from Play.
    FPlayStartTime = now - 50;
  }
}

void TMidiPlayer::SendVolumes(uint32_t now) {
  FFade.Step(now);
  for (int ch = 0; ch < 16; ++ch) {
    // Song volume, music volume and fade level multiply, so 100 x 80 % x 50 % sends 40.
    const int v = MulDiv(MulDiv(FChannelVolume[ch], FMusicVolume, 100), FFade.FadeLevel, 100);
    FOut->ShortMsg(ShortMessage(0xB0 | ch, 7, std::clamp(v, 0, 127)));
  }
  FLastVolumeTime = now;
}

void TMidiPlayer::SendPans() {
  for (int ch = 0; ch < 16; ++ch)
    FOut->ShortMsg(ShortMessage(0xB0 | ch, 10, std::clamp(FChannelPan[ch] + FBalance * 2 - 100, 0, 127)));
}

void TMidiPlayer::SendEvent(const TMidiEvent& e) {
  if (e.Message) {
    const int status = e.Message & 255;
    const int data1 = (e.Message >> 8) & 255;
    const int data2 = (e.Message >> 16) & 255;
    // Volume and pan values are kept per channel, so later volume, fade or balance changes can
    // resend them scaled.
    if (status >= 176 && status <= 191 && data1 == 7) {
      FChannelVolume[status & 15] = data2;
      const int v = data2 * FMusicVolume / 100 * FFade.FadeLevel / 100;
      FOut->ShortMsg(ShortMessage(status, 7, std::clamp(v, 0, 127)));
    } else if (status >= 176 && status <= 191 && data1 == 10) {
      FChannelPan[status & 15] = data2;
      FOut->ShortMsg(ShortMessage(status, 10, std::clamp(data2 + FBalance * 2 - 100, 0, 127)));
    } else {
      FOut->ShortMsg(e.Message);
    }
  } else if (e.Data.size() >= 2 && e.Data[0] == 255 && e.Data[1] == 81) {
    // Other meta events and 247 messages send nothing here; TickAt sends the 240 system-exclusive
    // events.
    SetTempoMicros(e.Tempo);
  }
}

// The timer runs a tick every millisecond in effect, but sleeps through the
// ticks that would only move the position: those are run later in one step
// (Skip) before the next tick that does more, or before anything the main
// thread reads or changes.  Positions, remainders, event times and fade steps
// come out as with a tick every millisecond.
static_assert(TMidiPlayer::PeriodMs == 1, "the tick times are milliseconds");

void TMidiPlayer::Tick() {
  std::lock_guard lock(FLock);
  const uint32_t now = FServices.Now();
  // A timer far behind its plan (a stalled process) loses the missed ticks,
  // as the multimedia timer does, instead of rushing the song through them.
  const int32_t allowed = std::max(static_cast<int32_t>(FWakeTime - FTickTime), 0) + MaxLateMs;
  // Clock differences are taken as int32, so the wrapping millisecond clock compares correctly.
  // With a wake planned 10 ms after the last tick, a tick arriving 500 ms late replays only 10 +
  // MaxLateMs ms.
  if (FPlaying && static_cast<int32_t>(now - FTickTime) > allowed) FTickTime = now - static_cast<uint32_t>(allowed);
  RunTicks(now, true);
  PlanWake(now);
}

void TMidiPlayer::CatchUp() { RunTicks(FServices.Now(), false); }

void TMidiPlayer::RunTicks(uint32_t now, bool work) {
  // CatchUp passes work as false. It only skips, stopping one millisecond short of a work tick and
  // leaving that tick to the timer.
  while (static_cast<int32_t>(now - FTickTime) > 0) {
    if (!FPlaying) {
      // While stopped, the clock just follows now and nothing advances.
      FTickTime = now;
      return;
    }
    // The timer's lone tick runs whole: called every period, the sequencer
    // is the plain tick-by-tick one that the sleeping timer must match.
    const uint32_t due = work && now - FTickTime == 1 ? now : NextWorkTick();
    const bool reached = static_cast<int32_t>(now - due) >= 0;
    const uint32_t last = reached ? due - 1 : now;
    // Every millisecond before the work tick only moves the position, so Skip adds them all at
    // once.
    Skip(last - FTickTime);
    FTickTime = last;
    if (!reached || !work) return;
    FTickTime = due;
    TickAt(due);
  }
}

void TMidiPlayer::Skip(uint32_t ticks) {
  // Before the song starts a tick does nothing at all.
  if (ticks == 0 || !FPansSent || static_cast<int32_t>(FTickTime + 1 - FPlayStartTime) < SongAtMs) return;
  // k ticks together add (k x FTickStep + remainder) / divisor, the same as k single TickAt steps,
  // since each step carries its remainder forward.
  const int64_t a = FTickStep * ticks + FTickRemainder;
  FTickPosition += static_cast<uint32_t>(a / FTempoDivisor);
  FTickRemainder = a % FTempoDivisor;
}

// The first tick after FTickTime that may do more than move the position.
// Too early is harmless (that tick simply runs); too late never happens.
uint32_t TMidiPlayer::NextWorkTick() {
  // Each start-up step gets its own tick, and the tick at SongAtMs is itself a work tick. A skip
  // therefore never crosses SongAtMs, which keeps Skip's start test exact.
  const uint32_t next = FTickTime + 1;
  const auto after = [&](uint32_t ms) {
    const uint32_t t = FPlayStartTime + ms;
    return static_cast<int32_t>(t - next) > 0 ? t : next;
  };
  if (!FResetSent) return after(ResetAtMs);
  // Until the reset is confirmed nothing else can happen, so the timer sleeps as long as it can.
  if (!FResetConfirmed) return next + MaxSleep;
  if (!FBendSent) return after(BendAtMs);
  if (!FVolumesSent) return after(VolumesAtMs);
  if (!FPansSent) return after(PansAtMs);
  if (static_cast<int32_t>(next - FPlayStartTime) < SongAtMs) return after(SongAtMs);
  int64_t idle = MaxSleep;  // ticks that only move the position
  if (FFade.Fading())
    idle = std::min<int64_t>(idle, std::max(0, static_cast<int32_t>(FLastVolumeTime + FadeStepMs - next)));
  if (FEventIndex >= FEvents.Count()) {
    // Past the last event, one tick is needed to jump to the loop target, or, with no loop, once
    // to set FLooped; after that the timer sleeps.
    if (FLoopTick < FEndTick || !FLooped) idle = 0;  // the loop jump
  } else if (const uint32_t time = FEvents[FEventIndex].Time; FTickPosition >= time) {
    idle = 0;
  } else {
    // k ticks reach FTickPosition + (FTickRemainder + k x FTickStep) div FTempoDivisor.
    // (The remainder may exceed a divisor that a tempo change made smaller.)
    const int64_t need = time - FTickPosition;
    if (need <= (idle * FTickStep + FTickRemainder) / FTempoDivisor) {
      // Take step 480000, divisor 500000, remainder 0 and one tick needed. Missing is then 500000,
      // two ticks reach it, so idle is 1 and the second tick after FTickTime is the work tick.
      const int64_t missing = need * FTempoDivisor - FTickRemainder;
      idle = missing <= 0 ? 0 : std::min(idle, (missing + FTickStep - 1) / FTickStep - 1);
    }
  }
  return next + static_cast<uint32_t>(idle);
}

void TMidiPlayer::PlanWake(uint32_t now) {
  int32_t periods = MaxSleep;
  // Sleeps at least one period and at most MaxSleep; a stopped player wakes only every MaxSleep.
  if (FPlaying) periods = std::clamp(static_cast<int32_t>(NextWorkTick() - now), 1, static_cast<int32_t>(MaxSleep));
  FWakeTime = now + static_cast<uint32_t>(periods);
  FServices.DelayTimer(FTimer, static_cast<uint32_t>(periods));
}

void TMidiPlayer::TickAt(uint32_t now) {
  const auto since = [&](uint32_t ms) { return static_cast<int32_t>(now - FPlayStartTime) >= static_cast<int32_t>(ms); };
  // One start-up step per tick, each returning: the reset first, then, after confirmation, bend
  // setup, channel volumes, pans, and from SongAtMs the song itself.
  if (!FResetSent && since(ResetAtMs)) {
    FResetSent = true;
    SendSysEx(0, now);
    return;
  }
  if (!FResetConfirmed) return;
  if (!FBendSent && since(BendAtMs)) {
    // Four controller messages per channel, sent once for each Play.
    for (int ch = 0; ch < 16; ++ch) {
      FOut->ShortMsg(ShortMessage(0xB0 | ch, 101, 0));
      FOut->ShortMsg(ShortMessage(0xB0 | ch, 100, 0));
      FOut->ShortMsg(ShortMessage(0xB0 | ch, 6, 2));
      FOut->ShortMsg(ShortMessage(0xB0 | ch, 38, 0));
    }
    FBendSent = true;
    return;
  }
  if (!FVolumesSent && since(VolumesAtMs)) {
    SendVolumes(now);
    FVolumesSent = true;
    return;
  }
  if (!FPansSent && since(PansAtMs)) {
    SendPans();
    FPansSent = true;
    return;
  }
  if (!since(SongAtMs)) return;

  const int64_t a = FTickStep + FTickRemainder;
  FTickPosition += static_cast<uint32_t>(a / FTempoDivisor);
  FTickRemainder = a % FTempoDivisor;
  // During a fade the volumes are resent at most every FadeStepMs.
  if (FFade.Fading() && static_cast<int32_t>(now - FLastVolumeTime) >= FadeStepMs) SendVolumes(now);
  for (;;) {
    if (FEventIndex >= FEvents.Count()) {
      // A marker at the last event's tick ends the song. With no marker FLoopTick stays 0, so a
      // song that runs past tick 0 wraps to its first event.
      if (FLoopTick >= FEndTick) break;
      FEventIndex = FLoopIndex;
      FLooped = true;
      // The position jumps to the target's tick and the remainder restarts from 0.
      FTickPosition = FEvents[FEventIndex].Time;
      FTickRemainder = 0;
    }
    const TMidiEvent& e = FEvents[FEventIndex];
    if (FTickPosition < e.Time) return;
    ++FEventIndex;
    if (!e.Data.empty() && e.Data[0] == 240) {
      // Only one system-exclusive message goes out per tick, and the events after it wait for the
      // next tick.
      SendSysEx(e.SysExIndex, now);
      return;
    }
    SendEvent(e);
  }
  // Reached only when the song ends without looping. The index stays at the end, so later ticks
  // send nothing.
  FLooped = true;
}

void TMidiPlayer::FadeIn(int ms) {
  Change([&] {
    FFade.FadeIn(ms, FServices.Now());
    if (FVolumesSent) SendVolumes(FServices.Now());
  });
}

// Unlike the wave and MP3 players, a fade out starts from the level reached.
void TMidiPlayer::FadeOut(int ms) {
  Change([&] {
    FFade.FadeOut(ms, FServices.Now(), FFade.FadeLevel);
    if (FVolumesSent) SendVolumes(FServices.Now());
  });
}

void TMidiPlayer::SetVolume(int value) {
  Change([&] {
    FMusicVolume = std::clamp(value, 0, 100);
    if (FVolumesSent) SendVolumes(FServices.Now());
  });
}

void TMidiPlayer::SetBalance(int value) {
  std::lock_guard lock(FLock);
  FBalance = std::clamp(value, 0, 100);
  if (FPansSent) SendPans();
}

void TMidiPlayer::SetTempo(int value) {
  Change([&] {
    FTempoPercent = std::clamp(value, 1, 10000);
    // Recomputes the divisor at the stored tempo. The carried remainder may now exceed it, which
    // NextWorkTick allows for.
    SetTempoMicros(FTempoMicros);
  });
}

bool TMidiPlayer::Playing() { return Locked(FPlaying); }
bool TMidiPlayer::Looped() { return Locked(FLooped); }
uint32_t TMidiPlayer::TickPosition() { return CaughtUp(FTickPosition); }
int TMidiPlayer::EventCount() {
  std::lock_guard lock(FLock);
  return FEvents.Count();
}
uint32_t TMidiPlayer::EndTick() { return Locked(FEndTick); }
uint32_t TMidiPlayer::LoopTick() { return Locked(FLoopTick); }
int TMidiPlayer::LoopIndex() { return Locked(FLoopIndex); }
int TMidiPlayer::Division() { return Locked(FDivision); }
int64_t TMidiPlayer::TickRemainder() { return CaughtUp(FTickRemainder); }
int TMidiPlayer::TempoDivisor() { return Locked(FTempoDivisor); }
uint32_t TMidiPlayer::TempoMicros() { return Locked(FTempoMicros); }
int TMidiPlayer::FadeLevel() { return Locked(FFade.FadeLevel); }

// ---------------------------------------------------------------------------

namespace {

// The sound bank is large (tens of MiB, tens of ms): it is loaded when the
// first song sends its first message that makes sound, not at start-up, so
// games without MIDI never pay for it.  Messages that only silence come
// before that and are dropped.
class TSynthMidiOut : public TMidiOut, public TMixSource {
 public:
  explicit TSynthMidiOut(TSoundMixer& mixer) : FMixer(mixer) { FMixer.AddSource(this); }
  ~TSynthMidiOut() override { FMixer.RemoveSource(this); }
  void ShortMsg(uint32_t message) override {
    // Silencing messages never load the synthesizer, and before it exists they are dropped.
    if (plat::MidiSynth* synth = Synth(!OnlySilences(message))) synth->ShortMsg(message);
  }
  void LongMsg(const uint8_t* data, size_t size) override {
    if (plat::MidiSynth* synth = Synth(true)) synth->LongMsg(data, size);
  }
  void Reset() override {
    // Reset never loads the synthesizer.
    if (plat::MidiSynth* synth = Synth(false)) synth->Reset();
  }
  void MixInto(float* mix, int frames) override {
    // The audio thread only reads FReady and never loads. The acquire pairs with the release
    // store, so it sees a fully built synthesizer.
    if (plat::MidiSynth* synth = FReady.load(std::memory_order_acquire)) synth->RenderAdd(mix, frames);
  }

 private:
  static bool OnlySilences(uint32_t message) {
    const uint32_t controller = (message >> 8) & 255;
    return (message & 0xF0) == 0xB0 && (controller == 64 || controller == 120 || controller == 121 || controller == 123);
  }
  plat::MidiSynth* Synth(bool load) {
    // call_once loads at most once. A failed load leaves FReady null, and every later message is
    // dropped.
    if (load)
      std::call_once(FLoadOnce, [this] {
        std::string error;
        FSynth = plat::CreateMidiSynth(TSoundMixer::OutputRate, error);
        if (FSynth)
          FReady.store(FSynth.get(), std::memory_order_release);
        else
          std::fprintf(stderr, "VELMOR: %s; MIDI music is silent.\n", error.c_str());
      });
    return FReady.load(std::memory_order_acquire);
  }

  TSoundMixer& FMixer;
  std::once_flag FLoadOnce;
  std::unique_ptr<plat::MidiSynth> FSynth;
  std::atomic<plat::MidiSynth*> FReady{nullptr};
};

}  // namespace

std::unique_ptr<TMidiOut> CreateSynthMidiOut(TSoundMixer& mixer) {
  // The EMidiError raised here lets InitMidi report the missing sound font and return false.
  if (plat::FindSoundFont().empty())
    throw EMidiError(MMSYSERR_NODRIVER_CODE, plat::FromUtf8(plat::NoSoundFontMessage()));
  return std::make_unique<TSynthMidiOut>(mixer);
}
