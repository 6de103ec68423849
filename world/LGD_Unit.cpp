/*
 * Implements the battle-unit state shared by heroes and monsters: HP and MP, parameter buffs,
 * attribute resistance shifts, held conditions, skill usability and damage, plus popups, flash,
 * shake and battle animations. Conditions and shifts are vectors indexed by database id minus one,
 * grown on write and read only up to the database's current count. Parameters start from base plus
 * buff clamped to 1..9999, then held conditions halve or double them. Damage passes through the
 * target's attribute rates and, where they apply, rows, the battle condition and variance.
 * TGmxgBattleAnimation steps an animation over a unit list, two updates a frame.
 */
#include "world/LGD_Unit.h"

#include <algorithm>
#include <cstdio>

#include "data/DataBaseObj.h"
#include "data/GmxConstants.h"
#include "media/NimbusSheet.h"
#include "platform/SysUtils.h"
#include "world/GR_Animation.h"
#include "world/GR_SystemGraphic.h"
#include "world/LGD_Monster.h"
#include "world/LGD_Party.h"
#include "world/LGD_Screen.h"
#include "world/LGD_System.h"
#include "world/LGD_Teleport.h"
#include "world/Wired.h"

namespace {
// Each lookup gives null when its database is missing or lacks the id.
const TGmxStatusItem* Status(int32_t id) { return DbStatus ? DbStatus->Find(id) : nullptr; }
const TGmxAttribItem* Attrib(int32_t id) { return DbAttrib ? DbAttrib->Find(id) : nullptr; }
const TGmxSkillItem* Skill(int32_t id) { return DbSkill ? DbSkill->Find(id) : nullptr; }

int32_t ClampInt(int64_t v, int64_t low, int64_t high) { return static_cast<int32_t>(Clamp(v, low, high)); }

// The battle condition as the troop holds it while a battle runs.
int32_t BattleCondition() { return Troop().Setup.Condition; }

// An ally-scope skill cures its listed conditions unless its mode is reversed.
bool SkillCures(const TGmxSkillItem& s, int32_t condition) {
  return s.ConditionMode == 0 && s.GetConditionFlag(condition) != 0;
}

// Items are barred only while flying; skills while in any vehicle.
bool PartyBarsTravel(bool byItem) { return byItem ? Party().Flying : Party().InVehicle; }

// The list holds the escape point besides the teleport targets.
int32_t TeleportTargetCount() { return Teleports().Count(); }
int32_t EscapePointMap() {
  const TGmxgTeleportItem* e = Teleports().Items.Find(0);
  return e ? e->MapId : 0;
}
}  // namespace

bool GmxTeleportSkillUsable(bool byItem) {
  // More than one item is needed, because item 0 is the escape point.
  return Sys().TeleportAllowed && TeleportTargetCount() > 1 && !PartyBarsTravel(byItem);
}
bool GmxEscapeSkillUsable(bool byItem) {
  // A missing escape point reads as map 0, which makes escape unusable.
  return Sys().EscapeAllowed && EscapePointMap() > 0 && !PartyBarsTravel(byItem);
}

int32_t GmxConditionCount() { return DbStatus ? DbStatus->Count() : 0; }
int32_t GmxAttributeCount() { return DbAttrib ? DbAttrib->Count() : 0; }

TGmxgUnitItem::TGmxgUnitItem() { TGmxgUnitItem::Clear(); }

TGmxgUnitItem::~TGmxgUnitItem() = default;

void TGmxgUnitItem::Clear() {
  Present = 1;
  Action.Reset();
  Hp = Mp = 0;
  AttackBuff = DefenseBuff = SpiritBuff = AgilityBuff = 0;
  AttributeShifts.clear();
  Conditions.clear();
  ForcedTargetFlag = 0;
  RequestedRow = Row = 0;
  PopupTimer = 0;
  BattleCounter = 0;
  // A ClassId of -1 means the default class (see GetClassId).
  ClassId = -1;
}

bool TGmxgUnitItem::InBattle() { return Sys().SceneNumber == scBattle; }

// --- HP and MP ------------------------------------------------------------------------------

int32_t TGmxgUnitItem::Heal(int32_t n) {
  // A dead unit is never healed, and a living one never drops below 1. With Hp 50 and max 60,
  // Heal(30) gives 60 and returns 10, though the popup shows 30.
  if (Hp == 0) return 0;
  int32_t old = Hp;
  Hp = ClampInt(int64_t(Hp) + n, 1, std::max(1, GetMaxHp()));
  ShowPopupNumber(n, 9);
  PopupTimer = PopupTimerLong;
  return Hp - old;
}

