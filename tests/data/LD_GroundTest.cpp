#include <gtest/gtest.h>

#include "data/DataBaseObj.h"
#include "tests/support/Bytes.h"

namespace {

TEST(LD_Ground, DefaultRecordBytes) {
  TGmxAttribItem attrib;
  EXPECT_EQ(attrib.SaveToBytes(), Hex("02 01 00 00"));
  TGmxStatusItem status;
  EXPECT_EQ(status.SaveToBytes(), Hex("02 01 00 05 01 00 00"));
  TGmxGroundItem ground;  // depth block and the step sound are always written
  EXPECT_EQ(ground.SaveToBytes(), Hex("0B 01 00 0F 08 01 05 28 4F 46 46 29 00 00"));
}

TEST(LD_Ground, AttributeRates) {
  TGmxAttribItem a;
  struct {
    int rank, rate;
  } cases[] = {{0, 300}, {1, 200}, {2, 100}, {3, 50}, {4, 0}, {5, 0}, {-1, 0}};
  for (auto c : cases) EXPECT_EQ(a.GetRate(c.rank), c.rate) << c.rank;
}

TEST(LD_Ground, ConditionDefaultsAndFirstConditionMessages) {
  TGmxStatus list;
  // Conditions 1 and 2 with messages in chunks 53 and 54 and no chunks 3, 4.
  TMemoryStream s(Hex("02 01 35 01 41 36 01 42 00 02 35 01 41 36 01 42 00"));
  list.LoadFromStream(s);
  ASSERT_EQ(list.Count(), 2);
  EXPECT_EQ(list.Items(0)->Color, 5);
  EXPECT_EQ(list.Items(0)->Priority, 100);
  EXPECT_EQ(list.Items(0)->Messages[2], "");
  EXPECT_EQ(list.Items(0)->Messages[3], "");
  EXPECT_EQ(list.Items(1)->Messages[2], "A");
  EXPECT_EQ(list.Items(1)->Messages[3], "B");
}

TEST(LD_Ground, ByteSetReadsWithinCountAndBlock) {
  TGmxByteSet set;
  set.Count = 5;
  set.Data = {1, 2, 3};
  EXPECT_EQ(set.At(2, 9), 3);
  EXPECT_EQ(set.At(3, 9), 9);  // counted but not in the block
  EXPECT_EQ(set.At(-1, 9), 9);
  set.Normalize();
  EXPECT_EQ(set.Count, 3);
  set.Count = -4;
  set.Normalize();
  EXPECT_EQ(set.Count, 0);
  set.Set(4, 7, 2);
  EXPECT_EQ(set.Count, 5);
  EXPECT_EQ(set.At(3, 9), 2);
  EXPECT_EQ(set.At(4, 9), 7);
  // Trailing fill values and entries past the limit are dropped.
  set.Data = {2, 1, 2, 2, 2};
  set.Trim(10, 2);
  EXPECT_EQ(set.Count, 2);
  set.Data = {0, 0, 0, 5};
  set.Count = 4;
  set.Trim(2, 0);  // the section has 2 entries
  EXPECT_EQ(set.Count, 2);
  EXPECT_EQ(set.Data, (std::vector<uint8_t>{0, 0}));
}

}  // namespace
