// The event interpreters: a call stack of script frames, one command per
// step, and the run loops of the map's main interpreter, of the parallel
// processes and of the battle events.  The commands themselves are rows of
// the command table (script/ScriptCommands.h), one file per family.
#pragma once

#include <algorithm>
#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "data/Catalog.h"
#include "data/LD_EventScript.h"
#include "platform/SysUtils.h"

class TGmxgCharacter;

inline constexpr const char* SGmxStackOverflow =
    "D\xE9" "bordement de pile lors de l'appel d'un \xE9v\xE8nement.";

// Where a frame's script comes from.  Only error messages read it, so it is
// not saved: a frame loaded from a save names at most its map event.
struct TGmxgScriptSource {
  enum TKind : uint8_t { skUnknown, skCommonEvent, skMapEvent, skBattlePage };
  TKind Kind = skUnknown;
  int32_t Id = 0;    // the common event, the map event or the troop
  int32_t Map = 0;   // a map event's map
  int32_t Page = 0;  // a map event's or a troop's page; 0 unknown

  static TGmxgScriptSource CommonEvent(int32_t id) { return {skCommonEvent, id, 0, 0}; }
  static TGmxgScriptSource MapEvent(int32_t map, int32_t id, int32_t page) { return {skMapEvent, id, map, page}; }
  static TGmxgScriptSource BattlePage(int32_t troop, int32_t page) { return {skBattlePage, troop, 0, page}; }
  // "common event 4", "event 3 on map 2 page 1", "battle event of troop 5
  // page 2"; empty when unknown.
  std::string Describe() const;
};

// An error a command raised, told with the command and where it stands in
// front of the original message: "command 10710, line 12 of common event 4
// (name): message".  The original exception is nested in it.
class EGmxScriptError : public Exception {
 public:
  // `name` may be empty; so may `script` (a script of unknown source).
  EGmxScriptError(int32_t code, const char* name, int32_t line, const std::string& script, const std::string& message);
  int32_t Code, Line;
  std::string Script;
};

// One frame of the call stack: its own copy of the script, the next line,
// the owner event and one result byte per indent level.
class TGmxgScriptData : public TCatalogItem {
 public:
  // A branch byte nobody has written reads as this; it is also the "a case of
  // this block already ran" mark.
  static constexpr uint8_t BranchDone = 255;

  int32_t ScriptSize{};
  std::vector<uint8_t> ScriptBytes;
  TGmxEventScriptList Script;
  int32_t Pc{};
  int32_t EventId{};
  uint8_t StartedByKey{};
  int32_t BranchCount{};
  std::vector<uint8_t> BranchBytes;
  // Not saved: tells this frame from a later one that took its id.
  uint32_t Serial{};
  TGmxgScriptSource Source;

  TGmxgScriptData() { TGmxgScriptData::Clear(); }
  void Clear() override;
  void DescribeField(TCatalogFields& f) override;

  // The byte of an indent level, the array grown to reach it.  An indent
  // outside 0..MaxIndent shares the last byte rather than growing without end.
  uint8_t& Branch(int32_t indent);
  // The line at pc, nullptr past the end (which runs as the end command).
  const TGmxEventScriptLine* Current() const { return Script.LineAt(Pc); }

  static constexpr int32_t MaxIndent = 1023;

 protected:
  // The stored script decoded, pc kept within it, the branch count what the
  // bytes hold / the script encoded with its size.
  void AfterLoad(TMemoryStream& stream) override;
  void BeforeSave() override;
};

// The call stack: frames 1..n, the top is the last.
class TGmxgScriptDataList : public TCatalogOf<TGmxgScriptData> {
 public:
  // GetByIndex raises the missing-event error when there is no such frame.
  TGmxgScriptDataList() : TCatalogOf(SGmxMissingEvent) {}
  TGmxgScriptData& Push();
  void Pop();
  // nullptr when empty
  TGmxgScriptData* Top() const { return Items(Count() - 1); }
  // Frames loaded from a save: numbered 1..n again.
  void Renumber();
};

// Where a command waits for a result that the screen writes back later (a
// choice, a shop, a battle): a frame and an indent, checked when used (a
// frame pushed later under the same number is another frame).
struct TGmxgBranchRef {
  int32_t FrameId = 0;
  int32_t Indent = 0;
  uint32_t Serial = 0;
  static TGmxgBranchRef Of(const TGmxgScriptData& frame, int32_t indent) { return {frame.Id, indent, frame.Serial}; }
};

class TGmxgBaseScripter;
class TGmxgUnitItem;

