#include "scenes/LS_Menu.h"

#include <algorithm>
#include <cstdio>

#include "data/DataBaseObj.h"
#include "data/GmxConstants.h"
#include "data/LD_Animation.h"
#include "data/LD_MapTree.h"
#include "data/LD_Player.h"
#include "data/LD_Skill.h"
#include "data/LD_System.h"
#include "data/LD_Vocabulary.h"
#include "media/MultiInput.h"
#include "scenes/LS_Field.h"
#include "scenes/LS_SaveFile.h"
#include "script/LGD_Event.h"
#include "world/GR_SystemGraphic.h"
#include "world/LGD_Party.h"
#include "world/LGD_PartyInfo.h"
#include "world/LGD_Player.h"
#include "world/LGD_System.h"
#include "world/LGD_Teleport.h"

namespace {

constexpr int kRow = 58;  // hero rows of the party windows
constexpr const char* SBackRow = "Fond";
constexpr const char* SFrontRow = "Avt";
constexpr const char* SName = "Nom";
constexpr const char* SClass = "Classe";
constexpr const char* STitle = "Grade";
constexpr const char* SState = "Statut";
constexpr const char* SOk = "Ok";
constexpr const char* SCancel = "Annuler";

int32_t PartySize() { return GamePartyInfo ? GamePartyInfo->MemberCount : 0; }

TGmxgPlayerItem* Member(int32_t slot) {
  return GamePartyInfo ? GmxHero(GamePartyInfo->GetMember(slot)) : nullptr;
}

const TGmxItemItem* ItemRecord(int32_t id) { return DbItem && id > 0 ? DbItem->Find(id) : nullptr; }
const TGmxSkillItem* SkillRecord(int32_t id) { return DbSkill && id > 0 ? DbSkill->Find(id) : nullptr; }

std::string Exp(const TGmxgPlayerItem& h) {
  if (h.GetLevel() >= h.GetMaxLevel()) return "-------/-------";
  char text[32];
  std::snprintf(text, sizeof text, "%7d/%7d", h.GetExp(), h.GetNextLevelExp());
  return text;
}

// The equipment slots with their labels, as the equipment and status
// screens show them.
void DrawEquipmentSlots(TGmxWindow& w, const TGmxgPlayerItem& hero) {
  w.DrawText(8, 8, true, 1, DbVocabulary->Term(TGmxVocabulary::vcWeapon));
  w.DrawText(8, 24, true, 1, DbVocabulary->Term(hero.TwoWeapons ? TGmxVocabulary::vcWeapon : TGmxVocabulary::vcShield));
  w.DrawText(8, 40, true, 1, DbVocabulary->Term(TGmxVocabulary::vcArmour));
  w.DrawText(8, 56, true, 1, DbVocabulary->Term(TGmxVocabulary::vcHelmet));
  w.DrawText(8, 72, true, 1, DbVocabulary->Term(TGmxVocabulary::vcAccessory));
  for (int32_t i = 0; i < TGmxgPlayerItem::SlotCount; ++i)
    if (const TGmxItemItem* item = ItemRecord(hero.GetEquipment(i))) w.DrawText(68, 16 * i + 8, true, 0, item->Name);
}

// The member after (step 1) or before (step -1) a hero, wrapping.
int32_t NextMember(int32_t heroId, int step) {
  const int32_t n = PartySize();
  for (int32_t i = 0; i < n; ++i)
    if (GamePartyInfo->GetMember(i) == heroId) return GamePartyInfo->GetMember((i + step + n) % n);
  return heroId;
}

TGmxMenuScene::TListPlace PlaceOf(const TGmxWindow& list) { return {list.TopRow, list.CursorIndex}; }

// A list opened again stands where it stood, unless it has emptied.
void ReturnTo(TGmxListWindow& list, const TGmxMenuScene::TListPlace& place) {
  if (list.ItemCount <= 0) return;
  list.TopRow = place.TopRow;
  list.SetCursor(place.Cursor);
  list.Refresh();
  list.SetInputActive(true);
}

}  // namespace

bool GmxHeroMayUseItem(const TGmxgPlayerItem& hero, int32_t item) {
  const TGmxItemItem* record = ItemRecord(item);
  if (!record) return false;
  return DbSystem && DbSystem->EquipByClass != 0 ? record->IsUsableByClass(hero.GetClassId() + 1) != 0
                                                 : record->IsUsableByHero(hero.Id) != 0;
}

// --- party windows ---------------------------------------------------------------------

void TGmxMenuStatusWindow1::Place() {
  Hide();
  Setup(88, 0, 232, 240, false);
  LeftMargin = 64;
  ItemWidth = 160;
  ItemHeight = 48;
  LineHeight = kRow;
  VisibleRows = ItemCount = PartySize();
  Refresh();
  for (int32_t k = 0; k < PartySize(); ++k) {
    const TGmxgPlayerItem* h = Member(k);
    if (!h) continue;
    const int r = kRow * k;
    DrawText(64, r + 8, true, 0, h->GetName());
    DrawText(152, r + 8, true, 0, h->GetTitle());
    DrawText(64, r + 24, true, 1, DbVocabulary->Term(TGmxVocabulary::vcLevelShort));
    DrawText(158, r + 24, true, 1, DbVocabulary->Term(TGmxVocabulary::vcHpShort));
    DrawText(158, r + 40, true, 1, DbVocabulary->Term(TGmxVocabulary::vcMpShort));
    DrawText(76, r + 24, true, 0, Format("%2d", h->GetLevel()));
    DrawText(106, r + 24, true, h->GetConditionColor(), h->GetConditionName());
    DrawText(64, r + 40, true, 0, Exp(*h));
    DrawText(170, r + 24, true, h->GetHpColor(), Format("%4d", h->Hp));
    DrawText(170, r + 40, true, h->GetMpColor(), Format("%4d", h->Mp));
    DrawText(194, r + 24, true, 0, Format("/%4d", h->GetMaxHp()));
    DrawText(194, r + 40, true, 0, Format("/%4d", h->GetMaxMp()));
  }
}

void TGmxMenuStatusWindow1::Draw() {
  TGmxWindow::Draw();
  if (!IsVisible() || !GamePartyInfo) return;
  for (int32_t k = 0; k < PartySize(); ++k) {
    const TGmxgPlayerItem* h = Member(k);
    TNimbusSheet* face = GamePartyInfo->GetFaceSheet(k);
    if (!h || !face || face->Width() == 0) continue;
    FHost.Screen().DrawSheet(X + (h->Row == 0 ? 4 : 12), Y + kRow * k + 8, *face, face->GetBoundsRect());
  }
}

void TGmxMenuStatusWindow2::Place() {
  NameBox.Setup(0, 0, 136, 32, false);
  CountBox.Setup(0, 32, 136, 32, false);
  Setup(136, 0, 184, 240, false);
  LeftMargin = 64;
  ItemWidth = 112;
  ItemHeight = 48;
  LineHeight = kRow;
  VisibleRows = ItemCount = PartySize();
}

