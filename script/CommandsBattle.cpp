/*
 * Implements the battle script commands and lists them in the table that BattleCommands returns.
 * Each handler reads its parameters from the script line and acts on the troop or party directly.
 * Some handlers instead ask the battle scene through the interface GameBattleControl points to;
 * those check InBattle first, so on the field they do nothing. Every handler returns true. The
 * battle conditional evaluates its condition here and leaves the branch bookkeeping to OpenBranch.
 */
#include "script/CommandsBattle.h"

#include <algorithm>

#include "data/DataBaseObj.h"
#include "data/GmxConstants.h"
#include "data/LD_Animation.h"
#include "platform/SysUtils.h"
#include "script/LGD_Scripter.h"
#include "script/ScriptCommands.h"
#include "world/LGD_Monster.h"
#include "world/LGD_PartyInfo.h"
#include "world/LGD_Player.h"
#include "world/LGD_System.h"
#include "world/SaveData.h"

// This stays null until the battle scene sets it, and BattleControl raises through GmxgWired when
// it is needed while still null.
TGmxgBattleControl* GameBattleControl = nullptr;

// An index outside the troop names nobody: the command that names it does nothing.
TGmxgMonsterItem* TroopMember(int32_t index) { return Troop().Items(index); }

TGmxgBattleControl& BattleControl() { return GmxgWired(GameBattleControl, "The battle control"); }