// A result the screen writes back later into an interpreter's frame (the
// chosen index of a choice): it names the interpreter, the frame and the
// indent, and writes only while all three still exist.
class TGmxgResultHandle {
 public:
  TGmxgResultHandle() = default;
  TGmxgResultHandle(TGmxgBaseScripter& scripter, const TGmxgScriptData& frame, int32_t indent);
  // False when the interpreter or its frame has gone; nothing is written then.
  bool Write(uint8_t value) const;

 private:
  std::weak_ptr<TGmxgBaseScripter*> FScripter;
  int32_t FFrameId = 0;
  uint32_t FSerial = 0;
  int32_t FIndent = 0;
};

// What the interpreters ask of the message window and its pool, which live
// above them.  Set once by the main program (GameMessageScreen).
class TGmxgMessageScreen {
 public:
  virtual ~TGmxgMessageScreen() = default;
  virtual bool IsVisible() const = 0;
  // 0 not closing, 1 the closing has just begun, 2..7 closing.
  virtual int32_t ClosingStage() const = 0;
  // The window is closing a page of an event's message, so the next page
  // replaces it at once.
  virtual bool IsClosingMessagePage() const = 0;
  virtual void Close() = 0;
  virtual void BeginPage() = 0;
  // The battle's form: one line across the top of the screen, the page empty.
  virtual void Reset() = 0;
  virtual void AddLine(const std::string& text) = 0;
  virtual int32_t PageLineCount() const = 0;
  // The page's choices: one line each, the chosen index written through
  // `result`; a cancel gives cancelValue - 1, none when cancelValue is 0.
  virtual void AddChoice(const std::string& text) = 0;
  virtual void SetChoiceResult(int32_t cancelValue, const TGmxgResultHandle& result) = 0;
  // Number input on the page: `digits` digits, confirmed into `variable`.
  virtual void SetNumberInput(int32_t digits, int32_t variable) = 0;
  // The pool of further texts: an empty entry is a page break.
  virtual bool PoolHasLines() const = 0;
  virtual std::string PopPoolLine() = 0;
  virtual void AddPoolLine(const std::string& line) = 0;
  // The inn's offer on screen: its price, taken when the answer is "stay".
  virtual bool InnPending() const = 0;
  // The page is the inn's offer at `price`: "stay" is refused while the
  // party cannot pay, and the step takes the price when the answer is 0.
  virtual void SetInnPending(int32_t price) = 0;
  virtual int32_t InnPrice() const = 0;
  virtual void ClearInnPending() = 0;
};

// What the interpreters ask of the field scene and the main program (a
// teleport goes through the world's TGmxgFieldRequests, as the new game's).
class TGmxgFieldActions {
 public:
  virtual ~TGmxgFieldActions() = default;
  virtual void RestAtInn() = 0;
  virtual void CheckGameOver() = 0;
};

extern TGmxgMessageScreen* GameMessageScreen;
extern TGmxgFieldActions* GameFieldActions;

class TGmxgBaseScripter : public TCatalogBaseItem {
 public:
  // More frames than this on the stack make a call fail.
  static constexpr int32_t MaxFrames = 1000;
  static constexpr int32_t StepBudget = 10000;

  TGmxgScriptDataList Stack;
  uint8_t WaitingForMessage{};
  uint8_t EscapeEndsEvent{};
  uint8_t WaitingForRoutes{};
  uint8_t WaitingForKeyInput{};
  int32_t KeyInputVariable{};
  uint8_t DirectionKeys{}, DecisionKey{}, CancelKey{};
  int32_t WaitFrames{};
  uint8_t WaitingForAnyKey{};
  uint8_t MeasuringTime{};
  int32_t TimeVariable{};
  int32_t ElapsedFrames{};
  uint8_t DigitKeys{}, OperatorKeys{}, ShiftKey{};
  uint8_t DownKey{}, LeftKey{}, RightKey{}, UpKey{};
  // Not saved: where the last battle and the last choice write their result.
  TGmxgBranchRef BattleResult, ChoiceResult;

  TGmxgBaseScripter() { TGmxgBaseScripter::Clear(); }
  TGmxgBaseScripter(const TGmxgBaseScripter&) = delete;
  TGmxgBaseScripter& operator=(const TGmxgBaseScripter&) = delete;
  void Clear() override;
  // Clear, but after the step that is running (a command that changes the
  // page of the event running it must not free its own frame).
  void RequestClear();
  // The frames no longer name map events (the party left the map).
  void ForgetEvents();
  void DescribeField(TCatalogFields& f) override;
  // Clear, then the chunks only when the map file has not been saved since.
  void LoadFromStream(TMemoryStream& stream) override;

