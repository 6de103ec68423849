// Monsters and their possible actions.
#pragma once

#include <cstdint>
#include <string>

#include "data/Catalog.h"
#include "data/LD_Ground.h"

inline constexpr const char* SGmxNoMonster = GMX_MISSING("un monstre");

// One possible action of a monster.
class TGmxMonsterActItem : public TCatalogItem {
 public:
  uint8_t Kind{};   // 0 basic, 1 skill, 2 transform
  uint8_t Basic{};  // basic sub-kind
  int32_t SkillId{};
  int32_t TransformId{};
  uint8_t ConditionKind{};
  int32_t ConditionLow{};
  int32_t ConditionHigh{};
  int32_t ConditionSwitch{};
  uint8_t SwitchOnAfter{};
  int32_t SwitchOnId{};
  uint8_t SwitchOffAfter{};
  int32_t SwitchOffId{};
  int32_t Rating{};

  TGmxMonsterActItem() { Clear(); }
  void DescribeField(TCatalogFields& f) override;
};

class TGmxMonsterAct : public TCatalogOf<TGmxMonsterActItem> {};

class TGmxMonsterItem : public TCatalogItem {
 public:
  std::string Sprite;  // "Monster" folder
  int32_t Hue{};
  int32_t MaxHp{}, MaxMp{}, Attack{}, Defense{}, Spirit{}, Agility{};
  uint8_t Transparent{};
  int32_t Exp{};
  int32_t Gold{};
  int32_t DropItem{};
  int32_t DropChance{};
  uint8_t CriticalHits{};
  int32_t CriticalChance{};
  uint8_t OftenMisses{};
  uint8_t Flying{};
  TGmxByteSet ConditionRanks;
  TGmxByteSet AttributeRanks;
  TGmxMonsterAct Actions;

  TGmxMonsterItem() { Clear(); }
  void Clear() override;
  void DescribeField(TCatalogFields& f) override;

  // A monster's default condition rank is 1, its attribute rank 2.
  int32_t GetConditionRank(int32_t conditionId) const { return ConditionRanks.At(conditionId - 1, 1); }
  int32_t GetAttributeRank(int32_t attributeId) const { return AttributeRanks.At(attributeId - 1, 2); }

 protected:
  void AfterLoad(TMemoryStream& stream) override;
  // Drops trailing default ranks (and ranks past the database's sections).
  void BeforeSave() override;
};

class TGmxMonster : public TCatalogOf<TGmxMonsterItem> {
 public:
  TGmxMonster() : TCatalogOf(SGmxNoMonster) {}
};
