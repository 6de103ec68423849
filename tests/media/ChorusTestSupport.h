// Shared pieces of the audio tests: a hand-driven clock with its timers, a
// recording MIDI output, writers for small MIDI and wave files, and the
// build-folder place where generated media go.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "media/MidiPlay.h"
#include "media/SoundMixer.h"

namespace chorus_test {

// Stands in for the audio services with a clock that moves only when Advance runs or Time is
// written directly, so every timer firing and every mixer pull happens at a known millisecond.
class FakeServices : public TAudioServices {
 public:
  // Next is the absolute millisecond of the next firing and grows by Period each time it fires;
  // MainThread is stored but Advance fires both kinds alike.
  struct Timer {
    int Id;
    uint32_t Period;
    uint32_t Next;
    bool MainThread;
    std::function<void()> Callback;
  };
  uint32_t Time = 0;
  std::vector<Timer> Timers;
  uint64_t Calls = 0;  // callbacks run
  int NextId = 1;
  TSoundMixer* Mixer = nullptr;   // pulled 44.1 frames a millisecond when set
  std::vector<int16_t>* Capture = nullptr;
  // Carries the fractional frame left over between milliseconds: at 44.1 frames a millisecond,
  // nine milliseconds pull 44 frames each and every tenth pulls 45, so ten milliseconds give
  // exactly 441.
  double PullDebt = 0;
  std::vector<int16_t> PullBuffer;

  uint32_t Now() override { return Time; }
  int StartPeriodicTimer(uint32_t ms, std::function<void()> cb) override { return Add(ms, false, std::move(cb)); }
  int StartMainThreadTimer(uint32_t ms, std::function<void()> cb) override { return Add(ms, true, std::move(cb)); }
  // Kept unless IgnoreDelays: then every timer calls back every period.
  bool IgnoreDelays = false;
  // A period count of 0 counts as 1; with Period 10 and periods 3 at Time 100 the timer next fires
  // at 130. An unknown id changes nothing.
  void DelayTimer(int id, uint32_t periods) override {
    for (Timer& t : Timers)
      if (t.Id == id && !IgnoreDelays) t.Next = Time + t.Period * std::max<uint32_t>(periods, 1);
  }
  void StopTimer(int id) override {
    // Removes every timer with that id; an unknown id is a no-op.
    std::erase_if(Timers, [id](const Timer& t) { return t.Id == id; });
  }
  // Ids start at 1 and only grow, so a stopped id is never handed out again; the first firing is
  // one period from now.
  int Add(uint32_t ms, bool main, std::function<void()> cb) {
    Timers.push_back({NextId, ms, Time + ms, main, std::move(cb)});
    return NextId++;
  }
  // Moves the clock one millisecond at a time, firing due timers and pulling
  // the mixer as a real device would.
  void Advance(uint32_t ms) {
    for (uint32_t i = 0; i < ms; ++i) {
      ++Time;
      for (size_t k = 0; k < Timers.size(); ++k) {
        // The signed difference keeps the test right across uint32 wraparound. Next moves one
        // period per firing, so a timer overdue by many periods (Time jumped ahead) fires once per
        // millisecond until it catches up rather than all at once.
        if (static_cast<int32_t>(Time - Timers[k].Next) >= 0) {
          Timers[k].Next += Timers[k].Period;
          ++Calls;
          // Copied first because the callback may start or stop timers, which can reallocate or
          // shrink Timers and leave Timers[k] dangling.
          auto cb = Timers[k].Callback;
          cb();
        }
      }
      if (Mixer) {
        PullDebt += TSoundMixer::OutputRate / 1000.0;
        const int n = static_cast<int>(PullDebt);
        PullDebt -= n;
        // Two samples per frame: the mixer's output is interleaved stereo.
        PullBuffer.resize(static_cast<size_t>(n) * 2);
        Mixer->Pull(PullBuffer.data(), n);
        if (Capture) Capture->insert(Capture->end(), PullBuffer.begin(), PullBuffer.end());
      }
    }
  }
};

struct Sent {
  // The fake clock's millisecond when the message went out.
  uint32_t Time;
  uint32_t Message;             // 0 for a long message
  std::vector<uint8_t> Long;
};

// Logs every message with the clock's current time; the clock and the log are held by reference
// and must outlive this output.
class RecordingMidiOut : public TMidiOut {
 public:
  explicit RecordingMidiOut(FakeServices& clock, std::vector<Sent>& log) : FClock(clock), FLog(log) {}
  void ShortMsg(uint32_t m) override { FLog.push_back({FClock.Time, m, {}}); }
  void LongMsg(const uint8_t* d, size_t n) override { FLog.push_back({FClock.Time, 0, std::vector<uint8_t>(d, d + n)}); }
  void Reset() override {}

