/*
 * Maps each stored field of a troop, its members and its battle event pages to a chunk number and
 * the default that a missing chunk reads as. Reading and writing go through these descriptions in
 * both directions. The terrain set is normalized after each load.
 */
#include "data/LD_MonGroup.h"

void TGmxMonGroupMonsterItem::DescribeField(TCatalogFields& f) {
  f.DescribeInt(1, MonsterId, 1);
  f.DescribeInt(2, X, 0);
  f.DescribeInt(3, Y, 0);
  f.DescribeByte(4, Hidden, 0);
}

void TGmxBattleEventTrigger::DescribeField(TCatalogFields& f) {
  static_assert(sizeof(Flags) == 2);
  // Flags is stored as a raw 2-byte block, and the static_assert ties that size to the field's
  // type.
  f.DescribeBlock(1, &Flags, 2);
  f.DescribeInt(2, SwitchA, 1);
  f.DescribeInt(3, SwitchB, 1);
  f.DescribeInt(4, Variable, 1);
  f.DescribeInt(5, VariableValue, 0);
  f.DescribeInt(6, PartyTurnA, 0);
  f.DescribeInt(7, PartyTurnB, 0);
  f.DescribeInt(8, PartyDamageLow, 0);
  f.DescribeInt(9, PartyDamageHigh, 100);
  f.DescribeInt(10, MonsterHpIndex, 0);
  f.DescribeInt(11, MonsterHpLow, 0);
  f.DescribeInt(12, MonsterHpHigh, 100);
  f.DescribeInt(13, HeroHpId, 1);
  f.DescribeInt(14, HeroHpLow, 0);
  f.DescribeInt(15, HeroHpHigh, 100);
  f.DescribeInt(16, MonsterTurnIndex, 0);
  f.DescribeInt(17, MonsterTurnA, 0);
  f.DescribeInt(18, MonsterTurnB, 0);
  f.DescribeInt(19, HeroTurnId, 1);
  f.DescribeInt(20, HeroTurnA, 0);
  f.DescribeInt(21, HeroTurnB, 0);
  f.DescribeInt(22, CommandHeroId, 1);
  f.DescribeInt(23, CommandId, 1);
}

void TGmxBattleEventPageItem::DescribeField(TCatalogFields& f) {
  f.DescribeRecord(2, Trigger);
  DescribeScript(f, 11, 12);
}

void TGmxMonGroupItem::Clear() {
  ClearFields();
  // A cleared troop keeps exactly one empty battle event page.
  Pages.SetCount(1);
}

void TGmxMonGroupItem::DescribeField(TCatalogFields& f) {
  f.DescribeString(1, Name, true);
  f.DescribeList(2, Members);
  f.DescribeInt(3, AutoPlacement, 0);
  f.DescribeInt(4, Terrains.Count, 0);
  // The count in chunk 4 is described before the data in chunk 5, which grows to that count.
  f.DescribeGrowable(5, Terrains.Data, Terrains.Count);
  f.DescribeByte(6, RandomAppearance, 0);
  f.DescribeList(11, Pages);
}

// Normalize runs on the terrain set once both chunk 4 and chunk 5 have been read.
void TGmxMonGroupItem::AfterLoad(TMemoryStream&) { Terrains.Normalize(); }
