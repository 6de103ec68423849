/*
 * Drives the wave decoder and the wave player against files built byte by byte in the test, with
 * the sound card replaced by the test mixer and a fake clock that also captures the mixed output.
 * DecodeWaveFile is checked on its own for refused and accepted RIFF layouts, for Microsoft ADPCM
 * saturation, and for agreement with sox. WaveFixture loads files into a player's buffers and
 * reads back each voice's mixer settings, its fade state and the captured stereo samples. SetUp
 * points the clock at the mixer and at the capture vector before it builds the player, so each
 * Advance both steps the timers and fills Out.
 */
#include "media/WavePlayer.h"

#include <gtest/gtest.h>

#include "media/NimbusErrors.h"
#include "tests/media/ChorusTestSupport.h"
#include "tests/support/Bytes.h"

using namespace chorus_test;

namespace {

// Packs signed samples as little-endian 16-bit words, the byte layout of a 16-bit PCM data chunk;
// the cast keeps the two's-complement bits of negative values.
std::vector<uint8_t> Data16(const std::vector<int16_t>& s) {
  std::vector<uint8_t> d;
  for (int16_t x : s) PutLe16(d, static_cast<uint16_t>(x));
  return d;
}

// Out holds interleaved stereo frames, left at even indices and right at odd ones, which
// ChannelRms walks by frame index.
struct WaveFixture : ::testing::Test {
  FakeServices Clock;
  TSoundMixer Mixer;
  std::vector<int16_t> Out;
  std::unique_ptr<TWavePlayer> Player;
  void SetUp() override {
    Clock.Mixer = &Mixer;
    Clock.Capture = &Out;
    Player = std::make_unique<TWavePlayer>(Mixer, Clock, true);
    // Two sound slots, so tests can use Sound(0) and Sound(1) next to the music buffer.
    Player->SetSoundCount(2);
  }
  std::string Write(const char* name, const std::vector<uint8_t>& bytes) {
    const auto p = MediaDir() / name;
    WriteFile(p, bytes);
    return p.string();
  }
  // Root mean square of one channel over frames [from, to), so a sine of amplitude A gives about A
  // divided by the square root of two.
  double ChannelRms(int ch, size_t from, size_t to) {
    double sum = 0;
    for (size_t i = from; i < to; ++i) sum += double(Out[2 * i + ch]) * Out[2 * i + ch];
    return std::sqrt(sum / double(to - from));
  }
  // An ASSERT inside a void helper ends only this helper, not the test, so a failed lookup leaves
  // vol, pan and freq as they were.
  void Settings(int id, int& vol, int& pan, int& freq) { ASSERT_TRUE(Mixer.Settings(id, vol, pan, freq)); }
};

// A mono Microsoft ADPCM file of one block: one coefficient pair, the block
// header's step and two samples, then `nibbles` bytes of two nibbles each.
std::vector<uint8_t> AdpcmWave(int16_t coef1, int16_t coef2, int16_t delta, int16_t sample, uint8_t nibbles,
                               int bytes) {
  // Format tag 2 with 4 bits a sample; the block align of 7 + bytes is the mono block header (one
  // predictor byte, then the step and two samples of two bytes each) plus the nibble bytes.
  auto fmt = FmtChunk(2, 1, 22050, 4, 7 + bytes);
  // Extra format bytes: their size 6, samples per block (two header samples plus two per nibble
  // byte, so 2002 for 1000 bytes), one coefficient pair, then the pair itself.
  for (uint16_t v : {uint16_t(6), uint16_t(2 + 2 * bytes), uint16_t(1), uint16_t(coef1), uint16_t(coef2)})
    PutLe16(fmt, v);
  // Predictor index 0 picks the only coefficient pair.
  std::vector<uint8_t> block = {0};
  // Both header samples get the same value, so prediction starts from a flat history.
  for (int16_t v : {delta, sample, sample}) PutLe16(block, static_cast<uint16_t>(v));
  block.insert(block.end(), static_cast<size_t>(bytes), nibbles);
  return Riff({Chunk("fmt ", fmt), Chunk("data", block)});
}

}  // namespace

