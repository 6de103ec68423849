// Runs the real program headless on temporary game folders.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <zlib.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>

#include "data/DataBaseObj.h"
#include "data/LD_MapTree.h"
#include "tests/e2e/DemoGame.h"
#include "tests/support/TempFolder.h"

namespace fs = std::filesystem;

namespace {

std::string ReadFile(const fs::path& path) {
  std::ifstream f(path, std::ios::binary);
  std::stringstream ss;
  ss << f.rdbuf();
  return ss.str();
}

class GameFolderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    fs::create_directories(Game);
    fs::create_symlink(VELMOR_EXE_PATH, Game / "VELMOR");
  }

  // A game folder the program starts on: an empty map tree, a database of
  // defaults, and the flag that needs no shared package.
  void WriteGame(const std::string& ini = "[VELMOR]\nFullPackageFlag=1\nGameTitle=E2E\n") {
    TGmxMapTree tree;
    tree.SaveToFile((Game / "VELMOR.gmt").string());
    TGmxDataBase db;
    db.SaveToFile((Game / "VELMOR.gdb").string());
    std::ofstream(Game / "VELMOR.ini") << ini;
  }

  // Runs VELMOR headless with extra environment and arguments; returns the
  // exit status and keeps stderr in Err.
  int Run(const std::string& env, const std::string& args = "") {
    std::string cmd = "cd '" + Root.string() + "' && env -u VELMOR_INPUT -u VELMOR_FRAMES -u VELMOR_SHOTS " +
                      "VELMOR_DISPLAY=headless XDG_CONFIG_HOME='" + (Root / "config").string() + "' " + env +
                      " './My Game/VELMOR' " + args + " 2>'" + (Root / "err.txt").string() + "'";
    int status = std::system(cmd.c_str());
    Err = ReadFile(Root / "err.txt");
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }

  // Runs VELMOR with no display to open and nothing of SDL's chosen, so
  // that only `env` decides the backend; keeps stderr in Err.
  int RunWithoutADisplay(const std::string& env) {
    const std::string cmd = "cd '" + Root.string() + "' && env -u VELMOR_DISPLAY -u DISPLAY -u WAYLAND_DISPLAY " +
                            "-u SDL_VIDEODRIVER -u XDG_RUNTIME_DIR " + env +
                            " VELMOR_FRAMES=5 XDG_CONFIG_HOME=config './My Game/VELMOR' \"\" \"\" Window 2>err.txt";
    const int status = std::system(cmd.c_str());
    Err = ReadFile(Root / "err.txt");
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }

  TTempFolder Temp{"e2e"};
  fs::path Root = Temp.Path(), Game = Root / "My Game";
  std::string Err;
};

TEST_F(GameFolderTest, PlaysHeadlessWithScriptAndWritesScreenshots) {
  WriteGame();
  std::ofstream(Root / "input.txt") << "# press and release a few keys\n5 down Return\n6 up Return\n"
                                       "30 down F12\n31 up F12\n40 down F4\n";
  fs::create_directories(Root / "shots");
  int rc = Run("VELMOR_FRAMES=90 VELMOR_SEED=7 VELMOR_INPUT=input.txt VELMOR_SHOTS=shots VELMOR_SHOT_AT=10,60",
               "\"\" \"\" Window");
  EXPECT_EQ(rc, 0) << Err;
  for (const char* name : {"frame-000010.png", "frame-000060.png", "frame-000090.png"}) {
    std::string png = ReadFile(Root / "shots" / name);
    ASSERT_GT(png.size(), 45u) << name;
    EXPECT_EQ(png.substr(0, 8), "\x89PNG\r\n\x1a\n") << name;
    // The image data inflates to 240 rows of 320 RGB pixels plus filter bytes.
    uint32_t len = (uint32_t(uint8_t(png[33])) << 24) | (uint32_t(uint8_t(png[34])) << 16) |
                   (uint32_t(uint8_t(png[35])) << 8) | uint8_t(png[36]);
    ASSERT_EQ(png.substr(37, 4), "IDAT");
    ASSERT_LE(41 + len, png.size());
    std::string raw(240 * 961, '\0');
    uLongf rawLen = raw.size();
    EXPECT_EQ(uncompress(reinterpret_cast<Bytef*>(raw.data()), &rawLen,
                         reinterpret_cast<const Bytef*>(png.data() + 41), len),
              Z_OK);
    EXPECT_EQ(rawLen, raw.size()) << name;
  }
}

