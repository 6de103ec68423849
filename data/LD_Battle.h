// Battle settings, the battle commands, the per-hero battle data of skills
// and items, and where battlers stand when the battle places them itself.
#pragma once

#include <cstdint>
#include <string>

#include "data/Catalog.h"

inline constexpr const char* SGmxNoBattleCommand = GMX_MISSING("une commande de combat");
inline constexpr const char* SGmxNoBattleAnimation = GMX_MISSING("une animation de combat");

// One battle command.
class TGmxBattleCMDItem : public TCatalogItem {
 public:
  int32_t Kind{};

  TGmxBattleCMDItem() { Clear(); }
  void DescribeField(TCatalogFields& f) override;
};

class TGmxBattleCMD : public TCatalogOf<TGmxBattleCMDItem> {
 public:
  TGmxBattleCMD() : TCatalogOf(SGmxNoBattleCommand) {}
};

// One entry of the battle data of a skill or an item (one per hero id).
class TGmxCBADataItem : public TCatalogItem {
 public:
  int32_t Chunk2{}, Chunk3{}, Chunk4{}, Chunk5{}, Chunk6{}, Chunk7{};
  uint8_t Chunk8{};
  int32_t Chunk9{}, Chunk12{};
  int32_t Chunk13{};
  int32_t Chunk14{};

  TGmxCBADataItem() { Clear(); }
  void DescribeField(TCatalogFields& f) override;
};

class TGmxCBAData : public TCatalogOf<TGmxCBADataItem> {
 public:
  TGmxCBAData() : TCatalogOf(SGmxNoBattleAnimation) {}
};

class TGmxBattle : public TCatalogBaseItem {
 public:
  int32_t TestBackdropFromTerrain{};
  int32_t DefeatContinues{};  // chunks 4 and 15: one value under two ids
  int32_t Chunk6{};
  int32_t Layout{};  // 0, 1 or 2
  uint8_t Chunk9{};
  TGmxBattleCMD Commands;
  int32_t DefeatCommonEvent{};
  int32_t SmallWindows{};
  uint8_t TranslucentWindows{};
  uint8_t DefeatMoves{};
  int32_t DefeatMap{};
  int32_t DefeatX{};
  int32_t DefeatY{};
  int32_t DefeatDirection{};

  TGmxBattle() { Clear(); }
  void Clear() override;
  void DescribeField(TCatalogFields& f) override;

  // Screen placement of battlers on the 320x240 battle screen.  condition:
  // 0..4 as the battle passes it; formation 2 is the tighter one; terrainId
  // 0 or less for none; count 1..8 battlers of that side, index 0..count-1.
  int32_t GetHeroX(int32_t condition, int32_t formation, int32_t terrainId, int32_t count, int32_t index,
                   int32_t offset) const;
  int32_t GetMonsterX(int32_t condition, int32_t formation, int32_t terrainId, int32_t count, int32_t index,
                      int32_t offset) const;
  int32_t GetHeroY(int32_t condition, int32_t formation, int32_t terrainId, int32_t count, int32_t index) const;
  int32_t GetMonsterY(int32_t condition, int32_t formation, int32_t terrainId, int32_t count, int32_t index) const;
  static int32_t GetMonsterFacing(int32_t condition, int32_t index);
};
