/*
 * Runs a battle from its Setup: Start prepares the troop, the party, texts, animations and the
 * escape chance, then each Update advances one frame and acts by the current CommandPhase, and
 * Draw paints backdrop, battlers, animations, popups and windows. Per-unit acting states, the
 * action queue and the pending victory or defeat countdown are shared between UpdateFrame,
 * ExecuteNextAction and CheckBattleEnd. Battle events run modally inside RunBattleEvents, and the
 * waits (WaitFrames, messages) spin BattleFrame, so the whole scene keeps animating during them.
 * EndBattle always leaves by throwing EGmxBattleEnd, which Update catches to unwind whatever modal
 * loop was running.
 */
#include "scenes/LS_Battle.h"

#include <algorithm>
#include <cmath>

#include "data/DataBaseObj.h"
#include "data/GmxConstants.h"
#include "data/LD_Battle.h"
#include "data/LD_Ground.h"
#include "data/LD_MonGroup.h"
#include "data/LD_Monster.h"
#include "data/LD_Skill.h"
#include "data/LD_Vocabulary.h"
#include "data/RuntimeData.h"
#include "media/Chorus.h"
#include "media/MultiInput.h"
#include "platform/Keys.h"
#include "platform/SysUtils.h"
#include "scenes/GameMain.h"
#include "scenes/GameMessage.h"
#include "scenes/LS_Field.h"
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
#include "world/Wired.h"

// Set only by the first scene constructed (while it is null) and cleared by that scene's
// destructor.
TGmxBattleScene* BattleScene = nullptr;

namespace battle {

// An empty string when the vocabulary database is absent; Start tests for empty to skip the
// opening message.
std::string Term(int id) { return DbVocabulary ? DbVocabulary->Term(id) : std::string(); }

int PartySize() { return PartyInfo().MemberCount; }

// Out-of-range indices give null instead of reaching into the member list, so callers loop on
// PartySize and still test the pointer.
TGmxgPlayerItem* Hero(int partyIndex) {
  const TGmxgPartyInfo& party = PartyInfo();
  if (partyIndex < 0 || partyIndex >= party.MemberCount) return nullptr;
  return GmxHero(party.GetMember(partyIndex));
}

int TroopSize() { return Troop().Count(); }

// Same bounds check for the troop; the pointer is to the element held by the troop itself.
TGmxgMonsterItem* Monster(int index) {
  TGmxgMonster& troop = Troop();
  if (index < 0 || index >= troop.Count()) return nullptr;
  return &troop.GetByIndex(index);
}

// Linear search by address; -1 for a unit that is not in the party, such as any monster.
int PartyIndexOf(const TGmxgUnitItem& b) {
  for (int i = 0; i < PartySize(); ++i)
    if (Hero(i) == &b) return i;
  return -1;
}

int TroopIndexOf(const TGmxgUnitItem& b) {
  for (int i = 0; i < TroopSize(); ++i)
    if (Monster(i) == &b) return i;
  return -1;
}

void PlaySound(int n) { Sys().PlaySystemSound(n); }

// Any one of the three flags is enough for the hero to act without a command.
bool ActsByItself(const TGmxgPlayerItem& h) {
  return h.Motion.BattleAuto || h.HasRestriction2() || h.HasRestriction3();
}

}  // namespace battle

using namespace battle;

namespace {

// Integer mean of the agility over a side, 0 taken as 1.
template <typename Get>
int32_t AverageAgility(int count, Get get) {
  // Summed in 64 bits so many large agilities cannot overflow; a null unit adds nothing but still
  // counts in the divisor. Example: agilities 10 and 20 plus a null slot give 30 / 3 = 10.
  int64_t sum = 0;
  for (int i = 0; i < count; ++i)
    if (TGmxgUnitItem* b = get(i)) sum += b->GetAgility();
  const int64_t avg = count > 0 ? sum / count : 0;
  // An empty side or a non-positive mean gives 1, and a mean above INT32_MAX is capped there.
  return avg <= 0 ? 1 : static_cast<int32_t>(std::min<int64_t>(avg, INT32_MAX));
}

// The running screen's tint and flash on a background sheet (its palette is
// built again only when they change).
void ApplyScreenTone(TNimbusSheet& sheet) {
  // Tint channels and saturation are clamped to 0..200 and the flash level to 0..31; the flash
  // colour itself goes through unclamped.
  const TGmxgScreen& fx = ScreenEffects();
  sheet.Color1.SetAll(Clamp(fx.GetTintRed(), 0, 200), Clamp(fx.GetTintGreen(), 0, 200), Clamp(fx.GetTintBlue(), 0, 200),
                      Clamp(fx.GetTintSaturation(), 0, 200), fx.FlashRed, fx.FlashGreen, fx.FlashBlue,
                      Clamp(fx.GetFlashLevel(), 0, 31), true);
}

}  // namespace

// --- the scene ------------------------------------------------------------------------------------

TGmxBattleScene::TGmxBattleScene(TGmxSceneHost& host)
    : TGmxScene(host),
      StatusWindow(host, *this, true),
      PartyCommandWindow(host),
      SkillWindow(host),
      ItemWindow(host),
      MonsterWindow(host),
      MessageBox(host),
      CommandWindow(host, *this),
      AllyWindow(host, *this, false) {
  // The layers stand still with the screen, not with the map.
  for (TGmxgPanorama& layer : Layers) layer.MapScroll = nullptr;
  // A second scene constructed while one is registered stays unregistered, and its control and
  // action objects are not reachable globally.
  if (!BattleScene) {
    BattleScene = this;
    GameBattleControl = &FControl;
    GameBattleActions = &FActions;
  }
  Reset();
}

