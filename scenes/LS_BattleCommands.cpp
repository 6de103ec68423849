// The player's commands: the time gauges and the ready heroes, the party
// and hero command windows, and choosing a command's target, skill or item.
#include "scenes/LS_Battle.h"

#include <algorithm>
#include <cmath>

#include "data/DataBaseObj.h"
#include "data/GmxConstants.h"
#include "data/LD_Battle.h"
#include "data/LD_Ground.h"
#include "data/LD_Skill.h"
#include "data/LD_Vocabulary.h"
#include "data/RuntimeData.h"
#include "media/Chorus.h"
#include "media/MultiInput.h"
#include "platform/Keys.h"
#include "platform/SysUtils.h"
#include "scenes/GameMain.h"
#include "script/LGD_Scripter.h"
#include "script/ScriptCommands.h"
#include "data/LD_Animation.h"
#include "data/LD_Skill.h"
#include "world/GR_Animation.h"
#include "world/GR_SystemGraphic.h"
#include "world/LGD_Monster.h"
#include "world/LGD_PartyInfo.h"
#include "world/LGD_Player.h"
#include "world/LGD_Screen.h"
#include "world/LGD_System.h"

using namespace battle;

// Drives the player's side of a timed battle. UpdateGauges grows each eligible unit's gauge from
// its share of the summed agility; a hero whose gauge fills enters the four-slot ReadyQueue, while
// a monster whose gauge overflows is queued at once. A ready hero gets its command window through
// OpenActorCommand, and HeroCommandInput decides the command through DecideHeroCommand. That may
// run modal loops (RunChoice, used by the target, skill and item choices) that update frames
// themselves. SettleReadySlot then records the last target and hands the hero to QueueHeroAction,
// which appends to ActionQueue, frees the slot and empties the gauge. Layout() values 0, 1 and 2
// place the windows differently throughout, and SetCommandPhase keeps phEscaping once it is set.
void TGmxBattleScene::OpenPartyCommand() {
  // Trigger 3 events run with no battler before the party command appears.
  EventsPending = 1;
  RunBattleEvents(nullptr, 3);
  MessageBox.Hide();
  CommandWindow.SetCursorShown(false);
  StatusWindow.Place();
  const int layout = Layout();
  // Layout 0 shows the monster window without a cursor in place of a party command window; the
  // other layouts build the three-row party command window.
  if (layout == 0) {
    MonsterWindow.Place();
    MonsterWindow.SetCursorShown(false);
  } else {
    // In layout 1 the status window starts where the 76-pixel-wide party command window ends.
    if (layout == 1) StatusWindow.X = 76;
    const bool small = Small();
    PartyCommandWindow.Setup(0, small ? 172 : 160, 76, small ? 68 : 80, false);
    PartyCommandWindow.ItemCount = 3;
    PartyCommandWindow.Refresh();
    // Rows are 15 pixels apart on small screens (2, 17, 32) and 16 apart otherwise (8, 24, 40).
    const int ys[3] = {small ? 2 : 8, small ? 17 : 24, small ? 32 : 40};
    PartyCommandWindow.DrawText(8, ys[0], true, 0, Term(101));
    PartyCommandWindow.DrawText(8, ys[1], true, 0, Term(102));
    // The escape row is drawn by its own method so its colour follows CanEscapeFromPartyCommand.
    DrawPartyCommandEscape(ys[2]);
    PartyCommandWindow.SetInputActive(true);
  }
  SetCommandPhase(phPartyCommand);
}

void TGmxBattleScene::DrawPartyCommandEscape(int y) {
  // Colour 3 is used instead of 0 when escaping is not allowed from here.
  PartyCommandWindow.DrawText(8, y, true, CanEscapeFromPartyCommand() ? 0 : 3, Term(103));
}

// Writes outside slots 0 to 4 are ignored; the gauges only ever fill slots 0 to 3.
void TGmxBattleScene::SetReadyHero(int slot, int partyIndex) {
  if (slot >= 0 && slot < 5) ReadyQueue[static_cast<size_t>(slot)] = partyIndex;
}

// Moves every entry after slot forward one place and frees slot 3; slot 4 is untouched. Example:
// {2, 0, 1, -1} with slot 0 gives {0, 1, -1, -1}.
void TGmxBattleScene::DropReadySlot(int slot) {
  for (int j = slot; j < 3; ++j) ReadyQueue[static_cast<size_t>(j)] = ReadyQueue[static_cast<size_t>(j) + 1];
  ReadyQueue[3] = -1;
}

