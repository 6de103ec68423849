/*
 * Exercises the headless platform and its automation settings, which are all read from VELMOR_
 * environment variables when CreateHeadlessPlatform or AutomationSettings::FromEnvironment runs;
 * each test therefore sets the variables, builds the platform, then unsets them. The tests cover
 * key names, the input script and the key states it gives each frame, frame limits and PNG
 * screenshots, the refusal message for each bad variable, a virtual clock that moves only on
 * Sleep, ProcessMessages or WaitMessage, timers fired on that clock, and audio pulled by virtual
 * time into a WAV capture. Files are made under the gtest temporary folder, some in a folder named
 * with the process id that is removed afterwards.
 */
#include <gtest/gtest.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <vector>

#include "platform/Automation.h"
#include "platform/Files.h"
#include "platform/Keys.h"
#include "platform/MidiSynth.h"

using namespace plat;

namespace {

// A file that cannot be opened reads as an empty string, which the screenshot checks use to spot a
// missing picture.
std::string ReadFile(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  std::stringstream ss;
  ss << f.rdbuf();
  return ss.str();
}

// Big-endian 32-bit read, the byte order of PNG chunk lengths and header fields.
uint32_t Be32(const std::string& s, size_t at) {
  return (uint32_t(uint8_t(s[at])) << 24) | (uint32_t(uint8_t(s[at + 1])) << 16) |
         (uint32_t(uint8_t(s[at + 2])) << 8) | uint32_t(uint8_t(s[at + 3]));
}

// A failed start is recorded as a test failure with its message, and the null pointer is still
// returned.
std::unique_ptr<Platform> Headless() {
  std::string error;
  auto p = CreateHeadlessPlatform(error);
  EXPECT_TRUE(p) << error;
  return p;
}

}  // namespace

// Names match without regard to case; unknown names, F13 and the empty name give 0.
TEST(Automation, KeyNamesAsSdlSpellsThem) {
  struct { const char* name; int vk; } cases[] = {
      {"Left", VK_LEFT}, {"right", VK_RIGHT}, {"Up", VK_UP}, {"Down", VK_DOWN}, {"Return", VK_RETURN},
      {"Escape", VK_ESCAPE}, {"Z", 'Z'}, {"x", 'X'}, {"7", '7'}, {"F1", VK_F1}, {"F12", VK_F12},
      {"Left Shift", VK_LSHIFT}, {"Right Ctrl", VK_RCONTROL}, {"Space", VK_SPACE},
      {"Keypad 5", VK_NUMPAD5}, {"Keypad +", VK_ADD}, {"Mouse1", VK_LBUTTON}, {"Mouse2", VK_RBUTTON},
      {"F13", 0}, {"Nope", 0}, {"", 0}};
  for (auto c : cases) EXPECT_EQ(VirtualKeyFromName(c.name), c.vk) << c.name;
}

TEST(Automation, InputScriptParsesAndRejectsBadLines) {
  std::vector<ScriptEvent> ev;
  std::string error;
  // Text after #, blank lines and leading spaces are skipped; events are sorted by frame, and the
  // two at frame 10 keep their order from the file.
  ASSERT_TRUE(ParseInputScript("# title\n10 down Left Shift  # run\n\n  5 up Z\n10 up Mouse1", ev, error)) << error;
  ASSERT_EQ(ev.size(), 3u);
  EXPECT_EQ(ev[0].Frame, 5u);  // in frame order
  EXPECT_FALSE(ev[0].Down);
  EXPECT_EQ(ev[1].Vk, VK_LSHIFT);
  EXPECT_TRUE(ev[1].Down);
  EXPECT_EQ(ev[2].Vk, VK_LBUTTON);

  const char* bad[] = {"x down Z", "10 press Z", "10 down", "10 down Banana", "-1 down Z",
                       "99999999999999999999 down Z"};
  for (const char* b : bad) {
    EXPECT_FALSE(ParseInputScript(b, ev, error)) << b;
    EXPECT_NE(error.find("line 1"), std::string::npos) << error;
  }
}