// Unregisters only the pointers that still refer to this scene, so destroying an unregistered
// scene leaves the registered one intact.
TGmxBattleScene::~TGmxBattleScene() {
  if (BattleScene == this) BattleScene = nullptr;
  if (GameBattleControl == &FControl) GameBattleControl = nullptr;
  if (GameBattleActions == &FActions) GameBattleActions = nullptr;
}

void TGmxBattleScene::TControl::MakeEscapeSure(bool holdMonsters) {
  // With the chance at 100 the roll in RollPartyEscape compares against 100; holdMonsters also
  // sets BattleLive to 0.
  FScene.EscapeChance = 100;
  if (holdMonsters) FScene.BattleLive = 0;
}

void TGmxBattleScene::TControl::ChangeBackground(const std::string& name) {
  // Clearing the terrain id makes TwoLayerBackground false, so the named single backdrop is loaded
  // at once.
  FScene.Setup.BackdropName = name;
  FScene.Setup.TerrainId = 0;
  FScene.LoadBackground();
}

int32_t TGmxBattleScene::TControl::ChosenTarget() const {
  // -1 whenever no target is being chosen, whatever the monster window's cursor shows.
  return FScene.TargetSelection ? FScene.MonsterWindow.SelectedIndex() : -1;
}

int32_t TGmxBattleScene::TControl::CurrentHeroId() const {
  return FScene.CurrentHero ? static_cast<int32_t>(FScene.CurrentHero->Id) : 0;
}

// A database value outside 0..2 falls to the nearest valid layout.
int TGmxBattleScene::Layout() const { return std::clamp(DbBattle->Layout, 0, 2); }
bool TGmxBattleScene::Small() const { return DbBattle->SmallWindows != 0; }

void TGmxBattleScene::HideAllWindows() {
  StatusWindow.Hide();
  PartyCommandWindow.Hide();
  CommandWindow.Hide();
  SkillWindow.Hide();
  ItemWindow.Hide();
  AllyWindow.Hide();
  MonsterWindow.Hide();
  MessageBox.Hide();
}

void TGmxBattleScene::Reset() {
  // Battle state first, then the background; Load reloads the background only if its key differs
  // from the one dropped here.
  ClearBattle();
  DropBackground();
}

void TGmxBattleScene::DropBackground() {
  Backdrop.FreeBuffer();
  for (TGmxgPanorama& layer : Layers) {
    layer.Clear();
    layer.Sheet.FreeBuffer();
  }
  // Forgetting the key forces the next Load to call LoadBackground.
  FLoadedBackdrop.reset();
}

void TGmxBattleScene::ClearBattle() {
  TGmxScene::Reset();
  ReadyQueue.fill(-1);
  // Layout 0 switches translucent windows off in the battle database record itself, not in a copy.
  if (DbBattle && DbBattle->Layout == 0) DbBattle->TranslucentWindows = 0;
  Started = 0;
  CommandPhase = phPartyCommand;
  HideAllWindows();
  StatusWindow.CancelRequest = 0;
  StatusWindow.LastHighlighted = -1;
  CurrentHeroIndex = -1;
  CurrentHero = nullptr;
  MessageLine = 0;
  ItemTopRow = ItemCursor = 0;
  EscapeChance = 0;
  ActionQueue.clear();
  FActing.clear();
  EndState = esFighting;
  Countdown = 0;
  DefeatPending = VictoryPending = 0;
  TargetSelection = 0;
  LastTargetKind = 0;
  LastTargetIndex = -1;
  LastHeroId = 0;
  EventsPending = 0;
  // Every battle starts live; MakeEscapeSure(true) is what sets it to 0.
  BattleLive = 1;
  Paused = 0;
  Heroes().StopAnimation();
  Troop().ClearTroop();
  BattleEvents().Clear();
}

// Units are matched by address; a unit never given a state reads as 0.
int TGmxBattleScene::ActingState(const TGmxgUnitItem& b) const {
  for (const auto& [who, state] : FActing)
    if (who == &b) return state;
  return 0;
}

// Updates the existing entry in place, so each unit appears at most once; otherwise appends a new
// pair.
void TGmxBattleScene::SetActingState(TGmxgUnitItem& b, int state) {
  for (auto& [who, s] : FActing)
    if (who == &b) {
      s = state;
      return;
    }
  FActing.emplace_back(&b, state);
}

bool TGmxBattleScene::AnimationPlaying() const {
  return Heroes().Animation.Running() || Troop().Animation.Running();
}

// Only state 2 counts, and only on the asked side (heroes or monsters).
bool TGmxBattleScene::AnyActing(bool heroes) const {
  for (const auto& [who, state] : FActing)
    if (state == 2 && who->IsHero() == heroes) return true;
  return false;
}

// The chance is 150 minus the rounded troop/party agility ratio in percent, clamped to 0..100.
// Examples: troop 50, party 100 gives 150 - 50 = 100; equal averages give 50; troop 200, party 100
// gives -50, clamped to 0. Averages below 1 count as 1.
int32_t TGmxBattleScene::ComputeEscapeChance(int32_t troopAverage, int32_t partyAverage) {
  const double r = static_cast<double>(std::max(1, troopAverage)) / std::max(1, partyAverage) * 100.0;
  const double rounded = std::nearbyint(r);
  return static_cast<int32_t>(std::clamp(150.0 - rounded, 0.0, 100.0));
}