void TGmxgUnitItem::LoseHp(int32_t n, bool mayKill) {
  // At zero, mayKill adds the death condition; otherwise the unit keeps 1 HP.
  Hp = ClampInt(int64_t(Hp) - n, 0, std::max(0, GetMaxHp()));
  if (Hp > 0) return;
  if (mayKill)
    AddCondition(DeathCondition);
  else
    Hp = 1;
}

int32_t TGmxgUnitItem::Damage(int32_t n, bool mayKill) {
  if (Hp == 0) return 0;
  int32_t old = Hp;
  // Computed before LoseHp, so a hit that would reach zero gets the short popup even when mayKill
  // holds the unit at 1.
  bool floor = int64_t(Hp) - n <= 0;
  LoseHp(n, mayKill);
  ShowPopupNumber(n, 0);
  PopupTimer = floor ? PopupTimerShort : PopupTimerLong;
  return old - Hp;
}

int32_t TGmxgUnitItem::DamageQuiet(int32_t n, bool mayKill) {
  if (Hp == 0) return 0;
  int32_t old = Hp;
  LoseHp(n, mayKill);
  if (Hp < old) {
    // Without mayKill the popup shows the real loss: Hp 5 hit by 20 ends at 1 and shows 4. With
    // mayKill it shows n, and nothing shows when no HP was lost.
    ShowPopupNumber(mayKill ? n : old - Hp, 0);
    PopupTimer = PopupTimerShort;
  }
  return old - Hp;
}

int32_t TGmxgUnitItem::GainMp(int32_t n) {
  int32_t old = Mp;
  // The return is the real change after clamping to 0..max.
  Mp = ClampInt(int64_t(Mp) + n, 0, std::max(0, GetMaxMp()));
  return Mp - old;
}

int32_t TGmxgUnitItem::SpendMp(int32_t n) {
  int32_t old = Mp;
  Mp = ClampInt(int64_t(Mp) - n, 0, std::max(0, GetMaxMp()));
  return old - Mp;
}

int32_t TGmxgUnitItem::GetHpColor() const {
  if (Hp == 0) return 5;
  // Dead gives colour 5, a quarter of max or less gives 4, else 0: with max 100, Hp 25 gives 4.
  return Hp <= GetMaxHp() / 4 ? 4 : 0;
}

int32_t TGmxgUnitItem::GetMpColor() const {
  int32_t m = GetMaxMp();
  // A unit with no MP maximum always gets colour 0.
  return m > 0 && Mp <= m / 4 ? 4 : 0;
}

// --- buffs and parameters -----------------------------------------------------------------

int32_t TGmxgUnitItem::ChangeBuff(int32_t kind, int32_t n) {
  int32_t* buff;
  int32_t base;
  switch (kind) {
    case 2: buff = &AttackBuff; base = GetBaseAttack(); break;
    case 3: buff = &DefenseBuff; base = GetBaseDefense(); break;
    case 4: buff = &SpiritBuff; base = GetBaseSpirit(); break;
    case 5: buff = &AgilityBuff; base = GetBaseAgility(); break;
    default: return 0;
  }
  int32_t old = *buff;
  *buff = ClampInt(int64_t(old) + n, -(base / 2), std::max(base, -(base / 2)));
  return *buff - old;
}

// param 0 attack, 1 defense: every flagged condition is weighed.
int32_t TGmxgUnitItem::ApplyHalvingDoubling(int32_t v, int32_t param) const {
  // Halving and doubling from different conditions cancel each other.
  bool halve = false, twice = false;
  int32_t n = std::min<int32_t>(static_cast<int32_t>(Conditions.size()), GmxConditionCount());
  for (int32_t i = 0; i < n; ++i) {
    if (Conditions[static_cast<size_t>(i)] <= 0) continue;
    const TGmxStatusItem* s = Status(i + 1);
    if (!s || !(param == 0 ? s->AffectsAttack : s->AffectsDefense)) continue;
    if (s->ParamEffect == 0) halve = true;
    if (s->ParamEffect == 1) twice = true;
  }
  // Halving never goes below 1.
  if (halve && !twice) return std::max(1, v / 2);
  if (twice && !halve) return v * 2;
  return v;
}

int32_t TGmxgUnitItem::GetAttack() const {
  return ApplyHalvingDoubling(ClampInt(int64_t(GetBaseAttack()) + AttackBuff, 1, 9999), 0);
}

int32_t TGmxgUnitItem::GetDefense() const {
  return ApplyHalvingDoubling(ClampInt(int64_t(GetBaseDefense()) + DefenseBuff, 1, 9999), 1);
}

