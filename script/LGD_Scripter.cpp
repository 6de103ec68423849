/*
 * Runs event scripts as a stack of frames, each holding a copied script, a pc and one branch byte
 * per indent level. ExecuteCommand first clears pending waits (battle escape, inn answer, move
 * routes, key input, any key), then runs the line at pc through the ScriptCommands table. Update
 * (map), Run (parallel) and Run (battle) call it up to StepBudget times a frame. Result handles
 * and branch refs name a frame by id and serial, so a write to a popped frame is refused. A
 * frame's script is saved as bytes in BeforeSave and rebuilt in AfterLoad, and a clear asked for
 * during a step waits until the handler returns.
 */
#include "script/LGD_Scripter.h"

#include <algorithm>
#include <exception>
#include <new>

#include "data/DataBaseObj.h"
#include "data/GmxConstants.h"
#include "data/LD_CommonEvent.h"
#include "data/LD_Map.h"
#include "data/LD_MonGroup.h"
#include "media/MultiInput.h"
#include "media/NimbusDraw.h"
#include "platform/Keys.h"
#include "platform/SysUtils.h"
#include "script/LGD_CommonEvent.h"
#include "script/LGD_Event.h"
#include "script/ScriptCommands.h"
#include "world/LGD_Character.h"
#include "world/LGD_Map.h"
#include "world/LGD_Monster.h"
#include "world/LGD_Party.h"
#include "world/LGD_PartyInfo.h"
#include "world/LGD_Player.h"
#include "world/LGD_Ship.h"
#include "world/LGD_System.h"
#include "world/SaveData.h"

TGmxgMessageScreen* GameMessageScreen = nullptr;
TGmxgFieldActions* GameFieldActions = nullptr;
// The owners publish these; each interpreter's destructor empties its own slot when that slot
// still points at it.
TGmxgScripter* GameScripter = nullptr;
TGmxgBattleScripter* GameBattleScripter = nullptr;

// Accessors for the published interpreters; the name passed along labels the slot for GmxgWired.
TGmxgScripter& MainInterpreter() { return GmxgWired(GameScripter, "The map interpreter"); }
TGmxgBattleScripter& BattleEvents() { return GmxgWired(GameBattleScripter, "The battle interpreter"); }

namespace {
// Thrown by ExecuteCommand when it finds no top frame or a negative pc.
[[noreturn]] void InsertFailed() { throw Exception(VELMOR_INSERT_FAILED " (LGD_Scripter)"); }
// The party is boarding or leaving a vehicle, or the airship rises or lands.
bool VehicleBusy() {
  // While this holds, Update takes no step this frame and tries again on the next one.
  if (Party().Boarding || Party().Leaving) return true;
  const TGmxgShip& airship = Airship();
  return airship.RisingCounter > 0 || airship.LandingCounter > 0;
}

// A script that spends its whole budget holds the frame as long as its steps
// take (seconds, when each changes a million variables): a close request
// ends the program between them.  Looked for every 16th step, it costs
// nothing that shows.
void CheckClose(int32_t step) {
  // Fires on steps 15, 31, 47 and so on, so a 1000-step run checks 62 times.
  if ((step & 15) == 15 && MainDraw) MainDraw->CheckClose();
}
}  // namespace

// --- sources and errors ------------------------------------------------------------

std::string TGmxgScriptSource::Describe() const {
  // A page of 0 or less adds nothing: a map event with Id 3, Map 7 and Page 2 reads "event 3 on
  // map 7 page 2".
  const std::string page = Page > 0 ? " page " + std::to_string(Page) : std::string();
  switch (Kind) {
    case skCommonEvent: return "common event " + std::to_string(Id);
    case skMapEvent: return "event " + std::to_string(Id) + " on map " + std::to_string(Map) + page;
    case skBattlePage: return "battle event of troop " + std::to_string(Id) + page;
    default: return {};
  }
}

EGmxScriptError::EGmxScriptError(int32_t code, const char* name, int32_t line, const std::string& script,
                                 const std::string& message)
    : Exception("command " + std::to_string(code) + ", line " + std::to_string(line) +
                (script.empty() ? std::string() : " of " + script) +
                (name && *name ? std::string(" (") + name + ")" : std::string()) + ": " + message),
      Code(code),
      Line(line),
      Script(script) {}

// --- frames ----------------------------------------------------------------------