namespace {

// Only a battle has a scene to flee from, abort or redraw; on the field the
// battle commands that reach the scene do nothing.
bool InBattle() { return Sys().SceneNumber == scBattle; }

bool Flee(ScriptContext&, const TGmxEventScriptLine& line) {
  // Nothing happens outside a battle or in a battle whose escape flag is off.
  if (!InBattle() || !BattleControl().EscapeAllowed()) return true;
  // When p2 is present and non-zero, the troop's setup condition can veto: condition 4 stops the
  // party's flight and condition 3 stops the monsters'. Case 2 checks condition 3 whether or not
  // p2 is set.
  const bool respectCondition = line.ParamCount() >= 3 && line.GetParam(2) != 0;
  const int32_t condition = Troop().Setup.Condition;
  switch (line.GetParam(0)) {
    case 0: {
      if (respectCondition && condition == 4) return true;
      // For party flight, escapes are made sure and monsters are held, and then every hero who is
      // not helpless tries to escape.
      BattleControl().MakeEscapeSure(true);
      for (TGmxgPlayerItem* h : GmxPartyHeroes())
        if (!h->IsHelpless()) BattleControl().TryEscape(*h);
      break;
    }
    case 1: {
      if (respectCondition && condition == 3) return true;
      BattleControl().MakeEscapeSure(false);
      // Case 1 makes every living monster try to flee; case 2 makes only the living member that p1
      // names try.
      for (int32_t i = 0; i < Troop().Count(); ++i)
        if (Troop().GetByIndex(i).IsAlive()) BattleControl().TryEscape(Troop().GetByIndex(i));
      break;
    }
    case 2: {
      if (condition == 3) return true;
      BattleControl().MakeEscapeSure(false);
      if (TGmxgMonsterItem* m = TroopMember(line.GetParam(1)); m && m->IsAlive()) BattleControl().TryEscape(*m);
      break;
    }
    default:
      break;
  }
  return true;
}

bool ChangeEnemyHp(ScriptContext&, const TGmxEventScriptLine& line) {
  TGmxgMonsterItem* m = TroopMember(line.GetParam(0));
  if (!m) return true;
  const int32_t p3 = line.GetParam(3);
  int32_t amount = 0;
  switch (line.GetParam(2)) {
    case 0: amount = p3; break;
    case 1: amount = ScriptContext::Value(1, p3); break;
    // Kind 2 takes a percentage of the current HP, at least 1, with the product done in 64 bits.
    // For example, Hp 250 with p3 10 gives 25, while Hp 5 with p3 10 gives 0, which is raised to
    // 1.
    case 2: amount = static_cast<int32_t>(std::max<int64_t>(1, int64_t{m->Hp} * p3 / 100)); break;
    default: return true;
  }
  const int32_t before = m->Hp;
  // p1 = 0 heals, and any other value damages, with p4 passed to DamageQuiet as a flag.
  if (line.GetParam(1) == 0) m->Heal(amount);
  else m->DamageQuiet(amount, line.GetParam(4) != 0);
  // The collapse sound and death fade play only when this change took HP from at least 1 to 0, so
  // damaging a monster already at 0 plays neither.
  if (before >= 1 && m->Hp == 0) {
    Sys().PlaySystemSound(ssMonsterCollapse);
    m->StartDeathFade();
  }
  return true;
}

bool ChangeEnemyMp(ScriptContext&, const TGmxEventScriptLine& line) {
  TGmxgMonsterItem* m = TroopMember(line.GetParam(0));
  if (!m) return true;
  const int32_t amount = ScriptContext::ParamValue(line, 2);
  if (line.GetParam(1) == 0) m->GainMp(amount);
  else m->SpendMp(amount);
  return true;
}

bool ChangeEnemyCondition(ScriptContext&, const TGmxEventScriptLine& line) {
  TGmxgMonsterItem* m = TroopMember(line.GetParam(0));
  if (!m) return true;
  if (line.GetParam(1) == 0) m->AddCondition(line.GetParam(2));
  else m->RemoveCondition(line.GetParam(2));
  return true;
}

bool ShowEnemy(ScriptContext&, const TGmxEventScriptLine& line) {
  if (TGmxgMonsterItem* m = TroopMember(line.GetParam(0))) m->Present = 1;
  return true;
}

bool ChangeBattleBackground(ScriptContext&, const TGmxEventScriptLine& line) {
  if (InBattle()) BattleControl().ChangeBackground(line.Text);
  return true;
}

bool BattleAnimation(ScriptContext& ctx, const TGmxEventScriptLine& line) {
  const int32_t animation = line.GetParam(0);
  int32_t target = line.GetParam(1);
  // Heroes are targeted only when the line has more than four parameters and p3 is non-zero.
  const bool onHeroes = line.ParamCount() > 4 && line.GetParam(3) != 0;
  if (onHeroes) {
    // A non-negative target is a hero id turned into a party position, and a hero outside the
    // party makes the command do nothing. A negative target is passed through unchanged.
    if (target >= 0) {
      target = PartyIndex(target);
      if (target < 0) return true;
    }
    Heroes().StartAnimation(animation, 0, target);
  } else {
    Troop().StartAnimation(animation, 0, target);
  }
  // With p2 set, the script waits twice the animation's frame count; an unknown animation, or no
  // animation database, gives no wait.
  if (line.GetParam(2) != 0) {
    const TGmxAnimationItem* a = DbAnimation ? DbAnimation->Find(animation) : nullptr;
    ctx.Scripter().WaitFrames = a ? 2 * a->FrameCount() : 0;
  }
  return true;
}

bool BattleConditionHolds(ScriptContext& ctx, const TGmxEventScriptLine& line) {
  const int32_t p1 = line.GetParam(1);
  switch (line.GetParam(0)) {
    case 0:
    case 1:
      // The switch and variable kinds are the conditional branch's own.
      return ConditionHolds(ctx, line);
    case 2: {
      const TGmxgPlayerItem* h = GmxHero(p1);
      return h && h->CanChooseAction();
    }
    case 3: {
      const TGmxgMonsterItem* m = TroopMember(p1);
      return m && m->CanChooseAction();
    }
    case 4:
      // ChosenTarget gives -1 when nothing is being chosen, and a negative p1 is rejected, so this
      // holds only while p1 is under the cursor.
      return InBattle() && p1 >= 0 && BattleControl().ChosenTarget() == p1;
    case 5: {
      // Kind 5 needs p1 to be the hero whose command is being chosen now, and that hero's current
      // command to equal p2.
      if (!InBattle() || BattleControl().CurrentHeroId() != p1) return false;
      const TGmxgPlayerItem* h = GmxHero(p1);
      return h && h->Motion.CurrentCommand == line.GetParam(2);
    }
    default:
      return false;
  }
}

bool BattleConditional(ScriptContext& ctx, const TGmxEventScriptLine& line) {
  return OpenBranch(ctx, line, BattleConditionHolds(ctx, line));
}

bool AbortBattle(ScriptContext&, const TGmxEventScriptLine&) {
  if (InBattle()) BattleControl().Abort();
  return true;
}

const ScriptCommand kBattleCommands[] = {
    {ecFlee, "flee", PreWait::None, &Flee},
    {ecChangeEnemyHp, "change enemy HP", PreWait::None, &ChangeEnemyHp},
    {ecChangeEnemyMp, "change enemy MP", PreWait::None, &ChangeEnemyMp},
    {ecChangeEnemyCondition, "change enemy condition", PreWait::None, &ChangeEnemyCondition},
    {ecShowEnemy, "show enemy", PreWait::None, &ShowEnemy},
    {ecChangeBattleBackground, "change battle background", PreWait::None, &ChangeBattleBackground},
    {ecBattleAnimation, "battle animation", PreWait::None, &BattleAnimation},
    {ecBattleConditional, "battle conditional", PreWait::None, &BattleConditional},
    {ecBattleConditionalElse, "battle conditional else", PreWait::None, &CaseLine<1>},
    {ecAbortBattle, "abort battle", PreWait::None, &AbortBattle},
};

}  // namespace

// The span covers a static table, so it stays valid for the whole run.
std::span<const ScriptCommand> BattleCommands() { return kBattleCommands; }
