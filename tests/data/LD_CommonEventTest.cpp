#include <gtest/gtest.h>

#include "data/LD_CommonEvent.h"

namespace {

TEST(LD_CommonEvent, EventWithoutChunks) {
  TGmxCommonEvent list;
  TMemoryStream s(std::vector<uint8_t>{1, 1, 0});
  list.LoadFromStream(s);
  const TGmxCommonEventItem& e = list.GetById(1);
  EXPECT_EQ(e.Trigger, 5);
  EXPECT_EQ(e.UseSwitch, 0);
  EXPECT_EQ(e.SwitchId, 1);
  ASSERT_EQ(e.Script.Count(), 1);
  EXPECT_EQ(e.Script.GetLine(0).Code, 0);
  // Trigger (always), script length, the end-command block.
  std::vector<uint8_t> expected = {11, 1, 5, 21, 1, 4, 22, 4, 0, 0, 0, 0, 0};
  EXPECT_EQ(list.Items(0)->SaveToBytes(), expected);
  EXPECT_THROW(list.GetById(2), Exception);
  EXPECT_THROW(list.GetByIndex(1), Exception);
}

TEST(LD_CommonEvent, ScriptLengthLargerThanBlock) {
  // Length 50 over a 4-byte block: decoding stops at the block's end.
  TGmxCommonEventItem e;
  TMemoryStream s(std::vector<uint8_t>{21, 1, 50, 22, 4, 0, 0, 0, 0, 0});
  e.LoadFromStream(s);
  EXPECT_EQ(e.Script.Count(), 1);
}

}  // namespace
