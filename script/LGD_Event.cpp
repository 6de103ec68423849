/*
 * Runs the map's events: each TGmxgEventItem finds its definition in the map file, picks the last
 * page whose conditions hold and takes that page's look and movement. Each frame it moves by the
 * page's move type, checks touch triggers and runs a parallel script. TGmxgEvent is a view over
 * the running map's event list, and its RefreshPages chooses pages again only for events whose
 * conditions read something that changed. The link objects let other code create events, ask about
 * interpreters and report map changes, and AttachScriptState creates the script singletons and
 * hands them to the save data.
 */
#include "script/LGD_Event.h"

#include "data/DataBaseObj.h"
#include "data/GmxConstants.h"
#include "data/LD_CommonEvent.h"
#include "data/LD_Map.h"
#include "platform/SysUtils.h"
#include "script/LGD_CommonEvent.h"
#include "script/ScriptCommands.h"
#include "world/LGD_Map.h"
#include "world/LGD_Party.h"
#include "world/LGD_PartyInfo.h"
#include "world/LGD_System.h"
#include "world/SaveData.h"

namespace {
// Page move types as stored in a page's MoveType.
enum : uint8_t { mvFixed = 0, mvRandom = 1, mvUpDown = 2, mvLeftRight = 3, mvToward = 4, mvAway = 5, mvRoute = 6 };
// Step offsets by direction 0..7, y growing downwards: up, right, down, left, then up-right,
// down-right, down-left, up-left.
constexpr int32_t kDx[8] = {0, 1, 0, -1, 1, 1, -1, -1};
constexpr int32_t kDy[8] = {-1, 0, 1, 0, -1, 1, 1, -1};

bool MainInterpreterRunning() { return MainInterpreter().IsRunning(); }
}  // namespace

TGmxgEventItem::TGmxgEventItem(int32_t id) {
  SetId(id);
  TGmxgEventItem::Clear();
}

void TGmxgEventItem::Link() {
  FDefinition = MapFile ? MapFile->Events.Find(Id) : nullptr;
  // The running map's page inputs are told the events changed, since page choice reads through the
  // definition.
  if (TGmxgPageInputs* inputs = RunningPageInputs()) inputs->EventsChanged();
}

void TGmxgEventItem::Clear() {
  TGmxgCharacter::Clear();
  Link();
  FPage = nullptr;
  MapId = Party().MapId;
  X = FDefinition ? FDefinition->X : 0;
  Y = FDefinition ? FDefinition->Y : 0;
  // Chooses the page after the position is taken from the definition.
  RefreshPage();
}

void TGmxgEventItem::DescribeField(TCatalogFields& f) {
  TGmxgCharacter::DescribeField(f);
  f.DescribeByte(101, StartRequest, 0);
  f.DescribeInt(102, PageRouteIndex, 0);
  f.DescribeByte(103, StartedBy, 0);
  f.DescribeRecord(108, Interpreter);
}

void TGmxgEventItem::LoadFromStream(TMemoryStream& stream) {
  // Clear chooses the page; the same page chosen again after the chunks
  // keeps what they restored (position, route, the parallel script).
  TGmxgCharacter::LoadFromStream(stream);
  Link();
  RefreshPage();
}

void TGmxgEventItem::AfterLoad(TMemoryStream& stream) {
  TGmxgCharacter::AfterLoad(stream);
  // A negative route index from a save is brought back to 0 while a page is active.
  if (FPage && PageRouteIndex < 0) PageRouteIndex = 0;
}

// Operators 0..5 are ==, >=, <=, >, <, !=, and any other never holds; e.g. op 1 with a 5 and b 3
// holds.
bool TGmxgEventItem::CompareValue(int32_t op, int32_t a, int32_t b) {
  switch (op) {
    case 0: return a == b;
    case 1: return a >= b;
    case 2: return a <= b;
    case 3: return a > b;
    case 4: return a < b;
    case 5: return a != b;
    default: return false;
  }
}

bool TGmxgEventItem::ConditionsHold(const TGmxEventCondition& c) {
  // A page with no condition flags always holds.
  if (!c.Flags) return true;
  // Without the system or party info the related conditions fail, except the variable test, which
  // compares 0.
  const TGmxgSystem* s = GameSystem;
  const TGmxgPartyInfo* p = GamePartyInfo;
  if ((c.Flags & TGmxEventCondition::cfSwitchA) && !(s && s->GetSwitch(c.SwitchA))) return false;
  if ((c.Flags & TGmxEventCondition::cfSwitchB) && !(s && s->GetSwitch(c.SwitchB))) return false;
  if ((c.Flags & TGmxEventCondition::cfVariable) && !CompareValue(c.Compare, s ? s->GetVariable(c.Variable) : 0, c.Value))
    return false;
  if ((c.Flags & TGmxEventCondition::cfItem) && !(p && p->GetItemCount(c.Item) > 0)) return false;
  if ((c.Flags & TGmxEventCondition::cfHero) && !(p && p->IsMember(c.Hero))) return false;
  // Timer conditions hold while the timer is at or below the set seconds; e.g. a limit of 30 holds
  // at 30 and fails at 31.
  if ((c.Flags & TGmxEventCondition::cfTimer1) && !(p && p->GetTimer1Seconds() <= c.Timer1)) return false;
  if ((c.Flags & TGmxEventCondition::cfTimer2) && !(p && p->GetTimer2Seconds() <= c.Timer2)) return false;
  return true;
}

