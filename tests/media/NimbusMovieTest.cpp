#include "media/NimbusMovie.h"

#include <unistd.h>

#include <gtest/gtest.h>

#include "media/AudioChorus.h"
#include "media/Chorus.h"
#include "media/NimbusErrors.h"
#include "media/NimbusDraw.h"
#include "media/SoundMixer.h"
#include "platform/Platform.h"
#include "tests/media/ChorusTestSupport.h"

using namespace chorus_test;

namespace {

struct MovieFixture : ::testing::Test {
  std::unique_ptr<plat::Platform> Platform;
  std::unique_ptr<TNimbusDraw> Draw;
  TSoundMixer Mixer;
  std::vector<int16_t> Heard;

  void SetUp() override {
    Platform = plat::CreateHeadlessPlatform();
    ASSERT_TRUE(Platform);
    plat::SetCurrent(Platform.get());
    Draw = std::make_unique<TNimbusDraw>(true);
    ASSERT_TRUE(Platform->OpenAudio(plat::AudioSpec{}, [this](int16_t* f, int n) {
      Mixer.Pull(f, n);
      Heard.insert(Heard.end(), f, f + 2 * n);
    }));
  }
  // The fixture's mixer, as the movie asks for it.
  TMovieMixer TheMixer() {
    return [this] { return &Mixer; };
  }
  void TearDown() override {
    ChorusFree();
    if (Platform) Platform->CloseAudio();
    Draw.reset();
    plat::SetCurrent(nullptr);
  }
  // A one-second MPEG-1 movie with a 440 Hz tone, made with ffmpeg.
  static std::string Movie() {
    const auto path = MediaDir() / "tiny.mpg";
    // Tests run side by side in their own processes: each writes its own copy
    // and renames it into place, so none opens a half-written movie.
    if (!std::filesystem::exists(path)) {
      const std::string part = path.string() + "." + std::to_string(::getpid()) + ".part";
      Shell("ffmpeg -y -f lavfi -i testsrc=size=160x120:rate=25 -f lavfi -i sine=frequency=440:sample_rate=44100 "
            "-t 1 -c:v mpeg1video -c:a mp2 -f mpeg " + part);
      std::error_code ec;
      std::filesystem::rename(part, path, ec);
    }
    return std::filesystem::exists(path) ? path.string() : std::string();
  }
};

}  // namespace

TEST_F(MovieFixture, PlaysToItsEndInVirtualTime) {
  const auto movie = Movie();
  if (movie.empty()) GTEST_SKIP() << "ffmpeg could not make the test movie";
  const uint32_t start = Platform->TimeMs();
  PlayNimbusMovie(*Draw, TheMixer(), movie, 80, 60, 160, 120);
  const uint32_t took = Platform->TimeMs() - start;
  EXPECT_GE(took, 1000u);
  EXPECT_LT(took, 1400u);
  EXPECT_FALSE(Draw->MoviePlaying);
  EXPECT_EQ(Draw->MovieRect, plat::Rect{});
  // The movie's sound went through the mixer while it played.
  ASSERT_GT(Heard.size(), 44100u);
  EXPECT_GT(Rms(Heard, 4410, 4410 * 8), 1000.0);
  // and stops with it.
  Heard.clear();
  Platform->Sleep(200);
  EXPECT_LT(Rms(Heard, 0, Heard.size() / 2), 1.0);
}

TEST_F(MovieFixture, FilesThatCannotPlayRaiseBeforeAnything) {
  const auto bogus = MediaDir() / "bogus.avi";
  WriteFile(bogus, {'R', 'I', 'F', 'F', 4, 0, 0, 0, 'A', 'V', 'I', ' '});
  for (const std::string& name : {bogus.string(), (MediaDir() / "none.mpg").string()}) {
    try {
      PlayNimbusMovie(*Draw, TheMixer(), name, 0, 0, 320, 240);
      ADD_FAILURE() << name;
    } catch (const EDirectShowError& e) {
      EXPECT_EQ(std::string(e.what()).rfind("DirectShow Error(", 0), 0u) << e.what();
    }
    EXPECT_FALSE(Draw->MoviePlaying);
    EXPECT_EQ(Draw->MovieRect, plat::Rect{});
  }
}

