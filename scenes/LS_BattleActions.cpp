/*
 * Performs the battle's actions and applies their effects. PerformAction decides whether the
 * battler at the head of the queue may act now, ticks every battler's conditions, then sends the
 * action to the basic, skill, transform or item path. A monster's attack or skill plays its
 * animation, waits for it and applies the effect at once. A hero's only starts a motion through
 * SetHeroAttackMotion, and the TGmxBattleActions forwarders below hand AttackOnce,
 * StartSkillAnimation, ReflectSkill and ApplySkill back to the scene. Every effect ends in the
 * primitives at the bottom; each rolls its own chance and reports whether it changed anything, and
 * ApplySkillToTarget gathers those results to decide on the failure popup.
 */
#include "scenes/LS_BattleActions.h"

#include "scenes/LS_Battle.h"

#include <algorithm>
#include <cmath>

#include "data/DataBaseObj.h"
#include "data/GmxConstants.h"
#include "data/LD_Battle.h"
#include "data/LD_Ground.h"
#include "data/LD_Skill.h"
#include "data/LD_Vocabulary.h"
#include "data/RuntimeData.h"
#include "media/Chorus.h"
#include "media/MultiInput.h"
#include "platform/Keys.h"
#include "platform/SysUtils.h"
#include "scenes/GameMain.h"
#include "script/LGD_Scripter.h"
#include "script/ScriptCommands.h"
#include "data/LD_Animation.h"
#include "data/LD_Skill.h"
#include "world/GR_Animation.h"
#include "world/GR_SystemGraphic.h"
#include "world/LGD_Monster.h"
#include "world/LGD_PartyInfo.h"
#include "world/LGD_Player.h"
#include "world/LGD_Screen.h"
#include "world/LGD_System.h"

using namespace battle;

namespace {

// The lines a monster's basic actions show in the message box for a short wait before acting; a
// hero's basic actions show none of them.
constexpr const char* SDoubleAttack = "Attaque double";
constexpr const char* SDefends = "Se d\xE9" "fend";
constexpr const char* SObserves = "Observe le combat";
constexpr const char* SCharge = "Concentration";
constexpr const char* SSelfDestruct = "Auto-Destruction";
constexpr const char* SFlees = "Fuite";

// Calls f on each battler that an action's target names; missing battlers are skipped.
template <class F>
void ForEachTarget(const TGmxgUnitActItem& act, F&& f) {
  // Only these four target kinds reach f; any other kind calls it for nobody. A single target
  // whose index names no battler is skipped too.
  switch (act.TargetKind) {
    case TGmxgUnitActItem::tkHero:
      if (TGmxgPlayerItem* h = Hero(act.TargetIndex)) f(*h);
      break;
    case TGmxgUnitActItem::tkAllHeroes:
      for (int k = 0; k < PartySize(); ++k)
        if (TGmxgPlayerItem* h = Hero(k)) f(*h);
      break;
    case TGmxgUnitActItem::tkMonster:
      if (TGmxgMonsterItem* m = Monster(act.TargetIndex)) f(*m);
      break;
    case TGmxgUnitActItem::tkAllMonsters:
      for (int i = 0; i < TroopSize(); ++i)
        if (TGmxgMonsterItem* m = Monster(i)) f(*m);
      break;
    default: break;
  }
}

// The variance of a hit: +- 20 percent of the damage.
int32_t Vary(int32_t d) {
  // Zero or negative damage passes through unchanged, so a negative (healing) value keeps its
  // size. For d = 50: v = 20, and the result is 50 + Random(21) - 10. For d = 1, v is raised to 1
  // and the result is 1 + Random(2).
  if (d < 1) return d;
  const int32_t v = std::max(1, d * 4 / 10);
  return d + Random(v + 1) - v / 2;
}

// A plain attack plays the first animation over the heroes it strikes.
void StartAttackAnimation(const TGmxgUnitItem& a) {
  const TGmxgUnitActItem& act = a.Action;
  // This is reached only for monsters, because StartAttack returns earlier for heroes. It always
  // plays animation 1 on the heroes' side: over one hero, over all heroes, or over the whole
  // screen for any other target kind.
  const int32_t target = act.TargetKind == TGmxgUnitActItem::tkHero        ? act.TargetIndex
                         : act.TargetKind == TGmxgUnitActItem::tkAllHeroes ? TGmxgBattleAnimation::AllTargets
                                                                           : TGmxgBattleAnimation::WholeScreen;
  Heroes().StartAnimation(1, a.GetDrawFacing(false), target);
}

// Starts `animation` over the targets of the user's action; one without a
// target plays over the whole screen on the user's side.
void StartOverTargets(const TGmxgUnitItem& u, int32_t animation, int32_t facing) {
  // The animation is placed on the side the target kind names, not on the user's side; only an
  // action without a listed target kind falls back to the user's own side.
  const TGmxgUnitActItem& act = u.Action;
  switch (act.TargetKind) {
    case TGmxgUnitActItem::tkHero: Heroes().StartAnimation(animation, facing, act.TargetIndex); break;
    case TGmxgUnitActItem::tkAllHeroes:
      Heroes().StartAnimation(animation, facing, TGmxgBattleAnimation::AllTargets);
      break;
    case TGmxgUnitActItem::tkMonster: Troop().StartAnimation(animation, facing, act.TargetIndex); break;
    case TGmxgUnitActItem::tkAllMonsters:
      Troop().StartAnimation(animation, facing, TGmxgBattleAnimation::AllTargets);
      break;
    default:
      (u.IsHero() ? Heroes().Animation : Troop().Animation)
          .Start(animation, facing, TGmxgBattleAnimation::WholeScreen);
      break;
  }
}

}  // namespace

// Forwarders that let TGmxBattleActions reach the scene's private action methods; each passes its
// arguments through unchanged.
void TGmxBattleActions::AttackOnce(TGmxgUnitItem& attacker, TGmxgUnitItem& target) { FScene.AttackOnce(attacker, target); }
bool TGmxBattleActions::CheckTarget(TGmxgUnitItem& attacker) { return FScene.CheckTarget(attacker); }
void TGmxBattleActions::StartSkillAnimation(TGmxgUnitItem& user) { FScene.StartSkillAnimation(user); }
bool TGmxBattleActions::ReflectSkill(TGmxgUnitItem& user) { return FScene.ReflectSkill(user); }
void TGmxBattleActions::ApplySkill(TGmxgUnitItem& user) { FScene.ApplySkill(user); }
void TGmxBattleActions::AttackTarget(TGmxgUnitItem& attacker, TGmxgUnitItem& target) {
  FScene.AttackTarget(attacker, target);
}
void TGmxBattleActions::PlaySkillAnimation(TGmxgUnitItem& user) { FScene.PlaySkillAnimation(user); }
void TGmxBattleActions::RunBattleEvents(TGmxgUnitItem& battler, int32_t trigger) {
  FScene.RunBattleEvents(&battler, trigger);
}