// Out-of-range slots read as -1, the same as an empty slot.
int TGmxBattleScene::GetReadyHero(int slot) const {
  return slot >= 0 && slot < 5 ? ReadyQueue[static_cast<size_t>(slot)] : -1;
}

void TGmxBattleScene::PartyShrank(int partyIndex) {
  // Heroes who are no longer members neither act nor wait to act.
  std::erase_if(ActionQueue, [](TGmxgUnitItem* b) { return b->IsHero() && PartyIndexOf(*b) < 0; });
  // A non-member's acting state returns to 0, so it no longer counts as acting.
  for (auto& [who, state] : FActing)
    if (who->IsHero() && PartyIndexOf(*who) < 0) state = 0;
  // A position the leaver held names nobody; the ones after it move up.
  auto follow = [partyIndex](int k) { return partyIndex < 0 || k < partyIndex ? k : k == partyIndex ? -1 : k - 1; };
  auto retarget = [&](TGmxgUnitItem& b) {
    if (b.Action.TargetKind == TGmxgUnitActItem::tkHero) b.Action.TargetIndex = follow(b.Action.TargetIndex);
  };
  for (int k = 0; k < PartySize(); ++k)
    if (TGmxgPlayerItem* h = Hero(k)) retarget(*h);
  // Monsters aiming at a hero are shifted too, so they keep their victim.
  for (int i = 0; i < TroopSize(); ++i) retarget(*Monster(i));
  if (LastTargetKind == TGmxgUnitActItem::tkHero) LastTargetIndex = follow(LastTargetIndex);
  // The current hero is cleared if they left; otherwise their index is recomputed from their new
  // position.
  if (CurrentHero && PartyIndexOf(*CurrentHero) < 0) CurrentHero = nullptr;
  CurrentHeroIndex = CurrentHero ? PartyIndexOf(*CurrentHero) : -1;
  // The cursors stay on a row of the party.
  for (TGmxBattleStatusWindow* w : {&StatusWindow, &AllyWindow}) {
    // Example: the leaver held row 1 and the cursor was on row 3, so it moves to row 2. It is then
    // clamped into the party, and the row count shrinks to the party size but never to zero.
    if (w->CursorIndex > partyIndex && partyIndex >= 0) --w->CursorIndex;
    w->CursorIndex = std::clamp(w->CursorIndex, 0, std::max(PartySize() - 1, 0));
    if (PartySize() > 0 && w->ItemCount > PartySize()) w->VisibleRows = w->ItemCount = PartySize();
  }
  StatusWindow.Place();
  // Layout 0 goes back to choosing a hero with the party command hidden; the other layouts only
  // put the status cursor back on the first row.
  if (Layout() == 0) {
    SetCommandPhase(phChooseHero);
    StatusWindow.SetCursorShown(false);
    PartyCommandWindow.Hide();
  } else {
    StatusWindow.SetCursor(0);
  }
}

void TGmxBattleScene::SetCommandPhase(uint8_t phase) {
  if (CommandPhase != phEscaping) CommandPhase = phase;
}

// Escaping from the party command works only before any turn is counted, and only after a first
// strike or with condition 1 or 3.
bool TGmxBattleScene::CanEscapeFromPartyCommand() const {
  return Setup.EscapeAllowed && PartyInfo().TurnCounter == 0 &&
         (Setup.FirstStrike || Setup.Condition == 1 || Setup.Condition == 3);
}

// A hero's escape command needs a condition from 0 to 3.
bool TGmxBattleScene::CanEscapeCommand() const {
  return Setup.EscapeAllowed && Setup.Condition >= 0 && Setup.Condition <= 3;
}

void TGmxBattleScene::BeginActorChoice() {
  PartyCommandWindow.SetInputActive(false);
  StatusWindow.SetCursorShown(false);
  // The cursor moves to the first ready hero, if there is one; a cursor of -1 is treated as row 0
  // below.
  if (GetReadyHero(0) >= 0) StatusWindow.CursorIndex = GetReadyHero(0);
  if (Layout() == 1) {
    TGmxgPlayerItem* h = Hero(std::max(0, StatusWindow.CursorIndex));
    OpenCommandWindow(h ? static_cast<int>(h->Id) : 0, 244, Small() ? 160 : 160);
    CommandWindow.SetCursorShown(false);
  }
  SetCommandPhase(phChooseHero);
}

