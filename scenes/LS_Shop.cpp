/*
 * Runs a shop: a choice between buying, selling and leaving, then a list, then a quantity window,
 * then a short pause on the result message before going back to the list. State chooses which
 * Update step and which windows are drawn. FInfoItem caches the item that the help and info
 * windows show. All gold and item changes go through PartyInfo, and every completed deal passes 0
 * to TransactionResult. ShopType 1 or 2 skips the choice and opens the buy or sell list directly.
 */
#include "scenes/LS_Shop.h"

#include <algorithm>
#include <array>
#include <cinttypes>
#include <cstdio>

#include "data/DataBaseObj.h"
#include "data/GmxConstants.h"
#include "data/LD_Skill.h"
#include "data/LD_System.h"
#include "data/LD_Vocabulary.h"
#include "media/MultiInput.h"
#include "platform/CodePage.h"
#include "platform/SysUtils.h"
#include "scenes/LS_Menu.h"
#include "world/GR_CharSet.h"
#include "world/GR_SystemGraphic.h"
#include "world/LGD_PartyInfo.h"
#include "world/LGD_Player.h"
#include "world/LGD_System.h"
#include "world/Wired.h"

namespace {

// At most 99 of an item may be held. Buying is refused, and the item shown in colour 3, once 99
// are held.
constexpr int32_t kMaxHeld = 99;

const TGmxItemItem* ItemRecord(int32_t id) { return DbItem && id > 0 ? DbItem->Find(id) : nullptr; }

std::string ItemName(int32_t id) {
  const TGmxItemItem* item = ItemRecord(id);
  return item ? item->Name : std::string();
}

int32_t Held(int32_t id) { return PartyInfo().GetItemCount(id); }
int32_t Gold() { return PartyInfo().Gold; }

// The first `length` bytes, a double-byte character kept whole or left out.
std::string Cut(const std::string& text, int32_t length) {
  size_t i = 0;
  while (i < text.size()) {
    const size_t unit = plat::IsLeadByte(uint8_t(text[i])) && i + 1 < text.size() ? 2 : 1;
    // A negative length gives an empty string. With length 5 and a lead byte at byte 4, the result
    // stops at 4 bytes so the pair is not split. A lead byte at the very end counts as one byte.
    if (i + unit > size_t(std::max(0, length))) break;
    i += unit;
  }
  return text.substr(0, i);
}

}  // namespace

int32_t TGmxShopScene::PriceOf(int32_t item) {
  const TGmxItemItem* record = ItemRecord(item);
  // An unknown item and a negative price both give a price of 0.
  return record ? std::max(0, record->Price) : 0;
}

// --- windows ------------------------------------------------------------------------------

void TGmxShopBuyItemWindow::Refresh() {
  // At least one row, so an empty goods list still has a cursor; SelectedItem then gives 0.
  ItemCount = std::max(1, int(FGoods.size()));
  TGmxWindow::Refresh();
  SetInputActive(true);
}

void TGmxShopBuyItemWindow::DrawItem(int x, int y, int index) {
  if (size_t(index) >= FGoods.size()) return;
  const int32_t id = FGoods[size_t(index)];
  const int32_t price = TGmxShopScene::PriceOf(id);
  const int colour = Gold() < price || Held(id) > kMaxHeld - 1 ? 3 : 0;
  DrawText(x, y, false, colour, ItemName(id));
  DrawText(x + 132, y, false, colour, Format("%6d", price));
}

int32_t TGmxShopBuyItemWindow::SelectedItem() const {
  return size_t(CursorIndex) < FGoods.size() ? FGoods[size_t(CursorIndex)] : 0;
}

void TGmxShopSellItemWindow::Refresh() {
  ItemCount = PartyInfo().ItemCount;
  // Selling the last of an item removes its row, so the cursor is pulled back onto the new last
  // row (or 0 when nothing is left).
  if (CursorIndex >= ItemCount) CursorIndex = std::max(0, ItemCount - 1);
  TGmxWindow::Refresh();
  SetInputActive(true);
}

void TGmxShopSellItemWindow::DrawItem(int x, int y, int index) {
  TGmxgPartyInfo& info = PartyInfo();
  if (index >= info.ItemCount) return;
  const int32_t id = info.GetItemIdAt(index);
  const TGmxItemItem* record = ItemRecord(id);
  // Colour 3 marks items UpdateSellList refuses: no record, or no price.
  const int colour = !record || record->Price <= 0 ? 3 : 0;
  DrawText(x, y, false, colour, ItemName(id));
  DrawText(x + 120, y, false, colour, Format("x %2d", info.GetItemCountAt(index)));
}

