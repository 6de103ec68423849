// Troops: the monsters a battle opposes to the party, where they stand, the
// terrains they appear on, and their battle event pages.
#pragma once

#include <cstdint>
#include <string>

#include "data/Catalog.h"
#include "data/LD_EventScript.h"
#include "data/LD_Ground.h"

inline constexpr const char* SGmxNoMonGroup = GMX_MISSING("un groupe de monstres");

// One member of a troop.
class TGmxMonGroupMonsterItem : public TCatalogItem {
 public:
  int32_t MonsterId{};
  int32_t X{};
  int32_t Y{};
  uint8_t Hidden{};

  TGmxMonGroupMonsterItem() { Clear(); }
  void DescribeField(TCatalogFields& f) override;
};

class TGmxMonGroupMonster : public TCatalogOf<TGmxMonGroupMonsterItem> {};

// The conditions of a battle event page; Flags selects which apply.
class TGmxBattleEventTrigger : public TCatalogBaseItem {
 public:
  enum : uint16_t {
    btSwitchA = 0x1,
    btSwitchB = 0x2,
    btVariable = 0x4,
    btPartyTurn = 0x8,
    btPartyDamage = 0x10,
    btMonsterHp = 0x20,
    btHeroHp = 0x40,
    btMonsterTurn = 0x80,
    btHeroTurn = 0x100,
    btHeroCommand = 0x200,
  };
  uint16_t Flags{};  // 2-byte block, little-endian
  int32_t SwitchA{}, SwitchB{};
  int32_t Variable{}, VariableValue{};
  int32_t PartyTurnA{}, PartyTurnB{};
  int32_t PartyDamageLow{}, PartyDamageHigh{};
  int32_t MonsterHpIndex{}, MonsterHpLow{}, MonsterHpHigh{};
  int32_t HeroHpId{}, HeroHpLow{}, HeroHpHigh{};
  int32_t MonsterTurnIndex{}, MonsterTurnA{}, MonsterTurnB{};
  int32_t HeroTurnId{}, HeroTurnA{}, HeroTurnB{};
  int32_t CommandHeroId{}, CommandId{};

  TGmxBattleEventTrigger() { Clear(); }
  void DescribeField(TCatalogFields& f) override;
};

// One battle event page.
class TGmxBattleEventPageItem : public TGmxBaseEventPageItem {
 public:
  TGmxBattleEventTrigger Trigger;

  TGmxBattleEventPageItem() { Clear(); }
  void DescribeField(TCatalogFields& f) override;
};

class TGmxBattleEventPage : public TCatalogOf<TGmxBattleEventPageItem> {};

// One troop.
class TGmxMonGroupItem : public TCatalogItem {
 public:
  TGmxMonGroupMonster Members;
  int32_t AutoPlacement{};
  TGmxByteSet Terrains;  // chunks 4, 5: may appear on terrain id (index id - 1)
  uint8_t RandomAppearance{};
  TGmxBattleEventPage Pages;

  TGmxMonGroupItem() { Clear(); }
  void Clear() override;
  void DescribeField(TCatalogFields& f) override;

  // Non-zero when random encounters may draw the troop on that terrain; 1
  // for an id below 1 or past the set.
  int32_t CanAppearOnTerrain(int32_t terrainId) const { return Terrains.At(terrainId - 1, 1); }

 protected:
  void AfterLoad(TMemoryStream& stream) override;
};

class TGmxMonGroup : public TCatalogOf<TGmxMonGroupItem> {
 public:
  TGmxMonGroup() : TCatalogOf(SGmxNoMonGroup) {}
};