// Every swing starts from the approach pose with its counters reset. The trail is filled with the
// home position so that any afterimage begins where the hero stands.
void TGmxBattleScene::SetHeroAttackMotion(TGmxgPlayerItem& h) {
  h.Pose = TGmxgPlayerItem::psApproach;
  h.FrameCounter = 0;
  h.Motion.PoseAnimationCounter = 0;
  h.Motion.Trail.fill({h.HomeX, h.HomeY});
  const TGmxgUnitActItem& act = h.Action;
  const TGmxCBADataItem* r = nullptr;
  bool oneEnemySkill = true;
  // For a skill, the movement data comes from the skill's entry for this hero id, and only a
  // scope-0 skill counts as aimed at one enemy.
  if (h.Motion.ActionType == TGmxgPlayerItem::atSkill) {
    // Repeat and Ranged were set by the skill's use.
    if (const TGmxSkillItem* s = DbSkill ? DbSkill->Find(act.SkillId) : nullptr) {
      r = s->BattleData.Find(h.Id);
      oneEnemySkill = s->Scope == 0;
    }
  } else {
    // The hand's weapon, or the bare hand, gives the repeat and flight when
    // the swing selects the hand.
    auto weapon = [&](int32_t slot) {
      const TGmxItemItem* w = DbItem ? DbItem->Find(h.GetEquipment(slot)) : nullptr;
      return w && w->IsWeapon() ? w : nullptr;
    };
    // Slot 0 is consulted whenever anything is equipped there; slot 1 is used only when slot 0 is
    // empty.
    const TGmxItemItem* w = h.GetEquipment(0) != 0 ? weapon(0) : weapon(1);
    if (w) {
      r = w->BattleData.Find(h.Id);
    } else {
      // With no weapon, Ranged is cleared here, while Repeat keeps whatever value it had.
      h.Motion.Ranged = 0;
    }
  }
  // Without battle data the hero uses movement kind 0 and no afterimage.
  h.Motion.MovementKind = r ? r->Chunk5 : 0;
  h.Motion.Afterimage = r ? r->Chunk6 : 0;
  // Movement kinds above 2 survive only when the action strikes a single monster and, for a skill,
  // the skill's scope is 0; otherwise they fall back to 0.
  if (h.Motion.MovementKind > 2 && (!oneEnemySkill || act.TargetKind != TGmxgUnitActItem::tkMonster))
    h.Motion.MovementKind = 0;
  TGmxgMonsterItem* m =
      act.TargetKind == TGmxgUnitActItem::tkMonster && act.TargetIndex >= 0 && act.TargetIndex < TroopSize()
          ? Monster(act.TargetIndex)
          : nullptr;
  // Worked example: a monster at X 200 with a 40-pixel sheet and a hero at HomeX 100 gives Facing
  // 1 and ApproachX 180, the monster's near edge.
  if (m) {
    // The near side of the monster; the hero turns to it.
    const int32_t half = m->Sheet().Width() / 2;
    h.Facing = m->X > h.HomeX ? 1 : 0;
    h.Motion.ApproachX = h.Facing == 1 ? m->X - half : m->X + half;
  }
  // Kinds 1 and 2 ignore the monster and step 24 pixels ahead of home (HomeX 100 facing right
  // gives 124). Kind 3 also takes the monster's Y; other kinds leave ApproachY as it was.
  if (h.Motion.MovementKind == 1 || h.Motion.MovementKind == 2) {
    h.Motion.ApproachX = h.Facing == 1 ? h.HomeX + 24 : h.HomeX - 24;
    h.Motion.ApproachY = h.HomeY;
  } else if (h.Motion.MovementKind == 3 && m) {
    h.Motion.ApproachY = m->Y;
  }
}

// --- performing ---------------------------------------------------------------------------------------

bool TGmxBattleScene::PerformAction(TGmxgUnitItem& b) {
  // Returning false leaves the battler waiting to be tried again; true ends its turn. Nothing
  // starts while an animation plays or while AnyActing(false) reports a battler still acting.
  if (AnimationPlaying() || AnyActing(false)) return false;
  if (b.IsHero()) {
    // Dropped, and idle: once it recovers (or joins again) its gauge fills anew.
    if (PartyIndexOf(b) < 0 || b.IsHelpless()) {
      SetActingState(b, 0);
      return true;
    }
    // Only one hero acts at a time. If the acting hero has become helpless, its state is released
    // and events are flagged, but this call still waits one more round.
    for (auto& [who, state] : FActing)
      if (state == 2 && who->IsHero() && who != &b) {
        if (who->IsHelpless()) {
          state = 0;
          EventsPending = 1;
        }
        return false;
      }
  } else {
    // While Setup.FirstStrike is set, a monster's turn is used up with no action at all. The flag
    // is cleared below once any battler actually performs.
    if (AnyActing(true)) return false;
    if (Setup.FirstStrike) return true;
  }
  TGmxgUnitActItem& act = b.Action;
  // An action goes stale when the skill can no longer be used, the item is no longer in the
  // party's stock, or the targeted hero slot is empty.
  const bool invalid = (act.Kind == TGmxgUnitActItem::akSkill && !b.CanUseSkill(act.SkillId)) ||
                       (act.Kind == TGmxgUnitActItem::akItem && !PartyInfo().HasItem(act.ItemId)) ||
                       (act.TargetKind == TGmxgUnitActItem::tkHero && !Hero(act.TargetIndex));
  if (invalid) {
    SetActingState(b, 0);
    EventsPending = 1;
    if (b.IsMonster()) return true;
    // The hero keeps the head of the queue until its next command replaces
    // this record; one that can never choose again is dropped instead.
    return !b.CanAct();
  }
  // A monster's skill aimed at an ally monster that is gone, or to which the skill does not apply,
  // ends the turn silently.
  if (b.IsMonster() && act.Kind == TGmxgUnitActItem::akSkill && act.TargetKind == TGmxgUnitActItem::tkMonster) {
    TGmxgMonsterItem* t = Monster(act.TargetIndex);
    if (!t || !t->IsSkillApplicable(act.SkillId)) return true;
  }
  // Auto-choosing heroes and battlers under either restriction replace the recorded action with a
  // freshly chosen one.
  if (act.Kind == akChooseAutomatically || b.HasRestriction2() || b.HasRestriction3()) b.ChooseAction();
  if (b.IsMonster()) b.StartFlash(31, 31, 31, 10, 10);
  // Conditions advance for every battler each time anyone performs an action, not once per
  // battler's own turn. Heroes other than b go first, then monsters other than b, then b itself.
  for (int k = 0; k < PartySize(); ++k)
    if (TGmxgPlayerItem* h = Hero(k); h && h != &b) TickConditions(*h);
  for (int i = 0; i < TroopSize(); ++i)
    if (Monster(i) != &b) TickConditions(*Monster(i));
  TickConditions(b);
  // Nothing to do: an idle hero's or a monster's turn is over here.
  if (act.Kind == TGmxgUnitActItem::akNone) {
    if (b.IsMonster()) {
      b.StartFlash(31, 31, 31, 0, 0);
      return true;
    }
    if (ActingState(b) == 0) return true;
  }
  // atAttack is the default action type here; UseSkill and UseItem overwrite it and set the item
  // flags for their own paths.
  if (b.IsHero()) {
    SetActingState(b, 2);
    auto& h = static_cast<TGmxgPlayerItem&>(b);
    h.Motion.ActionType = TGmxgPlayerItem::atAttack;
    h.Motion.ItemSkillFlag = h.Motion.SkillByItem = 0;
  }
  switch (act.Kind) {
    case TGmxgUnitActItem::akBasic: PerformBasicAction(b); break;
    case TGmxgUnitActItem::akSkill: UseSkill(b); break;
    case TGmxgUnitActItem::akTransform: PerformTransform(b); break;
    case TGmxgUnitActItem::akItem: UseItem(b); break;
    default: SetActingState(b, 0); break;
  }
  // A hero's attack, skill or item plays out in its motion, which may be
  // well under way after the name's wait; anything else is over.
  if (b.IsHero()) SetActingState(b, static_cast<TGmxgPlayerItem&>(b).InActionMotion() ? 2 : 0);
  // The first strike lasts only until a battler gets this far, so later monster turns run
  // normally.
  Setup.FirstStrike = 0;
  // Both switches are set after the action has run; when the two ids are equal, the switch ends up
  // off.
  if (act.SwitchOnId > 0) Sys().SetSwitch(act.SwitchOnId, true);
  if (act.SwitchOffId > 0) Sys().SetSwitch(act.SwitchOffId, false);
  return true;
}

// A condition's stored value counts its turns. It wears off only once the count exceeds MinTurns
// and the roll beats WearOffChance; otherwise the count goes up by one and the condition's HP and
// MP effects apply.
void TGmxBattleScene::TickConditions(TGmxgUnitItem& b) {
  if (!DbStatus) return;
  const int32_t count = GmxConditionCount();
  for (int32_t i = 1; i <= count; ++i) {
    const int32_t value = b.GetCondition(i);
    if (value <= 0) continue;
    const TGmxStatusItem& c = DbStatus->GetById(i);
    if (value > c.MinTurns && Random(100) < c.WearOffChance) {
      b.RemoveCondition(i);  // a hero's pose follows its conditions there
      continue;
    }
    b.SetCondition(i, value + 1);
    // The change is a flat amount plus a percentage of the maximum: a flat 5 plus 10 percent of
    // 300 max HP gives 35. Negative totals clamp to 0 and do nothing; HpMapEffect 0 damages
    // without knocking out, 1 heals, and any other value does nothing.
    const int64_t hp = c.Chunk62 + int64_t(b.GetMaxHp()) * c.Chunk61 / 100;
    const int32_t dh = static_cast<int32_t>(std::clamp<int64_t>(hp, 0, INT32_MAX));
    if (dh > 0) {
      if (c.HpMapEffect == 0)
        b.DamageNoKill(dh);
      else if (c.HpMapEffect == 1)
        b.Heal(dh);
    }
    const int64_t mp = c.Chunk66 + int64_t(b.GetMaxMp()) * c.Chunk65 / 100;
    const int32_t dm = static_cast<int32_t>(std::clamp<int64_t>(mp, 0, INT32_MAX));
    if (dm > 0) {
      if (c.MpMapEffect == 0)
        b.SpendMp(dm);
      else if (c.MpMapEffect == 1)
        b.GainMp(dm);
    }
  }
}

// The say helper blocks for the message box's wait before the action goes on.
void TGmxBattleScene::PerformBasicAction(TGmxgUnitItem& b) {
  TGmxgUnitActItem& act = b.Action;
  auto say = [this](const char* text) {
    MessageBox.Open();
    MessageBox.SetLine(0, text);
    WaitFrames(10, 40);
    MessageBox.Hide();
  };
  const bool monster = b.IsMonster();
  switch (act.BasicKind) {
    // BasicKind 1 uses the same StartAttack path; AttackTarget adds the second hit whenever
    // BasicKind is 1.
    case 0: StartAttack(b); break;
    case 1:
      if (monster) say(SDoubleAttack);
      StartAttack(b);
      break;
    // Defending itself is read later from BasicKind 2 by DefendedDamage, which halves incoming
    // damage while the action record still says so.
    case 2:
      if (monster)
        say(SDefends);
      else
        b.Pose = 10;
      break;
    case 3:
      if (monster) say(SObserves);
      break;
    // The charge sets ForcedTargetFlag, which doubles the battler's next landed non-critical
    // attack in ResolveAttack.
    case 4:
      if (monster) say(SCharge);
      b.ForcedTargetFlag = 1;
      break;
    case 5:
      if (monster) {
        say(SSelfDestruct);
        SelfDestruct(static_cast<TGmxgMonsterItem&>(b));
      }
      break;
    case 6:
      if (monster) {
        say(SFlees);
        // Under Setup.Condition 3 a monster's flight turns into BasicKind 7 and the monster does
        // not leave.
        if (Setup.Condition == 3) {
          act.BasicKind = 7;
          break;
        }
      }
      TryEscape(b);
      break;
    case 7:
      if (!monster) b.Pose = 17;
      break;
    case 8:
      if (!monster) {
        // The hero's frame moves it and then takes the row.
        b.Pose = 11;
        // The row flips between 0 and 1.
        b.RequestedRow = (b.RequestedRow + 1) % 2;
      }
      break;
    default: break;
  }
}

// A target that has died or vanished is replaced by the first living battler on the same side, in
// party or troop order. For example, if target hero 2 is down, hero 0 is down and hero 1 is alive,
// TargetIndex becomes 1. The result is false only when that side has nobody alive; all-target
// kinds always pass.
bool TGmxBattleScene::CheckTarget(TGmxgUnitItem& a) {
  TGmxgUnitActItem& act = a.Action;
  if (act.TargetKind == TGmxgUnitActItem::tkHero) {
    TGmxgPlayerItem* h = Hero(act.TargetIndex);
    if (h && h->IsAlive()) return true;
    for (int k = 0; k < PartySize(); ++k)
      if (TGmxgPlayerItem* c = Hero(k); c && c->IsAlive()) {
        act.TargetIndex = k;
        return true;
      }
    return false;
  }
  if (act.TargetKind == TGmxgUnitActItem::tkMonster) {
    TGmxgMonsterItem* m = Monster(act.TargetIndex);
    if (m && m->IsAlive()) return true;
    for (int i = 0; i < TroopSize(); ++i)
      if (Monster(i)->IsAlive()) {
        act.TargetIndex = i;
        return true;
      }
    return false;
  }
  return true;
}

// A skill that is not normal always passes. A scope 2 to 4 skill carrying the death condition
// counts as reviving allies, so it may target the fallen.
bool TGmxBattleScene::HasSkillTarget(TGmxgUnitItem& u, const TGmxSkillItem& s) {
  if (!s.IsNormal()) return true;
  const bool revives = s.Scope >= 2 && s.Scope <= 4 && s.GetConditionFlag(TGmxgUnitItem::DeathCondition);
  return revives || CheckTarget(u);
}

// A hero only starts its motion here; the hit is resolved later through AttackOnce. A monster's
// attack plays its animation and resolves against each target at once.
void TGmxBattleScene::StartAttack(TGmxgUnitItem& a) {
  if (!CheckTarget(a)) return;
  const TGmxgUnitActItem& act = a.Action;
  if (a.IsHero()) {
    auto& h = static_cast<TGmxgPlayerItem&>(a);
    h.Motion.ActionType = TGmxgPlayerItem::atAttack;
    SetHeroAttackMotion(h);
    return;
  }
  StartAttackAnimation(a);
  ForEachTarget(act, [&](TGmxgUnitItem& t) { AttackTarget(a, t); });
}

void TGmxBattleScene::AttackTarget(TGmxgUnitItem& a, TGmxgUnitItem& t) {
  if (!t.IsAlive()) return;
  ResolveAttack(a, t, false);
  // The second hit needs a double attack (by trait or by BasicKind 1), a target still alive and an
  // action not emptied meanwhile. Frames run, capped at 100000, until the heroes' animation ends,
  // then the animation replays.
  if ((a.HasDoubleAttack() || a.Action.BasicKind == 1) && t.IsAlive() && a.Action.Kind != TGmxgUnitActItem::akNone) {
    for (int i = 0; i < 100000 && Heroes().Animation.Running(); ++i) {
      BattleFrame();
    }
    StartAttackAnimation(a);
    ResolveAttack(a, t, false);
  }
}

void TGmxBattleScene::AttackOnce(TGmxgUnitItem& a, TGmxgUnitItem& t) {
  if (CheckTarget(a) && t.IsAlive()) ResolveAttack(a, t, true);
}

void TGmxBattleScene::ResolveAttack(TGmxgUnitItem& a, TGmxgUnitItem& t, bool heroHand) {
  if (!heroHand) {
    MessageLine = 1;
    ClearMessageLines();
  }
  bool miss = t.EvadesAttacks();
  if (!miss) {
    double m = 100 - (a.GetHitRate() * a.GetConditionHitRate()) / 100;
    if (!a.HasIgnoreEvasion()) {
      const int32_t test = heroHand ? a.GetHandAgility() : a.GetAgility();
      // The hand or plain agility only decides whether the divisor falls back to 1.0; otherwise
      // the attacker's plain agility is the divisor.
      const double aa = test < 1 ? 1.0 : a.GetAgility();
      m = ((static_cast<double>(t.GetAgility()) / std::max(1.0, aa) - 1) * 0.5 + 1) * m;
      if (t.HasRaiseEvasion()) m += 25;
      // The row bonus applies to hand attacks and to hero targets. It depends on Setup.Condition
      // and the target's row, and under condition 3 it applies to every row.
      if (heroHand || t.IsHero()) {
        const int32_t c = Setup.Condition;
        const bool rowRule = ((c == 0 || c == 1) && t.Row == 1) || (c == 2 && t.Row == 0) || c == 3;
        if (rowRule) m += 25;
      }
    }
    if (!t.CanAct()) m = 0;
    // The roll works in hundredths of a percent, so m = 15.5 misses when Random(10000) is below
    // 1550. A target that cannot act is never missed.
    miss = Random(10000) < m * 100;
  }
  if (miss) {
    PlayEvasion();
    t.ShowPopupText(Term(39));
    return;
  }
  // Critical chance is in percent and is zeroed against a guarded target or an ally.
  double c = a.GetCriticalChance();
  if (t.HasCriticalGuard() || a.IsSameSide(t)) c = 0;
  const bool critical = Random(10000) < c * 100;
  if (critical) ScreenEffects().StartFlash(28, 28, 28, 20, 8, 0);
  int64_t d = heroHand && a.IsHero() ? static_cast<TGmxgPlayerItem&>(a).CalcHandAttackDamage(t) : a.CalcAttackDamage(t);
  // A critical triples the damage; otherwise a pending charge doubles it. The charge is spent by
  // any landed hit, while a miss returns earlier and keeps it.
  if (critical)
    d *= 3;
  else if (a.ForcedTargetFlag)
    d *= 2;
  a.ForcedTargetFlag = 0;
  const int32_t dd = Vary(static_cast<int32_t>(std::min<int64_t>(d, INT32_MAX / 2)));
  ApplyDamage(t, dd, 128, 10, 100);
  // Weapon conditions follow only a hero's hit that left the target standing, using the weapon in
  // the hand the motion swung.
  if (a.IsHero() && t.Hp > 0) {
    auto& hero = static_cast<TGmxgPlayerItem&>(a);
    const int32_t weapon = hero.GetEquipment(hero.Motion.Hand == 1 ? 1 : 0);
    if (weapon > 0 && DbItem && DbItem->GetById(weapon).IsWeapon()) {
      const TGmxItemItem& w = DbItem->GetById(weapon);
      for (int32_t id = 1; id <= GmxConditionCount(); ++id) {
        const int32_t chance = heroHand ? hero.GetHandWeaponConditionChance(id) : a.GetWeaponConditionChance(id);
        if (chance <= 0) continue;
        // Depending on the weapon's Chunk68, each condition with a positive chance is either
        // inflicted when the target lacks it (0) or cured when the target has it (1). A cure uses
        // the weapon's ConditionChance rather than the per-condition chance.
        if (w.Chunk68 == 0 && !t.HasCondition(id))
          InflictCondition(t, id, chance);
        else if (w.Chunk68 == 1 && t.HasCondition(id))
          CureCondition(t, id, w.ConditionChance);
      }
    }
  }
}

// The monster leaves the battle before the blast. Each living hero then takes the monster's attack
// minus half its own defense: attack 100 against defense 60 gives 70 before variance.
void TGmxBattleScene::SelfDestruct(TGmxgMonsterItem& m) {
  m.Present = 0;
  PlaySound(ssMonsterCollapse);
  m.StartEscapeFade();
  for (int k = 0; k < PartySize(); ++k) {
    TGmxgPlayerItem* h = Hero(k);
    if (!h || !h->IsAlive()) continue;
    MessageLine = 1;
    ClearMessageLines();
    int32_t d = std::max(0, m.GetAttack() - h->GetDefense() / 2);
    if (d > 0) d = Vary(d);
    // A cure factor of 10 against Random(10) makes every blast that does not knock out a hero roll
    // CureOnDamage.
    ApplyDamage(*h, d, 128, 10, 100);
  }
}