void TGmxgScriptData::Clear() {
  // Source is not a catalog field, so ClearFields leaves it and it is reset here.
  ClearFields();
  Script.Clear();
  Source = {};
}

void TGmxgScriptData::DescribeField(TCatalogFields& f) {
  // The script travels only as serialized bytes, with their length in field 1; the branch bytes
  // have their length in field 21.
  f.DescribeIntAlways(1, ScriptSize, 0);
  f.DescribeGrowable(2, ScriptBytes, ScriptSize);
  f.DescribeInt(11, Pc, 0);
  f.DescribeInt(12, EventId, 0);
  f.DescribeByte(13, StartedByKey, 0);
  f.DescribeIntAlways(21, BranchCount, 0);
  f.DescribeGrowable(22, BranchBytes, BranchCount);
}

void TGmxgScriptData::AfterLoad(TMemoryStream& stream) {
  // The stored size never reaches past the stored bytes.
  size_t n = ScriptSize > 0 ? std::min(static_cast<size_t>(ScriptSize), ScriptBytes.size()) : 0;
  TMemoryStream m(ScriptBytes.data(), n);
  m.SetFileName(stream.FileName());
  Script.LoadFromStream(m);
  // From here the script lives only in Script until the next BeforeSave rebuilds the bytes.
  ScriptBytes.clear();
  ScriptSize = 0;
  // The count is what the data holds; pc stays within the script.
  BranchCount = static_cast<int32_t>(BranchBytes.size());
  // A pc equal to Count means past the end, which ExecuteCommand runs as the end command.
  if (Pc < 0 || Pc > Script.Count()) Pc = Script.Count();
}

// Runs the opposite way to AfterLoad: Script is serialized into ScriptBytes so the catalog fields
// can write it out.
void TGmxgScriptData::BeforeSave() {
  TMemoryStream m;
  Script.SaveToStream(m);
  ScriptBytes = m.TakeBytes();
  ScriptSize = static_cast<int32_t>(ScriptBytes.size());
  BranchCount = static_cast<int32_t>(BranchBytes.size());
}

uint8_t& TGmxgScriptData::Branch(int32_t indent) {
  // The indent is clamped to 0..MaxIndent; reaching indent 3 with 1 stored byte grows the list to
  // 4, and the new entries start as BranchDone.
  size_t k = static_cast<size_t>(std::clamp(indent, 0, MaxIndent));
  if (BranchBytes.size() <= k) {
    BranchBytes.resize(k + 1, BranchDone);
    BranchCount = static_cast<int32_t>(BranchBytes.size());
  }
  return BranchBytes[k];
}

TGmxgScriptData& TGmxgScriptDataList::Push() { return Append(); }

void TGmxgScriptDataList::Pop() {
  // Popping an empty stack does nothing.
  if (Count() > 0) FItems.pop_back();
}

void TGmxgScriptDataList::Renumber() {
  // Gives ids 1..n in stack order, which Stack.Find and the frame handles look up.
  for (int32_t i = 0; i < Count(); ++i) Items(i)->SetId(i + 1);
}

// --- the interpreter ------------------------------------------------------------------

void TGmxgBaseScripter::Clear() {
  // Also resets the members that live only at run time and are not catalog fields.
  ClearFields();
  KeyInputVariable = 0;
  ElapsedFrames = 0;
  BattleResult = ChoiceResult = {};
}

void TGmxgBaseScripter::RequestClear() {
  // Inside a step the running handler still holds its frame, so the clear is left for
  // ExecuteCommand to do once the handler returns.
  if (FInStep) FClearPending = true;
  else Clear();
}

void TGmxgBaseScripter::ForgetEvents() {
  // With event id 0, EndScript leaves the event alone and Run skips its active check.
  for (int32_t i = 0; i < Stack.Count(); ++i) Stack.Items(i)->EventId = 0;
}

TGmxgScripter::~TGmxgScripter() {
  if (GameScripter == this) GameScripter = nullptr;
}

TGmxgBattleScripter::~TGmxgBattleScripter() {
  if (GameBattleScripter == this) GameBattleScripter = nullptr;
}