namespace {
// Spirit and agility: the first flagged condition in id order decides.
int32_t FirstConditionDecides(const std::vector<int16_t>& held, int32_t v, bool spirit) {
  int32_t n = std::min<int32_t>(static_cast<int32_t>(held.size()), GmxConditionCount());
  for (int32_t i = 0; i < n; ++i) {
    if (held[static_cast<size_t>(i)] <= 0) continue;
    const TGmxStatusItem* s = Status(i + 1);
    if (!s || !(spirit ? s->AffectsSpirit : s->AffectsAgility)) continue;
    if (s->ParamEffect == 0) return std::max(1, v / 2);
    if (s->ParamEffect == 1) return v * 2;
    return v;
  }
  return v;
}
}  // namespace

int32_t TGmxgUnitItem::GetSpirit() const {
  return FirstConditionDecides(Conditions, ClampInt(int64_t(GetBaseSpirit()) + SpiritBuff, 1, 9999), true);
}

int32_t TGmxgUnitItem::GetAgility() const {
  return FirstConditionDecides(Conditions, ClampInt(int64_t(GetBaseAgility()) + AgilityBuff, 1, 9999), false);
}

// --- attribute shifts ---------------------------------------------------------------------

int32_t TGmxgUnitItem::GetAttributeShift(int32_t id) const {
  if (id < 1 || id > GmxAttributeCount() || static_cast<size_t>(id) > AttributeShifts.size()) return 0;
  // Stored values 0..2 stand for shifts -1..1; ids never stored read 0.
  return Clamp<int32_t>(AttributeShifts[static_cast<size_t>(id - 1)] - 1, -1, 1);
}

void TGmxgUnitItem::SetAttributeShift(int32_t id, int32_t shift) {
  int32_t n = GmxAttributeCount();
  if (id < 1 || id > n) return;
  // The vector grows with 1, which reads as no shift.
  if (AttributeShifts.size() < static_cast<size_t>(n)) AttributeShifts.resize(static_cast<size_t>(n), 1);
  AttributeShifts[static_cast<size_t>(id - 1)] = static_cast<int16_t>(Clamp(shift, -1, 1) + 1);
}

bool TGmxgUnitItem::LowerAttributeResistance(int32_t id) {
  if (id < 1 || id > GmxAttributeCount()) return false;
  int32_t s = GetAttributeShift(id);
  // Lowering needs a rank of at least 1 and a shift not already -1.
  if (GetAttributeRank(id) < 1 || s < 0) return false;
  SetAttributeShift(id, s - 1);
  return true;
}

bool TGmxgUnitItem::RaiseAttributeResistance(int32_t id) {
  if (id < 1 || id > GmxAttributeCount()) return false;
  int32_t s = GetAttributeShift(id);
  // Raising needs a rank of at most 3 and a shift not already +1.
  if (GetAttributeRank(id) > 3 || s > 0) return false;
  SetAttributeShift(id, s + 1);
  return true;
}

// --- conditions -------------------------------------------------------------------------------

int32_t TGmxgUnitItem::GetCondition(int32_t id) const {
  // Ids beyond the database or never stored read 0.
  if (id < 1 || id > GmxConditionCount() || static_cast<size_t>(id) > Conditions.size()) return 0;
  return Conditions[static_cast<size_t>(id - 1)];
}

void TGmxgUnitItem::SetCondition(int32_t id, int32_t value) {
  int32_t n = GmxConditionCount();
  if (id < 1 || id > n) return;
  if (Conditions.size() < static_cast<size_t>(n)) Conditions.resize(static_cast<size_t>(n), 0);
  // Values are clamped to the int16 range the vector holds.
  Conditions[static_cast<size_t>(id - 1)] = static_cast<int16_t>(Clamp(value, -32768, 32767));
}

bool TGmxgUnitItem::HasAnyCondition() const {
  int32_t n = std::min<int32_t>(static_cast<int32_t>(Conditions.size()), GmxConditionCount());
  for (int32_t i = 0; i < n; ++i)
    if (Conditions[static_cast<size_t>(i)] > 0) return true;
  return false;
}

void TGmxgUnitItem::AddCondition(int32_t id) {
  if (id < 1 || id > GmxConditionCount()) return;
  SetCondition(id, 1);
  // Gaining the death condition sets HP to 0.
  if (id == DeathCondition) Hp = 0;

  // A much stronger condition displaces the weaker ones.
  int32_t top = GetStrongestCondition();
  if (const TGmxStatusItem* strongest = Status(top)) {
    int64_t limit = int64_t(strongest->Priority) - 10;
    int32_t n = std::min<int32_t>(static_cast<int32_t>(Conditions.size()), GmxConditionCount());
    for (int32_t i = 1; i <= n; ++i) {
      const TGmxStatusItem* s = Status(i);
      if (HasCondition(i) && s && s->Priority <= limit) RemoveCondition(i);
    }
  }

  // The rest concerns battle only.
  if (!InBattle()) return;
  Pose = 9;
  // A unit gaining restriction 2 or 3 loses its forced target unless its action kind is 5, and a
  // monster then chooses a new action.
  if ((HasRestriction2() || HasRestriction3()) && Action.Kind != 5) {
    ForcedTargetFlag = 0;
    if (IsMonster()) ChooseAction();
  }
  // A unit that cannot act, or can no longer use its chosen skill, loses its action.
  if (!CanAct()) {
    ForcedTargetFlag = 0;
    Action.Kind = TGmxgUnitActItem::akNone;
  }
  if (Action.Kind == TGmxgUnitActItem::akSkill && !CanUseSkill(Action.SkillId)) {
    ForcedTargetFlag = 0;
    Action.Kind = TGmxgUnitActItem::akNone;
  }
  // A dead unit loses its buffs, shifts, forced target and gauge.
  if (Hp == 0) {
    Pose = 7;
    AttackBuff = DefenseBuff = SpiritBuff = AgilityBuff = 0;
    AttributeShifts.clear();
    ForcedTargetFlag = 0;
    Gauge = 0;
  }
}

