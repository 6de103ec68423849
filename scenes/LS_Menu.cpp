/*
 * Runs the field menu as a state machine on SubState. Update runs Start on the first frame, then
 * passes the frame's keys to the handler for the current sub-screen, and Draw paints the
 * background plus only that sub-screen's windows. Each Open or Back method fades out, clears the
 * screen, switches SubState, opens its window and fades back in. Items and skills share ItemInUse
 * and SkillInUse: an item that casts a skill sets both, and a skill picked from the list clears
 * ItemInUse. Every later step charges the item whenever ItemInUse is nonzero, and MP otherwise. A
 * list's place is saved before it is hidden for targets, so it reopens on the same row.
 */
#include "scenes/LS_Menu.h"

#include <algorithm>

#include "data/DataBaseObj.h"
#include "data/GmxConstants.h"
#include "data/LD_Animation.h"
#include "data/LD_Skill.h"
#include "data/LD_System.h"
#include "data/LD_Vocabulary.h"
#include "media/MultiInput.h"
#include "scenes/LS_Field.h"
#include "scenes/LS_SaveFile.h"
#include "script/LGD_Event.h"
#include "world/GR_SystemGraphic.h"
#include "world/LGD_PartyInfo.h"
#include "world/LGD_Player.h"
#include "world/LGD_System.h"
#include "world/LGD_Teleport.h"
#include "world/Wired.h"

namespace {

// Gives null for ids of 0 or below and when the skill data isn't loaded, so callers need only one
// null check.
const TGmxSkillItem* SkillRecord(int32_t id) { return DbSkill && id > 0 ? DbSkill->Find(id) : nullptr; }

// The top row and cursor row, saved before a list is hidden so that ReturnTo can put them back.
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
  const TGmxItemItem* record = GmxMenuItem(item);
  if (!record) return false;
  // With equip-by-class set, the item is checked against the hero's class id plus one; otherwise,
  // or without system data, it is checked against the hero's own id.
  return DbSystem && DbSystem->EquipByClass != 0 ? record->IsUsableByClass(hero.GetClassId() + 1) != 0
                                                 : record->IsUsableByHero(hero.Id) != 0;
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
  // Every window is hidden; Start and the sub-screens then show only the ones they need.
  for (TGmxWindow* w : std::initializer_list<TGmxWindow*>{&CommandWindow, &GoldWindow, &StatusWindow, &TargetWindow,
                                                           &ItemWindow, &SkillWindow, &TeleportWindow, &EquipWindow, &EndWindow,
                                                           &StatusView, &SortWindow})
    w->Hide();
}

// Zero without system data, so the command window then holds only the End Game row.
int TGmxMenuScene::CommandCount() const { return DbSystem ? DbSystem->MenuSize() : 0; }

int32_t TGmxMenuScene::CommandKind(int row) const {
  // Rows outside the command count read as kind 0, which DrawCommands leaves blank and UpdateMain
  // ignores.
  return row >= 0 && row < CommandCount() ? DbSystem->GetMenuCommand(row) : 0;
}

TGmxgPlayerItem* TGmxMenuScene::ChosenHero() const { return GmxMenuMember(StatusWindow.CursorIndex); }

void TGmxMenuScene::DrawCommands() {
  const int n = CommandCount();
  const bool party = GmxMenuPartySize() > 0;
  // Rows are 16 pixels apart, starting at y 8, and colour 3 marks a disabled row. Most commands
  // need at least one party member, save follows the save permission, order needs two members, and
  // the wait toggle is always enabled and shows its current setting.
  for (int i = 0; i < n; ++i) {
    int32_t term = 0;
    bool enabled = party;
    switch (CommandKind(i)) {
      case 1: term = TGmxVocabulary::vcItem; break;
      case 2: term = TGmxVocabulary::vcSkill; break;
      case 3: term = TGmxVocabulary::vcEquipment; break;
      case 4:
        term = TGmxVocabulary::vcSave;
        enabled = Sys().SaveAllowed;
        break;
      case 5: term = TGmxVocabulary::vcStatus; break;
      case 6: term = TGmxVocabulary::vcRow; break;
      case 7:
        term = TGmxVocabulary::vcOrder;
        enabled = GmxMenuPartySize() >= 2;
        break;
      case 8:
        term = Sys().BattleWaitMode ? TGmxVocabulary::vcWaitOn
                                                                   : TGmxVocabulary::vcWaitOff;
        enabled = true;
        break;
      default: continue;  // an unknown kind leaves its row empty
    }
    CommandWindow.DrawText(8, 16 * i + 8, true, enabled ? 0 : 3, DbVocabulary->Term(term));
  }
  // End Game sits one row past the last command, at row n: with 5 commands it is drawn at y 88.
  CommandWindow.DrawText(8, 16 * n + 8, true, 0, DbVocabulary->Term(TGmxVocabulary::vcEndGame));
}