void TGmxBattleScene::Load() {
  // The background loads only when the key changed; sprites, text glyphs and animations are
  // prepared on every call.
  if (FLoadedBackdrop != BackdropKey()) LoadBackground();
  for (TGmxgPlayerItem* h : GmxPartyHeroes()) h->MakeBattleSprites();
  PrepareTexts();
  PrepareAnimations();
}

void TGmxBattleScene::Start() {
  ClearBattle();
  Started = 1;
  Load();
  // Conditions 2 and 4 cancel a first strike before the troop and heroes are set up with it.
  if (Setup.Condition == 2 || Setup.Condition == 4) Setup.FirstStrike = 0;
  Troop().SetupTroop(Setup.TroopId, Setup);
  // The troop's setup may alter the condition, so it is read back before the heroes use it.
  Setup.Condition = Troop().Setup.Condition;  // the troop may change it
  Heroes().SetupBattle(Setup);
  PartyInfo().ResetTurnCount();
  Heroes().ResetTurns();
  Troop().ResetTurns();
  ScreenEffects().StopFlash();
  EscapeChance = ComputeEscapeChance(AverageAgility(TroopSize(), [](int i) -> TGmxgUnitItem* { return Monster(i); }),
                                     AverageAgility(PartySize(), [](int i) -> TGmxgUnitItem* { return Hero(i); }));
  ShowScreen(Sys().GetTransition(4));
  // Term 38 is shown for 10 to 80 frames only when it is non-empty.
  if (!Term(38).empty()) {
    MessageBox.Open();
    MessageBox.SetLine(0, Term(38));
    WaitFrames(10, 80);
    MessageBox.Hide();
  }
  // Conditions 1 and 3, or a first strike under condition 0, show Term 2; any other positive
  // condition only waits the same 30 to 70 frames.
  if (Setup.Condition == 1 || Setup.Condition == 3 || (Setup.FirstStrike && Setup.Condition == 0)) {
    MessageBox.Open();
    MessageBox.SetLine(0, Term(2));
    WaitFrames(30, 70);
  } else if (Setup.Condition > 0) {
    WaitFrames(30, 70);
  }
  // Hidden on every path before facings are set and the party command opens.
  MessageBox.Hide();
  Heroes().UpdateFacing(Setup.Condition);
  Troop().UpdateFacing();
  OpenPartyCommand();
}

void TGmxBattleScene::PrepareAnimations() {
  if (!DbAnimation) return;
  // A monster's plain attack always plays the first animation over the party.
  if (const TGmxAnimationItem* a = DbAnimation->Find(1)) Heroes().Animation.Graphic().SetAnimation(a, false, false);
  // The troop's animation is preloaded with the first hero's hand animation, when the party has a
  // first hero and that animation exists.
  if (const TGmxgPlayerItem* lead = Hero(0))
    if (const TGmxAnimationItem* a = DbAnimation->Find(lead->HandAnimation()))
      Troop().Animation.Graphic().SetAnimation(a, false, false);
}

// Asks the system graphic to prepare every string the battle may draw: digits and signs, all
// terms, condition and command names, heroes with their skills, the troop's monsters with their
// drops, and the party's items.
void TGmxBattleScene::PrepareTexts() {
  TGmxSystemGraphic& graphic = GameSystemGraphic();
  const auto prepare = [&graphic](std::string_view text) { graphic.PrepareText(text); };
  prepare("0123456789/-+%:. ");
  if (DbVocabulary)
    for (int32_t id = 1; id <= TGmxVocabulary::MaxTermId; ++id) prepare(DbVocabulary->Term(id));
  if (DbStatus)
    for (int32_t i = 0; i < DbStatus->Count(); ++i) prepare(DbStatus->Items(i)->Name);
  if (DbBattle)
    for (int32_t i = 0; i < DbBattle->Commands.Count(); ++i) prepare(DbBattle->Commands.Items(i)->Name);
  for (int k = 0; k < PartySize(); ++k)
    if (TGmxgPlayerItem* h = Hero(k)) {
      prepare(h->GetName());
      if (DbSkill)
        for (int32_t id : h->GetSkills())
          if (const TGmxSkillItem* s = DbSkill->Find(id)) prepare(s->Name);
    }
  // The troop is not set up yet: its monsters as the database places them.
  if (const TGmxMonGroupItem* troop = DbMonGroup && DbMonster ? DbMonGroup->Find(Setup.TroopId) : nullptr)
    for (int32_t i = 0; i < troop->Members.Count(); ++i)
      if (const TGmxMonsterItem* m = DbMonster->Find(troop->Members.Items(i)->MonsterId)) {
        prepare(m->Name);
        // A drop is prepared only with an item database and a positive drop id.
        if (const TGmxItemItem* drop = DbItem && m->DropItem > 0 ? DbItem->Find(m->DropItem) : nullptr)
          prepare(drop->Name);
      }
  if (DbItem)
    for (int32_t pos = 0; pos < PartyInfo().ItemCount; ++pos)
      if (const TGmxItemItem* it = DbItem->Find(PartyInfo().GetItemIdAt(pos))) prepare(it->Name);
}

bool TGmxBattleScene::TwoLayerBackground() const {
  // Two layers only for a positive terrain id whose ground entry has backdrop kind 1; every other
  // case uses the single backdrop picture.
  const TGmxGroundItem* t = Setup.TerrainId > 0 && DbGround ? DbGround->Find(Setup.TerrainId) : nullptr;
  return t && t->BackdropKind == 1;
}