TEST(Automation, AsyncKeyStateKeepsATapShorterThanAFrame) {
  const std::string script = ::testing::TempDir() + "tap.txt";
  // Frame 1 presses and releases Z; Left Shift goes down at frame 2 and up at frame 3.
  std::ofstream(script) << "1 down Z\n1 up Z\n2 down Left Shift\n3 up Left Shift\n";
  setenv("VELMOR_INPUT", script.c_str(), 1);
  auto p = Headless();
  // The script is read when the platform is built, so the variable can be unset straight away.
  unsetenv("VELMOR_INPUT");
  EXPECT_EQ(p->GetAsyncKeyState('Z'), 0);
  p->FrameWaited();  // frame 1: down and up at once
  EXPECT_EQ(p->GetAsyncKeyState('Z'), 1);  // went down, not held
  EXPECT_EQ(p->GetAsyncKeyState('Z'), 0);  // reported once
  p->FrameWaited();
  // Bit 15 is set while the key is held and bit 0 once per press; VK_SHIFT and VK_LSHIFT each
  // report their own press once.
  EXPECT_EQ(uint16_t(p->GetAsyncKeyState(VK_SHIFT)), 0x8001u);  // the generic key follows
  EXPECT_EQ(uint16_t(p->GetAsyncKeyState(VK_LSHIFT)), 0x8001u);
  EXPECT_EQ(uint16_t(p->GetAsyncKeyState(VK_SHIFT)), 0x8000u);
  p->FrameWaited();
  EXPECT_EQ(p->GetAsyncKeyState(VK_SHIFT), 0);
  // Codes out of range give 0.
  EXPECT_EQ(p->GetAsyncKeyState(-1), 0);
  EXPECT_EQ(p->GetAsyncKeyState(300), 0);
}

TEST(Automation, FrameLimitClosesAndShotsAreWritten) {
  const std::string dir = ::testing::TempDir();
  setenv("VELMOR_FRAMES", "3", 1);
  setenv("VELMOR_SHOTS", dir.c_str(), 1);
  // A picture after frames 2 and 1, listed out of order and with a space.
  setenv("VELMOR_SHOT_AT", "2, 1", 1);
  auto p = Headless();
  unsetenv("VELMOR_FRAMES");
  unsetenv("VELMOR_SHOTS");
  unsetenv("VELMOR_SHOT_AT");
  std::vector<uint16_t> frame(320 * 240, 0xF800);  // red
  frame[0] = 0x07E0;                               // one green pixel
  // A pitch of 640 bytes is 320 pixels of 2 bytes each; 0xF800 and 0x07E0 are full red and full
  // green in 5-6-5 RGB.
  p->Present(frame.data(), 320, 240, 640);
  p->FrameWaited();
  // The run goes on after one frame; after the third, the limit is reached and ProcessMessages
  // returns false.
  EXPECT_TRUE(p->ProcessMessages());
  p->FrameWaited();
  p->FrameWaited();
  EXPECT_FALSE(p->ProcessMessages());
  EXPECT_TRUE(p->Terminating());

  std::string png = ReadFile(dir + "frame-000002.png");
  ASSERT_GT(png.size(), 33u);
  EXPECT_EQ(png.substr(0, 8), "\x89PNG\r\n\x1a\n");
  EXPECT_EQ(png.substr(12, 4), "IHDR");
  EXPECT_EQ(Be32(png, 16), 320u);
  EXPECT_EQ(Be32(png, 20), 240u);
  // Bit depth 8 and colour type 2 (RGB), so three bytes a pixel.
  EXPECT_EQ(png[24], 8);
  EXPECT_EQ(png[25], 2);
  // Inflate the one IDAT and look at the first pixels.
  size_t at = 33;
  // 33 is the 8-byte signature plus the 25-byte IHDR chunk (length, type, 13 data bytes, CRC), so
  // IDAT is the next chunk.
  uint32_t len = Be32(png, at);
  ASSERT_EQ(png.substr(at + 4, 4), "IDAT");
  // Each of the 240 rows is a filter byte followed by 320 RGB pixels.
  std::string raw(240 * (1 + 320 * 3), '\0');
  uLongf rawLen = raw.size();
  ASSERT_EQ(uncompress(reinterpret_cast<Bytef*>(raw.data()), &rawLen,
                       reinterpret_cast<const Bytef*>(png.data() + at + 8), len),
            Z_OK);
  EXPECT_EQ(rawLen, raw.size());
  // Row 0 holds filter byte 0, then the green pixel 0,255,0, then the first red pixel 255,0,0.
  EXPECT_EQ(std::string(raw, 0, 7), std::string("\0\0\xFF\0\xFF\0\0", 7));
  // Frame 1 was asked for as well.
  EXPECT_FALSE(ReadFile(dir + "frame-000001.png").empty());
  EXPECT_FALSE(ReadFile(dir + "frame-000003.png").empty());  // the exit shot
}