void TGmxgEventItem::RefreshPage() {
  TGmxEventPageItem* candidate = nullptr;
  if (FDefinition) {
    // Pages are tried from last to first, so the highest-numbered page whose conditions hold wins.
    for (int32_t i = FDefinition->Pages.Count() - 1; i >= 0 && !candidate; --i) {
      TGmxEventPageItem* page = FDefinition->Pages.Items(i);
      if (ConditionsHold(page->Condition)) candidate = page;
    }
  }
  // With no page the event drops any start request, becomes through and is skipped by Draw.
  if (!candidate) {
    StartRequest = 0;
    Suspended = 0;
    FPage = nullptr;
    SetThrough(1);
    return;
  }
  // Staying on the same page keeps its movement and script state as they are.
  if (candidate == FPage) return;
  const TGmxEventPageItem* previous = FPage;
  FPage = candidate;
  TakePage(*candidate, previous);
}

void TGmxgEventItem::TakePage(TGmxEventPageItem& page, const TGmxEventPageItem* previous) {
  StartRequest = 0;
  Suspended = 0;
  SetSpriteName(page.SpriteName);
  SpriteIndex = page.SpriteIndex;
  // The page's direction is taken only when not moving and the direction or frame differs from the
  // previous page's, so a page with the same pose keeps the current facing.
  if (!IsMoving() && (!previous || page.Direction != previous->Direction || page.Frame != previous->Frame))
    Direction = Facing = page.Direction;
  if (page.AnimationType == 4 || page.AnimationType == 5) AnimFrame = page.Frame;
  Transparency = page.SemiTransparent ? 3 : 0;
  Frequency = page.MoveFrequency;
  SetLayer(page.Layer);
  NoOverlap = page.NoOverlap;
  AnimType = page.AnimationType;
  // Animation types 2, 3 and 4 lock facing to the page's direction.
  FacingLocked = AnimType == 2 || AnimType == 3 || AnimType == 4;
  if (FacingLocked) Facing = page.Direction;
  Speed = page.MoveSpeed;
  const int32_t wait = MaxStopFor(Frequency);
  // Random movement waits 3/5 to 6/5 of the stop time, e.g. 18, 24, 30 or 36 for a wait of 30;
  // route movement waits half.
  if (page.MoveType == mvRandom) MaxStopCount = (Random(4) + 3) * wait / 5;
  else if (page.MoveType == mvRoute) MaxStopCount = wait / 2;
  else MaxStopCount = wait;
  // The route restarts only when the new page's route differs.
  if (!previous || !page.Route.Equals(previous->Route)) PageRouteIndex = 0;
  SetThrough(ThroughByRoute);
  Interpreter.RequestClear();
}

bool TGmxgEventItem::RequestStart() {
  // Refuses when inactive, already requested, pageless or when the script is one line or less.
  if (!Active || StartRequest || !FPage || FPage->Script.Count() <= 1) return false;
  StartRequest = 1;
  Suspended = 1;
  const int32_t t = FPage->Trigger;
  // Triggers up to event touch turn the event to face the party; only Facing keeps the turn while
  // Direction is restored, so movement goes on.
  if (t <= etEventTouch && !FacingLocked && FPage->AnimationType != 5) {
    const uint8_t direction = Direction;
    TurnToward(Party().X, Party().Y);
    Facing = Direction;
    Direction = direction;
  }
  return true;
}

bool TGmxgEventItem::Start(bool byKey) {
  bool made = RequestStart();
  // StartedBy is written even when the request is refused.
  StartedBy = byKey ? 1 : 0;
  return made;
}

void TGmxgEventItem::CheckTouchHere() {
  if (MainInterpreterRunning()) return;
  const TGmxgParty& party = Party();
  if (party.X == X && party.Y == Y && Layer() != 1 && GetTrigger() == etEventTouch && !party.RouteOverriding) {
    StopCount = 0;
    Start(false);
  }
}

