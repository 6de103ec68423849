// System settings of the database, and the music and sound references used
// wherever the data names a music or a sound.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "data/Catalog.h"

// A music of the "Music" folder with its playing settings.
class TGmxMusic : public TCatalogBaseItem {
 public:
  std::string Name;
  int32_t FadeIn{};
  int32_t Volume{};
  int32_t Tempo{};
  int32_t Balance{};

  TGmxMusic() { Clear(); }
  void Clear() override;
  void DescribeField(TCatalogFields& f) override;
  void Assign(TCatalogBaseItem& source) override;
  bool Equals(const TGmxMusic& other) const;
};

// A sound of the "Sound" folder with its playing settings (no fade).
class TGmxSound : public TCatalogBaseItem {
 public:
  std::string Name;
  int32_t Volume{};
  int32_t Tempo{};
  int32_t Balance{};

  TGmxSound() { Clear(); }
  void Clear() override;
  void DescribeField(TCatalogFields& f) override;
  void Assign(TCatalogBaseItem& source) override;
  bool Equals(const TGmxSound& other) const;
};

// "(OFF)": the name of a music or sound that plays nothing.
inline constexpr const char* SGmxSoundOff = "(OFF)";

// One member of the battle-test party.
class TGmxTestPlayerItem : public TCatalogItem {
 public:
  int32_t HeroId{};
  int32_t Level{};
  std::array<int32_t, 5> Equipment{};  // weapon, shield, armour, helmet, accessory (16-bit ids)

  TGmxTestPlayerItem() { Clear(); }
  void DescribeField(TCatalogFields& f) override;
  // Item id of equipment slot 0..4; 0 outside.
  int32_t GetValue(int32_t slot) const { return slot >= 0 && slot < 5 ? Equipment[static_cast<size_t>(slot)] : 0; }
};

class TGmxTestPlayer : public TCatalogOf<TGmxTestPlayerItem> {};

class TGmxSystem : public TCatalogBaseItem {
 public:
  int32_t Chunk10{};
  std::array<std::string, 3> VehicleSprite;
  std::array<int32_t, 3> VehicleIndex{};
  std::string TitleGraphic;
  std::string GameOverGraphic;
  std::string SystemGraphic;
  std::string SystemGraphic2;
  // Starting party: hero ids, unsigned 16-bit little-endian.
  int32_t PartyCount{};
  std::vector<uint8_t> Party;
  // Main-menu commands: codes, unsigned 16-bit little-endian.
  int32_t MenuCount{};
  std::vector<uint8_t> Menu;
  std::array<TGmxMusic, 8> Musics;
  std::array<TGmxSound, 12> Sounds;
  std::array<uint8_t, 6> Transitions{};
  int32_t SystemOption1{};
  int32_t SystemOption2{};
  int32_t Chunk81{};
  uint8_t Chunk82{};
  std::string BattleTestBackdrop;
  TGmxTestPlayer TestParty;
  int32_t SaveCount{};
  int32_t Chunk94{};
  int32_t Chunk95{};
  int32_t Chunk96{};
  int32_t EquipByClass{};
  int32_t Chunk98{};
  int32_t ShowFrame{};
  std::string FrameGraphic;
  uint8_t SideFacing{};

  TGmxSystem() { Clear(); }
  void Clear() override;
  void DescribeField(TCatalogFields& f) override;

  // The counts stay as the file gives them, whatever their blocks hold.
  // Hero id at a 0-based position of the starting party; 0 outside the count
  // or the block.
  int32_t GetPartyMember(int32_t index) const;
  // Command code at a 0-based position of the main menu; 0 outside the count
  // or the block.
  int32_t GetMenuCommand(int32_t index) const;
  // The entries a party or menu walk visits: the count, but no further than
  // the block, and never below 0.
  int32_t PartySize() const;
  int32_t MenuSize() const;
};
