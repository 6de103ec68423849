// Terrains, attributes and conditions.
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include <vector>

#include "data/Catalog.h"
#include "data/LD_System.h"

inline constexpr const char* SGmxNoGround = GMX_MISSING("un terrain");
inline constexpr const char* SGmxNoAttrib = GMX_MISSING("un attribut");
inline constexpr const char* SGmxNoStatus = GMX_MISSING("un statut");

// A membership set or rank array: one byte per id of another section (non-zero: member),
// with the entry count kept in its own chunk.  Reads stay within both the
// count and the block, whatever the file held.
struct TGmxByteSet {
  int32_t Count = 0;
  std::vector<uint8_t> Data;

  void Clear() {
    Count = 0;
    Data.clear();
  }
  // The byte at `index`, or `outside` past the set.
  int32_t At(int32_t index, int32_t outside) const {
    if (index < 0 || index >= Count || static_cast<size_t>(index) >= Data.size()) return outside;
    return Data[static_cast<size_t>(index)];
  }
  // After loading: a count below 0 or past the block is cut to the block, so
  // that no entry changes meaning (or needs inventing) when the set is saved.
  void Normalize() {
    if (Count < 0) Count = 0;
    if (static_cast<size_t>(Count) > Data.size()) Count = static_cast<int32_t>(Data.size());
  }
  // Sets one entry, growing the set with `fill` up to it.
  void Set(int32_t index, uint8_t value, uint8_t fill = 0);
  // Cuts or extends the set to min(limit, 1 + the last index not holding
  // `fill`); new entries hold `fill`.
  void Trim(int32_t limit, uint8_t fill);
};

// Section sizes that bound the sets and rank arrays written by a record; the
// whole array when there is no database.
int32_t DbStatusCount(int32_t fallback);
int32_t DbAttribCount(int32_t fallback);

// One terrain.
class TGmxGroundItem : public TCatalogItem {
 public:
  int32_t Damage{};  // to each member per step
  int32_t EncounterWeight{};
  std::string Backdrop;         // "Backdrop" folder
  uint8_t BoatPass{};
  uint8_t ShipPass{};
  uint8_t AirshipPass{};
  uint8_t AirshipLand{};
  uint8_t Depth{};  // 1-byte block: depth of characters standing on it
  TGmxSound StepSound;
  uint8_t StepSoundOnDamage{};
  int32_t BackdropKind{};  // 0 picture, 1 two scrolling layers
  std::string Layer1;
  uint8_t Layer1LoopX{};
  uint8_t Layer1LoopY{};
  int32_t Layer1SpeedX{};
  int32_t Layer1SpeedY{};
  uint8_t Layer2Shown{};
  std::string Layer2;
  uint8_t Layer2LoopX{};
  uint8_t Layer2LoopY{};
  int32_t Layer2SpeedX{};
  int32_t Layer2SpeedY{};
  int32_t SpecialFlags{};       // 1 party first, 2 back attack, 4 party surrounds, 8 troop surrounds
  std::array<int32_t, 4> SpecialChance{};  // chance of each flag, in percent
  int32_t Chunk45{};
  int32_t PlacementBase{};    // battlers' base screen y
  int32_t PlacementAngle{};   // thousandths of a radian
  int32_t PlacementSpread{};  // thousandths of a pixel

  TGmxGroundItem() { Clear(); }
  void DescribeField(TCatalogFields& f) override;
};

class TGmxGround : public TCatalogOf<TGmxGroundItem> {
 public:
  TGmxGround() : TCatalogOf(SGmxNoGround) {}
};

// The database's terrain `id`; a terrain of the record's defaults when the
// database lacks it (a tile of no terrain walks, sails and lands as plain
// ground).
const TGmxGroundItem& GmxTerrain(int32_t id);

// One attribute: an element or a weapon kind.
class TGmxAttribItem : public TCatalogItem {
 public:
  uint8_t Kind{};  // 1-byte block, 0 or 1
  std::array<int32_t, 5> Rate{};  // effect rate in percent of rank 0..4

  TGmxAttribItem() { Clear(); }
  void DescribeField(TCatalogFields& f) override;
  // Effect rate of rank 0..4; 0 for any other rank.
  int32_t GetRate(int32_t rank) const { return rank >= 0 && rank < 5 ? Rate[static_cast<size_t>(rank)] : 0; }
};

class TGmxAttrib : public TCatalogOf<TGmxAttribItem> {
 public:
  TGmxAttrib() : TCatalogOf(SGmxNoAttrib) {}
};

// One condition a battler can suffer.
class TGmxStatusItem : public TCatalogItem {
 public:
  uint8_t Persists{};  // 1-byte block: kept after battle
  int32_t Color{};
  int32_t Priority{};
  uint8_t Restriction{};  // 1-byte block: 0 none, 1 cannot act, 2 attacks enemies, 3 attacks allies
  std::array<int32_t, 5> Chance{};  // infliction chance factor per condition rank 0..4
  int32_t MinTurns{};
  int32_t WearOffChance{};
  int32_t DamageCureChance{};
  int32_t ParamEffect{};  // 0 halves, 1 doubles the marked parameters
  uint8_t AffectsAttack{};
  uint8_t AffectsDefense{};
  uint8_t AffectsSpirit{};
  uint8_t AffectsAgility{};
  int32_t HitRate{};
  uint8_t Evades{};
  uint8_t Reflects{};
  uint8_t LocksEquipment{};
  int32_t BattlePose{};
  uint8_t SealPhysical{};
  int32_t SealPhysicalLimit{};
  uint8_t SealMagical{};
  int32_t SealMagicalLimit{};
  int32_t HpMapEffect{};  // 1 heals, 0 damages
  int32_t MpMapEffect{};  // 1 gains, 0 spends
  std::array<std::string, 5> Messages;  // chunks 51..55
  int32_t Chunk61{};
  int32_t Chunk62{};
  int32_t HpMapPeriod{};
  int32_t HpMapAmount{};
  int32_t Chunk65{};
  int32_t Chunk66{};
  int32_t MpMapPeriod{};
  int32_t MpMapAmount{};

  TGmxStatusItem() { Clear(); }
  void DescribeField(TCatalogFields& f) override;

 protected:
  // Condition 1 drops its messages of chunks 53 and 54 once loaded.
  void AfterLoad(TMemoryStream& stream) override;
};

class TGmxStatus : public TCatalogOf<TGmxStatusItem> {
 public:
  TGmxStatus() : TCatalogOf(SGmxNoStatus) {}
};