void TGmxBattleScene::LoadBackground() {
  DropBackground();
  // The key is recorded before loading, so a load that fails is not retried on the next Load.
  FLoadedBackdrop = BackdropKey();
  if (TwoLayerBackground()) {
    const TGmxGroundItem& t = DbGround->GetById(Setup.TerrainId);
    auto load = [](TGmxgPanorama& layer, const std::string& name, bool loopX, bool loopY, int32_t sx, int32_t sy) {
      // Scrolling on each axis is enabled exactly when that axis has a non-zero speed.
      layer.Setup(name, true, loopX, loopY, sx != 0, sy != 0, false, false, false, false, sx, sy, 20, 15);
      try {
        layer.LoadImage();
      } catch (const Exception&) {
        layer.Sheet.FreeBuffer();  // a missing layer draws nothing
      }
    };
    load(Layers[0], t.Layer1, t.Layer1LoopX, t.Layer1LoopY, t.Layer1SpeedX, t.Layer1SpeedY);
    // Without a shown second layer, Layers[1] stays as DropBackground cleared it and Draw skips it
    // for its zero width.
    if (t.Layer2Shown) load(Layers[1], t.Layer2, t.Layer2LoopX, t.Layer2LoopY, t.Layer2SpeedX, t.Layer2SpeedY);
    return;
  }
  Backdrop.Transparent = true;
  Backdrop.AutoSize = true;
  // No name leaves the backdrop freed, so Draw paints no background.
  if (Setup.BackdropName.empty()) return;
  const std::string file = FindPicture(Setup.BackdropName, "Backdrop");
  if (!file.empty()) Backdrop.LoadFromFile(file, false);
}

void TGmxBattleScene::BattleFrame() {
  // One modal frame of UpdateFrame; the waits and message loops call this to keep the battle
  // animating.
  ModalFrame([this] {
    UpdateFrame();
    return true;
  });
}

void TGmxBattleScene::Update() {
  // EndBattle and RunBattleEvents throw EGmxBattleEnd; catching it here ends the frame quietly
  // after the battle ended or the game is over.
  try {
    if (!Started) Start();
    UpdateFrame();
    const TInputSnapshot in = FHost.Input();
    switch (CommandPhase) {
      case phPartyCommand:
        // In layout 0 the party command is skipped on any frame without a Decide press, going
        // straight to choosing actors.
        if (Layout() == 0 && !(in.Pressed & ibDecide)) {
          // Layout 0 needs no party command, but a press still decides one.
          CurrentHeroIndex = -1;
          SlideWindows(true);
          BeginActorChoice();
        } else if (in.Pressed & ibDecide) {
          const int c = PartyCommandWindow.CursorIndex;
          // Cursor 0 gives each hero back its own AutoBattle setting, cursor 1 forces auto for
          // all; any other entry is the escape.
          if (c == 0 || c == 1) {
            PlaySound(ssDecide);
            for (int k = 0; k < PartySize(); ++k)
              if (TGmxgPlayerItem* h = Hero(k)) h->Motion.BattleAuto = c == 1 ? 1 : h->AutoBattle;
            // Heroes who join later act by this choice too.
            Troop().Setup.AutoBattle = c == 1;
            CurrentHeroIndex = -1;
            SlideWindows(true);
            BeginActorChoice();
          } else if (CanEscapeFromPartyCommand()) {
            PlaySound(ssDecide);
            EscapeParty();
          } else {
            PlaySound(ssBuzzer);
          }
        }
        break;
      case phChooseHero:
        // Cancel returns to the party command only in layouts 1 and 2; in layout 0 the request is
        // not acted on and actions keep running.
        if (StatusWindow.CancelRequest && Layout() > 0) {
          PlaySound(ssCancel);
          DrawPartyCommandEscape(Small() ? 32 : 40);
          StatusWindow.SetCursorShown(false);
          if (Layout() == 2) CommandWindow.Hide();
          SlideWindows(false);
          PartyCommandWindow.SetInputActive(true);
          SetCommandPhase(phPartyCommand);
          StatusWindow.CancelRequest = 0;
        } else {
          ExecuteNextAction();
        }
        break;
      case phHeroCommand: ExecuteNextAction(); break;
      case phEscaping: FinishEscape(); break;
      default: break;
    }
  } catch (const EGmxBattleEnd&) {
  }
}

void TGmxBattleScene::UpdateFrame() {
  ScreenEffects().Update();
  // The heroes' motions before the animations: an animation a swing starts
  // takes its first step, and sets its flash, on the frame it starts.
  UpdateHeroes();
  Heroes().Update();
  Troop().Update();
  TGmxgBattleScripter& events = BattleEvents();
  // Taken before the phase checks; a waiting scripter also keeps the message boxes still below.
  const bool scripterBusy = events.IsWaiting() || events.WaitingForMessage;
  if (EndState == esFighting) {
    bool stop = false;
    // While defeat counts down, only the status window's frame counter advances: windows,
    // messages, events, layers and timers are all skipped.
    if (DefeatPending) {
      if (--Countdown <= 0) Defeat();
      ++StatusWindow.FrameCounter;
      return;  // nothing else may change the outcome meanwhile
    }
    // Victory counts down the same 60 frames, freezing the windows meanwhile but still running
    // messages, events and layers; at zero Victory shows the rewards.
    if (VictoryPending) {
      if (--Countdown > 0)
        stop = true;
      else
        Victory();
    }
    if (!stop) {
      CheckBattleEnd();
      // Windows stand still while the scripter is busy, the message window is open and idle, or
      // WaitFrames has paused input on Cancel.
      const bool messageIdle = MessageWindow && MessageWindow->IsOpenIdle();
      if (!scripterBusy && !messageIdle && !Paused) {
        MonsterWindow.RefreshList();
        MonsterWindow.Update();
        CommandWindow.Update();
        StatusWindow.Update();
        PartyCommandWindow.Update();
        SkillWindow.Update();
        ItemWindow.Update();
        AllyWindow.Update();
      }
    }
  } else if (EndState == esVictoryShown) {
    StatusWindow.Update();
  }
  if (!events.IsWaiting()) {
    MessageBox.Update();
    if (MessageWindow) MessageWindow->Update();
  }
  // Pending battle events resume only when neither side's animation is playing.
  if (EventsPending && !AnimationPlaying()) RunEventStep();
  for (TGmxgPanorama& layer : Layers) layer.Update();
  if (TestPlayKeyHeld(plat::VK_F9)) RunDebugScene();
  TGmxgPartyInfo& party = PartyInfo();
  // Example: timer 1 running in battle reaches 0 this frame, so its flag was read as true before
  // UpdateTimers cleared it, and the battle aborts.
  if (EndState == esFighting && (party.Timer1InBattle || party.Timer2InBattle)) {
    // A timer that runs out stops and drops its flags: look at them first.
    const bool first = party.Timer1InBattle, second = party.Timer2InBattle;
    party.UpdateTimers();
    if ((first && party.GetTimer1Seconds() == 0) || (second && party.GetTimer2Seconds() == 0))
      EndBattle(brAbort);
  }
}

void TGmxBattleScene::RunDebugScene() {
  // Runs the debug scene modally until it changes the scene number itself, then the battle
  // continues.
  TGmxScene* debug = SceneByNumber(scDebug);
  if (!debug) return;
  Sys().SceneNumber = scDebug;
  while (Sys().SceneNumber == scDebug)
    debug->ModalFrame([debug] {
      debug->Update();
      return true;
    });
}

void TGmxBattleScene::UpdateHeroes() {
  // One frame description shared by all heroes: events running, victory shown, or party running
  // away.
  TGmxgBattleFrame frame;
  frame.EventsRunning = BattleEvents().IsRunning();
  frame.Victory = EndState == esVictoryShown;
  frame.Running = CommandPhase == phEscaping;
  for (int k = 0; k < PartySize(); ++k) {
    TGmxgPlayerItem* h = Hero(k);
    if (!h) continue;
    h->UpdateBattler(frame);
    // A hero marked acting (state 2) is set back to 0 as soon as its action motion ends.
    if (!h->InActionMotion() && ActingState(*h) == 2) SetActingState(*h, 0);
  }
}

void TGmxBattleScene::RunEventStep() {
  if (!BattleEvents().Run()) EventsPending = 0;
}

void TGmxBattleScene::ExecuteNextAction() {
  // Nothing starts while an outcome is pending or the queue is empty.
  if (VictoryPending || DefeatPending || ActionQueue.empty()) return;
  TGmxgUnitItem* b = ActionQueue.front();
  RunBattleEvents(b, 1);
  // Events with trigger 1 may change the queue, so the action goes on only if the same unit is
  // still at its front.
  if (ActionQueue.empty() || ActionQueue.front() != b) return;
  // A false result leaves the unit at the front, so the action is tried again next frame.
  if (!PerformAction(*b)) return;
  if (b->IsMonster()) RunBattleEvents(b, 2);
  // The action is cleared afterwards except for basic kind 2, which stays set.
  if (!(b->Action.Kind == TGmxgUnitActItem::akBasic && b->Action.BasicKind == 2)) b->Action.Kind = TGmxgUnitActItem::akNone;
  if (b->IsMonster()) {
    SetActingState(*b, 0);
    EventsPending = 1;
  }
  // Removed only if it is still first, since the action or its events may have changed the queue.
  if (!ActionQueue.empty() && ActionQueue.front() == b) ActionQueue.erase(ActionQueue.begin());
  CheckBattleEnd();
}

void TGmxBattleScene::RunBattleEvents(TGmxgUnitItem* battler, int trigger) {
  TGmxgBattleScripter& events = BattleEvents();
  // Trigger 2 events wait while a message is open and idle or the scripter is waiting.
  if (trigger == 2 && (MessageBox.IsOpenIdle() || (MessageWindow && MessageWindow->IsOpenIdle()) ||
                       events.IsWaiting() || events.WaitingForMessage))
    return;
  CheckBattleEnd();
  // Runs matching event pages one after another until none applies; the guard bounds pages that
  // keep their condition met.
  for (int guard = 0; guard < 10000; ++guard) {
    while (events.IsRunning())
      ModalFrame([this, &events] {
        UpdateFrame();
        return events.IsRunning();
      });
    // A game over reached inside the events unwinds the whole battle through Update's catch.
    if (Sys().SceneNumber == scGameOver) throw EGmxBattleEnd{};
    CheckBattleEnd();
    if (!events.IsPageConditionMet(Setup.TroopId, trigger, battler)) break;
    EventsPending = 1;
  }
}

// Decides the pending outcome; called after each action and event step and each frame while not
// frozen.
void TGmxBattleScene::CheckBattleEnd() {
  bool anyPresent = false, allHelpless = true;
  for (int k = 0; k < PartySize(); ++k)
    if (TGmxgPlayerItem* h = Hero(k)) {
      if (h->Present) anyPresent = true;
      if (!h->IsHelpless()) allHelpless = false;  // every member counts, present or not
    }
  // No hero present ends the battle as an escape; EndBattle throws, so nothing below runs.
  if (!anyPresent) EndBattle(brEscape);
  DefeatPending = allHelpless;
  if (DefeatPending) {
    // The 60-frame countdown starts only when none is running, so repeated checks do not restart
    // it.
    if (Countdown <= 0) Countdown = 60;
    return;
  }
  // Victory is looked at only when defeat is not pending; a revived monster clears VictoryPending
  // again.
  bool anyAlive = false;
  for (int i = 0; i < TroopSize(); ++i)
    if (Monster(i)->IsAlive()) anyAlive = true;
  const bool wasPending = VictoryPending;
  VictoryPending = !anyAlive;
  // The countdown and the monster window's placement happen only on the frame victory first
  // becomes pending.
  if (VictoryPending && !wasPending) {
    Countdown = 60;
    MonsterWindow.Place();
  }
}