void TGmxgUnitItem::RemoveCondition(int32_t id) {
  // A condition kept by equipment is never removed here.
  if (IsConditionKeptByEquipment(id)) return;
  // Recorded before clearing, so leaving restrictions 2 and 3 drops the action chosen under them.
  bool wild = HasRestriction2() || HasRestriction3();
  SetCondition(id, 0);
  // Removing death gives back at least 1 HP.
  if (id == DeathCondition) Hp = std::max(Hp, 1);
  if (!InBattle()) return;
  if (wild && !HasRestriction2() && !HasRestriction3()) Action.Kind = TGmxgUnitActItem::akNone;
  UpdatePoseFromConditions();
}

void TGmxgUnitItem::CureAll() {
  // Unlike RemoveCondition, this clears equipment-kept conditions too, and keeps the vector's
  // size.
  std::fill(Conditions.begin(), Conditions.end(), int16_t(0));
  Hp = GetMaxHp();
  Mp = GetMaxMp();
}

int32_t TGmxgUnitItem::GetStrongestCondition() const {
  int32_t best = 0, bestPriority = 0;
  int32_t n = std::min<int32_t>(static_cast<int32_t>(Conditions.size()), GmxConditionCount());
  for (int32_t i = 1; i <= n; ++i) {
    if (Conditions[static_cast<size_t>(i - 1)] <= 0) continue;
    const TGmxStatusItem* s = Status(i);
    int32_t p = s ? s->Priority : 0;
    // With >=, ties go to the higher id; a condition missing from the database counts as priority
    // 0.
    if (best == 0 || p >= bestPriority) {
      best = i;
      bestPriority = p;
    }
  }
  return best;
}

std::string TGmxgUnitItem::GetConditionName() const {
  if (const TGmxStatusItem* s = Status(GetStrongestCondition())) return s->Name;
  // Without a held condition, the vocabulary's normal-state term names the state, or an empty
  // string without a vocabulary.
  return DbVocabulary ? DbVocabulary->Term(TGmxVocabulary::vcNormalState) : std::string();
}

int32_t TGmxgUnitItem::GetConditionColor() const {
  const TGmxStatusItem* s = Status(GetStrongestCondition());
  return s ? s->Color : 0;
}

// Fills TopConditions with distinct held ids by descending priority, ties to the higher id; when
// fewer are held, the remaining slots stay 0.
void TGmxgUnitItem::SortConditions() {
  TopConditions.fill(0);
  int32_t n = std::min<int32_t>(static_cast<int32_t>(Conditions.size()), GmxConditionCount());
  for (size_t k = 0; k < TopConditions.size(); ++k) {
    int32_t best = 0, bestPriority = 0;
    for (int32_t i = 1; i <= n; ++i) {
      if (Conditions[static_cast<size_t>(i - 1)] <= 0) continue;
      if (std::find(TopConditions.begin(), TopConditions.begin() + static_cast<long>(k), i) !=
          TopConditions.begin() + static_cast<long>(k))
        continue;
      const TGmxStatusItem* s = Status(i);
      int32_t p = s ? s->Priority : 0;
      if (best == 0 || p >= bestPriority) {
        best = i;
        bestPriority = p;
      }
    }
    if (best == 0) break;
    TopConditions[k] = best;
  }
}

int32_t TGmxgUnitItem::GetConditionHitRate() const {
  int32_t rate = 100;
  bool any = false;
  int32_t n = std::min<int32_t>(static_cast<int32_t>(Conditions.size()), GmxConditionCount());
  for (int32_t i = 1; i <= n; ++i) {
    if (Conditions[static_cast<size_t>(i - 1)] <= 0) continue;
    const TGmxStatusItem* s = Status(i);
    if (!s) continue;
    // The lowest hit rate among held conditions wins; none held gives 100.
    rate = any ? std::min(rate, s->HitRate) : s->HitRate;
    any = true;
  }
  return rate;
}

