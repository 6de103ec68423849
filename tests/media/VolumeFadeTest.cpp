// The fade the wave, MP3 and MIDI players share, run through all three on
// one clock: the same steps give the same levels, except where the MIDI
// player's fade out starts from the level reached and a fade started while
// one runs, which the wave and MP3 players ignore and MIDI takes.
#include "media/VolumeFade.h"

#include <gtest/gtest.h>

#include "media/MP3Player.h"
#include "media/MidiPlay.h"
#include "media/WavePlayer.h"
#include "tests/media/ChorusTestSupport.h"

using namespace chorus_test;

namespace {

struct ThreePlayers {
  FakeServices Clock;
  TSoundMixer Mixer;
  std::vector<Sent> Log;
  TWavePlayer Wave{Mixer, Clock, true};
  TMP3Player Mp3{Mixer, Clock};
  TMidiPlayer Midi{std::make_unique<RecordingMidiOut>(Clock, Log), Clock};

  ThreePlayers() {
    const auto tone = MediaDir() / "fade.wav";
    WriteFile(tone, Pcm16Wave(1, 8000, Sine(400, 8000, 0.5, 1000)));
    Wave.MusicBuffer().LoadFromFile(tone.string());
    Wave.MusicBuffer().Play(100, 100, 50, true);
    const auto song = MidiFile(480, {Track({{0, {0x90, 60, 100}}, {96000, {0xFF, 0x2F, 0}}})});
    Midi.LoadFromMemory(song.data(), song.size());
    Midi.Play();
    Clock.Advance(200);  // past the MIDI start-up, on a step of every timer
  }
  void FadeIn(int ms) {
    Wave.MusicBuffer().FadeIn(ms);
    Mp3.FadeIn(ms);
    Midi.FadeIn(ms);
  }
  void FadeOut(int ms) {
    Wave.MusicBuffer().FadeOut(ms);
    Mp3.FadeOut(ms);
    Midi.FadeOut(ms);
  }
  std::array<int, 3> Levels() { return {Wave.MusicBuffer().State(0).Fade.FadeLevel, Mp3.FadeLevel(), Midi.FadeLevel()}; }
};

}  // namespace

// One fade gives the three players the same levels; a fade started over a
// running one does not: the wave and MP3 players ignore a fade in while one
// runs (a fade out likewise) and fade out from full level, while MIDI takes
// every fade and fades out from the level reached.
TEST(VolumeFade, OneFadeRunsAlikeAFadeOverAnotherDoesNot) {
  struct Step {
    char Op;  // 'i' fade in, 'o' fade out, 'w' wait
    int Ms;
  };
  struct Case {
    const char* Name;
    std::vector<Step> Steps;
    std::array<int, 3> Levels;  // wave, MP3, MIDI
  };
  const Case cases[] = {
      {"fade in halfway", {{'i', 1000}, {'w', 500}}, {50, 50, 50}},
      {"fade in arrived", {{'i', 1000}, {'w', 1200}}, {100, 100, 100}},
      {"fade out halfway", {{'o', 1000}, {'w', 500}}, {50, 50, 50}},
      {"fade out arrived", {{'o', 1000}, {'w', 1200}}, {0, 0, 0}},
      {"0 ms fade out", {{'o', 0}}, {0, 0, 0}},
      {"0 ms fade in", {{'o', 0}, {'i', 0}}, {100, 100, 100}},
      {"fade out during a fade in", {{'i', 1000}, {'w', 300}, {'o', 1000}, {'w', 200}}, {80, 80, 10}},
      {"second fade out", {{'o', 1000}, {'w', 500}, {'o', 200}, {'w', 100}}, {40, 40, 0}},
      {"second fade in", {{'i', 1000}, {'w', 500}, {'i', 200}, {'w', 100}}, {60, 60, 50}},
      {"negative fade out", {{'o', -100}, {'w', 500}}, {100, 100, 100}},
      {"negative fade in", {{'i', -100}, {'w', 500}}, {0, 0, 0}},
  };
  for (const Case& c : cases) {
    ThreePlayers p;
    for (const Step& s : c.Steps) {
      if (s.Op == 'i') p.FadeIn(s.Ms);
      if (s.Op == 'o') p.FadeOut(s.Ms);
      if (s.Op == 'w') p.Clock.Advance(static_cast<uint32_t>(s.Ms));
    }
    EXPECT_EQ(p.Levels(), c.Levels) << c.Name;
  }
}

TEST(VolumeFade, WaveAndMp3VolumeInHundredthsOfADecibel) {
  const struct {
    int Volume, Level, MB;
  } cases[] = {{100, 100, 0}, {1, 100, -3465}, {100, 50, -1750}, {0, 100, -10000}, {100, 0, -10000}, {50, 50, -2625}};
  for (const auto& c : cases) EXPECT_EQ(FadedVolumeMB(c.Volume, c.Level), c.MB) << c.Volume << " " << c.Level;
}
