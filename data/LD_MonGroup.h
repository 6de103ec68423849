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
  int32_t MonsterId = 1;
  int32_t X = 0;
  int32_t Y = 0;
  uint8_t Hidden = 0;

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
  uint16_t Flags = 0;  // 2-byte block, little-endian
  int32_t SwitchA = 1, SwitchB = 1;
  int32_t Variable = 1, VariableValue = 0;
  int32_t PartyTurnA = 0, PartyTurnB = 0;
  int32_t PartyDamageLow = 0, PartyDamageHigh = 100;
  int32_t MonsterHpIndex = 0, MonsterHpLow = 0, MonsterHpHigh = 100;
  int32_t HeroHpId = 1, HeroHpLow = 0, HeroHpHigh = 100;
  int32_t MonsterTurnIndex = 0, MonsterTurnA = 0, MonsterTurnB = 0;
  int32_t HeroTurnId = 1, HeroTurnA = 0, HeroTurnB = 0;
  int32_t CommandHeroId = 1, CommandId = 1;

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
  int32_t AutoPlacement = 0;
  TGmxByteSet Terrains;  // chunks 4, 5: may appear on terrain id (index id - 1)
  uint8_t RandomAppearance = 0;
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