namespace {
template <typename Pred>
bool AnyHeld(const std::vector<int16_t>& held, Pred pred) {
  int32_t n = std::min<int32_t>(static_cast<int32_t>(held.size()), GmxConditionCount());
  for (int32_t i = 1; i <= n; ++i) {
    if (held[static_cast<size_t>(i - 1)] <= 0) continue;
    const TGmxStatusItem* s = Status(i);
    if (s && pred(*s)) return true;
  }
  return false;
}
}  // namespace

bool TGmxgUnitItem::EvadesAttacks() const {
  return AnyHeld(Conditions, [](const TGmxStatusItem& s) { return s.Evades != 0; });
}
bool TGmxgUnitItem::ReflectsSkills() const {
  return AnyHeld(Conditions, [](const TGmxStatusItem& s) { return s.Reflects != 0; });
}
bool TGmxgUnitItem::IsEquipmentLocked() const {
  return AnyHeld(Conditions, [](const TGmxStatusItem& s) { return s.LocksEquipment != 0; });
}
bool TGmxgUnitItem::HasRestriction(int32_t r) const {
  return AnyHeld(Conditions, [r](const TGmxStatusItem& s) { return s.Restriction == r; });
}
// Restriction 1 means the unit cannot act at all.
bool TGmxgUnitItem::CanAct() const { return !HasRestriction(1); }
bool TGmxgUnitItem::IsHelpless() const {
  // Helpless means restriction 1 from a condition that never wears off by chance.
  return AnyHeld(Conditions, [](const TGmxStatusItem& s) { return s.Restriction == 1 && s.WearOffChance == 0; });
}

// --- skills --------------------------------------------------------------------------------------

int32_t TGmxgUnitItem::GetSkillMpCost(const TGmxSkillItem& skill) const {
  // Percent mode takes max MP * percent / 100 and halves rounding down; a flat cost halves
  // rounding up. Cost 7 halves to 4; 10 percent of 75 is 7, halved to 3.
  if (skill.MpPercentMode) {
    int64_t cost = int64_t(GetMaxMp()) * skill.MpPercent / 100;
    if (HasHalfMpCost()) cost /= 2;
    return ClampInt(cost, INT32_MIN, INT32_MAX);
  }
  int64_t cost = skill.MpCost;
  if (HasHalfMpCost()) cost = (cost + 1) / 2;
  return ClampInt(cost, INT32_MIN, INT32_MAX);
}

bool TGmxgUnitItem::CanUseSkill(int32_t skillId) const {
  if (skillId == 0) return false;
  const TGmxSkillItem* s = Skill(skillId);
  if (!s) return false;
  if (Mp < GetSkillMpCost(*s)) return false;

  // Seals: the lowest limit among held sealing conditions; 11 without one.
  int32_t physical = 11, magical = 11;
  int32_t n = std::min<int32_t>(static_cast<int32_t>(Conditions.size()), GmxConditionCount());
  for (int32_t i = 1; i <= n; ++i) {
    if (Conditions[static_cast<size_t>(i - 1)] <= 0) continue;
    const TGmxStatusItem* c = Status(i);
    if (!c) continue;
    if (c->SealPhysical) physical = std::min(physical, c->SealPhysicalLimit);
    if (c->SealMagical) magical = std::min(magical, c->SealMagicalLimit);
  }
  // With no seal the limits stay 11, so influences up to 10 pass; a seal limit of 5 blocks any
  // skill whose influence is 5 or more.
  if (s->AttackInfluence >= physical || s->SpiritInfluence >= magical) return false;

  // A hero's skill needs the weapon to carry each of its physical (Kind 0) attributes, unless the
  // skill shifts attributes.
  if (IsHero() && !s->AttributeShift) {
    int32_t attributes = GmxAttributeCount();
    for (int32_t a = 1; a <= attributes; ++a) {
      if (!s->GetAttributeFlag(a)) continue;
      const TGmxAttribItem* attr = Attrib(a);
      if (attr && attr->Kind == 0 && !WeaponHasAttribute(a)) return false;
    }
  }

  int32_t scene = Sys().SceneNumber;
  // In the menu, kinds 1 and 2 follow the teleport and escape rules and kind 3 needs
  // SwitchOnField; other skills need scope 2..4 and either an HP or MP effect or the cure of a
  // persisting condition.
  if (scene == scMenu) {
    switch (s->Kind) {
      case 1: return GmxTeleportSkillUsable(false);
      case 2: return GmxEscapeSkillUsable(false);
      case 3: return s->SwitchOnField != 0;
      default:
        if (s->Scope < 2 || s->Scope > 4) return false;
        if (s->AffectsHp || s->AffectsMp) return true;
        for (int32_t c = 1; c <= GmxConditionCount(); ++c) {
          const TGmxStatusItem* st = Status(c);
          if (st && st->Persists == 1 && SkillCures(*s, c)) return true;
        }
        return false;
    }
  }
  // In battle, normal skills or kind 3 with SwitchInBattle; every other scene refuses.
  if (scene == scBattle) return s->IsNormal() || (s->Kind == 3 && s->SwitchInBattle);
  return false;
}