// Blocks for nine frames, moving the windows 8 pixels a frame. With in set, the party command goes
// from -12 to -76, the status window from 64 to 0 and the command window from 308 to 244.
// Otherwise they end at 0, 76 and 320. Input pressed meanwhile is flushed.
void TGmxBattleScene::SlideWindows(bool in) {
  if (Layout() == 0) return;
  FHost.ResetFrameTiming();
  for (int i = 1; i <= 9; ++i) {
    const int n = in ? i : 9 - i;
    PartyCommandWindow.X = in ? -8 * n - 4 : -8 * n;
    StatusWindow.X = in ? -8 * n + 72 : -8 * n + 76;
    CommandWindow.X = in ? -8 * n + 316 : -8 * n + 320;
    UpdateFrame();
    FrameStep();
  }
  FHost.FlushInput();
}

void TGmxBattleScene::UpdateGauges() {
  // Nothing moves once the battle is decided, with no party, or while every hero is helpless.
  if (EndState != esFighting || PartySize() == 0) return;
  bool allHelpless = true;
  for (int k = 0; k < PartySize(); ++k)
    if (TGmxgPlayerItem* h = Hero(k); h && !h->IsHelpless()) allHelpless = false;
  if (allHelpless) return;
  StatusWindow.HighlightHero();
  if (BattleEvents().IsRunning() || !StatusWindow.IsOpenIdle()) return;
  const int layout = Layout();
  const TInputSnapshot in = FHost.Input();
  // Cancel while choosing a hero sets CancelRequest, and from then on gauges freeze outside the
  // party command phase.
  if (layout > 0 && CommandPhase == phChooseHero && (in.Pressed & ibCancel)) {
    StatusWindow.CancelRequest = 1;
    StatusWindow.SetCursorShown(false);
  }
  if (CommandPhase != phPartyCommand && StatusWindow.CancelRequest) return;
  // The sum covers present heroes and monsters, so every gauge rate depends on the whole field.
  int64_t sum = 0;
  for (int k = 0; k < PartySize(); ++k)
    if (TGmxgPlayerItem* h = Hero(k); h && h->Present) sum += h->GetAgility();
  for (int i = 0; i < TroopSize(); ++i)
    if (TGmxgMonsterItem* m = Monster(i); m->Present) sum += m->GetAgility();
  const bool animation = AnimationPlaying();
  const bool waitMode = Sys().BattleWaitMode;
  // Gauges stand still during the party command and while an animation plays. In wait mode they
  // move only while choosing a hero.
  const bool grows = CommandPhase != phPartyCommand && !animation && (!waitMode || CommandPhase == phChooseHero);
  // Filling takes about sum*100/(agility+1) updates. Example: sum 100 and agility 49 give div 200,
  // so each update adds BattleGaugeMax/200. A div of 0 fills the gauge at once.
  auto growth = [sum](const TGmxgUnitItem& b) -> int32_t {
    const int64_t div = sum * 100 / (int64_t(b.GetAgility()) + 1);
    return div > 0 ? static_cast<int32_t>(BattleGaugeMax / div) : BattleGaugeMax;
  };
  for (int k = 0; k < PartySize(); ++k) {
    TGmxgPlayerItem* h = Hero(k);
    if (!h || !h->CanAct() || ActingState(*h) != 0 || !grows) continue;
    h->Gauge += growth(*h);
    // The full gauge is clamped. The hero takes the first free slot of 0 to 3 unless already in
    // one. While the heroes' animation runs this is skipped and retried on a later update, when
    // growth overflows the clamped gauge again.
    if (h->Gauge > BattleGaugeMax) {
      h->Gauge = BattleGaugeMax;
      if (Heroes().Animation.Running()) continue;
      for (int s = 0; s < 4; ++s) {
        if (ReadyQueue[static_cast<size_t>(s)] == k) break;
        if (ReadyQueue[static_cast<size_t>(s)] == -1) {
          ReadyQueue[static_cast<size_t>(s)] = k;
          break;
        }
      }
    }
  }
  if (!animation)
    for (int i = 0; i < TroopSize(); ++i) {
      TGmxgMonsterItem* m = Monster(i);
      if (!m->IsAlive()) continue;
      // An overflowing monster acts at once: its gauge empties and it is queued. The break queues
      // at most one monster per update, and later monsters do not grow that update. While
      // BattleLive is false the monster keeps growing.
      if (m->Gauge > BattleGaugeMax && BattleLive) {
        m->Gauge = 0;
        SetActingState(*m, 1);
        LastHeroId = -1;
        QueueMonsterAction(i);
        break;
      }
      if (CommandPhase != phPartyCommand && ActingState(*m) == 0 && (!waitMode || CommandPhase == phChooseHero))
        m->Gauge += growth(*m);
    }
  if (CommandPhase != phChooseHero) return;
  // At most one slot whose hero can no longer act is dropped per update; slot 4 is cleared with
  // it.
  for (int s = 0; s < 4; ++s) {
    TGmxgPlayerItem* h = Hero(ReadyQueue[static_cast<size_t>(s)]);
    if (ReadyQueue[static_cast<size_t>(s)] >= 0 && (!h || !h->CanAct())) {
      DropReadySlot(s);
      ReadyQueue[4] = -1;
      break;
    }
  }
  if (layout > 0) {
    if (StatusWindow.InputActive) {
      // A hero returned by FirstAutoHero wins. Otherwise Decide picks the cursor's hero, but only
      // with a full gauge, which after clamping means exactly BattleGaugeMax.
      int chosen = StatusWindow.FirstAutoHero();
      if (chosen < 0 && (in.Pressed & ibDecide)) {
        TGmxgPlayerItem* h = Hero(StatusWindow.CursorIndex);
        if (h && h->Gauge > BattleGaugeMax - 1) {
          PlaySound(ssDecide);
          chosen = StatusWindow.CursorIndex;
        }
      }
      if (chosen >= 0) {
        StatusWindow.SetCursor(chosen);
        StatusWindow.SetCursorShown(false);
        CurrentHeroIndex = chosen;
        CurrentHero = Hero(chosen);
        OpenActorCommand(chosen);
        return;
      }
    }
    // With no ready hero the cursor is hidden. Otherwise the first ready hero gets the cursor when
    // the window is idle, and moving up or down refreshes the command preview.
    if (ReadyQueue[0] < 0) {
      StatusWindow.SetCursorShown(false);
    } else if (!StatusWindow.InputActive) {
      StatusWindow.CursorIndex = ReadyQueue[0];
      StatusWindow.SetInputActive(true);
      PreviewCommandWindow();
    } else if (StatusWindow.CursorIndex >= 0 && (in.Repeat & (ibUp | ibDown))) {
      PreviewCommandWindow();
    }
  } else {
    // Layout 0 has no hero cursor: the first ready hero's commands open by themselves.
    if (CommandWindow.InputActive) {
      SetCommandPhase(phHeroCommand);
    } else if (ReadyQueue[0] >= 0) {
      CurrentHeroIndex = ReadyQueue[0];
      CurrentHero = Hero(CurrentHeroIndex);
      OpenActorCommand(CurrentHeroIndex);
    }
  }
}