void TGmxgEventItem::CheckTouchAhead() {
  // A direction above 7 has no step offsets and cannot touch.
  if (MainInterpreterRunning() || Direction > 7) return;
  const TGmxgMap& map = RunningMap();
  const int32_t x = map.StepX(X, kDx[Direction]), y = map.StepY(Y, kDy[Direction]);
  // Only layer 1 events touch the tile they face.
  if (Party().X == x && Party().Y == y && Layer() == 1 && GetTrigger() == etEventTouch) {
    StopCount = 0;
    Start(false);
  }
}

void TGmxgEventItem::Move(int32_t direction) {
  const bool wasMoving = IsMoving();
  TGmxgCharacter::Move(direction);
  // A step that did not start checks whether the party stands ahead.
  if (!wasMoving && !IsMoving()) CheckTouchAhead();
}

void TGmxgEventItem::UpdateSelf() {
  if (!FPage) return;
  // A forced route runs first and can remove the page, so FPage is checked again.
  if (RouteOverriding) ExecuteMoveRoute(Route, RouteIndex, true);
  if (!FPage) return;
  if (FPage->Trigger == etAutoStart) {
    Start(false);
  }
  if (IsMoving()) return;
  CheckTouchHere();
  // Own movement waits for the stop count to reach its limit and is skipped for fixed, suspended
  // or route-forced events.
  if (!FPage || Suspended || RouteOverriding || FPage->MoveType == mvFixed || StopCount < MaxStopCount) return;
  if (MainInterpreterRunning() && !Sys().EventsMoveDuringMessages) return;
  // Saved so a failed step can restore the old direction and facing.
  const uint8_t direction = Direction, facing = Facing;
  const int32_t wait = MaxStopFor(Frequency);
  switch (FPage->MoveType) {
    case mvRandom: {
      // Random(10): 0-1 turn left, 2-3 right, 4 around, 5-7 keep straight, 8-9 rest for a random
      // stop count without stepping.
      const int r = Random(10);
      if (r <= 1) TurnLeft();
      else if (r <= 3) TurnRight();
      else if (r == 4) TurnAround();
      else if (r >= 8) {
        StopCount = Random(MaxStopCount);
        return;
      }
      TGmxgEventItem::Move(Direction);
      break;
    }
    case mvUpDown:
    case mvLeftRight: {
      if (FPage->MoveType == mvUpDown && Direction != 0 && Direction != 2) Direction = 2;
      if (FPage->MoveType == mvLeftRight && Direction != 1 && Direction != 3) Direction = 1;
      TGmxgEventItem::Move(Direction);
      // Blocked for 20 frames beyond the stop time, the event turns around and tries the other
      // way.
      if (!IsMoving() && StopCount >= wait + 20) {
        TurnAround();
        TGmxgEventItem::Move(Direction);
      }
      break;
    }
    case mvToward:
    case mvAway: {
      // Off screen the event wanders; on screen 1 in 10 turns randomly, 1 in 10 keeps its
      // direction and the rest follow or flee the party.
      if (!IsOnScreen()) {
        TurnRandom();
      } else {
        const int r = Random(10);
        if (r == 0) TurnRandom();
        else if (r >= 2) FPage->MoveType == mvToward ? TurnTowardParty() : TurnAwayFromParty();
      }
      TGmxgEventItem::Move(Direction);
      break;
    }
    case mvRoute:
      // Route movement keeps its own timing and returns before the stop-count handling.
      ExecuteMoveRoute(FPage->Route, PageRouteIndex, false);
      return;
    default:
      return;
  }
  if (!IsMoving()) {
    // A failed step resets the stop count once a start is requested or 60 frames beyond the stop
    // time have passed; otherwise the old direction and facing come back.
    if (StartRequest || StopCount >= wait + 60) {
      StopCount = 0;
    } else {
      Direction = direction;
      if (!FacingLocked) Facing = facing;
    }
  } else {
    // A step that started draws the next stop limit.
    MaxStopCount = FPage && FPage->MoveType == mvRandom ? (Random(4) + 3) * wait / 5 : wait;
  }
}

void TGmxgEventItem::UpdateFacing() {
  // Pageless events and animation type 5 skip the facing update.
  if (!FPage || FPage->AnimationType == 5) return;
  TGmxgCharacter::UpdateFacing();
}

void TGmxgEventItem::Update() {
  if (!Active || !FPage || Updated) return;
  if (FPage->Trigger == etParallel) {
    // The parallel script starts again once it ends, named by map, event and page as its source.
    if (!Interpreter.IsRunning()) Interpreter.Start(Id, FPage->Script, TGmxgScriptSource::MapEvent(MapId, Id, FPage->Id));
    Interpreter.Run();
  }
  TGmxgCharacter::Update();
}

void TGmxgEventItem::Draw(TNimbusBoard& board) {
  if (FPage) TGmxgCharacter::Draw(board);
}

// --- the list ----------------------------------------------------------------------

// Every event of the running map's list is one of ours: NewMapEvent made it.
int32_t TGmxgEvent::Count() { return RunningMap().Events.Count(); }