void TGmxMenuStatusWindow2::Refresh() {
  TGmxWindow::Refresh();
  for (int32_t k = 0; k < PartySize(); ++k) {
    const TGmxgPlayerItem* h = Member(k);
    if (!h) continue;
    const int r = kRow * k;
    DrawText(64, r + 8, true, 0, h->GetName());
    DrawText(64, r + 24, true, 1, DbVocabulary->Term(TGmxVocabulary::vcLevelShort));
    DrawText(110, r + 24, true, 1, DbVocabulary->Term(TGmxVocabulary::vcHpShort));
    DrawText(110, r + 40, true, 1, DbVocabulary->Term(TGmxVocabulary::vcMpShort));
    DrawText(76, r + 24, true, 0, Format("%2d", h->GetLevel()));
    DrawText(64, r + 40, true, h->GetConditionColor(), h->GetConditionName());
    DrawText(122, r + 24, true, h->GetHpColor(), Format("%4d", h->Hp));
    DrawText(128, r + 40, true, h->GetMpColor(), Format("%3d", h->Mp));
    DrawText(146, r + 24, true, 0, Format("/%4d", h->GetMaxHp()));
    DrawText(146, r + 40, true, 0, Format("/%3d", h->GetMaxMp()));
  }
}

void TGmxMenuStatusWindow2::Hide() {
  TGmxWindow::Hide();
  NameBox.Hide();
  CountBox.Hide();
}

void TGmxMenuStatusWindow2::Draw() {
  NameBox.Draw();
  CountBox.Draw();
  TGmxWindow::Draw();
  if (!IsVisible() || !GamePartyInfo) return;
  for (int32_t k = 0; k < PartySize(); ++k) {
    TNimbusSheet* face = GamePartyInfo->GetFaceSheet(k);
    if (face && face->Width() > 0) FHost.Screen().DrawSheet(X + 8, Y + kRow * k + 8, *face, face->GetBoundsRect());
  }
}

// --- teleport targets -----------------------------------------------------------------------

void TGmxTeleportWindow::Open() {
  Columns = 2;
  Setup(0, 160, 320, 80, false);
  ItemCount = GameTeleport ? std::max(0, GameTeleport->Count() - 1) : 0;
  SetInputActive(ItemCount > 0);
  Refresh();
}

void TGmxTeleportWindow::DrawItem(int x, int y, int index) {
  if (!GameTeleport || index + 1 >= GameTeleport->Count() || !MapTree) return;
  if (const TGmxMapTreeItem* node = MapTree->Find(GameTeleport->GetByIndex(index + 1).MapId))
    DrawText(x, y, false, 0, node->Name);
}

// --- equipment -----------------------------------------------------------------------------

void TGmxEquipSubWindow1::Place(TGmxEquipWindow& owner) {
  FOwner = &owner;
  Setup(0, 32, 124, 96, false);
}

void TGmxEquipSubWindow1::Refresh() {
  TGmxWindow::Refresh();
  const TGmxgPlayerItem* h = FOwner ? FOwner->Hero() : nullptr;
  if (!h) return;
  Remembered = {h->GetAttack(), h->GetDefense(), h->GetSpirit(), h->GetAgility()};
  DrawText(8, 8, true, 0, h->GetName());
  for (int i = 0; i < 4; ++i) {
    DrawText(8, 24 + 16 * i, true, 1, DbVocabulary->Term(TGmxVocabulary::vcAttack + i));
    DrawText(56, 24 + 16 * i, true, 0, Format("%4d", Remembered[size_t(i)]));
    DrawText(80, 24 + 16 * i, true, 1, "->");
  }
  ShowNewValues();
}

void TGmxEquipSubWindow1::ShowNewValues() {
  if (!IsVisible()) return;
  const TRect column{92, 24, Width, 24 + 16 * 4};
  Contents.FillRect(column, 0);
  FrameSurface.Draw(column.Left, column.Top, BackgroundCopy, column);
  const TGmxgPlayerItem* h = FOwner ? FOwner->Hero() : nullptr;
  if (!h || !FOwner->InputActive) return;
  const int32_t now[4] = {h->GetAttack(), h->GetDefense(), h->GetSpirit(), h->GetAgility()};
  for (int i = 0; i < 4; ++i) {
    const int colour = now[i] > Remembered[size_t(i)] ? 2 : now[i] < Remembered[size_t(i)] ? 3 : 0;
    DrawText(92, 24 + 16 * i, true, colour, Format("%4d", now[i]));
  }
}

void TGmxEquipSubWindow2::Place(TGmxEquipWindow& owner) {
  FOwner = &owner;
  Setup(124, 32, 196, 96, false);
  ItemCount = TGmxgPlayerItem::SlotCount;
}

void TGmxEquipSubWindow2::Refresh() {
  TGmxWindow::Refresh();
  if (const TGmxgPlayerItem* h = FOwner ? FOwner->Hero() : nullptr) DrawEquipmentSlots(*this, *h);
}

TGmxEquipWindow::TGmxEquipWindow(TGmxSceneHost& host, TGmxMenuScene& menu)
    : TGmxWindow(host), HelpWindow(host), ParamWindow(host), SlotWindow(host), FMenu(menu) {}

TGmxgPlayerItem* TGmxEquipWindow::Hero() const { return GmxHero(HeroId); }

int32_t TGmxEquipWindow::ChoiceAt(int index) const {
  const TGmxgPlayerItem* h = Hero();
  return h ? h->GetEquippableAt(CurrentSlot, index) : 0;
}

void TGmxEquipWindow::Open(int32_t heroId) {
  HeroId = heroId;
  Columns = 2;
  CurrentSlot = 0;
  HelpWindow.Setup(0, 0, 320, 32, false);
  ParamWindow.Place(*this);
  SlotWindow.Place(*this);
  Setup(0, 128, 320, 112, false);
  SlotWindow.Refresh();
  SlotWindow.SetInputActive(true);
  ParamWindow.Refresh();
  Refresh();
}

void TGmxEquipWindow::Refresh() {
  TopRow = 0;
  CursorIndex = 0;
  const TGmxgPlayerItem* h = Hero();
  ItemCount = !h || h->LockEquipment ? 0 : h->CountEquippable(CurrentSlot);
  TGmxWindow::Refresh();
  UpdateHelp();
}

void TGmxEquipWindow::DrawItem(int x, int y, int index) {
  const TGmxItemItem* item = ItemRecord(ChoiceAt(index));
  if (!item) return;
  DrawText(x, y, false, 0, item->Name);
  DrawText(x + 120, y, false, 0, Format(": %2d", GamePartyInfo ? GamePartyInfo->GetItemCount(item->Id) : 0));
}