TEST_F(GameFolderTest, ShotsGoWhereTheyAreToldOrTheRunFails) {
  WriteGame();
  // The folder is taken as written: "Shots" beside it is another folder.
  fs::create_directories(Root / "Shots");
  EXPECT_EQ(Run("VELMOR_FRAMES=20 VELMOR_SHOTS=shots VELMOR_SHOT_AT=10", "\"\" \"\" Window"), 0) << Err;
  EXPECT_TRUE(fs::is_regular_file(Root / "shots" / "frame-000010.png"));
  EXPECT_TRUE(fs::is_empty(Root / "Shots"));
  // A shot that cannot be written ends the run with status 2 at once.
  fs::create_directories(Root / "shots" / "frame-000015.png.tmp");
  EXPECT_EQ(Run("VELMOR_FRAMES=40 VELMOR_SHOTS=shots VELMOR_SHOT_AT=15", "\"\" \"\" Window"), 2) << Err;
  EXPECT_NE(Err.find("VELMOR_SHOTS: Cannot create file \"shots/frame-000015.png\""), std::string::npos) << Err;
  EXPECT_FALSE(fs::exists(Root / "shots" / "frame-000040.png"));
}

// A hook's file that cannot be written ends the run with the program's
// message naming it and status 2, as a shot does.
TEST_F(GameFolderTest, AHookFileThatCannotBeWrittenEndsWithStatusTwo) {
  WriteGame();
  const struct { std::string variable, file; } hooks[] = {{"VELMOR_FRAME_TIMES", "times.txt"},
                                                           {"VELMOR_AUDIO_CAPTURE", "capture.wav"}};
  for (const auto& [variable, file] : hooks) {
    fs::create_directories(Root / (file + ".tmp"));  // where its temporary would go
    EXPECT_EQ(Run("VELMOR_FRAMES=20 " + variable + "=" + file, "\"\" \"\" Window"), 2) << Err;
    const std::string said = "VELMOR: " + variable + ": Cannot create file \"" + file + "\".";
    EXPECT_NE(Err.find(said), std::string::npos) << Err;
    EXPECT_EQ(Err.find(variable), Err.rfind(variable)) << "one line: " << Err;
    EXPECT_FALSE(fs::exists(Root / file)) << variable;
  }
}

// With a window the audio is the device's: a capture asked for, even one
// that could not be written, says once that it is ignored, and nothing is
// written.
TEST_F(GameFolderTest, AnAudioCaptureWithAWindowSaysItIsIgnored) {
  WriteGame();
  fs::create_directory(Root / "folder.wav");
  for (const char* capture : {"capture.wav", "missing/capture.wav", "folder.wav"}) {
    EXPECT_EQ(Run(std::string("VELMOR_DISPLAY=sdl SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy VELMOR_FRAMES=20 "
                              "VELMOR_AUDIO_CAPTURE=") + capture,
                  "\"\" \"\" Window"),
              0)
        << capture << ": " << Err;
    const std::string said = "VELMOR: VELMOR_AUDIO_CAPTURE works only headless; ignored.\n";
    EXPECT_NE(Err.find(said), std::string::npos) << Err;
    EXPECT_EQ(Err.find("VELMOR_AUDIO_CAPTURE"), Err.rfind("VELMOR_AUDIO_CAPTURE")) << Err;
  }
  EXPECT_FALSE(fs::exists(Root / "capture.wav"));
  EXPECT_FALSE(fs::exists(Root / "capture.wav.tmp"));
  EXPECT_FALSE(fs::exists(Root / "missing"));
  EXPECT_TRUE(fs::is_empty(Root / "folder.wav"));
}

