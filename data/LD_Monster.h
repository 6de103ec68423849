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
  uint8_t Kind = 0;      // 0 basic, 1 skill, 2 transform
  uint8_t Basic = 0;     // basic sub-kind
  int32_t SkillId = 1;
  int32_t TransformId = 1;
  uint8_t ConditionKind = 0;
  int32_t ConditionLow = 0;
  int32_t ConditionHigh = 0;
  int32_t ConditionSwitch = 1;
  uint8_t SwitchOnAfter = 0;
  int32_t SwitchOnId = 1;
  uint8_t SwitchOffAfter = 0;
  int32_t SwitchOffId = 1;
  int32_t Rating = 50;

  TGmxMonsterActItem() { Clear(); }
  void DescribeField(TCatalogFields& f) override;
};

class TGmxMonsterAct : public TCatalogOf<TGmxMonsterActItem> {};

class TGmxMonsterItem : public TCatalogItem {
 public:
  std::string Sprite;  // "Monster" folder
  int32_t Hue = 0;
  int32_t MaxHp = 10, MaxMp = 10, Attack = 10, Defense = 10, Spirit = 10, Agility = 10;
  uint8_t Transparent = 0;
  int32_t Exp = 0;
  int32_t Gold = 0;
  int32_t DropItem = 0;
  int32_t DropChance = 100;
  uint8_t CriticalHits = 0;
  int32_t CriticalChance = 30;
  uint8_t OftenMisses = 0;
  uint8_t Flying = 0;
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