// KeyInputVariable is stored through FKeyVariableByte; BeforeSave and AfterLoad copy between the
// two.
void TGmxgBaseScripter::DescribeField(TCatalogFields& f) {
  f.DescribeList(1, Stack);
  f.DescribeByte(4, WaitingForMessage, 0);
  f.DescribeByte(11, EscapeEndsEvent, 0);
  f.DescribeByte(13, WaitingForRoutes, 0);
  f.DescribeByte(21, WaitingForKeyInput, 0);
  f.DescribeByte(22, FKeyVariableByte, 0);
  f.DescribeByte(23, DirectionKeys, 0);
  f.DescribeByte(24, DecisionKey, 0);
  f.DescribeByte(25, CancelKey, 0);
  f.DescribeByte(26, DigitKeys, 0);
  f.DescribeByte(27, OperatorKeys, 0);
  f.DescribeByte(28, ShiftKey, 0);
  f.DescribeInt(31, WaitFrames, 0);
  f.DescribeInt(32, TimeVariable, 0);
  f.DescribeByte(35, DownKey, 0);
  f.DescribeByte(36, LeftKey, 0);
  f.DescribeByte(37, RightKey, 0);
  f.DescribeByte(38, UpKey, 0);
  f.DescribeByte(41, MeasuringTime, 0);
  f.DescribeByte(42, WaitingForAnyKey, 0);
}

void TGmxgBaseScripter::LoadFromStream(TMemoryStream& stream) {
  // Read whole either way, so a damaged state is refused whether or not it
  // is kept; one saved with another version of the map is dropped.
  TCatalogBaseItem::LoadFromStream(stream);
  if (!MapUnchangedSinceSave()) Clear();
}

void TGmxgBaseScripter::AfterLoad(TMemoryStream&) {
  // Fresh serials after a load mean no handle taken before the load can match a loaded frame.
  KeyInputVariable = FKeyVariableByte;
  Stack.Renumber();
  for (int32_t i = 0; i < Stack.Count(); ++i) Stack.Items(i)->Serial = ++FNextSerial;
}

void TGmxgBaseScripter::BeforeSave() {
  // The key-input variable is stored in one byte: its low 8 bits.
  FKeyVariableByte = static_cast<uint8_t>(KeyInputVariable);
}

bool TGmxgBaseScripter::MapUnchangedSinceSave() {
  // False when no map file is loaded, so LoadFromStream then drops the state.
  return MapFile && Party().MapSaveCount == MapFile->SaveCount;
}

void TGmxgBaseScripter::Start(int32_t eventId, const TGmxEventScriptList& script, const TGmxgScriptSource& source) {
  // Any frames and waits already running are discarded first.
  Clear();
  PushFrame(script, eventId, source);
}

TGmxgScriptData& TGmxgBaseScripter::PushFrame(const TGmxEventScriptList& script, int32_t eventId,
                                              const TGmxgScriptSource& source) {
  // Checked before the push, so the stack can hold up to MaxFrames + 1 frames.
  if (Stack.Count() > MaxFrames) throw Exception(SGmxStackOverflow);
  TGmxgScriptData& f = Stack.Push();
  // The frame takes its own copy of the lines, so later changes to the definition do not reach a
  // running script.
  f.Script.Assign(script);
  f.EventId = eventId;
  // A serial that only grows tells a frame apart from a later one that gets the same id after a
  // pop and a push.
  f.Serial = ++FNextSerial;
  f.Source = source;
  return f;
}

TGmxgResultHandle::TGmxgResultHandle(TGmxgBaseScripter& scripter, const TGmxgScriptData& frame, int32_t indent)
    : FScripter(scripter.FSelf), FFrameId(frame.Id), FSerial(frame.Serial), FIndent(indent) {}

// Returns false when the interpreter is gone, the frame has been popped, or its id now belongs to
// a newer frame (the serials differ).
bool TGmxgResultHandle::Write(uint8_t value) const {
  const std::shared_ptr<TGmxgBaseScripter*> scripter = FScripter.lock();
  if (!scripter) return false;
  TGmxgScriptData* f = (*scripter)->Stack.Find(FFrameId);
  if (!f || f->Serial != FSerial) return false;
  f->Branch(FIndent) = value;
  return true;
}

void TGmxgBaseScripter::CallCommonEvent(int32_t id) {
  if (!DbCommonEvent) throw Exception(SGmxNoCommonEvent);
  // Common-event frames carry event id 0, so ending them never touches a map event.
  PushFrame(DbCommonEvent->GetById(id).Script, 0, TGmxgScriptSource::CommonEvent(id));
}

uint8_t* TGmxgBaseScripter::BranchAt(const TGmxgBranchRef& ref) {
  TGmxgScriptData* f = Stack.Find(ref.FrameId);
  // Same rules as TGmxgResultHandle::Write: a stale reference gives nullptr.
  return f && f->Serial == ref.Serial ? &f->Branch(ref.Indent) : nullptr;
}

