/*
 * Checks the start-up helpers of the game's main unit: how the command line is read into switches
 * and arguments, how the program's folder and ini name come from its path, and how the main form
 * takes its title. The helpers are called directly and their results compared with fixed tables,
 * so no window or frame loop runs.
 */
#include <gtest/gtest.h>

#include <fstream>

#include "platform/IniFile.h"
#include "scenes/GameMain.h"
#include "tests/support/FakePlatform.h"
#include "tests/support/TempFolder.h"

TEST(GameMain, CommandLine) {
  // Switches match only in exact case and at fixed positions: TestPlay or BattleTest first,
  // HideTitle second, Window third; lower case or a trailing space leaves them unset, and
  // BattleTest also counts as test play.
  struct Case {
    std::vector<std::string> args;
    bool battleTest, testPlay, normalPlay, showTitle, window;
  } cases[] = {
      {{"VELMOR"}, false, false, true, true, false},
      {{"VELMOR", "TestPlay"}, false, true, false, true, false},
      {{"VELMOR", "BattleTest", "", "", "1", "0", "0", "0"}, true, true, false, true, false},
      {{"VELMOR", "battletest"}, false, false, true, true, false},
      {{"VELMOR", "testplay", "hidetitle", "window"}, false, false, true, true, false},
      {{"VELMOR", "TestPlay", "HideTitle", "Window"}, false, true, false, false, true},
      {{"VELMOR", "", "", "Window"}, false, false, true, true, true},
      {{"VELMOR", "", "", "Window "}, false, false, true, true, false},
      {{"VELMOR", "", "HideTitle"}, false, false, true, false, false},
  };
  for (const Case& c : cases) {
    TCommandLine l = ParseCommandLine(c.args);
    std::string what = c.args.size() > 1 ? c.args[1] + "/" + (c.args.size() > 3 ? c.args[3] : "") : "none";
    EXPECT_EQ(l.BattleTest(), c.battleTest) << what;
    EXPECT_EQ(l.TestPlay(), c.testPlay) << what;
    EXPECT_EQ(l.NormalPlay(), c.normalPlay) << what;
    EXPECT_EQ(l.ShowTitle(), c.showTitle) << what;
    EXPECT_EQ(l.Window(), c.window) << what;
  }
  // Args keeps the positions up to index 7 as the given strings, and holds empty strings where the
  // command line is shorter.
  TCommandLine l = ParseCommandLine({"VELMOR", "BattleTest", "", "", "12", "1", "2", "3"});
  EXPECT_EQ(l.Args[4], "12");
  EXPECT_EQ(l.Args[7], "3");
  EXPECT_EQ(ParseCommandLine({"VELMOR"}).Args[7], "");
}

TEST(GameMain, ProgramFolderAndIniName) {
  EXPECT_EQ(ProgramFolder("/games/My Quest/VELMOR"), "/games/My Quest/");
  EXPECT_EQ(ProgramFolder("/games/x/../y/VELMOR"), "/games/y/");
  EXPECT_EQ(ProgramIniName("/games/y/VELMOR"), "/games/y/VELMOR.ini");
  EXPECT_EQ(ProgramIniName("/games/y/velmor.bin"), "/games/y/velmor.ini");
  // A bare name still yields a folder that starts and ends with a slash; what lies between depends
  // on where the test runs.
  std::string rel = ProgramFolder("VELMOR");
  ASSERT_FALSE(rel.empty());
  EXPECT_EQ(rel.front(), '/');
  EXPECT_EQ(rel.back(), '/');
}

// The title comes from the ini named after the program file.  The game's
// VELMOR.ini is read once: when it is also the program's own (letter case
// aside), the form takes what the main block read, not the file as it is
// by then.
TEST(GameMain, TheTitleComesFromTheIniReadOnce) {
  TTempFolder temp("title");
  test::FakePlatform platform;
  plat::SetCurrent(&platform);
  SetGameFolder(temp.String());
  const auto write = [&](const char* name, const std::string& title) {
    std::ofstream(temp.Path() / name) << "[VELMOR]\nGameTitle=" << title << "\n";
  };
  write("VELMOR.ini", "As read");
  write("Quest.ini", "Quest's own");
  // The game's ini is read before VELMOR.ini is rewritten, so a case that reports "As read" shows
  // the form used this copy and not the file on disk.
  const plat::TIniFile gameIni = ReadGameIni();
  write("VELMOR.ini", "Changed since");
  const struct { const char* program; std::string title; } cases[] = {
      {"VELMOR", "As read"}, {"velmor", "As read"}, {"Quest", "Quest's own"}, {"Other", "Sin t\xEDtulo"}};
  for (const auto& c : cases) {
    TFormGmxGameMain form({(temp.Path() / c.program).string()});
    form.FormCreate(gameIni);
    EXPECT_EQ(form.Caption, c.title) << c.program;
    EXPECT_EQ(platform.Title, c.title) << c.program;
  }
  plat::SetCurrent(nullptr);
}
