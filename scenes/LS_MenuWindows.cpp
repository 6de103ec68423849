/*
 * Lays out, draws and drives the main menu's sub-windows: the two party status lists, the teleport
 * list, the equipment screen, the end-game question, the status view and the party-order screen.
 * Each window draws its fixed text into its contents once, when it is placed, opened or refreshed,
 * and its Draw then paints any extra boxes and the hero faces over it every frame. Update methods
 * read the buttons pressed this frame and move input between a window and its sub-boxes. The
 * equipment screen previews stats by writing candidate items onto the hero and putting back a
 * saved set. The order screen builds a new order and rewrites the party only on confirmation.
 */
#include "scenes/LS_MenuWindows.h"

#include <algorithm>
#include <cstdio>

#include "data/DataBaseObj.h"
#include "data/GmxConstants.h"
#include "data/LD_MapTree.h"
#include "data/LD_Player.h"
#include "data/LD_Vocabulary.h"
#include "media/MultiInput.h"
#include "scenes/LS_Menu.h"
#include "world/LGD_Party.h"
#include "world/LGD_PartyInfo.h"
#include "world/LGD_Player.h"
#include "world/LGD_System.h"
#include "world/LGD_Teleport.h"
#include "world/Wired.h"

namespace {

// Fixed labels for the status and order screens, drawn as they stand rather than taken from the
// database vocabulary.
constexpr const char* SBackRow = "Fond";
constexpr const char* SFrontRow = "Avt";
constexpr const char* SName = "Nom";
constexpr const char* SClass = "Classe";
constexpr const char* STitle = "Grade";
constexpr const char* SState = "Statut";
constexpr const char* SOk = "Ok";
constexpr const char* SCancel = "Annuler";

// At or above the maximum level the experience column shows dashes. Otherwise it shows current and
// next-level experience, each right-aligned in seven places, e.g. 1234 and 2000 give "   1234/
// 2000".
std::string Exp(const TGmxgPlayerItem& h) {
  if (h.GetLevel() >= h.GetMaxLevel()) return "-------/-------";
  char text[32];
  std::snprintf(text, sizeof text, "%7d/%7d", h.GetExp(), h.GetNextLevelExp());
  return text;
}

// The equipment slots with their labels, as the equipment and status
// screens show them.
void DrawEquipmentSlots(TGmxWindow& w, const TGmxgPlayerItem& hero) {
  // The labels sit at y 8, 24, 40, 56 and 72, so item i drawn at 16*i+8 below lines up with label
  // row i. A hero with two weapons shows a second weapon label in place of the shield.
  w.DrawText(8, 8, true, 1, DbVocabulary->Term(TGmxVocabulary::vcWeapon));
  w.DrawText(8, 24, true, 1, DbVocabulary->Term(hero.TwoWeapons ? TGmxVocabulary::vcWeapon : TGmxVocabulary::vcShield));
  w.DrawText(8, 40, true, 1, DbVocabulary->Term(TGmxVocabulary::vcArmour));
  w.DrawText(8, 56, true, 1, DbVocabulary->Term(TGmxVocabulary::vcHelmet));
  w.DrawText(8, 72, true, 1, DbVocabulary->Term(TGmxVocabulary::vcAccessory));
  // Empty slots (id 0) give no item and leave the name column blank.
  for (int32_t i = 0; i < TGmxgPlayerItem::SlotCount; ++i)
    if (const TGmxItemItem* item = GmxMenuItem(hero.GetEquipment(i))) w.DrawText(68, 16 * i + 8, true, 0, item->Name);
}

// The member after (step 1) or before (step -1) a hero, wrapping.
int32_t NextMember(int32_t heroId, int step) {
  // The hero is found by its slot, and (i + step + n) % n wraps, e.g. n = 3, i = 0, step -1 gives
  // slot 2. A hero not in the party, or an empty party, returns the same id.
  const int32_t n = GmxMenuPartySize();
  for (int32_t i = 0; i < n; ++i)
    if (GamePartyInfo->GetMember(i) == heroId) return GamePartyInfo->GetMember((i + step + n) % n);
  return heroId;
}

}  // namespace

int32_t GmxMenuPartySize() { return PartyInfo().MemberCount; }

TGmxgPlayerItem* GmxMenuMember(int32_t slot) {
  return GmxHero(PartyInfo().GetMember(slot));
}

