#include "media/AudioChorus.h"

#include <gtest/gtest.h>

#include "media/Chorus.h"
#include "platform/Platform.h"
#include "tests/media/ChorusTestSupport.h"

using namespace chorus_test;

namespace {

struct ChorusFixture : ::testing::Test {
  FakeServices* Clock = nullptr;
  std::vector<Sent> MidiLog;
  std::vector<int16_t> Out;
  std::unique_ptr<TAudioChorus> Audio;
  std::filesystem::path Dir;

  void SetUp() override {
    Dir = MediaDir() / "chorus";
    std::filesystem::create_directories(Dir);
    Audio = std::make_unique<TAudioChorus>(Environment());
    Clock->Mixer = &Audio->Mixer();
    Clock->Capture = &Out;
  }
  TAudioChorus::TEnvironment Environment() {
    auto services = std::make_unique<FakeServices>();
    Clock = services.get();
    TAudioChorus::TEnvironment env;
    env.Services = std::move(services);
    env.OpenOutput = [](TSoundMixer&) { return true; };
    env.CreateMidiOut = [this](TSoundMixer&) -> std::unique_ptr<TMidiOut> {
      return std::make_unique<RecordingMidiOut>(*Clock, MidiLog);
    };
    return env;
  }
  std::string File(const std::string& name, const std::vector<uint8_t>& bytes) {
    WriteFile(Dir / name, bytes);
    return (Dir / name).string();
  }
  std::string Tone(const std::string& name, double seconds = 1.0) {
    return File(name, Pcm16Wave(1, 22050, Sine(440, 22050, seconds, 3000)));
  }
  std::string Song(const std::string& name) {
    return File(name, MidiFile(96, {Track({{0, {0x90, 60, 100}}, {96, {0x80, 60, 0}}, {0, {0xFF, 0x2F, 0}}})}));
  }
};

}  // namespace

TEST_F(ChorusFixture, MusicGoesToThePlayerThatCanPlayIt) {
  ASSERT_TRUE(Audio->InitMidi());
  ASSERT_TRUE(Audio->InitWave());
  const auto mid = Song("song.mid");
  const auto wav = Tone("music.wav");
  EXPECT_TRUE(Audio->PlayMusic(mid));
  EXPECT_TRUE(Audio->Midi()->Playing());
  EXPECT_TRUE(Audio->MusicPlaying());

  EXPECT_TRUE(Audio->PlayMusic(wav));
  EXPECT_FALSE(Audio->Midi()->Playing());
  EXPECT_TRUE(Audio->Wave()->MusicBuffer().Playing());
  EXPECT_EQ(Audio->Mixer().Status(Audio->Wave()->MusicBuffer().VoiceId(0)), BufferStatusPlaying | BufferStatusLooping);
  Clock->Advance(1500);
  EXPECT_TRUE(Audio->MusicPlaying());
  EXPECT_FALSE(Audio->MusicLooped());  // wave music never reports a loop
  EXPECT_EQ(Audio->MusicPosition(), 0);  // half a second into its second round

  // A RIFF file that is no wave file: nothing plays.
  const auto avi = File("movie.avi", Riff({Chunk("avih", {0, 0, 0, 0})}));
  EXPECT_FALSE(Audio->PlayMusic(avi));
  EXPECT_FALSE(Audio->MusicPlaying());
  EXPECT_FALSE(Audio->PlayMusic((Dir / "missing.mid").string()));
  const auto junk = File("junk.ogg", {'O', 'g', 'g', 'S', 0, 0});
  EXPECT_FALSE(Audio->PlayMusic(junk));
}

TEST_F(ChorusFixture, MidiWithoutMidiPlayerFallsThroughToTheExtension) {
  ASSERT_TRUE(Audio->InitWave());
  EXPECT_FALSE(Audio->PlayMusic(Song("song2.mid")));
  // Named .mp3 but holding MIDI: the MP3 player tries and fails.
  EXPECT_FALSE(Audio->PlayMusic(Song("song2.mp3")));
  EXPECT_FALSE(Audio->MusicPlaying());
}

