/*
 * Maps each stored field of a monster and of its actions to a chunk number and the default that a
 * missing chunk reads as. The rank sets are normalized after each load. Before each save they are
 * trimmed against the database's condition and attribute counts, so trailing ranks equal to the
 * defaults are not written.
 */
#include "data/LD_Monster.h"

void TGmxMonsterActItem::DescribeField(TCatalogFields& f) {
  f.DescribeBlock(1, Kind);
  f.DescribeBlock(2, Basic);
  f.DescribeInt(3, SkillId, 1);
  f.DescribeInt(4, TransformId, 1);
  f.DescribeBlock(5, ConditionKind);
  f.DescribeInt(6, ConditionLow, 0);
  f.DescribeInt(7, ConditionHigh, 0);
  f.DescribeInt(8, ConditionSwitch, 1);
  f.DescribeByte(9, SwitchOnAfter, 0);
  f.DescribeInt(10, SwitchOnId, 1);
  f.DescribeByte(11, SwitchOffAfter, 0);
  f.DescribeInt(12, SwitchOffId, 1);
  f.DescribeInt(13, Rating, 50);
}

void TGmxMonsterItem::Clear() {
  ClearFields();
  // A cleared monster keeps one default action.
  Actions.SetCount(1);
}

void TGmxMonsterItem::DescribeField(TCatalogFields& f) {
  f.DescribeString(1, Name, true);
  f.DescribeString(2, Sprite, true);
  f.DescribeInt(3, Hue, 0);
  f.DescribeInt(4, MaxHp, 10);
  f.DescribeInt(5, MaxMp, 10);
  f.DescribeInt(6, Attack, 10);
  f.DescribeInt(7, Defense, 10);
  f.DescribeInt(8, Spirit, 10);
  f.DescribeInt(9, Agility, 10);
  f.DescribeByte(10, Transparent, 0);
  f.DescribeInt(11, Exp, 0);
  f.DescribeInt(12, Gold, 0);
  f.DescribeInt(13, DropItem, 0);
  f.DescribeInt(14, DropChance, 100);
  f.DescribeByte(21, CriticalHits, 0);
  f.DescribeInt(22, CriticalChance, 30);
  f.DescribeByte(26, OftenMisses, 0);
  f.DescribeByte(28, Flying, 0);
  f.DescribeInt(31, ConditionRanks.Count, 0);
  // The rank count in chunk 31 is described before the rank data in chunk 32, which grows to that
  // count.
  f.DescribeGrowable(32, ConditionRanks.Data, ConditionRanks.Count);
  f.DescribeInt(33, AttributeRanks.Count, 0);
  f.DescribeGrowable(34, AttributeRanks.Data, AttributeRanks.Count);
  f.DescribeList(42, Actions);
}

void TGmxMonsterItem::AfterLoad(TMemoryStream&) {
  ConditionRanks.Normalize();
  AttributeRanks.Normalize();
}

void TGmxMonsterItem::BeforeSave() {
  // The trim defaults 1 and 2 are the same values that GetConditionRank and GetAttributeRank
  // return for ranks past the set.
  ConditionRanks.Trim(DbStatusCount(ConditionRanks.Count), 1);
  AttributeRanks.Trim(DbAttribCount(AttributeRanks.Count), 2);
}
