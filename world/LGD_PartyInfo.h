// Who is in the party, what it carries, its gold, the two countdown timers
// and the battle and step counters.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

#include "data/Catalog.h"

class TNimbusBoard;
class TNimbusSheet;

class TGmxgPartyInfo : public TCatalogBaseItem {
 public:
  static constexpr int32_t MaxMembers = 4;
  static constexpr int32_t MaxGold = 999999;
  static constexpr int32_t MaxTimerFrames = 359999;

  int32_t MemberCount{};
  std::vector<uint8_t> Members;  // 16-bit hero ids
  int32_t ItemCount{};
  std::vector<uint8_t> ItemIds;     // 16-bit item ids, ascending
  std::vector<uint8_t> ItemCounts;  // 1..99
  std::vector<uint8_t> ItemUses;
  int32_t Gold{};
  int32_t Timer1Frames = 0;
  uint8_t Timer1Running = 0, Timer1Shown = 0, Timer1InBattle = 0;
  int32_t Battles = 0, Victories = 0, Defeats = 0, Escapes = 0;
  int32_t TurnCounter{};
  int32_t Steps{};
  int32_t Timer2Frames = 0;
  uint8_t Timer2Running = 0, Timer2Shown = 0, Timer2InBattle = 0;

  TGmxgPartyInfo();
  ~TGmxgPartyInfo() override;
  void Clear() override;
  void DescribeField(TCatalogFields& f) override;
  // The chunks, then the members' faces and the party's sprite.
  void LoadFromStream(TMemoryStream& stream) override;

  // Members: hero ids in party order.
  void AddMember(int32_t hero);
  void RemoveMember(int32_t hero);
  bool IsMember(int32_t hero) const;
  // Hero id of a slot, 0 outside 0..count-1.
  int32_t GetMember(int32_t slot) const;
  void LoadFace(int32_t slot);
  TNimbusSheet* GetFaceSheet(int32_t slot);
  void DrawFace(TNimbusBoard& board, int32_t slot, int32_t x, int32_t y);

  void GainItem(int32_t id, int32_t n);
  void LoseItem(int32_t id, int32_t n);
  void UseItem(int32_t id);
  int32_t GetItemCount(int32_t id) const;
  int32_t GetEquippedCount(int32_t id) const;
  bool HasItem(int32_t id) const { return GetItemCount(id) > 0 || GetEquippedCount(id) > 0; }
  int32_t GetItemIdAt(int32_t pos) const;
  int32_t GetItemCountAt(int32_t pos) const;
  int32_t GetItemUsesAt(int32_t pos) const;
  bool IsItemUsable(int32_t id) const;

  void GainGold(int32_t n);
  void LoseGold(int32_t n);

  void SetTimer(int32_t which, int32_t seconds);
  void StartTimer(int32_t which, bool shown, bool inBattle);
  void StopTimer(int32_t which);
  void UpdateTimers();
  int32_t GetTimer1Seconds() const { return Timer1Frames / 60; }
  int32_t GetTimer2Seconds() const { return Timer2Frames / 60; }

  void CountBattle() { ++Battles; }
  void CountVictory() { ++Victories; }
  void CountDefeat() { ++Defeats; }
  void CountEscape() { ++Escapes; }
  void ResetTurnCount() { TurnCounter = 0; }
  void CountTurn() { ++TurnCounter; }
  bool IsTurn(int32_t interval, int32_t turn) const;
  void CountStep() { ++Steps; }

  int32_t GetAverageAgility() const;
  int32_t GetAverageLevel() const;
  int32_t GetDamagePercent() const;

 private:
  int32_t FindItem(int32_t id) const;
  void SetMemberAt(size_t i, int32_t hero);
  std::array<std::unique_ptr<TNimbusSheet>, MaxMembers> FFaces;

 protected:
  // Members the game has, once each; the inventory by known ids; values in range.
  void AfterLoad(TMemoryStream& stream) override;
};

extern TGmxgPartyInfo* GamePartyInfo;