TEST(Automation, BadSettingsAreRefused) {
  std::string error;
  setenv("VELMOR_FRAMES", "ten", 1);
  // Each bad value makes creation fail, and the error names the variable.
  EXPECT_FALSE(CreateHeadlessPlatform(error));
  EXPECT_NE(error.find("VELMOR_FRAMES"), std::string::npos);
  unsetenv("VELMOR_FRAMES");
  setenv("VELMOR_INPUT", "/nonexistent/script.txt", 1);
  EXPECT_FALSE(CreateHeadlessPlatform(error));
  EXPECT_NE(error.find("VELMOR_INPUT"), std::string::npos);
  unsetenv("VELMOR_INPUT");
  setenv("VELMOR_SHOT_AT", "1,x", 1);
  EXPECT_FALSE(CreateHeadlessPlatform(error));
  unsetenv("VELMOR_SHOT_AT");
  setenv("VELMOR_SEED", "1234", 1);
  EXPECT_EQ(SeedFromEnvironment(), 1234u);
  unsetenv("VELMOR_SEED");
  // Without VELMOR_SEED, no seed is given.
  EXPECT_FALSE(SeedFromEnvironment());
}

// Every wrong automation variable is refused up front, naming itself.
TEST(Automation, EveryBadVariableIsRefusedByName) {
  // A per-process folder holding a subfolder, a regular file and a FIFO, giving a path of each
  // kind.
  const std::string root = ::testing::TempDir() + "velmor-bad-env-" + std::to_string(::getpid());
  std::system(("rm -rf '" + root + "' && mkdir -p '" + root + "/dir' && touch '" + root + "/file' && mkfifo '" +
               root + "/fifo'").c_str());
  // The whole message; of two bad values, the one checked first is named
  // (the screenshot folder is checked after every other value).
  struct Case {
    std::vector<std::pair<const char*, std::string>> env;
    std::string said;
  } cases[] = {
      {{{"VELMOR_SEED", "seven"}}, "VELMOR_SEED: not a number from 0 to 4294967295: seven"},
      {{{"VELMOR_SEED", "4294967296"}}, "VELMOR_SEED: not a number from 0 to 4294967295: 4294967296"},
      {{{"VELMOR_INPUT", root + "/dir"}}, "VELMOR_INPUT: Cannot open file \"" + root + "/dir\": not a regular file"},
      {{{"VELMOR_INPUT", "/dev/zero"}}, "VELMOR_INPUT: Cannot open file \"/dev/zero\": not a regular file"},
      {{{"VELMOR_INPUT", root + "/file"}, {"VELMOR_FRAMES", "0"}},
       "VELMOR_FRAMES: not a positive frame count: 0"},
      {{{"VELMOR_FRAMES", " 7x"}}, "VELMOR_FRAMES: not a positive frame count:  7x"},
      {{{"VELMOR_SHOTS", root + "/file"}}, "VELMOR_SHOTS: cannot write pictures into the folder " + root + "/file"},
      {{{"VELMOR_SHOTS", root + "/file/sub"}},
       "VELMOR_SHOTS: cannot write pictures into the folder " + root + "/file/sub"},
      {{{"VELMOR_SHOTS", root + "/file"}, {"VELMOR_SEED", "-1"}},
       "VELMOR_SEED: not a number from 0 to 4294967295: -1"},
      {{{"VELMOR_SHOT_AT", "10"}}, "VELMOR_SHOT_AT needs VELMOR_SHOTS, the folder the pictures go to"},
      {{{"VELMOR_SHOT_AT", "10, 2x"}, {"VELMOR_SHOTS", root}}, "VELMOR_SHOT_AT: not a frame number: 2x"},
      {{{"VELMOR_SHOT_AT", "10"}, {"VELMOR_FRAME_TIMES", root + "/dir"}},
       "VELMOR_SHOT_AT needs VELMOR_SHOTS, the folder the pictures go to"},
      {{{"VELMOR_AUDIO_CAPTURE", root + "/dir"}}, "VELMOR_AUDIO_CAPTURE: cannot write " + root + "/dir"},
      {{{"VELMOR_AUDIO_CAPTURE", root + "/missing/out.wav"}},
       "VELMOR_AUDIO_CAPTURE: cannot write " + root + "/missing/out.wav"},
      {{{"VELMOR_FRAME_TIMES", root + "/dir"}, {"VELMOR_CODEPAGE", "1250"}},
       "VELMOR_FRAME_TIMES: cannot write " + root + "/dir"},
      {{{"VELMOR_CODEPAGE", "1250"}}, "VELMOR_CODEPAGE: only 1252 and 932 are known, not 1250"},
      {{{"VELMOR_FONT", root + "/missing.pcf"}},
       "VELMOR_FONT: " + root + "/missing.pcf is not a font file that can be read"},
      {{{"VELMOR_FONT", root + "/file"}}, "VELMOR_FONT: " + root + "/file is not a font file that can be read"},
      {{{"VELMOR_FONT", root + "/fifo"}}, "VELMOR_FONT: " + root + "/fifo is not a regular file"},
      {{{"VELMOR_FONT", root + "/dir"}}, "VELMOR_FONT: " + root + "/dir is not a regular file"},
  };
  // The mixed cases also fix the order of the checks: VELMOR_SHOT_AT's need for VELMOR_SHOTS comes
  // before VELMOR_FRAME_TIMES, and VELMOR_FRAME_TIMES comes before VELMOR_CODEPAGE.
  for (const Case& c : cases) {
    for (const auto& [name, value] : c.env) setenv(name, value.c_str(), 1);
    // A refused run makes no screenshot folder.
    const bool shotsToo = !std::getenv("VELMOR_SHOTS") && !std::getenv("VELMOR_SHOT_AT");
    // This happens only when the case sets neither screenshot variable, so cases about them keep
    // their own values; root/never must not exist afterwards.
    if (shotsToo) setenv("VELMOR_SHOTS", (root + "/never").c_str(), 1);
    std::string error;
    EXPECT_FALSE(CreateHeadlessPlatform(error)) << c.said;
    EXPECT_EQ(error, c.said);
    EXPECT_NE(::access((root + "/never").c_str(), F_OK), 0) << c.said;
    // Every variable the case set is unset, and VELMOR_SHOTS in any case, so no value carries into
    // the next case.
    for (const auto& [name, value] : c.env) unsetenv(name);
    unsetenv("VELMOR_SHOTS");
  }
  // A missing screenshot folder is made at the first frame; the known code
  // pages pass.
  setenv("VELMOR_SHOTS", (root + "/new/shots").c_str(), 1);
  setenv("VELMOR_CODEPAGE", "932", 1);
  std::string error;
  auto p = CreateHeadlessPlatform(error);
  ASSERT_TRUE(p) << error;
  // The folder is not made at creation; the first FrameWaited makes both levels.
  EXPECT_NE(::access((root + "/new").c_str(), F_OK), 0);
  p->FrameWaited();
  EXPECT_EQ(::access((root + "/new/shots").c_str(), W_OK), 0);
  EXPECT_FALSE(p->HookFailed());
  // One that can no longer be made by then ends the run, saying so.
  setenv("VELMOR_SHOTS", (root + "/late/shots").c_str(), 1);
  auto late = CreateHeadlessPlatform(error);
  ASSERT_TRUE(late) << error;
  // A regular file at root/late means root/late/shots cannot be made when the first frame comes.
  std::ofstream(root + "/late") << "a file";
  ::testing::internal::CaptureStderr();
  late->FrameWaited();
  // The message goes to stderr with a VELMOR: prefix, and the run is marked as failed and
  // terminating.
  EXPECT_EQ(::testing::internal::GetCapturedStderr(),
            "VELMOR: VELMOR_SHOTS: cannot write pictures into the folder " + root + "/late/shots\n");
  EXPECT_TRUE(late->HookFailed());
  EXPECT_TRUE(late->Terminating());
  unsetenv("VELMOR_SHOTS");
  unsetenv("VELMOR_CODEPAGE");
  // Removes the whole folder, FIFO included.
  std::system(("rm -rf '" + root + "'").c_str());
}

