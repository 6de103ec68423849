// Battle animations (frames of cells with sound and flash timings) and
// battler animation sets (a sprite per battle pose and per weapon).
#pragma once

#include <cstdint>
#include <string>

#include "data/Catalog.h"
#include "data/LD_Battle.h"
#include "data/LD_System.h"

inline constexpr const char* SGmxNoBattlePose = GMX_MISSING("une pose de combat");
inline constexpr const char* SGmxNoWeaponAnimation = GMX_MISSING("une animation d'arme");

// A sound and flash timing of a battle animation.
class TGmxAnimationTimingItem : public TCatalogItem {
 public:
  int32_t Frame{};
  TGmxSound Sound;
  uint8_t Chunk3{};
  int32_t Chunk4{}, Chunk5{}, Chunk6{}, Chunk7{};
  int32_t Chunk8{};

  TGmxAnimationTimingItem() { Clear(); }
  void DescribeField(TCatalogFields& f) override;
};

class TGmxAnimationTiming : public TCatalogOf<TGmxAnimationTimingItem> {};

// One cell of a frame.
class TGmxAnimationCellItem : public TCatalogItem {
 public:
  uint8_t Visible{};
  int32_t Chunk2{};
  int32_t X{}, Y{};
  int32_t Chunk5{}, Chunk6{}, Chunk7{}, Chunk8{}, Chunk9{};
  int32_t Chunk10{};

  TGmxAnimationCellItem() { Clear(); }
  void DescribeField(TCatalogFields& f) override;
};

class TGmxAnimationCell : public TCatalogOf<TGmxAnimationCellItem> {};

// One frame.
class TGmxAnimationPatternItem : public TCatalogItem {
 public:
  TGmxAnimationCell Cells;

  TGmxAnimationPatternItem() { Clear(); }
  void DescribeField(TCatalogFields& f) override { f.DescribeList(1, Cells); }
};

class TGmxAnimationPattern : public TCatalogOf<TGmxAnimationPatternItem> {
 public:
  TGmxAnimationPattern() { FReuseItems = true; }  // the twenty default frames
};

// One battle animation.
class TGmxAnimationItem : public TCatalogItem {
 public:
  std::string Graphic;
  uint8_t Chunk3{};
  TGmxAnimationTiming Timings;
  uint8_t Chunk9{};
  uint8_t Chunk10{};
  TGmxAnimationPattern Frames;

  TGmxAnimationItem() { Clear(); }
  // Twenty empty frames, which a stored list of frames replaces.
  void Clear() override;
  void DescribeField(TCatalogFields& f) override;
  int32_t FrameCount() const { return Frames.Count(); }
};

// The section list.  Loading keeps the items the stream names again and drops
// the surplus from the end.
class TGmxAnimation : public TCatalogOf<TGmxAnimationItem> {
 public:
  TGmxAnimation() : TCatalogOf(SGmxNoBattleAnimation) {}
  void LoadFromStream(TMemoryStream& stream) override;
};

// One pose of a battler set.
class TGmxBattleMyCharacterItem : public TCatalogItem {
 public:
  std::string Sprite;  // "BattleCharSet" folder
  int32_t Index{};
  int32_t Chunk4{};
  int32_t Chunk5{};

  TGmxBattleMyCharacterItem() { Clear(); }
  void DescribeField(TCatalogFields& f) override;
};

class TGmxBattleMyCharacter : public TCatalogOf<TGmxBattleMyCharacterItem> {
 public:
  TGmxBattleMyCharacter() : TCatalogOf(SGmxNoBattlePose) { FReuseItems = true; }  // the default poses
};

// One weapon animation of a battler set.
class TGmxCBAWeaponItem : public TCatalogItem {
 public:
  std::string Sprite;  // "BattleWeapon" folder
  int32_t Index{};

  TGmxCBAWeaponItem() { Clear(); }
  void DescribeField(TCatalogFields& f) override;
};

class TGmxCBAWeapon : public TCatalogOf<TGmxCBAWeaponItem> {
 public:
  TGmxCBAWeapon() : TCatalogOf(SGmxNoWeaponAnimation) { FReuseItems = true; }
};

// One battler animation set.
class TGmxAnimation2Item : public TCatalogItem {
 public:
  static constexpr int32_t PoseCount = 32;
  int32_t Chunk2{};
  TGmxBattleMyCharacter Poses;
  TGmxCBAWeapon Weapons;

  TGmxAnimation2Item() { Clear(); }
  // The default poses and weapons, which stored lists replace.
  void Clear() override;
  void DescribeField(TCatalogFields& f) override;

 private:
  void DefaultPoses();
};

class TGmxAnimation2 : public TCatalogOf<TGmxAnimation2Item> {
 public:
  TGmxAnimation2() : TCatalogOf(SGmxNoBattleAnimation) {}
};