void TGmxEquipWindow::UpdateHelp() {
  const TGmxgPlayerItem* h = Hero();
  const TGmxItemItem* item = nullptr;
  if (h && SlotWindow.InputActive)
    item = ItemRecord(h->GetEquipment(CurrentSlot));
  else if (CursorIndex < ItemCount)
    item = ItemRecord(ChoiceAt(CursorIndex));
  HelpWindow.SetText(item ? item->Description : std::string());
}

void TGmxEquipWindow::Update() {
  // What had input when the frame began acts; a decision hands over once.
  const bool slotsActive = SlotWindow.InputActive, listActive = InputActive;
  TGmxWindow::Update();
  UpdateHelp();
  SlotWindow.Update();
  TGmxgPlayerItem* h = Hero();
  if (!h) return;
  const uint32_t pressed = FHost.Input().Pressed;
  if (listActive && CursorIndex != LastPreview) {
    LastPreview = CursorIndex;
    h->Equipment = SavedEquipment;
    h->SetEquipmentRaw(CurrentSlot, ChoiceAt(CursorIndex));
    ParamWindow.ShowNewValues();
  }
  if (slotsActive) {
    if (SlotWindow.CursorIndex != CurrentSlot) {
      CurrentSlot = SlotWindow.CursorIndex;
      Refresh();
    }
    if (pressed & ibDecide) {
      const TGmxItemItem* worn = ItemRecord(h->GetEquipment(CurrentSlot));
      if (h->LockEquipment || (worn && worn->Cursed) || h->IsEquipmentLocked()) {
        GameSystem->PlaySystemSound(ssBuzzer);
        return;
      }
      GameSystem->PlaySystemSound(ssDecide);
      SavedEquipment = h->Equipment;
      SlotWindow.SetInputActive(false);
      SetInputActive(true);
      LastPreview = -1;
    } else if (pressed & ibCancel) {
      GameSystem->PlaySystemSound(ssCancel);
      Hide();
    } else if ((pressed & (ibLeft | ibRight)) && PartySize() >= 2) {
      GameSystem->PlaySystemSound(ssCursor);
      FMenu.FadeOut(20);
      HeroId = NextMember(HeroId, (pressed & ibRight) ? 1 : -1);
      ParamWindow.Refresh();
      SlotWindow.Refresh();
      Refresh();
      FMenu.FadeIn(20);
    }
  } else if (listActive) {
    if (pressed & ibDecide) {
      GameSystem->PlaySystemSound(ssDecide);
      SetCursorShown(false);
      SlotWindow.SetInputActive(true);
      h->Equipment = SavedEquipment;
      h->Equip(CurrentSlot, ChoiceAt(CursorIndex));
      Refresh();
      ParamWindow.Refresh();
      SlotWindow.Refresh();
    } else if (pressed & ibCancel) {
      GameSystem->PlaySystemSound(ssCancel);
      SetCursorShown(false);
      SlotWindow.SetInputActive(true);
      h->Equipment = SavedEquipment;
      Refresh();
      ParamWindow.ShowNewValues();
    }
  }
}

void TGmxEquipWindow::Draw() {
  HelpWindow.Draw();
  ParamWindow.Draw();
  SlotWindow.Draw();
  TGmxWindow::Draw();
}

void TGmxEquipWindow::Hide() {
  TGmxWindow::Hide();
  HelpWindow.Hide();
  ParamWindow.Hide();
  SlotWindow.Hide();
}

// --- end of the game ----------------------------------------------------------------------

void TGmxEndWindow::Open() {
  const std::string prompt = DbVocabulary->Term(TGmxVocabulary::vcEndGameQuestion);
  const std::string yes = DbVocabulary->Term(TGmxVocabulary::vcYes), no = DbVocabulary->Term(TGmxVocabulary::vcNo);
  const int promptWidth = 6 * int(prompt.size()) + 16;
  PromptBox.Setup(160 - promptWidth / 2, 72, promptWidth, 32, false);
  PromptBox.DrawText(8, 8, true, 0, prompt);
  const int width = 6 * int(std::max(yes.size(), no.size())) + 16;
  Setup(160 - width / 2, 120, width, 48, false);
  DrawText(8, 8, true, 0, yes);
  DrawText(8, 24, true, 0, no);
  SetInputActive(true);
}

void TGmxEndWindow::Hide() {
  TGmxWindow::Hide();
  PromptBox.Hide();
}

void TGmxEndWindow::Update() {
  TGmxWindow::Update();
  PromptBox.Update();
}

void TGmxEndWindow::Draw() {
  PromptBox.Draw();
  TGmxWindow::Draw();
}

// --- status -----------------------------------------------------------------------------------

TGmxStatusViewWindow::TGmxStatusViewWindow(TGmxSceneHost& host, TGmxMenuScene& menu)
    : TGmxWindow(host), HpPanel(host), AbilityPanel(host), EquipPanel(host), FMenu(menu) {}

void TGmxStatusViewWindow::PlaceHpPanel() {
  HpPanel.Setup(124, 0, 196, 64, false);
  const TGmxgPlayerItem* h = GmxHero(HeroId);
  if (!h) return;
  HpPanel.DrawText(8, 8, true, 1, DbVocabulary->Term(TGmxVocabulary::vcHp));
  HpPanel.DrawText(8, 24, true, 1, DbVocabulary->Term(TGmxVocabulary::vcMp));
  HpPanel.DrawText(8, 40, true, 1, DbVocabulary->Term(TGmxVocabulary::vcExp));
  HpPanel.DrawText(74, 8, true, h->GetHpColor(), Format("%4d", h->Hp));
  HpPanel.DrawText(74, 24, true, h->GetMpColor(), Format("%4d", h->Mp));
  HpPanel.DrawText(98, 8, true, 0, Format("/%7d", h->GetMaxHp()));
  HpPanel.DrawText(98, 24, true, 0, Format("/%7d", h->GetMaxMp()));
  HpPanel.DrawText(56, 40, true, 0, Exp(*h));
}

void TGmxStatusViewWindow::PlaceAbilityPanel() {
  AbilityPanel.Setup(124, 64, 196, 80, false);
  const TGmxgPlayerItem* h = GmxHero(HeroId);
  if (!h) return;
  const int32_t values[4] = {h->GetAttack(), h->GetDefense(), h->GetSpirit(), h->GetAgility()};
  for (int i = 0; i < 4; ++i) {
    AbilityPanel.DrawText(8, 8 + 16 * i, true, 1, DbVocabulary->Term(TGmxVocabulary::vcAttack + i));
    AbilityPanel.DrawText(74, 8 + 16 * i, true, 0, Format("%4d", values[i]));
  }
}

void TGmxStatusViewWindow::PlaceEquipPanel() {
  EquipPanel.Setup(124, 144, 196, 96, false);
  if (const TGmxgPlayerItem* h = GmxHero(HeroId))
    DrawEquipmentSlots(EquipPanel, *h);
}