TEST_F(GameFolderTest, BadInputGivesAMessageAndAFailureStatus) {
  // No map tree and no database.
  std::ofstream(Game / "VELMOR.ini") << "[VELMOR]\nFullPackageFlag=1\n";
  EXPECT_NE(Run("VELMOR_FRAMES=5", "\"\" \"\" Window"), 0);
  EXPECT_NE(Err.find("VELMOR.gmt"), std::string::npos) << Err;

  // No shared package and no flag.
  WriteGame("[VELMOR]\nGameTitle=x\n");
  EXPECT_EQ(Run("VELMOR_FRAMES=5"), 1);
  EXPECT_NE(Err.find("Fablewright: La MPK de Fablewright n'est pas pr\xC3\xA9sente ou enregistr\xC3\xA9" "e"),
            std::string::npos)
      << Err;
  // A VELMOR.ini that cannot be read is refused by its name, not read as one
  // without the flag.
  fs::remove(Game / "VELMOR.ini");
  fs::create_directory(Game / "VELMOR.ini");
  EXPECT_EQ(Run("VELMOR_FRAMES=5"), 1);
  EXPECT_NE(Err.find("VELMOR: Cannot open file \"" + (Game / "VELMOR.ini").string() + "\": not a regular file"),
            std::string::npos)
      << Err;
  EXPECT_EQ(Err.find("Fablewright"), std::string::npos) << Err;
  fs::remove(Game / "VELMOR.ini");

  // A folder "MPK" beside the program file as started (the link) is the
  // shared package.
  fs::create_directory(Game / "MPK");
  EXPECT_EQ(Run("VELMOR_FRAMES=5"), 0) << Err;
  fs::remove(Game / "MPK");

  // A battle test with a bad argument ends with the message naming it, and
  // leaves the game folder as it was (its time too).  Only the troop's is
  // the missing-troop sentence.  The test backdrop comes from the terrain.
  WriteGame();
  {
    TGmxDataBase db;
    DbBattle->TestBackdropFromTerrain = 1;
    db.SaveToFile((Game / "VELMOR.gdb").string());
  }
  const auto before = fs::last_write_time(Game);
  const std::string noTroop = "E2E: Un script d'\xC3\xA9v\xC3\xA8nement fait r\xC3\xA9"
                              "f\xC3\xA9rence \xC3\xA0 un groupe de monstres qui n'existe pas. (";
  const struct { const char* args; std::string said; } battleTests[] = {
      {"abc 0 0 0", noTroop + "BattleTest argument 4, troop: \"abc\", not a whole number)"},
      {"99 0 0 0", noTroop + "BattleTest argument 4, troop: \"99\")"},
      {"", noTroop + "BattleTest argument 4, troop: \"\", not a whole number)"},
      {"99999999999 0 0 0", noTroop + "BattleTest argument 4, troop: \"99999999999\", out of range)"},
      {"99999999999x 0 0 0", noTroop + "BattleTest argument 4, troop: \"99999999999x\", not a whole number)"},
      {"1 '$100000000' 0 0", "E2E: BattleTest argument 5, formation: \"$100000000\" is out of range\n"},
      {"1 0 -2147483649 0", "E2E: BattleTest argument 6, condition: \"-2147483649\" is out of range\n"},
      {"1 0 0 2147483648", "E2E: BattleTest argument 7, terrain: \"2147483648\" is out of range\n"},
      {"1 1.5 0 0", "E2E: BattleTest argument 5, formation: \"1.5\" is not a whole number\n"},
      {"1 0 x 0", "E2E: BattleTest argument 6, condition: \"x\" is not a whole number\n"},
      {"1 0 0", "E2E: BattleTest argument 7, terrain: \"\" is not a whole number\n"},
      {"1 0 0 9", "E2E: BattleTest argument 7, terrain: \"9\" is no terrain of the database"},
  };
  for (const auto& t : battleTests) {
    EXPECT_EQ(Run("VELMOR_FRAMES=100", std::string("BattleTest \"\" Window ") + t.args), 1) << t.args;
    EXPECT_NE(Err.find(t.said), std::string::npos) << t.args << ": " << Err;
    if (t.said.rfind(noTroop, 0) != 0) {
      EXPECT_EQ(Err.find("groupe de monstres"), std::string::npos) << Err;
    }
  }
  EXPECT_EQ(fs::last_write_time(Game), before);

  // An ini file that cannot be read: the program's own ini file is named
  // after the program file, here "Quest.ini".
  fs::create_symlink(VELMOR_EXE_PATH, Game / "Quest");
  fs::create_directory(Game / "Quest.ini");
  std::string cmd = "cd '" + Root.string() + "' && XDG_CONFIG_HOME=config VELMOR_DISPLAY=headless VELMOR_FRAMES=5 './My Game/Quest' 2>err.txt";
  int status = std::system(cmd.c_str());
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) != 0);
  Err = ReadFile(Root / "err.txt");
  EXPECT_NE(Err.find("Quest.ini"), std::string::npos) << Err;

  // A FIFO in place of a game file is refused, not waited on.
  fs::remove(Game / "Quest");
  fs::remove(Game / "Quest.ini");
  WriteGame();
  fs::remove(Game / "VELMOR.gmt");
  ASSERT_EQ(::mkfifo((Game / "VELMOR.gmt").c_str(), 0600), 0);
  EXPECT_EQ(Run("VELMOR_FRAMES=5", "\"\" \"\" Window"), 1);
  EXPECT_NE(Err.find("VELMOR.gmt\": not a regular file"), std::string::npos) << Err;

  // A bad automation setting.
  EXPECT_NE(Run("VELMOR_FRAMES=5 VELMOR_INPUT=missing.txt"), 0);
  EXPECT_NE(Err.find("VELMOR_INPUT"), std::string::npos) << Err;
}

