/*
 * Checks troop records, each holding a member list and event pages. The cases cover the exact
 * bytes a fresh troop saves, lookups in its terrain set inside and past the stored block, and a
 * save and reload of trigger flags and script lines that must give identical bytes.
 */
#include <gtest/gtest.h>

#include "data/LD_MonGroup.h"
#include "tests/support/Bytes.h"

namespace {

TEST(LD_MonGroup, FreshTroopBytes) {
  TGmxMonGroupItem troop;
  EXPECT_EQ(troop.Members.Count(), 0);
  // A fresh troop has one page, and that page's script holds one line.
  ASSERT_EQ(troop.Pages.Count(), 1);
  EXPECT_EQ(troop.Pages.Items(0)->Trigger.Flags, 0);
  EXPECT_EQ(troop.Pages.Items(0)->Script.Count(), 1);
  // The page: trigger flags (2 bytes, always), script length 4, block 00 00 00 00.
  auto page = Hex("02 05 01 02 00 00 00 0B 01 04 0C 04 00 00 00 00 00");
  EXPECT_EQ(troop.Pages.Items(0)->SaveToBytes(), page);
  auto expected = Hex("02 01 00 05 00 0B 13 01 01");
  expected.insert(expected.end(), page.begin(), page.end());
  // A single zero byte closes the troop after its page.
  expected.push_back(0);
  EXPECT_EQ(troop.SaveToBytes(), expected);
}

TEST(LD_MonGroup, TerrainSet) {
  TGmxMonGroupItem troop;
  // With no terrain block stored, every terrain, including -1 and 50, answers 1.
  for (int t : {-1, 0, 1, 50}) EXPECT_EQ(troop.CanAppearOnTerrain(t), 1) << t;
  TMemoryStream s(Hex("04 01 05 05 02 00 01 00"));  // count 5 over 2 bytes
  troop.LoadFromStream(s);
  EXPECT_EQ(troop.CanAppearOnTerrain(1), 0);
  EXPECT_EQ(troop.CanAppearOnTerrain(2), 1);
  // Terrain 1 reads the stored 0, terrain 2 reads the stored 1, and terrain 3 falls back to 1.
  EXPECT_EQ(troop.CanAppearOnTerrain(3), 1);  // past the block
  // Count follows the two bytes of the block, not the stated 5.
  EXPECT_EQ(troop.Terrains.Count, 2);
}

TEST(LD_MonGroup, TriggerAndScriptRoundTrip) {
  TGmxMonGroupItem troop;
  troop.Members.GetOrCreate(1).X = 100;
  auto& page = troop.Pages.GetOrCreate(1);
  page.Trigger.Flags = 0x201;
  page.Trigger.HeroHpHigh = 50;
  TGmxEventScriptLine line;
  line.Code = 10110;
  line.Indent = 1;
  line.Text = "Hi";
  line.Params = {0, -1};
  page.Script.Clear();
  page.Script.Add(line);
  page.Script.Add(TGmxEventScriptLine{});
  auto bytes = page.SaveToBytes();
  // The command block of the line above and the end command.
  auto block = Hex("CE 7E 01 02 48 69 02 00 8F FF FF FF 7F 00 00 00 00");
  // The page bytes must contain the block somewhere; its position is not checked.
  EXPECT_NE(std::search(bytes.begin(), bytes.end(), block.begin(), block.end()), bytes.end());
  TGmxMonGroupItem copy;
  TMemoryStream s(troop.SaveToBytes());
  copy.LoadFromStream(s);
  EXPECT_EQ(copy.Pages.Items(0)->Trigger.Flags, 0x201);
  EXPECT_EQ(copy.Pages.Items(0)->Trigger.HeroHpHigh, 50);
  // The negative parameter -1 survives the round trip.
  EXPECT_EQ(copy.Pages.Items(0)->Script.GetLine(0).GetParam(1), -1);
  EXPECT_EQ(copy.Members.Find(1)->X, 100);
  // Saving the reloaded copy must reproduce the original bytes exactly.
  EXPECT_EQ(copy.SaveToBytes(), troop.SaveToBytes());
}

}  // namespace