// A fleeing monster is removed at once.
void TGmxBattleScene::TryEscape(TGmxgUnitItem& b) {
  if (b.IsMonster()) {
    PlaySound(ssEscape);
    b.Present = 0;
    static_cast<TGmxgMonsterItem&>(b).StartDeathFade();
    return;
  }
  // If the party roll left the phase short of escaping, the hero's attempt failed and its basic
  // kind and pose are changed.
  RollPartyEscape();
  if (CommandPhase != phEscaping) {
    b.Action.BasicKind = 7;
    b.Pose = 15;
  }
}

// A monster's item skill plays at once; a hero's only starts the hero's skill motion.
void TGmxBattleScene::BeginItemSkill(TGmxgUnitItem& u) {
  if (!u.IsHero()) {
    PlaySkillAnimation(u);
    return;
  }
  // The hero casts from its idle pose: the item, not the hero, holds the skill.
  auto& h = static_cast<TGmxgPlayerItem&>(u);
  h.Motion.ItemSkillFlag = 1;
  StartHeroSkillMotion(h);
}

// A hero's motion is started before the skill's name shows, so it runs during the wait.
void TGmxBattleScene::UseSkill(TGmxgUnitItem& u) {
  if (!DbSkill) return;
  const TGmxSkillItem& s = DbSkill->GetById(u.Action.SkillId);
  if (u.IsHero()) StartHeroSkillMotion(static_cast<TGmxgPlayerItem&>(u));
  MessageBox.Open();
  MessageBox.SetLine(0, s.Name);
  WaitFrames(20, 30);
  MessageBox.Hide();
  // A hero's motion spends the MP as the skill lands.
  if (u.IsHero()) return;
  // A monster pays MP only for a skill it casts itself, not for one taken from an item.
  if (u.Action.Kind != TGmxgUnitActItem::akItem) u.SpendMp(u.GetSkillMpCost(s));
  PlaySkillAnimation(u);
}

// Repeat and Ranged are set before SetHeroAttackMotion, which leaves them alone on the skill path.
void TGmxBattleScene::StartHeroSkillMotion(TGmxgPlayerItem& h) {
  h.Motion.ActionType = TGmxgPlayerItem::atSkill;
  h.Motion.Repeat = 1;
  h.Motion.Ranged = 0;
  SetHeroAttackMotion(h);
}

// This path blocks: it starts the animation over the targets and runs frames, capped at 100000,
// while the heroes' animation runs. The effects land only afterwards.
void TGmxBattleScene::PlaySkillAnimation(TGmxgUnitItem& u) {
  const TGmxSkillItem& s = DbSkill->GetById(u.Action.SkillId);
  TGmxgUnitActItem& act = u.Action;
  int32_t facing = u.GetDrawFacing(u.IsHero());
  if (!HasSkillTarget(u, s)) return;
  StartOverTargets(u, s.Animation, facing);
  for (int i = 0; i < 100000 && Heroes().Animation.Running(); ++i) BattleFrame();
  std::vector<TGmxgUnitItem*> targets;
  bool reflected = false;
  // Only a monster's skill aimed at heroes can bounce back here. Any reflecting hero among the
  // targets turns it around, and the last such hero supplies the facing.
  if (u.IsMonster() && (act.TargetKind == TGmxgUnitActItem::tkHero || act.TargetKind == TGmxgUnitActItem::tkAllHeroes)) {
    for (int k = 0; k < PartySize(); ++k) {
      TGmxgPlayerItem* h = Hero(k);
      if (h && (act.TargetKind == TGmxgUnitActItem::tkAllHeroes || k == act.TargetIndex) && h->ReflectsSkills()) {
        reflected = true;
        facing = h->Facing;
      }
    }
  }
  // A bounced skill replays on the troop's side, over the user alone for a single target or over
  // all monsters otherwise, and its effect lands there instead of on the heroes.
  if (reflected) {
    const int troopIndex = TroopIndexOf(u);
    Troop().StartAnimation(s.Animation, facing,
                                act.TargetKind == TGmxgUnitActItem::tkHero ? troopIndex : TGmxgBattleAnimation::AllTargets);
    for (int i = 0; i < 100000 && Troop().Animation.Running(); ++i) BattleFrame();
    if (act.TargetKind == TGmxgUnitActItem::tkHero)
      targets.push_back(&u);
    else
      for (int i = 0; i < TroopSize(); ++i) targets.push_back(Monster(i));
  } else {
    ForEachTarget(act, [&](TGmxgUnitItem& t) { targets.push_back(&t); });
  }
  // Targets are collected before any effect applies.
  for (TGmxgUnitItem* t : targets) ApplySkillToTarget(u, *t);
  // Kind 3 skills also play their sound, set their switch and run the battle events with trigger 2
  // after the effects.
  if (s.Kind == 3) {
    Sys().PlaySound(s.Sound);
    Sys().SetSwitch(s.SwitchId, true);
    MessageBox.Hide();
    RunBattleEvents(&u, 2);
  }
}

// This starts the hero's path. It arms FSkillReplay and clears FReflectingUser, so a single later
// ReflectSkill call may turn this skill around once.
void TGmxBattleScene::StartSkillAnimation(TGmxgUnitItem& u) {
  if (!DbSkill) return;
  const TGmxSkillItem& s = DbSkill->GetById(u.Action.SkillId);
  if (!HasSkillTarget(u, s)) return;
  StartOverTargets(u, s.Animation, u.GetDrawFacing(u.IsHero()));
  FReflectingUser = nullptr;
  FSkillReplay = true;
  if (s.Kind == 3) Sys().PlaySound(s.Sound);
}

