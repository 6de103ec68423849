// Skills and items.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "data/Catalog.h"
#include "data/LD_Battle.h"
#include "data/LD_Ground.h"
#include "data/LD_System.h"

inline constexpr const char* SGmxNoSkill = GMX_MISSING("une comp\xE9tence");
inline constexpr const char* SGmxNoItem = GMX_MISSING("un objet");

// One item.
class TGmxItemItem : public TCatalogItem {
 public:
  std::string Description;
  uint8_t Kind = 0;  // 1 weapon, 2..5 armour kinds, others not equipment
  int32_t Price = 0;
  int32_t Uses = 1;
  int32_t Attack = 0, Defense = 0, Spirit = 0, Agility = 0;
  uint8_t TwoHanded = 0;
  int32_t AttackMpCost = 0;
  int32_t HitRate = 90;
  int32_t CriticalBonus = 0;
  int32_t Chunk20 = 1;
  uint8_t StrikesFirst = 0, AttacksTwice = 0, HitsAll = 0, IgnoresEvasion = 0;
  uint8_t PreventsCritical = 0, RaisesEvasion = 0, HalvesMp = 0, NoTerrainDamage = 0;
  uint8_t Cursed = 0;
  uint8_t WholeParty = 0;
  int32_t HpPercent = 0, HpAmount = 0, MpPercent = 0, MpAmount = 0;
  uint8_t OutsideBattleOnly = 0;
  uint8_t FallenOnly = 0;
  int32_t SeedHp = 0, SeedMp = 0, SeedAttack = 0, SeedDefense = 0, SeedSpirit = 0, SeedAgility = 0;
  uint8_t SkillMessage = 0;
  int32_t SkillId = 1;
  int32_t SwitchId = 1;
  uint8_t SwitchOnField = 1;
  uint8_t SwitchInBattle = 0;
  TGmxByteSet Heroes;      // chunks 61, 62 (id - 1)
  TGmxByteSet Conditions;  // chunks 63, 64 (id - 1)
  TGmxByteSet Attributes;  // chunks 65, 66 (id - 1)
  int32_t ConditionChance = 0;
  int32_t Chunk68 = 0;
  int32_t Chunk69 = -1;
  TGmxCBAData BattleData;
  uint8_t CastsSkill = 0;
  TGmxByteSet Classes;  // chunks 72, 73 (class id, 0 for none)
  int32_t ProjectileArc = 0;
  int32_t ProjectileTargets = 0;

  TGmxItemItem() { Clear(); }
  void Clear() override;
  void DescribeField(TCatalogFields& f) override;

  int32_t IsUsableByHero(int32_t heroId) const { return Heroes.At(heroId - 1, 1); }
  // Asked with the class id + 1 (0 for a hero without a class is asked as 1).
  int32_t IsUsableByClass(int32_t classIdPlusOne) const { return Classes.At(classIdPlusOne - 1, 1); }
  int32_t GetConditionFlag(int32_t conditionId) const { return Conditions.At(conditionId - 1, 0); }
  int32_t GetAttributeFlag(int32_t attributeId) const { return Attributes.At(attributeId - 1, 0); }
  int32_t GetEquipSlot() const { return Kind >= 1 && Kind <= 5 ? Kind - 1 : -1; }
  bool IsWeapon() const { return Kind == 1; }
  bool IsArmour() const { return Kind >= 2 && Kind <= 5; }
  bool IsTwoHanded() const { return Kind == 1 && TwoHanded == 1; }

 protected:
  void AfterLoad(TMemoryStream& stream) override;
  // Trims the condition and attribute sets to the database's sections.
  void BeforeSave() override;
};

class TGmxItem : public TCatalogOf<TGmxItemItem> {
 public:
  TGmxItem() : TCatalogOf(SGmxNoItem) {}
};

// One skill.
class TGmxSkillItem : public TCatalogItem {
 public:
  std::string Description;
  std::string Message1, Message2;
  int32_t FailureMessage = 0;
  uint8_t Kind = 0;  // 0 normal, 1 teleport, 2 escape, 3 switch
  int32_t MpPercentMode = 0;
  int32_t MpPercent = 0;
  int32_t MpCost = 0;
  uint8_t Scope = 0;  // 0 one enemy, 1 all enemies, 2 user, 3 one ally, 4 all allies
  int32_t SwitchId = 1;
  int32_t Animation = 1;
  TGmxSound Sound;
  uint8_t SwitchOnField = 1;
  uint8_t SwitchInBattle = 0;
  int32_t ConditionMode = 0;
  int32_t AttackInfluence = 0;
  int32_t SpiritInfluence = 3;
  int32_t Variance = 4;
  int32_t BaseEffect = 0;
  int32_t SuccessRate = 100;
  uint8_t AffectsHp = 0, AffectsMp = 0, AffectsAttack = 0, AffectsDefense = 0, AffectsSpirit = 0,
          AffectsAgility = 0;
  uint8_t Absorbs = 0;
  uint8_t IgnoresDefense = 0;
  uint8_t Chunk39 = 0;
  TGmxByteSet Conditions;  // chunks 41, 42
  TGmxByteSet Attributes;  // chunks 43, 44
  uint8_t AttributeShift = 0;
  int32_t Chunk49 = -1;
  TGmxCBAData BattleData;

  TGmxSkillItem() { Clear(); }
  void Clear() override;
  void DescribeField(TCatalogFields& f) override;

  int32_t GetConditionFlag(int32_t conditionId) const { return Conditions.At(conditionId - 1, 0); }
  int32_t GetAttributeFlag(int32_t attributeId) const { return Attributes.At(attributeId - 1, 0); }
  bool IsNormal() const { return Kind < 1 || Kind > 3; }

 protected:
  void AfterLoad(TMemoryStream& stream) override;
  // Trims the condition and attribute sets to the database's sections.
  void BeforeSave() override;
};

class TGmxSkill : public TCatalogOf<TGmxSkillItem> {
 public:
  TGmxSkill() : TCatalogOf(SGmxNoSkill) {}
};
