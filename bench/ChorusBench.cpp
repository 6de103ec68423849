// The audio path of one running game: 16 sound voices, the MIDI synthesizer
// playing a busy song and MP3 music, mixed for 10 seconds of audio.  The
// counter "x_realtime" is seconds of audio made per second of work.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "media/MP3Player.h"
#include "media/MidiPlay.h"
#include "media/SoundMixer.h"
#include "media/WavePlayer.h"

namespace {

// Time moves only when the benchmark bumps Time. The periodic callback is kept in Tick so the loop
// can fire it by hand; the other timers get fixed handles and do nothing.
class BenchClock : public TAudioServices {
 public:
  uint32_t Time = 0;
  std::function<void()> Tick;
  uint32_t Now() override { return Time; }
  // A later registration replaces the earlier callback, and Tick must be set before the loop calls
  // it.
  int StartPeriodicTimer(uint32_t, std::function<void()> cb) override {
    Tick = std::move(cb);
    return 1;
  }
  void DelayTimer(int, uint32_t) override {}
  int StartMainThreadTimer(uint32_t, std::function<void()>) override { return 2; }
  void StopTimer(int) override {}
};

// Appends the low n bytes of v, least significant first; Le(s, 0x12345678, 2) appends 0x78, 0x34.
void Le(std::string& s, uint32_t v, int n) {
  for (int i = 0; i < n; ++i) s.push_back(static_cast<char>(v >> (8 * i)));
}

// A mono 16-bit PCM WAV file held in a string: a sine of amplitude 3000 at `hz`.
std::string ToneWave(double hz, int rate, double seconds) {
  std::string data;
  for (int i = 0; i < static_cast<int>(rate * seconds); ++i)
    Le(data, static_cast<uint16_t>(static_cast<int16_t>(3000 * std::sin(2 * M_PI * hz * i / rate))), 2);
  std::string f = "RIFF";
  // The RIFF size is the 36 header bytes after this field plus the data; 1 s at 22050 Hz gives
  // 44100 + 36 = 44136.
  Le(f, static_cast<uint32_t>(36 + data.size()), 4);
  f += "WAVEfmt ";
  // Format chunk: length 16, PCM (1), one channel, rate, byte rate rate * 2, block align 2, and 16
  // bits per sample.
  Le(f, 16, 4);
  Le(f, 1, 2);
  Le(f, 1, 2);
  Le(f, rate, 4);
  Le(f, rate * 2, 4);
  Le(f, 2, 2);
  Le(f, 16, 2);
  f += "data";
  Le(f, static_cast<uint32_t>(data.size()), 4);
  return f + data;
}

// Eight channels of chords, a note on every eighth of a beat.
std::vector<uint8_t> BusySong() {
  std::vector<uint8_t> body;
  // Writes a MIDI variable-length number, seven bits per byte, high bit set on all but the last.
  // For example, 200 becomes 0x81 0x48 and 48 becomes 0x30.
  auto var = [&](uint32_t v) {
    uint8_t t[4];
    int n = 0;
    t[n++] = v & 127;
    while (v >>= 7) t[n++] = static_cast<uint8_t>((v & 127) | 128);
    while (n) body.push_back(t[--n]);
  };
  // At delta 0, each of the eight channels gets program ch * 8.
  for (int ch = 0; ch < 8; ++ch) {
    var(0);
    body.insert(body.end(), {static_cast<uint8_t>(0xC0 | ch), static_cast<uint8_t>(ch * 8)});
  }
  for (int step = 0; step < 400; ++step) {
    for (int ch = 0; ch < 8; ++ch) {
      // Only channel 0's note-on waits, 48 ticks, which is half of the 96 ticks per quarter set in
      // the header.
      var(ch == 0 ? 48 : 0);
      // The pitch stays in 48..83; step 1 on channel 2 gives 48 + 19 = 67.
      body.insert(body.end(), {static_cast<uint8_t>(0x90 | ch), static_cast<uint8_t>(48 + (step * 5 + ch * 7) % 36), 90});
    }
    for (int ch = 0; ch < 8; ++ch) {
      var(0);
      body.insert(body.end(), {static_cast<uint8_t>(0x80 | ch), static_cast<uint8_t>(48 + (step * 5 + ch * 7) % 36), 0});
    }
  }
  var(0);
  body.insert(body.end(), {0xFF, 0x2F, 0});
  // Format 0, one track, division 96, followed by the track chunk tag.
  std::vector<uint8_t> f = {'M', 'T', 'h', 'd', 0, 0, 0, 6, 0, 0, 0, 1, 0, 96, 'M', 'T', 'r', 'k'};
  // The track length is written big-endian in four bytes.
  for (int s = 24; s >= 0; s -= 8) f.push_back(static_cast<uint8_t>(body.size() >> s));
  f.insert(f.end(), body.begin(), body.end());
  return f;
}

void BM_MixVoicesMidiAndMp3(benchmark::State& state) {
  // The tones and the MP3 are written to a velmor-bench folder under the temporary directory.
  const auto dir = std::filesystem::temp_directory_path() / "velmor-bench";
  std::filesystem::create_directories(dir);
  TSoundMixer mixer;
  BenchClock clock;
  TWavePlayer wave(mixer, clock, true);
  wave.SetSoundCount(16);
  for (int i = 0; i < 16; ++i) {
    const auto path = dir / ("tone" + std::to_string(i) + ".wav");
    // Slot i plays 220 + 40 * i Hz (slot 15 is 820 Hz); odd slots are at 22050 Hz and even slots
    // at 44100 Hz.
    std::ofstream(path, std::ios::binary) << ToneWave(220 + 40 * i, i % 2 ? 22050 : 44100, 1.0);
    wave.Sound(i).LoadFromFile(path.string());
  }
  std::unique_ptr<TMidiPlayer> midi;
  // If the synthesizer cannot be made, the benchmark is skipped with its message.
  try {
    midi = std::make_unique<TMidiPlayer>(CreateSynthMidiOut(mixer), clock);
  } catch (const std::exception& e) {
    state.SkipWithError(e.what());
    return;
  }
  const auto song = BusySong();
  midi->LoadFromMemory(song.data(), song.size());
  TMP3Player mp3(mixer, clock);
  const auto mp3Path = dir / "music.mp3";
  const auto mp3Wave = dir / "music.wav";
  std::ofstream(mp3Wave, std::ios::binary) << ToneWave(330, 44100, 3.0);
  // Needs the lame encoder on the path to turn the 3 s, 330 Hz WAV into the MP3; if lame fails,
  // the benchmark is skipped.
  if (std::system(("lame --quiet " + mp3Wave.string() + " " + mp3Path.string()).c_str()) != 0) {
    state.SkipWithError("lame is needed to make the MP3");
    return;
  }
  // Room for 441 pairs of samples, which is 10 ms at 44.1 kHz.
  std::vector<int16_t> out(441 * 2);
  for (auto _ : state) {
    // MIDI and MP3 restart at the top of each iteration so every iteration mixes the same 10 s.
    midi->Play();
    midi->SetVolume(100);
    mp3.Play(mp3Path.string());
    mp3.SetVolume(80);
    mp3.FadeIn(0);
    // Each simulated millisecond advances the clock by one and fires the periodic callback once.
    for (int ms = 0; ms < 10000; ++ms) {
      ++clock.Time;
      clock.Tick();
      // Sixteen voices sound all the time: each slot replays its 1 s sound
      // every second, at its own pan.
      if (ms % 1000 == 0)
        for (int i = 0; i < 16; ++i) wave.Sound(i).Play(60, 100, (i * 7) % 101, false);
      // Pulling every tenth millisecond gives 1000 pulls of 441, so 441 000 frames, or 10 s at
      // 44.1 kHz.
      if (ms % 10 == 9) mixer.Pull(out.data(), 441);
    }
    benchmark::DoNotOptimize(out.data());
  }
  // Each iteration makes 10 s of audio, and kIsRate divides that by the elapsed time.
  state.counters["x_realtime"] = benchmark::Counter(10.0 * static_cast<double>(state.iterations()),
                                                     benchmark::Counter::kIsRate);
}
// The iteration count is fixed at three because each iteration mixes ten seconds of audio.
BENCHMARK(BM_MixVoicesMidiAndMp3)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace
