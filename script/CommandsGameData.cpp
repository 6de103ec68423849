// Game data: switches, variables, timers, gold, items and party members, and
// the conditions of the conditional branch.
#include <algorithm>
#include <array>

#include "data/GmxConstants.h"
#include "media/Chorus.h"
#include "platform/SysUtils.h"
#include "script/CommandsBattle.h"
#include "script/LGD_Event.h"
#include "script/LGD_Scripter.h"
#include "script/ScriptCommands.h"
#include "world/LGD_Player.h"
#include "world/LGD_Character.h"
#include "world/LGD_Monster.h"
#include "world/LGD_Party.h"
#include "world/LGD_PartyInfo.h"
#include "world/LGD_System.h"

namespace {

// After each change a variable is clamped to plus or minus this limit.
constexpr int64_t VariableLimit = 9999999;

// Item and hero ids must lie in 1..65535.
bool ValidId(int32_t id) { return id >= 1 && id <= 0xFFFF; }

// The switches or variables p0..p2 name, in 64 bits, from 1 up to the
// largest id the state keeps.
struct TIdRange {
  int64_t First, Last;
};
TIdRange Targets(const TGmxEventScriptLine& line) {
  // p0 = 0 names the single id p1, p0 = 1 names the range p1..p2, and p0 = 2 names the single id
  // held in variable p1. For example, p0 1, p1 0, p2 5 gives the ids 1..5. A first above the last
  // leaves the loop empty.
  int64_t first = line.GetParam(0) == 2 ? Sys().GetVariable(line.GetParam(1)) : line.GetParam(1);
  int64_t last = line.GetParam(0) == 1 ? line.GetParam(2) : first;
  return {std::max<int64_t>(first, 1), std::min<int64_t>(last, TGmxgSystem::MaxIds)};
}

bool ChangeSwitches(ScriptContext&, const TGmxEventScriptLine& line) {
  TGmxgSystem& s = Sys();
  const int32_t op = line.GetParam(3);
  const TIdRange r = Targets(line);
  for (int64_t i = r.First; i <= r.Last; ++i) {
    const int32_t id = static_cast<int32_t>(i);
    // An operation other than 0, 1 or 2 leaves the switches as they are.
    if (op == 0) s.SetSwitch(id, true);
    else if (op == 1) s.SetSwitch(id, false);
    else if (op == 2) s.SetSwitch(id, !s.GetSwitch(id));
  }
  // Pages are refreshed once after the whole range, not once per id.
  ScriptContext::RefreshPages();
  return true;
}

// Keypad numbers of the directions 0..7.
constexpr int32_t KeypadOf[8] = {8, 6, 2, 4, 9, 3, 1, 7};

int32_t HeroProperty(int32_t id, int32_t property) {
  const TGmxgPlayerItem* h = GmxHero(id);
  if (!h) return 0;
  switch (property) {
    case 0: return h->Level;
    case 1: return h->Exp;
    case 2: return h->Hp;
    case 3: return h->Mp;
    case 4: return h->GetMaxHp();
    case 5: return h->GetMaxMp();
    case 6: return h->GetAttack();
    case 7: return h->GetDefense();
    case 8: return h->GetSpirit();
    case 9: return h->GetAgility();
    // Properties 10 to 14 give equipment slots 0 to 4.
    case 10: case 11: case 12: case 13: case 14: return h->GetEquipment(property - 10);
    default: return 0;
  }
}

int32_t MonsterProperty(int32_t index, int32_t property) {
  const TGmxgMonsterItem* m = TroopMember(index);
  if (!m) return 0;
  switch (property) {
    case 0: return m->Hp;
    case 1: return m->Mp;
    case 2: return m->GetMaxHp();
    case 3: return m->GetMaxMp();
    case 4: return m->GetAttack();
    case 5: return m->GetDefense();
    case 6: return m->GetSpirit();
    case 7: return m->GetAgility();
    default: return 0;
  }
}

int32_t CharacterProperty(ScriptContext& ctx, int32_t target, int32_t property) {
  // An out-of-range property returns 0 before GetCharacter is called, so no character is looked up
  // for it.
  if (property < 0 || property > 5) return 0;
  TGmxgCharacter& c = ctx.GetCharacter(target);
  switch (property) {
    case 0: return c.MapId;
    case 1: return c.X;
    case 2: return c.Y;
    // The facing is masked to 0..7 so that the table read stays in range.
    case 3: return KeypadOf[c.Facing & 7];
    case 4: return c.GetScreenX();
    default: return c.GetScreenY();
  }
}

int32_t OtherValue(int32_t which) {
  TGmxgPartyInfo& p = PartyInfo();
  switch (which) {
    case 0: return p.Gold;
    case 1: return p.GetTimer1Seconds();
    case 2: return p.MemberCount;
    case 3: return Sys().SaveCount;
    case 4: return p.Battles;
    case 5: return p.Victories;
    case 6: return p.Defeats;
    case 7: return p.Escapes;
    case 8: return ChorusMusicPosition();
    case 9: return p.GetTimer2Seconds();
    default: return 0;
  }
}

int64_t Operand(ScriptContext& ctx, const TGmxEventScriptLine& line) {
  const int32_t a = line.GetParam(5), b = line.GetParam(6);
  switch (line.GetParam(4)) {
    case 0: return a;
    case 1: return Sys().GetVariable(a);
    // Kind 2 reads the variable whose id is stored in variable a.
    case 2: return Sys().GetVariable(Sys().GetVariable(a));
    case 3: {
      // The bounds may come in either order. The inclusive span is computed in 64 bits and capped
      // at 2147483647 to fit Random's int argument. For example, a 5 with b 2 gives lo 2 and span
      // 4.
      int64_t lo = std::min(a, b), hi = std::max(a, b);
      int64_t span = std::min<int64_t>(hi - lo + 1, 2147483647);
      return lo + Random(static_cast<int>(span));
    }
    case 4:
      if (b == 0) return PartyInfo().GetItemCount(a);
      if (b == 1) return PartyInfo().GetEquippedCount(a);
      return 0;
    case 5: return HeroProperty(a, b);
    case 6: return CharacterProperty(ctx, a, b);
    case 7: return OtherValue(a);
    case 8: return MonsterProperty(a, b);
    default: return 0;
  }
}

int64_t Combine(int64_t value, int32_t op, int64_t operand) {
  // Division and remainder by 0 use 1 instead: x / 0 gives x, and x % 0 gives 0.
  if ((op == 4 || op == 5) && operand == 0) operand = 1;
  switch (op) {
    case 0: return operand;
    case 1: return value + operand;
    case 2: return value - operand;
    case 3: return value * operand;
    case 4: return value / operand;
    case 5: return value % operand;
    default: return value;
  }
}

bool ChangeVariables(ScriptContext& ctx, const TGmxEventScriptLine& line) {
  TGmxgSystem& s = Sys();
  const int32_t op = line.GetParam(3);
  const TIdRange r = Targets(line);
  for (int64_t i = r.First; i <= r.Last; ++i) {
    const int32_t id = static_cast<int32_t>(i);
    // The operand is evaluated again for each id, so a random operand can differ between the
    // variables of one range.
    int64_t v = Combine(s.GetVariable(id), op, Operand(ctx, line));
    // The 64-bit result is clamped before it is narrowed. For example, 5000000 * 3 = 15000000 is
    // stored as 9999999.
    s.SetVariable(id, static_cast<int32_t>(std::clamp(v, -VariableLimit, VariableLimit)));
  }
  ScriptContext::RefreshPages();
  return true;
}

bool Timer(ScriptContext&, const TGmxEventScriptLine& line) {
  TGmxgPartyInfo& p = PartyInfo();
  // p5 = 0 picks timer 0, and any other value picks timer 1.
  const int32_t which = line.GetParam(5) == 0 ? 0 : 1;
  switch (line.GetParam(0)) {
    case 0:
      // p1 = 0 uses p2 itself as the value, and any other p1 uses variable p2.
      p.SetTimer(which, line.GetParam(1) == 0 ? line.GetParam(2) : Sys().GetVariable(line.GetParam(2)));
      break;
    case 1:
      p.StartTimer(which, line.GetParam(3) != 0, line.GetParam(4) != 0);
      break;
    case 2:
      p.StopTimer(which);
      break;
    default:
      break;
  }
  ScriptContext::RefreshPages();
  return true;
}

// A value of kind 0 (constant) or 1 (variable); other kinds give 0.
int32_t StrictValue(int32_t kind, int32_t operand) {
  return kind == 0 || kind == 1 ? ScriptContext::Value(kind, operand) : 0;
}

bool ChangeGold(ScriptContext&, const TGmxEventScriptLine& line) {
  // Any other kind gives 0, so the gold is left unchanged.
  const int32_t n = StrictValue(line.GetParam(1), line.GetParam(2));
  if (line.GetParam(0) == 0) PartyInfo().GainGold(n);
  else PartyInfo().LoseGold(n);
  return true;
}

bool ChangeItems(ScriptContext&, const TGmxEventScriptLine& line) {
  const int32_t item = ScriptContext::ParamValue(line, 1);
  const int32_t n = ScriptContext::ParamValue(line, 3);
  // An item id outside 1..65535 changes nothing, but the pages are still refreshed.
  if (ValidId(item)) {
    if (line.GetParam(0) == 0) PartyInfo().GainItem(item, n);
    else PartyInfo().LoseItem(item, n);
  }
  ScriptContext::RefreshPages();
  return true;
}

bool ChangePartyMembers(ScriptContext&, const TGmxEventScriptLine& line) {
  const bool inBattle = Sys().SceneNumber == scBattle;
  // The ready heroes by id: their party positions change with the party.
  std::array<int32_t, 4> ready;
  ready.fill(-1);
  // The ready slots are saved as hero ids before the party changes, because a removal shifts party
  // positions. Empty or out-of-range slots stay -1.
  if (inBattle)
    for (int32_t s = 0; s < 4; ++s) {
      const int32_t k = BattleControl().GetReadyHero(s);
      if (k >= 0 && k < PartyInfo().MemberCount) ready[static_cast<size_t>(s)] = PartyInfo().GetMember(k);
    }
  const int32_t before = PartyInfo().MemberCount;
  const int32_t hero = ScriptContext::ParamValue(line, 1);
  int32_t leaving = -1;
  if (ValidId(hero)) {
    if (line.GetParam(0) == 0) {
      const bool joining = !PartyInfo().IsMember(hero);
      PartyInfo().AddMember(hero);
      if (inBattle) {
        // A hero who fought an earlier battle is prepared for this one too.
        if (joining && PartyInfo().IsMember(hero))
          if (TGmxgPlayerItem* h = GmxHero(hero)) h->Motion.PreparedThisBattle = 0;
        Heroes().ResetPositions(Troop().Setup);
      }
    } else {
      // The party position is taken before the removal, and it is -1 for a hero outside the party;
      // PartyShrank receives it.
      leaving = PartyIndex(hero);
      PartyInfo().RemoveMember(hero);
    }
  }
  Party().RefreshSprite();
  ScriptContext::RefreshPages();
  if (Sys().SceneNumber == scField) Field().CheckGameOver();
  // Only a party that actually shrank rebuilds the slots: the remaining ready heroes are packed
  // toward slot 0 in their old order, with their new positions. For example, with hero ids 7 and 3
  // in slots 0 and 1, if hero 7 leaves, slot 0 gets hero 3's new position and slots 1 to 3 get -1.
  if (inBattle && PartyInfo().MemberCount < before) {
    int32_t n = 0;
    for (int32_t id : ready)
      if (const int32_t k = id > 0 ? PartyIndex(id) : -1; k >= 0) BattleControl().SetReadyHero(n++, k);
    while (n < 4) BattleControl().SetReadyHero(n++, -1);
    BattleControl().PartyShrank(leaving);
  }
  return true;
}

// p2 = 0: at least p1; other p2: at most p1.
bool AtLeastOrMost(int32_t value, const TGmxEventScriptLine& line) {
  return line.GetParam(2) == 0 ? value >= line.GetParam(1) : value <= line.GetParam(1);
}

bool HeroCondition(const TGmxEventScriptLine& line) {
  const int32_t hero = line.GetParam(1), x = line.GetParam(3);
  // Kind 0 checks membership only. Every other kind needs GmxHero to find the hero, and is false
  // otherwise.
  if (line.GetParam(2) == 0) return PartyInfo().IsMember(hero);
  const TGmxgPlayerItem* h = GmxHero(hero);
  if (!h) return false;
  switch (line.GetParam(2)) {
    case 1: return h->GetName() == line.Text;
    case 2: return h->Level >= x;
    case 3: return h->Hp >= x;
    case 4: return h->HasSkill(x);
    // Any positive count from IsEquipped counts as equipped.
    case 5: return h->IsEquipped(x) > 0;
    case 6: return h->HasCondition(x);
    default: return false;
  }
}

const ScriptCommand kGameDataCommands[] = {
    {ecChangeSwitches, "change switches", PreWait::None, &ChangeSwitches},
    {ecChangeVariables, "change variables", PreWait::None, &ChangeVariables},
    {ecTimer, "timer", PreWait::None, &Timer},
    {ecChangeGold, "change gold", PreWait::None, &ChangeGold},
    {ecChangeItems, "change items", PreWait::None, &ChangeItems},
    {ecChangePartyMembers, "change party members", PreWait::None, &ChangePartyMembers},
};

}  // namespace