// The audio capture is the headless backend's: only there must its file be
// writable.  With a window it is kept (for the line saying it is ignored).
TEST(Automation, OnlyTheHeadlessBackendChecksTheAudioCapture) {
  using B = AutomationSettings::TBackend;
  const std::string root = ::testing::TempDir() + "velmor-capture-" + std::to_string(::getpid());
  std::system(("rm -rf '" + root + "' && mkdir -p '" + root + "/dir'").c_str());
  const struct { std::string capture; bool writable; } cases[] = {
      {root + "/out.wav", true}, {root + "/dir", false}, {root + "/missing/out.wav", false}};
  for (const auto& c : cases) {
    setenv("VELMOR_AUDIO_CAPTURE", c.capture.c_str(), 1);
    AutomationSettings s;
    std::string error;
    // Headless refuses a directory and a path in a missing folder; the window backend accepts
    // every case and keeps the path in AudioCapture.
    EXPECT_EQ(AutomationSettings::FromEnvironment(s, error, B::Headless), c.writable) << c.capture;
    EXPECT_EQ(error, c.writable ? "" : "VELMOR_AUDIO_CAPTURE: cannot write " + c.capture);
    error.clear();
    EXPECT_TRUE(AutomationSettings::FromEnvironment(s, error, B::Window)) << error;
    EXPECT_EQ(s.AudioCapture, c.capture);
    unsetenv("VELMOR_AUDIO_CAPTURE");
  }
  std::system(("rm -rf '" + root + "'").c_str());
}