// Each malformed file must throw EInvalidWaveFile with exactly this message; a decode that returns
// is reported by the case's name.
TEST(WaveDecode, RefusedFiles) {
  const auto good = Data16({1, 2, 3, 4});
  struct Case {
    const char* Name;
    std::vector<uint8_t> File;
  };
  // The short fmt chunk has 8 bytes, fewer than the 16 the PCM fields need; in the last case the
  // LIST size claims far more than the two bytes that follow it.
  std::vector<Case> cases = {
      {"not RIFF", B({'R', 'I', 'F', 'X', 0, 0, 0, 0, 'W', 'A', 'V', 'E'})},
      {"not WAVE", B({'R', 'I', 'F', 'F', 0, 0, 0, 0, 'A', 'V', 'I', ' '})},
      {"short fmt", Riff({Chunk("fmt ", B({1, 0, 1, 0, 0x22, 0x56, 0, 0})), Chunk("data", good)})},
      {"zero rate", Riff({Chunk("fmt ", FmtChunk(1, 1, 0, 16, 2)), Chunk("data", good)})},
      {"zero channels", Riff({Chunk("fmt ", FmtChunk(1, 0, 22050, 16, 2)), Chunk("data", good)})},
      {"float", Riff({Chunk("fmt ", FmtChunk(3, 1, 22050, 32, 4)), Chunk("data", good)})},
      {"mp3 in RIFF", Riff({Chunk("fmt ", FmtChunk(0x55, 1, 22050, 0, 1)), Chunk("data", good)})},
      {"IMA ADPCM", Riff({Chunk("fmt ", FmtChunk(0x11, 1, 22050, 4, 256)), Chunk("data", good)})},
      {"no data", Riff({Chunk("fmt ", FmtChunk(1, 1, 22050, 16, 2))})},
      {"no fmt", Riff({Chunk("data", good)})},
      {"chunk past the end", Riff({B({'L', 'I', 'S', 'T', 0xFF, 0xFF, 0, 0, 1, 2})})},
  };
  for (const Case& c : cases) {
    TWaveFormat f;
    try {
      DecodeWaveFile(c.File.data(), c.File.size(), f);
      ADD_FAILURE() << c.Name << " decoded";
    } catch (const EInvalidWaveFile& e) {
      EXPECT_STREQ(e.what(), "Invalid wave file") << c.Name;
    }
  }
  // 24-bit PCM is a wave file the sound card refuses.
  auto deep = Riff({Chunk("fmt ", FmtChunk(1, 1, 22050, 24, 3)), Chunk("data", B({1, 2, 3, 4, 5, 6}))});
  TWaveFormat f;
  EXPECT_THROW(DecodeWaveFile(deep.data(), deep.size(), f), EDirectSoundError);
}

