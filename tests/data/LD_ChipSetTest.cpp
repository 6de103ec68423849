/*
 * Tests chip set tiles: how tile ids map to table slots, the flag and terrain answers for ids
 * inside and outside the tables, and which tables a save writes. A save writes only the tables
 * that differ from their defaults. Each is written as a chunk id, a varint size and a payload. A
 * load keeps the defaults when a chunk's size does not match its table.
 */
#include <gtest/gtest.h>

#include "data/LD_ChipSet.h"

namespace {

TEST(LD_ChipSet, SlotOfTileIds) {
  struct Case {
    int tile, slot;
  } cases[] = {{0, 0},       {999, 0},     {2500, 2},   {2999, 2},  {3000, 3},    {3050, 4},
               {3100, 5},    {4000, 6},    {4050, 7},   {4550, 17}, {4999, 25},   {5000, 18},
               {5143, 161},  {9999, 5017}, {10000, 0},  {10143, 143}, {10200, 143}, {-1, -1}};
  // Ids 0 to 999 give slot 0 and ids 2500 to 2999 give slot 2. Autotiles from 4000 take 50 ids per
  // slot, counting from slot 6. Ids from 5000 take one slot each from 18, so 5143 gives 5143 -
  // 5000 + 18 = 161. Upper ids from 10000 count from 0 and stop at 143, so 10200 stays at 143.
  for (const Case& c : cases) EXPECT_EQ(TGmxChipSetItem::GetSlot(c.tile), c.slot) << c.tile;
}

TEST(LD_ChipSet, DefaultsAndOutOfRangeAnswers) {
  TGmxChipSetItem t;
  EXPECT_EQ(t.SaveToBytes(), std::vector<uint8_t>{0});
  EXPECT_EQ(t.GetUpperFlags(10000), 31);
  EXPECT_EQ(t.GetUpperFlags(10001), 15);
  EXPECT_EQ(t.GetUpperFlags(5000), 0);
  EXPECT_EQ(t.GetTerrain(5000), 1);
  EXPECT_EQ(t.GetTerrain(5200), 0);   // slot 218
  EXPECT_EQ(t.GetTerrain(10000), 0);  // upper tiles have no terrain
  EXPECT_EQ(t.GetTerrain(-3), 0);
  EXPECT_EQ(t.GetLowerFlags(4999), 15);
  // 9000 lands on slot 9000 - 5000 + 18 = 4018, past the table, and gives 0, just as a negative id
  // does.
  EXPECT_EQ(t.GetLowerFlags(9000), 0);
  EXPECT_EQ(t.GetLowerFlags(-1), 0);
  // Entry 0 of the upper flags does not make the table written.
  t.UpperFlags[0] = 0;
  EXPECT_EQ(t.SaveToBytes(), std::vector<uint8_t>{0});
}

TEST(LD_ChipSet, TablesWrittenOnlyWhenChanged) {
  TGmxChipSetItem t;
  t.SetTerrain(161, 0x0102);
  t.UpperFlags[143] = 0;
  auto bytes = t.SaveToBytes();
  // The terrain chunk is an id, a two-byte size and 162 two-byte entries. The upper-flag chunk is
  // an id, a two-byte size and 144 one-byte entries. Then comes the terminator, 475 bytes in all.
  ASSERT_EQ(bytes.size(), 2 + 2 + 324 + 1 + 1 + 144 + 1);
  EXPECT_EQ(bytes[0], 3);
  EXPECT_EQ(bytes[1], 0x82);  // 324 as a varint
  // 0x82 carries 2 with the continuation bit, and 0x44 is 68, so 2 * 128 + 68 = 324.
  EXPECT_EQ(bytes[2], 0x44);
  // Slot 161 is the last terrain entry and is stored low byte first.
  EXPECT_EQ(bytes[3 + 322], 0x02);
  EXPECT_EQ(bytes[3 + 323], 0x01);
  EXPECT_EQ(bytes[327], 5);
  // 0x81 0x10 is 1 * 128 + 16 = 144, one byte per upper-flag entry.
  EXPECT_EQ(bytes[328], 0x81);
  EXPECT_EQ(bytes[329], 0x10);
  TGmxChipSetItem copy;
  TMemoryStream s(bytes);
  copy.LoadFromStream(s);
  EXPECT_EQ(copy.GetTerrain(5143), 0x0102);
  EXPECT_EQ(copy.GetUpperFlags(10143), 0);
  EXPECT_EQ(copy.GetUpperFlags(10000), 31);
}

TEST(LD_ChipSet, WrongSizedTableKeepsDefaults) {
  std::vector<uint8_t> bytes = {4, 100};
  bytes.insert(bytes.end(), 100, 0);
  bytes.insert(bytes.end(), {11, 1, 1, 0});
  TGmxChipSetItem t;
  TMemoryStream s(bytes);
  t.LoadFromStream(s);
  // Chunk 4 claims 100 bytes, which do not fit its table, so it is passed over and chunk 11 after
  // it is still read.
  EXPECT_EQ(t.GetLowerFlags(5000), 15);
  EXPECT_EQ(t.WaterOrder, 1);
}

TEST(LD_ChipSet, GetByIdRaises) {
  TGmxChipSet list;
  list.SetCount(2);
  EXPECT_EQ(list.GetById(2).Id, 2);
  EXPECT_THROW(list.GetById(3), Exception);
}

}  // namespace