// A value of any length is quoted in its message cut to a readable line,
// with its start and its size, never echoed whole.
TEST(Automation, AVeryLongValueIsQuotedCut) {
  // 100001 bytes, long enough that each message must cut it; start is the first 100 bytes the
  // message must still show.
  const std::string huge = "/" + std::string(100000, 'v');
  const std::string start = huge.substr(0, 100), size = std::to_string(huge.size()) + " bytes";
  const auto refusal = [](const char* name, const std::string& value) {
    setenv(name, value.c_str(), 1);
    std::string error;
    // VELMOR_DISPLAY is checked by CreatePlatform, and VELMOR_SOUNDFONT's message comes from
    // NoSoundFontMessage; every other name goes through CreateHeadlessPlatform.
    if (std::string(name) == "VELMOR_DISPLAY") {
      StartFailure failure;
      EXPECT_FALSE(CreatePlatform(failure)) << name;
      error = failure.Message;
    } else if (std::string(name) == "VELMOR_SOUNDFONT") {
      error = NoSoundFontMessage();
    } else {
      EXPECT_FALSE(CreateHeadlessPlatform(error)) << name;
    }
    unsetenv(name);
    return error;
  };
  for (const char* name : {"VELMOR_INPUT", "VELMOR_FRAMES", "VELMOR_SHOTS", "VELMOR_SHOT_AT", "VELMOR_AUDIO_CAPTURE",
                           "VELMOR_FRAME_TIMES", "VELMOR_SEED", "VELMOR_CODEPAGE", "VELMOR_FONT", "VELMOR_DISPLAY",
                           "VELMOR_SOUNDFONT"}) {
    const std::string error = refusal(name, huge);
    // Each message stays under 512 bytes, names the variable, and shows the start of the value and
    // its size.
    EXPECT_LT(error.size(), 512u) << name << ": " << error.substr(0, 512);
    EXPECT_NE(error.find(name), std::string::npos) << error.substr(0, 512);
    EXPECT_NE(error.find(start), std::string::npos) << name;
    EXPECT_NE(error.find(size), std::string::npos) << name;
  }
  // A value of a readable length is quoted whole.
  const std::string path = "/missing/" + std::string(200, 'p');
  const std::string error = refusal("VELMOR_AUDIO_CAPTURE", path);
  EXPECT_NE(error.find(path), std::string::npos) << error;
  EXPECT_EQ(error.find("bytes"), std::string::npos) << error;
}