bool TGmxgBaseScripter::RoutesDone() {
  TGmxgMap& map = RunningMap();
  for (int32_t i = 0; i < map.GetCharacterCount(); ++i) {
    TGmxgCharacter* c = map.GetCharacter(i);
    // Only characters whose route override is still running are waited on; null entries are
    // skipped.
    if (c && c->RouteOverriding && !c->RouteDone) return false;
  }
  return true;
}

void TGmxgBaseScripter::EndScript() {
  // Only the last frame's end restores its event's facing, resumes it and clears the face;
  // returning from a nested common event skips this.
  if (Stack.Count() == 1) {
    TGmxgScriptData& f = *Stack.Top();
    if (f.EventId != 0) {
      if (TGmxgCharacter* e = RunningMap().Events.Find(f.EventId)) {
        e->UpdateFacing();
        e->Suspended = 0;
      }
      Sys().FaceName.clear();
      Sys().RefreshFace();
    }
  }
  Stack.Pop();
  // Every pop clears all waits, so the frame below never inherits the finished frame's wait.
  WaitingForMessage = WaitingForRoutes = WaitingForKeyInput = WaitingForAnyKey = MeasuringTime = 0;
  ElapsedFrames = WaitFrames = 0;
}

void TGmxgBaseScripter::SkipToSameIndent(TGmxgScriptData& frame, const TGmxEventScriptLine& line) {
  // Stops at the first line from pc on with the same indent as line, or at the end of the script.
  const int32_t n = frame.Script.Count();
  while (frame.Pc < n && frame.Script.GetLine(frame.Pc).Indent != line.Indent) ++frame.Pc;
}

// ctParty is the party and ctBoat..ctAirship go to GetVehicle by their offset from ctParty.
// ctThisEvent is the frame's own event, and any other value is taken as an event id; a miss throws
// the missing-event error.
TGmxgCharacter& TGmxgBaseScripter::GetCharacter(int32_t target, const TGmxgScriptData& frame) const {
  TGmxgCharacter* c = nullptr;
  if (target == ctParty) {
    c = &Party();
  } else if (target >= ctBoat && target <= ctAirship) {
    c = GetVehicle(target - ctParty);
  } else {
    c = RunningMap().Events.Find(target == ctThisEvent ? frame.EventId : target);
  }
  if (!c) throw Exception(SGmxMissingEvent);
  return *c;
}

// Each later test overwrites the code, so the priority from low to high is direction, decide,
// cancel, digits, operators, shift, then the four single direction keys, with Up returning at
// once. Decide and Shift held together, both enabled, give 7.
int32_t TGmxgBaseScripter::KeyCode(uint32_t buttons, int32_t direction, bool fromDirection) const {
  int32_t code = 0;
  if (DirectionKeys) {
    if (fromDirection) {
      if (direction >= 2 && direction <= 8 && direction % 2 == 0) {
        static constexpr int32_t byValue[5] = {0, 1, 2, 3, 4};  // 2 down, 4 left, 6 right, 8 up
        // Direction 6 (right) reads byValue[3], code 3; odd directions and values outside 2..8
        // leave 0.
        code = byValue[direction / 2];
      }
    } else if (buttons & ibUp) {
      code = 4;
    } else if (buttons & ibRight) {
      code = 3;
    } else if (buttons & ibLeft) {
      code = 2;
    } else if (buttons & ibDown) {
      code = 1;
    }
  }
  if (DecisionKey && (buttons & ibDecide)) code = 5;
  if (CancelKey && (buttons & ibCancel)) code = 6;
  if (DigitKeys)
    for (int d = 9; d >= 0; --d)
      if (buttons & (ibDigit0 << d)) {
        code = 10 + d;
        break;
      }
  if (OperatorKeys) {
    if (buttons & ibDecimal) code = 24;
    else if (buttons & ibDivide) code = 23;
    else if (buttons & ibMultiply) code = 22;
    else if (buttons & ibSubtract) code = 21;
    else if (buttons & ibAdd) code = 20;
  }
  if (ShiftKey && (buttons & ibShift)) code = 7;
  if (DownKey && (buttons & ibDown)) code = 1;
  if (LeftKey && (buttons & ibLeft)) code = 2;
  if (RightKey && (buttons & ibRight)) code = 3;
  if (UpKey && (buttons & ibUp)) return 4;
  return code;
}