void TGmxMenuScene::Start() {
  Reset();
  FHost.Screen().Clear();
  FHost.Present();
  SubState = msMain;
  Started = true;
  const int n = CommandCount();
  // Height 16n+32 holds the n commands, the End Game row and the margins; for example 6 commands
  // give 128 pixels and 7 rows.
  CommandWindow.Setup(0, 0, 88, 16 * n + 32, false);
  CommandWindow.ItemCount = n + 1;
  GoldWindow.SetupAndRefresh(0, 208, 88, 32, false);
  StatusWindow.Place();
  DrawCommands();
  CommandWindow.SetInputActive(true);
  TGmxSaveFileScene* save = SaveFileScene();
  // Coming back from the save screen puts the cursor on the first row, and the flag is cleared so
  // that a later opening keeps the cursor where it was.
  if (save && save->ReturnToMenu) {
    CommandWindow.SetCursor(0);
    save->ReturnToMenu = 0;
  }
  FadeIn(20);
}

void TGmxMenuScene::Leave() {
  // Leave fades over 20 frames and LeaveFast over 4; both then hand control to the field through
  // SceneNumber.
  FadeOutAndReset(20);
  GameSystem->SceneNumber = scField;
}

void TGmxMenuScene::LeaveFast() {
  FadeOutAndReset(4);
  GameSystem->SceneNumber = scField;
}

void TGmxMenuScene::ClearScreen() {
  TNimbusBoard& screen = FHost.Screen();
  // Paints the menu background over the whole 320x240 screen and presents it, before the next
  // sub-screen opens.
  screen.FillRect(TRect{0, 0, 320, 240}, GameSystemGraphic().GetBackgroundColor());
  FHost.Present();
}

void TGmxMenuScene::ReturnToMain() {
  // Any sub-screen may have replaced the status window, so it is placed again. The command window
  // takes input again at the cursor it already had.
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
  // The place is saved before the list is hidden, so that BackToItemList can restore it.
  ItemPlace = PlaceOf(ItemWindow);
  ItemWindow.Hide();
  TargetWindow.Place();
  const TGmxItemItem* item = GmxMenuItem(ItemInUse);
  const TGmxSkillItem* skill = item ? SkillRecord(item->SkillId) : nullptr;
  // An item counts as casting a skill here only when its kind is 9 and its skill record exists.
  // Party-wide healing items and scope-4 skills get one bar over the whole party; scope-2 skills
  // get a bar on the chosen hero.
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
    // The bar spans every hero row, less 10 pixels, and a single item keeps the cursor from
    // moving.
    TargetWindow.ItemHeight = GmxMenuHeroRow * GmxMenuPartySize() - 10;
    TargetWindow.ItemCount = 1;
  } else if (chosenHero) {
    // The margin drops the single bar down to the row of the hero chosen in the status window.
    TargetWindow.TopMargin = GmxMenuHeroRow * StatusWindow.CursorIndex + 8;
    TargetWindow.ItemCount = 1;
  }
}

void TGmxMenuScene::BackToItemList() {
  FadeOut(20);
  ClearScreen();
  SubState = msItemList;
  TargetWindow.Hide();
  // The list is filled again first, so if the last item was used up and the list emptied, ReturnTo
  // leaves it alone.
  ItemWindow.Open(0);
  ReturnTo(ItemWindow, ItemPlace);
  FadeIn(20);
}

void TGmxMenuScene::OpenSkillList() {
  FadeOut(20);
  ClearScreen();
  SubState = msSkillList;
  // The skill list belongs to the hero selected in the status window; if that slot holds no hero,
  // nothing is opened.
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
  // An unknown skill leaves the target window as Place set it.
  if (const TGmxSkillItem* skill = SkillRecord(SkillInUse)) ShapeTargetWindow(skill->Scope == 4, skill->Scope == 2);
  // A skill cast from an item shows the item's name and remaining count, not an MP cost.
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
  // Only a list that is on screen has its place saved, so the other list keeps its earlier place.
  // Cancel later returns to the list that ItemInUse points to.
  if (ItemWindow.IsVisible()) ItemPlace = PlaceOf(ItemWindow);
  if (SkillWindow.IsVisible()) SkillPlace = PlaceOf(SkillWindow);
  ItemWindow.Hide();
  SkillWindow.Hide();
  SubState = msTeleport;
  TeleportWindow.Open();
  FadeIn(20);
}