void TGmxBattleScene::PreviewCommandWindow() {
  TGmxgPlayerItem* h = Hero(std::max(0, StatusWindow.CursorIndex));
  const int layout = Layout();
  // x is 16, 244 or 0 for layouts 0, 1 and 2; y is 80 in layout 2 and 160 otherwise.
  OpenCommandWindow(h ? static_cast<int>(h->Id) : 0, layout == 0 ? 16 : layout == 1 ? 244 : 0, layout == 2 ? 80 : 160);
}

void TGmxBattleScene::OpenActorCommand(int partyIndex) {
  // The window is rebuilt only when not already taking input, so repeated calls keep its cursor.
  if (!CommandWindow.InputActive) {
    PartyCommandWindow.SetInputActive(false);
    StatusWindow.SetInputActive(false);
    const int layout = Layout();
    if (layout == 0) {
      StatusWindow.SetCursor(partyIndex);
      StatusWindow.SetCursorShown(true);
    }
    TGmxgPlayerItem* h = Hero(partyIndex);
    OpenCommandWindow(h ? static_cast<int>(h->Id) : 0, layout == 0 ? 28 : layout == 1 ? 244 : 0, layout == 2 ? 80 : 160);
    CommandWindow.SetInputActive(true);
  }
  SetCommandPhase(phHeroCommand);
}