void TGmxStatusViewWindow::Show(int32_t heroId) {
  HeroId = heroId;
  PlaceHpPanel();
  PlaceAbilityPanel();
  PlaceEquipPanel();
  Setup(0, 0, 124, 208, false);
  Refresh();
  const TGmxgPlayerItem* h = GmxHero(HeroId);
  if (!h) return;
  // What the left panel shows does not change while it is open: drawn once.
  DrawText(92, 8, true, 0, h->Row != 0 ? SBackRow : SFrontRow);
  DrawText(8, 56, true, 1, SName);
  DrawText(44, 72, true, 0, h->GetName());
  if (h->GetClassId() > 0) {
    DrawText(8, 88, true, 1, SClass);
    if (const TGmxJobItem* job = DbJob ? DbJob->Find(h->GetClassId()) : nullptr) DrawText(44, 104, true, 0, job->Name);
  }
  DrawText(8, 120, true, 1, STitle);
  DrawText(44, 136, true, 0, h->GetTitle());
  DrawText(8, 152, true, 1, SState);
  DrawText(44, 168, true, h->GetConditionColor(), h->GetConditionName());
  DrawText(8, 184, true, 1, DbVocabulary->Term(TGmxVocabulary::vcLevel));
  DrawText(74, 184, true, 0, Format("%2d", h->GetLevel()));
}

void TGmxStatusViewWindow::Hide() {
  TGmxWindow::Hide();
  HpPanel.Hide();
  AbilityPanel.Hide();
  EquipPanel.Hide();
}

void TGmxStatusViewWindow::Update() {
  TGmxWindow::Update();
  const uint32_t pressed = FHost.Input().Pressed;
  if (!(pressed & (ibLeft | ibRight)) || PartySize() < 2) return;
  GameSystem->PlaySystemSound(ssCursor);
  FMenu.FadeOut(20);
  Show(NextMember(HeroId, (pressed & ibRight) ? 1 : -1));
  FMenu.FadeIn(20);
}

void TGmxStatusViewWindow::Draw() {
  TGmxWindow::Draw();
  HpPanel.Draw();
  AbilityPanel.Draw();
  EquipPanel.Draw();
  if (!IsVisible() || !GamePartyInfo) return;
  for (int32_t k = 0; k < PartySize(); ++k) {
    if (GamePartyInfo->GetMember(k) != HeroId) continue;
    TNimbusSheet* face = GamePartyInfo->GetFaceSheet(k);
    if (face && face->Width() > 0) FHost.Screen().DrawSheet(X + 8, Y + 8, *face, face->GetBoundsRect());
  }
}

// --- party order ---------------------------------------------------------------------------------

void TGmxSortWindow::Place() {
  Done = 0;
  NewOrderBox.Setup(164, 48, 88, 80, false);
  Setup(68, 48, 88, 80, false);
  Restart();
}

void TGmxSortWindow::Restart() {
  Placed = 0;
  Remaining.fill(0);
  NewOrder.fill(0);
  SourceIndex.fill(0);
  for (int32_t i = 0; i < PartySize() && i < 4; ++i) Remaining[size_t(i)] = GamePartyInfo->GetMember(i);
  ItemCount = PartySize();
  CursorIndex = 0;
  ShowNames();
  SetInputActive(true);
}

void TGmxSortWindow::ShowNames() {
  auto name = [](int32_t id) {
    const TGmxgPlayerItem* h = GmxHero(id);
    return h ? h->GetName() : std::string();
  };
  Refresh();
  for (int32_t i = 0; i < 4; ++i)
    if (Remaining[size_t(i)]) DrawText(8, 16 * i + 8, true, 0, name(Remaining[size_t(i)]));
  DrawCursorItem(CursorIndex, true);
  NewOrderBox.Refresh();
  for (int32_t i = 0; i < Placed; ++i) NewOrderBox.DrawText(8, 16 * i + 8, true, 0, name(NewOrder[size_t(i)]));
}

void TGmxSortWindow::Hide() {
  TGmxWindow::Hide();
  NewOrderBox.Hide();
  ConfirmBox.Hide();
}

void TGmxSortWindow::Update() {
  const bool confirming = ConfirmBox.IsVisible() && ConfirmBox.InputActive, listing = InputActive;
  TGmxWindow::Update();
  NewOrderBox.Update();
  ConfirmBox.Update();
  const uint32_t pressed = FHost.Input().Pressed;
  if (confirming) {
    if ((pressed & ibDecide) && ConfirmBox.CursorIndex == 0) {
      GameSystem->PlaySystemSound(ssDecide);
      for (int32_t i = PartySize() - 1; i >= 0; --i) GamePartyInfo->RemoveMember(GamePartyInfo->GetMember(i));
      for (int32_t i = 0; i < Placed; ++i) GamePartyInfo->AddMember(NewOrder[size_t(i)]);
      if (GameParty) GameParty->RefreshSprite();
      Done = 1;
    } else if (pressed & (ibDecide | ibCancel)) {
      GameSystem->PlaySystemSound(ssCancel);
      ConfirmBox.Hide();
      Restart();
    }
  } else if (listing) {
    if (pressed & ibDecide) {
      const size_t i = size_t(CursorIndex);
      if (i >= Remaining.size() || Remaining[i] == 0) {
        GameSystem->PlaySystemSound(ssBuzzer);
        return;
      }
      GameSystem->PlaySystemSound(ssDecide);
      NewOrder[size_t(Placed)] = Remaining[i];
      SourceIndex[size_t(Placed)] = int32_t(i);
      Remaining[i] = 0;
      ++Placed;
      ShowNames();
      if (Placed >= PartySize()) {
        SetCursorShown(false);
        ConfirmBox.Setup(120, 144, 80, 48, false);
        ConfirmBox.DrawText(8, 8, true, 0, SOk);
        ConfirmBox.DrawText(8, 24, true, 0, SCancel);
        ConfirmBox.SetInputActive(true);
      }
    } else if (pressed & ibCancel) {
      if (Placed == 0) {
        Done = 1;
        return;
      }
      GameSystem->PlaySystemSound(ssCancel);
      --Placed;
      Remaining[size_t(SourceIndex[size_t(Placed)])] = NewOrder[size_t(Placed)];
      NewOrder[size_t(Placed)] = 0;
      ShowNames();
    }
  }
}

void TGmxSortWindow::Draw() {
  TGmxWindow::Draw();
  NewOrderBox.Draw();
  ConfirmBox.Draw();
}

// --- the scene ---------------------------------------------------------------------------------------

TGmxMenuScene::TGmxMenuScene(TGmxSceneHost& host)
    : TGmxScene(host),
      CommandWindow(host),
      GoldWindow(host),
      StatusWindow(host),
      TargetWindow(host),
      ItemWindow(host),
      SkillWindow(host),
      TeleportWindow(host),
      EquipWindow(host, *this),
      EndWindow(host),
      StatusView(host, *this),
      SortWindow(host) {}