// Ids of zero or below mean no item, and a missing item database also gives null, so callers only
// test the pointer.
const TGmxItemItem* GmxMenuItem(int32_t id) { return DbItem && id > 0 ? DbItem->Find(id) : nullptr; }

// --- party windows ---------------------------------------------------------------------

void TGmxMenuStatusWindow1::Place() {
  // All text is drawn here, once. Showing changed HP or order needs another Place, which hides the
  // window first.
  Hide();
  Setup(88, 0, 232, 240, false);
  LeftMargin = 64;
  ItemWidth = 160;
  ItemHeight = 48;
  LineHeight = GmxMenuHeroRow;
  // Visible rows equal the party size, so every member shows without scrolling, each row
  // GmxMenuHeroRow pixels high.
  VisibleRows = ItemCount = GmxMenuPartySize();
  Refresh();
  for (int32_t k = 0; k < GmxMenuPartySize(); ++k) {
    const TGmxgPlayerItem* h = GmxMenuMember(k);
    if (!h) continue;
    const int r = GmxMenuHeroRow * k;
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
  if (!IsVisible()) return;
  TGmxgPartyInfo& info = PartyInfo();
  for (int32_t k = 0; k < GmxMenuPartySize(); ++k) {
    const TGmxgPlayerItem* h = GmxMenuMember(k);
    TNimbusSheet* face = info.GetFaceSheet(k);
    if (!h || !face || face->Width() == 0) continue;
    // Faces are painted over the window each frame, outside its contents. A back-row hero (Row not
    // 0) is indented 8 pixels further than a front-row one, and missing or empty face sheets are
    // skipped.
    FHost.Screen().DrawSheet(X + (h->Row == 0 ? 4 : 12), Y + GmxMenuHeroRow * k + 8, *face, face->GetBoundsRect());
  }
}

// The name and count boxes take the left 136 pixels above the target list. Unlike the first status
// window, the text is drawn in Refresh, so a Refresh must follow Place.
void TGmxMenuStatusWindow2::Place() {
  NameBox.Setup(0, 0, 136, 32, false);
  CountBox.Setup(0, 32, 136, 32, false);
  Setup(136, 0, 184, 240, false);
  LeftMargin = 64;
  ItemWidth = 112;
  ItemHeight = 48;
  LineHeight = GmxMenuHeroRow;
  VisibleRows = ItemCount = GmxMenuPartySize();
}

void TGmxMenuStatusWindow2::Refresh() {
  TGmxWindow::Refresh();
  for (int32_t k = 0; k < GmxMenuPartySize(); ++k) {
    const TGmxgPlayerItem* h = GmxMenuMember(k);
    if (!h) continue;
    const int r = GmxMenuHeroRow * k;
    DrawText(64, r + 8, true, 0, h->GetName());
    DrawText(64, r + 24, true, 1, DbVocabulary->Term(TGmxVocabulary::vcLevelShort));
    DrawText(110, r + 24, true, 1, DbVocabulary->Term(TGmxVocabulary::vcHpShort));
    DrawText(110, r + 40, true, 1, DbVocabulary->Term(TGmxVocabulary::vcMpShort));
    DrawText(76, r + 24, true, 0, Format("%2d", h->GetLevel()));
    DrawText(64, r + 40, true, h->GetConditionColor(), h->GetConditionName());
    DrawText(122, r + 24, true, h->GetHpColor(), Format("%4d", h->Hp));
    DrawText(128, r + 40, true, h->GetMpColor(), Format("%3d", h->Mp));
    DrawText(146, r + 24, true, 0, Format("/%4d", h->GetMaxHp()));
    DrawText(146, r + 40, true, 0, Format("/%4d", h->GetMaxMp()));
  }
}

void TGmxMenuStatusWindow2::Hide() {
  TGmxWindow::Hide();
  NameBox.Hide();
  CountBox.Hide();
}

// The two boxes are drawn before the visibility test, so they still show while the target list
// itself is hidden.
void TGmxMenuStatusWindow2::Draw() {
  NameBox.Draw();
  CountBox.Draw();
  TGmxWindow::Draw();
  if (!IsVisible()) return;
  TGmxgPartyInfo& info = PartyInfo();
  for (int32_t k = 0; k < GmxMenuPartySize(); ++k) {
    TNimbusSheet* face = info.GetFaceSheet(k);
    if (face && face->Width() > 0) FHost.Screen().DrawSheet(X + 8, Y + GmxMenuHeroRow * k + 8, *face, face->GetBoundsRect());
  }
}

// --- teleport targets -----------------------------------------------------------------------

void TGmxTeleportWindow::Open() {
  // Teleport entry 0 is never listed; rows map to entries 1..Count-1, so the count is one less,
  // clamped at 0. Input is given only when there is at least one target.
  Columns = 2;
  Setup(0, 160, 320, 80, false);
  ItemCount = std::max(0, Teleports().Count() - 1);
  SetInputActive(ItemCount > 0);
  Refresh();
}

void TGmxTeleportWindow::DrawItem(int x, int y, int index) {
  TGmxgTeleport& teleports = Teleports();
  // Row index is offset by one to match the skipped entry. A map missing from the map tree leaves
  // the row blank.
  if (index + 1 >= teleports.Count() || !MapTree) return;
  if (const TGmxMapTreeItem* node = MapTree->Find(teleports.GetByIndex(index + 1).MapId))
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
  // The four current stats become the baseline that ShowNewValues compares against. The labels
  // take vcAttack + i, reading the four terms as consecutive in the vocabulary.
  FRemembered = {h->GetAttack(), h->GetDefense(), h->GetSpirit(), h->GetAgility()};
  DrawText(8, 8, true, 0, h->GetName());
  for (int i = 0; i < 4; ++i) {
    DrawText(8, 24 + 16 * i, true, 1, DbVocabulary->Term(TGmxVocabulary::vcAttack + i));
    DrawText(56, 24 + 16 * i, true, 0, Format("%4d", FRemembered[size_t(i)]));
    DrawText(80, 24 + 16 * i, true, 1, "->");
  }
  ShowNewValues();
}

// Clears the right-hand column (x 92 to the window width, four 16-pixel rows) and restores its
// background from BackgroundCopy. New values are drawn only while the owner's item list has input.
void TGmxEquipSubWindow1::ShowNewValues() {
  if (!IsVisible()) return;
  const TRect column{92, 24, Width, 24 + 16 * 4};
  Contents.FillRect(column, 0);
  FrameSurface.Draw(column.Left, column.Top, BackgroundCopy, column);
  const TGmxgPlayerItem* h = FOwner ? FOwner->Hero() : nullptr;
  if (!h || !FOwner->InputActive) return;
  const int32_t now[4] = {h->GetAttack(), h->GetDefense(), h->GetSpirit(), h->GetAgility()};
  for (int i = 0; i < 4; ++i) {
    // Colour 2 marks a rise, 3 a fall, and 0 no change, e.g. a baseline attack of 30 previewed at
    // 34 draws in colour 2.
    const int colour = now[i] > FRemembered[size_t(i)] ? 2 : now[i] < FRemembered[size_t(i)] ? 3 : 0;
    DrawText(92, 24 + 16 * i, true, colour, Format("%4d", now[i]));
  }
}

void TGmxEquipSubWindow2::Place(TGmxEquipWindow& owner) {
  FOwner = &owner;
  Setup(124, 32, 196, 96, false);
  // One row per equipment slot. The cursor row is read by the equipment window as the slot being
  // changed.
  ItemCount = TGmxgPlayerItem::SlotCount;
}

void TGmxEquipSubWindow2::Refresh() {
  TGmxWindow::Refresh();
  if (const TGmxgPlayerItem* h = FOwner ? FOwner->Hero() : nullptr) DrawEquipmentSlots(*this, *h);
}

TGmxEquipWindow::TGmxEquipWindow(TGmxSceneHost& host, TGmxMenuScene& menu)
    : TGmxWindow(host), HelpWindow(host), ParamWindow(host), SlotWindow(host), FMenu(menu) {}

TGmxgPlayerItem* TGmxEquipWindow::Hero() const { return GmxHero(HeroId); }

// The index-th item the hero can put in the current slot, or 0 when no hero is found.
int32_t TGmxEquipWindow::ChoiceAt(int index) const {
  const TGmxgPlayerItem* h = Hero();
  return h ? h->GetEquippableAt(CurrentSlot, index) : 0;
}

// The sub-windows are placed before the list so they exist when Refresh writes help text. The slot
// window starts with input and the item list without.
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
  // Scroll and cursor go back to the top on every refresh, i.e. whenever the slot changes or an
  // item is equipped. A hero with locked equipment gets an empty list.
  TopRow = 0;
  CursorIndex = 0;
  const TGmxgPlayerItem* h = Hero();
  ItemCount = !h || h->LockEquipment ? 0 : h->CountEquippable(CurrentSlot);
  TGmxWindow::Refresh();
  UpdateHelp();
}