int32_t TGmxgBaseScripter::GetInputKey(bool pressed) const {
  const TInputSnapshot in = CurrentInput();
  // Pressed reads new presses and ignores the direction; held reads the held buttons plus the
  // current direction value.
  if (pressed) return KeyCode(in.Pressed, 0, false);
  return KeyCode(in.Held, in.Direction, true);
}

namespace {
bool PreWaitStops(PreWait w) {
  // None never stops. The others stop while the message window shows, except that Message lets the
  // command through once the window is closing its page.
  if (w == PreWait::None) return false;
  TGmxgMessageScreen& m = Messages();
  if (!m.IsVisible()) return false;
  if (w == PreWait::Message) return !m.IsClosingMessagePage();
  return true;
}

// Where a frame's script comes from, as far as is known.
TGmxgScriptSource SourceOf(const TGmxgScriptData& frame) {
  if (frame.Source.Kind != TGmxgScriptSource::skUnknown || frame.EventId == 0) return frame.Source;
  // A frame from a save still names its event, which stands on the party's map.
  return TGmxgScriptSource::MapEvent(Party().MapId, frame.EventId, 0);
}

struct TStepGuard {
  bool& Flag;
  // Sets FInStep for the handler and clears it during unwinding as well, so re-entering Update or
  // Run returns at once and RequestClear defers.
  explicit TStepGuard(bool& flag) : Flag(flag) { Flag = true; }
  ~TStepGuard() { Flag = false; }
};
}  // namespace

// Returns true when the interpreter may take another step this frame; each early false leaves the
// wait in place for the next frame.
bool TGmxgBaseScripter::ExecuteCommand() {
  // 1. an escape from the battle that was to end the event
  if (EscapeEndsEvent) {
    EscapeEndsEvent = 0;
    uint8_t* result = BranchAt(BattleResult);
    // A stored result of 1 ends the script; a stale reference (null) ends nothing.
    if (result && *result == 1) {
      EndScript();
      return false;
    }
  }
  // 2. the inn's answer
  TGmxgMessageScreen& m = Messages();
  if (m.InnPending()) {
    if (m.IsVisible()) return false;
    int32_t price = m.InnPrice();
    // Cleared whatever the answer is; only answer 0 pays the price and rests, and a stale handle
    // counts as no.
    m.ClearInnPending();
    uint8_t* answer = BranchAt(ChoiceResult);
    if (answer && *answer == 0) {
      PartyInfo().LoseGold(price);
      Field().RestAtInn();
    }
  }
  // 3. move routes
  if (WaitingForRoutes) {
    if (!RoutesDone()) return false;
    WaitingForRoutes = 0;
  }
  // 4. key input
  if (WaitingForKeyInput) {
    if (m.IsVisible()) return false;
    int32_t key = GetInputKey(true);
    // Written every frame, even as 0, with a page refresh, so page conditions on the variable
    // follow it while waiting.
    Sys().SetVariable(KeyInputVariable, key);
    ScriptContext::RefreshPages();
    if (key == 0) return false;
    WaitingForKeyInput = 0;
    // The variable gets the frame count divided by 6: 60 frames are stored as 10.
    if (MeasuringTime) Sys().SetVariable(TimeVariable, ElapsedFrames / 6);
  }
  // 5. any key
  if (WaitingForAnyKey) {
    if (m.IsVisible()) return false;
    // Decide always ends this wait, even when DecisionKey is off.
    bool decided = CurrentInput().Pressed & ibDecide;
    if (!decided && GetInputKey(true) == 0) return false;
    WaitingForAnyKey = 0;
  }
  // 6.-8. the line at pc; past the end of the list runs as the end command
  TGmxgScriptData* frame = Stack.Top();
  if (!frame || frame->Pc < 0) InsertFailed();
  // A default line stands for the end of the script when pc is past the last line.
  static const TGmxEventScriptLine EndLine;
  const TGmxEventScriptLine* at = frame->Current();
  const TGmxEventScriptLine& line = at ? *at : EndLine;
  const ScriptCommand* cmd = ScriptCommands().Find(line.Code);
  // Stopping before pc moves means the same line is tried again on the next frame.
  if (cmd && PreWaitStops(cmd->preWait)) return false;
  const int32_t lineNumber = frame->Pc + 1;
  // Pc moves before the handler runs, so a handler that jumps sets pc itself; an unknown code is
  // skipped and stepping goes on.
  ++frame->Pc;
  if (!cmd) return true;
  // The handler may free the frame and its line: where it stands is taken first.
  const TGmxgScriptSource source = SourceOf(*frame);
  bool goOn;
  try {
    TStepGuard guard(FInStep);
    ScriptContext ctx(*this, *frame);
    goOn = cmd->run(ctx, line);
  } catch (const EGmxScriptError&) {
    throw;  // a step nested in this one has told where
  } catch (const EAbort&) {
    throw;  // silent by design
  } catch (const EOutOfMemory&) {
    throw;
  } catch (const std::bad_alloc&) {
    throw;
  } catch (const std::exception& e) {
    // Located ("command N, line L of ..."): a bare message leaves the game's
    // author no way to find the faulty line.
    std::throw_with_nested(EGmxScriptError(cmd->code, cmd->name, lineNumber, source.Describe(), e.what()));
  }
  // A clear asked for during the handler takes effect now, after the frame is no longer in use.
  if (FClearPending) {
    FClearPending = false;
    Clear();
    return false;
  }
  return goOn;
}