int32_t TGmxShopSellItemWindow::SelectedItem() const {
  return PartyInfo().GetItemIdAt(CursorIndex);
}

void TGmxShopItemNumberWindow::Open(int32_t item, int32_t maximum, bool selling) {
  Item = item;
  Quantity = 1;
  // Maximum is at least 1, so the range [1, Maximum] is never empty.
  Maximum = std::max(1, maximum);
  Selling = selling;
  Refresh();
}

int64_t TGmxShopItemNumberWindow::Total() const {
  const int64_t price = TGmxShopScene::PriceOf(Item);
  // Selling pays half the price, rounded down: a price of 15 pays 7 each, so 3 pay 21. The product
  // is 64-bit, so it cannot overflow.
  return int64_t(Quantity) * (Selling ? price / 2 : price);
}

void TGmxShopItemNumberWindow::Refresh() {
  // Item 0 means no quantity is being asked: the window shows only its frame, with no cursor.
  CursorShown = Item != 0;
  TGmxWindow::Refresh();
  if (Item == 0) return;
  const std::string currency = DbVocabulary->Term(TGmxVocabulary::vcCurrency);
  const int length = int(currency.size());
  char total[32];
  std::snprintf(total, sizeof total, "%8" PRId64, Total());
  DrawText(8, 40, true, 0, ItemName(Item));
  DrawText(140, 40, true, 0, "x ");
  DrawText(158, 40, true, 0, Format("%2d", Quantity));
  // The total is 8 characters (48 pixels) wide, so the currency term starts exactly where it ends.
  // A one-byte term puts the total at x 122 and the term at x 170.
  DrawText(128 - 6 * length, 72, true, 0, total);
  DrawText(176 - 6 * length, 72, true, 1, currency);
  DrawCursorItem(0, true);
}

void TGmxShopItemNumberWindow::Update() {
  TGmxWindow::Update();
  if (Item == 0 || !IsOpenIdle()) return;
  const uint32_t keys = FHost.Input().Repeat;
  // Right and left change the quantity by 1, up and down by 10. The result is kept within [1,
  // Maximum]: 95 with a maximum of 99, plus 10, gives 99.
  const int step = !!(keys & ibRight) - !!(keys & ibLeft) + 10 * !!(keys & ibUp) - 10 * !!(keys & ibDown);
  const int32_t quantity = std::max(1, std::min(Maximum, Quantity + step));
  if (quantity == Quantity) return;
  Quantity = quantity;
  GameSystem->PlaySystemSound(ssCursor);
  Refresh();
}

// --- the scene ----------------------------------------------------------------------------

TGmxShopScene::TGmxShopScene(TGmxSceneHost& host)
    : TGmxScene(host),
      ChoiceFrame(host),
      MessageBox(host),
      HelpWindow(host),
      BuyList(host, Goods),
      SellList(host),
      NumberWindow(host),
      PartyWindow(host),
      InfoWindow(host),
      GoldWindow(host) {}

void TGmxShopScene::Reset() {
  TGmxScene::Reset();
  Started = false;
  for (TGmxWindow* w : std::initializer_list<TGmxWindow*>{&ChoiceFrame, &MessageBox, &HelpWindow, &BuyList, &SellList,
                                                           &NumberWindow, &PartyWindow, &InfoWindow, &GoldWindow})
    w->Hide();
}

const TGmxVocShop& TGmxShopScene::Texts() const {
  static const TGmxVocShop none;
  // Without a vocabulary, every text is the empty default set.
  if (!DbVocabulary) return none;
  // A message set the vocabulary does not have falls back to the first.
  const TGmxVocShop* set = DbVocabulary->GetShop(MessageSet);
  if (!set) set = DbVocabulary->GetShop(0);
  return set ? *set : none;
}

void TGmxShopScene::SetResult(int value) {
  // TransactionResult is optional; nothing is reported when it is unset.
  if (TransactionResult) TransactionResult(value);
}

