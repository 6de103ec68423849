/*
 * Tests for screen, picture, animation, music, sound and movie commands. FakeSceneScreen,
 * installed as GameSceneScreen, records erase, show and movie calls as strings. Its DuringMovie
 * hook lets a test inspect state or throw while a movie plays. The fixture swaps DbAnimation for a
 * local table and restores the previous one in TearDown. The tests check wait frames left, picture
 * fields, screen effect modes and the wording of script errors.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "data/DataBaseObj.h"
#include "media/NimbusErrors.h"
#include "script/CommandsScreen.h"
#include "script/ScriptCommands.h"
#include "tests/script/ScriptFixture.h"
#include "world/LGD_Party.h"
#include "world/LGD_Picture.h"
#include "world/LGD_Screen.h"

namespace {

struct FakeSceneScreen : TGmxgSceneScreen {
  std::vector<std::string> Calls;
  std::function<void()> DuringMovie;
  void EraseScreen(int32_t t) override { Calls.push_back("erase " + std::to_string(t)); }
  void ShowScreen(int32_t t) override { Calls.push_back("show " + std::to_string(t)); }
  void PlayMovie(const std::string& path, int32_t x, int32_t y, int32_t w, int32_t h) override {
    // Only the file name is recorded, so comparisons do not depend on the test folder.
    Calls.push_back("movie " + std::filesystem::path(path).filename().string() + " " + std::to_string(x) + " " +
                    std::to_string(y) + " " + std::to_string(w) + " " + std::to_string(h));
    if (DuringMovie) DuringMovie();
  }
};

class ScreenCommandsTest : public ScriptFixture {
 protected:
  FakeSceneScreen Scene;
  TGmxAnimation Animations;
  TGmxAnimation* FOldAnimations = nullptr;
  void SetUp() override {
    ScriptFixture::SetUp();
    GameSceneScreen = &Scene;
    // Kept so that TearDown can put back the global table this fixture replaced.
    FOldAnimations = DbAnimation;
    DbAnimation = &Animations;
  }
  void TearDown() override {
    DbAnimation = FOldAnimations;
    GameSceneScreen = nullptr;
    ScriptFixture::TearDown();
  }
  TGmxgPictureItem& Pic(int32_t id) { return GamePicture->GetById(id); }
};

// Durations are tenths at six frames each, and the frame the command ran in is already spent. A
// tint of 3 leaves 17, a flash of 2 leaves 11 and a shake of 4 leaves 23, while a duration of 0
// leaves none.
TEST_F(ScreenCommandsTest, TimedEffectsAndTheirWaits) {
  struct Case {
    const char* line;
    int32_t wait;  // wait frames left after the frame the command ran in
  } cases[] = {
      {"0 11030 0 50 100 100 3 1", 17},    // tint, 18 frames, wait
      {"0 11030 0 50 100 100 3 0", 0},
      {"0 11030 0 50 100 100 0 1", 0},    // a wait of at least one frame
      {"0 11040 31 0 0 31 2 1", 11},       // flash once (6 parameters: mode 0)
      {"0 11040 31 0 0 31 2 1 1", 0},      // repeating: no wait
      {"0 11050 5 5 4 1", 23},             // shake with wait (4 parameters: mode 0)
      {"0 11050 5 5 4 1 1", 0},            // endless: no wait
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    Run(c.line);
    EXPECT_EQ(Scripter.WaitFrames, c.wait);
    // Cleared so the next case starts without a pending wait.
    Scripter.WaitFrames = 0;
  }
  // These are the last case's settings for each effect: tint red 0, a repeating flash and an
  // endless shake.
  EXPECT_EQ(GameScreen->TintTargetRed, 0);
  EXPECT_EQ(GameScreen->FlashMode, TGmxgScreen::fmRepeat);
  EXPECT_EQ(GameScreen->ShakeMode, TGmxgScreen::smEndless);
  Run("0 11040 0 0 0 0 0 0 2");
  EXPECT_EQ(GameScreen->FlashMode, TGmxgScreen::fmStopped);
  // 200 frames is longer than any timed shake here, yet the endless one keeps going.
  for (int i = 0; i < 200; ++i) GameScreen->Update();
  EXPECT_NE(GameScreen->ShakeFrames, 0);  // still shaking
  Run("0 11050 0 0 0 0 2");
  // One screen update after mode 2 brings the offset and the count to zero.
  GameScreen->Update();
  EXPECT_EQ(GameScreen->ShakeX, 0);
  EXPECT_EQ(GameScreen->ShakeFrames, 0);
}

// -1 takes the system transition: slot 1 (7) for erase and slot 2 (9) for show. 0 and 12 are used
// as given.
TEST_F(ScreenCommandsTest, EraseAndShowUseTheSystemTransitionsForNegativeKinds) {
  GameSystem->SetTransition(1, 7);
  GameSystem->SetTransition(2, 9);
  Run(R"(
    0 11010 -1
    0 11010 0
    0 11020 -1
    0 11020 12
  )");
  EXPECT_EQ(Scene.Calls, (std::vector<std::string>{"erase 7", "erase 0", "show 9", "show 12"}));
}

TEST_F(ScreenCommandsTest, PicturesByParameterCount) {
  // Picture 2 sets p1 to 1, so its position comes from variables 4 and 5.
  GameSystem->SetVariable(4, 123);
  GameSystem->SetVariable(5, 45);
  // 15 parameters: p6 for both halves; 16: the bottom half takes p14.
  Run(R"(
    0 11110 1 0 10 20 1 150 30 1 90 80 70 60 2 5 : a
    0 11110 2 1 4 5 0 100 30 1 100 100 100 100 0 0 75 0 : b
    0 11110 50 0 10 20 0 100 0 0 100 100 100 100 0 0 : c
  )");
  EXPECT_EQ(Pic(50).Name, "c");
  EXPECT_EQ(Pic(1).Name, "a");
  EXPECT_DOUBLE_EQ(Pic(1).X, 10);
  EXPECT_EQ(Pic(1).MovesWithMap, 1);
  EXPECT_DOUBLE_EQ(Pic(1).Magnification, 150);
  EXPECT_DOUBLE_EQ(Pic(1).TopTransparency, 30);
  EXPECT_DOUBLE_EQ(Pic(1).BottomTransparency, 30);
  EXPECT_EQ(Pic(1).Colour0Transparent, 1);
  EXPECT_DOUBLE_EQ(Pic(1).Saturation, 60);
  EXPECT_EQ(Pic(1).Effect, 2);
  EXPECT_DOUBLE_EQ(Pic(1).Strength, 5);
  EXPECT_DOUBLE_EQ(Pic(2).X, 123);
  EXPECT_DOUBLE_EQ(Pic(2).Y, 45);
  EXPECT_DOUBLE_EQ(Pic(2).BottomTransparency, 75);

  // Move: 17 parameters give the bottom half p16; the duration is p14 tenths.
  Run(R"(
    0 11120 1 0 200 100 0 50 40 0 10 20 30 40 0 0 2 1
    0 11120 2 0 0 0 0 100 40 0 100 100 100 100 0 0 1 0 90
  )");
  // Two tenths make 12 frames, and p15 = 1 waits, so 11 are left. Picture 2's move has not run
  // yet, which keeps its target at 75.
  EXPECT_EQ(Scripter.WaitFrames, 11);  // the first move waits its 12 frames
  EXPECT_EQ(Pic(2).TargetBottomTransparency, 75);
  // Twelve updates use up the wait and let the second move run.
  for (int i = 0; i < 12; ++i) Scripter.Update();
  // The first move has 16 parameters, so p6 = 40 sets both halves.
  EXPECT_EQ(Pic(1).TargetTopTransparency, 40);
  EXPECT_EQ(Pic(1).TargetBottomTransparency, 40);
  EXPECT_EQ(Pic(1).TargetMagnification, 50);
  EXPECT_EQ(Pic(1).TargetRed, 10);
  EXPECT_EQ(Pic(1).FramesLeft, 12);  // not updated here: no field frame ran
  EXPECT_EQ(Pic(1).Effect, 2);
  EXPECT_EQ(Pic(1).TargetStrength, 0);  // the wave eases out
  EXPECT_EQ(Pic(2).TargetBottomTransparency, 90);
  // Erasing a picture clears its name.
  Run("0 11130 2\n0 11130 50");
  EXPECT_EQ(Pic(2).Name, "");
  EXPECT_EQ(Pic(50).Name, "");
}

// A picture id outside 1..50 is the assertion error, located like any
// other script error; the script goes no further.
TEST_F(ScreenCommandsTest, APictureIdOutsideTheFiftyStopsTheScript) {
  const struct {
    const char* line;
    const char* name;
  } cases[] = {
      {"0 11110 0 0 10 20 0 100 0 0 100 100 100 100 0 0 : a", "show picture"},
      {"0 11110 51 0 10 20 0 100 0 0 100 100 100 100 0 0 : a", "show picture"},
      {"0 11120 -1 0 9 9 0 100 0 0 100 100 100 100 0 0 5 1", "move picture"},
      {"0 11120 51 0 9 9 0 100 0 0 100 100 100 100 0 0 5 1", "move picture"},
      {"0 11130 0", "erase picture"},
      {"0 11130 51", "erase picture"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.line);
    // The first line sets variable 1 so the test can show that the lines before the error ran and
    // the switch line after it did not.
    Scripter.Start(3, BuildScript(std::string("0 10220 0 1 1 0 0 1\n") + c.line + "\n0 10210 0 1 1 0"));
    try {
      Scripter.Update();
      ADD_FAILURE() << "nothing raised";
    } catch (const EGmxScriptError& e) {
      // substr(2, 5) takes the five-digit command code after "0 ". The error names the second line
      // of event 3 on map 1, the command's name and the insertion failure.
      EXPECT_EQ(e.Message(), "command " + std::string(c.line).substr(2, 5) + ", line 2 of event 3 on map 1 (" +
                                 c.name + "): Fallo al insertar (LGD_Picture)");
    }
    EXPECT_EQ(Var(1), 1);
    EXPECT_FALSE(Sw(1));
    EXPECT_EQ(Scripter.WaitFrames, 0);
    Scripter.Clear();
  }
}

TEST_F(ScreenCommandsTest, MapAnimationOnThisEventWaitsTwoCountsAFrame) {
  // Animation 4 has five frames, and on this event each frame waits two counts: 10 frames, 9 left
  // after the first.
  Animations.GetOrCreate(4).Frames.SetCount(5);
  Maps.Events(1, {3});
  Enter(1, 5, 5);
  Scripter.Start(3, BuildScript("0 11210 4 10005 1 0"));
  Scripter.Update();
  EXPECT_EQ(GameScreen->AnimationId, 4);
  EXPECT_EQ(GameScreen->AnimationTarget, 3);
  EXPECT_EQ(Scripter.WaitFrames, 9);
  EXPECT_TRUE(GameScreen->AnimationPlaying);
  // The whole-map flag comes from p3, and p2 of 0 means no wait.
  Run("0 11210 4 10001 0 1");
  EXPECT_EQ(GameScreen->AnimationWholeMap, 1);
  EXPECT_EQ(Scripter.WaitFrames, 0);
}

TEST_F(ScreenCommandsTest, MusicMemorisedAndPlayedAgainWithoutFadeIn) {
  // 11530 memorises First; 11540 plays it again after Second, with a fade-in of 0 rather than the
  // original 1500.
  Run(R"(
    0 11510 1500 90 100 50 : First
    0 11530
    0 11510 0 100 100 50 : Second
    0 11540
  )");
  const TGmxMusic& now = GameSystem->Musics[TGmxgSystem::mNow];
  EXPECT_EQ(now.Name, "First");
  EXPECT_EQ(now.FadeIn, 0);
  EXPECT_EQ(now.Volume, 90);
  Run("0 10660 0 80 100 100 50 : Fight");
  // The slot read back differs from the command's parameter: situation 0 is music 2, sound 3 is
  // sound 4 and transition 5 is transition 6.
  EXPECT_EQ(GameSystem->GetMusic(2).Name, "Fight");
  // An unknown situation is expected to pass without an error.
  Run("0 10660 7 0 100 100 50 : Nowhere");  // no such situation
  Run("0 10670 3 80 100 50 : Buzz");
  EXPECT_EQ(GameSystem->GetSound(4).Name, "Buzz");
  Run("0 10690 5 3");
  EXPECT_EQ(GameSystem->GetTransition(6), 3);
}

TEST_F(ScreenCommandsTest, MovieStopsWaveMusicAndStartsItAgain) {
  std::filesystem::create_directories(Folder / "Music");
  // Placeholder media files, so that both the wave music and the movie are found in the game
  // folder.
  std::ofstream(Folder / "Music" / "Song.wav", std::ios::binary) << "RIFF....WAVE";
  std::filesystem::create_directories(Folder / "Movie");
  std::ofstream(Folder / "Movie" / "Intro.avi", std::ios::binary) << "x";
  Run("0 11510 1000 100 100 50 : Song");
  bool stoppedDuring = false;
  Scene.DuringMovie = [&] { stoppedDuring = GameSystem->MusicStopped != 0; };
  GameSystem->SetVariable(9, 40);
  // p0 of 1 takes the position from variables 8 and 9, so y is 40 and x is 0.
  Run("0 11560 1 8 9 160 120 : Intro");
  EXPECT_EQ(Scene.Calls, (std::vector<std::string>{"movie Intro.avi 0 40 160 120"}));
  EXPECT_TRUE(stoppedDuring);
  // Once the movie ends, the music is playing again and starts with no fade-in.
  EXPECT_EQ(GameSystem->MusicStopped, 0);
  EXPECT_EQ(GameSystem->Musics[TGmxgSystem::mNow].FadeIn, 0);

  // A movie that fails still gives the sounds back, and the error goes on.
  Scene.DuringMovie = [] { throw Exception("broken movie"); };
  // The movie's exception reaches the caller as it was thrown, not wrapped.
  EXPECT_THROW(Run("0 11560 0 0 0 320 240 : Intro"), Exception);
  // The player's own error names the movie: the file found, or the game's
  // name for one that is nowhere.
  Scene.DuringMovie = [] { throw EDirectShowError(VFW_E_UNKNOWN_FILE_TYPE_CODE); };
  const struct { const char* name; std::string named; } movies[] = {
      {"Intro", "DirectShow Error(VFW_E_UNKNOWN_FILE_TYPE) (movie \"" + (Folder / "Movie" / "Intro.avi").string() + "\")"},
      {"Nowhere", "DirectShow Error(VFW_E_UNKNOWN_FILE_TYPE) (movie \"Movie/Nowhere\")"},
  };
  for (const auto& m : movies) {
    try {
      Run(std::string("0 11560 0 0 0 320 240 : ") + m.name);
      ADD_FAILURE() << m.name;
    } catch (const EGmxScriptError& e) {
      // The error names the command and its line as well as the movie: the full path when the file
      // exists, the script's own name otherwise.
      EXPECT_NE(e.Message().find("command 11560, line 1"), std::string::npos) << e.Message();
      EXPECT_NE(e.Message().find(m.named), std::string::npos) << e.Message();
    }
  }
}

TEST_F(ScreenCommandsTest, PanWaitsForTheFramesItNeeds) {
  Run("0 11060 0");
  // Mode 0 stops the camera following the party and mode 1 restores it.
  EXPECT_EQ(GameParty->CameraFollows, 0);
  Run("0 11060 1");
  EXPECT_EQ(GameParty->CameraFollows, 1);
  Run("0 11060 2 3 2 3 1");  // right 2 tiles at 16/16 pixel a frame: 32 frames
  // The pan needs 32 frames and the running frame is spent, which leaves 31.
  EXPECT_EQ(Scripter.WaitFrames, 31);
  Run("0 11070 2 1");
  // 11070 2 1 gives snow at strength 1.
  EXPECT_EQ(GameScreen->Weather, TGmxgScreen::wSnow);
  EXPECT_EQ(GameScreen->WeatherStrength, 1);
}

// Erase, show, picture and movie commands wait for the window before running; the other screen and
// sound commands do not.
TEST(ScreenCommandsTable, EveryRowIsOncePresentWithItsPreWait) {
  const TScriptCommandTable& t = ScriptCommands();
  EXPECT_TRUE(t.Duplicates().empty());
  for (int32_t code : {11010, 11020, 11110, 11120, 11130, 11560}) {
    ASSERT_NE(t.Find(code), nullptr) << code;
    EXPECT_EQ(t.Find(code)->preWait, PreWait::Window) << code;
  }
  for (int32_t code : {10660, 10670, 10680, 10690, 11030, 11040, 11050, 11060, 11070, 11210, 11510, 11520, 11530,
                       11540, 11550}) {
    ASSERT_NE(t.Find(code), nullptr) << code;
    EXPECT_EQ(t.Find(code)->preWait, PreWait::None) << code;
  }
}

}  // namespace