// This works only once per StartSkillAnimation and only for normal skills. A hero's skill is
// reflected by its single target monster or by the first reflecting monster in troop order. A
// monster's skill checks the hero at TargetIndex for both single and all-hero targets.
bool TGmxBattleScene::ReflectSkill(TGmxgUnitItem& u) {
  if (!FSkillReplay || !DbSkill) return false;
  const TGmxSkillItem& s = DbSkill->GetById(u.Action.SkillId);
  if (!s.IsNormal()) return false;
  const TGmxgUnitActItem& act = u.Action;
  const TGmxgUnitItem* reflector = nullptr;
  if (u.IsHero()) {
    if (act.TargetKind == TGmxgUnitActItem::tkMonster) {
      if (TGmxgMonsterItem* m = Monster(act.TargetIndex); m && m->ReflectsSkills()) reflector = m;
    } else if (act.TargetKind == TGmxgUnitActItem::tkAllMonsters) {
      for (int i = 0; i < TroopSize() && !reflector; ++i)
        if (Monster(i)->ReflectsSkills()) reflector = Monster(i);
    }
  } else if (act.TargetKind == TGmxgUnitActItem::tkHero || act.TargetKind == TGmxgUnitActItem::tkAllHeroes) {
    if (TGmxgPlayerItem* h = Hero(act.TargetIndex); h && h->ReflectsSkills()) reflector = h;
  }
  if (!reflector) return false;
  // The table is indexed by the action's raw target kind, so it depends on the kinds' numeric
  // values. It swaps hero and monster sides, and the replay plays over the user itself or the
  // user's whole side.
  static constexpr int32_t mirrored[] = {0, TGmxgUnitActItem::tkMonster, TGmxgUnitActItem::tkAllMonsters,
                                         TGmxgUnitActItem::tkHero, TGmxgUnitActItem::tkAllHeroes};
  FMirroredKind = mirrored[act.TargetKind];
  FReflectingUser = &u;
  const int32_t facing = reflector->Facing;
  switch (FMirroredKind) {
    case TGmxgUnitActItem::tkHero: Heroes().StartAnimation(s.Animation, facing, PartyIndexOf(u)); break;
    case TGmxgUnitActItem::tkAllHeroes:
      Heroes().StartAnimation(s.Animation, facing, TGmxgBattleAnimation::AllTargets);
      break;
    case TGmxgUnitActItem::tkMonster: Troop().StartAnimation(s.Animation, facing, TroopIndexOf(u)); break;
    default: Troop().StartAnimation(s.Animation, facing, TGmxgBattleAnimation::AllTargets); break;
  }
  FSkillReplay = false;
  return true;
}

// When ReflectSkill chose this user, a single-target skill lands on the user itself and an
// all-target skill lands on the user's whole side. Clearing FReflectingUser makes the next use
// apply normally.
void TGmxBattleScene::ApplySkill(TGmxgUnitItem& u) {
  if (!DbSkill) return;
  const TGmxSkillItem& s = DbSkill->GetById(u.Action.SkillId);
  const TGmxgUnitActItem& act = u.Action;
  if (!HasSkillTarget(u, s)) return;
  if (FReflectingUser == &u) {
    FReflectingUser = nullptr;
    switch (FMirroredKind) {
      case TGmxgUnitActItem::tkHero:
      case TGmxgUnitActItem::tkMonster: ApplySkillToTarget(u, u); break;
      case TGmxgUnitActItem::tkAllHeroes:
        for (int k = 0; k < PartySize(); ++k)
          if (TGmxgPlayerItem* h = Hero(k)) ApplySkillToTarget(u, *h);
        break;
      default:
        for (int i = 0; i < TroopSize(); ++i) ApplySkillToTarget(u, *Monster(i));
        break;
    }
  } else {
    ForEachTarget(act, [&](TGmxgUnitItem& t) { ApplySkillToTarget(u, t); });
  }
  if (s.Kind == 3) {
    Sys().SetSwitch(s.SwitchId, true);
    MessageBox.Hide();
    RunBattleEvents(&u, 2);
  }
}

// a is the effect amount and p the success chance in percent. Targets no longer present are
// skipped entirely.
void TGmxBattleScene::ApplySkillToTarget(TGmxgUnitItem& u, TGmxgUnitItem& t) {
  if (!t.Present || !DbSkill) return;
  const TGmxSkillItem& s = DbSkill->GetById(u.Action.SkillId);
  const int32_t a = u.CalcSkillEffect(s.Id, t);
  int32_t p = s.SuccessRate;
  const int32_t hpBefore = t.Hp;
  // For these skills the success chance becomes evasion-adjusted, as in ResolveAttack. p 90 with
  // condition hit rate 100 gives x = 10, equal agility keeps it at 10, and p becomes 90. A target
  // that cannot act is always hit.
  if (s.FailureMessage == 3 && s.Scope <= 1) {
    double x = 100 - p * u.GetConditionHitRate() / 100;
    if (!u.HasIgnoreEvasion()) {
      x = ((static_cast<double>(t.GetAgility()) / std::max(1, u.GetAgility()) - 1) * 0.5 + 1) * x;
      if (t.HasRaiseEvasion()) x += 25;
    }
    if (!t.CanAct()) x = 0;
    p = 100 - static_cast<int32_t>(std::trunc(x));
  }
  bool any = false;
  // Scope 2 to 4 counts as allies. A fallen ally is affected only by a skill carrying the death
  // condition.
  const bool ally = s.Scope >= 2 && s.Scope <= 4;
  if (ally) {
    if (!t.IsAlive() && !s.GetConditionFlag(TGmxgUnitItem::DeathCondition)) return;
    ClearMessageLines();
    if (s.AffectsHp) any |= ApplyHeal(t, a, p);
    if (s.AffectsMp) any |= RaiseParameter(t, 1, p, a);
    if (s.AffectsAttack) any |= RaiseParameter(t, 2, p, a);
    if (s.AffectsDefense) any |= RaiseParameter(t, 3, p, a);
    if (s.AffectsSpirit) any |= RaiseParameter(t, 4, p, a);
    if (s.AffectsAgility) any |= RaiseParameter(t, 5, p, a);
    if (s.AttributeShift)
      for (int32_t id = 1; id <= GmxAttributeCount(); ++id)
        if (s.GetAttributeFlag(id)) any |= RaiseAttribute(t, id, p);
  } else {
    if (!t.IsAlive()) return;
    ClearMessageLines();
    // Absorption goes first. A target knocked out by any HP effect ends the call here, skipping
    // the conditions and the failure popup.
    if (s.AffectsHp && s.Absorbs) {
      any |= AbsorbHp(u, t, p, a);
      if (!t.IsAlive()) return;
    }
    if (s.AffectsMp && s.Absorbs) any |= AbsorbMp(u, t, p, a);
    if (s.AffectsHp && !s.Absorbs) {
      any |= ApplyDamage(t, a, 128, s.AttackInfluence, p);
      if (!t.IsAlive()) return;
    }
    if (s.AffectsMp && !s.Absorbs) any |= LowerParameter(t, 1, p, a);
    // The stat and attribute lowering applies only when an HP or MP effect landed, or when the
    // skill touches neither HP nor MP.
    if (any || (!s.AffectsHp && !s.AffectsMp)) {
      if (s.AffectsAttack) any |= LowerParameter(t, 2, p, a);
      if (s.AffectsDefense) any |= LowerParameter(t, 3, p, a);
      if (s.AffectsSpirit) any |= LowerParameter(t, 4, p, a);
      if (s.AffectsAgility) any |= LowerParameter(t, 5, p, a);
      if (!t.IsAlive()) return;
      if (s.AttributeShift)
        for (int32_t id = 1; id <= GmxAttributeCount(); ++id)
          if (s.GetAttributeFlag(id)) any |= LowerAttribute(t, id, p);
    }
  }
  for (int32_t id = 1; id <= GmxConditionCount(); ++id) {
    if (!s.GetConditionFlag(id)) continue;
    // Allies are cured under ConditionMode 0 and enemies under mode 1; every other combination
    // inflicts the condition.
    const bool cure = (ally && s.ConditionMode == 0) || (!ally && s.ConditionMode == 1);
    if (cure) {
      any |= CureCondition(t, id, p);
      // When a cure lifts the target from 0 HP, it is healed further: by a - 1 with an HP effect,
      // or otherwise by a percent of max HP minus 1. For example, a = 50 with 400 max HP adds 199.
      if (hpBefore == 0 && t.Hp > 0) t.Heal(s.AffectsHp ? a - 1 : static_cast<int32_t>(int64_t(a) * t.GetMaxHp() / 100 - 1));
    } else {
      any |= InflictCondition(t, id, p);
    }
  }
  // Nothing landed: the lines are cleared and the Term(39) popup shows.
  if (!any) {
    ClearMessageLines();
    t.ShowPopupText(Term(39));
    if (s.FailureMessage == 3) PlaySound(ssEvasion);
  }
}

