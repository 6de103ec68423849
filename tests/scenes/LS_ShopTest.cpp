/*
 * Drives the shop scene through a fake host one frame of keys at a time, checking the trade
 * states, the gold and item counts after buying and selling, the greeting lookup, and two static
 * helpers that judge a hero against an item. ShopSceneTest builds a small catalogue whose zero,
 * negative and very large prices make the quantity limits and sale payouts traceable.
 * ShopHeroesTest uses the battler fixture's heroes and weapons instead of the scene. Every press
 * goes through Host.Step, so each check follows the scene's own update.
 */
#include "scenes/LS_Shop.h"

#include "data/LD_Skill.h"
#include "data/LD_Vocabulary.h"
#include "media/MultiInput.h"
#include "tests/support/FakeSceneHost.h"
#include "tests/support/GameFixture.h"
#include "tests/world/BattlerFixture.h"
#include "tests/world/WorldFixture.h"

namespace {

class ShopSceneTest : public WorldFixture {
 protected:
  GameFixture Game;
  FakeSceneHost Host;
  std::unique_ptr<TGmxShopScene> Scene;
  // Every value the scene hands to TransactionResult, in order: in these tests opening a shop adds
  // 1 and each finished trade adds 0, so {1} means nothing was traded.
  std::vector<int> Results;