void TGmxShopScene::Start() {
  FHost.Screen().Clear();
  ChoiceFrame.Setup(0, 32, 320, 128, false);
  MessageBox.Setup(0, 160, 320, 80, false);
  HelpWindow.Setup(0, 0, 320, 32, false);
  BuyList.Setup(0, 32, 184, 128, false);
  SellList.Columns = 2;
  SellList.Setup(0, 32, 320, 128, false);
  NumberWindow.Setup(0, 32, 184, 128, false);
  NumberWindow.LeftMargin = 158;
  NumberWindow.TopMargin = 40;
  NumberWindow.ItemWidth = 12;
  NumberWindow.ItemCount = 1;
  NumberWindow.InputActive = true;
  NumberWindow.Item = 0;
  PartyWindow.Setup(184, 32, 136, 48, false);
  InfoWindow.Setup(184, 80, 136, 48, false);
  GoldWindow.SetupAndRefresh(184, 128, 136, 32, false);
  const TGmxgSystem& system = Sys();
  const bool face = system.HasFace();
  // Text moves right of a face shown on the left and is cut shorter whenever a face is shown.
  TextX = face && !system.FaceRight ? 80 : 8;
  TextLength = face ? 38 : 50;
  Started = true;
  // -1 matches no item, so the first ShowInfo always draws.
  FInfoItem = -1;
  switch (ShopType) {
    case 1: EnterBuyList(); break;
    case 2: EnterSellList(); break;
    default: ShowChoice(true); break;
  }
  // Start reports 1; each completed deal reports 0 afterwards.
  SetResult(1);
  // Loads the party's character sheets now, so DrawPartySprites can find them.
  if (CharGraphic)
    for (const TGmxgPlayerItem* hero : GmxPartyHeroes())
      if (!hero->GetCharsetName().empty()) CharGraphic->Preload(hero->GetCharsetName());
  FadeIn(20);
}

void TGmxShopScene::Leave() {
  FadeOutAndReset(20);
  GameSystem->SceneNumber = scField;
}

void TGmxShopScene::ShowText(const std::string& text) {
  // No items and a hidden cursor make the message box plain text.
  MessageBox.ItemCount = 0;
  MessageBox.SetCursorShown(false);
  MessageBox.Refresh();
  MessageBox.DrawText(TextX, 8, true, 0, Cut(text, TextLength));
}

void TGmxShopScene::ShowChoice(bool first) {
  State = stChoice;
  const TGmxVocShop& t = Texts();
  HelpWindow.SetText("");
  MessageBox.LeftMargin = TextX + 6;
  // The cursor width matches the text length chosen in Start: 220 when a face is shown, 292
  // otherwise.
  MessageBox.ItemWidth = TextLength == 38 ? 220 : 292;
  MessageBox.TopMargin = 24;
  MessageBox.ItemCount = 3;
  MessageBox.CursorIndex = 0;
  MessageBox.Refresh();
  MessageBox.DrawText(TextX, 8, true, 0, Cut(first ? t.Greeting : t.GreetingAgain, TextLength));
  MessageBox.DrawText(TextX, 24, true, 0, Cut("  " + t.Buy, TextLength));
  MessageBox.DrawText(TextX, 40, true, 0, Cut("  " + t.Sell, TextLength));
  MessageBox.DrawText(TextX, 56, true, 0, Cut("  " + t.Leave, TextLength));
  MessageBox.SetInputActive(true);
}

void TGmxShopScene::EnterBuyList() {
  State = stBuyList;
  ShowText(Texts().BuyPrompt);
  BuyList.Refresh();
  InfoWindow.Refresh();
  // Clears the cache so the info is redrawn even when the selected item has not changed.
  FInfoItem = -1;
  ShowInfo(BuyList.SelectedItem());
}

void TGmxShopScene::EnterSellList() {
  State = stSellList;
  ShowText(Texts().SellPrompt);
  SellList.Refresh();
  FInfoItem = -1;
  ShowInfo(SellList.SelectedItem());
}

void TGmxShopScene::ShowInfo(int32_t item) {
  // Redrawn only when the selected item changes, not every frame.
  if (item == FInfoItem) return;
  FInfoItem = item;
  const TGmxItemItem* record = ItemRecord(item);
  HelpWindow.SetText(record ? record->Description : std::string());
  InfoWindow.Refresh();
  InfoWindow.DrawText(116, 8, true, 0, Format("%2d", Held(item)));
  InfoWindow.DrawText(116, 24, true, 0,
                      Format("%2d", item > 0 ? PartyInfo().GetEquippedCount(item) : 0));
}

void TGmxShopScene::LeaveList() {
  GameSystem->PlaySystemSound(ssCancel);
  // A shop opened straight into one list leaves entirely; a shop with the choice goes back to it
  // with the repeat greeting.
  if (ShopType == 0) {
    ShowChoice(false);
  } else {
    Leave();
  }
}

