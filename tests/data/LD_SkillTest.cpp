/*
 * Checks item and skill records. Hero and class sets answer 1 for ids outside their stored block,
 * while condition and attribute flags answer 0. Item kinds map to equip slots, and some kinds
 * count as weapon or armour. Skill kinds decide IsNormal. On save, a skill's condition and
 * attribute sets are cut to the current database section sizes, with trailing zeros dropped, but
 * an item's hero and class sets are written unchanged. The defaults of both records and the bytes
 * of a fresh skill are checked.
 */
#include <gtest/gtest.h>

#include "data/DataBaseObj.h"

namespace {

TEST(LD_Skill, ItemSetsAnswerOutsideValues) {
  TGmxItemItem item;
  item.Heroes.Count = 3;
  item.Heroes.Data = {0, 1, 0};
  // Hero ids are 1-based, so hero 1 reads Data[0], which is 0.
  EXPECT_EQ(item.IsUsableByHero(1), 0);
  EXPECT_EQ(item.IsUsableByHero(2), 1);
  // Hero 4 lies past the three stored entries, and hero 0 is below them; both answer 1.
  EXPECT_EQ(item.IsUsableByHero(4), 1);
  EXPECT_EQ(item.IsUsableByHero(0), 1);
  item.Classes.Count = 2;
  item.Classes.Data = {0, 0};
  // Class argument n+1 reads Data[n], so 3 lies past the two entries and answers 1.
  EXPECT_EQ(item.IsUsableByClass(0 + 1), 0);  // no class
  EXPECT_EQ(item.IsUsableByClass(1 + 1), 0);
  EXPECT_EQ(item.IsUsableByClass(2 + 1), 1);
  EXPECT_EQ(item.GetConditionFlag(0), 0);
  EXPECT_EQ(item.GetConditionFlag(1), 0);
  item.Conditions.Set(0, 1);
  // Set index 0 backs condition id 1.
  EXPECT_EQ(item.GetConditionFlag(1), 1);
  // Unlike hero sets, a flag outside the block reads 0.
  EXPECT_EQ(item.GetAttributeFlag(99), 0);
}

TEST(LD_Skill, ItemKinds) {
  struct {
    int kind, slot;
    bool weapon, armour;
  } cases[] = {{0, -1, false, false}, {1, 0, true, false}, {2, 1, false, true}, {3, 2, false, true},
               {4, 3, false, true},   {5, 4, false, true},  {6, -1, false, false}, {255, -1, false, false}};
  for (auto c : cases) {
    TGmxItemItem item;
    item.Kind = static_cast<uint8_t>(c.kind);
    EXPECT_EQ(item.GetEquipSlot(), c.slot) << c.kind;
    EXPECT_EQ(item.IsWeapon(), c.weapon) << c.kind;
    EXPECT_EQ(item.IsArmour(), c.armour) << c.kind;
  }
  TGmxItemItem sword;
  sword.Kind = 1;
  sword.TwoHanded = 1;
  EXPECT_TRUE(sword.IsTwoHanded());
  sword.Kind = 2;
  // TwoHanded counts only while the item is a weapon.
  EXPECT_FALSE(sword.IsTwoHanded());
  TGmxSkillItem skill;
  for (int kind : {0, 4, 200}) {
    skill.Kind = static_cast<uint8_t>(kind);
    EXPECT_TRUE(skill.IsNormal()) << kind;
  }
  // Only kinds 1 to 3 are not normal; kinds 0, 4 and 200 all are.
  for (int kind : {1, 2, 3}) {
    skill.Kind = static_cast<uint8_t>(kind);
    EXPECT_FALSE(skill.IsNormal()) << kind;
  }
}

TEST(LD_Skill, SetsTrimmedToTheSectionsOnSave) {
  TGmxDataBase db;
  DbStatus->SetCount(20);
  DbAttrib->SetCount(1);
  TGmxSkillItem skill;
  skill.Conditions.Count = 4;
  skill.Conditions.Data = {0, 1, 0, 0};
  skill.Attributes.Count = 3;
  skill.Attributes.Data = {0, 1, 1};
  TGmxSkillItem copy;
  TMemoryStream s(skill.SaveToBytes());
  copy.LoadFromStream(s);
  // The Status section has 20 entries, yet the trailing zeros are dropped, leaving {0, 1}.
  EXPECT_EQ(copy.Conditions.Data, (std::vector<uint8_t>{0, 1}));
  EXPECT_EQ(copy.Attributes.Data, (std::vector<uint8_t>{0}));  // cut to the one attribute
  DbStatus->SetCount(1);
  skill.Conditions.Data = {1, 1};
  skill.Conditions.Count = 2;
  TMemoryStream t(skill.SaveToBytes());
  copy.LoadFromStream(t);
  // With the Status section shrunk to 1 entry, {1, 1} is cut to {1}.
  EXPECT_EQ(copy.Conditions.Data, (std::vector<uint8_t>{1}));
  // Hero and class sets of items are written as they are.
  TGmxItemItem item;
  item.Heroes.Data = {0, 0, 0};
  item.Heroes.Count = 3;
  TGmxItemItem itemCopy;
  TMemoryStream u(item.SaveToBytes());
  itemCopy.LoadFromStream(u);
  // Even the all-zero hero set keeps its count of 3.
  EXPECT_EQ(itemCopy.Heroes.Count, 3);
}

TEST(LD_Skill, Defaults) {
  TGmxItemItem item;
  EXPECT_EQ(item.Uses, 1);
  EXPECT_EQ(item.HitRate, 90);
  // Chunk69 starts at -1.
  EXPECT_EQ(item.Chunk69, -1);
  EXPECT_EQ(item.BattleData.Count(), 1);
  TGmxSkillItem skill;
  EXPECT_EQ(skill.Sound.Name, "(OFF)");
  EXPECT_EQ(skill.BattleData.Count(), 1);
  // Fixed 1-byte chunks 8 and 12, the sound, the two empty set blocks, chunk
  // 49 (-1 is its default), the battle data list.
  auto bytes = skill.SaveToBytes();
  std::vector<uint8_t> expected = {8,  1, 0, 12, 1, 0,  16, 8, 1, 5, '(', 'O', 'F', 'F',
                                   ')', 0, 42, 0, 44, 0, 50, 3, 1, 1, 0,   0};
  EXPECT_EQ(bytes, expected);
}

}  // namespace
