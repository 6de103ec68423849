// What every battler shares, hero or monster: HP and MP with their damage
// popup, the four battle buffs, attribute resistance shifts, conditions,
// the chosen action, the active-time gauge, and the damage formulas.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "data/Catalog.h"

class TNimbusBoard;
class TNimbusSheet;
class TGmxSystemGraphic;
class TGmxSkillItem;
class TGmxStatusItem;
class TGmxAnimationGraphic;

// The full value of every battler's active-time gauge.
inline constexpr int32_t BattleGaugeMax = 300000;

// The action a battler chose.
class TGmxgUnitActItem {
 public:
  enum : uint8_t { akBasic = 0, akSkill = 1, akTransform = 2, akItem = 3, akNone = 4 };
  enum : uint8_t { tkNone = 0, tkHero = 1, tkAllHeroes = 2, tkMonster = 3, tkAllMonsters = 4 };
  uint8_t Kind = akNone;
  uint8_t BasicKind = 0;  // 0 attack, 1 double attack, 2 defend, 3 observe, 4 charge, 5 self-destruct, 6 escape, 7 nothing, 8 row
  int32_t SkillId = 0;
  int32_t TransformId = 0;
  int32_t ItemId = 0;
  int32_t SwitchOnId = 0;
  int32_t SwitchOffId = 0;
  uint8_t TargetKind = tkNone;
  int32_t TargetIndex = 0;
  // The battle skill list's last choice and its top row, which the list
  // reopens at: kept across the hero's commands until the battle ends.
  int32_t ListSkillId = 0, ListTopRow = 0;
  void Reset() { *this = TGmxgUnitActItem{}; }
  // A hero's new command: the record anew but for the skill list's memory.
  void NewCommand(uint8_t kind, uint8_t basicKind) {
    const int32_t skill = ListSkillId, row = ListTopRow;
    Reset();
    ListSkillId = skill;
    ListTopRow = row;
    Kind = kind;
    BasicKind = basicKind;
  }
};

// A battle's set-up: what its caller decides (the event's battle command,
// the battle test, an encounter), handed whole to the battle scene, and what
// the battlers read while it runs.  Condition: 0 normal, 1 party first,
// 2 back attack, 3 the party surrounds, 4 the troop surrounds.
struct TGmxgBattleSetup {
  int32_t TroopId = 0;
  std::string BackdropName;
  int32_t Formation = 0;
  int32_t Condition = 0;
  int32_t TerrainId = 0;
  uint8_t EscapeAllowed = 0;
  uint8_t DefeatAllowed = 0;
  uint8_t FirstStrike = 0;
  uint8_t EventBattle = 0;
  // Receives the result once, at the end (0 victory, 1 escape, 2 defeat,
  // 3 abort); it checks its own target.  None for encounters.
  std::function<void(uint8_t)> ResultTarget;
  uint8_t StartedOnBlack = 0;
  // While it runs: the party command chose Auto.
  bool AutoBattle = false;
};

class TGmxgUnitItem : public TCatalogItem {
 public:
  enum : int32_t { DeathCondition = 1 };
  enum : int32_t { PopupTimerShort = 127, PopupTimerLong = 131, PopupTimerText = 223 };

  uint8_t Present{};
  TGmxgUnitActItem Action;
  int32_t Hp{}, Mp{};
  int32_t AttackBuff{}, DefenseBuff{}, SpiritBuff{}, AgilityBuff{};
  std::vector<int16_t> AttributeShifts;  // per attribute id, stored as shift + 1
  std::vector<int16_t> Conditions;       // per condition id; above 0: held
  uint8_t ForcedTargetFlag{};            // the charge
  int32_t Gauge{};
  int32_t Facing{};
  int32_t FrameCounter{};
  uint8_t Pose{};
  int32_t X{}, Y{};
  int32_t HomeX{}, HomeY{};
  int32_t RequestedRow{};
  int32_t Row{};
  int32_t PopupTimer{};
  int32_t FlashRed{}, FlashGreen{}, FlashBlue{};
  double FlashLevel{};
  int32_t FlashFrames{};
  int32_t ShakePower{}, ShakeSpeed{}, ShakeOffset{}, ShakeFrames{};
  int32_t TurnCount{};
  int32_t BattleCounter{};  // the per-battle counter
  int32_t ClassId{};
  uint8_t PoseRequest{};
  std::array<int32_t, 5> TopConditions{};

  TGmxgUnitItem();
  ~TGmxgUnitItem() override;
  void Clear() override;
  // Only heroes save chunks.
  void DescribeField(TCatalogFields& /*f*/) override {}

