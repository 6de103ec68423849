// Flow control: the end of a script, branches and their else lines, labels,
// loops, comments, ending and erasing the event, and calls.
#include <algorithm>

#include "data/DataBaseObj.h"
#include "data/GmxConstants.h"
#include "data/LD_CommonEvent.h"
#include "data/LD_Map.h"
#include "platform/SysUtils.h"
#include "script/LGD_Scripter.h"
#include "script/ScriptCommands.h"
#include "world/LGD_Character.h"
#include "world/LGD_Party.h"

// Runs an else-type line. If the branch slot at this indent holds `constant` (OpenBranch stores 1
// on a failed condition), the else body runs and the slot is marked done. Otherwise execution
// skips to the next line at the same indent, so a branch whose condition held skips its else.
bool RunCaseLine(ScriptContext& ctx, const TGmxEventScriptLine& line, uint8_t constant) {
  uint8_t& b = ctx.Branch(line.Indent);
  if (b == constant) {
    b = TGmxgScriptData::BranchDone;
  } else {
    ctx.SkipToSameIndent(line);
  }
  return true;
}

// Records the outcome in the branch slot of the line's indent. If the condition held, the slot
// becomes BranchDone and the body runs. If it failed, the slot becomes 1 and the body is skipped,
// so a following CaseLine<1> line runs its part.
bool OpenBranch(ScriptContext& ctx, const TGmxEventScriptLine& line, bool holds) {
  uint8_t& b = ctx.Branch(line.Indent);
  if (holds) {
    b = TGmxgScriptData::BranchDone;
  } else {
    b = 1;
    ctx.SkipToSameIndent(line);
  }
  return true;
}

namespace {

bool EndOfScript(ScriptContext& ctx, const TGmxEventScriptLine&) {
  ctx.EndScript();
  return true;
}

bool ConditionalBranch(ScriptContext& ctx, const TGmxEventScriptLine& line) {
  return OpenBranch(ctx, line, ConditionHolds(ctx, line));
}

bool Nothing(ScriptContext&, const TGmxEventScriptLine&) { return true; }

bool JumpToLabel(ScriptContext& ctx, const TGmxEventScriptLine& line) {
  TGmxgScriptData& f = ctx.Frame();
  const int32_t label = line.GetParam(0);
  // The search starts from the first line, and the first label with the number wins; execution
  // resumes just after it. With no match, Pc stays unchanged and the script goes on.
  for (int32_t i = 0; i < f.Script.Count(); ++i) {
    const TGmxEventScriptLine& l = f.Script.GetLine(i);
    if (l.Code == ecLabel && l.GetParam(0) == label) {
      f.Pc = i + 1;
      break;
    }
  }
  return true;
}

bool EndOfLoop(ScriptContext& ctx, const TGmxEventScriptLine& line) {
  TGmxgScriptData& f = ctx.Frame();
  // Searches backward from Pc - 1, clamped to the last line, for the nearest loop line at the same
  // indent and resumes just after it. With no match, Pc stays unchanged.
  for (int32_t i = std::min(f.Pc - 1, f.Script.Count() - 1); i >= 0; --i) {
    const TGmxEventScriptLine& l = f.Script.GetLine(i);
    if (l.Code == ecLoop && l.Indent == line.Indent) {
      f.Pc = i + 1;
      break;
    }
  }
  return true;
}

bool BreakLoop(ScriptContext& ctx, const TGmxEventScriptLine&) {
  TGmxgScriptData& f = ctx.Frame();
  // Moves Pc just past the first end-of-loop line ahead, whatever its indent, or stops on an
  // end-of-script line without passing it.
  while (const TGmxEventScriptLine* l = f.Script.LineAt(f.Pc)) {
    if (l->Code == ecEndOfScript) break;
    ++f.Pc;
    if (l->Code == ecEndOfLoop) break;
  }
  return true;
}

bool Comment(ScriptContext& ctx, const TGmxEventScriptLine&) {
  TGmxgScriptData& f = ctx.Frame();
  // The comment's continuation lines are skipped here, so they never reach their own handlers.
  while (const TGmxEventScriptLine* l = f.Script.LineAt(f.Pc)) {
    if (l->Code != ecCommentLine) break;
    ++f.Pc;
  }
  return true;
}

bool EraseEvent(ScriptContext& ctx, const TGmxEventScriptLine&) {
  // Only a script with a non-zero owner id deactivates anything. Common events run with owner 0
  // (see CallCommon), so erasing inside one does nothing.
  if (ctx.OwnerEventId() != 0) ctx.GetCharacter(ctThisEvent).Active = 0;
  return true;
}

void CallCommon(ScriptContext& ctx, int32_t id) {
  // Without the common event database the call raises instead of running.
  if (!DbCommonEvent) throw Exception(SGmxNoCommonEvent);
  ctx.Call(DbCommonEvent->GetById(id).Script, 0, TGmxgScriptSource::CommonEvent(id));
}

void CallMapEvent(ScriptContext& ctx, int32_t id, int32_t page) {
  // ctThisEvent is replaced by the owner's id before the lookup, so a map event can call another
  // page of itself.
  if (id == ctThisEvent) id = ctx.OwnerEventId();
  if (!MapFile) throw Exception(SGmxMissingEvent);
  ctx.Call(MapFile->Events.GetById(id).Pages.GetById(page).Script, id,
           TGmxgScriptSource::MapEvent(Party().MapId, id, page));
}

bool CallEvent(ScriptContext& ctx, const TGmxEventScriptLine& line) {
  switch (line.GetParam(0)) {
    case 0:
      CallCommon(ctx, line.GetParam(1));
      break;
    case 1:
      CallMapEvent(ctx, line.GetParam(1), line.GetParam(2));
      break;
    case 2:
      // Kind 2 reads both the event id and the page from variables.
      CallMapEvent(ctx, ScriptContext::Value(1, line.GetParam(1)), ScriptContext::Value(1, line.GetParam(2)));
      break;
    default:
      break;
  }
  return true;
}

bool CallCommonEvent(ScriptContext& ctx, const TGmxEventScriptLine& line) {
  CallCommon(ctx, line.GetParam(0));
  return true;
}

const ScriptCommand kFlowCommands[] = {
    {ecEndOfScript, "end of script", PreWait::None, &EndOfScript},
    {ecCallCommonEvent, "call common event", PreWait::None, &CallCommonEvent},
    {ecConditionalBranch, "conditional branch", PreWait::None, &ConditionalBranch},
    {ecElse, "else", PreWait::None, &CaseLine<1>},
    {ecLabel, "label", PreWait::None, &Nothing},
    {ecJumpToLabel, "jump to label", PreWait::None, &JumpToLabel},
    {ecLoop, "loop", PreWait::None, &Nothing},
    {ecEndOfLoop, "end of loop", PreWait::None, &EndOfLoop},
    {ecBreakLoop, "break loop", PreWait::None, &BreakLoop},
    {ecEndEventProcessing, "end event processing", PreWait::None, &EndOfScript},
    {ecEraseEvent, "erase event", PreWait::None, &EraseEvent},
    {ecCallEvent, "call event", PreWait::None, &CallEvent},
    {ecComment, "comment", PreWait::None, &Comment},
};

}  // namespace

std::span<const ScriptCommand> FlowCommands() { return kFlowCommands; }
