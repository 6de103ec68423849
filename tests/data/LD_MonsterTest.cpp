#include <gtest/gtest.h>

#include "data/DataBaseObj.h"

namespace {

TEST(LD_Monster, FreshMonsterAndRankDefaults) {
  TGmxMonsterItem m;
  ASSERT_EQ(m.Actions.Count(), 1);
  EXPECT_EQ(m.Actions.Items(0)->Rating, 50);
  EXPECT_EQ(m.Actions.Items(1), nullptr);
  EXPECT_EQ(m.GetConditionRank(1), 1);
  EXPECT_EQ(m.GetConditionRank(0), 1);
  EXPECT_EQ(m.GetAttributeRank(1), 2);
  // Action kind, sub-kind and condition kind are always written.
  std::vector<uint8_t> action = {1, 1, 0, 2, 1, 0, 5, 1, 0, 0};
  EXPECT_EQ(m.Actions.Items(0)->SaveToBytes(), action);
  // Rank blocks are always written, empty or not.
  std::vector<uint8_t> expected = {32, 0, 34, 0, 42, 12, 1, 1};
  expected.insert(expected.end(), action.begin(), action.end());
  expected.push_back(0);
  EXPECT_EQ(m.SaveToBytes(), expected);
}

TEST(LD_Monster, TrailingDefaultRanksDropped) {
  TGmxDataBase db;
  DbStatus->SetCount(3);
  TGmxMonsterItem m;
  m.ConditionRanks.Count = 5;
  m.ConditionRanks.Data = {1, 3, 1, 1, 0};  // entry 5 is past the section
  m.AttributeRanks.Count = 1;
  m.AttributeRanks.Data = {2};
  TGmxMonsterItem copy;
  TMemoryStream s(m.SaveToBytes());
  copy.LoadFromStream(s);
  EXPECT_EQ(copy.ConditionRanks.Count, 3);  // cut to the section's 3 conditions
  EXPECT_EQ(copy.GetConditionRank(2), 3);
  EXPECT_EQ(copy.GetConditionRank(4), 1);
  EXPECT_EQ(copy.AttributeRanks.Count, 0);
}

}  // namespace