void TGmxgBaseScripter::Update() {
  // Re-entered from inside a step (FInStep), it does nothing.
  if (FInStep) return;
  TGmxgMessageScreen& m = Messages();
  for (int32_t steps = 0;;) {
    // 1. waiting
    if (WaitFrames > 0) {
      --WaitFrames;
      return;
    }
    // 2. the test-play abort
    if (TestPlayKeyHeld(plat::VK_F10)) {
      if (IsRunning()) {
        m.Close();
        Party().CancelMoveRoute();
        EndScript();
      }
      return;
    }
    // 3. the message pool
    if (m.PoolHasLines()) {
      // Waits while the window shows, unless its closing stage is 1.
      if (m.IsVisible() && m.ClosingStage() != 1) return;
      Sys().FaceShown = 0;
      m.BeginPage();
      // A page holds at most four lines: leading empty lines are dropped, and an empty line ends a
      // page that already has text.
      while (m.PoolHasLines() && m.PageLineCount() <= 3) {
        std::string text = m.PopPoolLine();
        if (!text.empty()) {
          m.AddLine(text);
        } else if (m.PageLineCount() > 0) {
          break;
        }
      }
      // A pool of only empty lines closes the window instead of waiting on an empty page.
      if (m.PageLineCount() == 0) m.Close();
      else WaitingForMessage = 1;
      return;
    }
    // 4. starting events
    if (!IsRunning()) {
      StartEvents();
      if (!IsRunning()) return;
    }
    // 5., 6. the message window and the vehicles
    if (m.IsVisible() && m.ClosingStage() == 0) return;
    if (VehicleBusy()) return;
    // 7., 8. one step
    if (MeasuringTime) ++ElapsedFrames;
    if (!ExecuteCommand()) return;
    CheckClose(steps);
    // A command that leaves the field scene stops further steps this frame.
    if (Sys().SceneNumber != scField) return;
    if (++steps >= StepBudget) return;
  }
}

void TGmxgBaseScripter::StartEvents() {
  bool started = false;
  // An autorun common event ready to start is pushed first, and then at most one requested map
  // event on top of it, so the map event runs first and the common event after it.
  if (const int32_t index = CommonEvents().FirstAutorunReady(); index >= 0) {
    const TGmxgCommonEventItem& e = CommonEvents().GetByIndex(index);
    PushFrame(e.Definition()->Script, 0, TGmxgScriptSource::CommonEvent(e.Id));
    started = true;
  }
  for (int32_t i = 0; i < TGmxgEvent::Count(); ++i) {
    if (!GameMap->Events.Items(i)->IsStarting()) continue;
    TGmxgEventItem& e = TGmxgEvent::GetByIndex(i);
    // The request is cleared even when the event is inactive or has no page, so such an event does
    // not start later from this request.
    e.StartRequest = 0;
    if (!e.Active || !e.ActivePage()) continue;
    PushFrame(e.ActivePage()->Script, e.Id, TGmxgScriptSource::MapEvent(e.MapId, e.Id, e.GetPageId())).StartedByKey =
        e.StartedBy;
    started = true;
    break;
  }
  if (started) {
    Sys().FaceName.clear();
    Sys().RefreshFace();
  }
}

// --- parallel processes ------------------------------------------------------------------