// Small screens move the window down 12 pixels and make it 12 shorter.
void TGmxBattleScene::OpenCommandWindow(int heroId, int x, int y) {
  CommandWindow.Hide();
  CommandWindow.HeroId = heroId;
  if (Small())
    CommandWindow.Setup(x, y + 12, 76, 68, false);
  else
    CommandWindow.Setup(x, y, 76, 80, false);
  // Commands are counted up to the first id below 1, at most six. The extra row is the one
  // DecideHeroCommand treats as the row change.
  int count = 0;
  if (TGmxgPlayerItem* h = GmxHero(heroId))
    while (count < 6 && h->GetBattleCommand(count) >= 1) ++count;
  CommandWindow.ItemCount = count + 1;
  CommandWindow.Refresh();
}

void TGmxBattleScene::HeroCommandInput() {
  // The choice loops below run frames that update this window again.
  if (FChoosing) return;
  // Clears FChoosing on every return path, so the window takes input again after the nested loops
  // end.
  struct TGuard {
    bool& Flag;
    explicit TGuard(bool& f) : Flag(f) { Flag = true; }
    ~TGuard() { Flag = false; }
  } guard(FChoosing);
  TGmxgPlayerItem* hero = CurrentHero;
  if (!hero || !hero->CanAct()) {
    CommandWindow.SetCursorShown(false);
    SetCommandPhase(phChooseHero);
    return;
  }
  const int layout = Layout();
  const TInputSnapshot in = FHost.Input();
  THeroCommand command;
  // A hero acting by itself skips the menu and gets an automatic action, with no sound.
  if (CommandWindow.InputActive && ActsByItself(*hero)) {
    if (layout != 1) CommandWindow.Hide();
    hero->Action.Kind = akChooseAutomatically;
    command.Acted = command.Decided = true;
  } else if (in.Pressed & ibDecide) {
    command = DecideHeroCommand(*hero);
    if (command.Acted) PlaceWindowsAfterCommand(layout);
  } else if ((in.Pressed & ibCancel) && layout > 0) {
    CancelHeroCommand(layout);
    return;
  } else {
    return;
  }
  // A refused command (Acted false) leaves the ready queue alone. An accepted but undecided one
  // reaches SettleReadySlot, which reopens the menu.
  if (!command.Acted && !command.Decided) return;
  if (SettleReadySlot(*hero, command)) BeginActorChoice();
}

TGmxBattleScene::THeroCommand TGmxBattleScene::DecideHeroCommand(TGmxgPlayerItem& hero) {
  THeroCommand command;
  command.Acted = true;
  const int c = CommandWindow.CursorIndex;
  // The last row is always the row change.
  if (c >= CommandWindow.ItemCount - 1) {
    command.Decided = DecideRowCommand(hero);
    return command;
  }
  TGmxgUnitActItem& act = hero.Action;
  command.CommandId = hero.GetBattleCommand(c);
  // Without the battle database every command counts as kind 0. Kinds 3 and 5 decide at once with
  // basic kinds 2 and 6, kind 4 opens the item list, and any other kind opens the skill list
  // filtered by the command id.
  const int kind = DbBattle && command.CommandId >= 1 ? DbBattle->Commands.GetById(command.CommandId).Kind : 0;
  FBattleCommand = command.CommandId;
  switch (kind) {
    case 0:
      PlaySound(ssDecide);
      act.NewCommand(TGmxgUnitActItem::akBasic, 0);
      command.Decided = ChooseMonsterTarget();
      break;
    case 3:
      PlaySound(ssDecide);
      act.NewCommand(TGmxgUnitActItem::akBasic, 2);
      CommandWindow.SetCursorShown(false);
      command.Decided = true;
      break;
    case 4:
      PlaySound(ssDecide);
      act.Kind = TGmxgUnitActItem::akItem;
      CommandWindow.Hide();
      if (ChooseItem()) {
        act.BasicKind = 0;
        command.Decided = true;
      }
      break;
    case 5:
      if (CanEscapeCommand()) {
        PlaySound(ssDecide);
        act.NewCommand(TGmxgUnitActItem::akBasic, 6);
        hero.Pose = 15;
        CommandWindow.SetCursorShown(false);
        command.Decided = true;
      } else {
        PlaySound(ssBuzzer);
        // A refused escape clears Acted, so HeroCommandInput does nothing more.
        command.Acted = false;
      }
      break;
    default:
      PlaySound(ssDecide);
      CommandWindow.SetInputActive(false);
      act.NewCommand(TGmxgUnitActItem::akSkill, 7);
      CommandWindow.Hide();
      command.Decided = ChooseSkill(command.CommandId);
      break;
  }
  return command;
}