void TGmxBattleScene::Victory() {
  EndState = esVictoryShown;
  Sys().PlayMusic(Sys().GetMusic(muVictory), false);
  WaitFrames(30, 30);
  MessageBox.Hide();
  // Rewards of every present monster summed in 64 bits, then capped at INT32_MAX before use.
  int64_t exp = 0, gold = 0;
  std::vector<int32_t> drops;
  for (int i = 0; i < TroopSize(); ++i) {
    TGmxgMonsterItem* m = Monster(i);
    if (!m->Present) continue;
    exp += m->GetExpReward();
    gold += m->GetMoneyReward();
    // A monster with a positive drop item adds that item when its drop chance is at least the
    // random draw.
    if (m->GetDropItem() > 0 && m->GetDropChance() >= Random(100)) drops.push_back(m->GetDropItem());
  }
  const int32_t e = static_cast<int32_t>(std::min<int64_t>(exp, INT32_MAX));
  const int32_t g = static_cast<int32_t>(std::min<int64_t>(gold, INT32_MAX));
  if (MessagePool) {
    MessagePool->Clear();
    MessagePool->Add(Term(5) + "\\|");
    if (e > 0) MessagePool->Add(std::to_string(e) + "\x01" + Term(7) + "\\.");
    if (g > 0) MessagePool->Add(Term(8) + "\x01" + std::to_string(g) + Term(95) + Term(9) + "\\.");
    for (int32_t item : drops)
      MessagePool->Add((DbItem ? DbItem->GetById(item).Name : std::string()) + Term(10) + "\\.");
  }
  ShowPooledMessages();
  // Experience goes only to heroes with Hp above 0; their messages are shown in a second pass.
  for (int k = 0; k < PartySize(); ++k)
    if (TGmxgPlayerItem* h = Hero(k); h && h->Hp > 0) h->AddExp(e, true);
  if (MessagePool)
    for (std::string& line : Heroes().TakeMessages()) MessagePool->Add(std::move(line));
  // Gold and items are given only after the reward messages have been shown.
  PartyInfo().GainGold(g);
  for (int32_t item : drops) PartyInfo().GainItem(item, 1);
  ShowPooledMessages();
  EndBattle(brVictory);
}

// Plays the game-over music, shows Term 6 until the message window starts closing (at most 100000
// frames), then ends as a defeat.
void TGmxBattleScene::Defeat() {
  EndState = esDefeatShown;
  Sys().PlayMusic(Sys().GetMusic(muGameOver), false);
  WaitFrames(60, 60);
  MessageBox.Hide();
  if (MessageWindow) {
    MessageWindow->Reset();
    MessageWindow->AddLine(Term(6));
    for (int i = 0; i < 100000 && MessageWindow->IsVisible() && MessageWindow->ClosingStage == 0; ++i) {
      BattleFrame();
    }
    MessageWindow->Hide();
  }
  EndBattle(brDefeat);
}

// Shows the pooled lines page by page, each page waiting until the message window closes or 100000
// frames pass.
void TGmxBattleScene::ShowPooledMessages() {
  MessageLine = 0;
  if (!MessagePool || !MessageWindow) return;
  while (MessagePool->Count() >= 1) {
    Sys().FaceShown = 0;
    MessageWindow->Reset();
    while (MessagePool->Count() > 0 && MessageWindow->LineCount() == 0) {
      std::string line = MessagePool->Pop();
      // An empty line ends the page; it was still popped, so a page left empty is skipped and the
      // pool keeps shrinking.
      if (line.empty()) break;
      MessageWindow->AddLine(line);
    }
    if (MessageWindow->LineCount() == 0) continue;
    for (int i = 0; i < 100000 && MessageWindow->IsVisible() && MessageWindow->ClosingStage == 0; ++i) {
      BattleFrame();
    }
  }
  MessageWindow->Hide();
}

// Heroes that are not helpless take pose 16; the escaping phase makes the next Update call
// FinishEscape.
void TGmxBattleScene::EscapeParty() {
  Sys().PlaySound(Sys().GetSound(ssEscape));
  SetCommandPhase(phEscaping);
  for (int k = 0; k < PartySize(); ++k)
    if (TGmxgPlayerItem* h = Hero(k); h && !h->IsHelpless()) h->Pose = 16;
}

void TGmxBattleScene::FinishEscape() {
  for (int k = 0; k < PartySize(); ++k)
    if (TGmxgPlayerItem* h = Hero(k)) h->Action.Kind = TGmxgUnitActItem::akNone;
  PlaySound(ssEscape);
  WaitFrames(10, 30);
  EndBattle(brEscape);
}

void TGmxBattleScene::RollPartyEscape() {
  // A first strike always escapes; otherwise a draw under EscapeChance succeeds.
  if (Random(100) < EscapeChance || Setup.FirstStrike) {
    for (int k = 0; k < PartySize(); ++k)
      if (TGmxgPlayerItem* h = Hero(k)) h->Action.Kind = TGmxgUnitActItem::akNone;
    EscapeParty();
    return;
  }
  MessageBox.Open();
  MessageBox.SetLine(0, Term(4));
  WaitFrames(10, 30);
  MessageBox.Hide();
  // Each failure raises the chance by 10, so 50 becomes 60 for the next try.
  EscapeChance += 10;
}

