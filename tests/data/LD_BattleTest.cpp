/*
 * Tests battle settings records: their default bytes, a value that can be read under two chunk
 * ids, and the placement helpers that give screen coordinates for heroes and monsters. Placement
 * reads terrain 1's spread, base and angle through DbGround. Each result is checked against a
 * table of cases, and every case carries a label that the failure message prints.
 */
#include <gtest/gtest.h>

#include "data/DataBaseObj.h"
#include "tests/support/Bytes.h"

namespace {

TEST(LD_Battle, DefaultRecordBytes) {
  TGmxBattle battle;  // one command, whose empty name is written
  EXPECT_EQ(battle.SaveToBytes(), Hex("0A 05 01 01 01 00 00 00"));
  TGmxCBADataItem data;
  EXPECT_EQ(data.SaveToBytes(), Hex("00"));
}

TEST(LD_Battle, DefeatValueUnderTwoIds) {
  TGmxBattle b;
  TMemoryStream s(Hex("04 01 01 0F 01 00 00"));  // the one read last wins
  b.LoadFromStream(s);
  // Chunk 4 sets the value to 1, then chunk 15 sets it to 0, so chunk 15 decides here.
  EXPECT_EQ(b.DefeatContinues, 0);
  TMemoryStream t(Hex("0F 01 03 00"));
  b.LoadFromStream(t);
  // Chunk 15 alone sets 3, and there is no chunk 4 to compete with it.
  EXPECT_EQ(b.DefeatContinues, 3);
  auto bytes = b.SaveToBytes();  // both ids written
  // The save opens with chunk 4, which now holds 3.
  EXPECT_EQ(std::vector<uint8_t>(bytes.begin(), bytes.begin() + 3), Hex("04 01 03"));
  EXPECT_NE(std::search(bytes.begin(), bytes.end(), bytes.begin(), bytes.begin() + 1), bytes.end());
  TGmxBattle again;
  TMemoryStream u(bytes);
  again.LoadFromStream(u);
  // Reading the saved bytes and saving again gives the same bytes, with both ids present.
  EXPECT_EQ(again.SaveToBytes(), bytes);
  EXPECT_EQ(again.DefeatContinues, 3);
}

// One placement case: a label, the battle condition, the formation, a terrain id, the number in
// the group, the index within it, an extra offset and the expected coordinate.
struct PlaceCase {
  const char* what;
  int condition, formation, terrain, count, index, offset, expected;
};

TEST(LD_Battle, Placement) {
  TGmxDataBase db;
  // Terrain 1 gets a spread, a base and a zero angle. Terrain 9 is never created, so the
  // missing-terrain case gives the same 288 as the normal case.
  DbGround->GetOrCreate(1).PlacementSpread = 32000;
  DbGround->GetOrCreate(1).PlacementBase = 100;
  DbGround->GetOrCreate(1).PlacementAngle = 0;
  // The offset moves heroes left: a back attack gives 56, and 51 with offset 5. Surround puts
  // index 1 at 24 + 4 = 28 and index 0 at 320 - 44 = 276.
  const PlaceCase heroX[] = {
      {"normal", 0, 0, 0, 1, 0, 0, 288},
      {"back attack", 2, 0, 0, 1, 0, 0, 56},
      {"back attack offset", 2, 0, 0, 1, 0, 5, 51},
      {"surround left", 3, 0, 0, 2, 1, 4, 0 + 24 + 4},
      {"surround right", 3, 0, 0, 2, 0, 4, 320 - (4 + 16 + 24)},
      {"surrounded", 4, 0, 0, 3, 2, 7, 165},
      {"tight formation", 0, 2, 0, 4, 1, 0, 320 - (16 + 24)},
      {"terrain spread", 0, 0, 1, 1, 0, 0, 320 - (16 + 24)},
      {"missing terrain", 0, 0, 9, 1, 0, 0, 288},
      {"count above table", 0, 0, 0, 9, 0, 0, 320 - (16 + 24)},
  };
  for (const auto& c : heroX)
    EXPECT_EQ(DbBattle->GetHeroX(c.condition, c.formation, c.terrain, c.count, c.index, c.offset), c.expected)
        << c.what;
  // In a normal battle with two monsters, index 0 stands at 16 + 24 = 40 and index 1 at 0 plus its
  // offset of 3.
  const PlaceCase monsterX[] = {
      {"normal", 0, 0, 0, 2, 0, 0, 16 + 24},
      {"normal second", 0, 0, 0, 2, 1, 3, 0 + 0 + 3},
      {"back attack", 2, 0, 0, 3, 0, 0, 320 - (16 + 48)},
      {"surround", 3, 0, 0, 2, 0, 0, 144},
      {"surround second", 3, 0, 0, 2, 1, 0, 176},
      {"surrounded left", 4, 0, 0, 2, 1, 2, 0 + 16 + 2},
      {"surrounded right", 4, 0, 0, 2, 0, 2, 320 - (16 + 16 + 2)},
      {"four", 0, 0, 0, 4, 1, 0, 10 + 48},
  };
  for (const auto& c : monsterX)
    EXPECT_EQ(DbBattle->GetMonsterX(c.condition, c.formation, c.terrain, c.count, c.index, c.offset), c.expected)
        << c.what;
  EXPECT_EQ(DbBattle->GetHeroY(0, 0, 0, 1, 0), 134);
  EXPECT_EQ(DbBattle->GetHeroY(0, 0, 0, 2, 1), 112 + 45);  // sin(0.392) * 120 = 45.8
  EXPECT_EQ(DbBattle->GetHeroY(3, 0, 0, 2, 1), 134);       // table C
  EXPECT_EQ(DbBattle->GetHeroY(0, 2, 0, 2, 1), 132 + 23);  // sin(0.196) * 120 = 23.4
  // Terrain 1's zero angle leaves only its base of 100.
  EXPECT_EQ(DbBattle->GetHeroY(0, 0, 1, 2, 1), 100);       // terrain angle 0
  EXPECT_EQ(DbBattle->GetMonsterY(0, 0, 0, 3, 1), 112 + 45);  // table B: 1
  EXPECT_EQ(DbBattle->GetMonsterY(4, 0, 0, 2, 0), 112);       // table B: 0
  DbGround->GetOrCreate(1).PlacementAngle = 392;
  EXPECT_EQ(DbBattle->GetMonsterY(4, 0, 1, 2, 0), 100 + 22);  // table C with a terrain: 0.5
  // Under condition 4 the facing follows the index: 1 for index 0 and 0 for index 1. At index 5,
  // condition 0 gives 0 and condition 2 gives 1.
  EXPECT_EQ(TGmxBattle::GetMonsterFacing(4, 0), 1);
  EXPECT_EQ(TGmxBattle::GetMonsterFacing(4, 1), 0);
  EXPECT_EQ(TGmxBattle::GetMonsterFacing(0, 5), 0);
  EXPECT_EQ(TGmxBattle::GetMonsterFacing(2, 5), 1);
}

}  // namespace
