/*
 * Items and skills are read and written as numbered chunks, and DescribeField lists each field
 * with its chunk id and its default value. Clear resets every field and then gives BattleData one
 * entry. After a load, AfterLoad normalizes each byte set. Before a save, BeforeSave trims the
 * condition and attribute sets to sizes taken from the database. Items and skills follow the same
 * order of steps under different chunk ids.
 */
#include "data/LD_Skill.h"

#include "data/DataBaseObj.h"

// --- TGmxItemItem ---------------------------------------------------------------------

void TGmxItemItem::Clear() {
  ClearFields();
  // This runs after ClearFields so that the reset cannot undo it: a cleared item holds exactly one
  // BattleData entry, not an empty list.
  BattleData.SetCount(1);
}

void TGmxItemItem::DescribeField(TCatalogFields& f) {
  f.DescribeString(1, Name, true);
  f.DescribeString(2, Description, true);
  f.DescribeBlock(3, Kind);
  f.DescribeInt(5, Price, 0);
  f.DescribeInt(6, Uses, 1);
  f.DescribeInt(11, Attack, 0);
  f.DescribeInt(12, Defense, 0);
  f.DescribeInt(13, Spirit, 0);
  f.DescribeInt(14, Agility, 0);
  f.DescribeBlock(15, TwoHanded);
  f.DescribeInt(16, AttackMpCost, 0);
  // A new item hits 90 percent of the time unless the data says otherwise; the other numeric
  // chunks default to 0, 1 or -1.
  f.DescribeInt(17, HitRate, 90);
  f.DescribeInt(18, CriticalBonus, 0);
  f.DescribeInt(20, Chunk20, 1);
  f.DescribeByte(21, StrikesFirst, 0);
  f.DescribeByte(22, AttacksTwice, 0);
  f.DescribeByte(23, HitsAll, 0);
  f.DescribeByte(24, IgnoresEvasion, 0);
  f.DescribeByte(25, PreventsCritical, 0);
  f.DescribeByte(26, RaisesEvasion, 0);
  f.DescribeByte(27, HalvesMp, 0);
  f.DescribeByte(28, NoTerrainDamage, 0);
  f.DescribeByte(29, Cursed, 0);
  f.DescribeBlock(31, WholeParty);
  f.DescribeInt(32, HpPercent, 0);
  f.DescribeInt(33, HpAmount, 0);
  f.DescribeInt(34, MpPercent, 0);
  f.DescribeInt(35, MpAmount, 0);
  f.DescribeByte(37, OutsideBattleOnly, 0);
  f.DescribeByte(38, FallenOnly, 0);
  f.DescribeInt(41, SeedHp, 0);
  f.DescribeInt(42, SeedMp, 0);
  f.DescribeInt(43, SeedAttack, 0);
  f.DescribeInt(44, SeedDefense, 0);
  f.DescribeInt(45, SeedSpirit, 0);
  f.DescribeInt(46, SeedAgility, 0);
  f.DescribeBlock(51, SkillMessage);
  f.DescribeInt(53, SkillId, 1);
  f.DescribeInt(55, SwitchId, 1);
  f.DescribeByte(57, SwitchOnField, 1);
  f.DescribeByte(58, SwitchInBattle, 0);
  // Each byte set is a count chunk followed by a data chunk, and the count is the data chunk's
  // length; here hero count 61 sizes hero data 62.
  f.DescribeInt(61, Heroes.Count, 0);
  f.DescribeGrowable(62, Heroes.Data, Heroes.Count);
  f.DescribeInt(63, Conditions.Count, 0);
  f.DescribeGrowable(64, Conditions.Data, Conditions.Count);
  f.DescribeInt(65, Attributes.Count, 0);
  f.DescribeGrowable(66, Attributes.Data, Attributes.Count);
  f.DescribeInt(67, ConditionChance, 0);
  f.DescribeInt(68, Chunk68, 0);
  f.DescribeInt(69, Chunk69, -1);
  // Chunk 70 holds the list that Clear seeds with one entry.
  f.DescribeList(70, BattleData);
  f.DescribeByte(71, CastsSkill, 0);
  f.DescribeInt(72, Classes.Count, 0);
  f.DescribeGrowable(73, Classes.Data, Classes.Count);
  f.DescribeInt(75, ProjectileArc, 0);
  f.DescribeInt(76, ProjectileTargets, 0);
}