void TGmxgRegularScripter::EndScript() {
  // The bottom frame is never popped: its pc goes back to 0 so the parallel script loops, while
  // nested frames end as usual.
  if (Stack.Count() < 2) {
    if (TGmxgScriptData* f = Stack.Top()) f->Pc = 0;
    return;
  }
  TGmxgBaseScripter::EndScript();
}

const TGmxgCharacter* TGmxgRegularScripter::EventOfFrame(int32_t id) {
  // The list is in ascending ids, one event each: the event found at the
  // kept place is the one a search would find.
  const TGmxgEventList& events = RunningMap().Events;
  // Example: with ids 1, 2, 5, 9 and FEventPlace 2, id 5 is found without a search; otherwise
  // IndexOf sets the place again, and Run stops on a null result.
  if (const TGmxgEventBase* e = events.Items(FEventPlace); e && e->Id == id) return e;
  FEventPlace = events.IndexOf(id);
  return events.Items(FEventPlace);
}

void TGmxgRegularScripter::Run() {
  // Each call returns after one full pass, because a single frame back at pc 0 stops the loop.
  if (FInStep) return;
  for (int32_t steps = 0; steps < StepBudget; ++steps) {
    if (!IsRunning()) return;
    if (WaitFrames > 0) {
      --WaitFrames;
      return;
    }
    if (WaitingForMessage && Messages().IsVisible()) return;
    WaitingForMessage = 0;
    if (MeasuringTime) ++ElapsedFrames;
    if (!ExecuteCommand()) return;
    CheckClose(steps);
    if (!IsRunning()) return;
    TGmxgScriptData& top = *Stack.Top();
    if (top.EventId != 0) {
      const TGmxgCharacter* e = EventOfFrame(top.EventId);
      // Stops when the frame's event is gone or inactive; frames with event id 0 skip this check.
      if (!e || !e->Active) return;
    }
    if (Sys().SceneNumber != scField) return;
    if (Stack.Count() == 1 && top.Pc == 0) return;
  }
}

// --- battle events ------------------------------------------------------------------

void TGmxgBattleScripter::Clear() {
  TGmxgBaseScripter::Clear();
  // Also clears the page flags, so every troop page can run again.
  ClearPageFlags();
}

namespace {
using TTrigger = TGmxBattleEventTrigger;
// Mode 1 in IsPageConditionMet asks for one of the turn bits and mode 2 for one of the state bits.
constexpr uint16_t TurnBits =
    TTrigger::btPartyTurn | TTrigger::btMonsterTurn | TTrigger::btHeroTurn | TTrigger::btHeroCommand;
constexpr uint16_t StateBits = TTrigger::btSwitchA | TTrigger::btSwitchB | TTrigger::btVariable |
                               TTrigger::btPartyDamage | TTrigger::btMonsterHp | TTrigger::btHeroHp;

// Both bounds count as inside.
bool Within(int64_t v, int32_t low, int32_t high) { return v >= low && v <= high; }

// A battler without maximum HP is at 0 percent.
int64_t HpPercent(const TGmxgUnitItem& b) {
  const int32_t max = b.GetMaxHp();
  // Integer division: 37 HP of 120 gives 3700 / 120 = 30 percent.
  return max > 0 ? int64_t{b.Hp} * 100 / max : 0;
}

bool TurnHolds(const TGmxgUnitItem* b, const TGmxgUnitItem* acting, int32_t a, int32_t turn) {
  // With an acting battler, only that battler's turn counts; with none, the battler's own turn
  // test decides.
  return b && (!acting || acting == b) && b->IsTurn(a, turn);
}

// Every flag that is set must hold. The variable test is greater-or-equal, and the command and
// both HP tests also need an acting battler.
bool PageHolds(const TTrigger& t, const TGmxgUnitItem* acting) {
  const uint16_t f = t.Flags;
  auto on = [f](uint16_t bit) { return (f & bit) != 0; };
  if (on(TTrigger::btSwitchA) && !Sys().GetSwitch(t.SwitchA)) return false;
  if (on(TTrigger::btSwitchB) && !Sys().GetSwitch(t.SwitchB)) return false;
  if (on(TTrigger::btVariable) && Sys().GetVariable(t.Variable) < t.VariableValue) return false;
  if (on(TTrigger::btPartyTurn) && !PartyInfo().IsTurn(t.PartyTurnA, t.PartyTurnB)) return false;
  if (on(TTrigger::btPartyDamage) &&
      !Within(PartyInfo().GetDamagePercent(), t.PartyDamageLow, t.PartyDamageHigh))
    return false;
  if (on(TTrigger::btMonsterTurn) &&
      !TurnHolds(TroopMember(t.MonsterTurnIndex), acting, t.MonsterTurnA, t.MonsterTurnB))
    return false;
  if (on(TTrigger::btHeroTurn) && !TurnHolds(GmxHero(t.HeroTurnId), acting, t.HeroTurnA, t.HeroTurnB))
    return false;
  if (on(TTrigger::btHeroCommand)) {
    const TGmxgPlayerItem* h = GmxHero(t.CommandHeroId);
    if (!h || !acting || acting != h || h->Motion.CurrentCommand != t.CommandId) return false;
  }
  if (on(TTrigger::btMonsterHp)) {
    const TGmxgUnitItem* m = TroopMember(t.MonsterHpIndex);
    if (!acting || !m || !Within(HpPercent(*m), t.MonsterHpLow, t.MonsterHpHigh)) return false;
  }
  if (on(TTrigger::btHeroHp)) {
    const TGmxgPlayerItem* h = GmxHero(t.HeroHpId);
    if (!acting || !h || !PartyInfo().IsMember(t.HeroHpId) || !Within(HpPercent(*h), t.HeroHpLow, t.HeroHpHigh))
      return false;
  }
  return true;
}
}  // namespace