template <typename Has>
int32_t TGmxgUnitItem::ApplyAttributes(int32_t d, const TGmxgUnitItem& target, Has has) const {
  bool physical = false, magical = false;
  int32_t e = 0, f = 0;
  int32_t attributes = GmxAttributeCount();
  for (int32_t a = 1; a <= attributes; ++a) {
    if (!has(a)) continue;
    const TGmxAttribItem* attr = Attrib(a);
    if (!attr) continue;
    int32_t rate = attr->GetRate(target.GetEffectiveAttributeRank(a));
    if (attr->Kind == 0) {
      e = physical ? std::max(e, rate) : rate;
      physical = true;
    } else {
      f = magical ? std::max(f, rate) : rate;
      magical = true;
    }
  }
  int64_t v = d;
  if (physical && magical) {
    if (e >= 0 && f >= 0)
      v = int64_t(f) * (v * e / 100) / 100;
    else
      v = v * std::min(e, f) / 100;
  } else if (physical) {
    v = v * e / 100;
  } else if (magical) {
    v = v * f / 100;
  }
  return ClampInt(v, INT32_MIN, INT32_MAX);
}

int32_t TGmxgUnitItem::AttackDamageWith(int32_t attack, const TGmxgUnitItem& target, bool hand) const {
  // Attack 100 against defense 40 gives 50 - 10 = 40; the result never goes below 0.
  int64_t d = std::max(0, attack / 2 - target.GetDefense() / 4);
  int32_t condition = BattleCondition();
  if (IsHero()) {
    // A hero's blow gets 125% by row: front row at battle conditions 0..1, back row at 2, always
    // at 3, never at 4, front row outside 0..4.
    bool boost = (condition <= 1 && Row == 0) || (condition == 2 && Row == 1) || condition == 3;
    if (condition > 4 || condition < 0) boost = Row == 0;
    if (boost) d = d * 125 / 100;
  }
  int32_t r = hand ? ApplyAttributes(static_cast<int32_t>(d), target, [this](int32_t a) { return HandWeaponHasAttribute(a); })
                   : ApplyAttributes(static_cast<int32_t>(d), target, [this](int32_t a) { return WeaponHasAttribute(a); });
  if (target.IsHero()) {
    // A hero target takes 75% by the mirrored rule: back row at 0..1, front row at 2, always at 3,
    // never at 4, back row outside 0..4.
    bool guard = (condition <= 1 && target.Row == 1) || (condition == 2 && target.Row == 0) || condition == 3;
    if (condition > 4 || condition < 0) guard = target.Row == 1;
    if (guard) r = static_cast<int32_t>(int64_t(r) * 75 / 100);
  }
  return r;
}

int32_t TGmxgUnitItem::CalcAttackDamage(const TGmxgUnitItem& target) const {
  return AttackDamageWith(GetAttack(), target, false);
}

int32_t TGmxgUnitItem::CalcSkillEffect(int32_t skillId, const TGmxgUnitItem& target) const {
  const TGmxSkillItem* s = Skill(skillId);
  if (!s) return 0;
  // Base 10 plus attack 100 with influence 10 gives 10 + 50 = 60; against defense 40 and no spirit
  // influence, a scope-0 or scope-1 skill subtracts 10, giving 50.
  int64_t v = int64_t(s->BaseEffect) + int64_t(GetAttack()) * s->AttackInfluence / 20 +
              int64_t(GetSpirit()) * s->SpiritInfluence / 40;
  if (s->Scope <= 1 && !s->IgnoresDefense)
    v -= int64_t(target.GetDefense()) * s->AttackInfluence / 40 + int64_t(target.GetSpirit()) * s->SpiritInfluence / 80;
  // Negative effects are raised to 0 before attribute rates apply.
  v = Clamp<int64_t>(v, 0, INT32_MAX);
  int32_t r = ApplyAttributes(static_cast<int32_t>(v), target, [s](int32_t a) { return s->GetAttributeFlag(a) != 0; });
  if (r > 0 && s->Variance > 0) {
    // Damage 50 with variance 2 gives h = 10, so Random(11) - 5 is added.
    int32_t h = ClampInt(std::max<int64_t>(1, int64_t(r) * s->Variance / 10), 1, INT32_MAX - 1);
    r = ClampInt(int64_t(r) + Random(h + 1) - h / 2, INT32_MIN, INT32_MAX);
  }
  return r;
}