  void SetUp() override {
    WorldFixture::SetUp();
    Host.Install();
    Game.Db();
    Save->NewGame();
    // The prices cover what the limits depend on: 30 leaves a remainder in 100, 0 and -50 make an
    // item free to buy and unsellable, 25 is odd so halving loses a unit, and 2000000000 halved
    // and times 99 overflows 32 bits.
    Item(1, "Herb", 30);
    Item(2, "Free", 0);
    Item(3, "Odd", 25);
    Item(4, "Bent", -50);
    Item(5, "Crown", 2000000000);
    GameSystem->SceneNumber = 3;
    Scene = std::make_unique<TGmxShopScene>(Host);
    Scene->TransactionResult = [this](int v) { Results.push_back(v); };
  }
  void Item(int32_t id, const char* name, int32_t price) {
    TGmxItemItem& item = DbItem->GetOrCreate(id);
    item.Name = name;
    item.Price = price;
  }
  // Type 0 opens on the buy-or-sell choice, 1 buys only and 2 opens straight on the sell list, as
  // the tests below show.
  void Open(int type, std::vector<int32_t> goods) {
    Scene->ShopType = type;
    Scene->Goods = std::move(goods);
    Scene->Update();
  }
  void Press(uint32_t pressed, uint32_t repeat = 0) { Host.Step(*Scene, pressed, repeat); }
  void Idle(int frames) {
    for (int i = 0; i < frames; ++i) Scene->Update();
  }
};

TEST_F(ShopSceneTest, BuyUpToWhatTheGoldPaysThenBackToTheList) {
  GamePartyInfo->GainGold(100);
  Open(0, {2, 1});
  EXPECT_EQ(Scene->State, TGmxShopScene::stChoice);
  EXPECT_EQ(Results, (std::vector<int>{1}));
  Press(ibDecide);  // buy
  ASSERT_EQ(Scene->State, TGmxShopScene::stBuyList);
  Press(0, ibDown);
  EXPECT_EQ(Scene->BuyList.SelectedItem(), 1);
  Press(ibDecide);
  ASSERT_EQ(Scene->State, TGmxShopScene::stBuyQuantity);
  EXPECT_EQ(Scene->NumberWindow.Maximum, 3);  // 100 div 30
  // Up adds ten and Down takes ten, each held within 1..Maximum: 1 + 10 stops at 3, 3 - 10 stops
  // at 1; the two Rights then add one each to reach 3, costing 90 of the 100 gold.
  Press(0, ibUp);
  EXPECT_EQ(Scene->NumberWindow.Quantity, 3);
  Press(0, ibDown);
  EXPECT_EQ(Scene->NumberWindow.Quantity, 1);
  Press(0, ibRight);
  Press(0, ibRight);
  Press(ibDecide);
  EXPECT_EQ(GamePartyInfo->Gold, 10);
  EXPECT_EQ(GamePartyInfo->GetItemCount(1), 3);
  EXPECT_EQ(Results, (std::vector<int>{1, 0}));
  EXPECT_EQ(Scene->State, TGmxShopScene::stBought);
  // The bought message lasts exactly 30 updates before the buy list returns.
  Idle(29);
  EXPECT_EQ(Scene->State, TGmxShopScene::stBought);
  Idle(1);
  EXPECT_EQ(Scene->State, TGmxShopScene::stBuyList);
  Press(ibDecide);  // 10 gold: refused
  EXPECT_EQ(Host.Sounds(), (std::vector<int>{4}));
  Press(ibCancel);  // a buy-and-sell shop goes back to the choice
  EXPECT_EQ(Scene->State, TGmxShopScene::stChoice);
  Press(ibCancel);
  EXPECT_EQ(GameSystem->SceneNumber, 0);
  EXPECT_FALSE(Scene->Started);
}

TEST_F(ShopSceneTest, FreeGoodsBuyUpToNinetyNineHeldAndNeverSell) {
  GamePartyInfo->GainItem(2, 40);
  Open(1, {2, 4});
  Press(ibDecide);
  // Maximum is 99 less what is held: 40 Free already held leaves 59; at a price of 0 the gold sets
  // no limit.
  EXPECT_EQ(Scene->NumberWindow.Maximum, 59);
  Press(ibCancel);
  Press(0, ibDown);
  Press(ibDecide);  // a negative price counts as 0
  EXPECT_EQ(Scene->NumberWindow.Maximum, 99);
  for (int i = 0; i < 10; ++i) Press(0, ibUp);
  Press(ibDecide);
  EXPECT_EQ(GamePartyInfo->GetItemCount(4), 99);
  EXPECT_EQ(GamePartyInfo->Gold, 0);
  Idle(30);
  Press(ibDecide);  // 99 held: refused
  EXPECT_EQ(Host.Sounds(), (std::vector<int>{4}));
  EXPECT_EQ(Scene->State, TGmxShopScene::stBuyList);
  Press(ibCancel);  // buy only: out at once
  EXPECT_EQ(GameSystem->SceneNumber, 0);

  GameSystem->SceneNumber = 3;
  Open(2, {});
  ASSERT_EQ(Scene->State, TGmxShopScene::stSellList);
  Press(ibDecide);  // "Free" first in the inventory
  EXPECT_EQ(Host.Sounds(), (std::vector<int>{4}));
  Press(0, ibRight);
  Press(ibDecide);  // "Bent": a negative price sells for nothing either
  EXPECT_EQ(Host.Sounds(), (std::vector<int>{4}));
  EXPECT_EQ(Scene->State, TGmxShopScene::stSellList);
}

TEST_F(ShopSceneTest, SellingPaysHalfThePriceInWholeGold) {
  const struct {
    int32_t item, have, sell, gold;
  } cases[] = {
      {3, 5, 3, 36},        // 25 div 2 = 12 each
      {5, 99, 99, 999999},  // 99 x 1 000 000 000 in 64 bits, gold clamped
  };
  for (const auto& c : cases) {
    GamePartyInfo->Gold = 0;
    GamePartyInfo->GainItem(c.item, c.have);
    Scene->Reset();
    Results.clear();
    Open(2, {});
    while (Scene->SellList.SelectedItem() != c.item) Press(0, ibRight);
    Press(ibDecide);
    ASSERT_EQ(Scene->State, TGmxShopScene::stSellQuantity);
    EXPECT_EQ(Scene->NumberWindow.Maximum, c.have);
    // The quantity starts at 1, so sell - 1 presses of Right give the case's count.
    for (int i = 1; i < c.sell; ++i) Press(0, ibRight);
    Press(ibDecide);
    EXPECT_EQ(GamePartyInfo->Gold, c.gold) << c.item;
    EXPECT_EQ(GamePartyInfo->GetItemCount(c.item), c.have - c.sell);
    EXPECT_EQ(Results, (std::vector<int>{1, 0}));
  }
}

TEST_F(ShopSceneTest, MessageSetOutsideTheVocabularyFallsBackToTheFirst) {
  // Each message set's greeting is vocabulary term 41 + 13 * set, here terms 41, 54 and 67; sets 3
  // and -1 lie outside and read set 0's.
  for (int set = 0; set < 3; ++set) DbVocabulary->SetTerm(41 + 13 * set, "Hello" + std::to_string(set));
  const struct {
    int set;
    const char* greeting;
  } cases[] = {{0, "Hello0"}, {2, "Hello2"}, {3, "Hello0"}, {-1, "Hello0"}};
  for (const auto& c : cases) {
    Scene->MessageSet = c.set;
    EXPECT_EQ(Scene->Texts().Greeting, c.greeting) << c.set;
  }
}

TEST_F(ShopSceneTest, CancelledQuantityTradesNothing) {
  GamePartyInfo->GainGold(100);
  GamePartyInfo->GainItem(3, 2);
  Open(0, {1});
  Press(ibDecide);
  Press(ibDecide);
  Press(ibCancel);
  EXPECT_EQ(Scene->State, TGmxShopScene::stBuyList);
  Press(ibCancel);
  Press(0, ibDown);
  Press(ibDecide);  // sell
  ASSERT_EQ(Scene->State, TGmxShopScene::stSellList);
  Press(ibDecide);
  Press(ibCancel);
  EXPECT_EQ(Scene->State, TGmxShopScene::stSellList);
  Press(ibCancel);
  Press(ibCancel);
  EXPECT_EQ(GameSystem->SceneNumber, 0);
  // Cancelling the quantity window when buying and when selling adds no 0 to the results and
  // leaves the 100 gold and the two Odd items as they were.
  EXPECT_EQ(Results, (std::vector<int>{1}));
  EXPECT_EQ(GamePartyInfo->Gold, 100);
  EXPECT_EQ(GamePartyInfo->GetItemCount(3), 2);
}

}  // namespace