// The hooks start at the game's first frame: a run refused before it (a
// game file, the window skin, the program's ini, a battle-test argument)
// leaves no screenshot folder, no exit picture, no frame times and no audio
// capture.  The start map of a new game is read only when the title's New
// Game is chosen, frames after the first: its refusal finds the hooks
// running and they write what they hold.
class RefusedRunTest : public DemoGame {};

TEST_F(RefusedRunTest, ARunRefusedBeforeItsFirstFrameWritesNoHookFile) {
  const auto truncate = [](const char* file) {
    return [file](const fs::path& game) { fs::resize_file(game / file, 20); };
  };
  const auto none = [](const fs::path&) {};
  const std::string battle = "BattleTest \"\" Window ";
  const struct {
    const char* what;
    std::function<void(const fs::path&)> change;
    std::string program, args, keys, said;
    bool ranFrames;
  } runs[] = {
      {"damaged database", truncate("VELMOR.gdb"), "VELMOR", "TestPlay \"\" Window", "", "VELMOR.gdb", false},
      {"damaged map tree", truncate("VELMOR.gmt"), "VELMOR", "TestPlay \"\" Window", "", "VELMOR.gmt", false},
      {"missing window skin", [](const fs::path& game) { fs::remove(game / "System" / "Skin.png"); }, "VELMOR",
       "TestPlay \"\" Window", "", "\"Skin\"", false},
      {"unreadable ini of the program", [](const fs::path& game) { fs::create_directory(game / "Quest.ini"); },
       "Quest", "TestPlay \"\" Window", "", "Quest.ini\": not a regular file", false},
      {"troop not a number", none, "VELMOR", battle + "abc 0 0 0", "", "troop: \"abc\", not a whole number)", false},
      {"troop not in the database", none, "VELMOR", battle + "99 0 0 0", "", "troop: \"99\")", false},
      {"formation not a number", none, "VELMOR", battle + "1 1.5 0 0", "", "formation: \"1.5\" is not a whole number",
       false},
      {"condition not a number", none, "VELMOR", battle + "1 0 x 0", "", "condition: \"x\" is not a whole number",
       false},
      {"terrain missing", none, "VELMOR", battle + "1 0 0", "", "terrain: \"\" is not a whole number", false},
      {"troop out of range", none, "VELMOR", battle + "99999999999 0 0 0", "", "troop: \"99999999999\", out of range)",
       false},
      {"terrain not in the database",
       [](const fs::path& game) {
         TGmxDataBase db;
         db.Load(game.string() + "/");
         DbBattle->TestBackdropFromTerrain = 1;
         db.SaveToFile((game / "VELMOR.gdb").string());
       },
       "VELMOR", battle + "1 0 0 9", "", "terrain: \"9\" is no terrain of the database", false},
      {"damaged start map, read at New Game", truncate("Map0001.gmu"), "VELMOR", "TestPlay HideTitle Window",
       Key(80, "Return"), "Map0001.gmu", true},
  };
  for (const auto& r : runs) {
    const fs::path game = CopyOfDemo(Folder, "refused");
    fs::create_symlink(VELMOR_EXE_PATH, game / r.program);
    r.change(game);
    const fs::path run = game / "run";
    fs::create_directory(run);
    std::ofstream(run / "keys.txt") << r.keys;
    const std::string cmd = "cd '" + run.string() + "' && env -u VELMOR_SEED VELMOR_DISPLAY=headless " +
                            "XDG_CONFIG_HOME=config VELMOR_INPUT=keys.txt VELMOR_FRAMES=400 " +
                            "VELMOR_SHOTS=shots VELMOR_SHOT_AT=1,10 VELMOR_FRAME_TIMES=times.txt " +
                            "VELMOR_AUDIO_CAPTURE=capture.wav '" + (game / r.program).string() + "' " + r.args +
                            " 2>err.txt";
    const int status = std::system(cmd.c_str());
    const std::string err = ReadFile(run / "err.txt");
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 1) << r.what << ": " << err;
    EXPECT_NE(err.find(r.said), std::string::npos) << r.what << ": " << err;
    for (const char* file : {"shots", "times.txt", "capture.wav"})
      EXPECT_EQ(fs::exists(run / file), r.ranFrames) << r.what << ": " << file;
    EXPECT_FALSE(fs::exists(run / "capture.wav.tmp")) << r.what;
    if (r.ranFrames) {
      for (const char* shot : {"frame-000001.png", "frame-000010.png"})
        EXPECT_TRUE(fs::is_regular_file(run / "shots" / shot)) << shot;
      EXPECT_GT(fs::file_size(run / "times.txt"), 0u);
    }
    fs::remove_all(game);
  }
}