  // --- what heroes and monsters answer differently --------------------------------
  virtual std::string GetName() const = 0;
  virtual int32_t GetMaxHp() const = 0;
  virtual int32_t GetMaxMp() const = 0;
  virtual int32_t GetBaseAttack() const = 0;
  virtual int32_t GetBaseDefense() const = 0;
  virtual int32_t GetBaseSpirit() const = 0;
  virtual int32_t GetBaseAgility() const = 0;
  virtual int32_t GetHandAgility() const = 0;
  virtual int32_t GetAttributeRank(int32_t attribute) const = 0;
  virtual int32_t GetConditionRank(int32_t condition) const = 0;
  virtual bool WeaponHasAttribute(int32_t /*attribute*/) const { return false; }
  virtual int32_t GetWeaponConditionChance(int32_t /*condition*/) const { return 0; }
  virtual int32_t GetArmourConditionGuard(int32_t /*condition*/) const { return 0; }
  virtual double GetCriticalChance() const = 0;
  virtual int32_t GetHitRate() const = 0;
  virtual bool GetStrongDefense() const { return false; }
  virtual bool HasFirstStrike() const { return false; }
  virtual bool HasDoubleAttack() const { return false; }
  virtual bool HasAttackAll() const { return false; }
  virtual bool HasIgnoreEvasion() const { return false; }
  virtual bool HasCriticalGuard() const { return false; }
  virtual bool HasRaiseEvasion() const { return false; }
  virtual bool HasHalfMpCost() const { return false; }
  virtual bool HasNoTerrainDamage() const { return false; }
  virtual int32_t GetWeaponMpCost() const { return 0; }
  virtual bool IsSameSide(const TGmxgUnitItem& other) const = 0;
  virtual bool IsHero() const = 0;
  virtual bool IsMonster() const = 0;
  virtual bool CanUseItem(int32_t /*item*/) const { return false; }
  virtual bool CanUseSkill(int32_t skill) const;
  virtual void ChooseAction() = 0;

  // --- HP and MP: each returns the change made --------------------------------------
  int32_t Heal(int32_t n);
  int32_t Damage(int32_t n, bool mayKill);
  int32_t DamageQuiet(int32_t n, bool mayKill);
  // The floor of 1 HP keeps the living up; one already fallen stays at 0, not raised to 1 while dead.
  int32_t DamageNoKill(int32_t n) { return DamageQuiet(n, false); }
  int32_t GainMp(int32_t n);
  int32_t SpendMp(int32_t n);
  int32_t GetHpColor() const;
  int32_t GetMpColor() const;

  // --- buffs and final parameters -----------------------------------------------------
  // kind 2 attack, 3 defense, 4 spirit, 5 agility
  int32_t ChangeBuff(int32_t kind, int32_t n);
  int32_t ReduceBuff(int32_t kind, int32_t n) { return -ChangeBuff(kind, -n); }
  int32_t GetAttack() const;
  int32_t GetDefense() const;
  int32_t GetSpirit() const;
  int32_t GetAgility() const;

  // --- attribute shifts -------------------------------------------------------------------
  int32_t GetAttributeShift(int32_t id) const;
  void SetAttributeShift(int32_t id, int32_t shift);
  int32_t GetEffectiveAttributeRank(int32_t id) const { return GetAttributeRank(id) + GetAttributeShift(id); }
  bool LowerAttributeResistance(int32_t id);
  bool RaiseAttributeResistance(int32_t id);

  // --- conditions --------------------------------------------------------------------------
  int32_t GetCondition(int32_t id) const;
  void SetCondition(int32_t id, int32_t value);
  bool HasCondition(int32_t id) const { return GetCondition(id) > 0; }
  bool HasAnyCondition() const;
  void AddCondition(int32_t id);
  virtual void RemoveCondition(int32_t id);
  virtual void CureAll();
  int32_t GetStrongestCondition() const;
  std::string GetConditionName() const;
  int32_t GetConditionColor() const;
  void SortConditions();
  int32_t GetConditionHitRate() const;
  bool EvadesAttacks() const;
  bool ReflectsSkills() const;
  bool IsEquipmentLocked() const;
  bool CanAct() const;
  bool HasRestriction2() const { return HasRestriction(2); }
  bool HasRestriction3() const { return HasRestriction(3); }
  bool CanChooseAction() const { return CanAct() && !HasRestriction2() && !HasRestriction3(); }
  bool IsHelpless() const;
  bool IsAlive() const { return Present && Hp > 0; }

