// The battle's actions and effects: performing the queued actions (attacks,
// the basic actions, skills, items, transforms) and what each does to its
// targets.  They are the battle scene's own operations, defined in
// LS_BattleActions.cpp; this is the way a hero's action motion reaches them
// at the frames of its swing.
#pragma once

#include <cstdint>

#include "world/LGD_Player.h"

class TGmxBattleScene;
class TGmxgUnitItem;

class TGmxBattleActions final : public TGmxgBattleActions {
 public:
  explicit TGmxBattleActions(TGmxBattleScene& scene) : FScene(scene) {}
  void AttackOnce(TGmxgUnitItem& attacker, TGmxgUnitItem& target) override;
  bool CheckTarget(TGmxgUnitItem& attacker) override;
  void StartSkillAnimation(TGmxgUnitItem& user) override;
  bool ReflectSkill(TGmxgUnitItem& user) override;
  void ApplySkill(TGmxgUnitItem& user) override;
  void AttackTarget(TGmxgUnitItem& attacker, TGmxgUnitItem& target) override;
  void PlaySkillAnimation(TGmxgUnitItem& user) override;
  void RunBattleEvents(TGmxgUnitItem& battler, int32_t trigger) override;

 private:
  TGmxBattleScene& FScene;
};
