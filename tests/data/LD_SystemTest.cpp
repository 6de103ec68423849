/*
 * Checks music, sound and system records. The cases cover the bytes they save by default, how a
 * load handles a missing or empty name, the class check in Assign, and how party and menu counts
 * that disagree with their blocks are kept. They also cover the full default system bytes,
 * copying, and a test-party member's equipment round trip. LoadBytes wraps bytes in a stream and
 * calls the record's own LoadFromStream.
 */
#include <gtest/gtest.h>

#include "data/LD_System.h"
#include "tests/support/Bytes.h"

namespace {

template <typename R>
void LoadBytes(R& r, const std::vector<uint8_t>& bytes) {
  TMemoryStream s(bytes);
  r.LoadFromStream(s);
}

TEST(LD_System, DefaultRecordBytes) {
  TGmxMusic music;
  EXPECT_EQ(music.SaveToBytes(), Hex("01 05 28 4F 46 46 29 00"));
  TGmxSound sound;
  // A default music record and a default sound record save the same bytes.
  EXPECT_EQ(sound.SaveToBytes(), Hex("01 05 28 4F 46 46 29 00"));
  TGmxTestPlayerItem member;
  EXPECT_EQ(member.SaveToBytes(), Hex("00"));
}

TEST(LD_System, MusicNameOmittedOrEmpty) {
  TGmxMusic m;
  LoadBytes(m, Hex("03 01 32 00"));
  // With no name chunk, the default "(OFF)" is kept.
  EXPECT_EQ(m.Name, "(OFF)");
  EXPECT_EQ(m.Volume, 50);
  LoadBytes(m, Hex("01 00 00"));
  EXPECT_EQ(m.Name, "");
  // Reloading into the same object reset Volume from 50 to 100, so a load clears fields the bytes
  // leave out.
  EXPECT_EQ(m.Volume, 100);
  TGmxSound s;
  LoadBytes(s, Hex("02 01 07 05 01 0A 00"));  // a sound has no chunk 2
  EXPECT_EQ(s.Balance, 10);
  TGmxSound t;
  t.Balance = 10;
  EXPECT_TRUE(s.Equals(t));
  t.Name = "(off)";
  // Names are compared with their letter case, so "(off)" differs from "(OFF)".
  EXPECT_FALSE(s.Equals(t));
}

TEST(LD_System, MusicAssignCopiesOnlyMusic) {
  TGmxMusic a, b;
  a.Name = "Theme";
  a.FadeIn = 3;
  b.Assign(a);
  EXPECT_TRUE(b.Equals(a));
  TGmxSound s;
  s.Name = "Bell";
  // The source is a TGmxSound, so Assign leaves the music unchanged.
  b.Assign(s);  // another class: nothing happens
  EXPECT_EQ(b.Name, "Theme");
}

TEST(LD_System, EmptySystemRecordStartsWithHeroOne) {
  TGmxSystem sys;
  LoadBytes(sys, Hex("00"));
  // An empty record still has a party of one member, hero 1.
  EXPECT_EQ(sys.PartyCount, 1);
  EXPECT_EQ(sys.GetPartyMember(0), 1);
  EXPECT_EQ(sys.GetPartyMember(1), 0);
  EXPECT_EQ(sys.GetPartyMember(-1), 0);
  EXPECT_EQ(sys.Chunk10, 2000);
  // Index 7 is the last of the 8 music records, and index 11 is the last of the 12 sounds,
  // matching chunks 31 to 38 and 41 to 52 below.
  EXPECT_EQ(sys.Musics[7].Name, "(OFF)");
  EXPECT_EQ(sys.Sounds[11].Name, "(OFF)");
}

// Counts that do not match their blocks are kept as the file gives them; the
// walks stop at the block and the saved bytes stay as small as the file.
TEST(LD_System, PartyAndMenuCountsOffTheirBlocksAreKept) {
  struct {
    const char* what;
    const char* hex;
    int32_t partyCount, partySize, menuCount, menuSize;
    std::vector<int32_t> party, menu;  // entries 0..3
  } cases[] = {
      {"party count 4 over 3 bytes, menu count 2 over 4 bytes",
       "15 01 04 16 03 05 00 07 1A 01 02 1B 04 01 00 FF FF 00", 4, 1, 2, 2, {5, 0, 0, 0}, {1, 0xFFFF, 0, 0}},
      {"counts shorter than their blocks", "15 01 01 16 04 05 00 06 00 1A 01 00 1B 02 01 00 00", 1, 1, 0, 0,
       {5, 0, 0, 0}, {0, 0, 0, 0}},
      {"negative party count, huge menu count",
       "15 05 8F FF FF FF 7F 16 02 09 00 1A 04 87 FF FF 7F 1B 02 03 00 00", -1, 0, 0xFFFFFF, 1, {0, 0, 0, 0},
       {3, 0, 0, 0}},
  };
  for (const auto& c : cases) {
    TGmxSystem sys;
    LoadBytes(sys, Hex(c.hex));
    EXPECT_EQ(sys.PartyCount, c.partyCount) << c.what;
    // PartySize and MenuSize follow the blocks, while PartyCount and MenuCount keep what the file
    // said.
    EXPECT_EQ(sys.PartySize(), c.partySize) << c.what;
    EXPECT_EQ(sys.MenuCount, c.menuCount) << c.what;
    EXPECT_EQ(sys.MenuSize(), c.menuSize) << c.what;
    for (int32_t i = 0; i < 4; ++i) {
      EXPECT_EQ(sys.GetPartyMember(i), c.party[static_cast<size_t>(i)]) << c.what << " party " << i;
      EXPECT_EQ(sys.GetMenuCommand(i), c.menu[static_cast<size_t>(i)]) << c.what << " menu " << i;
    }
    EXPECT_EQ(sys.GetPartyMember(-1), 0) << c.what;
    std::vector<uint8_t> saved = sys.SaveToBytes();
    // Even the huge menu count does not make the save pad out to it.
    EXPECT_LT(saved.size(), 400u) << c.what;
    TGmxSystem again;
    LoadBytes(again, saved);
    // Reloading the saved bytes must give data equal to the first load.
    EXPECT_TRUE(again.SameData(sys)) << c.what;
  }
}

TEST(LD_System, DefaultSystemBytes) {
  // Party and menu blocks, the 20 music and sound records, the fixed 1-byte
  // transitions and chunk 82, the empty test party.
  std::vector<uint8_t> off = Hex("08 01 05 28 4F 46 46 29 00");
  std::vector<uint8_t> expected = Hex("16 02 01 00 1B 02 00 00");
  for (int id = 31; id <= 38; ++id) {
    expected.push_back(static_cast<uint8_t>(id));
    expected.insert(expected.end(), off.begin(), off.end());
  }
  for (int id = 41; id <= 52; ++id) {
    expected.push_back(static_cast<uint8_t>(id));
    expected.insert(expected.end(), off.begin(), off.end());
  }
  // Chunks 61 to 66 are each written with size 1 and value 0.
  for (int id = 61; id <= 66; ++id) expected.insert(expected.end(), {static_cast<uint8_t>(id), 1, 0});
  auto tail = Hex("52 01 01 55 01 00 00");
  expected.insert(expected.end(), tail.begin(), tail.end());
  TGmxSystem sys;
  EXPECT_EQ(sys.SaveToBytes(), expected);
}

TEST(LD_System, CopyingDoesNotChangeTheSaveCount) {
  TGmxSystem sys;
  sys.SaveCount = 7;
  TGmxSystem copy;
  copy.Assign(sys);
  EXPECT_EQ(sys.SaveCount, 7);
  EXPECT_EQ(copy.SaveCount, 7);
  // Assign copies SaveCount unchanged, so the two records save identical bytes.
  EXPECT_EQ(copy.SaveToBytes(), sys.SaveToBytes());
}

TEST(LD_System, TestPartyEquipment) {
  TGmxSystem sys;
  auto& m = sys.TestParty.GetOrCreate(1);
  m.HeroId = 3;
  m.Equipment[4] = 12;
  TGmxSystem copy;
  LoadBytes(copy, sys.SaveToBytes());
  ASSERT_NE(copy.TestParty.Items(0), nullptr);
  EXPECT_EQ(copy.TestParty.Items(0)->HeroId, 3);
  // GetValue reads the equipment slot: slot 4 holds 12, while slot 5 and the invalid slot -1 read
  // 0.
  EXPECT_EQ(copy.TestParty.Items(0)->GetValue(4), 12);
  EXPECT_EQ(copy.TestParty.Items(0)->GetValue(5), 0);
  EXPECT_EQ(copy.TestParty.Items(0)->GetValue(-1), 0);
  // Only the one member created was saved.
  EXPECT_EQ(copy.TestParty.Items(1), nullptr);
}

}  // namespace