// Changing rows leaves at least one hero off the facing row.
bool TGmxBattleScene::DecideRowCommand(TGmxgPlayerItem& hero) {
  // Example: with two heroes on their facing row either may move; with only one, that hero is
  // refused with the buzzer.
  int onFacingRow = 0;
  for (int k = 0; k < PartySize(); ++k)
    if (TGmxgPlayerItem* h = Hero(k); h && h->Row == h->Facing) ++onFacingRow;
  if (onFacingRow < 2 && hero.Row == hero.Facing) {
    PlaySound(ssBuzzer);
    return false;
  }
  PlaySound(ssDecide);
  hero.Action.NewCommand(TGmxgUnitActItem::akBasic, 8);
  CommandWindow.SetCursorShown(false);
  return true;
}

void TGmxBattleScene::PlaceWindowsAfterCommand(int layout) {
  if (layout == 1) StatusWindow.Hide();
  StatusWindow.Place();
  if (layout > 0) StatusWindow.X = 0;
  if (layout == 0) {
    MonsterWindow.Place();
    MonsterWindow.SetCursorShown(false);
  }
}

void TGmxBattleScene::CancelHeroCommand(int layout) {
  PlaySound(ssCancel);
  // Layout 2 hides the command window; the other layouts keep it visible without a cursor.
  if (layout == 2)
    CommandWindow.Hide();
  else
    CommandWindow.SetCursorShown(false);
  SetCommandPhase(phChooseHero);
}

bool TGmxBattleScene::SettleReadySlot(TGmxgPlayerItem& hero, const THeroCommand& command) {
  int slot = -1;
  // Takes the last slot holding this hero.
  for (int s = 0; s < 4; ++s)
    if (Hero(ReadyQueue[static_cast<size_t>(s)]) == &hero) slot = s;
  // If the hero holds no slot, the queue is compacted to the entries for which Hero gives a hero,
  // padded with -1. The first of them becomes current, and true makes the caller restart the hero
  // choice.
  if (slot < 0) {
    std::array<int, 5> kept;
    kept.fill(-1);
    int n = 0;
    for (int s = 0; s < 4; ++s)
      if (Hero(ReadyQueue[static_cast<size_t>(s)])) kept[static_cast<size_t>(n++)] = ReadyQueue[static_cast<size_t>(s)];
    ReadyQueue = kept;
    CurrentHeroIndex = ReadyQueue[0];
    CurrentHero = Hero(CurrentHeroIndex);
    return true;
  }
  // InputActive is forced off so OpenActorCommand rebuilds the same hero's menu after a cancelled
  // target or list.
  if (!command.Decided) {
    CommandWindow.InputActive = false;
    OpenActorCommand(ReadyQueue[static_cast<size_t>(slot)]);
    return false;
  }
  // The last target is kept for the next command; PartyShrank keeps it aligned with the party.
  LastTargetKind = hero.Action.TargetKind;
  LastTargetIndex = hero.Action.TargetIndex;
  LastHeroId = static_cast<int>(hero.Id);
  hero.Motion.CurrentCommand = command.CommandId;
  QueueHeroAction(ReadyQueue[static_cast<size_t>(slot)]);
  return true;
}

void TGmxBattleScene::QueueHeroAction(int partyIndex) {
  TGmxgPlayerItem* h = Hero(partyIndex);
  if (!h) return;
  PartyInfo().CountTurn();
  h->IncTurn();
  const TGmxgUnitActItem& a = h->Action;
  // An action is queued if it has a target, chooses automatically, or is one of basic kinds 0, 2,
  // 6, 7 and 8. Otherwise the turn is still counted and the gauge still empties.
  const bool queued = a.TargetKind != 0 || a.Kind == akChooseAutomatically || a.BasicKind == 0 || a.BasicKind == 2 ||
                      a.BasicKind == 6 || a.BasicKind == 7 || a.BasicKind == 8;
  if (queued) {
    ActionQueue.push_back(h);
    // An automatic hero picks its concrete action as it enters the queue.
    if (a.Kind == akChooseAutomatically) h->ChooseAction();
  }
  CommandWindow.SetCursorShown(false);
  for (int s = 0; s < 4; ++s)
    if (ReadyQueue[static_cast<size_t>(s)] == partyIndex) {
      DropReadySlot(s);
      h->Gauge = 0;
      SetActingState(*h, 1);
      break;
    }
  BattleEvents().ClearPageFlags();
}

