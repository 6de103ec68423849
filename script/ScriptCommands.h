// The command table: one row per event command code (its name, what it
// waits for before it runs, its handler).  Each command family lives in its
// own .cpp and exports its rows; ScriptCommands.cpp lists the families.
#pragma once

#include <cstdint>
#include <functional>
#include <span>

#include "data/LD_EventScript.h"
#include "world/Wired.h"

class TGmxgBaseScripter;
class TGmxgScriptData;
class TGmxgCharacter;
class TGmxgFieldActions;
class TGmxgMessageScreen;
class TGmxgMonsterItem;
struct TGmxgScriptSource;

// The field's actions and the message window; they raise when unwired.
TGmxgFieldActions& Field();
TGmxgMessageScreen& Messages();
// The troop member at `index`; nullptr when the troop has none there.
TGmxgMonsterItem* TroopMember(int32_t index);
// The party position of `hero`; -1 when it is not a member.
int32_t PartyIndex(int32_t hero);

// What a command waits for before it runs.
enum class PreWait : uint8_t {
  None,
  Message,  // the message window is closed, or closing a page the next replaces
  Window,   // the message window is not visible
};

// What a handler sees of the interpreter running it.
class ScriptContext {
 public:
  ScriptContext(TGmxgBaseScripter& scripter, TGmxgScriptData& frame) : FScripter(scripter), FFrame(frame) {}

  TGmxgScriptData& Frame() const { return FFrame; }
  TGmxgBaseScripter& Scripter() const { return FScripter; }
  // The branch byte of an indent level.
  uint8_t& Branch(int32_t indent) const;
  // The map event that owns the frame, 0 for a common event or battle page.
  int32_t OwnerEventId() const;
  TGmxgCharacter& GetCharacter(int32_t target) const;
  // kind 0: the operand itself; other kinds: the value of variable `operand`.
  static int32_t Value(int32_t kind, int32_t operand);
  // The value of parameter `kindIndex + 1` taken as the kind at `kindIndex` says.
  static int32_t ParamValue(const TGmxEventScriptLine& line, int32_t kindIndex) {
    return Value(line.GetParam(kindIndex), line.GetParam(kindIndex + 1));
  }
  // pc advances to the next line with `line`'s indent.
  void SkipToSameIndent(const TGmxEventScriptLine& line) const;
  void EndScript() const;
  // Pushes a frame running `script` for map event `eventId` (0: none).
  void Call(const TGmxEventScriptList& script, int32_t eventId, const TGmxgScriptSource& source) const;
  // Runs `each` for the heroes p0 and p1 name (0 every member, 1 hero p1,
  // 2 the hero of variable p1), then lets the field check for game over.
  void ForEachTargetHero(const TGmxEventScriptLine& line, const std::function<void(int32_t hero)>& each) const;
  // Every map event chooses its page again.
  static void RefreshPages();

 private:
  TGmxgBaseScripter& FScripter;
  TGmxgScriptData& FFrame;
};

struct ScriptCommand {
  int32_t code;
  const char* name;  // for the debug scene and error messages
  PreWait preWait;
  // false: stop for this frame (pc has already advanced)
  bool (*run)(ScriptContext& ctx, const TGmxEventScriptLine& line);
};

// A case or else line of a block: runs its body when the opening line's
// branch byte holds `constant` (and marks the block done), else skips on to
// the next line of its indent.
bool RunCaseLine(ScriptContext& ctx, const TGmxEventScriptLine& line, uint8_t constant);
// The handler of a case line with a fixed constant: an else (1), or a case of
// a battle's, shop's or inn's result.
template <uint8_t Constant>
bool CaseLine(ScriptContext& ctx, const TGmxEventScriptLine& line) {
  return RunCaseLine(ctx, line, Constant);
}
// Opens a block on a condition: its body runs when `holds`, else the else
// case (constant 1) does.
bool OpenBranch(ScriptContext& ctx, const TGmxEventScriptLine& line, bool holds);
// The condition of a conditional branch.
bool ConditionHolds(ScriptContext& ctx, const TGmxEventScriptLine& line);
// Tenths of a second as frames, kept inside int (a negative count is none).
int32_t TenthsAsFrames(int32_t tenths);
// The interpreter waits `frames`, at least one.
void StartWait(ScriptContext& ctx, int32_t frames);

// The rows of each family.
std::span<const ScriptCommand> BattleCommands();
std::span<const ScriptCommand> FlowCommands();
std::span<const ScriptCommand> GameDataCommands();
std::span<const ScriptCommand> HeroCommands();
std::span<const ScriptCommand> MessageCommands();
std::span<const ScriptCommand> ScreenCommands();
std::span<const ScriptCommand> SceneCommands();
std::span<const ScriptCommand> MapCommands();

// All families' rows, sorted by code.
class TScriptCommandTable {
 public:
  TScriptCommandTable();
  // nullptr for a code no family handles (the line does nothing); the
  // first row of a code claimed twice.  Every step asks: a direct index.
  const ScriptCommand* Find(int32_t code) const {
    if (code < 0 || size_t(code) >= FByCode.size()) return nullptr;
    const uint16_t row = FByCode[size_t(code)];
    return row ? &FRows[row - 1u] : nullptr;
  }
  std::span<const ScriptCommand> Rows() const { return FRows; }
  // Codes claimed by two rows; empty for a sound table.
  std::vector<int32_t> Duplicates() const { return FDuplicates; }

 private:
  std::vector<ScriptCommand> FRows;
  // Per code up to the highest, 1 + the position of its first row, 0 for none.
  std::vector<uint16_t> FByCode;
  std::vector<int32_t> FDuplicates;
};

// Inline, as every step asks for it.
inline const TScriptCommandTable& ScriptCommands() {
  // Built from constant rows once; it holds no game state.
  static const TScriptCommandTable table;
  return table;
}
