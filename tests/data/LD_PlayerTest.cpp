/*
 * Checks hero and class records. Stat curves, equipment and battle commands each ignore writes out
 * of range and read 0 or -1 there. Condition and attribute ranks default to 2, and trailing
 * defaults are dropped on save. A class's saved bytes also load into a hero, which shows the two
 * records share their chunks.
 */
#include <gtest/gtest.h>

#include "data/DataBaseObj.h"

namespace {

TEST(LD_Player, CurvesEquipmentAndCommands) {
  TGmxPlayerItem hero;
  hero.SetStat(0, 99, 9999);
  hero.SetStat(5, 1, 7);
  // Stat 6 and level 100 lie outside what SetStat accepts, so both writes are ignored, while stats
  // 0 and 5 are kept.
  hero.SetStat(6, 1, 5);   // ignored
  hero.SetStat(0, 100, 5);  // ignored
  EXPECT_EQ(hero.GetStat(0, 99), 9999);
  EXPECT_EQ(hero.GetStat(5, 1), 7);
  EXPECT_EQ(hero.GetStat(6, 1), 0);
  EXPECT_EQ(hero.GetStat(0, 100), 0);
  // Level 0 reads 0 even though level 1 and up are valid.
  EXPECT_EQ(hero.GetStat(0, 0), 0);
  EXPECT_EQ(hero.GetStat(-1, 5), 0);
  // Stat 1 was never set, yet a fresh hero reads above zero at level 50.
  EXPECT_GT(hero.GetStat(1, 50), 0);
  hero.SetEquipment(4, 300);
  hero.SetEquipment(5, 1);
  EXPECT_EQ(hero.GetEquipment(4), 300);
  // The write to slot 5 was ignored, so slot 5 reads 0.
  EXPECT_EQ(hero.GetEquipment(5), 0);
  EXPECT_EQ(hero.GetEquipment(-1), 0);
  hero.Commands[5] = 3;
  hero.Commands[6] = 9;
  EXPECT_EQ(hero.GetCommand(0), -1);
  EXPECT_EQ(hero.GetCommand(5), 3);
  // Commands[6] was written directly, but GetCommand hides it and returns -1, as it does for the
  // unset command 0.
  EXPECT_EQ(hero.GetCommand(6), -1);
  EXPECT_EQ(hero.GetCommand(-1), -1);
  TGmxPlayerItem copy;
  TMemoryStream s(hero.SaveToBytes());
  copy.LoadFromStream(s);
  EXPECT_EQ(copy.GetStat(0, 99), 9999);
  EXPECT_EQ(copy.GetEquipment(4), 300);
  EXPECT_EQ(copy.GetCommand(5), 3);
  // The raw value 9 still survives a save and reload.
  EXPECT_EQ(copy.Commands[6], 9);
}

TEST(LD_Player, RanksDefaultToTwoAndTrailingDefaultsAreDropped) {
  TGmxDataBase db;
  DbStatus->SetCount(10);
  DbAttrib->SetCount(10);
  TGmxPlayerItem hero;
  EXPECT_EQ(hero.GetConditionRank(1), 2);
  EXPECT_EQ(hero.GetAttributeRank(0), 2);
  hero.ConditionRanks.Count = 4;
  hero.ConditionRanks.Data = {2, 1, 2, 2};
  TGmxPlayerItem copy;
  TMemoryStream s(hero.SaveToBytes());
  copy.LoadFromStream(s);
  // Entries 3 and 4 hold the default 2, so they are dropped, leaving a count of 2.
  EXPECT_EQ(copy.ConditionRanks.Count, 2);
  EXPECT_EQ(copy.GetConditionRank(2), 1);
  EXPECT_EQ(copy.GetConditionRank(3), 2);
  TGmxJobItem job;
  job.AttributeRanks.Set(11, 0, 2);  // past the Attrib section: dropped
  job.AttributeRanks.Set(1, 4, 2);
  TGmxJobItem jobCopy;
  TMemoryStream t(job.SaveToBytes());
  jobCopy.LoadFromStream(t);
  // After the reload the set spans the Attrib section's 10 entries; rank 12 lies beyond it and
  // reads the default 2.
  EXPECT_EQ(jobCopy.AttributeRanks.Count, 10);
  EXPECT_EQ(jobCopy.GetAttributeRank(2), 4);
  EXPECT_EQ(jobCopy.GetAttributeRank(12), 2);
}

TEST(LD_Player, ClassSharesTheHeroChunks) {
  TGmxJobItem job;
  job.Title = "Knight";
  job.Flags[1] = 1;
  job.SetStat(2, 10, 123);
  job.Learning.GetOrCreate(1).SkillId = 4;
  job.Commands[0] = 2;
  TGmxPlayerItem hero;  // a hero reads a class's bytes into the same fields
  TMemoryStream s(job.SaveToBytes());
  hero.LoadFromStream(s);
  EXPECT_EQ(hero.Title, "Knight");
  EXPECT_EQ(hero.Flags[1], 1);
  EXPECT_EQ(hero.GetStat(2, 10), 123);
  EXPECT_EQ(hero.Learning.Items(0)->SkillId, 4);
  EXPECT_EQ(hero.GetCommand(0), 2);
  // BattleX reads 220 after the class bytes are loaded into the hero.
  EXPECT_EQ(hero.BattleX, 220);
}

}  // namespace