TGmxMenuScene::~TGmxMenuScene() = default;

void TGmxMenuScene::Reset() {
  TGmxScene::Reset();
  Started = false;
  for (TGmxWindow* w : std::initializer_list<TGmxWindow*>{&CommandWindow, &GoldWindow, &StatusWindow, &TargetWindow,
                                                           &ItemWindow, &SkillWindow, &TeleportWindow, &EquipWindow, &EndWindow,
                                                           &StatusView, &SortWindow})
    w->Hide();
}

int TGmxMenuScene::CommandCount() const { return DbSystem ? DbSystem->MenuCount : 0; }

int32_t TGmxMenuScene::CommandKind(int row) const {
  return row >= 0 && row < CommandCount() ? DbSystem->GetMenuCommand(row) : 0;
}

TGmxgPlayerItem* TGmxMenuScene::ChosenHero() const { return Member(StatusWindow.CursorIndex); }

void TGmxMenuScene::DrawCommands() {
  const int n = CommandCount();
  const bool party = PartySize() > 0;
  for (int i = 0; i < n; ++i) {
    int32_t term = 0;
    bool enabled = party;
    switch (CommandKind(i)) {
      case 1: term = TGmxVocabulary::vcItem; break;
      case 2: term = TGmxVocabulary::vcSkill; break;
      case 3: term = TGmxVocabulary::vcEquipment; break;
      case 4:
        term = TGmxVocabulary::vcSave;
        enabled = GameSystem && GameSystem->SaveAllowed;
        break;
      case 5: term = TGmxVocabulary::vcStatus; break;
      case 6: term = TGmxVocabulary::vcRow; break;
      case 7:
        term = TGmxVocabulary::vcOrder;
        enabled = PartySize() >= 2;
        break;
      case 8:
        term = GameSystem && GameSystem->BattleWaitMode ? TGmxVocabulary::vcWaitOn : TGmxVocabulary::vcWaitOff;
        enabled = true;
        break;
      default: continue;  // an unknown kind leaves its row empty
    }
    CommandWindow.DrawText(8, 16 * i + 8, true, enabled ? 0 : 3, DbVocabulary->Term(term));
  }
  CommandWindow.DrawText(8, 16 * n + 8, true, 0, DbVocabulary->Term(TGmxVocabulary::vcEndGame));
}

void TGmxMenuScene::Start() {
  Reset();
  FHost.Screen().Clear();
  FHost.Present();
  SubState = msMain;
  Started = true;
  const int n = CommandCount();
  CommandWindow.Setup(0, 0, 88, 16 * n + 32, false);
  CommandWindow.ItemCount = n + 1;
  GoldWindow.SetupAndRefresh(0, 208, 88, 32, false);
  StatusWindow.Place();
  DrawCommands();
  CommandWindow.SetInputActive(true);
  TGmxSaveFileScene* save = SaveFileScene();
  if (save && save->ReturnToMenu) {
    CommandWindow.SetCursor(0);
    save->ReturnToMenu = 0;
  }
  FadeIn(20);
}

void TGmxMenuScene::Leave() {
  FadeOutAndReset(20);
  GameSystem->SceneNumber = scField;
}

void TGmxMenuScene::LeaveFast() {
  FadeOutAndReset(4);
  GameSystem->SceneNumber = scField;
}

void TGmxMenuScene::ClearScreen() {
  TNimbusBoard& screen = FHost.Screen();
  screen.FillRect(TRect{0, 0, 320, 240}, GameSystemGraphic().GetBackgroundColor());
  FHost.Present();
}

void TGmxMenuScene::ReturnToMain() {
  FadeOut(20);
  SubState = msMain;
  TargetWindow.Hide();
  StatusWindow.Place();
  CommandWindow.SetInputActive(true);
  FadeIn(20);
}

void TGmxMenuScene::OpenItemList() {
  FadeOut(20);
  ClearScreen();
  SubState = msItemList;
  ItemWindow.Open(0);
  FadeIn(20);
}

void TGmxMenuScene::OpenItemTarget() {
  FadeOut(20);
  ClearScreen();
  SubState = msItemTarget;
  ItemPlace = PlaceOf(ItemWindow);
  ItemWindow.Hide();
  TargetWindow.Place();
  const TGmxItemItem* item = ItemRecord(ItemInUse);
  const TGmxSkillItem* skill = item ? SkillRecord(item->SkillId) : nullptr;
  const bool skillItem = item && item->Kind == 9 && skill;
  ShapeTargetWindow((item && item->Kind == 6 && item->WholeParty) || (skillItem && skill->Scope == 4),
                    skillItem && skill->Scope == 2);
  ShowItemInfo();
  FadeIn(20);
}

// One bar over the whole party, or one over the hero chosen in the menu;
// otherwise a cursor over each hero.
void TGmxMenuScene::ShapeTargetWindow(bool wholeParty, bool chosenHero) {
  if (wholeParty) {
    TargetWindow.ItemHeight = kRow * PartySize() - 10;
    TargetWindow.ItemCount = 1;
  } else if (chosenHero) {
    TargetWindow.TopMargin = kRow * StatusWindow.CursorIndex + 8;
    TargetWindow.ItemCount = 1;
  }
}

void TGmxMenuScene::BackToItemList() {
  FadeOut(20);
  ClearScreen();
  SubState = msItemList;
  TargetWindow.Hide();
  ItemWindow.Open(0);
  ReturnTo(ItemWindow, ItemPlace);
  FadeIn(20);
}

void TGmxMenuScene::OpenSkillList() {
  FadeOut(20);
  ClearScreen();
  SubState = msSkillList;
  if (TGmxgPlayerItem* h = ChosenHero()) SkillWindow.Open(h->Id, -1);
  FadeIn(20);
}

void TGmxMenuScene::OpenSkillTarget() {
  FadeOut(20);
  ClearScreen();
  SubState = msSkillTarget;
  SkillPlace = PlaceOf(SkillWindow);
  SkillWindow.Hide();
  TargetWindow.Place();
  if (const TGmxSkillItem* skill = SkillRecord(SkillInUse)) ShapeTargetWindow(skill->Scope == 4, skill->Scope == 2);
  if (ItemInUse)
    ShowItemInfo();
  else
    ShowSkillInfo();
  FadeIn(20);
}

void TGmxMenuScene::BackToSkillList() {
  FadeOut(20);
  ClearScreen();
  SubState = msSkillList;
  TargetWindow.Hide();
  if (TGmxgPlayerItem* h = ChosenHero()) SkillWindow.Open(h->Id, -1);
  ReturnTo(SkillWindow, SkillPlace);
  FadeIn(20);
}