 private:
  FakeServices& FClock;
  std::vector<Sent>& FLog;
};

inline uint32_t Cc(int ch, int controller, int value) {
  // Packs a controller change as a short message, status in the low byte: Cc(0, 7, 100) gives
  // 0x6407B0.
  return static_cast<uint32_t>(0xB0 | ch) | controller << 8 | value << 16;
}

// --- MIDI file writer --------------------------------------------------------
inline void PutVarLen(std::vector<uint8_t>& out, uint32_t v) {
  uint8_t tmp[5];
  int n = 0;
  // The low 7 bits go first without the continuation bit, higher groups with bit 7 set, then all
  // are written in reverse so the most significant comes first: 480 becomes 0x83 0x60.
  tmp[n++] = v & 127;
  while (v >>= 7) tmp[n++] = static_cast<uint8_t>((v & 127) | 128);
  while (n) out.push_back(tmp[--n]);
}
inline void PutBe32(std::vector<uint8_t>& out, uint32_t v) {
  for (int s = 24; s >= 0; s -= 8) out.push_back(static_cast<uint8_t>(v >> s));
}
struct TrackEvent {
  uint32_t Delta;
  std::vector<uint8_t> Bytes;
};
// The chunk length counts the body only; no end-of-track is added, so callers put one in the
// events when they want it.
inline std::vector<uint8_t> Track(const std::vector<TrackEvent>& events) {
  std::vector<uint8_t> body;
  for (const auto& e : events) {
    PutVarLen(body, e.Delta);
    body.insert(body.end(), e.Bytes.begin(), e.Bytes.end());
  }
  std::vector<uint8_t> out = {'M', 'T', 'r', 'k'};
  PutBe32(out, static_cast<uint32_t>(body.size()));
  out.insert(out.end(), body.begin(), body.end());
  return out;
}
inline std::vector<uint8_t> MidiFile(int division, const std::vector<std::vector<uint8_t>>& tracks) {
  // Header of length 6, format 1; the track count and division follow as big-endian 16-bit values.
  std::vector<uint8_t> out = {'M', 'T', 'h', 'd', 0, 0, 0, 6, 0, 1};
  out.push_back(static_cast<uint8_t>(tracks.size() >> 8));
  out.push_back(static_cast<uint8_t>(tracks.size()));
  out.push_back(static_cast<uint8_t>(division >> 8));
  out.push_back(static_cast<uint8_t>(division));
  for (const auto& t : tracks) out.insert(out.end(), t.begin(), t.end());
  return out;
}

// --- wave file writer --------------------------------------------------------
inline void PutLe16(std::vector<uint8_t>& o, uint16_t v) {
  o.push_back(v & 255);
  o.push_back(v >> 8);
}
inline void PutLe32(std::vector<uint8_t>& o, uint32_t v) {
  for (int s = 0; s < 32; s += 8) o.push_back(static_cast<uint8_t>(v >> s));
}
inline void PutChunk(std::vector<uint8_t>& o, const char* id, const std::vector<uint8_t>& data) {
  for (int i = 0; i < 4; ++i) o.push_back(static_cast<uint8_t>(id[i]));
  PutLe32(o, static_cast<uint32_t>(data.size()));
  o.insert(o.end(), data.begin(), data.end());
}
inline std::vector<uint8_t> FmtChunk(int tag, int channels, int rate, int bits, int blockAlign) {
  std::vector<uint8_t> f;
  PutLe16(f, static_cast<uint16_t>(tag));
  PutLe16(f, static_cast<uint16_t>(channels));
  PutLe32(f, static_cast<uint32_t>(rate));
  // The byte rate is rate times block align, e.g. 22050 x 2 = 44100 for mono 16-bit.
  PutLe32(f, static_cast<uint32_t>(rate * blockAlign));
  PutLe16(f, static_cast<uint16_t>(blockAlign));
  PutLe16(f, static_cast<uint16_t>(bits));
  return f;
}
// The form type is always WAVE; the RIFF size counts it and every chunk.
inline std::vector<uint8_t> Riff(const std::vector<std::vector<uint8_t>>& chunks) {
  std::vector<uint8_t> body = {'W', 'A', 'V', 'E'};
  for (const auto& c : chunks) body.insert(body.end(), c.begin(), c.end());
  std::vector<uint8_t> out = {'R', 'I', 'F', 'F'};
  PutLe32(out, static_cast<uint32_t>(body.size()));
  out.insert(out.end(), body.begin(), body.end());
  return out;
}
inline std::vector<uint8_t> Chunk(const char* id, const std::vector<uint8_t>& data) {
  std::vector<uint8_t> o;
  PutChunk(o, id, data);
  return o;
}
// 16-bit PCM from samples.
inline std::vector<uint8_t> Pcm16Wave(int channels, int rate, const std::vector<int16_t>& samples) {
  std::vector<uint8_t> data;
  for (int16_t s : samples) PutLe16(data, static_cast<uint16_t>(s));
  // Format tag 1 is integer PCM, and each channel adds two bytes to a block.
  return Riff({Chunk("fmt ", FmtChunk(1, channels, rate, 16, 2 * channels)), Chunk("data", data)});
}
inline std::vector<int16_t> Sine(double hz, int rate, double seconds, double amplitude, int channels = 1) {
  std::vector<int16_t> s;
  // n counts frames; each frame repeats the same value on every channel, so Sine(440, 22050, 1.0,
  // 3000) gives 22050 samples.
  const int n = static_cast<int>(rate * seconds);
  for (int i = 0; i < n; ++i)
    for (int c = 0; c < channels; ++c)
      s.push_back(static_cast<int16_t>(std::lrint(amplitude * std::sin(2 * M_PI * hz * i / rate))));
  return s;
}

inline void WriteFile(const std::filesystem::path& p, const std::vector<uint8_t>& bytes) {
  // Missing folders are made; an existing file is overwritten.
  std::filesystem::create_directories(p.parent_path());
  std::ofstream(p, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                           static_cast<std::streamsize>(bytes.size()));
}
inline std::vector<uint8_t> ReadFile(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  return std::vector<uint8_t>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// Generated media live in the build folder, never in the repository.
inline std::filesystem::path MediaDir() {
  std::filesystem::path p = std::filesystem::path(VELMOR_BINARY_DIR) / "testmedia";
  std::filesystem::create_directories(p);
  return p;
}
// True only when the command exits with status 0; its output is thrown away.
inline bool Shell(const std::string& command) { return std::system((command + " >/dev/null 2>&1").c_str()) == 0; }

// RMS of interleaved stereo frames [from, to).
inline double Rms(const std::vector<int16_t>& s, size_t fromFrame, size_t toFrame) {
  double sum = 0;
  size_t n = 0;
  // Frame indices are doubled to sample indices and clipped to the vector's end; n counts only the
  // samples read, so an empty range gives 0.
  for (size_t i = fromFrame * 2; i < toFrame * 2 && i < s.size(); ++i, ++n) sum += double(s[i]) * s[i];
  return n ? std::sqrt(sum / n) : 0.0;
}

}  // namespace chorus_test