TEST(WaveDecode, AcceptedLayouts) {
  TWaveFormat f;
  // Odd chunks before "fmt " and before "data", with their pad byte and
  // without (as some writers leave them).
  const auto odd = Chunk("LIST", B({'I', 'N', 'F', 'O', 'x'}));
  // One trailing byte gives this fmt chunk an odd size, so the pad handling is exercised after fmt
  // as well.
  auto oddFmt = FmtChunk(1, 2, 11025, 16, 4);
  oddFmt.push_back(0);
  // 32 bytes starting with 0: one byte on, "data" reads as a header "ata "
  // that fits in the file.
  const std::vector<int16_t> wave = {0, 100, -100, 200, -200, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11};
  const auto samples = Chunk("data", Data16(wave));
  const auto fmt = Chunk("fmt ", FmtChunk(1, 2, 11025, 16, 4));
  const auto junk = Chunk("junk", B({1, 2, 3, 4}));
  // Each layout runs once with a pad byte after the odd chunk and once without one.
  for (const std::vector<uint8_t>& pad : {B({0}), B({})}) {
    int layout = 0;
    for (const auto& file : {Riff({odd, pad, fmt, samples}), Riff({fmt, odd, pad, samples}),
                             Riff({Chunk("fmt ", oddFmt), pad, samples}), Riff({fmt, odd, pad, junk, samples})}) {
      ++layout;
      std::shared_ptr<TPcmData> pcm;
      ASSERT_NO_THROW(pcm = DecodeWaveFile(file.data(), file.size(), f)) << "pad " << pad.size() << " layout " << layout;
      EXPECT_EQ(pcm->Channels, 2);
      EXPECT_EQ(pcm->Samples, wave) << "pad " << pad.size() << " layout " << layout;
      // 11025 frames a second times 4 bytes a frame.
      EXPECT_EQ(f.AvgBytesPerSec, 44100u);
    }
  }
  std::shared_ptr<TPcmData> pcm;

  // A data chunk that claims more than the file holds, and ends mid-frame.
  auto cut = Riff({Chunk("fmt ", FmtChunk(1, 2, 8000, 16, 4)), Chunk("data", Data16({1, 2, 3, 4, 5, 6, 7}))});
  // The data chunk's 8-byte header comes just before its 14 data bytes, so this is the low byte of
  // the size field, which now claims 240 bytes.
  cut[cut.size() - 14 - 4] = 0xF0;  // size field of the data chunk
  // One more byte makes 15 data bytes, ending partway through a frame.
  cut.push_back(9);
  pcm = DecodeWaveFile(cut.data(), cut.size(), f);
  EXPECT_EQ(pcm->Frames(), 3u);  // 15 bytes present: 3 whole frames

  // 8-bit samples become 16-bit around zero.
  auto eight = Riff({Chunk("fmt ", FmtChunk(1, 1, 8000, 8, 1)), Chunk("data", B({128, 255, 0, 128}))});
  pcm = DecodeWaveFile(eight.data(), eight.size(), f);
  // Unsigned 8-bit samples centred on 128 are shifted up 8 bits after 128 is subtracted: 255 gives
  // 127 << 8 and 0 gives -32768.
  EXPECT_EQ(pcm->Samples, (std::vector<int16_t>{0, 127 << 8, -32768, 0}));
  EXPECT_EQ(pcm->BlockAlign, 1);
}

// Steps that only ever grow and predictions from extreme coefficients stay
// within 16 bits without overflowing on the way.
TEST(WaveDecode, MsAdpcmSaturatesWithoutOverflow) {
  // Each file is one block; 1000 equal bytes give 2002 samples. 0x77 repeats the largest positive
  // code and 0x88 the largest negative one, so the step keeps growing until the output pins at a
  // 16-bit bound from sample 40. A first step of 32767 pins it from sample 2. With both
  // coefficients and the history at -32768, the prediction passes the 32-bit range and must still
  // clamp to 32767.
  struct Case {
    const char* Name;
    std::vector<uint8_t> File;
    size_t From, To;  // samples [From, To) are all
    int16_t Settled;
  } cases[] = {
      {"rising step", AdpcmWave(256, 0, 16, 0, 0x77, 1000), 40, 2002, 32767},
      {"falling step", AdpcmWave(256, 0, 16, 0, 0x88, 1000), 40, 2002, -32768},
      {"huge first step", AdpcmWave(256, 0, 32767, 0, 0x44, 1000), 2, 2002, 32767},
      {"prediction past 32 bits", AdpcmWave(-32768, -32768, 16, -32768, 0x00, 1), 2, 3, 32767},
  };
  for (const Case& c : cases) {
    TWaveFormat f;
    auto pcm = DecodeWaveFile(c.File.data(), c.File.size(), f);
    // ASSERT, so that a short decode stops the case before the loop indexes past Samples.
    ASSERT_GE(pcm->Samples.size(), c.To) << c.Name;
    for (size_t i = c.From; i < c.To; ++i) ASSERT_EQ(pcm->Samples[i], c.Settled) << c.Name << " " << i;
  }
  // The fuzzer's seeds include such files; each decodes or is refused.
  for (const auto& e : std::filesystem::directory_iterator(VELMOR_SOURCE_DIR "/fuzz/corpus/WavePlayerFuzz")) {
    const auto bytes = ReadFile(e.path());
    TWaveFormat f;
    try {
      DecodeWaveFile(bytes.data(), bytes.size(), f);
    } catch (const Exception&) {
    }
  }
}