TEST_F(ChorusFixture, MidiWhoseMergeFailedReportsFailure) {
  ASSERT_TRUE(Audio->InitMidi());
  const auto bad = File("bad.mid", MidiFile(96, {{'M', 'T', 'r', 'k', 0, 0, 0, 3, 0, 0x3C, 0x40}}));
  EXPECT_FALSE(Audio->PlayMusic(bad));
  EXPECT_FALSE(Audio->MusicPlaying());
  const auto framing = File("framing.mid", {'M', 'T', 'h', 'd', 0, 0, 0, 6, 0, 0, 0, 1, 0, 0});
  EXPECT_FALSE(Audio->PlayMusic(framing));
}

TEST_F(ChorusFixture, MusicCommandsReachEveryPlayer) {
  ASSERT_TRUE(Audio->InitMidi());
  ASSERT_TRUE(Audio->InitWave());
  ASSERT_TRUE(Audio->PlayMusic(Song("song3.mid")));
  Audio->SetMusicVolume(40);
  Audio->SetMusicBalance(0);
  Audio->SetMusicTempo(200);
  const TWaveBuffer& m = Audio->Wave()->MusicBuffer();
  for (int v = 0; v < 4; ++v) {
    EXPECT_EQ(m.State(v).Volume, 40);
    EXPECT_EQ(m.State(v).Balance, 0);
    EXPECT_EQ(m.State(v).Tempo, 200);
  }
  EXPECT_EQ(Audio->Mp3()->Volume(), 40);
  EXPECT_EQ(Audio->Midi()->TempoDivisor(), 250000);
  Audio->FadeOutMusic(0);
  EXPECT_EQ(Audio->Midi()->FadeLevel(), 0);
  EXPECT_EQ(Audio->Mp3()->FadeLevel(), 0);
  Audio->StopMusic();
  EXPECT_FALSE(Audio->MusicPlaying());
}

TEST_F(ChorusFixture, SoundSlots) {
  ASSERT_TRUE(Audio->InitWave());
  const auto a = Tone("a.wav"), b = Tone("b.wav");
  // The same sound again: the same slot, the next voice.
  EXPECT_TRUE(Audio->PlaySound(a, 100, 100, 50));
  EXPECT_TRUE(Audio->PlaySound(a, 100, 100, 50));
  EXPECT_EQ(Audio->FindSound(ExpandFileName(a)), 0);
  EXPECT_EQ(Audio->Wave()->Sound(0).NextVoice(), 2);
  EXPECT_TRUE(Audio->PlaySound(b, 100, 100, 50));
  EXPECT_EQ(Audio->FindSound(ExpandFileName(b)), 1);
  // A missing file fails and leaves its slot empty; no name (a sound the
  // game lacks) neither plays nor reserves an empty slot.
  EXPECT_FALSE(Audio->PlaySound((Dir / "none.wav").string(), 100, 100, 50));
  EXPECT_FALSE(Audio->PlaySound("", 100, 100, 50));
  EXPECT_FALSE(Audio->LoadSound(""));
  EXPECT_FALSE(Audio->PlayMusic(""));

  // Reserving: a slot that already holds the file is kept for it.
  EXPECT_TRUE(Audio->LoadSound(a));
  EXPECT_TRUE(Audio->Reserved(0));
  for (int i = 1; i < 16; ++i) EXPECT_FALSE(Audio->Reserved(i)) << i;
  EXPECT_TRUE(Audio->LoadSound(a));
  int reserved = 0;
  for (int i = 0; i < 16; ++i) reserved += Audio->Reserved(i);
  EXPECT_EQ(reserved, 1);

  EXPECT_TRUE(Audio->ReleaseSound(b));  // not reserved: nothing changes
  EXPECT_TRUE(Audio->Reserved(0));
  EXPECT_TRUE(Audio->ReleaseSound(a));
  EXPECT_FALSE(Audio->Reserved(0));
  EXPECT_TRUE(Audio->StopSounds());
  EXPECT_FALSE(Audio->Wave()->Sound(0).Playing());
}

