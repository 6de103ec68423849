// The troop of the running battle: one battler per monster the database
// troop places, with its pictures, fade and blink timers and its choice of
// action.  Not saved.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "data/LD_Monster.h"
#include "world/LGD_Unit.h"

class TGmxMonsterItem;
class TNimbusBoard;
class TGmxAnimationGraphic;

class TGmxgMonsterItem : public TGmxgUnitItem {
 public:
  int32_t MonsterId = 0;
  int32_t BlinkTimer = 0;
  int32_t DeathFadeTimer = 0;
  int32_t EscapeFadeTimer = 0;

  TGmxgMonsterItem();
  ~TGmxgMonsterItem() override;
  // Draws the start of the animation counter.
  void Clear() override;

  const TGmxMonsterItem* Db() const;
  void Setup(int32_t monsterId);
  void Transform(int32_t monsterId);
  void UpdateFrame();
  void SetBlink(int32_t n) { BlinkTimer = n; }
  void StartDeathFade() { DeathFadeTimer = 36; }
  void StartEscapeFade() { EscapeFadeTimer = 20; }
  bool IsVisible() const { return IsAlive() || DeathFadeTimer > 0 || EscapeFadeTimer > 0; }
  int32_t GetSortY() const;
  void Draw(TNimbusBoard& board, int32_t shakeX, int32_t shakeY);
  // A frame of a battle animation over this monster, by the animation's
  // vertical position: the top, the middle or the foot of the picture.
  void DrawAnimation(TNimbusBoard& board, TGmxAnimationGraphic& graphic, int32_t frame);
  int32_t GetExpReward() const;
  int32_t GetMoneyReward() const;
  int32_t GetDropItem() const;
  int32_t GetDropChance() const;
  int32_t GetFacing(int32_t condition, int32_t k) const;
  TNimbusSheet& Sheet() { return *FSheet; }
  TNimbusSheet& MirroredSheet() { return *FMirrored; }

  std::string GetName() const override;
  int32_t GetMaxHp() const override;
  int32_t GetMaxMp() const override;
  int32_t GetBaseAttack() const override;
  int32_t GetBaseDefense() const override;
  int32_t GetBaseSpirit() const override;
  int32_t GetBaseAgility() const override;
  int32_t GetHandAgility() const override { return GetAgility(); }
  int32_t GetAttributeRank(int32_t attribute) const override;
  int32_t GetConditionRank(int32_t condition) const override;
  double GetCriticalChance() const override;
  int32_t GetHitRate() const override;
  bool IsSameSide(const TGmxgUnitItem& other) const override { return other.IsMonster(); }
  bool IsHero() const override { return false; }
  bool IsMonster() const override { return true; }
  void ChooseAction() override;

 private:
  void LoadPictures();
  // The parts of ChooseAction: the actions' weights (the best rating
  // returned), the skills that would change nothing dropped, the draw by
  // weight and the action record made from the drawn action.
  void AimAtRandomHero();
  bool ActionConditionHolds(const TGmxMonsterActItem& a) const;
  int32_t WeighActions(const TGmxMonsterAct& acts, std::vector<int32_t>& weight);
  void DropPointlessSkills(const TGmxMonsterAct& acts, std::vector<int32_t>& weight) const;
  int32_t DrawAction(const std::vector<int32_t>& weight) const;
  void FillAction(const TGmxMonsterActItem& a);
  void AimSkill(const TGmxSkillItem& s, int32_t skillId);
  std::unique_ptr<TNimbusSheet> FSheet;
  std::unique_ptr<TNimbusSheet> FMirrored;
};

class TGmxgMonster : public TCatalogOf<TGmxgMonsterItem> {
 public:
  int32_t TroopId = 0;
  // The battle's settings, the condition after its fall-backs.
  TGmxgBattleSetup Setup;
  // The animation over the troop (targets are troop positions).
  TGmxgBattleAnimation Animation;

  TGmxgMonster() : TCatalogOf(SGmxNoMonster) {}
  void ClearTroop();
  // Builds the troop from the database troop; the condition of `setup`
  // falls back where the placement cannot serve it.
  void SetupTroop(int32_t troopId, const TGmxgBattleSetup& setup);
  void UpdateFacing();
  void ResetTurns();
  int32_t GetAverageAgility() const;
  int32_t GetAliveCount() const;
  int32_t GetPresentCount() const;
  void StartAnimation(int32_t animation, int32_t facing, int32_t target) { Animation.Start(animation, facing, target); }
  void StopAnimation() { Animation.Stop(); }
  // Every member's frame, then the animation's.
  void Update();
};

extern TGmxgMonster* GameMonster;

// A random living hero's party position, -1 when none lives.
int32_t GmxRandomLivingHero();