TEST(Headless, ClockMovesOnlyWhenWaiting) {
  auto p = Headless();
  // Reading the time does not move it; Sleep moves it by its argument, and ProcessMessages and
  // WaitMessage move it by 1 ms each.
  EXPECT_EQ(p->TimeMs(), 0u);
  EXPECT_EQ(p->TimeMs(), 0u);
  p->Sleep(15);
  EXPECT_EQ(p->TimeMs(), 15u);
  p->ProcessMessages();
  EXPECT_EQ(p->TimeMs(), 16u);
  p->WaitMessage();
  EXPECT_EQ(p->TimeMs(), 17u);
  EXPECT_TRUE(p->Active());
  EXPECT_EQ(p->JoystickCount(), 0);
}

TEST(Headless, TimersFireAtExactMultiplesOfTheirPeriod) {
  auto p = Headless();
  std::vector<uint32_t> periodic, mainThread;
  // Periodic timers fire inside Sleep at each multiple of their period; main-thread timers run
  // only when messages are processed.
  TimerId t10 = p->SetPeriodicTimer(10, [&] { periodic.push_back(p->TimeMs()); });
  p->SetMainThreadTimer(50, [&] { mainThread.push_back(p->TimeMs()); });
  p->Sleep(35);
  EXPECT_EQ(periodic, (std::vector<uint32_t>{10, 20, 30}));
  EXPECT_TRUE(mainThread.empty());
  p->Sleep(30);                                    // 65: the 50 ms tick waits for the pump
  EXPECT_TRUE(mainThread.empty());
  p->ProcessMessages();
  // Processing messages at 66 ms runs the 50 ms tick once, stamped with the time of that call.
  EXPECT_EQ(mainThread, (std::vector<uint32_t>{66}));
  p->KillTimer(t10);
  p->Sleep(100);
  EXPECT_EQ(periodic.size(), 6u);                  // 10..60
  // A callback may kill its own timer.
  int fired = 0;
  TimerId self = 0;
  // self is assigned before Sleep lets the timer run, so the lambda kills its own id.
  self = p->SetPeriodicTimer(1, [&] {
    ++fired;
    p->KillTimer(self);
  });
  p->Sleep(5);
  EXPECT_EQ(fired, 1);
}

