/*
 * Builds the single command table from every family's rows, and holds the small helpers that
 * handlers reach through ScriptContext. The table's constructor joins the families' rows, sorts
 * them by code, records any code claimed twice, then fills a direct index so that Find is one
 * array lookup on each step. The ScriptContext methods forward to the interpreter and frame that
 * run the handler. ForEachTargetHero resolves the hero operands, applies the operation and ends
 * with the field's game-over check.
 */
#include "script/ScriptCommands.h"

#include <algorithm>

#include "data/DataBaseObj.h"
#include "data/GmxConstants.h"
#include "data/LD_Player.h"
#include "platform/SysUtils.h"
#include "script/LGD_Event.h"
#include "script/LGD_Scripter.h"
#include "world/LGD_Map.h"
#include "world/LGD_Monster.h"
#include "world/LGD_Party.h"
#include "world/LGD_PartyInfo.h"
#include "world/LGD_Player.h"
#include "world/LGD_System.h"
#include "world/SaveData.h"

// Every family of commands, in one place.  A new family adds its file and
// one line here.
TScriptCommandTable::TScriptCommandTable() {
  // The order of the families matters for a duplicate code: the stable sort keeps this order among
  // equal codes, so the earlier family's row is the one Find returns.
  const std::span<const ScriptCommand> families[] = {
      BattleCommands(),
      FlowCommands(),
      GameDataCommands(),
      HeroCommands(),
      MessageCommands(),
      ScreenCommands(),
      SceneCommands(),
      MapCommands(),
  };
  for (auto rows : families) FRows.insert(FRows.end(), rows.begin(), rows.end());
  std::stable_sort(FRows.begin(), FRows.end(),
                   [](const ScriptCommand& a, const ScriptCommand& b) { return a.code < b.code; });
  // After the sort, equal codes sit side by side, so one pass finds every repeat; a code claimed
  // three times is listed twice.
  for (size_t i = 1; i < FRows.size(); ++i)
    if (FRows[i].code == FRows[i - 1].code) FDuplicates.push_back(FRows[i].code);
  // The codes are small numbers (the highest in the 20000s) and the rows a
  // few hundred: an entry per code.
  FByCode.assign(FRows.empty() ? 0 : size_t(std::max(0, FRows.back().code)) + 1, 0);
  // The walk runs backward, so the lowest position of a code is written last and wins. The index
  // stores position + 1, so 0 means no row: rows at positions 4 and 5 with the same code leave 5
  // in that code's entry. Negative codes get no entry.
  for (size_t i = FRows.size(); i-- > 0;)
    if (FRows[i].code >= 0) FByCode[size_t(FRows[i].code)] = uint16_t(i + 1);  // the first row of a code wins
}

// --- the handler's context ------------------------------------------------------

uint8_t& ScriptContext::Branch(int32_t indent) const { return FFrame.Branch(indent); }

int32_t ScriptContext::OwnerEventId() const { return FFrame.EventId; }

TGmxgCharacter& ScriptContext::GetCharacter(int32_t target) const { return FScripter.GetCharacter(target, FFrame); }

// Kind 0 returns the literal; any other kind reads a variable. Kind 1 with operand 5 returns the
// value of variable 5.
int32_t ScriptContext::Value(int32_t kind, int32_t operand) {
  if (kind == 0) return operand;
  return Sys().GetVariable(operand);
}

void ScriptContext::SkipToSameIndent(const TGmxEventScriptLine& line) const {
  TGmxgBaseScripter::SkipToSameIndent(FFrame, line);
}

void ScriptContext::EndScript() const { FScripter.EndScript(); }

void ScriptContext::Call(const TGmxEventScriptList& script, int32_t eventId, const TGmxgScriptSource& source) const {
  FScripter.PushFrame(script, eventId, source);
}

void ScriptContext::ForEachTargetHero(const TGmxEventScriptLine& line,
                                      const std::function<void(int32_t hero)>& each) const {
  // Raises the no-player error when the hero database is absent or lacks the id, before `each`
  // runs for that hero.
  auto hero = [](int32_t id) {
    if (!DbPlayer || !DbPlayer->Find(id)) throw Exception(SGmxNoPlayer);
    return id;
  };
  switch (line.GetParam(0)) {
    case 0: {
      const TGmxgPartyInfo& party = PartyInfo();
      // An empty party returns here, so no game-over check runs.
      if (party.MemberCount == 0) return;
      // The operation may change the party: take the members first.
      std::vector<int32_t> members;
      for (int32_t i = 0; i < party.MemberCount; ++i) members.push_back(party.GetMember(i));
      for (int32_t id : members) each(hero(id));
      break;
    }
    case 1:
      each(hero(line.GetParam(1)));
      break;
    case 2:
      each(hero(Value(1, line.GetParam(1))));
      break;
    // An unknown p0 runs nothing and skips the game-over check.
    default:
      return;
  }
  // The game-over check runs only on the field scene, once, after every target hero was handled.
  if (Sys().SceneNumber == scField) Field().CheckGameOver();
}

// GmxgWired raises, naming the window, when nothing published the message screen.
TGmxgMessageScreen& Messages() { return GmxgWired(GameMessageScreen, "The message window"); }

TGmxgFieldActions& Field() { return GmxgWired(GameFieldActions, "The field's actions"); }

// A linear search over the members in party order; the first match gives the position.
int32_t PartyIndex(int32_t hero) {
  const TGmxgPartyInfo& party = PartyInfo();
  for (int32_t k = 0; k < party.MemberCount; ++k)
    if (party.GetMember(k) == hero) return k;
  return -1;
}

// Six frames per tenth, computed in 64 bits and then clamped: 15 tenths gives 90 frames, a
// negative count gives 0, and a huge count stops at INT32_MAX instead of wrapping.
int32_t TenthsAsFrames(int32_t tenths) { return int32_t(Clamp<int64_t>(int64_t(tenths) * 6, 0, INT32_MAX)); }

// The floor of one means a zero or negative wait still holds the interpreter for a frame, since
// IsWaiting is true only while WaitFrames > 0.
void StartWait(ScriptContext& ctx, int32_t frames) { ctx.Scripter().WaitFrames = std::max(1, frames); }

void ScriptContext::RefreshPages() { TGmxgEvent::RefreshPages(); }