void TGmxMenuScene::BackOnTheField() {
  // Without a field scene nothing happens. Otherwise the field refreshes its events for the new
  // position and fades in over 2 frames.
  if (!FieldScene) return;
  FieldScene->RefreshEvents();
  FieldScene->FadeIn(2);
}

void TGmxMenuScene::UpdateTeleport() {
  TeleportWindow.Update();
  const uint32_t pressed = FHost.Input().Pressed;
  if ((pressed & ibDecide) && TeleportWindow.ItemCount > 0) {
    TGmxgTeleport& teleports = Teleports();
    // List rows count from 0 and teleport entries from 1, so cursor 0 runs entry 1. The cost is
    // paid while the menu state still stands, then the menu fades out before the teleport runs.
    const int32_t target = TeleportWindow.CursorIndex + 1;
    PaySkill();
    LeaveFast();
    teleports.GetByIndex(target).Execute();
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
  // The status screen widens the gold window to 124 pixels; cancel sets it back to 88.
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

void TGmxMenuScene::ShowItemInfo() {
  TargetWindow.Refresh();
  const TGmxItemItem* item = GmxMenuItem(ItemInUse);
  TargetWindow.NameBox.Refresh();
  TargetWindow.NameBox.DrawText(8, 8, true, 0, item ? item->Name : std::string());
  TargetWindow.CountBox.Refresh();
  TargetWindow.CountBox.DrawText(8, 8, true, 1, DbVocabulary->Term(TGmxVocabulary::vcItemCount));
  // The count is drawn two digits wide and shows the stock the party still holds.
  TargetWindow.CountBox.DrawText(116, 8, true, 0,
                                 Format("%2d", PartyInfo().GetItemCount(ItemInUse)));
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
  // The cost the cast will take (a halved odd cost rounds up), not one lower.
  if (skill && h) TargetWindow.CountBox.DrawText(110, 8, true, 0, Format("%3d", h->GetSkillMpCost(*skill)));
  TargetWindow.SetInputActive(true);
}

bool TGmxMenuScene::ApplyItemInMenu(TGmxgPlayerItem& hero) {
  const TGmxItemItem* item = GmxMenuItem(ItemInUse);
  if (!item || !GmxHeroMayUseItem(hero, item->Id)) return false;
  if (item->FallenOnly && hero.Hp != 0) return false;
  const bool wasFallen = hero.Hp == 0;
  // The sum is done in 64 bits and then truncated. For example, max HP 250 with 30% plus 50 gives
  // 75 + 50 = 125.
  const int32_t hpAmount = int32_t(int64_t(hero.GetMaxHp()) * item->HpPercent / 100 + item->HpAmount);
  bool took = false;
  // An effect counts only when Heal or GainMp returns more than zero, or when a condition is
  // actually removed.
  if (item->HpPercent || item->HpAmount) took |= hero.Heal(hpAmount) > 0;
  if (item->MpPercent || item->MpAmount)
    took |= hero.GainMp(int32_t(int64_t(hero.GetMaxMp()) * item->MpPercent / 100 + item->MpAmount)) > 0;
  // Conditions are numbered from 1 up to Count, both ends included.
  for (int32_t c = 1; c <= item->Conditions.Count; ++c)
    if (item->GetConditionFlag(c) && hero.HasCondition(c)) {
      hero.RemoveCondition(c);
      took = true;
    }
  // A hero who was at 0 HP and has HP again gets a further Heal of hpAmount less one, never below
  // zero; with hpAmount 125 that is Heal(124).
  if (wasFallen && hero.Hp > 0) hero.Heal(std::max(0, hpAmount - 1));
  return took;
}

bool TGmxMenuScene::ApplySkillInMenu(TGmxgPlayerItem& user, TGmxgPlayerItem& target) {
  const TGmxSkillItem* skill = SkillRecord(SkillInUse);
  if (!skill) return false;
  // One effect value from the user, against the target, is used for both HP and MP.
  const int32_t a = user.CalcSkillEffect(skill->Id, target);
  const bool wasFallen = target.Hp == 0;
  bool took = false;
  if (skill->AffectsHp) took |= target.Heal(a) > 0;
  if (skill->AffectsMp) took |= target.GainMp(a) > 0;
  for (int32_t c = 1; c <= skill->Conditions.Count; ++c) {
    if (!skill->GetConditionFlag(c)) continue;
    // Mode 0 removes the marked conditions the target has; any other mode adds the ones it lacks.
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
  const TGmxItemItem* item = GmxMenuItem(ItemInUse);
  // A missing record or an empty stock gives the buzzer before anything is applied.
  if (!item || PartyInfo().GetItemCount(ItemInUse) <= 0) {
    GameSystem->PlaySystemSound(ssBuzzer);
    return;
  }
  // Skill-casting items go through UseSkillInMenu, which charges the item itself.
  if (item->Kind == 9 || item->CastsSkill) {
    UseSkillInMenu();
    return;
  }
  bool took = false;
  // The target can be null when the cursor stands past the party.
  TGmxgPlayerItem* target = GmxMenuMember(TargetWindow.CursorIndex);
  switch (item->Kind) {
    case 6:
      if (item->WholeParty) {
        for (int32_t k = 0; k < GmxMenuPartySize(); ++k)
          if (TGmxgPlayerItem* h = GmxMenuMember(k)) took |= ApplyItemInMenu(*h);
      } else if (target) {
        took = ApplyItemInMenu(*target);
      }
      break;
    case 7:
      // Kind 7 teaches its skill only to a living hero who may use the item and doesn't know the
      // skill yet.
      if (target && GmxHeroMayUseItem(*target, item->Id) && target->Hp > 0 && !target->HasSkill(item->SkillId)) {
        target->LearnSkill(item->SkillId);
        took = true;
      }
      break;
    case 8:
      if (target && GmxHeroMayUseItem(*target, item->Id) && target->Hp > 0) {
        // Kind 8 adds its six bonuses in the order HP, MP, attack, defense, spirit, agility.
        const int32_t seeds[6] = {item->SeedHp,      item->SeedMp,     item->SeedAttack,
                                  item->SeedDefense, item->SeedSpirit, item->SeedAgility};
        for (int32_t k = 0; k < 6; ++k) target->ChangeParamBonus(k, seeds[k]);
        took = true;
      }
      break;
    default: break;
  }
  // The item is used up only when something took effect, and the count is then drawn again.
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
    for (int32_t k = 0; k < GmxMenuPartySize(); ++k) {
      TGmxgPlayerItem* h = GmxMenuMember(k);
      if (h && h->CanAct() && GmxHeroMayUseItem(*h, ItemInUse) && (!user || h->GetLevel() > user->GetLevel()))
        user = h;
    }
  } else {
    user = ChosenHero();
    // The chosen hero must still be able to use the skill, for example still have the MP;
    // otherwise the buzzer sounds.
    if (user && !user->CanUseSkill(SkillInUse)) user = nullptr;
  }
  if (!user) {
    GameSystem->PlaySystemSound(ssBuzzer);
    return;
  }
  // 2. on whom
  bool took = false;
  switch (skill->Scope) {
    // Scope 2 acts on the user, which for an item cast is the member picked above.
    case 2: took = ApplySkillInMenu(*user, *user); break;
    case 3:
      if (TGmxgPlayerItem* target = GmxMenuMember(TargetWindow.CursorIndex)) took = ApplySkillInMenu(*user, *target);
      break;
    case 4:
      for (int32_t k = 0; k < GmxMenuPartySize(); ++k)
        if (TGmxgPlayerItem* h = GmxMenuMember(k)) took |= ApplySkillInMenu(*user, *h);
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
        GameSystem->PlaySound(t->Sound);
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

// Used by the skills that leave the menu. It plays the skill's sound, then charges the item or the
// chosen hero's MP, with no check on whether the hero can still pay.
void TGmxMenuScene::PaySkill() {
  const TGmxSkillItem* skill = SkillRecord(SkillInUse);
  if (!skill) return;
  Sys().PlaySound(skill->Sound);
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
    // Teleport only opens the list; the cost is paid once a destination is chosen.
    case 1: OpenTeleportList(); break;
    case 2:
      PaySkill();
      LeaveFast();
      Teleports().GetEscapePoint().Execute();
      BackOnTheField();
      break;
    case 3:
      PaySkill();
      Sys().SetSwitch(skill->SwitchId, true);
      // Event pages are refreshed so the new switch value takes effect before the menu closes with
      // the normal fade.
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
    // Only the skill command needs a hero who can act; the other commands handle an empty slot
    // themselves.
    if (ChosenCommand == 2 && (!h || !h->CanAct())) {
      GameSystem->PlaySystemSound(ssBuzzer);
      return;
    }
    GameSystem->PlaySystemSound(ssDecide);
    // The command window regains input before the sub-screen opens, so coming back to the main
    // screen lands on the commands.
    StatusWindow.SetCursorShown(false);
    CommandWindow.SetInputActive(true);
    switch (ChosenCommand) {
      case 2: OpenSkillList(); break;
      case 3: OpenEquipment(); break;
      case 5: OpenStatus(); break;
      case 6:
        if (h) {
          int32_t front = 0;
          for (int32_t k = 0; k < GmxMenuPartySize(); ++k)
            if (TGmxgPlayerItem* m = GmxMenuMember(k); m && m->Row == 0) ++front;
          // Toggling is allowed only with more than one member in front; otherwise the hero is
          // moved to the front. After each press at least one member stands in front. For example,
          // with one front member pressing on that member keeps them there.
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
  // Read before the windows update. While the status window holds input, every key goes to
  // ChooseHero.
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
  // A row equal to the command count is the End Game row.
  if (row == CommandCount()) {
    GameSystem->PlaySystemSound(ssDecide);
    OpenEndWindow();
    return;
  }
  const int32_t kind = CommandKind(row);
  const bool party = GmxMenuPartySize() > 0;
  // A command whose condition fails breaks out to the buzzer. The hero-target commands instead
  // hand input to the status window, on its first member, and wait for ChooseHero.
  switch (kind) {
    case 1:
      if (!party) break;
      GameSystem->PlaySystemSound(ssDecide);
      OpenItemList();
      return;
    case 4:
      if (!Sys().SaveAllowed) break;
      GameSystem->PlaySystemSound(ssDecide);
      Leave();
      // This overwrites the field scene number that Leave set. Start reads and clears ReturnToMenu
      // when the menu opens again.
      GameSystem->SceneNumber = scSaveFile;
      if (TGmxSaveFileScene* save = SaveFileScene()) {
        save->SaveMode = 1;
        save->ReturnToMenu = 1;
      }
      return;
    case 7:
      if (GmxMenuPartySize() < 2) break;
      GameSystem->PlaySystemSound(ssDecide);
      OpenOrder();
      return;
    case 8:
      GameSystem->PlaySystemSound(ssDecide);
      GameSystem->BattleWaitMode = !GameSystem->BattleWaitMode;
      // The whole list is redrawn so the wait row shows its new label.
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
  const TGmxItemItem* item = GmxMenuItem(id);
  if (!item || !GamePartyInfo->IsItemUsable(id)) {
    GameSystem->PlaySystemSound(ssBuzzer);
    return;
  }
  ItemInUse = id;
  GameSystem->PlaySystemSound(ssDecide);
  // Normal skills go to target selection; the other kinds act at once through UseSpecialSkill.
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
      // Kind 10 is used up at once, sets its switch, refreshes event pages and closes the menu.
      GamePartyInfo->UseItem(id);
      Sys().SetSwitch(item->SwitchId, true);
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
  if (!h || !h->CanUseSkill(id)) {
    GameSystem->PlaySystemSound(ssBuzzer);
    return;
  }
  // Clearing ItemInUse makes the later steps charge MP, not an item.
  ItemInUse = 0;
  SkillInUse = id;
  GameSystem->PlaySystemSound(ssDecide);
  UseSpecialSkill();
}

void TGmxMenuScene::Update() {
  if (!Started) Start();
  // Keys are read once, for the sub-screens handled inline below.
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
      // The equipment window hides itself when done, which returns to the main screen.
      if (!EquipWindow.IsVisible()) ReturnToMain();
      break;
    case msEndGame:
      EndWindow.Update();
      // The first row ends the game: music fades over 400, the menu fades out fast and the host
      // resets the game. Any other choice, or cancel, goes back to the main screen.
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
      // The status window is hidden too, so ReturnToMain places it again in the new order.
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
    // Item and skill targets share one window, so either state draws it.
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
