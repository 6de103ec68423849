// Heroes and classes: parameter curves over levels 1..99, skills learned by
// level, resistance ranks and battle commands.
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "data/Catalog.h"
#include "data/LD_Ground.h"

inline constexpr const char* SGmxNoPlayer = GMX_MISSING("un h\xE9ros");
inline constexpr const char* SGmxNoJob = GMX_MISSING("une classe");

// One skill learned at a level.
class TGmxLearningItem : public TCatalogItem {
 public:
  int32_t Level{};
  int32_t SkillId{};

  TGmxLearningItem() { Clear(); }
  void DescribeField(TCatalogFields& f) override {
    f.DescribeInt(1, Level, 1);
    f.DescribeInt(2, SkillId, 1);
  }
};
using TGmxPlayerLearningItem = TGmxLearningItem;
using TGmxJobLearningItem = TGmxLearningItem;

class TGmxLearning : public TCatalogOf<TGmxLearningItem> {};
using TGmxPlayerLearning = TGmxLearning;
using TGmxJobLearning = TGmxLearning;

// What heroes and classes share: curves, learnings, ranks, commands.
class TGmxHeroBase : public TCatalogItem {
 public:
  static constexpr int32_t StatCount = 6;
  static constexpr int32_t MaxLevel = 99;

  std::string Title;  // chunk 2: the hero's title, a string the class keeps
  std::array<uint8_t, 4> Flags{};  // 21 two weapons, 22 equipment locked, 23 automatic battle, 24 strong defense
  std::array<uint8_t, StatCount * MaxLevel * 2> Curves{};  // 16-bit little-endian, stat-major
  std::array<int32_t, 3> ExpCurve{};
  int32_t BattlerSet{};
  TGmxLearning Learning;
  TGmxByteSet ConditionRanks;
  TGmxByteSet AttributeRanks;
  std::array<int32_t, 7> Commands{};

  // Curve value of stat 0..5 at level 1..99; 0 outside.
  int32_t GetStat(int32_t stat, int32_t level) const {
    if (stat < 0 || stat >= StatCount || level < 1 || level > MaxLevel) return 0;
    size_t at = (static_cast<size_t>(stat) * MaxLevel + static_cast<size_t>(level - 1)) * 2;
    return Curves[at] | (Curves[at + 1] << 8);
  }
  // Ignored outside the curves.
  void SetStat(int32_t stat, int32_t level, int32_t value);
  // Command id of slot 0..5; -1 for any other slot.
  int32_t GetCommand(int32_t slot) const { return slot >= 0 && slot <= 5 ? Commands[static_cast<size_t>(slot)] : -1; }
  // Rank of a condition or attribute; 2 past the array.
  int32_t GetConditionRank(int32_t conditionId) const { return ConditionRanks.At(conditionId - 1, 2); }
  int32_t GetAttributeRank(int32_t attributeId) const { return AttributeRanks.At(attributeId - 1, 2); }

  // The table's defaults, the default curves and no commands.
  void Clear() override;

 protected:
  void AfterLoad(TMemoryStream& stream) override;
  // Drops trailing default ranks (and ranks past the database's sections).
  void BeforeSave() override;
  // The chunks both records describe under the same ids.
  void DescribeShared(TCatalogFields& f);
};

// One hero.
class TGmxPlayerItem : public TGmxHeroBase {
 public:
  std::string Sprite;  // "CharSet" folder
  int32_t SpriteIndex{};
  uint8_t SpriteTransparent{};
  int32_t InitialLevel{};
  int32_t MaxLevelValue{};
  uint8_t CriticalHits{};
  int32_t CriticalChance{};
  std::string Face;  // "FaceSet" folder
  int32_t FaceIndex{};
  std::array<uint8_t, 10> Equipment{};  // five 16-bit item ids, slots 0..4
  int32_t AttackAnimation{};
  int32_t ClassId{};
  int32_t Chunk58{};
  int32_t BattleX{};
  int32_t BattleY{};
  int32_t Chunk64{};
  uint8_t Chunk66{};
  std::string Chunk67;

  TGmxPlayerItem() { Clear(); }
  void DescribeField(TCatalogFields& f) override;

  int32_t GetEquipment(int32_t slot) const {
    if (slot < 0 || slot >= 5) return 0;
    return Equipment[static_cast<size_t>(slot) * 2] | (Equipment[static_cast<size_t>(slot) * 2 + 1] << 8);
  }
  void SetEquipment(int32_t slot, int32_t itemId);
};

class TGmxPlayer : public TCatalogOf<TGmxPlayerItem> {
 public:
  TGmxPlayer() : TCatalogOf(SGmxNoPlayer) {}
};

// One class.
class TGmxJobItem : public TGmxHeroBase {
 public:
  TGmxJobItem() { Clear(); }
  void DescribeField(TCatalogFields& f) override;
};

class TGmxJob : public TCatalogOf<TGmxJobItem> {
 public:
  TGmxJob() : TCatalogOf(SGmxNoJob) {}
};