void TGmxBattleScene::QueueMonsterAction(int troopIndex) {
  TGmxgMonsterItem* m = Monster(troopIndex);
  if (!m) return;
  PartyInfo().CountTurn();
  m->IncTurn();
  // An absent monster still counts a turn but is not queued.
  if (m->Present) ActionQueue.push_back(m);
  if (!ActionQueue.empty()) ActionQueue.back()->ChooseAction();
  BattleEvents().ClearPageFlags();
}

// --- choosing the details of a command -------------------------------------------------------------

bool TGmxBattleScene::ChooseMonsterTarget() {
  MonsterWindow.Place();
  if (Layout() == 1) {
    StatusWindow.X = 0;
    PreviewCommandWindow();
  }
  FHost.ResetFrameTiming();
  TargetSelection = 1;
  MonsterWindow.SetInputActive(true);
  // Decide is accepted only while the monster window has a selection.
  const bool decided = RunChoice([&] { return MonsterWindow.SelectedIndex() >= 0; });
  TargetSelection = 0;
  if (decided) {
    PlaySound(ssDecide);
    if (CurrentHero) {
      CurrentHero->Action.TargetKind = TGmxgUnitActItem::tkMonster;
      CurrentHero->Action.TargetIndex = MonsterWindow.SelectedIndex();
    }
  } else {
    StatusWindow.Hide();
    MonsterWindow.SetCursorShown(false);
  }
  FHost.FlushInput();
  MonsterWindow.Hide();
  return decided;
}

bool TGmxBattleScene::ChooseHeroTarget() {
  FHost.ResetFrameTiming();
  AllyWindow.Place();
  if (Layout() > 0) AllyWindow.X = 0;
  if (Layout() == 1) PreviewCommandWindow();
  AllyWindow.SetInputActive(true);
  // Every Decide is accepted, and the cursor row becomes the target.
  const bool decided = RunChoice([] { return true; });
  if (decided) {
    PlaySound(ssDecide);
    if (CurrentHero) {
      CurrentHero->Action.TargetKind = TGmxgUnitActItem::tkHero;
      CurrentHero->Action.TargetIndex = AllyWindow.CursorIndex;
    }
  }
  AllyWindow.Hide();
  FHost.FlushInput();
  return decided;
}

bool TGmxBattleScene::RunChoice(const std::function<bool()>& decide) {
  bool decided = false;
  // Repeats while ModalFrame returns true; the frame function returns false on an accepted Decide
  // or on Cancel. A Decide refused by decide keeps the loop running, and Decide is checked before
  // Cancel.
  while (ModalFrame([&] {
    UpdateFrame();
    const TInputSnapshot in = FHost.Input();
    if ((in.Pressed & ibDecide) && decide()) {
      decided = true;
      return false;
    }
    if (in.Pressed & ibCancel) {
      PlaySound(ssCancel);
      return false;
    }
    return true;
  })) {
  }
  return decided;
}

bool TGmxBattleScene::ChooseSkillTarget(int32_t skill) {
  if (!DbSkill || !CurrentHero) return false;
  const TGmxSkillItem& s = DbSkill->GetById(skill);
  TGmxgUnitActItem& act = CurrentHero->Action;
  // Skills that are not normal need no target and count as decided.
  if (!s.IsNormal()) {
    act.TargetKind = TGmxgUnitActItem::tkNone;
    return true;
  }
  // Layouts above 0 hide the skill list before the target is chosen; layout 0 hides it after.
  if (Layout() > 0) SkillWindow.Hide();
  bool decided = false;
  switch (s.Scope) {
    case 0: decided = ChooseMonsterTarget(); break;
    case 1: act.TargetKind = TGmxgUnitActItem::tkAllMonsters; decided = true; break;
    case 2:
      act.TargetKind = TGmxgUnitActItem::tkHero;
      act.TargetIndex = CurrentHeroIndex;
      decided = true;
      break;
    case 3: decided = ChooseHeroTarget(); break;
    case 4: act.TargetKind = TGmxgUnitActItem::tkAllHeroes; decided = true; break;
    // Any other scope refuses the skill.
    default: decided = false; break;
  }
  if (Layout() == 0) SkillWindow.Hide();
  return decided;
}