bool TGmxgBattleScripter::IsPageConditionMet(int32_t troopId, int32_t mode, const TGmxgUnitItem* battler) {
  if (!DbMonGroup) return false;
  const TGmxMonGroupItem* troop = DbMonGroup->Find(troopId);
  if (!troop) return false;
  const int32_t count = troop->Pages.Count();
  // PageDone is indexed from 1, one byte per page, and grows to fit the troop's page count.
  if (PageDone.size() < static_cast<size_t>(count) + 1) PageDone.resize(static_cast<size_t>(count) + 1, 0);
  for (int32_t i = 0; i < count; ++i) {
    const TGmxBattleEventPageItem* page = troop->Pages.Items(i);
    uint8_t& done = PageDone[static_cast<size_t>(i) + 1];
    // Pages already done and pages with no trigger flags are never started.
    if (!page || done || page->Trigger.Flags == 0) continue;
    const uint16_t f = page->Trigger.Flags;
    if (mode == 1 && !(f & TurnBits)) continue;
    if (mode == 2 && !(f & StateBits)) continue;
    if (!PageHolds(page->Trigger, battler)) continue;
    // Only the first page that holds is pushed and marked done in each call.
    PushFrame(page->Script, 0, TGmxgScriptSource::BattlePage(troopId, page->Id));
    done = 1;
    return true;
  }
  return false;
}

bool TGmxgBattleScripter::Run() {
  // Reports whether it is running, and returns at once when called from inside a step.
  if (FInStep) return IsRunning();
  TGmxgMessageScreen& m = Messages();
  for (int32_t steps = 0; steps < StepBudget; ++steps) {
    if (!IsRunning()) return false;
    if (WaitFrames > 0) {
      --WaitFrames;
      return true;
    }
    if (m.PoolHasLines()) {
      if (m.IsVisible() && m.ClosingStage() != 1) return true;
      Sys().FaceShown = 0;
      // The battle's message window holds one line a page.
      m.Reset();
      while (m.PoolHasLines() && m.PageLineCount() == 0) {
        const std::string text = m.PopPoolLine();
        if (!text.empty()) m.AddLine(text);
      }
      if (m.PageLineCount() == 0) m.Close();
      else WaitingForMessage = 1;
      return true;
    }
    if (WaitingForMessage && m.IsVisible()) return true;
    WaitingForMessage = 0;
    if (MeasuringTime) ++ElapsedFrames;
    // With no monster alive the events hold here and report that they still run.
    if (Troop().GetAliveCount() == 0) return true;
    // A step that waits (a key, routes, a message) leaves the events due:
    // the page must be stepped again, or the battle would stall behind it.
    if (!ExecuteCommand()) return IsRunning();
    CheckClose(steps);
  }
  return IsRunning();
}

void TGmxgBattleScripter::EndScript() {
  TGmxgBaseScripter::EndScript();
  // Input is flushed after every frame pop, whether or not other frames remain.
  GmxgWired(MainInput.get(), "The input").Flush();
}