TEST_F(ChorusFixture, AllSlotsBusyTakesTheSlotAfterTheLastOne) {
  ASSERT_TRUE(Audio->InitWave());
  for (int i = 0; i < 16; ++i) {
    const auto f = Tone("s" + std::to_string(i) + ".wav", 5.0);
    if (i % 2)
      ASSERT_TRUE(Audio->LoadSound(f));
    else
      ASSERT_TRUE(Audio->PlaySound(f, 100, 100, 50));
    EXPECT_EQ(Audio->LastSlot(), i);
  }
  // Every slot reserved or playing: round robin from the last one handed out.
  const auto extra = Tone("extra.wav");
  ASSERT_TRUE(Audio->PlaySound(extra, 100, 100, 50));
  EXPECT_EQ(Audio->FindSound(ExpandFileName(extra)), 0);
  ASSERT_TRUE(Audio->PlaySound(Tone("extra2.wav"), 100, 100, 50));
  EXPECT_EQ(Audio->LastSlot(), 1);
  EXPECT_EQ(Audio->FindSound(ExpandFileName(Tone("extra2.wav"))), 1);  // a reserved slot, taken all the same
}

TEST_F(ChorusFixture, ReservationsSurviveFreeAndInitWave) {
  ASSERT_TRUE(Audio->InitWave());
  ASSERT_TRUE(Audio->LoadSound(Tone("keep.wav")));
  Audio->FreeWave();
  EXPECT_FALSE(Audio->PlaySound(Tone("keep.wav"), 100, 100, 50));  // no wave player
  EXPECT_TRUE(Audio->StopSounds());
  ASSERT_TRUE(Audio->InitWave());
  EXPECT_TRUE(Audio->Reserved(0));
}

TEST(ChorusFlat, FunctionsWithoutTheSingleton) {
  ASSERT_FALSE(MainAudio);
  EXPECT_EQ(ChorusFree(), 0);
  EXPECT_EQ(ChorusInitMidi(), 0);
  EXPECT_EQ(ChorusPlayMusic("x.mid"), 0);
  EXPECT_EQ(ChorusPlaySound("x.wav", 100, 100, 50), 0);
  EXPECT_EQ(ChorusMusicPosition(), 0);
  EXPECT_EQ(ChorusStopMusic(), 0);
  // No platform here: the singleton exists, silent.
  EXPECT_EQ(ChorusCreate(), -1);
  TAudioChorus* first = MainAudio.get();
  EXPECT_EQ(ChorusCreate(), 0);
  EXPECT_EQ(MainAudio.get(), first);
  EXPECT_EQ(ChorusInitWave(), 0);  // no audio output
  EXPECT_EQ(ChorusStopSounds(), -1);
  EXPECT_EQ(ChorusPlaySound(nullptr, 100, 100, 50), 0);
  EXPECT_EQ(ChorusSetMusicVolume(50), -1);
  EXPECT_EQ(ChorusMusicPlaying(), 0);
  EXPECT_EQ(ChorusFree(), -1);
  EXPECT_FALSE(MainAudio);
}