// Status 2, and the hint to run headless after a display that could not be
// opened, not after the word in a message: a refused setting whose file or
// value holds "display" gets none, headless or not, and a display that fails
// gets it whatever else is named.  No X server listens on display 4242, nor
// a Wayland one on wl-4242; the message names them and nothing else the
// libraries tried.
TEST_F(GameFolderTest, OnlyADisplayThatCannotOpenGetsTheHeadlessHint) {
  WriteGame();
  fs::create_directory(Root / "display");
  std::ofstream(Root / "display" / "keys.txt") << "5 down Return\nnot a line\n";
  std::ofstream(Root / "display.ttf") << "not a font";
  std::ofstream(Root / "display.txt") << "a file, no folder";
  const std::string hint = "VELMOR: set VELMOR_DISPLAY=headless to run without a display.\n";
  const struct { std::string env, says; bool hinted; } cases[] = {
      {"", "VELMOR: cannot open a display: DISPLAY is not set\n", true},
      {"DISPLAY=:4242", "VELMOR: cannot open the display \":4242\"\n", true},
      {"WAYLAND_DISPLAY=wl-4242", "VELMOR: cannot open the Wayland display \"wl-4242\"\n", true},
      {"DISPLAY=:4242 WAYLAND_DISPLAY=wl-4242",
       "VELMOR: cannot open the display \":4242\" nor the Wayland display \"wl-4242\"\n", true},
      {"VELMOR_FRAME_TIMES=display/times.txt", "VELMOR: cannot open a display: DISPLAY is not set\n", true},
      {"VELMOR_DISPLAY=headless VELMOR_FRAME_TIMES=no-such/display.txt",
       "VELMOR: VELMOR_FRAME_TIMES: cannot write no-such/display.txt\n", false},
      {"VELMOR_DISPLAY=headless VELMOR_AUDIO_CAPTURE=no-such/display.wav",
       "VELMOR: VELMOR_AUDIO_CAPTURE: cannot write no-such/display.wav\n", false},
      {"VELMOR_DISPLAY=headless VELMOR_SHOTS=display.txt/shots VELMOR_SHOT_AT=1",
       "VELMOR: VELMOR_SHOTS: cannot write pictures into the folder display.txt/shots\n", false},
      {"VELMOR_DISPLAY=headless VELMOR_FONT=display.ttf",
       "VELMOR: VELMOR_FONT: display.ttf is not a font file that can be read\n", false},
      {"VELMOR_DISPLAY=headless VELMOR_FONT=display", "VELMOR: VELMOR_FONT: display is not a regular file\n", false},
      {"VELMOR_DISPLAY=headless VELMOR_INPUT=display/keys.txt",
       "VELMOR: VELMOR_INPUT display/keys.txt: input script line 2: "
       "expected \"FRAME down KEY\" or \"FRAME up KEY\"\n",
       false},
      {"VELMOR_DISPLAY=headless VELMOR_INPUT=display/none.txt",
       "VELMOR: VELMOR_INPUT: Cannot open file \"display/none.txt\": No such file or directory\n", false},
      {"VELMOR_DISPLAY=mydisplay",
       "VELMOR: VELMOR_DISPLAY: unknown backend \"mydisplay\" (use headless, or leave it unset)\n", false},
      // A window's settings are refused before its display is tried.
      {"VELMOR_FRAME_TIMES=no-such/display.txt", "VELMOR: VELMOR_FRAME_TIMES: cannot write no-such/display.txt\n",
       false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(RunWithoutADisplay(c.env), 2) << c.env << ": " << Err;
    EXPECT_EQ(Err, c.says + (c.hinted ? hint : "")) << c.env;
  }
}

TEST_F(GameFolderTest, AFolderWithoutAGameSaysWhatIsMissing) {
  // That line ends the run: no shared-package box follows it, and the hooks
  // write nothing.
  EXPECT_EQ(Run("VELMOR_FRAMES=5 VELMOR_SHOTS=shots VELMOR_SHOT_AT=1 VELMOR_FRAME_TIMES=times.txt "
                "VELMOR_AUDIO_CAPTURE=capture.wav"),
            1);
  for (const char* made : {"shots", "times.txt", "capture.wav", "capture.wav.tmp"})
    EXPECT_FALSE(fs::exists(Root / made)) << made;
  EXPECT_EQ(Err.find("Fablewright"), std::string::npos) << Err;
  EXPECT_NE(Err.find("no game in " + Game.string() + "/: \"VELMOR.gdb\" is missing"), std::string::npos) << Err;
  EXPECT_NE(Err.find("put VELMOR (or a link to it)"), std::string::npos) << Err;
  // A database that is there but no regular file is reported once, as such.
  const struct { const char* kind; std::function<void(const fs::path&)> make; } notFiles[] = {
      {"folder", [](const fs::path& p) { fs::create_directory(p); }},
      {"FIFO", [](const fs::path& p) { ASSERT_EQ(::mkfifo(p.c_str(), 0600), 0); }},
  };
  for (const auto& n : notFiles) {
    n.make(Game / "VELMOR.gdb");
    EXPECT_EQ(Run("VELMOR_FRAMES=5"), 1) << n.kind;
    const std::string said = "VELMOR.gdb\": not a regular file";
    EXPECT_NE(Err.find(said), std::string::npos) << n.kind << ": " << Err;
    EXPECT_EQ(Err.find(said), Err.rfind(said)) << n.kind << ": " << Err;
    EXPECT_EQ(Err.find("is missing"), std::string::npos) << n.kind << ": " << Err;
    EXPECT_EQ(Err.find("Fablewright"), std::string::npos) << n.kind << ": " << Err;
    fs::remove(Game / "VELMOR.gdb");
  }
  // --help tells how to start a game, and nothing else happens.
  const std::string cmd = "cd '" + Root.string() + "' && './My Game/VELMOR' --help >out.txt 2>err.txt";
  const int status = std::system(cmd.c_str());
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  EXPECT_NE(ReadFile(Root / "out.txt").find("Usage: VELMOR [BattleTest|TestPlay]"), std::string::npos);
}

}  // namespace
