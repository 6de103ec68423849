// Skills and items.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "data/Catalog.h"
#include "data/LD_Battle.h"
#include "data/LD_Ground.h"
#include "data/LD_System.h"

// Each catalog below passes its missing-entry text to its constructor.
inline constexpr const char* SGmxNoSkill = GMX_MISSING("une comp\xE9tence");
inline constexpr const char* SGmxNoItem = GMX_MISSING("un objet");

// One item.
class TGmxItemItem : public TCatalogItem {
 public:
  std::string Description;
  uint8_t Kind{};  // 1 weapon, 2..5 armour kinds, others not equipment
  int32_t Price{};
  int32_t Uses{};
  int32_t Attack{}, Defense{}, Spirit{}, Agility{};
  uint8_t TwoHanded{};
  int32_t AttackMpCost{};
  int32_t HitRate{};
  int32_t CriticalBonus{};
  int32_t Chunk20{};
  uint8_t StrikesFirst{}, AttacksTwice{}, HitsAll{}, IgnoresEvasion{};
  uint8_t PreventsCritical{}, RaisesEvasion{}, HalvesMp{}, NoTerrainDamage{};
  uint8_t Cursed{};
  uint8_t WholeParty{};
  int32_t HpPercent{}, HpAmount{}, MpPercent{}, MpAmount{};
  uint8_t OutsideBattleOnly{};
  uint8_t FallenOnly{};
  int32_t SeedHp{}, SeedMp{}, SeedAttack{}, SeedDefense{}, SeedSpirit{}, SeedAgility{};
  uint8_t SkillMessage{};
  int32_t SkillId{};
  int32_t SwitchId{};
  uint8_t SwitchOnField{};
  uint8_t SwitchInBattle{};
  // A byte per hero, indexed by hero id minus 1; the chunk 61 count is its length.
  TGmxByteSet Heroes;      // chunks 61, 62 (id - 1)
  TGmxByteSet Conditions;  // chunks 63, 64 (id - 1)
  TGmxByteSet Attributes;  // chunks 65, 66 (id - 1)
  int32_t ConditionChance{};
  int32_t Chunk68{};
  int32_t Chunk69{};
  // Chunk 70; Clear leaves one entry in it.
  TGmxCBAData BattleData;
  uint8_t CastsSkill{};
  TGmxByteSet Classes;  // chunks 72, 73 (class id, 0 for none)
  int32_t ProjectileArc{};
  int32_t ProjectileTargets{};

  // A new item starts from Clear's state, with its one BattleData entry already present.
  TGmxItemItem() { Clear(); }
  void Clear() override;
  void DescribeField(TCatalogFields& f) override;

  // Hero 3 reads byte 2. A hero past the stored bytes answers 1, so a set shorter than the hero
  // list leaves the later heroes able to use the item.
  int32_t IsUsableByHero(int32_t heroId) const { return Heroes.At(heroId - 1, 1); }
  // Asked with the class id + 1 (0 for a hero without a class is asked as 1).
  int32_t IsUsableByClass(int32_t classIdPlusOne) const { return Classes.At(classIdPlusOne - 1, 1); }
  // Condition 1 reads byte 0, and a condition past the stored bytes answers 0; this matches the
  // value that BeforeSave passes to Trim.
  int32_t GetConditionFlag(int32_t conditionId) const { return Conditions.At(conditionId - 1, 0); }
  int32_t GetAttributeFlag(int32_t attributeId) const { return Attributes.At(attributeId - 1, 0); }
  // Kind 1 to 5 maps to equipment slots 0 to 4: a weapon goes to slot 0 and kind 3 to slot 2.
  // Every other kind gives -1.
  int32_t GetEquipSlot() const { return Kind >= 1 && Kind <= 5 ? Kind - 1 : -1; }
  bool IsWeapon() const { return Kind == 1; }
  bool IsArmour() const { return Kind >= 2 && Kind <= 5; }
  // Both tests must hold: a TwoHanded byte of 1 left on armour, or any value other than 1, does
  // not count.
  bool IsTwoHanded() const { return Kind == 1 && TwoHanded == 1; }

 protected:
  void AfterLoad(TMemoryStream& stream) override;
  // Trims the condition and attribute sets to the database's sections.
  void BeforeSave() override;
};

// The item catalog, built with SGmxNoItem as its missing-entry text.
class TGmxItem : public TCatalogOf<TGmxItemItem> {
 public:
  TGmxItem() : TCatalogOf(SGmxNoItem) {}
};

// One skill.
class TGmxSkillItem : public TCatalogItem {
 public:
  std::string Description;
  std::string Message1, Message2;
  int32_t FailureMessage{};
  uint8_t Kind{};  // 0 normal, 1 teleport, 2 escape, 3 switch
  int32_t MpPercentMode{};
  int32_t MpPercent{};
  int32_t MpCost{};
  uint8_t Scope{};  // 0 one enemy, 1 all enemies, 2 user, 3 one ally, 4 all allies
  int32_t SwitchId{};
  int32_t Animation{};
  // A nested record under chunk 16, cleared to the "(OFF)" name.
  TGmxSound Sound;
  uint8_t SwitchOnField{};
  uint8_t SwitchInBattle{};
  int32_t ConditionMode{};
  int32_t AttackInfluence{};
  int32_t SpiritInfluence{};
  int32_t Variance{};
  int32_t BaseEffect{};
  int32_t SuccessRate{};
  uint8_t AffectsHp{}, AffectsMp{}, AffectsAttack{}, AffectsDefense{}, AffectsSpirit{}, AffectsAgility{};
  uint8_t Absorbs{};
  uint8_t IgnoresDefense{};
  uint8_t Chunk39{};
  TGmxByteSet Conditions;  // chunks 41, 42
  TGmxByteSet Attributes;  // chunks 43, 44
  uint8_t AttributeShift{};
  int32_t Chunk49{};
  // Chunk 50; Clear seeds it with one entry.
  TGmxCBAData BattleData;

  TGmxSkillItem() { Clear(); }
  void Clear() override;
  void DescribeField(TCatalogFields& f) override;

  // These use the same id minus 1 indexing as items: condition 1 is byte 0, and anything past the
  // stored bytes answers 0.
  int32_t GetConditionFlag(int32_t conditionId) const { return Conditions.At(conditionId - 1, 0); }
  int32_t GetAttributeFlag(int32_t attributeId) const { return Attributes.At(attributeId - 1, 0); }
  // Kind 0, and any kind above 3, counts as normal; only kinds 1 to 3 are the special ones.
  bool IsNormal() const { return Kind < 1 || Kind > 3; }

 protected:
  void AfterLoad(TMemoryStream& stream) override;
  // Trims the condition and attribute sets to the database's sections.
  void BeforeSave() override;
};

// The skill catalog, built with SGmxNoSkill.
class TGmxSkill : public TCatalogOf<TGmxSkillItem> {
 public:
  TGmxSkill() : TCatalogOf(SGmxNoSkill) {}
};