void TGmxBattleScene::EndBattle(int result) {
  // The callback is moved out and cleared before it is called, so it runs once per battle even if
  // EndBattle is reached again.
  if (Setup.ResultTarget) {
    auto target = std::move(Setup.ResultTarget);
    Setup.ResultTarget = nullptr;
    target(static_cast<uint8_t>(result));
  }
  for (int i = 0; i < Heroes().Count(); ++i) Heroes().GetByIndex(i).EndBattle();
  // These setup flags are copied before Reset and read afterwards.
  const bool eventBattle = Setup.EventBattle != 0, defeatAllowed = Setup.DefeatAllowed != 0;
  const bool onBlack = Setup.StartedOnBlack != 0;
  const uint8_t erase = Sys().GetTransition(5);
  // Transition 20 erases nothing.
  if (erase != 20) EraseScreen(erase);  // 20: no transition at all
  Reset();
  EndState = esEnded;
  ScreenEffects().StopFlash();
  // A battle test always leaves for the game-over scene after 30 frames.
  if (IsBattleTest) {
    WaitFrames(30, 30);
    Sys().SceneNumber = scGameOver;
    throw EGmxBattleEnd{};
  }
  // A defeat goes to game over unless defeat is allowed, or it is not an event battle and the
  // database lets defeat continue.
  if (result == brDefeat && !defeatAllowed && (eventBattle || !(DbBattle && DbBattle->DefeatContinues))) {
    Sys().SceneNumber = scGameOver;
    throw EGmxBattleEnd{};
  }
  TGmxgPartyInfo& party = PartyInfo();
  party.CountBattle();
  if (result == brVictory) party.CountVictory();
  if (result == brEscape) party.CountEscape();
  if (result == brDefeat) party.CountDefeat();
  if (FieldScene) FieldScene->RefreshEvents();
  Sys().SceneNumber = scField;
  RemoveBattleOnlyArmourConditions();
  // An ordinary defeat may move the party to the database's defeat place and always calls its
  // common event.
  if (result == brDefeat && !eventBattle && DbBattle) {
    if (DbBattle->DefeatMoves && FieldScene) {
      FieldScene->RequestTeleport(DbBattle->DefeatMap, DbBattle->DefeatX, DbBattle->DefeatY, DbBattle->DefeatDirection);
      FieldScene->ProcessTeleport();
    }
    MainInterpreter().CallCommonEvent(DbBattle->DefeatCommonEvent);
  }
  // The field music from before the battle plays again without fading in.
  TGmxMusic music;
  music.Assign(Sys().Musics[TGmxgSystem::mBeforeBattle]);
  music.FadeIn = 0;
  Sys().PlayMusic(music, false);
  if (FieldScene) {
    if (!onBlack) FieldScene->ShowScreen(Sys().GetTransition(6));
    FieldScene->Started = 1;
  }
  // Every path out of EndBattle throws, ending the current frame's work in Update.
  throw EGmxBattleEnd{};
}

// Drops conditions given by equipped armour whose Chunk68 is 1, from slots 1 to 4, except
// conditions marked Persists.
void TGmxBattleScene::RemoveBattleOnlyArmourConditions() {
  if (!DbItem || !DbStatus) return;
  for (int k = 0; k < PartySize(); ++k) {
    TGmxgPlayerItem* h = Hero(k);
    if (!h) continue;
    for (int slot = 1; slot <= 4; ++slot) {
      const int32_t id = h->GetEquipment(slot);
      if (id <= 0) continue;
      const TGmxItemItem& item = DbItem->GetById(id);
      if (!item.IsArmour() || item.Chunk68 != 1) continue;
      for (int32_t c = 1; c <= GmxConditionCount(); ++c)
        if (item.GetConditionFlag(c) && !DbStatus->GetById(c).Persists) h->RemoveCondition(c);
    }
  }
}

// Runs from minimum to maximum frames: after minimum frames, holding Decide or Shift ends the
// wait. Example: WaitFrames(10, 80) lasts 10 frames at least and 80 at most. Holding Cancel
// afterwards pauses the windows for up to 100000 frames, and input is flushed at the end.
void TGmxBattleScene::WaitFrames(int minimum, int maximum) {
  Paused = 0;
  FHost.ResetFrameTiming();
  for (int i = 0; i < maximum; ++i) {
    BattleFrame();
    const uint32_t held = FHost.Input().Held;
    if (i + 1 >= minimum && (held & (ibDecide | ibShift))) break;
  }
  for (int i = 0; i < 100000 && (FHost.Input().Held & ibCancel); ++i) {
    Paused = 1;
    BattleFrame();
  }
  Paused = 0;
  FHost.FlushInput();
}