// A movie's time counts as the frames the game would have waited, so a
// frame limit ends a run in the middle of one, on its frame.
TEST_F(MovieFixture, MovieTimeCountsAsFrames) {
  const auto movie = Movie();
  if (movie.empty()) GTEST_SKIP() << "ffmpeg could not make the test movie";
  Draw->SetFrameRate(60);
  PlayNimbusMovie(*Draw, TheMixer(), movie, 0, 0, 320, 240);
  EXPECT_NEAR(double(Platform->FramesWaited()), 60.0, 2.0);

  Draw.reset();
  Platform->CloseAudio();
  setenv("VELMOR_FRAMES", "30", 1);
  Platform = plat::CreateHeadlessPlatform();
  unsetenv("VELMOR_FRAMES");
  plat::SetCurrent(Platform.get());
  Draw = std::make_unique<TNimbusDraw>(true);
  Draw->SetFrameRate(60);
  const uint32_t start = Platform->TimeMs();
  EXPECT_THROW(PlayNimbusMovie(*Draw, nullptr, movie, 0, 0, 320, 240), ENimbusDrawAbort);
  EXPECT_EQ(Platform->FramesWaited(), 30u);
  EXPECT_LT(Platform->TimeMs() - start, 600u);
  EXPECT_FALSE(Draw->MoviePlaying);
}

TEST_F(MovieFixture, CloseRequestEndsTheMovie) {
  const auto movie = Movie();
  if (movie.empty()) GTEST_SKIP() << "ffmpeg could not make the test movie";
  Platform->PostClose();
  const uint32_t start = Platform->TimeMs();
  EXPECT_THROW(PlayNimbusMovie(*Draw, TheMixer(), movie, 0, 0, 320, 240), ENimbusDrawAbort);
  EXPECT_LT(Platform->TimeMs() - start, 100u);
  EXPECT_FALSE(Draw->MoviePlaying);
  Heard.clear();
  Platform->Sleep(100);
  EXPECT_LT(Rms(Heard, 0, Heard.size() / 2), 1.0);  // its sound left the mixer
}

// The program's close query frees the audio, its mixer with it, while the
// movie is still on the stack: the movie must end without touching that
// mixer again (its freed lock would block for good).  The close here takes
// the audio away as ChorusFree does but keeps it, silent, so that any later
// use of its mixer shows, in any build.
TEST_F(MovieFixture, CloseThatFreesTheAudioMidMovieEndsIt) {
  const auto movie = Movie();
  if (movie.empty()) GTEST_SKIP() << "ffmpeg could not make the test movie";
  ASSERT_EQ(ChorusCreate(), -1);
  InstallNimbusMovie(*Draw);
  double heard = 0;
  std::unique_ptr<TAudioChorus> gone;
  int sourcesAtClose = -1;
  Draw->OnCloseQuery = [&] {
    std::vector<int16_t> mix(2 * 4410);
    MainAudio->Mixer().Pull(mix.data(), 4410);
    heard = Rms(mix, 0, 4410);
    Platform->CloseAudio();  // nothing pulls the mixer any more
    gone = std::move(MainAudio);
    sourcesAtClose = gone->Mixer().SourceCount();
    return true;
  };
  Platform->SetMainThreadTimer(500, [this] { Platform->PostClose(); });
  const uint32_t start = Platform->TimeMs();
  EXPECT_THROW(Draw->PlayMovie(movie, 0, 0, 320, 240), ENimbusDrawAbort);
  EXPECT_LT(Platform->TimeMs() - start, 600u);
  EXPECT_GT(heard, 1000.0);  // the close came while the movie sounded
  EXPECT_FALSE(MainAudio);
  EXPECT_FALSE(Draw->MoviePlaying);
  ASSERT_TRUE(gone);
  EXPECT_EQ(sourcesAtClose, 1);  // the movie's sound
  EXPECT_EQ(gone->Mixer().SourceCount(), sourcesAtClose) << "the movie used the mixer after the audio was gone";
}

TEST_F(MovieFixture, HookPlaysThroughTheScreenComponent) {
  const auto movie = Movie();
  if (movie.empty()) GTEST_SKIP() << "ffmpeg could not make the test movie";
  InstallNimbusMovie(*Draw);
  const uint32_t start = Platform->TimeMs();
  Draw->PlayMovie(movie, 0, 0, 320, 240);
  EXPECT_GE(Platform->TimeMs() - start, 1000u);
}