void TGmxItemItem::AfterLoad(TMemoryStream&) {
  // All four byte sets are normalized after a load, but only two are trimmed before a save.
  Heroes.Normalize();
  Conditions.Normalize();
  Attributes.Normalize();
  Classes.Normalize();
}

void TGmxItemItem::BeforeSave() {
  // The trailing value 0 is the same default that GetConditionFlag and GetAttributeFlag return
  // past the stored bytes. Heroes and Classes are not trimmed and are saved as loaded.
  Conditions.Trim(DbStatusCount(Conditions.Count), 0);
  Attributes.Trim(DbAttribCount(Attributes.Count), 0);
}

// --- TGmxSkillItem ----------------------------------------------------------------------

void TGmxSkillItem::Clear() {
  ClearFields();
  // As for items, a cleared skill keeps one BattleData entry; chunk 50 describes it.
  BattleData.SetCount(1);
}

void TGmxSkillItem::DescribeField(TCatalogFields& f) {
  f.DescribeString(1, Name, true);
  f.DescribeString(2, Description, true);
  f.DescribeString(3, Message1, true);
  f.DescribeString(4, Message2, true);
  f.DescribeInt(7, FailureMessage, 0);
  f.DescribeBlock(8, Kind);
  f.DescribeInt(9, MpPercentMode, 0);
  f.DescribeInt(10, MpPercent, 0);
  f.DescribeInt(11, MpCost, 0);
  f.DescribeBlock(12, Scope);
  f.DescribeInt(13, SwitchId, 1);
  f.DescribeInt(14, Animation, 1);
  f.DescribeRecord(16, Sound);
  f.DescribeByte(18, SwitchOnField, 1);
  f.DescribeByte(19, SwitchInBattle, 0);
  f.DescribeInt(20, ConditionMode, 0);
  f.DescribeInt(21, AttackInfluence, 0);
  // Spirit influence defaults to 3, variance to 4 and success rate to 100; every other chunk here
  // defaults to 0, 1 or -1.
  f.DescribeInt(22, SpiritInfluence, 3);
  f.DescribeInt(23, Variance, 4);
  f.DescribeInt(24, BaseEffect, 0);
  f.DescribeInt(25, SuccessRate, 100);
  f.DescribeByte(31, AffectsHp, 0);
  f.DescribeByte(32, AffectsMp, 0);
  f.DescribeByte(33, AffectsAttack, 0);
  f.DescribeByte(34, AffectsDefense, 0);
  f.DescribeByte(35, AffectsSpirit, 0);
  f.DescribeByte(36, AffectsAgility, 0);
  f.DescribeByte(37, Absorbs, 0);
  f.DescribeByte(38, IgnoresDefense, 0);
  f.DescribeByte(39, Chunk39, 0);
  // Chunks 41 and 43 are counts that size data chunks 42 and 44.
  f.DescribeInt(41, Conditions.Count, 0);
  f.DescribeGrowable(42, Conditions.Data, Conditions.Count);
  f.DescribeInt(43, Attributes.Count, 0);
  f.DescribeGrowable(44, Attributes.Data, Attributes.Count);
  f.DescribeByte(45, AttributeShift, 0);
  f.DescribeInt(49, Chunk49, -1);
  f.DescribeList(50, BattleData);
}

void TGmxSkillItem::AfterLoad(TMemoryStream&) {
  // Skills have no hero or class sets, so only these two are normalized.
  Conditions.Normalize();
  Attributes.Normalize();
}

void TGmxSkillItem::BeforeSave() {
  Conditions.Trim(DbStatusCount(Conditions.Count), 0);
  Attributes.Trim(DbAttribCount(Attributes.Count), 0);
}