// A hero switches to the item pose and action type before anything shows. The item is taken from
// the party's stock before its effect.
void TGmxBattleScene::UseItem(TGmxgUnitItem& u) {
  if (!DbItem) return;
  const int32_t id = u.Action.ItemId;
  const TGmxItemItem& it = DbItem->GetById(id);
  if (u.IsHero()) {
    auto& h = static_cast<TGmxgPlayerItem&>(u);
    h.Motion.ActionType = TGmxgPlayerItem::atItem;
    h.Pose = TGmxgPlayerItem::psItem;
    h.FrameCounter = 0;
    h.Motion.PoseAnimationCounter = 0;
    h.Motion.SkillByItem = 1;
  }
  PartyInfo().UseItem(id);
  // The item's name is skipped only for kind 9 items whose skill shows its own message.
  if (!(it.Kind == 9 && it.SkillMessage)) {
    MessageBox.Open();
    MessageBox.SetLine(0, it.Name);
    WaitFrames(10, 40);
    MessageBox.Hide();
  }
  // Kinds 1 to 5 and 9 cast the item's skill. With SkillMessage, UseSkill shows the skill's name,
  // and a monster pays no MP because the action is an item.
  if ((it.Kind >= 1 && it.Kind <= 5) || it.Kind == 9) {
    u.Action.SkillId = it.SkillId;
    if (it.SkillMessage)
      UseSkill(u);
    else
      BeginItemSkill(u);
  } else if (it.Kind == 6) {
    PlaySound(ssItemUse);
    if (u.Action.TargetKind == TGmxgUnitActItem::tkAllHeroes) {
      for (int k = 0; k < PartySize(); ++k)
        if (TGmxgPlayerItem* h = Hero(k)) ApplyItemToTarget(u, *h);
    } else if (TGmxgPlayerItem* h = Hero(u.Action.TargetIndex)) {
      ApplyItemToTarget(u, *h);
    }
  } else if (it.Kind == 10) {
    PlaySound(ssItemUse);
    Sys().SetSwitch(it.SwitchId, true);
    MessageBox.Hide();
    RunBattleEvents(&u, 2);
  }
}

// An item for the fallen does nothing to a living target. When EquipByClass is 0, a hero must be
// allowed the item by its id or by its class id + 1.
void TGmxBattleScene::ApplyItemToTarget(TGmxgUnitItem& u, TGmxgUnitItem& h) {
  ClearMessageLines();
  if (!DbItem) return;
  const TGmxItemItem& it = DbItem->GetById(u.Action.ItemId);
  if (it.FallenOnly && h.Hp > 0) return;
  if (h.IsHero() && DbSystem && DbSystem->EquipByClass == 0 &&
      !(it.IsUsableByHero(static_cast<int32_t>(h.Id)) || it.IsUsableByClass(h.GetClassId() + 1)))
    return;
  const int32_t hpBefore = h.Hp;
  // The heal is a percentage of max HP plus a flat amount: 30 percent of 500 plus 20 gives 170.
  // ApplyHeal refuses a target at 0 HP, so a fallen hero gets nothing here.
  const int64_t hp = int64_t(h.GetMaxHp()) * it.HpPercent / 100 + it.HpAmount;
  if (it.HpPercent > 0 || it.HpAmount > 0) ApplyHeal(h, static_cast<int32_t>(std::min<int64_t>(hp, INT32_MAX)), 100);
  if (it.MpPercent > 0 || it.MpAmount > 0) {
    const int64_t mp = int64_t(h.GetMaxMp()) * it.MpPercent / 100 + it.MpAmount;
    RaiseParameter(h, 1, 100, static_cast<int32_t>(std::min<int64_t>(mp, INT32_MAX)));
  }
  for (int32_t id = 1; id <= GmxConditionCount(); ++id)
    if (it.GetConditionFlag(id)) CureCondition(h, id, 100);
  // If the condition cures revived the hero, it then gets hp - 1, which is 169 in the example
  // above.
  if (hpBefore == 0 && h.Hp > 0) h.Heal(static_cast<int32_t>(std::clamp<int64_t>(hp - 1, 0, INT32_MAX)));
}

// Only monsters transform; a hero's transform action just clears the lines.
void TGmxBattleScene::PerformTransform(TGmxgUnitItem& b) {
  ClearMessageLines();
  if (b.IsMonster()) static_cast<TGmxgMonsterItem&>(b).Transform(b.Action.TransformId);
}

// --- effect primitives -------------------------------------------------------------------------------

void TGmxBattleScene::ClearMessageLines() {
  bool changed = false;
  for (int i = std::max(0, MessageLine); i < 4; ++i)
    if (!MessageBox.Lines[static_cast<size_t>(i)].empty()) {
      MessageBox.Lines[static_cast<size_t>(i)].clear();
      changed = true;
    }
  if (changed && MessageBox.IsVisible()) MessageBox.Refresh();
}

namespace {
// Defending means the battler's current action record is basic kind 2.
bool Defending(const TGmxgUnitItem& t) {
  return t.Action.Kind == TGmxgUnitActItem::akBasic && t.Action.BasicKind == 2;
}
// Defending halves the damage, and strong defense halves it again, with integer division: 101
// becomes 50 and then 25.
int32_t DefendedDamage(const TGmxgUnitItem& t, int32_t n) {
  if (!Defending(t)) return n;
  n /= 2;
  if (t.GetStrongDefense()) n /= 2;
  return n;
}
}  // namespace

