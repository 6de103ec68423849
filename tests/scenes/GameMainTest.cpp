#include <gtest/gtest.h>

#include "scenes/GameMain.h"

TEST(GameMain, CommandLine) {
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
  std::string rel = ProgramFolder("VELMOR");
  ASSERT_FALSE(rel.empty());
  EXPECT_EQ(rel.front(), '/');
  EXPECT_EQ(rel.back(), '/');
}
