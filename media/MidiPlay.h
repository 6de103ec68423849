// Standard MIDI files played by our own sequencer: the tracks are merged
// into one time-ordered list at load; a 1 ms timer advances the tick
// position at the song's tempo and sends the events that are due to the
// MIDI output, with the start-up messages, the loop marker (controller 111)
// and the player's own volume, fade and balance.  The timer sleeps through
// the ticks that would only move the position.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "media/SoundMixer.h"
#include "media/VolumeFade.h"

// Where the messages go: the General MIDI synthesizer, or a recorder in tests.
class TMidiOut {
 public:
  virtual ~TMidiOut() = default;
  // status in the low byte, data bytes in the next two
  virtual void ShortMsg(uint32_t message) = 0;
  // a whole system-exclusive message, 240 ... 247
  virtual void LongMsg(const uint8_t* data, size_t size) = 0;
  virtual void Reset() = 0;
};

// The synthesizer of the platform, rendered into the mixer.  Raises
// EMidiError when no synthesizer can be started.
std::unique_ptr<TMidiOut> CreateSynthMidiOut(TSoundMixer& mixer);

struct TMidiEvent {
  uint32_t Time = 0;
  uint32_t Message = 0;  // 0 for meta and system-exclusive events
  uint32_t Tempo = 0;
  int SysExIndex = -1;
  std::vector<uint8_t> Data;  // meta: 255, type, data; SysEx: status, data
};

class TMidiEventList {
 public:
  static constexpr int Limit = 100000;
  // False (and nothing stored) once Limit events are held.
  bool Add(TMidiEvent event);
  const TMidiEvent* Items(int n) const;
  int Count() const { return static_cast<int>(FItems.size()); }
  void Clear() { FItems.clear(); }
  const TMidiEvent& operator[](int n) const { return FItems[n]; }

 private:
  std::vector<TMidiEvent> FItems;
};

// The TempoDivisor for a tempo and a percentage (see the .cpp).
int ComputeTempoDivisor(uint32_t tempoMicros, int tempoPercent);

class TMidiPlayer {
 public:
  static constexpr uint32_t PeriodMs = 1;

  // Uses `out` for the messages; starts the 1 ms timer of `services`.
  TMidiPlayer(std::unique_ptr<TMidiOut> out, TAudioServices& services);
  ~TMidiPlayer();
  TMidiPlayer(const TMidiPlayer&) = delete;
  TMidiPlayer& operator=(const TMidiPlayer&) = delete;

  void LoadFromFile(const std::string& fileName);
  void LoadFromMemory(const uint8_t* data, size_t size);
  void Play();
  void Stop();
  void FadeIn(int ms);
  void FadeOut(int ms);
  void SetBalance(int value);
  void SetVolume(int value);
  void SetTempo(int value);

  bool Playing();
  bool Looped();
  uint32_t TickPosition();

  // The timer's work: the ticks due up to now, then the sleep until the
  // next tick that sends something.  Calling it every period works as well.
  void Tick();

  // For tests and the bench.
  int EventCount();
  uint32_t EndTick();
  uint32_t LoopTick();
  int LoopIndex();
  int Division();
  int TempoDivisor();
  int64_t TickRemainder();
  uint32_t TempoMicros();
  int FadeLevel();
  const std::string& FileName() const { return FFileName; }

 private:
  // Stopped, no song and no name.
  void Unload();
  void Parse(const uint8_t* data, size_t size);
  void SendVolumes(uint32_t now);
  void SendPans();
  void SendEvent(const TMidiEvent& e);
  void SendSysEx(int n, uint32_t now);
  void SetTempoMicros(uint32_t micros);
  void StopLocked();
  void TickAt(uint32_t now);
  void RunTicks(uint32_t now, bool work);
  // Runs the ticks the timer slept through, up to now, before the main
  // thread reads or changes what they move.
  void CatchUp();
  void Skip(uint32_t ticks);
  uint32_t NextWorkTick();
  void PlanWake(uint32_t now);
  // A copy of one field, read under the lock the tick takes.
  template <typename T>
  T Locked(const T& field) {
    std::lock_guard lock(FLock);
    return field;
  }
  // The same for a field the slept-through ticks move: they run first.
  template <typename T>
  T CaughtUp(const T& field) {
    std::lock_guard lock(FLock);
    CatchUp();
    return field;
  }
  // A change from the main thread, between the ticks slept through up to
  // now and a new plan for the timer's sleep.
  template <typename F>
  void Change(F&& change) {
    std::lock_guard lock(FLock);
    CatchUp();
    change();
    PlanWake(FServices.Now());
  }

  // Longest sleep of the timer, in ticks; bounds the arithmetic of a skip.
  static constexpr uint32_t MaxSleep = 1000;
  static constexpr int32_t MaxLateMs = 50;
  // After Play: the reset, the bend range, the volumes and the pans go out
  // one at a time, then the song starts.  A fade sends the volumes each step.
  static constexpr int32_t ResetAtMs = 50, BendAtMs = 100, VolumesAtMs = 120, PansAtMs = 130, SongAtMs = 141;
  static constexpr int32_t FadeStepMs = 100;

  std::recursive_mutex FLock;
  std::unique_ptr<TMidiOut> FOut;
  TAudioServices& FServices;
  std::string FFileName;
  int FDivision = 0;
  uint32_t FEndTick = 0, FLoopTick = 0;
  int FLoopIndex = 0;
  int FTimer = 0;
  int64_t FTickStep = 0;
  uint32_t FTempoMicros = 500000;
  int FTempoDivisor = 500000;
  std::array<int, 16> FChannelVolume{};
  std::array<int, 16> FChannelPan{};
  int FEventIndex = 0;
  uint32_t FTickPosition = 0;
  int64_t FTickRemainder = 0;
  int FBalance = 50, FMusicVolume = 100, FTempoPercent = 100;
  TVolumeFade FFade;
  bool FResetSent = false, FResetConfirmed = false, FBendSent = false, FVolumesSent = false, FPansSent = false;
  uint32_t FLastVolumeTime = 0, FPlayStartTime = 0;
  bool FPlaying = false, FLooped = false;
  uint32_t FTickTime = 0;  // the last tick run, in the clock's milliseconds
  uint32_t FWakeTime = 0;  // when the timer was asked to call next
  TMidiEventList FEvents;
  std::vector<std::vector<uint8_t>> FSysEx;
};