void TGmxMenuScene::OpenTeleportList() {
  FadeOut(20);
  ClearScreen();
  if (ItemWindow.IsVisible()) ItemPlace = PlaceOf(ItemWindow);
  if (SkillWindow.IsVisible()) SkillPlace = PlaceOf(SkillWindow);
  ItemWindow.Hide();
  SkillWindow.Hide();
  SubState = msTeleport;
  TeleportWindow.Open();
  FadeIn(20);
}

void TGmxMenuScene::BackOnTheField() {
  if (!FieldScene) return;
  FieldScene->RefreshEvents();
  FieldScene->FadeIn(2);
}

void TGmxMenuScene::UpdateTeleport() {
  TeleportWindow.Update();
  const uint32_t pressed = FHost.Input().Pressed;
  if ((pressed & ibDecide) && TeleportWindow.ItemCount > 0 && GameTeleport) {
    const int32_t target = TeleportWindow.CursorIndex + 1;
    PaySkill();
    LeaveFast();
    GameTeleport->GetByIndex(target).Execute();
    BackOnTheField();
  } else if (pressed & ibCancel) {
    GameSystem->PlaySystemSound(ssCancel);
    TeleportWindow.Hide();
    if (ItemInUse)
      BackToItemList();
    else
      BackToSkillList();
  }
}

void TGmxMenuScene::OpenEquipment() {
  FadeOut(20);
  ClearScreen();
  SubState = msEquipment;
  if (TGmxgPlayerItem* h = ChosenHero()) EquipWindow.Open(h->Id);
  FadeIn(20);
}

void TGmxMenuScene::OpenEndWindow() {
  FadeOut(20);
  ClearScreen();
  SubState = msEndGame;
  EndWindow.Open();
  FadeIn(20);
}

void TGmxMenuScene::OpenStatus() {
  FadeOut(20);
  ClearScreen();
  SubState = msStatus;
  if (TGmxgPlayerItem* h = ChosenHero()) StatusView.Show(h->Id);
  GoldWindow.SetupAndRefresh(0, 208, 124, 32, false);
  FadeIn(20);
}

void TGmxMenuScene::OpenOrder() {
  FadeOut(20);
  ClearScreen();
  SubState = msOrder;
  SortWindow.Place();
  FadeIn(20);
}

// --- effects -----------------------------------------------------------------------------------------

int32_t TGmxMenuScene::ShownMpCost(const TGmxgPlayerItem& hero, const TGmxSkillItem& skill) {
  if (skill.MpPercentMode)
    return int32_t(int64_t(hero.GetMaxMp()) * skill.MpPercent / (hero.HasHalfMpCost() ? 200 : 100));
  return hero.HasHalfMpCost() ? skill.MpCost / 2 : skill.MpCost;
}

void TGmxMenuScene::ShowItemInfo() {
  TargetWindow.Refresh();
  const TGmxItemItem* item = ItemRecord(ItemInUse);
  TargetWindow.NameBox.Refresh();
  TargetWindow.NameBox.DrawText(8, 8, true, 0, item ? item->Name : std::string());
  TargetWindow.CountBox.Refresh();
  TargetWindow.CountBox.DrawText(8, 8, true, 1, DbVocabulary->Term(TGmxVocabulary::vcItemCount));
  TargetWindow.CountBox.DrawText(116, 8, true, 0,
                                 Format("%2d", GamePartyInfo ? GamePartyInfo->GetItemCount(ItemInUse) : 0));
  TargetWindow.SetInputActive(true);
}

void TGmxMenuScene::ShowSkillInfo() {
  TargetWindow.Refresh();
  const TGmxSkillItem* skill = SkillRecord(SkillInUse);
  TargetWindow.NameBox.Refresh();
  TargetWindow.NameBox.DrawText(8, 8, true, 0, skill ? skill->Name : std::string());
  TargetWindow.CountBox.Refresh();
  TargetWindow.CountBox.DrawText(8, 8, true, 1, DbVocabulary->Term(TGmxVocabulary::vcMpCost));
  const TGmxgPlayerItem* h = ChosenHero();
  if (skill && h) TargetWindow.CountBox.DrawText(110, 8, true, 0, Format("%3d", ShownMpCost(*h, *skill)));
  TargetWindow.SetInputActive(true);
}

bool TGmxMenuScene::ApplyItemInMenu(TGmxgPlayerItem& hero) {
  const TGmxItemItem* item = ItemRecord(ItemInUse);
  if (!item || !GmxHeroMayUseItem(hero, item->Id)) return false;
  if (item->FallenOnly && hero.Hp != 0) return false;
  const bool wasFallen = hero.Hp == 0;
  const int32_t hpAmount = int32_t(int64_t(hero.GetMaxHp()) * item->HpPercent / 100 + item->HpAmount);
  bool took = false;
  if (item->HpPercent || item->HpAmount) took |= hero.Heal(hpAmount) > 0;
  if (item->MpPercent || item->MpAmount)
    took |= hero.GainMp(int32_t(int64_t(hero.GetMaxMp()) * item->MpPercent / 100 + item->MpAmount)) > 0;
  for (int32_t c = 1; c <= item->Conditions.Count; ++c)
    if (item->GetConditionFlag(c) && hero.HasCondition(c)) {
      hero.RemoveCondition(c);
      took = true;
    }
  if (wasFallen && hero.Hp > 0) hero.Heal(std::max(0, hpAmount - 1));
  return took;
}

bool TGmxMenuScene::ApplySkillInMenu(TGmxgPlayerItem& user, TGmxgPlayerItem& target) {
  const TGmxSkillItem* skill = SkillRecord(SkillInUse);
  if (!skill) return false;
  const int32_t a = user.CalcSkillEffect(skill->Id, target);
  const bool wasFallen = target.Hp == 0;
  bool took = false;
  if (skill->AffectsHp) took |= target.Heal(a) > 0;
  if (skill->AffectsMp) took |= target.GainMp(a) > 0;
  for (int32_t c = 1; c <= skill->Conditions.Count; ++c) {
    if (!skill->GetConditionFlag(c)) continue;
    if (skill->ConditionMode == 0) {
      if (!target.HasCondition(c)) continue;
      target.RemoveCondition(c);
      took = true;
      if (wasFallen && target.Hp > 0)
        target.Heal(skill->AffectsHp ? a - 1 : int32_t(int64_t(a) * target.GetMaxHp() / 100) - 1);
    } else if (!target.HasCondition(c)) {
      target.AddCondition(c);
      took = true;
    }
  }
  return took;
}