void TGmxEquipWindow::DrawItem(int x, int y, int index) {
  const TGmxItemItem* item = GmxMenuItem(ChoiceAt(index));
  if (!item) return;
  DrawText(x, y, false, 0, item->Name);
  DrawText(x + 120, y, false, 0, Format(": %2d", PartyInfo().GetItemCount(item->Id)));
}

// Slot window active: describes the item worn in the current slot. List active: describes the item
// under the list cursor. Nothing found: empty help text.
void TGmxEquipWindow::UpdateHelp() {
  const TGmxgPlayerItem* h = Hero();
  const TGmxItemItem* item = nullptr;
  if (h && SlotWindow.InputActive)
    item = GmxMenuItem(h->GetEquipment(CurrentSlot));
  else if (CursorIndex < ItemCount)
    item = GmxMenuItem(ChoiceAt(CursorIndex));
  HelpWindow.SetText(item ? item->Description : std::string());
}

void TGmxEquipWindow::Update() {
  // What had input when the frame began acts; a decision hands over once.
  const bool slotsActive = SlotWindow.InputActive, listActive = InputActive;
  // The base update moves the list cursor first, so the preview below sees this frame's position.
  TGmxWindow::Update();
  UpdateHelp();
  SlotWindow.Update();
  TGmxgPlayerItem* h = Hero();
  if (!h) return;
  const uint32_t pressed = FHost.Input().Pressed;
  // Each time the list cursor moves, the saved set is put back and the candidate is written
  // straight into the slot, so the parameter window shows the stats it would give. FLastPreview of
  // -1 forces the first preview on entering the list.
  if (listActive && CursorIndex != FLastPreview) {
    FLastPreview = CursorIndex;
    h->Equipment = FSavedEquipment;
    h->SetEquipmentRaw(CurrentSlot, ChoiceAt(CursorIndex));
    ParamWindow.ShowNewValues();
  }
  if (slotsActive) {
    if (SlotWindow.CursorIndex != CurrentSlot) {
      CurrentSlot = SlotWindow.CursorIndex;
      Refresh();
    }
    if (pressed & ibDecide) {
      const TGmxItemItem* worn = GmxMenuItem(h->GetEquipment(CurrentSlot));
      // Buzzes when the hero's equipment is locked or the worn item is cursed; the slot stays
      // selected.
      if (h->LockEquipment || (worn && worn->Cursed) || h->IsEquipmentLocked()) {
        GameSystem->PlaySystemSound(ssBuzzer);
        return;
      }
      GameSystem->PlaySystemSound(ssDecide);
      // The equipment is saved before any preview touches it. Both ways out of the list below
      // restore from this copy.
      FSavedEquipment = h->Equipment;
      SlotWindow.SetInputActive(false);
      SetInputActive(true);
      FLastPreview = -1;
    } else if (pressed & ibCancel) {
      GameSystem->PlaySystemSound(ssCancel);
      // Cancel on the slots hides the whole screen; the Hide override also hides the three
      // sub-windows.
      Hide();
    } else if ((pressed & (ibLeft | ibRight)) && GmxMenuPartySize() >= 2) {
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
      // The preview is undone before the real Equip, so the change is applied to the saved set.
      // The refreshes then make the new stats the baseline.
      h->Equipment = FSavedEquipment;
      h->Equip(CurrentSlot, ChoiceAt(CursorIndex));
      Refresh();
      ParamWindow.Refresh();
      SlotWindow.Refresh();
    } else if (pressed & ibCancel) {
      GameSystem->PlaySystemSound(ssCancel);
      SetCursorShown(false);
      SlotWindow.SetInputActive(true);
      // Putting back the saved set leaves the hero exactly as before entering the list.
      h->Equipment = FSavedEquipment;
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
  // Widths are estimated at 6 pixels per byte plus a 16-pixel margin and centred on x 160, e.g. a
  // 20-byte prompt gives width 136 at x 92.
  const std::string prompt = DbVocabulary->Term(TGmxVocabulary::vcEndGameQuestion);
  const std::string yes = DbVocabulary->Term(TGmxVocabulary::vcYes), no = DbVocabulary->Term(TGmxVocabulary::vcNo);
  const int promptWidth = 6 * int(prompt.size()) + 16;
  PromptBox.Setup(160 - promptWidth / 2, 72, promptWidth, 32, false);
  PromptBox.DrawText(8, 8, true, 0, prompt);
  // The choice box is as wide as the longer of the two answers. Row 0 holds the first answer, row
  // 1 the second.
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
    : TGmxWindow(host), FHpPanel(host), FAbilityPanel(host), FEquipPanel(host), FMenu(menu) {}

void TGmxStatusViewWindow::PlaceHpPanel() {
  // The three right-hand panels stack at y 0, 64 and 144, with heights summing to 240.
  FHpPanel.Setup(124, 0, 196, 64, false);
  const TGmxgPlayerItem* h = GmxHero(HeroId);
  if (!h) return;
  FHpPanel.DrawText(8, 8, true, 1, DbVocabulary->Term(TGmxVocabulary::vcHp));
  FHpPanel.DrawText(8, 24, true, 1, DbVocabulary->Term(TGmxVocabulary::vcMp));
  FHpPanel.DrawText(8, 40, true, 1, DbVocabulary->Term(TGmxVocabulary::vcExp));
  FHpPanel.DrawText(74, 8, true, h->GetHpColor(), Format("%4d", h->Hp));
  FHpPanel.DrawText(74, 24, true, h->GetMpColor(), Format("%4d", h->Mp));
  FHpPanel.DrawText(98, 8, true, 0, Format("/%7d", h->GetMaxHp()));
  FHpPanel.DrawText(98, 24, true, 0, Format("/%7d", h->GetMaxMp()));
  FHpPanel.DrawText(56, 40, true, 0, Exp(*h));
}

void TGmxStatusViewWindow::PlaceAbilityPanel() {
  FAbilityPanel.Setup(124, 64, 196, 80, false);
  const TGmxgPlayerItem* h = GmxHero(HeroId);
  if (!h) return;
  const int32_t values[4] = {h->GetAttack(), h->GetDefense(), h->GetSpirit(), h->GetAgility()};
  for (int i = 0; i < 4; ++i) {
    FAbilityPanel.DrawText(8, 8 + 16 * i, true, 1, DbVocabulary->Term(TGmxVocabulary::vcAttack + i));
    FAbilityPanel.DrawText(74, 8 + 16 * i, true, 0, Format("%4d", values[i]));
  }
}

void TGmxStatusViewWindow::PlaceEquipPanel() {
  FEquipPanel.Setup(124, 144, 196, 96, false);
  if (const TGmxgPlayerItem* h = GmxHero(HeroId))
    DrawEquipmentSlots(FEquipPanel, *h);
}

// Lays out and redraws every panel for the given hero. Update calls it again with the next member
// to switch heroes.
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
  // The class lines show only for a class id above zero; an unknown class leaves the name line
  // blank.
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
  FHpPanel.Hide();
  FAbilityPanel.Hide();
  FEquipPanel.Hide();
}

void TGmxStatusViewWindow::Update() {
  TGmxWindow::Update();
  const uint32_t pressed = FHost.Input().Pressed;
  // Only left or right acts here, and only with at least two members.
  if (!(pressed & (ibLeft | ibRight)) || GmxMenuPartySize() < 2) return;
  GameSystem->PlaySystemSound(ssCursor);
  FMenu.FadeOut(20);
  Show(NextMember(HeroId, (pressed & ibRight) ? 1 : -1));
  FMenu.FadeIn(20);
}

void TGmxStatusViewWindow::Draw() {
  TGmxWindow::Draw();
  FHpPanel.Draw();
  FAbilityPanel.Draw();
  FEquipPanel.Draw();
  if (!IsVisible()) return;
  TGmxgPartyInfo& info = PartyInfo();
  // Face sheets are stored by party slot, so the shown hero's slot is found by scanning the
  // members.
  for (int32_t k = 0; k < GmxMenuPartySize(); ++k) {
    if (info.GetMember(k) != HeroId) continue;
    TNimbusSheet* face = info.GetFaceSheet(k);
    if (face && face->Width() > 0) FHost.Screen().DrawSheet(X + 8, Y + 8, *face, face->GetBoundsRect());
  }
}

// --- party order ---------------------------------------------------------------------------------

void TGmxSortWindow::Place() {
  // Done becomes 1 when the order is confirmed or the screen is left with nothing picked.
  Done = 0;
  FNewOrderBox.Setup(164, 48, 88, 80, false);
  Setup(68, 48, 88, 80, false);
  Restart();
}

void TGmxSortWindow::Restart() {
  // Remaining holds up to four member ids by their original row, with 0 meaning an empty or
  // already picked row. FSourceIndex records the row each pick came from.
  Placed = 0;
  Remaining.fill(0);
  FNewOrder.fill(0);
  FSourceIndex.fill(0);
  for (int32_t i = 0; i < GmxMenuPartySize() && i < 4; ++i) Remaining[size_t(i)] = GamePartyInfo->GetMember(i);
  ItemCount = GmxMenuPartySize();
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
  FNewOrderBox.Refresh();
  for (int32_t i = 0; i < Placed; ++i) FNewOrderBox.DrawText(8, 16 * i + 8, true, 0, name(FNewOrder[size_t(i)]));
}

void TGmxSortWindow::Hide() {
  TGmxWindow::Hide();
  FNewOrderBox.Hide();
  ConfirmBox.Hide();
}

void TGmxSortWindow::Update() {
  // States are read before the updates, so a press that opens the confirm box is not handled again
  // as a confirmation in the same frame.
  const bool confirming = ConfirmBox.IsVisible() && ConfirmBox.InputActive, listing = InputActive;
  TGmxWindow::Update();
  FNewOrderBox.Update();
  ConfirmBox.Update();
  const uint32_t pressed = FHost.Input().Pressed;
  if (confirming) {
    // Row 0 of the confirm box is Ok. Any other decide, or a cancel, discards the whole new order
    // and starts over.
    if ((pressed & ibDecide) && ConfirmBox.CursorIndex == 0) {
      GameSystem->PlaySystemSound(ssDecide);
      // Every member is removed, from the last slot back, then re-added in the chosen order.
      // Refreshing the party sprite lets the field show the new leader.
      for (int32_t i = GmxMenuPartySize() - 1; i >= 0; --i) GamePartyInfo->RemoveMember(GamePartyInfo->GetMember(i));
      for (int32_t i = 0; i < Placed; ++i) GamePartyInfo->AddMember(FNewOrder[size_t(i)]);
      Party().RefreshSprite();
      Done = 1;
    } else if (pressed & (ibDecide | ibCancel)) {
      GameSystem->PlaySystemSound(ssCancel);
      ConfirmBox.Hide();
      Restart();
    }
  } else if (listing) {
    if (pressed & ibDecide) {
      const size_t i = size_t(CursorIndex);
      // Picking a row beyond the four, or one already taken, buzzes.
      if (i >= Remaining.size() || Remaining[i] == 0) {
        GameSystem->PlaySystemSound(ssBuzzer);
        return;
      }
      GameSystem->PlaySystemSound(ssDecide);
      FNewOrder[size_t(Placed)] = Remaining[i];
      FSourceIndex[size_t(Placed)] = int32_t(i);
      Remaining[i] = 0;
      ++Placed;
      ShowNames();
      // Once every member is placed, the confirm box takes input. Its branch is tested first, so
      // the list stops acting even though its input is not switched off here.
      if (Placed >= GmxMenuPartySize()) {
        SetCursorShown(false);
        ConfirmBox.Setup(120, 144, 80, 48, false);
        ConfirmBox.DrawText(8, 8, true, 0, SOk);
        ConfirmBox.DrawText(8, 24, true, 0, SCancel);
        ConfirmBox.SetInputActive(true);
      }
    } else if (pressed & ibCancel) {
      // Cancel with nothing picked ends the screen with no sound and no change to the party.
      if (Placed == 0) {
        Done = 1;
        return;
      }
      GameSystem->PlaySystemSound(ssCancel);
      --Placed;
      // Undoes the last pick: the member returns to the row it came from, e.g. a member picked
      // from row 2 reappears at row 2.
      Remaining[size_t(FSourceIndex[size_t(Placed)])] = FNewOrder[size_t(Placed)];
      FNewOrder[size_t(Placed)] = 0;
      ShowNames();
    }
  }
}

void TGmxSortWindow::Draw() {
  TGmxWindow::Draw();
  FNewOrderBox.Draw();
  ConfirmBox.Draw();
}