void TGmxShopScene::UpdateChoice(uint32_t pressed) {
  MessageBox.Update();
  if (pressed & ibDecide) {
    GameSystem->PlaySystemSound(ssDecide);
    switch (MessageBox.CursorIndex) {
      case 0: EnterBuyList(); break;
      case 1: EnterSellList(); break;
      // Cursor 2, the third line, leaves the shop.
      default: Leave(); break;
    }
  } else if (pressed & ibCancel) {
    GameSystem->PlaySystemSound(ssCancel);
    Leave();
  }
}

void TGmxShopScene::UpdateBuyList(uint32_t pressed) {
  BuyList.Update();
  const int32_t item = BuyList.SelectedItem();
  ShowInfo(item);
  if (pressed & ibDecide) {
    const int32_t price = PriceOf(item);
    // Refused for no selection, too little gold, or 99 already held.
    if (item == 0 || Gold() < price || Held(item) >= kMaxHeld) {
      GameSystem->PlaySystemSound(ssBuzzer);
      return;
    }
    GameSystem->PlaySystemSound(ssDecide);
    State = stBuyQuantity;
    ShowText(Texts().BuyQuantity);
    // A free item allows up to 99. Otherwise gold is divided by price: 250 gold at 30 each allows
    // 8, and with 95 held the limit becomes min(8, 4) = 4.
    const int32_t affordable = price < 1 ? kMaxHeld : Gold() / price;
    NumberWindow.Open(item, std::min(affordable, kMaxHeld - Held(item)), false);
  } else if (pressed & ibCancel) {
    LeaveList();
  }
}

void TGmxShopScene::UpdateSellList(uint32_t pressed) {
  SellList.Update();
  const int32_t item = SellList.SelectedItem();
  ShowInfo(item);
  if (pressed & ibDecide) {
    if (item == 0 || PriceOf(item) == 0) {
      GameSystem->PlaySystemSound(ssBuzzer);
      return;
    }
    GameSystem->PlaySystemSound(ssDecide);
    State = stSellQuantity;
    // Kept because the sell list is hidden during the quantity step, and Draw still needs the item
    // for the party sprites.
    SellingItem = item;
    ShowText(Texts().SellQuantity);
    // Up to everything held can be sold.
    NumberWindow.Open(item, Held(item), true);
  } else if (pressed & ibCancel) {
    LeaveList();
  }
}

void TGmxShopScene::UpdateQuantity(uint32_t pressed) {
  NumberWindow.Update();
  const bool buying = State == stBuyQuantity;
  if (pressed & ibDecide) {
    GameSystem->PlaySystemSound(ssDecide);
    // Totals in 64 bits; gold stays within its limits either way.
    const int32_t total = int32_t(Clamp<int64_t>(NumberWindow.Total(), 0, TGmxgPartyInfo::MaxGold));
    if (buying) {
      PartyInfo().LoseGold(total);
      PartyInfo().GainItem(NumberWindow.Item, NumberWindow.Quantity);
      State = stBought;
      ShowText(Texts().Bought);
      BuyList.Refresh();
    } else {
      PartyInfo().GainGold(total);
      PartyInfo().LoseItem(NumberWindow.Item, NumberWindow.Quantity);
      State = stSold;
      ShowText(Texts().Sold);
      SellList.Refresh();
    }
    GoldWindow.Refresh();
    FInfoItem = -1;
    ShowInfo(NumberWindow.Item);
    SetResult(0);
    // Item 0 blanks the number window while the result message shows for 30 frames.
    NumberWindow.Open(0, 1, !buying);
    Countdown = 30;
  } else if (pressed & ibCancel) {
    GameSystem->PlaySystemSound(ssCancel);
    NumberWindow.Open(0, 1, !buying);
    if (buying) {
      // Cancel returns to the same list without a deal.
      EnterBuyList();
    } else {
      EnterSellList();
    }
  }
}

void TGmxShopScene::Update() {
  if (!Started) Start();
  HelpWindow.Update();
  GoldWindow.Update();
  const uint32_t pressed = FHost.Input().Pressed;
  switch (State) {
    case stChoice: UpdateChoice(pressed); break;
    case stBuyList: UpdateBuyList(pressed); break;
    case stSellList: UpdateSellList(pressed); break;
    case stBuyQuantity:
    case stSellQuantity: UpdateQuantity(pressed); break;
    case stBought:
    case stSold:
      // Once the pause ends, the game goes back to the list the deal came from.
      if (--Countdown <= 0) {
        if (State == stBought)
          EnterBuyList();
        else
          EnterSellList();
      }
      break;
  }
}