void TGmxMenuScene::UseItemOnTarget() {
  const TGmxItemItem* item = ItemRecord(ItemInUse);
  if (!item || !GamePartyInfo || GamePartyInfo->GetItemCount(ItemInUse) <= 0) {
    GameSystem->PlaySystemSound(ssBuzzer);
    return;
  }
  if (item->Kind == 9 || item->CastsSkill) {
    UseSkillInMenu();
    return;
  }
  bool took = false;
  TGmxgPlayerItem* target = Member(TargetWindow.CursorIndex);
  switch (item->Kind) {
    case 6:
      if (item->WholeParty) {
        for (int32_t k = 0; k < PartySize(); ++k)
          if (TGmxgPlayerItem* h = Member(k)) took |= ApplyItemInMenu(*h);
      } else if (target) {
        took = ApplyItemInMenu(*target);
      }
      break;
    case 7:
      if (target && GmxHeroMayUseItem(*target, item->Id) && target->Hp > 0 && !target->HasSkill(item->SkillId)) {
        target->LearnSkill(item->SkillId);
        took = true;
      }
      break;
    case 8:
      if (target && GmxHeroMayUseItem(*target, item->Id) && target->Hp > 0) {
        const int32_t seeds[6] = {item->SeedHp,      item->SeedMp,     item->SeedAttack,
                                  item->SeedDefense, item->SeedSpirit, item->SeedAgility};
        for (int32_t k = 0; k < 6; ++k) target->ChangeParamBonus(k, seeds[k]);
        took = true;
      }
      break;
    default: break;
  }
  if (!took) {
    GameSystem->PlaySystemSound(ssBuzzer);
    return;
  }
  GameSystem->PlaySystemSound(ssItemUse);
  GamePartyInfo->UseItem(ItemInUse);
  ShowItemInfo();
}

void TGmxMenuScene::UseSkillInMenu() {
  const TGmxSkillItem* skill = SkillRecord(SkillInUse);
  if (!skill) {
    GameSystem->PlaySystemSound(ssBuzzer);
    return;
  }
  // 1. who casts: with an item, the highest-level member that can act and
  // may use the item (the first on ties); else the chosen hero.
  TGmxgPlayerItem* user = nullptr;
  if (ItemInUse) {
    for (int32_t k = 0; k < PartySize(); ++k) {
      TGmxgPlayerItem* h = Member(k);
      if (h && h->CanAct() && GmxHeroMayUseItem(*h, ItemInUse) && (!user || h->GetLevel() > user->GetLevel()))
        user = h;
    }
  } else {
    user = ChosenHero();
    if (user && !user->CanUseSkill(SkillInUse)) user = nullptr;
  }
  if (!user) {
    GameSystem->PlaySystemSound(ssBuzzer);
    return;
  }
  // 2. on whom
  bool took = false;
  switch (skill->Scope) {
    case 2: took = ApplySkillInMenu(*user, *user); break;
    case 3:
      if (TGmxgPlayerItem* target = Member(TargetWindow.CursorIndex)) took = ApplySkillInMenu(*user, *target);
      break;
    case 4:
      for (int32_t k = 0; k < PartySize(); ++k)
        if (TGmxgPlayerItem* h = Member(k)) took |= ApplySkillInMenu(*user, *h);
      break;
    default: break;  // enemies: nothing here
  }
  if (!took) {
    GameSystem->PlaySystemSound(ssBuzzer);
    return;
  }
  // 3. the first sound of its animation, none without one
  if (const TGmxAnimationItem* animation = DbAnimation && skill->Animation > 0 ? DbAnimation->Find(skill->Animation)
                                                                               : nullptr)
    for (int32_t i = 0; i < animation->Timings.Count(); ++i) {
      const TGmxAnimationTimingItem* t = animation->Timings.Items(i);
      if (t && t->Sound.Name != SGmxSoundOff) {
        if (GameSystem) GameSystem->PlaySound(t->Sound);
        break;
      }
    }
  // 4. the price
  if (ItemInUse) {
    GamePartyInfo->UseItem(ItemInUse);
    ShowItemInfo();
  } else {
    user->SpendMp(user->GetSkillMpCost(*skill));
    ShowSkillInfo();
  }
}

void TGmxMenuScene::PaySkill() {
  const TGmxSkillItem* skill = SkillRecord(SkillInUse);
  if (!skill) return;
  if (GameSystem) GameSystem->PlaySound(skill->Sound);
  if (ItemInUse) {
    GamePartyInfo->UseItem(ItemInUse);
  } else if (TGmxgPlayerItem* h = ChosenHero()) {
    h->SpendMp(h->GetSkillMpCost(*skill));
  }
}

void TGmxMenuScene::UseSpecialSkill() {
  const TGmxSkillItem* skill = SkillRecord(SkillInUse);
  if (!skill) return;
  switch (skill->Kind) {
    case 1: OpenTeleportList(); break;
    case 2:
      PaySkill();
      LeaveFast();
      if (GameTeleport) GameTeleport->GetEscapePoint().Execute();
      BackOnTheField();
      break;
    case 3:
      PaySkill();
      if (GameSystem) GameSystem->SetSwitch(skill->SwitchId, true);
      TGmxgEvent::RefreshPages();
      Leave();
      break;
    default: OpenSkillTarget(); break;
  }
}

// --- per frame ------------------------------------------------------------------------------------

void TGmxMenuScene::ChooseHero() {
  const uint32_t pressed = FHost.Input().Pressed;
  if (pressed & ibDecide) {
    TGmxgPlayerItem* h = ChosenHero();
    if (ChosenCommand == 2 && (!h || !h->CanAct())) {
      GameSystem->PlaySystemSound(ssBuzzer);
      return;
    }
    GameSystem->PlaySystemSound(ssDecide);
    StatusWindow.SetCursorShown(false);
    CommandWindow.SetInputActive(true);
    switch (ChosenCommand) {
      case 2: OpenSkillList(); break;
      case 3: OpenEquipment(); break;
      case 5: OpenStatus(); break;
      case 6:
        if (h) {
          int32_t front = 0;
          for (int32_t k = 0; k < PartySize(); ++k)
            if (TGmxgPlayerItem* m = Member(k); m && m->Row == 0) ++front;
          h->Row = front > 1 ? 1 - h->Row : 0;
          h->RequestedRow = h->Row;
          StatusWindow.Place();
        }
        break;
      case 7: OpenOrder(); break;
      default: break;
    }
  } else if (pressed & ibCancel) {
    GameSystem->PlaySystemSound(ssCancel);
    StatusWindow.SetCursorShown(false);
    CommandWindow.SetInputActive(true);
  }
}