bool TGmxgUnitItem::IsSkillApplicable(int32_t skillId) const {
  const TGmxSkillItem* s = Skill(skillId);
  if (!s) return false;
  // Kind 3 applies to anyone; other non-normal kinds to no one.
  if (s->Kind == 3) return true;
  if (!s->IsNormal()) return false;
  // Scope 0 and 1 need a living target; a dead one only takes a skill that cures death.
  if (s->Scope <= 1) return IsAlive();
  if (!IsAlive()) return SkillCures(*s, DeathCondition);
  if (s->AffectsHp || s->AffectsMp || s->AffectsAttack || s->AffectsDefense || s->AffectsSpirit || s->AffectsAgility)
    return true;
  int32_t n = GmxConditionCount();
  for (int32_t c = 1; c <= n; ++c)
    if (HasCondition(c) && SkillCures(*s, c)) return true;
  if (s->AttributeShift) {
    int32_t attributes = GmxAttributeCount();
    for (int32_t a = 1; a <= attributes; ++a)
      if (s->GetAttributeFlag(a)) return true;
  }
  return false;
}

// --- turns, battle end, drawing ------------------------------------------------------------------

bool TGmxgUnitItem::IsTurn(int32_t a, int32_t b) const {
  // With a = 0 only turn b matches; with a = 3 and b = 2, turns 2, 5, 8 and on match.
  if (a == 0) return TurnCount == b;
  return TurnCount >= b && TurnCount % a == b % a;
}

int32_t TGmxgUnitItem::EndBattle() {
  Action.Reset();
  AttackBuff = DefenseBuff = SpiritBuff = AgilityBuff = 0;
  int32_t n = std::min<int32_t>(static_cast<int32_t>(Conditions.size()), GmxConditionCount());
  for (int32_t i = 1; i <= n; ++i) {
    if (!HasCondition(i)) continue;
    const TGmxStatusItem* s = Status(i);
    // Conditions that do not persist or can wear off by chance end with the battle, unless
    // equipment keeps them.
    if (s && (s->Persists == 0 || s->WearOffChance > 0)) RemoveCondition(i);
  }
  AttributeShifts.clear();
  ForcedTargetFlag = 0;
  BattleCounter = 0;
  return 0;
}

int32_t TGmxgUnitItem::GetClassId() const { return ClassId == -1 ? GetDefaultClassId() : ClassId; }

int32_t TGmxgUnitItem::GetDrawFacing(bool mirror) const {
  // Without side facing the unit always draws with facing 0; mirror picks Facing or its opposite.
  if (!DbSystem || !DbSystem->SideFacing) return 0;
  return mirror ? Facing : 1 - Facing;
}

void TGmxgUnitItem::StartShake(int32_t power, int32_t speed, int32_t frames) {
  ShakePower = power;
  ShakeSpeed = speed;
  ShakeFrames = frames;
}

void TGmxgUnitItem::StartFlash(int32_t red, int32_t green, int32_t blue, double level, int32_t frames) {
  FlashRed = red;
  FlashGreen = green;
  FlashBlue = blue;
  FlashLevel = level;
  FlashFrames = frames;
}

void TGmxgUnitItem::ShowPopupText(const std::string& text) {
  FPopupText = text;
  FPopupColour = 0;
  FPopupDirty = true;
  PopupTimer = PopupTimerText;
}

void TGmxgUnitItem::ShowPopupNumber(int32_t n, int32_t colour) {
  FPopupText = std::to_string(n);
  FPopupColour = colour;
  FPopupDirty = true;
}

void TGmxgUnitItem::DrawPopup(TNimbusBoard& board, TGmxSystemGraphic& skin, int32_t x, int32_t y) {
  // A popup shows only while its timer is in 1..127.
  if (PopupTimer <= 0 || PopupTimer >= 128) return;
  // Made at the first popup: a game's heroes are many, those that fight few.
  if (!FPopupSheet) {
    FPopupSheet = std::make_unique<TNimbusSheet>();
    FPopupSheet->SetSize(64, 16);
    FPopupSheet->Transparent = true;
    // A new sheet has no text yet, so it must be drawn.
    FPopupDirty = true;
  }
  if (FPopupDirty) {
    FPopupSheet->Clear();
    FPopupSheet->Palette = skin.System.Palette;
    FPopupSheet->UpdatePalette();
    skin.DrawText(*FPopupSheet, 0, 0, FPopupText, FPopupColour);
    FPopupDirty = false;
  }
  // The text bobs by a sine of the timer scaled by 8, and only the left 48 pixels of the 64-pixel
  // sheet are drawn.
  board.DrawSheet(x + X - 18, y + Y - static_cast<int32_t>(Trunc(NimbusSin(PopupTimer) * 8)), *FPopupSheet,
                  Bounds(0, 0, 48, 16));
}