TEST_F(WaveFixture, SoundPlaysAtItsVolumePanAndFrequency) {
  // 441 Hz at 22050 Hz: 50 samples a period.
  const auto file = Write("tone.wav", Pcm16Wave(1, 22050, Sine(441, 22050, 1.0, 10000)));
  TWaveBuffer& b = Player->Sound(0);
  b.LoadFromFile(file);
  b.Play(100, 100, 0, false);
  int vol, pan, freq;
  Settings(b.VoiceId(0), vol, pan, freq);
  // Full volume maps to 0 mB, pan 0 maps to -3000 mB (the right side cut by 30 dB), and tempo 100
  // keeps the file's 22050 Hz.
  EXPECT_EQ(vol, 0);
  EXPECT_EQ(pan, -3000);
  EXPECT_EQ(freq, 22050);
  Clock.Advance(500);
  // A sine of amplitude 10000 has an RMS of 10000/√2 ≈ 7071; 30 dB down is a ratio of 10^(-1.5) ≈
  // 0.0316.
  EXPECT_NEAR(ChannelRms(0, 0, 22050) / 7071.0, 1.0, 0.02);
  // Right channel 30 dB down.
  EXPECT_NEAR(ChannelRms(1, 0, 22050) / ChannelRms(0, 0, 22050), 0.0316, 0.002);

  // Volume 50 at tempo 200: -1750 mB, 44100 Hz, over in half a second.
  b.Stop();
  Out.clear();
  // This play takes voice 1. Volume 50 gives -1750 mB, a gain of 10^(-1750/2000) ≈ 0.1334, which
  // the check below divides by; pan 50 is the centre, so both sides are equal.
  b.Play(50, 200, 50, false);
  Settings(b.VoiceId(1), vol, pan, freq);
  EXPECT_EQ(vol, -1750);
  EXPECT_EQ(pan, 0);
  EXPECT_EQ(freq, 44100);
  Clock.Advance(600);
  // Only the second voice plays now (the first ended).
  EXPECT_NEAR(ChannelRms(0, 0, 20000) / (7071.0 * 0.1334), 1.0, 0.02);
  EXPECT_NEAR(ChannelRms(1, 0, 20000) / ChannelRms(0, 0, 20000), 1.0, 0.01);
  EXPECT_LT(Rms(Out, 22500, 26000), 1.0);
  int crossings = 0;
  // Counts the sign changes on the left channel, two for each period.
  for (size_t i = 1; i < 22050; ++i) crossings += (Out[2 * i - 2] < 0) != (Out[2 * i] < 0);
  EXPECT_NEAR(crossings, 882, 4);  // 882 Hz: twice the pitch
  EXPECT_FALSE(b.Playing());
}

TEST_F(WaveFixture, FivePlaysTakeVoices0123Then0) {
  // The sound lasts 2 s, so every voice is still playing when the fifth Play comes 40 ms later;
  // that play goes back to voice 0 and restarts it.
  const auto file = Write("click.wav", Pcm16Wave(1, 22050, Sine(441, 22050, 2.0, 1000)));
  TWaveBuffer& b = Player->Sound(1);
  b.LoadFromFile(file);
  std::vector<int> used;
  for (int i = 0; i < 5; ++i) {
    used.push_back(b.NextVoice());
    b.Play(100, 100, 50, false);
    Clock.Advance(10);
  }
  EXPECT_EQ(used, (std::vector<int>{0, 1, 2, 3, 0}));
  // Voice 0 restarted: its cursor is behind voice 1's.
  EXPECT_LT(Mixer.PlayPosition(b.VoiceId(0)), Mixer.PlayPosition(b.VoiceId(1)));
  for (int v = 0; v < 4; ++v) EXPECT_EQ(Mixer.Status(b.VoiceId(v)), BufferStatusPlaying) << v;
}