void TGmxMenuScene::UpdateMain() {
  const bool choosing = StatusWindow.InputActive;
  CommandWindow.Update();
  StatusWindow.Update();
  GoldWindow.Update();
  if (choosing) {
    ChooseHero();
    return;
  }
  const uint32_t pressed = FHost.Input().Pressed;
  if (pressed & ibCancel) {
    GameSystem->PlaySystemSound(ssCancel);
    Leave();
    return;
  }
  if (!(pressed & ibDecide)) return;
  const int row = CommandWindow.CursorIndex;
  if (row == CommandCount()) {
    GameSystem->PlaySystemSound(ssDecide);
    OpenEndWindow();
    return;
  }
  const int32_t kind = CommandKind(row);
  const bool party = PartySize() > 0;
  switch (kind) {
    case 1:
      if (!party) break;
      GameSystem->PlaySystemSound(ssDecide);
      OpenItemList();
      return;
    case 4:
      if (!GameSystem || !GameSystem->SaveAllowed) break;
      GameSystem->PlaySystemSound(ssDecide);
      Leave();
      GameSystem->SceneNumber = scSaveFile;
      if (TGmxSaveFileScene* save = SaveFileScene()) {
        save->SaveMode = 1;
        save->ReturnToMenu = 1;
      }
      return;
    case 7:
      if (PartySize() < 2) break;
      GameSystem->PlaySystemSound(ssDecide);
      OpenOrder();
      return;
    case 8:
      GameSystem->PlaySystemSound(ssDecide);
      if (GameSystem) GameSystem->BattleWaitMode = !GameSystem->BattleWaitMode;
      CommandWindow.Refresh();
      DrawCommands();
      return;
    case 2:
    case 3:
    case 5:
    case 6:
      if (!party) break;
      GameSystem->PlaySystemSound(ssDecide);
      ChosenCommand = kind;
      CommandWindow.SetInputActive(false);
      StatusWindow.SetCursor(0);
      StatusWindow.SetInputActive(true);
      return;
    default: return;  // a row without a command
  }
  GameSystem->PlaySystemSound(ssBuzzer);
}

void TGmxMenuScene::UpdateItemList() {
  ItemWindow.Update();
  const uint32_t pressed = FHost.Input().Pressed;
  if (pressed & ibCancel) {
    GameSystem->PlaySystemSound(ssCancel);
    ItemWindow.Hide();
    ReturnToMain();
    return;
  }
  if (!(pressed & ibDecide)) return;
  const int32_t id = ItemWindow.SelectedItem();
  const TGmxItemItem* item = ItemRecord(id);
  if (ItemWindow.ItemCount == 0) return;  // an empty list takes no decision
  if (!item || !GamePartyInfo->IsItemUsable(id)) {
    GameSystem->PlaySystemSound(ssBuzzer);
    return;
  }
  ItemInUse = id;
  GameSystem->PlaySystemSound(ssDecide);
  if (item->Kind == 9 || item->CastsSkill) {
    SkillInUse = item->SkillId;
    const TGmxSkillItem* skill = SkillRecord(SkillInUse);
    if (skill && skill->IsNormal())
      OpenItemTarget();
    else
      UseSpecialSkill();
    return;
  }
  switch (item->Kind) {
    case 6:
    case 7:
    case 8: OpenItemTarget(); break;
    case 10:
      GamePartyInfo->UseItem(id);
      if (GameSystem) GameSystem->SetSwitch(item->SwitchId, true);
      TGmxgEvent::RefreshPages();
      Leave();
      break;
    default: break;
  }
}

void TGmxMenuScene::UpdateSkillList() {
  SkillWindow.Update();
  const uint32_t pressed = FHost.Input().Pressed;
  if (pressed & ibCancel) {
    GameSystem->PlaySystemSound(ssCancel);
    SkillWindow.Hide();
    ReturnToMain();
    return;
  }
  if (!(pressed & ibDecide)) return;
  TGmxgPlayerItem* h = ChosenHero();
  const int32_t id = SkillWindow.SelectedSkill();
  if (SkillWindow.ItemCount == 0) return;
  if (!h || !h->CanUseSkill(id)) {
    GameSystem->PlaySystemSound(ssBuzzer);
    return;
  }
  ItemInUse = 0;
  SkillInUse = id;
  GameSystem->PlaySystemSound(ssDecide);
  UseSpecialSkill();
}

void TGmxMenuScene::Update() {
  if (!Started) Start();
  const uint32_t pressed = FHost.Input().Pressed;
  switch (SubState) {
    case msMain: UpdateMain(); break;
    case msItemList: UpdateItemList(); break;
    case msItemTarget:
      TargetWindow.Update();
      if (pressed & ibDecide) {
        UseItemOnTarget();
      } else if (pressed & ibCancel) {
        GameSystem->PlaySystemSound(ssCancel);
        BackToItemList();
      }
      break;
    case msSkillList: UpdateSkillList(); break;
    case msTeleport: UpdateTeleport(); break;
    case msSkillTarget:
      TargetWindow.Update();
      if (pressed & ibDecide) {
        UseSkillInMenu();
      } else if (pressed & ibCancel) {
        GameSystem->PlaySystemSound(ssCancel);
        if (ItemInUse)
          BackToItemList();
        else
          BackToSkillList();
      }
      break;
    case msEquipment:
      EquipWindow.Update();
      if (!EquipWindow.IsVisible()) ReturnToMain();
      break;
    case msEndGame:
      EndWindow.Update();
      if ((pressed & ibDecide) && EndWindow.CursorIndex == 0) {
        GameSystem->PlaySystemSound(ssDecide);
        GameSystem->FadeOutMusic(400);
        LeaveFast();
        FHost.ResetGame();
      } else if (pressed & (ibDecide | ibCancel)) {
        GameSystem->PlaySystemSound((pressed & ibDecide) ? ssDecide : ssCancel);
        EndWindow.Hide();
        ReturnToMain();
      }
      break;
    case msStatus:
      StatusView.Update();
      GoldWindow.Update();
      if (pressed & ibCancel) {
        GameSystem->PlaySystemSound(ssCancel);
        StatusView.Hide();
        GoldWindow.SetupAndRefresh(0, 208, 88, 32, false);
        ReturnToMain();
      }
      break;
    case msOrder:
      SortWindow.Update();
      if (SortWindow.Done) {
        StatusWindow.Hide();
        SortWindow.Hide();
        ReturnToMain();
      }
      break;
    default: break;
  }
}

void TGmxMenuScene::Draw() {
  if (!Started) return;
  TNimbusBoard& screen = FHost.Screen();
  screen.FillRect(TRect{0, 0, 320, 240}, GameSystemGraphic().GetBackgroundColor());
  switch (SubState) {
    case msMain:
      CommandWindow.Draw();
      GoldWindow.Draw();
      StatusWindow.Draw();
      break;
    case msItemList: ItemWindow.Draw(); break;
    case msItemTarget:
    case msSkillTarget: TargetWindow.Draw(); break;
    case msSkillList: SkillWindow.Draw(); break;
    case msTeleport: TeleportWindow.Draw(); break;
    case msEquipment: EquipWindow.Draw(); break;
    case msEndGame: EndWindow.Draw(); break;
    case msStatus:
      StatusView.Draw();
      GoldWindow.Draw();
      break;
    case msOrder: SortWindow.Draw(); break;
    default: break;
  }
}