bool TGmxShopScene::HeroMayUse(const TGmxgPlayerItem& hero, const TGmxItemItem& item) {
  // Heroes with TwoWeapons may not use items of Kind 2.
  return GmxHeroMayUseItem(hero, item.Id) && !(item.Kind == 2 && hero.TwoWeapons);
}

int TGmxShopScene::EquipIndicator(TGmxgPlayerItem& hero, const TGmxItemItem& item) {
  // The result is a system cell index: 3 already equipped, 0 better, 1 equal, 2 worse, by
  // parameter sum.
  if (hero.IsEquipped(item.Id) > 0) return 3;
  const auto saved = hero.Equipment;
  // Equips the item in one slot, reads the parameter sum, then restores the whole saved Equipment
  // array, so the hero is unchanged afterwards.
  auto trial = [&](int32_t slot) {
    hero.SetEquipmentRaw(slot, item.Id);
    const int32_t sum = hero.GetParameterSum();
    hero.Equipment = saved;
    return sum;
  };
  const int32_t before = hero.GetParameterSum();
  const int32_t after = trial(item.GetEquipSlot());
  // A weapon for a two-weapon hero is also tried in the shield slot. If that raises the sum, the
  // result is 0 even when the main slot would lower it: e.g. before 120, main slot 118, shield
  // slot 125 gives 0.
  if (item.IsWeapon() && hero.TwoWeapons && trial(TGmxgPlayerItem::slShield) > before) return 0;
  return after > before ? 0 : after < before ? 2 : 1;
}

void TGmxShopScene::DrawPartySprites(int32_t item) {
  TGmxCharSetGraphic* chars = CharGraphic;
  if (!chars) return;
  const TGmxgPartyInfo& info = PartyInfo();
  TGmxgPlayer& heroes = Heroes();
  TNimbusBoard& screen = FHost.Screen();
  TGmxSystemGraphic& graphic = GameSystemGraphic();
  const int32_t frames = Sys().FrameCounter;
  const TGmxItemItem* record = ItemRecord(item);
  for (int32_t i = 0; i < info.MemberCount; ++i) {
    TGmxgPlayerItem* hero = heroes.Find(info.GetMember(i));
    if (!hero) continue;
    const int sheet = chars->IndexOf(hero->GetCharsetName());
    // With no item record, as with nothing selected, every hero counts as usable.
    const bool usable = !record || HeroMayUse(*hero, *record);
    if (sheet >= 0) {
      chars->Grey = !usable;
      chars->DrawCharacter(screen, 200 + 32 * i, 68, sheet, hero->GetCharsetIndex(), drDown,
                           usable ? (frames / 12) % 4 : 1, 0);
      chars->Grey = false;
    }
    // The indicator appears only for usable items that have an equipment slot, cycling its frame
    // every 8 ticks.
    if (record && usable && record->GetEquipSlot() >= 0)
      graphic.DrawSystemCell(screen, 208 + 32 * i, 60, EquipIndicator(*hero, *record), (frames / 8) % 4);
  }
}

void TGmxShopScene::Draw() {
  if (!Started) return;
  HelpWindow.Draw();
  if (State == stChoice) {
    ChoiceFrame.Draw();
    MessageBox.Draw();
  } else {
    MessageBox.Draw();
    switch (State) {
      case stBuyList: BuyList.Draw(); break;
      case stSellList: SellList.Draw(); break;
      default: NumberWindow.Draw(); break;
    }
    // The sell list spans the full width, so the party, info and gold windows are not drawn over
    // it.
    if (State != stSellList) {
      PartyWindow.Draw();
      InfoWindow.Draw();
      GoldWindow.Draw();
      const bool buying = State == stBuyList || State == stBuyQuantity || State == stBought;
      DrawPartySprites(buying ? BuyList.SelectedItem() : SellingItem);
    }
  }
  TGmxgSystem& system = Sys();
  if (system.HasFace()) {
    TNimbusSheet& face = system.FaceSheet();
    // The face is drawn last, over the message box, on whichever side FaceRight selects.
    FHost.Screen().DrawSheet(system.FaceRight ? 256 : 16, 176, face, face.GetBoundsRect());
  }
}