TEST_F(WaveFixture, VolumeTempoAndFades) {
  const auto file = Write("long.wav", Pcm16Wave(1, 22050, Sine(441, 22050, 3.0, 1000)));
  TWaveBuffer& m = Player->MusicBuffer();
  m.LoadFromFile(file);
  // Volume 1 gives -3465 mB; tempo 0 is taken as 1, so 22050 * 1 / 100 rounds down to 220 Hz.
  m.Play(1, 0, 50, true);
  int vol, pan, freq;
  Settings(m.VoiceId(0), vol, pan, freq);
  EXPECT_EQ(vol, -3465);  // 1 %
  EXPECT_EQ(freq, 220);   // tempo 0 counts as 1
  // Tempo 10000 would mean 2205000 Hz; the frequency the mixer gets stops at 100000.
  m.SetTempo(-1, 10000);
  Settings(m.VoiceId(0), vol, pan, freq);
  EXPECT_EQ(freq, 100000);
  m.SetVolume(-1, 0);
  Settings(m.VoiceId(0), vol, pan, freq);
  EXPECT_EQ(vol, -10000);
  m.SetVolume(-1, 100);

  // At volume 100, fade level L sets 35L - 3500 mB, so halfway gives -1750 mB, the same as volume
  // 50.
  m.FadeOut(1000);
  Clock.Advance(500);  // the 50 ms timer steps the fade
  EXPECT_EQ(m.State(0).Fade.FadeLevel, 50);
  Settings(m.VoiceId(0), vol, pan, freq);
  EXPECT_EQ(vol, 50 * 35 - 3500);
  m.FadeOut(100);  // ignored while one runs
  EXPECT_EQ(m.State(0).Fade.FadeDuration, 1000);
  // 500 + 550 ms is past the 1000 ms fade plus one more timer step; the finished fade out leaves
  // the voice at -10000 mB.
  Clock.Advance(550);
  EXPECT_FALSE(m.State(0).Fade.FadingOut);
  Settings(m.VoiceId(0), vol, pan, freq);
  EXPECT_EQ(vol, -10000);
  // A 0 ms fade in sets level 100 at once, and voice 3's state shows it too.
  m.FadeIn(0);
  EXPECT_EQ(m.State(3).Fade.FadeLevel, 100);
  // A 0 ms fade out mutes at once but does not stop playback.
  m.FadeOut(0);
  Settings(m.VoiceId(2), vol, pan, freq);
  EXPECT_EQ(vol, -10000);
  EXPECT_TRUE(m.Playing());
  EXPECT_GT(m.Position(), 0.0);
}

// New music loaded while the old one fades in fades in itself when asked.
TEST_F(WaveFixture, AFadeInOfNewMusicIsKeptWhileTheOldOneFadedIn) {
  const auto old = Write("old.wav", Pcm16Wave(1, 22050, Sine(441, 22050, 3.0, 1000)));
  const auto next = Write("next.wav", Pcm16Wave(1, 22050, Sine(441, 22050, 3.0, 1000)));
  TWaveBuffer& m = Player->MusicBuffer();
  m.LoadFromFile(old);
  m.Play(100, 100, 50, true);
  // The old music is 500 ms into a 2000 ms fade in, so that fade is still running.
  m.FadeIn(2000);
  Clock.Advance(500);
  ASSERT_TRUE(m.State(0).Fade.FadingIn);
  // Loading and playing again lets the next 1000 ms fade in start, where a fade in asked for over
  // a running one is ignored.
  m.LoadFromFile(next);
  m.Play(100, 100, 50, true);
  m.FadeIn(1000);
  // Reads the settings of a playing voice; if several play, the last one found wins, and 0 stays
  // if none plays.
  auto playingVolume = [&] {
    int vol = 0, pan, freq;
    for (int v = 0; v < TWaveBuffer::VoiceCount; ++v)
      if (Mixer.Status(m.VoiceId(v)) & BufferStatusPlaying) Settings(m.VoiceId(v), vol, pan, freq);
    return vol;
  };
  EXPECT_EQ(playingVolume(), -10000);
  Clock.Advance(500);
  // Halfway through the new 1000 ms fade the level is 50: 50 * 35 - 3500 = -1750 mB.
  EXPECT_EQ(playingVolume(), 50 * 35 - 3500);
}

