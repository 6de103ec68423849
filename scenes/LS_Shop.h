// Scene 3: buying and selling items, with the shopkeeper's texts of one of
// the vocabulary's message sets.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "scenes/GameScenes.h"
#include "scenes/GameWindows.h"

struct TGmxVocShop;
class TGmxItemItem;
class TGmxgPlayerItem;

// The goods with their prices, one column.
class TGmxShopBuyItemWindow : public TGmxWindow {
 public:
  TGmxShopBuyItemWindow(TGmxSceneHost& host, const std::vector<int32_t>& goods) : TGmxWindow(host), FGoods(goods) {}
  void Refresh() override;
  void DrawItem(int x, int y, int index) override;
  // The good under the cursor; 0 past the end.
  int32_t SelectedItem() const;

 private:
  const std::vector<int32_t>& FGoods;
};

// The party's inventory, two columns.
class TGmxShopSellItemWindow : public TGmxWindow {
 public:
  using TGmxWindow::TGmxWindow;
  void Refresh() override;
  void DrawItem(int x, int y, int index) override;
  int32_t SelectedItem() const;
};

// The quantity of a purchase or sale and its total.
class TGmxShopItemNumberWindow : public TGmxWindow {
 public:
  using TGmxWindow::TGmxWindow;
  void Open(int32_t item, int32_t maximum, bool selling);
  void Refresh() override;
  void Update() override;
  // The total of the quantity at the item's price (half the price on sale).
  int64_t Total() const;

  int32_t Item = 0;
  int32_t Quantity = 1;
  int32_t Maximum = 1;
  bool Selling = false;
};

class TGmxShopScene : public TGmxScene {
 public:
  enum : uint8_t { stChoice, stBuyList, stBuyQuantity, stBought, stSellList, stSellQuantity, stSold };
  // A price as the shop counts it: never below 0.
  static int32_t PriceOf(int32_t item);
  // Whether `hero` may use `item`: the class set or the hero set of the item,
  // as the database chooses; a shield not for a hero with two weapons.
  static bool HeroMayUse(const TGmxgPlayerItem& hero, const TGmxItemItem& item);
  // 3 equipped; else what the item does to the sum of the four parameters in
  // its slot (or, for a two-weapon hero, in either hand): 0 up, 2 down, 1 same.
  static int EquipIndicator(TGmxgPlayerItem& hero, const TGmxItemItem& item);

  explicit TGmxShopScene(TGmxSceneHost& host);
  void Reset() override;
  void Update() override;
  void Draw() override;

  // The message set's texts; a set the vocabulary lacks gives the first.
  const TGmxVocShop& Texts() const;

  bool Started = false;
  TGmxWindow ChoiceFrame;
  TGmxWindow MessageBox;
  TGmxHelpWindow HelpWindow;
  TGmxShopBuyItemWindow BuyList;
  TGmxShopSellItemWindow SellList;
  TGmxShopItemNumberWindow NumberWindow;
  TGmxWindow PartyWindow;
  TGmxWindow InfoWindow;
  TGmxGoldWindow GoldWindow;
  // Set by the caller before the scene starts.
  int32_t ShopType = 0;  // 0 buy and sell, 1 buy only, 2 sell only
  int32_t MessageSet = 0;
  // Written 1 when the shop opens and 0 after a purchase or sale; empty: none.
  std::function<void(int)> TransactionResult;
  std::vector<int32_t> Goods;
  int32_t Countdown = 0;
  int32_t SellingItem = 0;
  int32_t TextX = 8;
  int32_t TextLength = 50;
  uint8_t State = stChoice;

 private:
  void Start();
  void Leave();
  // The message window with one text, or the opening choice.
  void ShowText(const std::string& text);
  void ShowChoice(bool first);
  void EnterBuyList();
  void EnterSellList();
  void ShowInfo(int32_t item);
  void SetResult(int value);
  void DrawPartySprites(int32_t item);
  void UpdateChoice(uint32_t pressed);
  void UpdateBuyList(uint32_t pressed);
  void UpdateSellList(uint32_t pressed);
  void UpdateQuantity(uint32_t pressed);
  void LeaveList();

  int32_t FInfoItem = -1;
};