  // --- damage and skills -------------------------------------------------------------------
  int32_t CalcAttackDamage(const TGmxgUnitItem& target) const;
  int32_t CalcSkillEffect(int32_t skill, const TGmxgUnitItem& target) const;
  bool IsSkillApplicable(int32_t skill) const;
  // MP a skill costs this battler (half-cost armour counted).
  int32_t GetSkillMpCost(const TGmxSkillItem& skill) const;

  // --- turns, battle end, drawing -----------------------------------------------------------
  void IncTurn() { ++TurnCount; }
  bool IsTurn(int32_t a, int32_t b) const;
  virtual int32_t EndBattle();
  int32_t GetClassId() const;
  int32_t GetDrawFacing(bool mirror) const;
  void StartShake(int32_t power, int32_t speed, int32_t frames);
  void StartFlash(int32_t red, int32_t green, int32_t blue, double level, int32_t frames);
  void ShowPopupText(const std::string& text);
  void ShowPopupNumber(int32_t n, int32_t colour);
  // Renders a changed popup text with the skin first.
  void DrawPopup(TNimbusBoard& board, TGmxSystemGraphic& skin, int32_t x, int32_t y);
  void UpdateFlashShake();
  const std::string& PopupText() const { return FPopupText; }
  int32_t PopupColour() const { return FPopupColour; }

 protected:
  // The database hero's class for ClassId -1 (heroes only).
  virtual int32_t GetDefaultClassId() const { return 0; }
  // A hero's armour that keeps a condition from being removed.
  virtual bool IsConditionKeptByEquipment(int32_t /*id*/) const { return false; }
  // A hero's pose after its conditions changed in battle.
  virtual void UpdatePoseFromConditions() {}
  // The halving and doubling of attack (param 0) or defense (1): every
  // flagged held condition is weighed.
  int32_t ApplyHalvingDoubling(int32_t v, int32_t param) const;
  // Rates of the attributes `has` answers for, applied to d.
  template <typename Has>
  int32_t ApplyAttributes(int32_t d, const TGmxgUnitItem& target, Has has) const;
  int32_t AttackDamageWith(int32_t attack, const TGmxgUnitItem& target, bool hand) const;
  virtual bool HandWeaponHasAttribute(int32_t attribute) const { return WeaponHasAttribute(attribute); }
  bool HasRestriction(int32_t r) const;
  // HP down by n; at 0 death with mayKill, else 1 HP left.
  void LoseHp(int32_t n, bool mayKill);
  static bool InBattle();
  // A battle animation's frame over the battler: at the top, the middle or
  // the foot of a body `half` pixels high on each side of Y.
  void DrawAnimationOver(TNimbusBoard& board, TGmxAnimationGraphic& graphic, int32_t frame, int32_t half);

 private:
  std::unique_ptr<TNimbusSheet> FPopupSheet;
  std::string FPopupText;
  int32_t FPopupColour{};
  bool FPopupDirty{};
};

// A battle animation played over the party or the troop: its graphic, the
// battlers it flashes and shakes, its frame counter.
class TGmxgBattleAnimation {
 public:
  enum : int32_t { AllTargets = -1, WholeScreen = -2 };
  TGmxgBattleAnimation();
  ~TGmxgBattleAnimation();
  // target: a position in `members` of Step, AllTargets or WholeScreen.
  void Start(int32_t animation, int32_t facing, int32_t target);
  void Stop();
  // One frame over `members`; an animation of id 0 plays system sound 7
  // once and lasts 20 frames when `zeroPlaysSound`, else ends at once.
  void Step(const std::vector<TGmxgUnitItem*>& members, bool zeroPlaysSound);
  bool Running() const { return FRunning; }
  int32_t AnimationId() const { return FId; }
  int32_t Target() const { return FTarget; }
  int32_t Counter() const { return FCounter; }
  int32_t Frame() const { return FCounter / 2; }
  TGmxAnimationGraphic& Graphic() { return *FGraphic; }

 private:
  std::unique_ptr<TGmxAnimationGraphic> FGraphic;
  int32_t FId = 0, FTarget = 0, FCounter = 0;
  bool FRunning = false;
};

// The database's condition and attribute counts (0 without a database).
int32_t GmxConditionCount();
// A teleport skill may be used on the map: teleporting allowed, a target
// besides the escape point, the party on foot.  An escape skill likewise
// with escaping allowed and an escape point.  Cast by an item (`byItem`),
// either works in a boat or ship too; only flying bars it.
bool GmxTeleportSkillUsable(bool byItem);
bool GmxEscapeSkillUsable(bool byItem);
int32_t GmxAttributeCount();