TEST_F(WaveFixture, LoadErrorLeavesTheBufferCleared) {
  const auto good = Write("ok.wav", Pcm16Wave(1, 8000, Sine(400, 8000, 0.1, 1000)));
  const auto bad = Write("bad.wav", Riff({Chunk("fmt ", FmtChunk(3, 1, 8000, 32, 4)), Chunk("data", Data16({1, 2}))}));
  TWaveBuffer& b = Player->Sound(0);
  b.LoadFromFile(good);
  const int buffers = Mixer.BufferCount();
  // One mixer buffer for each of the 4 voices.
  EXPECT_EQ(buffers, 4);
  // Format tag 3 (float) is refused; the failed load drops the old file name and every mixer
  // buffer.
  EXPECT_THROW(b.LoadFromFile(bad), EInvalidWaveFile);
  EXPECT_EQ(b.FileName(), "");
  EXPECT_EQ(Mixer.BufferCount(), 0);
  b.Play(100, 100, 50, false);  // nothing loaded: nothing happens
  EXPECT_FALSE(b.Playing());
}

// Microsoft ADPCM against sox's own decoder of the same file.
TEST_F(WaveFixture, MsAdpcmDecodesLikeSox) {
  // Skipped where sox cannot be run.
  if (!Shell("sox --version")) GTEST_SKIP() << "sox is not installed";
  const auto dir = MediaDir();
  std::vector<int16_t> src;
  for (int i = 0; i < 22050; ++i)
    src.push_back(static_cast<int16_t>(8000 * std::sin(i * 0.05) + 4000 * std::sin(i * 0.31) + (i % 97) * 20));
  for (int channels : {1, 2}) {
    std::vector<int16_t> s;
    for (int16_t x : src)
      for (int c = 0; c < channels; ++c) s.push_back(c ? static_cast<int16_t>(-x / 2) : x);
    const auto name = "adpcm" + std::to_string(channels);
    WriteFile(dir / (name + "_src.wav"), Pcm16Wave(channels, 22050, s));
    // sox encodes the PCM source to Microsoft ADPCM, then decodes that file with -D (no dither) to
    // signed 16-bit PCM, which serves as the reference.
    ASSERT_TRUE(Shell("sox " + (dir / (name + "_src.wav")).string() + " -e ms-adpcm " + (dir / (name + ".wav")).string()));
    ASSERT_TRUE(Shell("sox -D " + (dir / (name + ".wav")).string() + " -e signed -b 16 " + (dir / (name + "_ref.wav")).string()));
    const auto adpcm = ReadFile(dir / (name + ".wav"));
    const auto ref = ReadFile(dir / (name + "_ref.wav"));
    TWaveFormat f, rf;
    auto ours = DecodeWaveFile(adpcm.data(), adpcm.size(), f);
    auto theirs = DecodeWaveFile(ref.data(), ref.size(), rf);
    // The decoder reports PCM, tag 1 at 16 bits, whatever format the file had.
    EXPECT_EQ(f.FormatTag, 1);
    EXPECT_EQ(f.BitsPerSample, 16);
    EXPECT_EQ(ours->Channels, channels);
    // sox writes the last, partial block too; we keep whole blocks only.
    ASSERT_LE(ours->Samples.size(), theirs->Samples.size());
    // The whole blocks must still cover more than nine tenths of sox's samples.
    ASSERT_GT(ours->Samples.size(), theirs->Samples.size() * 9 / 10);
    int worst = 0;
    for (size_t i = 0; i < ours->Samples.size(); ++i)
      worst = std::max(worst, std::abs(ours->Samples[i] - theirs->Samples[i]));
    // No sample may differ from sox's by more than 2.
    EXPECT_LE(worst, 2) << channels << " channels";
  }
  // IMA ADPCM is not ours to play.
  ASSERT_TRUE(Shell("sox " + (dir / "adpcm1_src.wav").string() + " -e ima-adpcm " + (dir / "ima.wav").string()));
  EXPECT_THROW(Player->Sound(0).LoadFromFile((dir / "ima.wav").string()), EInvalidWaveFile);
}