TGmxgEventItem& TGmxgEvent::GetByIndex(int32_t index) {
  TGmxgEventBase* e = RunningMap().Events.Items(index);
  // A null slot raises the missing-event error.
  if (!e) throw Exception(SGmxMissingEvent);
  return static_cast<TGmxgEventItem&>(*e);
}

TGmxgEventItem* TGmxgEvent::Find(int32_t id) {
  // Null when no event has the id.
  return static_cast<TGmxgEventItem*>(RunningMap().Events.Find(id));
}

TGmxgEventItem& TGmxgEvent::GetById(int32_t id) {
  TGmxgEventItem* e = Find(id);
  if (!e) throw Exception(SGmxMissingEvent);
  return *e;
}

namespace {
// An event with a page whose reads are known chooses again only when they
// change; one of another kind (a test's) is asked every time.
bool KeepsPage(const TGmxgEventBase& e) { return e.HasActivePage() && dynamic_cast<const TGmxgEventItem*>(&e); }
}  // namespace

void TGmxgEvent::RefreshPages() {
  // Only the events whose pages read what changed can choose another page;
  // the others would keep theirs and change nothing.
  TGmxgMap& map = RunningMap();
  const TGmxgEventList& events = map.Events;
  TGmxgPageInputs& inputs = map.PageInputs;
  // When Collect returns false, every event chooses again and registers what its pages' conditions
  // read, so later calls refresh only the events due.
  if (!inputs.Collect(events.Count())) {
    for (int32_t i = 0; i < events.Count(); ++i) {
      TGmxgEventBase& e = *events.Items(i);
      e.RefreshPage();
      const auto* item = dynamic_cast<const TGmxgEventItem*>(&e);
      if (const TGmxEventItem* d = item ? item->Definition() : nullptr)
        for (int32_t p = 0; p < d->Pages.Count(); ++p) inputs.Reads(i, d->Pages.Items(p)->Condition);
      // Chose records whether the event may keep its page until its inputs change.
      inputs.Chose(i, KeepsPage(e));
    }
    return;
  }
  const std::vector<int32_t>& due = inputs.Due();
  // Due indexes are read in order, and the loop stops at the first one at or beyond the event
  // count.
  for (size_t k = 0; k < due.size() && due[k] < events.Count(); ++k) {
    TGmxgEventBase& e = *events.Items(due[k]);
    e.RefreshPage();
    inputs.Chose(due[k], KeepsPage(e));
  }
}

// --- links ----------------------------------------------------------------------------

std::unique_ptr<TGmxgEventBase> TGmxgScriptEventLinks::NewMapEvent(int32_t id) {
  return std::make_unique<TGmxgEventItem>(id);
}

void TGmxgScriptEventLinks::RefreshPages() { TGmxgEvent::RefreshPages(); }

bool TGmxgScriptEventLinks::InterpreterRunning() { return MainInterpreterRunning(); }

// True when any common event is ready to auto-start.
bool TGmxgScriptEventLinks::CommonEventReady() { return CommonEvents().FirstAutorunReady() >= 0; }

// Both interpreters drop what they hold of the old map's events.
void TGmxgScriptEventLinks::MapChanged() {
  MainInterpreter().ForgetEvents();
  CommonEvents().ForgetEvents();
}

namespace {
// Holds no state: the answers come from the singletons.
TGmxgScriptEventLinks ScriptEventLinks;

// Reads into fresh objects, so holds no state either.
class TScriptStateChecks final : public TGmxgScriptStateChecks {
 public:
  // Loading into a throwaway object checks a payload without touching the game's state; a damaged
  // one is refused by LoadFromStream.
  void CheckScripter(TMemoryStream& payload) override {
    TGmxgScripter fresh;
    fresh.LoadFromStream(payload);
  }
  void CheckCommonEvents(TMemoryStream& payload) override {
    TGmxgCommonEvent fresh;
    fresh.LoadFromStream(payload);
  }
};
TScriptStateChecks ScriptStateChecks;
}  // namespace

// The globals are pointed at each object before the save data takes it over, so they stay valid
// only while the save data holds them; the checks and links hold no state.
void AttachScriptState(TGmxgSaveData& save) {
  auto scripter = std::make_unique<TGmxgScripter>();
  GameScripter = scripter.get();
  save.Scripter = std::move(scripter);
  auto common = std::make_unique<TGmxgCommonEvent>();
  GameCommonEvent = common.get();
  save.CommonEvent = std::move(common);
  auto battle = std::make_unique<TGmxgBattleScripter>();
  GameBattleScripter = battle.get();
  save.BattleScripter = std::move(battle);
  save.ScriptChecks = &ScriptStateChecks;
  GameEventLinks = &ScriptEventLinks;
}