void TGmxBattleScene::Draw() {
  TNimbusBoard& screen = FHost.Screen();
  screen.Clear();
  TGmxgScreen& fx = ScreenEffects();
  const int sx = fx.ShakeX, sy = fx.ShakeY;
  if (Backdrop.Width() > 0) ApplyScreenTone(Backdrop);
  if (TwoLayerBackground()) {
    for (TGmxgPanorama& layer : Layers) {
      if (layer.Sheet.Width() <= 0) continue;
      ApplyScreenTone(layer.Sheet);
      // Sixteen rows of 21 cells starting 16 pixels above and left, moved by the shake modulo 16
      // so the tiling stays seamless.
      for (int row = 0; row < 16; ++row) layer.DrawRow(screen, -16 + sx % 16, -16 + 16 * row + sy % 16, 21, 0, 0);
    }
  } else if (Backdrop.Width() > 0) {
    // The single backdrop is drawn 320 pixels wide at its full height, moved by the shake.
    screen.DrawSheet(sx, sy, Backdrop, Bounds(0, 0, 320, Backdrop.Height()));
  }
  FOrder.clear();
  // Only visible monsters enter the order; every party member does.
  for (int i = 0; i < TroopSize(); ++i)
    if (Monster(i)->IsVisible()) FOrder.push_back({i, Monster(i)->GetSortY(), 0, i});
  for (int k = 0; k < PartySize(); ++k)
    if (TGmxgPlayerItem* h = Hero(k)) FOrder.push_back({static_cast<int>(h->Id), h->GetFootY(), 1, k});
  // Sorted by Y so lower battlers are drawn over higher ones; equal Y puts the larger Index first.
  std::sort(FOrder.begin(), FOrder.end(), [](const TOrderEntry& a, const TOrderEntry& b) {
    return a.Y != b.Y ? a.Y < b.Y : a.Index > b.Index;
  });
  for (const TOrderEntry& o : FOrder) {
    if (o.Kind == 0)
      Monster(o.Slot)->Draw(screen, sx, sy);
    else if (TGmxgPlayerItem* h = Hero(o.Slot))
      h->DrawBattler(screen, sx, sy);
  }
  DrawAnimations(screen);
  TGmxSystemGraphic& graphic = GameSystemGraphic();
  for (const TOrderEntry& o : FOrder) {
    TGmxgUnitItem* b = o.Kind == 0 ? static_cast<TGmxgUnitItem*>(Monster(o.Slot)) : Hero(o.Slot);
    // The offset is the screen's shake, as the battlers have: the popup adds X and Y itself.
    if (b) b->DrawPopup(screen, graphic, sx, sy);
  }
  fx.DrawWeather(screen);
  StatusWindow.Draw();
  PartyCommandWindow.Draw();
  SkillWindow.Draw();
  ItemWindow.Draw();
  AllyWindow.Draw();
  MonsterWindow.Draw();
  const TGmxgPlayerItem* underCursor = Hero(StatusWindow.CursorIndex);
  // In layout 2 the command window is hidden while the hero under the status cursor is on auto.
  if (!(Layout() == 2 && underCursor && underCursor->Motion.BattleAuto))
    CommandWindow.Draw();
  if (!(TargetSelection && MonsterWindow.HasConditions())) MessageBox.Draw();
  if (MessageWindow) MessageWindow->Draw();
  if (TargetSelection) {
    MonsterWindow.DrawStates();
    // The target cursor sits at the horizontal centre of the chosen monster's sheet.
    if (TGmxgMonsterItem* m = Monster(MonsterWindow.SelectedIndex()))
      graphic.DrawTargetCursor(screen, m->X + m->Sheet().Width() / 2, m->Y, MonsterWindow.FrameCounter);
  }
  const TGmxgPartyInfo& party = PartyInfo();
  if (party.Timer1InBattle && party.Timer1Shown) graphic.DrawTime(screen, 4, 140, party.Timer1Frames);
  if (party.Timer2InBattle && party.Timer2Shown) graphic.DrawTime(screen, 276, 140, party.Timer2Frames);
  if (DbSystem && DbSystem->ShowFrame == 1) graphic.DrawFrame(screen);
}

namespace {
// Whole screen either by its target or by the animation's Chunk9 being 1.
bool WholeScreen(TGmxgBattleAnimation& a) {
  const TGmxAnimationItem* r = a.Graphic().Animation();
  return a.Target() == TGmxgBattleAnimation::WholeScreen || (r && r->Chunk9 == 1);
}
bool LargeCells(TGmxgBattleAnimation& a) {
  const TGmxAnimationItem* r = a.Graphic().Animation();
  return r && r->Chunk3 != 0;
}
}  // namespace

// Relies on Draw having filled FOrder this frame, so it must be called after the battlers are
// sorted.
void TGmxBattleScene::DrawAnimations(TNimbusBoard& screen) {
  if (Troop().Animation.Running()) {
    TGmxgBattleAnimation& a = Troop().Animation;
    const int frame = a.Frame();
    // A whole-screen animation is drawn once at 160,80, not over each battler.
    if (WholeScreen(a))
      a.Graphic().DrawFrame(screen, 160, 80, frame, LargeCells(a));
    else if (a.Target() != TGmxgBattleAnimation::AllTargets) {
      if (TGmxgMonsterItem* m = Monster(a.Target())) m->DrawAnimation(screen, a.Graphic(), frame);
    } else {
      // Over the monsters drawn this frame: not the hidden nor those already gone.
      for (const TOrderEntry& o : FOrder)
        if (o.Kind == 0) Monster(o.Slot)->DrawAnimation(screen, a.Graphic(), frame);
    }
  }
  // The party's animation is drawn over one hero by index or, for all targets, over every member.
  if (Heroes().Animation.Running()) {
    TGmxgBattleAnimation& a = Heroes().Animation;
    const int frame = a.Frame();
    if (WholeScreen(a))
      a.Graphic().DrawFrame(screen, 160, 80, frame, LargeCells(a));
    else
      for (int k = 0; k < PartySize(); ++k)
        if (TGmxgPlayerItem* h = Hero(k); h && (a.Target() == TGmxgBattleAnimation::AllTargets || a.Target() == k))
          h->DrawAnimation(screen, a.Graphic(), frame);
  }
}