  bool IsRunning() const { return Stack.Count() > 0; }
  bool IsWaiting() const { return WaitFrames > 0; }
  TGmxgScriptData* CurrentFrame() const { return Stack.Top(); }
  // Clear, then one frame with a copy of the script (`source` unknown for a
  // script of no list, as tests build).
  void Start(int32_t eventId, const TGmxEventScriptList& script, const TGmxgScriptSource& source = {});
  // Pushes a frame with a copy of the database common event's script.
  void CallCommonEvent(int32_t id);
  // Pushes a frame; raises the stack-overflow error past MaxFrames.
  TGmxgScriptData& PushFrame(const TGmxEventScriptList& script, int32_t eventId, const TGmxgScriptSource& source);
  // One step.  An error a command raises leaves as EGmxScriptError naming
  // the command; what ends a game, battle or program passes unchanged.
  bool ExecuteCommand();
  // The main interpreter's loop, once per field frame.
  void Update();
  virtual void EndScript();
  // The map character a command names: a `TGmxCharacterTarget` (the own
  // event is the frame's), else a map event id.
  TGmxgCharacter& GetCharacter(int32_t target, const TGmxgScriptData& frame) const;
  // Key code of the key-input command from the newly pressed (pressed) or
  // held buttons.
  int32_t GetInputKey(bool pressed) const;
  int32_t KeyCode(uint32_t buttons, int32_t direction, bool fromDirection) const;
  // pc advances until the line at pc has `line`'s indent (bounded by the script).
  static void SkipToSameIndent(TGmxgScriptData& frame, const TGmxEventScriptLine& line);
  // The branch byte a handle names; nullptr when its frame has gone.
  uint8_t* BranchAt(const TGmxgBranchRef& ref);
  // Every map character has finished its overriding route.
  static bool RoutesDone();

  // True while a step runs: a nested field update (the game-over check runs
  // frames) does not step this interpreter again.
  bool InStep() const { return FInStep; }

  // Saved states of the map's scripts apply only to the map file they were
  // saved with.
  static bool MapUnchangedSinceSave();

 protected:
  // An idle main interpreter takes an auto-start common event, then a map
  // event that asked to start (which then runs first).
  void StartEvents();
  // The key-input variable from its stored byte, the frames numbered again
  // and told from earlier ones / the variable's low 8 bits into that byte.
  void AfterLoad(TMemoryStream& stream) override;
  void BeforeSave() override;

  bool FInStep{};
  bool FClearPending{};
  uint8_t FKeyVariableByte{};

 private:
  friend class TGmxgResultHandle;
  // Handles hold it weakly: they see the interpreter go.
  std::shared_ptr<TGmxgBaseScripter*> FSelf = std::make_shared<TGmxgBaseScripter*>(this);
  uint32_t FNextSerial{};
};

// The map's main interpreter.
class TGmxgScripter : public TGmxgBaseScripter {
 public:
  ~TGmxgScripter() override;
};

// A parallel process: its script starts over when it ends.
class TGmxgRegularScripter : public TGmxgBaseScripter {
 public:
  void Run();
  void EndScript() override;

 private:
  // The map event `id` (nullptr for none), looked for first where it was
  // last found: a step may erase events or enter another map, so the place
  // counts only while the event there has that id.
  const TGmxgCharacter* EventOfFrame(int32_t id);
  int32_t FEventPlace = -1;
};

// The battle events' interpreter: the troop's pages start when their
// conditions hold, each at most once a battle.
class TGmxgBattleScripter : public TGmxgBaseScripter {
 public:
  // Page-done flags by page number (index 0 unused), sized to the troop's pages.
  std::vector<uint8_t> PageDone;

  ~TGmxgBattleScripter() override;
  void Clear() override;
  void EndScript() override;
  void ClearPageFlags() { std::fill(PageDone.begin(), PageDone.end(), uint8_t(0)); }
  // Starts the first page of the troop whose conditions hold for the mode
  // (1 turn and command pages, 2 switch, variable and HP pages, other: all)
  // and the acting battler (none: nullptr).  True when a page started.
  bool IsPageConditionMet(int32_t troopId, int32_t mode, const TGmxgUnitItem* battler);
  // One frame of the battle events; false when the events are done (the
  // scene then stops calling it until events are due again).
  bool Run();
};

extern TGmxgScripter* GameScripter;
extern TGmxgBattleScripter* GameBattleScripter;
// The published interpreters; they raise when nothing published them.
TGmxgScripter& MainInterpreter();
TGmxgBattleScripter& BattleEvents();