bool TGmxBattleScene::ChooseFromList(TGmxWindow& list, const TListChoice& c) {
  list.SetInputActive(true);
  const bool decided = RunChoice([&] {
    const int32_t id = c.Pick();
    // A missing id or an unusable choice buzzes and keeps the list open.
    if (id <= 0 || !c.Usable(id)) {
      PlaySound(ssBuzzer);
      return false;
    }
    PlaySound(ssDecide);
    list.SetInputActive(false);
    if (c.Target(id)) return true;
    // The target was cancelled: back to the list.
    CommandWindow.Hide();
    c.Reopen();
    list.SetInputActive(true);
    return false;
  });
  list.Hide();
  FHost.FlushInput();
  return decided;
}

bool TGmxBattleScene::ChooseSkill(int32_t commandId) {
  if (!CurrentHero) return false;
  MessageBox.Hide();
  StatusWindow.Hide();
  MonsterWindow.Hide();
  TGmxgPlayerItem& hero = *CurrentHero;
  auto open = [&] {
    SkillWindow.Open(static_cast<int>(hero.Id), commandId);
    if (hero.Action.ListSkillId > 0) SkillWindow.ReturnTo(hero.Action.ListSkillId, hero.Action.ListTopRow);
  };
  open();
  // The top row and the skill picked are kept in the hero's action, so reopening returns to the
  // same place.
  return ChooseFromList(SkillWindow, {[&] {
                                        hero.Action.ListTopRow = SkillWindow.TopRow;
                                        hero.Action.ListSkillId = SkillWindow.SelectedSkill();
                                        return hero.Action.SkillId = hero.Action.ListSkillId;
                                      },
                                      [&](int32_t skill) { return hero.CanUseSkill(skill); },
                                      [&](int32_t skill) { return ChooseSkillTarget(skill); }, open});
}

bool TGmxBattleScene::ChooseItemTarget(int32_t item) {
  // Without the item database, or without a hero, the item counts as decided with no target.
  if (!DbItem || !CurrentHero) return true;
  const TGmxItemItem& it = DbItem->GetById(item);
  if (Layout() > 0) ItemWindow.Hide();
  bool decided = true;
  // Kind 6 targets the whole party or one chosen hero; kinds 1 to 5 and 9 follow the targeting of
  // the item's skill. Any other kind needs no target.
  if (it.Kind == 6) {
    if (it.WholeParty) {
      CurrentHero->Action.TargetKind = TGmxgUnitActItem::tkAllHeroes;
    } else {
      decided = ChooseHeroTarget();
    }
  } else if ((it.Kind >= 1 && it.Kind <= 5) || it.Kind == 9) {
    decided = ChooseSkillTarget(it.SkillId);
  }
  if (Layout() == 0) ItemWindow.Hide();
  return decided;
}

bool TGmxBattleScene::ChooseItem() {
  if (!CurrentHero) return false;
  MessageBox.Hide();
  TGmxgPlayerItem& hero = *CurrentHero;
  hero.BuildBattleItemList();
  // Layout 2 keeps the status window visible during the item list.
  if (Layout() <= 1) StatusWindow.Hide();
  MonsterWindow.Hide();
  auto open = [&] { ItemWindow.Open(static_cast<int>(hero.Id)); };
  open();
  // The item cursor is kept on the scene and shared by all heroes; it is restored only when beyond
  // the first row.
  if (ItemCursor > 0) {
    ItemWindow.SetTopRow(ItemTopRow);
    ItemWindow.SetCursor(ItemCursor);
  }
  return ChooseFromList(ItemWindow, {[&] {
                                       ItemTopRow = ItemWindow.TopRow;
                                       ItemCursor = ItemWindow.CursorIndex;
                                       return hero.Action.ItemId = ItemWindow.SelectedItem();
                                     },
                                     [&](int32_t item) { return hero.CanUseItem(item) && ItemWindow.SelectedUsable(); },
                                     [&](int32_t item) { return ChooseItemTarget(item); }, open});
}