bool ConditionHolds(ScriptContext& ctx, const TGmxEventScriptLine& line) {
  const int32_t p1 = line.GetParam(1), p2 = line.GetParam(2);
  switch (line.GetParam(0)) {
    // A switch condition holds when the switch is on and p2 is 0, or the switch is off and p2 is
    // non-zero.
    case 0: return Sys().GetSwitch(p1) == (p2 == 0);
    case 1: {
      // The variable p1 is compared with operator p4 against the constant p3, or, when p2 is
      // non-zero, against variable p3.
      const int32_t operand = p2 == 0 ? line.GetParam(3) : Sys().GetVariable(line.GetParam(3));
      return TGmxgEventItem::CompareValue(line.GetParam(4), Sys().GetVariable(p1), operand);
    }
    case 2: return AtLeastOrMost(PartyInfo().GetTimer1Seconds(), line);
    case 3: return AtLeastOrMost(PartyInfo().Gold, line);
    case 4: return PartyInfo().HasItem(p1) == (p2 == 0);
    case 5: return HeroCondition(line);
    // Only facings 0 to 3 can match; any other p2 is false without a character lookup.
    case 6: return p2 >= 0 && p2 <= 3 && ctx.GetCharacter(p1).Facing == p2;
    // Vehicle kinds are one above p1, so p1 0 matches VehicleKind 1, and only while the party is
    // in a vehicle.
    case 7: return Party().InVehicle && Party().VehicleKind == p1 + 1;
    case 8: return ctx.Frame().StartedByKey != 0;
    case 9: return ChorusMusicLooped() != 0;
    case 10: return AtLeastOrMost(PartyInfo().GetTimer2Seconds(), line);
    default: return false;
  }
}

std::span<const ScriptCommand> GameDataCommands() { return kGameDataCommands; }
