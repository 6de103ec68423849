// A hero's battle sprite and action motion: what the battle scene sets for
// an action, the motion's per-battle state, and what the motion asks of the
// battle scene at the frames of its swing.  The operations are
// TGmxgPlayerItem's (world/LGD_Player.h), defined in LGD_PlayerMotion.cpp.
#pragma once

#include <array>
#include <cstdint>
#include <utility>

class TGmxgUnitItem;

// What a hero's action motion asks of the battle scene at the frames of
// its swing.  The battle scene implements it and sets GameBattleActions.
class TGmxgBattleActions {
 public:
  virtual ~TGmxgBattleActions() = default;
  // One attack of `attacker` on `target` (a hit of the swing).
  virtual void AttackOnce(TGmxgUnitItem& attacker, TGmxgUnitItem& target) = 0;
  // An attack on `target` with its second hit when the attacker has one.
  virtual void AttackTarget(TGmxgUnitItem& attacker, TGmxgUnitItem& target) = 0;
  // A fallen target is replaced; false when none is left.
  virtual bool CheckTarget(TGmxgUnitItem& attacker) = 0;
  // The skill's animation over its targets.
  virtual void StartSkillAnimation(TGmxgUnitItem& user) = 0;
  // True when the skill was reflected (and the reflection dealt with).
  virtual bool ReflectSkill(TGmxgUnitItem& user) = 0;
  // The skill's effect on its targets.
  virtual void ApplySkill(TGmxgUnitItem& user) = 0;
  // The whole skill at once: animation, reflection and effect.
  virtual void PlaySkillAnimation(TGmxgUnitItem& user) = 0;
  // The battle events of `trigger` for this battler (2: its action ended).
  virtual void RunBattleEvents(TGmxgUnitItem& battler, int32_t trigger) = 0;
};

extern TGmxgBattleActions* GameBattleActions;

// The battle's state that a hero's frame depends on.
struct TGmxgBattleFrame {
  bool EventsRunning = false;  // the battle interpreter runs: nothing moves
  bool Victory = false;        // the victory phase
  bool Running = false;        // the party is running away
};

// A hero's state for one battle: the action motion and what the battle sets
// for it.  Not saved; a hero's Clear resets it as a whole.
struct TGmxgHeroMotion {
  uint8_t PreparedThisBattle = 0;
  int32_t Hand = 0;             // the hand that strikes, 0 or 1
  int32_t BoostedCommand = 0;   // battle command whose action pose lasts longer
  int32_t CurrentCommand = 0;   // the battle command last queued this battle
  int32_t CommandHitMultiplier = 1;
  int32_t PoseFrame = 0;
  int32_t PoseAnimationCounter = 0;
  uint8_t Ranged = 0, ArcFlight = 0;
  int32_t TargetMode = 0;
  int32_t SwingFrames = 20;
  int32_t Repeat = 0;
  int32_t Hits = 0, Done = 0, TotalHits = 0;
  int32_t MovementKind = 0, Afterimage = 0;
  int32_t ApproachX = 0, ApproachY = 0;
  uint8_t ActionType = 0;  // TGmxgPlayerItem::atAttack, atSkill, atItem
  uint8_t ItemSkillFlag = 0;
  // The motion's skill comes from a used item: it costs no MP.
  uint8_t SkillByItem = 0;
  uint8_t BattleAuto = 0;
  std::array<int32_t, 8> ProjectileX{}, ProjectileY{};
  int32_t BlinkTimer = 0;
  // The last three drawn positions, oldest first.
  std::array<std::pair<int32_t, int32_t>, 3> Trail{};
};
