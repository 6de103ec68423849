// Hero commands: experience, levels, parameters, skills, equipment, HP, MP,
// conditions, recovery, damage by formula, class, battle commands, names,
// graphics and the battle pose override.
#include <algorithm>

#include "data/DataBaseObj.h"
#include "data/GmxConstants.h"
#include "platform/SysUtils.h"
#include "script/LGD_Scripter.h"
#include "script/ScriptCommands.h"
#include "world/LGD_Party.h"
#include "world/LGD_PartyInfo.h"
#include "world/LGD_Player.h"
#include "world/LGD_Ship.h"
#include "world/LGD_System.h"

namespace {

// Every command here reaches a hero through this one lookup by id.
TGmxgPlayerItem& Hero(int32_t id) { return Heroes().GetById(id); }

// Runs `op` on each hero p0 and p1 select; the level-up and class-change
// texts the heroes wrote go to the message pool.
template <typename Op>
bool EachHero(ScriptContext& ctx, const TGmxEventScriptLine& line, Op op) {
  // Parameters 0 and 1 choose the heroes; op runs once for each id that ForEachTargetHero yields.
  ctx.ForEachTargetHero(line, [&](int32_t id) { op(Hero(id)); });
  // Drained only after all heroes have run, so the texts that op leaves in Heroes() reach the
  // message pool in one pass.
  for (const std::string& text : Heroes().TakeMessages()) Messages().AddPoolLine(text);
  return true;
}

bool ChangeExperience(ScriptContext& ctx, const TGmxEventScriptLine& line) {
  const int32_t amount = ScriptContext::ParamValue(line, 3);
  // Parameter 2 set to 0 adds and any other value subtracts; the show flag from parameter 5
  // reaches only AddExp.
  const bool add = line.GetParam(2) == 0, show = line.GetParam(5) != 0;
  return EachHero(ctx, line, [&](TGmxgPlayerItem& h) { add ? h.AddExp(amount, show) : h.LoseExp(amount); });
}

bool ChangeLevel(ScriptContext& ctx, const TGmxEventScriptLine& line) {
  const int32_t amount = ScriptContext::ParamValue(line, 3);
  // As with experience: 0 in parameter 2 raises, and only the raise path takes the show flag.
  const bool raise = line.GetParam(2) == 0, show = line.GetParam(5) != 0;
  return EachHero(ctx, line, [&](TGmxgPlayerItem& h) { raise ? h.AddLevels(amount, show) : h.RemoveLevels(amount); });
}

bool ChangeParameter(ScriptContext& ctx, const TGmxEventScriptLine& line) {
  // Parameter 3 picks which parameter changes, and parameter 4 gives the amount; 0 in parameter 2
  // raises the bonus, and any other value lowers it.
  const int32_t amount = ScriptContext::ParamValue(line, 4), kind = line.GetParam(3);
  const bool increase = line.GetParam(2) == 0;
  return EachHero(ctx, line, [&](TGmxgPlayerItem& h) {
    increase ? h.ChangeParamBonus(kind, amount) : h.ReduceParamBonus(kind, amount);
  });
}

bool ChangeSkills(ScriptContext& ctx, const TGmxEventScriptLine& line) {
  const int32_t skill = ScriptContext::ParamValue(line, 3);
  // 0 in parameter 2 learns the skill, and any other value forgets it.
  const bool learn = line.GetParam(2) == 0;
  return EachHero(ctx, line, [&](TGmxgPlayerItem& h) { learn ? h.LearnSkill(skill) : h.ForgetSkill(skill); });
}

// The slot an equipped item goes to: its kind's, or the second hand for a
// one-handed weapon beside another.
int32_t SlotFor(const TGmxgPlayerItem& h, const TGmxItemItem& item) {
  int32_t slot = item.GetEquipSlot();
  // The item's own slot is kept unless it is slot 0, the hero has TwoWeapons set and slot 1 is
  // empty.
  if (slot != 0 || !h.TwoWeapons || h.GetEquipment(1) != 0) return slot;
  const TGmxItemItem* first = DbItem->Find(h.GetEquipment(0));
  // Example: a TwoWeapons hero holds a one-handed sword in slot 0 and equips a second one-handed
  // weapon, so it goes to slot 1; if either weapon is two-handed, it replaces slot 0.
  if (first && first->IsWeapon() && !first->IsTwoHanded() && !item.IsTwoHanded()) return 1;
  return slot;
}

// In battle a hero holding a weapon swings with its sheet: load it anew.
void ReloadBattleSprites(TGmxgPlayerItem& h) {
  // Outside the battle scene nothing is reloaded.
  if (Sys().SceneNumber != scBattle) return;
  const TGmxItemItem* second = DbItem ? DbItem->Find(h.GetEquipment(1)) : nullptr;
  // The sheet is reloaded when slot 0 holds any item id above 0, or when slot 1 holds a weapon.
  if (h.GetEquipment(0) > 0 || (second && second->IsWeapon())) h.LoadBattleSprites();
}

bool ChangeEquipment(ScriptContext& ctx, const TGmxEventScriptLine& line) {
  // 0 in parameter 2 equips the item from ParamValue 3; any other value unequips the slot in
  // parameter 3.
  if (line.GetParam(2) == 0) {
    const int32_t id = ScriptContext::ParamValue(line, 3);
    return EachHero(ctx, line, [&](TGmxgPlayerItem& h) {
      const TGmxItemItem* item = DbItem ? DbItem->Find(id) : nullptr;
      // A hero is passed over when the item is not found or has a negative slot; the other heroes
      // are still handled.
      if (!item || item->GetEquipSlot() < 0) return;
      h.Equip(SlotFor(h, *item), id);
      ReloadBattleSprites(h);
    });
  }
  const int32_t slot = line.GetParam(3);
  return EachHero(ctx, line, [&](TGmxgPlayerItem& h) {
    // Slot value 5 stands for every slot, so slots 0 to SlotCount-1 are each cleared.
    if (slot == 5)
      for (int32_t s = 0; s < TGmxgPlayerItem::SlotCount; ++s) h.Unequip(s);
    else
      h.Unequip(slot);
    ReloadBattleSprites(h);
  });
}

bool ChangeHp(ScriptContext& ctx, const TGmxEventScriptLine& line) {
  const int32_t amount = ScriptContext::ParamValue(line, 3);
  // Healing takes no flag; only the damage path uses parameter 5 to decide whether it may kill.
  const bool heal = line.GetParam(2) == 0, mayKill = line.GetParam(5) != 0;
  return EachHero(ctx, line, [&](TGmxgPlayerItem& h) { heal ? h.Heal(amount) : h.DamageQuiet(amount, mayKill); });
}

bool ChangeMp(ScriptContext& ctx, const TGmxEventScriptLine& line) {
  const int32_t amount = ScriptContext::ParamValue(line, 3);
  const bool gain = line.GetParam(2) == 0;
  return EachHero(ctx, line, [&](TGmxgPlayerItem& h) { gain ? h.GainMp(amount) : h.SpendMp(amount); });
}

bool ChangeCondition(ScriptContext& ctx, const TGmxEventScriptLine& line) {
  // Parameter 3 gives the condition id; 0 in parameter 2 adds it, and any other value removes it.
  const int32_t condition = line.GetParam(3);
  const bool inflict = line.GetParam(2) == 0;
  return EachHero(ctx, line,
                  [&](TGmxgPlayerItem& h) { inflict ? h.AddCondition(condition) : h.RemoveCondition(condition); });
}

bool FullRecovery(ScriptContext& ctx, const TGmxEventScriptLine& line) {
  return EachHero(ctx, line, [](TGmxgPlayerItem& h) { h.CureAll(); });
}

bool DamageByFormula(ScriptContext& ctx, const TGmxEventScriptLine& line) {
  return EachHero(ctx, line, [&](TGmxgPlayerItem& h) {
    // The sum is kept in 64 bits so the products cannot overflow. Example: base 100, p3 200 and
    // defense 50 subtract 25; p4 400 and spirit 40 subtract 20, leaving 55.
    int64_t d = int64_t(line.GetParam(2)) - int64_t(line.GetParam(3)) * h.GetDefense() / 400 -
                int64_t(line.GetParam(4)) * h.GetSpirit() / 800;
    d = std::max<int64_t>(d, 0);
    if (line.GetParam(5) > 0) {
      // Parameter 5 is the variance in tenths. For d 55 and p5 2, w is 11, and d becomes 55 +
      // Random(12) - 5. The floor of 1 keeps Random's argument at 2 or more even when d is 0, and
      // the ceiling keeps w + 1 within int32.
      const int64_t w = Clamp<int64_t>(d * line.GetParam(5) / 10, 1, INT32_MAX - 1);
      // Floored again: a variance wider than the damage would otherwise heal.
      d = std::max<int64_t>(d + Random(static_cast<int32_t>(w + 1)) - w / 2, 0);
    }
    // The result is capped at INT32_MAX before the narrowing cast.
    const int32_t damage = static_cast<int32_t>(std::min<int64_t>(d, INT32_MAX));
    // When parameter 6 is set, the variable in parameter 7 receives the damage before it is
    // applied.
    if (line.GetParam(6) != 0) Sys().SetVariable(line.GetParam(7), damage);
    h.Damage(damage, true);
  });
}

bool ChangeClass(ScriptContext& ctx, const TGmxEventScriptLine& line) {
  return EachHero(ctx, line, [&](TGmxgPlayerItem& h) {
    // Parameters 2 to 6 pass straight to ChangeClass; 3 and 6 are read as flags.
    h.ChangeClass(line.GetParam(2), line.GetParam(3) != 0, line.GetParam(4), line.GetParam(5), line.GetParam(6) != 0);
  });
}

bool ChangeBattleCommands(ScriptContext& ctx, const TGmxEventScriptLine& line) {
  // Parameter 2 and the flag from parameter 3 pass straight to ChangeBattleCommand.
  return EachHero(ctx, line,
                  [&](TGmxgPlayerItem& h) { h.ChangeBattleCommand(line.GetParam(2), line.GetParam(3) != 0); });
}

bool ChangeName(ScriptContext&, const TGmxEventScriptLine& line) {
  // Unlike the commands above, this acts on the single hero id in parameter 0, with no target
  // selection and no pool messages.
  Hero(line.GetParam(0)).SetName(line.Text);
  return true;
}

bool ChangeTitle(ScriptContext&, const TGmxEventScriptLine& line) {
  Hero(line.GetParam(0)).SetTitle(line.Text);
  return true;
}

bool ChangeWalkingGraphic(ScriptContext&, const TGmxEventScriptLine& line) {
  Hero(line.GetParam(0)).SetCharset(line.Text, line.GetParam(1), line.GetParam(2) != 0);
  // The party sprite is refreshed so the new sheet shows at once.
  Party().RefreshSprite();
  return true;
}

bool ChangeFace(ScriptContext&, const TGmxEventScriptLine& line) {
  const int32_t id = line.GetParam(0);
  Hero(id).SetFace(line.Text, line.GetParam(1));
  TGmxgPartyInfo& party = PartyInfo();
  // Each party slot that holds this hero reloads its face.
  for (int32_t s = 0; s < party.MemberCount; ++s)
    if (party.GetMember(s) == id) party.LoadFace(s);
  return true;
}

bool ChangeVehicleGraphic(ScriptContext&, const TGmxEventScriptLine& line) {
  // The index follows this order: 0 is Boat, 1 is Ship and 2 is Airship.
  TGmxgShip& (*const vehicles[])() = {Boat, Ship, Airship};
  const int32_t which = line.GetParam(0);
  // Any other value leaves the vehicles unchanged, and the command still completes.
  if (which < 0 || which > 2) return true;
  TGmxgShip& vehicle = vehicles[which]();
  vehicle.ChangeGraphic(line.Text, line.GetParam(1));
  vehicle.RefreshSprite();
  return true;
}

bool BattlePoseOverride(ScriptContext&, const TGmxEventScriptLine& line) {
  // Ids above Count() are skipped.
  if (line.GetParam(0) > Heroes().Count()) return true;
  TGmxgPlayerItem& h = Hero(line.GetParam(0));
  // Parameter 1 is stored as the boosted command, and parameter 2 as its hit multiplier.
  h.Motion.BoostedCommand = line.GetParam(1);
  h.Motion.CommandHitMultiplier = line.GetParam(2);
  return true;
}

// Each entry ties a command code to its name, a PreWait mode and its handler; every entry here
// uses PreWait::None.
const ScriptCommand kHeroCommands[] = {
    {ecBattlePoseOverride, "battle pose override", PreWait::None, &BattlePoseOverride},
    {ecChangeClass, "change class", PreWait::None, &ChangeClass},
    {ecChangeBattleCommands, "change battle commands", PreWait::None, &ChangeBattleCommands},
    {ecChangeExperience, "change experience", PreWait::None, &ChangeExperience},
    {ecChangeLevel, "change level", PreWait::None, &ChangeLevel},
    {ecChangeParameter, "change parameter", PreWait::None, &ChangeParameter},
    {ecChangeSkills, "change skills", PreWait::None, &ChangeSkills},
    {ecChangeEquipment, "change equipment", PreWait::None, &ChangeEquipment},
    {ecChangeHp, "change HP", PreWait::None, &ChangeHp},
    {ecChangeMp, "change MP", PreWait::None, &ChangeMp},
    {ecChangeCondition, "change condition", PreWait::None, &ChangeCondition},
    {ecFullRecovery, "full recovery", PreWait::None, &FullRecovery},
    {ecDamageByFormula, "damage by formula", PreWait::None, &DamageByFormula},
    {ecChangeName, "change name", PreWait::None, &ChangeName},
    {ecChangeTitle, "change title", PreWait::None, &ChangeTitle},
    {ecChangeWalkingGraphic, "change walking graphic", PreWait::None, &ChangeWalkingGraphic},
    {ecChangeFace, "change face", PreWait::None, &ChangeFace},
    {ecChangeVehicleGraphic, "change vehicle graphic", PreWait::None, &ChangeVehicleGraphic},
};

}  // namespace

// The span covers the whole static table, so it stays valid for the program's life.
std::span<const ScriptCommand> HeroCommands() { return kHeroCommands; }