void TGmxgUnitItem::UpdateFlashShake() {
  if (FlashFrames > 0) --FlashFrames;
  // The remaining level spreads over the remaining frames: level 30 with 3 frames becomes 20, then
  // 10, then 0.
  FlashLevel -= FlashLevel / (FlashFrames + 1);
  if (ShakeFrames > 0) {
    int32_t target = static_cast<int32_t>(
        Trunc(NimbusSin(static_cast<int32_t>((int64_t(ShakeFrames) * (ShakeSpeed + 2) * 4) % 256)) * (ShakePower * 2 + 1)));
    int32_t step = ShakePower * ShakeSpeed / 4;
    // The offset moves at most step + 1 a frame toward a sine target, and snaps to 0 once the
    // shake ends.
    ShakeOffset = std::max(ShakeOffset - step - 1, std::min(ShakeOffset + step + 1, target));
    --ShakeFrames;
  } else {
    ShakeOffset = 0;
  }
}

void TGmxgUnitItem::DrawAnimationOver(TNimbusBoard& board, TGmxAnimationGraphic& graphic, int32_t frame,
                                      int32_t half) {
  const TGmxAnimationItem* record = graphic.Animation();
  if (!record) return;
  // Chunk10 of 0 draws half above the unit, 2 half below, any other at Y.
  const int32_t y = record->Chunk10 == 0 ? Y - half : record->Chunk10 == 2 ? Y + half : Y;
  graphic.DrawFrame(board, X, y, frame, record->Chunk3 != 0);
}

// --- battle animations over the party or the troop -----------------------------------------------

TGmxgBattleAnimation::TGmxgBattleAnimation() : FGraphic(std::make_unique<TGmxAnimationGraphic>()) {}
TGmxgBattleAnimation::~TGmxgBattleAnimation() = default;

void TGmxgBattleAnimation::Start(int32_t animation, int32_t facing, int32_t target) {
  FId = animation;
  FTarget = target;
  FCounter = 0;
  // A non-positive or unknown id clears the graphic, but the animation still counts as running.
  const TGmxAnimationItem* record = animation > 0 && DbAnimation ? DbAnimation->Find(animation) : nullptr;
  if (record)
    FGraphic->SetAnimation(record, facing != 0, false);
  else
    FGraphic->Clear();
  FRunning = true;
}

void TGmxgBattleAnimation::Stop() {
  FRunning = false;
  FCounter = 0;
}

void TGmxgBattleAnimation::Step(const std::vector<TGmxgUnitItem*>& members, bool zeroPlaysSound) {
  if (!FRunning) return;
  // A non-positive id either stops at once or, with zeroPlaysSound, plays the monster-attack sound
  // on its first update and ends after 20 updates.
  if (FId <= 0) {
    if (!zeroPlaysSound) {
      Stop();
      return;
    }
    if (FCounter == 0) Sys().PlaySystemSound(ssMonsterAttack);
    if (++FCounter >= 20) FRunning = false;
    return;
  }
  const TGmxAnimationItem* record = FGraphic->Animation();
  if (!record) {
    Stop();
    return;
  }
  ++FCounter;
  // Each animation frame lasts two updates: 10 frames run 20 updates, frame f being FCounter / 2.
  const int64_t frames2 = int64_t(record->FrameCount()) * 2;
  if (FCounter < frames2) {
    const int32_t f = FCounter / 2;
    std::vector<TGmxgUnitItem*> hit;
    // AllTargets hits every member, a valid index hits one, and any other value hits none while
    // the screen effects still play.
    if (FTarget == AllTargets)
      hit = members;
    else if (FTarget >= 0 && static_cast<size_t>(FTarget) < members.size())
      hit.push_back(members[static_cast<size_t>(FTarget)]);
    const TGmxAnimationGraphic::TFlash s = FGraphic->GetScreenFlash(f);
    ScreenEffects().StartFlash(s.Red, s.Green, s.Blue, s.Level, 0, TGmxgScreen::fmOnce);
    const TGmxAnimationGraphic::TFlash t = FGraphic->GetTargetFlash(f);
    for (TGmxgUnitItem* u : hit) u->StartFlash(t.Red, t.Green, t.Blue, t.Level, 0);
    const int32_t shake = FGraphic->GetShake(f);
    if (shake == 1)
      for (TGmxgUnitItem* u : hit) u->StartShake(3, 4, 30);
    // 30 frames like the target's: a screen shake of 0 frames would never show.
    if (shake == 2) ScreenEffects().StartShake(3, 4, 30);
    // The frame's timing plays only on odd counters, so once per frame.
    if (FCounter % 2 == 1) FGraphic->PlayTiming(f);
  }
  // The animation ends after its last frame's second update.
  if (FCounter >= frames2) FRunning = false;
}