// The chance is rolled first; a failed roll changes nothing and returns false. After the defense
// the damage is capped at 9999. A monster blinks and sounds even for 0 damage, while a hero reacts
// only to positive damage.
bool TGmxBattleScene::ApplyDamage(TGmxgUnitItem& t, int32_t n, int32_t popupTimer, int32_t cureFactor, int32_t chance) {
  if (Random(100) >= chance) return false;
  ClearMessageLines();
  n = std::min(9999, DefendedDamage(t, n));
  if (t.IsMonster()) {
    PlaySound(ssMonsterDamaged);
    static_cast<TGmxgMonsterItem&>(t).SetBlink(20);
  } else if (n > 0) {
    // The hurt pose returns to a swing or a step back it broke into.
    auto& h = static_cast<TGmxgPlayerItem&>(t);
    // The previous pose is kept only if it was not already the hurt pose, so a second hit cannot
    // overwrite it.
    if (h.Pose != TGmxgPlayerItem::psDamaged) h.PoseRequest = h.Pose;
    h.Pose = TGmxgPlayerItem::psDamaged;
    h.FrameCounter = 0;
    h.Motion.PoseAnimationCounter = 0;
    PlaySound(ssHeroDamaged);
  }
  if (n >= 0) {
    t.Damage(n, true);
  } else if (t.Hp != 0) {
    // Negative damage shows as a hit, then heals once (taking it as damage
    // too would heal twice).
    t.ShowPopupNumber(n, 0);
  }
  t.PopupTimer = popupTimer;
  // The heal rolls the same chance again, so negative damage may show without healing.
  if (n < 0) ApplyHeal(t, -n, chance);
  // A knockout skips the cure roll. A survivor rolls CureOnDamage when Random(10) is below
  // cureFactor.
  if (t.Hp <= 0)
    KnockOut(t);
  else if (Random(10) < cureFactor)
    CureOnDamage(t);
  return true;
}

// The heal is capped at 9999 and never raises a battler from 0 HP; such cases return false.
bool TGmxBattleScene::ApplyHeal(TGmxgUnitItem& t, int32_t n, int32_t chance) {
  if (Random(100) >= chance) return false;
  ClearMessageLines();
  n = std::min(9999, n);
  if (t.Hp == 0 || n == 0) return false;
  t.Heal(n);
  return true;
}

// Kind 1 is MP and the rest are stat buffs, capped at 999 per call. It returns false when the
// change left the value as it was.
bool TGmxBattleScene::LowerParameter(TGmxgUnitItem& t, int32_t kind, int32_t chance, int32_t n) {
  if (Random(100) >= chance) return false;
  n = std::min(999, n);
  const int32_t changed = kind == 1 ? t.SpendMp(n) : t.ReduceBuff(kind, n);
  if (changed == 0) return false;
  ClearMessageLines();
  return true;
}

// Raising MP always reports success, even when nothing was gained; a buff reports success only if
// it changed.
bool TGmxBattleScene::RaiseParameter(TGmxgUnitItem& t, int32_t kind, int32_t chance, int32_t n) {
  if (Random(100) >= chance) return false;
  n = std::min(999, n);
  if (kind == 1) {
    t.GainMp(n);
    ClearMessageLines();
    return true;
  }
  if (t.ChangeBuff(kind, n) == 0) return false;
  ClearMessageLines();
  return true;
}

// The drain is reduced by defending and capped at 9999 and at the target's HP, so the user never
// gains more than the target had: target HP 30 against 100 drains 30. Unlike ApplyDamage, it plays
// no sound, pose or popup timer.
bool TGmxBattleScene::AbsorbHp(TGmxgUnitItem& u, TGmxgUnitItem& t, int32_t chance, int32_t n) {
  if (Random(100) >= chance) return false;
  const int32_t d = std::min(t.Hp, std::min(9999, DefendedDamage(t, n)));
  if (d <= 0) return false;
  ClearMessageLines();
  t.Damage(d, true);
  u.Heal(d);
  if (t.Hp <= 0) KnockOut(t);
  return true;
}

// The MP drain is capped at 999 and at the target's MP, and defending does not reduce it.
bool TGmxBattleScene::AbsorbMp(TGmxgUnitItem& u, TGmxgUnitItem& t, int32_t chance, int32_t n) {
  if (Random(100) >= chance) return false;
  const int32_t d = std::min(t.Mp, std::min(999, n));
  if (d <= 0) return false;
  t.SpendMp(d);
  u.GainMp(d);
  ClearMessageLines();
  return true;
}

// A condition the target already has counts as success, so a skill that repeats it avoids the
// failure popup.
bool TGmxBattleScene::InflictCondition(TGmxgUnitItem& t, int32_t id, int32_t chance) {
  if (!DbStatus) return false;
  const TGmxStatusItem& c = DbStatus->GetById(id);
  if (t.HasCondition(id)) {
    if (!c.Messages[2].empty()) ClearMessageLines();
    return true;
  }
  const int32_t rank = t.GetConditionRank(id);
  // The target's rank scales the chance, and armour guard reduces it: 80 percent at a rank chance
  // of 50 gives 40, and a guard of 25 gives 40 * 75 / 100 = 30.
  if (rank >= 0 && rank <= 4) chance = chance * c.Chance[static_cast<size_t>(rank)] / 100;
  if (Random(100) >= chance * (100 - t.GetArmourConditionGuard(id)) / 100) return false;
  t.AddCondition(id);
  // AddCondition may still leave the condition off, and that counts as failure; a condition that
  // brings HP to 0 knocks the target out.
  if (!t.HasCondition(id)) return false;
  ClearMessageLines();
  if (t.Hp <= 0) KnockOut(t);
  return true;
}

bool TGmxBattleScene::CureCondition(TGmxgUnitItem& t, int32_t id, int32_t chance) {
  if (Random(100) >= chance) return false;
  if (!t.HasCondition(id)) return false;
  t.RemoveCondition(id);
  ClearMessageLines();
  return true;
}

bool TGmxBattleScene::LowerAttribute(TGmxgUnitItem& t, int32_t id, int32_t chance) {
  if (Random(100) >= chance) return false;
  if (!t.LowerAttributeResistance(id)) return false;
  ClearMessageLines();
  return true;
}

bool TGmxBattleScene::RaiseAttribute(TGmxgUnitItem& t, int32_t id, int32_t chance) {
  if (Random(100) >= chance) return false;
  if (!t.RaiseAttributeResistance(id)) return false;
  ClearMessageLines();
  return true;
}

// Only a monster gets a collapse sound and fade here; for a hero nothing happens. The result is
// always true.
bool TGmxBattleScene::KnockOut(TGmxgUnitItem& t) {
  if (t.IsMonster()) {
    PlaySound(ssMonsterCollapse);
    static_cast<TGmxgMonsterItem&>(t).StartDeathFade();
  }
  return true;
}

// Every present condition is rolled separately against its own DamageCureChance.
void TGmxBattleScene::CureOnDamage(TGmxgUnitItem& t) {
  if (!DbStatus) return;
  for (int32_t id = 1; id <= GmxConditionCount(); ++id)
    if (t.GetCondition(id) >= 1 && Random(100) < DbStatus->GetById(id).DamageCureChance) t.RemoveCondition(id);
}

void TGmxBattleScene::PlayEvasion() {
  ClearMessageLines();
  PlaySound(ssEvasion);
}