TEST_F(ChorusFixture, Mp3LoopsAndFollowsItsVolume) {
  if (!Shell("lame --version")) GTEST_SKIP() << "lame is not installed";
  // One second of 440 Hz, made into an MP3 here.
  WriteFile(Dir / "loop.wav", Pcm16Wave(2, 44100, Sine(440, 44100, 1.0, 8000, 2)));
  ASSERT_TRUE(Shell("lame --quiet -b 128 " + (Dir / "loop.wav").string() + " " + (Dir / "loop.mp3").string()));
  ASSERT_TRUE(Audio->PlayMusic((Dir / "loop.mp3").string()));
  TMP3Player& mp3 = *Audio->Mp3();
  EXPECT_TRUE(mp3.Playing());
  // Nothing set yet: level 0, silent after the first timer step.
  Clock->Advance(100);
  EXPECT_LT(Rms(Out, 2205, 4410), 1.0);
  Audio->SetMusicVolume(100);
  Audio->FadeInMusic(0);
  Out.clear();
  Clock->Advance(2600);
  EXPECT_TRUE(Audio->MusicLooped());
  EXPECT_EQ(Audio->MusicPosition(), 0);  // 2.7 s into a 1 s song: third round
  // Sound all along, through both loops.
  for (size_t s = 0; s + 4410 <= Out.size() / 2; s += 4410) EXPECT_GT(Rms(Out, s, s + 4410), 3000) << s;
  Audio->FadeOutMusic(1000);
  Clock->Advance(500);
  EXPECT_NEAR(mp3.FadeLevel(), 50, 5);
  Audio->StopMusic();
  EXPECT_FALSE(Audio->MusicPlaying());
  EXPECT_FALSE(Audio->MusicLooped());
}

// The whole path: the platform's headless output pulls the mixer in virtual
// time and writes what it hears to VELMOR_AUDIO_CAPTURE.
TEST(ChorusCapture, HeadlessOutputHearsSoundsAndMidi) {
  const auto dir = MediaDir() / "capture";
  std::filesystem::create_directories(dir);
  const auto capture = dir / "heard.wav";
  std::filesystem::remove(capture);
  setenv("VELMOR_AUDIO_CAPTURE", capture.c_str(), 1);
  auto platform = plat::CreateHeadlessPlatform();
  unsetenv("VELMOR_AUDIO_CAPTURE");
  ASSERT_TRUE(platform);
  plat::SetCurrent(platform.get());
  platform->FrameWaited();  // a run's first frame: from here on the capture is written
  bool midi = false;
  {
    TAudioChorus audio;
    ASSERT_TRUE(audio.OutputOpen());
    ASSERT_TRUE(audio.InitWave());
    WriteFile(dir / "tone.wav", Pcm16Wave(1, 22050, Sine(440, 22050, 0.5, 8000)));
    // Full right: the left channel 30 dB down.
    ASSERT_TRUE(audio.PlaySound((dir / "tone.wav").string(), 100, 100, 100));
    platform->Sleep(1000);
    midi = audio.InitMidi();
    if (midi) {
      WriteFile(dir / "song.mid", MidiFile(96, {Track({{0, {0xC0, 0}}, {0, {0x90, 60, 110}}, {0, {0x90, 64, 110}},
                                                      {192, {0x80, 60, 0}}, {0, {0x80, 64, 0}}, {96, {0xFF, 0x2F, 0}}})}));
      ASSERT_TRUE(audio.PlayMusic((dir / "song.mid").string()));
      for (int i = 0; i < 100; ++i) {  // one second of frames and messages
        platform->ProcessMessages();
        platform->Sleep(9);
      }
      EXPECT_TRUE(audio.MusicPlaying());
    }
  }
  platform.reset();
  plat::SetCurrent(nullptr);
  const auto bytes = ReadFile(capture);
  TWaveFormat f;
  auto heard = DecodeWaveFile(bytes.data(), bytes.size(), f);
  ASSERT_EQ(heard->Channels, 2);
  const auto& s = heard->Samples;
  double l = 0, r = 0;
  for (size_t i = 2205; i < 19845; ++i) {
    l += double(s[2 * i]) * s[2 * i];
    r += double(s[2 * i + 1]) * s[2 * i + 1];
  }
  EXPECT_NEAR(std::sqrt(r / 17640), 8000 / std::sqrt(2.0), 150);
  EXPECT_NEAR(std::sqrt(l / r), 0.0316, 0.003);
  EXPECT_LT(Rms(s, 26000, 44000), 1.0);  // the sound ended after half a second
  if (!midi) GTEST_SKIP() << "no synthesizer: the MIDI half was not heard";
  EXPECT_GT(Rms(s, 44100 + 13000, 44100 + 30000), 300.0);  // the chord, after the start-up steps
}