TEST(Headless, PeriodicTimerSleepsAndIsWokenEarly) {
  auto p = Headless();
  std::vector<uint32_t> calls;
  TimerId id = 0;
  id = p->SetPeriodicTimer(2, [&] {
    calls.push_back(p->TimeMs());
    if (calls.size() == 1) p->DelayTimer(id, 10);  // from its own callback: sleeps 20 ms
  });
  p->Sleep(30);
  EXPECT_EQ(calls, (std::vector<uint32_t>{2, 22, 24, 26, 28, 30}));  // then every period again
  // At 30 ms, a delay of 50 periods would put the next call at 130 ms.
  p->DelayTimer(id, 50);
  p->Sleep(7);
  // From 37 ms, one period on gives calls at 39 and 41.
  p->DelayTimer(id, 1);  // woken early from outside
  p->DelayTimer(id + 1, 1);  // an unknown timer is no fault
  p->Sleep(4);
  EXPECT_EQ(calls, (std::vector<uint32_t>{2, 22, 24, 26, 28, 30, 39, 41}));
}

TEST(Headless, AudioIsPulledByVirtualTimeAndCaptured) {
  const std::string wav = ::testing::TempDir() + "capture.wav";
  // A stale file that the capture replaces only when the audio closes.
  plat::WriteFileAtomic(wav, std::string("an earlier capture"));
  setenv("VELMOR_AUDIO_CAPTURE", wav.c_str(), 1);
  auto p = Headless();
  unsetenv("VELMOR_AUDIO_CAPTURE");
  int64_t pulled = 0;
  int calls = 0;
  // The callback fills stereo frames with 1000 on the left and -1000 on the right; its second call
  // throws, and pulling goes on.
  ASSERT_TRUE(p->OpenAudio(AudioSpec{}, [&](int16_t* frames, int count) {
    for (int i = 0; i < count; ++i) {
      frames[2 * i] = 1000;
      frames[2 * i + 1] = -1000;
    }
    pulled += count;
    if (++calls == 2) throw std::runtime_error("mixer fault");  // silenced, not fatal
  }));
  p->Sleep(1000);
  // Virtual time pulls 44100 frames a second, so 1000 ms pulls 44100.
  EXPECT_EQ(pulled, 44100);
  p->FrameWaited();  // the first frame: the capture begins with the sound before it
  p->Sleep(10);
  // 10 ms more add 441 frames.
  EXPECT_EQ(pulled, 44541);
  EXPECT_EQ(ReadFile(wav), "an earlier capture");  // put in place whole, when the audio closes
  p->CloseAudio();
  std::string data = ReadFile(wav);
  // A 44-byte header, then 4 bytes per frame of two 16-bit samples, for all 44541 frames, those
  // before the first frame included.
  ASSERT_EQ(data.size(), 44u + 44541u * 4);
  EXPECT_EQ(data.substr(0, 4), "RIFF");
  EXPECT_EQ(data.substr(8, 8), "WAVEfmt ");
  // The data length sits at offset 40, little-endian.
  uint32_t dataLen = uint8_t(data[40]) | (uint8_t(data[41]) << 8) | (uint8_t(data[42]) << 16) |
                     (uint32_t(uint8_t(data[43])) << 24);
  EXPECT_EQ(dataLen, 44541u * 4);
  EXPECT_EQ(uint8_t(data[44]), 0xE8);  // 1000 little-endian
  EXPECT_EQ(uint8_t(data[45]), 0x03);

  // A run that ends before its first frame captures nothing: the earlier
  // capture stays, and no temporary is made.
  setenv("VELMOR_AUDIO_CAPTURE", wav.c_str(), 1);
  auto refused = Headless();
  unsetenv("VELMOR_AUDIO_CAPTURE");
  // This run never waits for a frame, so FinishHooks leaves the earlier file in place.
  ASSERT_TRUE(refused->OpenAudio(AudioSpec{}, [](int16_t* frames, int count) { std::fill_n(frames, 2 * count, 7); }));
  refused->Sleep(100);
  EXPECT_NE(::access((wav + ".tmp").c_str(), F_OK), 0);
  refused->FinishHooks();
  EXPECT_EQ(ReadFile(wav), data);
  EXPECT_NE(::access((wav + ".tmp").c_str(), F_OK), 0);
}