namespace {

class ShopHeroesTest : public BattlerFixture {};

// With item 6 worn alone, the table reads 0 for item 5, 2 for item 7, 1 for item 8 (whose second
// Weapon argument equals 6's) and 3 for item 6 itself; the check after each call shows the
// comparison leaves Equipment unchanged.
TEST_F(ShopHeroesTest, EquipIndicatorComparesTheParameterSumAndRestoresTheSlots) {
  Weapon(5, 10);
  Weapon(6, 5);
  Weapon(7, 2);
  Weapon(8, 5);
  TGmxgPlayerItem& hero = Hero(1);
  hero.Equipment = {6, 0, 0, 0, 0};
  const struct {
    int32_t item;
    bool twoWeapons;
    int want;
  } cases[] = {
      {5, false, 0}, {7, false, 2}, {8, false, 1}, {6, false, 3},
      {7, true, 0},  // weaker than the main hand, but the empty second hand gains
  };
  for (const auto& c : cases) {
    hero.TwoWeapons = c.twoWeapons;
    const auto before = hero.Equipment;
    EXPECT_EQ(TGmxShopScene::EquipIndicator(hero, ItemRec(c.item)), c.want) << c.item;
    EXPECT_EQ(hero.Equipment, before);
  }
}

TEST_F(ShopHeroesTest, WhoMayUseAnItem) {
  TGmxItemItem& shield = ItemRec(4);
  shield.Kind = 2;
  shield.Heroes.Count = 2;
  shield.Heroes.Data = {1, 0};  // hero 1 yes, hero 2 no
  shield.Classes.Count = 3;
  shield.Classes.Data = {0, 0, 1};  // class 2 only
  Hero(1).ClassId = 2;
  EXPECT_TRUE(TGmxShopScene::HeroMayUse(Hero(1), shield));
  EXPECT_FALSE(TGmxShopScene::HeroMayUse(Hero(2), shield));
  Hero(1).TwoWeapons = 1;  // no shield with two weapons
  EXPECT_FALSE(TGmxShopScene::HeroMayUse(Hero(1), shield));
  Hero(1).TwoWeapons = 0;
  // With EquipByClass set, hero 1 of class 2 may still use the shield, and hero 2 moved to class
  // 1, a class the list refuses, may not.
  DbSystem->EquipByClass = 1;
  EXPECT_TRUE(TGmxShopScene::HeroMayUse(Hero(1), shield));
  Hero(2).ClassId = 1;
  EXPECT_FALSE(TGmxShopScene::HeroMayUse(Hero(2), shield));
}

}  // namespace
