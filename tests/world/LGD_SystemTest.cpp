#include <gtest/gtest.h>

#include "data/DataBaseObj.h"
#include "data/LD_System.h"
#include "world/LGD_System.h"

namespace {

struct SystemFixture : ::testing::Test {
  TGmxSystem db;
  void SetUp() override { DbSystem = &db; }
  void TearDown() override { DbSystem = nullptr; }
};

TEST_F(SystemFixture, VariablesAndSwitchesGrowOnWriteAndReadZeroOutside) {
  TGmxgSystem sys;
  sys.SetVariable(500, -7);
  EXPECT_EQ(sys.VariableCount, 500);
  EXPECT_EQ(sys.GetVariable(499), 0);
  EXPECT_EQ(sys.GetVariable(500), -7);
  EXPECT_EQ(sys.GetVariable(501), 0);
  EXPECT_EQ(sys.VariableCount, 500);
  sys.SetVariable(0, 3);
  sys.SetVariable(-5, 3);
  EXPECT_EQ(sys.VariableCount, 500);
  sys.SetSwitch(3, true);
  EXPECT_TRUE(sys.GetSwitch(3));
  EXPECT_FALSE(sys.GetSwitch(2));
  EXPECT_FALSE(sys.GetSwitch(4));
  EXPECT_FALSE(sys.GetSwitch(0));
  EXPECT_EQ(sys.SwitchCount, 3);
  sys.Clear();
  EXPECT_EQ(sys.SwitchCount, 0);
  EXPECT_EQ(sys.GetVariable(500), 0);
}

TEST_F(SystemFixture, OverridesEqualToTheDatabaseStayEmptyAndFollowIt) {
  TGmxgSystem sys;
  db.Sounds[1].Name = "Decide";
  TGmxSound s;
  s.Name = "Decide";
  sys.SetSound(2, s);
  EXPECT_TRUE(sys.Sounds[1].Name.empty());
  db.Sounds[1].Name = "Decide2";
  EXPECT_EQ(sys.GetSound(2).Name, "Decide2");
  s.Volume = 80;
  sys.SetSound(2, s);
  EXPECT_EQ(sys.GetSound(2).Name, "Decide");
  EXPECT_EQ(sys.GetSound(2).Volume, 80);

  db.Transitions[2] = 4;
  sys.SetTransition(3, 4);
  EXPECT_EQ(sys.Transitions[2], 255);
  db.Transitions[2] = 9;
  EXPECT_EQ(sys.GetTransition3(), 9);
  sys.SetTransition(3, 1);
  EXPECT_EQ(sys.GetTransition3(), 1);

  db.Musics[4].Name = "Boat";
  TGmxMusic m;
  m.Name = "Boat";
  sys.SetMusic(5, m);
  EXPECT_TRUE(sys.Musics[8].Name.empty());
  m.Tempo = 90;
  sys.SetMusic(5, m);
  EXPECT_EQ(sys.GetMusic5().Tempo, 90);
}

TEST_F(SystemFixture, SystemGraphicOverrideClearsWhenEqualToTheDatabase) {
  TGmxgSystem sys;
  db.SystemGraphic = "System";
  db.SystemOption1 = 0;
  db.SystemOption2 = 0;
  sys.SetSystemGraphic("System", 0, 0);
  EXPECT_TRUE(sys.SystemGraphicName.empty());
  sys.SetSystemGraphic("System", 0, 1);
  EXPECT_EQ(sys.SystemGraphicName, "System");
  EXPECT_EQ(sys.Font, 1);
}

TEST_F(SystemFixture, PlayMusicRestartsOnlyWhenNeeded) {
  TGmxgSystem sys;
  TGmxMusic m;
  m.Name = "Town";
  sys.PlayMusic(m, false);
  EXPECT_EQ(sys.Musics[0].Name, "Town");
  EXPECT_EQ(sys.MusicStopped, 0);
  sys.FadeOutMusic(500);
  EXPECT_EQ(sys.MusicStopped, 1);
  sys.PlayMusic(sys.Musics[0], false);  // our own record as the argument
  EXPECT_EQ(sys.MusicStopped, 0);
  EXPECT_EQ(sys.Musics[0].Name, "Town");
}

TEST_F(SystemFixture, SavedCountsAreCheckedAgainstTheirBlocks) {
  TGmxgSystem sys;
  sys.SetSwitch(10, true);
  sys.SetVariable(4, 99);
  sys.SwitchCount = 100000;  // claims more than the block holds
  sys.VariableCount = -3;
  TMemoryStream s;
  sys.SaveToStream(s);
  s.SetPosition(0);
  TGmxgSystem back;
  back.LoadFromStream(s);
  EXPECT_LE(back.SwitchCount, 100000);
  EXPECT_EQ(back.Switches.size(), static_cast<size_t>(back.SwitchCount));
  EXPECT_EQ(back.VariableCount, 0);
  EXPECT_FALSE(back.GetSwitch(100001));
}

}  // namespace
