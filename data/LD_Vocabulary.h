// The game's own words and messages.  Callers read a term by its chunk id
// (`Term`), or a shop or inn dialogue set by its style.
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "data/Catalog.h"

// The eleven texts of one shop dialogue style.
struct TGmxVocShop {
  std::string Greeting;       // first greeting
  std::string GreetingAgain;  // later greeting
  std::string Buy;            // buy option
  std::string Sell;           // sell option
  std::string Leave;          // leave option
  std::string BuyPrompt;
  std::string BuyQuantity;
  std::string Bought;
  std::string SellPrompt;
  std::string SellQuantity;
  std::string Sold;
  std::string* Text(int32_t i);  // 0..10 in the order above
};

// The five texts of one inn dialogue style.
struct TGmxVocInn {
  std::string GreetingA;
  std::string GreetingB;
  std::string GreetingC;
  std::string Yes;
  std::string No;
  std::string* Text(int32_t i);  // 0..4 in the order above
};

class TGmxVocabulary : public TCatalogBaseItem {
 public:
  // Chunk ids of the terms the program shows.
  enum : int32_t {
    vcFirstStrike = 2,
    vcEscapeFailed = 4,
    vcVictory = 5,
    vcDefeat = 6,
    vcExpGained = 7,
    vcGoldGainedBefore = 8,
    vcGoldGainedAfter = 9,
    vcItemFound = 10,
    vcLevelUp = 36,
    vcSkillLearned = 37,
    vcBattleStart = 38,
    vcMiss = 39,
    vcItemCount = 92,
    vcCurrency = 95,
    vcFight = 101,
    vcAuto = 102,
    vcEscape = 103,
    vcItem = 106,
    vcSkill = 107,
    vcEquipment = 108,
    vcSave = 110,
    vcEndGame = 112,
    vcNewGame = 114,
    vcContinue = 115,
    vcQuit = 117,
    vcStatus = 118,
    vcRow = 119,
    vcOrder = 120,
    vcWaitOn = 121,
    vcWaitOff = 122,
    vcLevel = 123,
    vcHp = 124,
    vcMp = 125,
    vcNormalState = 126,
    vcExp = 127,
    vcLevelShort = 128,
    vcHpShort = 129,
    vcMpShort = 130,
    vcMpCost = 131,
    vcAttack = 132,
    vcDefense = 133,
    vcSpirit = 134,
    vcAgility = 135,
    vcWeapon = 136,
    vcShield = 137,
    vcArmour = 138,
    vcHelmet = 139,
    vcAccessory = 140,
    vcFile = 147,
    vcEndGameQuestion = 151,
    vcYes = 152,
    vcNo = 153,
  };
  static constexpr int32_t MaxTermId = 153;

  TGmxVocabulary() { Clear(); }
  void DescribeField(TCatalogFields& f) override;

  // The term of a chunk id (single terms, shop and inn texts alike); the
  // empty string for an id the vocabulary does not hold.
  const std::string& Term(int32_t id) const;
  void SetTerm(int32_t id, std::string text);

  // Shop set 0..2 and inn set 0..1; nullptr for any other kind.
  const TGmxVocShop* GetShop(int32_t kind) const;
  const TGmxVocInn* GetInn(int32_t kind) const;

 private:
  // The string of a chunk id, or nullptr.
  std::string* Slot(int32_t id);
  const std::string* Slot(int32_t id) const { return const_cast<TGmxVocabulary*>(this)->Slot(id); }

  std::array<std::string, MaxTermId + 1> FTerms;  // single terms, by chunk id
  std::array<TGmxVocShop, 3> FShops;
  std::array<TGmxVocInn, 2> FInns;
};
