// The heroes: what each differs from the database (names, graphics, level,
// experience, bonuses, skills, equipment, class, battle commands), their
// parameters and resistances, the party's battle set-up and the automatic
// action choice.  Saved as one list, one entry per database hero.
// The hero is one class whose operations live with the unit that owns them:
// the record, levels, parameters and battle set-up in LGD_Player.cpp, the
// equipment, battle items, commands and class change in LGD_PlayerEquip.cpp,
// the battle sprite and action motion in LGD_PlayerMotion.
#pragma once

#include <array>
#include <cstdint>
#include <deque>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "world/LGD_PlayerMotion.h"
#include "world/LGD_Unit.h"

class TGmxPlayerItem;
class TGmxHeroBase;
class TGmxItemItem;
class TGmxStatusItem;
class TGmxCBADataItem;
class TGmxAnimationItem;
class TGmxgPartyInfo;
class TGmxgMonster;

class TGmxgPlayerItem : public TGmxgUnitItem {
 public:
  static constexpr const char* DefaultText = "\001";
  static constexpr int32_t MaxExp = 9999999;
  static constexpr int32_t ExpCap = 10000000;
  static constexpr int32_t SlotCount = 5;
  enum : int32_t { slWeapon = 0, slShield = 1, slArmour = 2, slHelmet = 3, slAccessory = 4 };

  // Name (TCatalogItem::Name) and Title hold "\001" while they equal the database's.
  std::string Title;
  std::string CharsetName;
  int32_t CharsetIndex = 0;
  int32_t CharsetTransparency = 0;  // 0 opaque, 3 transparent
  std::string FaceName;
  int32_t FaceIndex = 0;
  int32_t Level = 1;
  int32_t Exp = 0;
  int32_t MaxHpBonus = 0, MaxMpBonus = 0;
  int32_t AttackBonus = 0, DefenseBonus = 0, SpiritBonus = 0, AgilityBonus = 0;
  std::array<int32_t, SlotCount> Equipment{};
  std::array<int32_t, 7> BattleCommands{};
  uint8_t CommandsOverridden = 0;
  uint8_t TwoWeapons = 0, LockEquipment = 0, AutoBattle = 0, StrongDefense = 0;
  int32_t BattleSpriteId = 0;

  // The action motion's poses and kinds.
  enum : uint8_t {
    psIdle = 0, psFirstHand = 1, psSecondHand = 2, psSkillBack = 4, psSkill = 5, psItem = 6, psDead = 7,
    psDamaged = 8, psCondition = 9, psDefend = 10, psRowChange = 11, psApproach = 12, psStepBack = 13,
    psVictory = 14, psRest = 15, psRunning = 16, psNothing = 17
  };
  enum : uint8_t { atAttack = 0, atSkill = 1, atItem = 2 };
  // Per battle, not saved; Clear starts it afresh.
  TGmxgHeroMotion Motion;

  TGmxgPlayerItem();
  ~TGmxgPlayerItem() override;
  void Clear() override;
  void DescribeField(TCatalogFields& f) override;

  const TGmxPlayerItem* Db() const;
  // The class record when ClassId names one that exists.
  const TGmxHeroBase* ClassRecord() const;
  // Class record or hero record: curves, learnings, ranks.
  const TGmxHeroBase* CurveSource() const;

  // --- names and graphics -------------------------------------------------------------------
  std::string GetName() const override;
  std::string GetTitle() const;
  void SetName(const std::string& s);
  void SetTitle(const std::string& s);
  std::string GetCharsetName() const;
  int32_t GetCharsetIndex() const;
  int32_t GetCharsetTransparency() const;
  void SetCharset(const std::string& file, int32_t index, bool transparent);
  std::string GetFaceName() const;
  int32_t GetFaceIndex() const;
  void SetFace(const std::string& file, int32_t index);
  int32_t GetBattleSpriteId() const;
  void SetBattleSpriteId(int32_t id) { BattleSpriteId = id; }

  // --- levels ---------------------------------------------------------------------------------
  int32_t GetLevel() const { return Level; }
  int32_t GetExp() const { return Exp; }
  int32_t GetExpForLevel(int64_t level) const;
  int32_t GetNextLevelExp() const { return GetExpForLevel(int64_t(Level) + 1); }
  int32_t GetMaxLevel() const;
  void AddExp(int64_t n, bool showMessages);
  void LoseExp(int64_t n);
  void AddLevels(int64_t n, bool showMessages);
  void RemoveLevels(int64_t n);
  void ChangeParamBonus(int32_t kind, int32_t n);
  void ReduceParamBonus(int32_t kind, int32_t n) { ChangeParamBonus(kind, n == INT32_MIN ? INT32_MAX : -n); }

  // --- skills ---------------------------------------------------------------------------------
  int32_t SkillCount() const { return static_cast<int32_t>(Skills.size()); }
  int32_t GetSkill(int32_t i) const;
  void LearnSkill(int32_t id);
  void ForgetSkill(int32_t id);
  bool HasSkill(int32_t id) const;
  const std::vector<int32_t>& GetSkills() const { return Skills; }

  // --- parameters -------------------------------------------------------------------------------
  int32_t GetCurve(int32_t stat) const;
  int32_t GetMaxHp() const override;
  int32_t GetMaxMp() const override;
  int32_t GetBaseAttack() const override;
  int32_t GetBaseDefense() const override;
  int32_t GetBaseSpirit() const override;
  int32_t GetBaseAgility() const override;
  int32_t GetHandAttack() const;
  int32_t GetHandAgility() const override;
  int32_t GetParameterSum() const { return GetAttack() + GetDefense() + GetSpirit() + GetAgility(); }
  int32_t GetAttributeRank(int32_t attribute) const override;
  int32_t GetConditionRank(int32_t condition) const override;
  bool WeaponHasAttribute(int32_t attribute) const override;
  int32_t GetWeaponConditionChance(int32_t condition) const override;
  int32_t GetHandWeaponConditionChance(int32_t condition) const;
  int32_t GetArmourConditionGuard(int32_t condition) const override;
  double GetCriticalChance() const override;
  int32_t GetHitRate() const override;
  bool GetStrongDefense() const override { return StrongDefense != 0; }
  bool HasFirstStrike() const override;
  bool HasDoubleAttack() const override;
  bool HasAttackAll() const override;
  bool HasIgnoreEvasion() const override;
  bool HasCriticalGuard() const override;
  bool HasRaiseEvasion() const override;
  bool HasHalfMpCost() const override;
  bool HasNoTerrainDamage() const override;
  int32_t GetWeaponMpCost() const override;
  bool IsSameSide(const TGmxgUnitItem& other) const override { return other.IsHero(); }
  bool IsHero() const override { return true; }
  bool IsMonster() const override { return false; }
  bool CanUseItem(int32_t item) const override;
  // The class (or hero) restriction of items and equipment.
  bool IsItemAllowed(int32_t item) const;
  int32_t CalcHandAttackDamage(const TGmxgUnitItem& target) const;
  void ChooseAction() override;
  void ApplyFieldConditionEffects();
  void CureAll() override;

  // --- equipment ----------------------------------------------------------------------------------
  int32_t GetEquipment(int32_t slot) const;
  bool CanEquip(int32_t slot, int32_t item) const;
  // Number of equipped pieces of an item.
  int32_t IsEquipped(int32_t item) const;
  void SetEquipmentRaw(int32_t slot, int32_t item);
  void Equip(int32_t slot, int32_t item);
  void Unequip(int32_t slot) { Equip(slot, 0); }
  bool IsEquippableFromInventory(int32_t slot, int32_t item) const;
  int32_t CountEquippable(int32_t slot) const;
  int32_t GetEquippableAt(int32_t slot, int32_t n) const;
  // The conditions that armour of condition mode 1 grants (those that
  // persist after battle, all of them in battle).
  void ApplyEquipmentConditions();

  // --- battle items and commands ---------------------------------------------------------------------
  void BuildBattleItemList();
  void AddBattleItem(int32_t item, int32_t count);
  int32_t BattleItemCount() const { return static_cast<int32_t>(BattleItems.size()); }
  int32_t GetBattleItemId(int32_t i) const;
  int32_t GetBattleItemCount(int32_t i) const;
  int32_t GetBattleCommand(int32_t i) const;
  void SetBattleCommand(int32_t i, int32_t id);
  void ChangeBattleCommand(int32_t id, bool add);
  void ChangeClass(int32_t classId, bool levelToOne, int32_t skillMode, int32_t statMode, bool showMessages);

  // --- battle ------------------------------------------------------------------------------------------
  // The per-battle preparation of what this state holds (sprites are the
  // battle's); `battleAuto`: the whole party acts by itself this battle.
  void PrepareBattle(bool battleAuto);
  // The animation of a plain attack with the hand about to strike: its
  // weapon's, or the hero's own without one.
  int32_t HandAnimation() const;
  int32_t GetFacing(int32_t condition, int32_t k) const;
  int32_t PartyPosition() const;
  // The sprite-set entry a pose shows (0..31).
  int32_t GetPoseEntry(int32_t pose) const;
  // The hand that strikes and its weapon's swing settings; true when the
  // first hand is used.
  bool SelectHand(int32_t hand);
  // The battle animation over the action's target.
  void PlayActionAnimation(int32_t animation);
  // A hit of the action: a skill spends its MP and plays whole; an attack
  // spends the weapon's MP and strikes every target once.
  void ExecuteAction();
  // The same hit as the motion applies it: a skill spends its MP and takes
  // effect; an attack strikes one target once, or every target of a side
  // with its second hit.
  void ExecuteActionAlt();
  // One battle frame: pose, row change, action motion, pose frame.
  void UpdateBattler(const TGmxgBattleFrame& frame);
  bool IsPoseAnimationDone();
  // The hero is still in the motion of its action (stepping, swinging,
  // using an item, or hurt on the way and going back to it).
  bool InActionMotion() const;
  int32_t GetFootY() const { return Y + 24; }
  // The armour's conditions and the pose they give, then the battle sheets
  // (MakeBattleSprites).
  void LoadBattleSprites();
  // The pose sheets (144x48, three frames) from "BattleCharSet" and the
  // weapons and their projectiles (192x64) from "BattleWeapon", each with a
  // mirrored copy whose frames keep their order, for the sprite set and
  // weapons as they are now.  No state of the hero changes, and sheets cut
  // from the same pictures and rows are kept, so it may run ahead of the
  // battle.
  void MakeBattleSprites();
  void DrawBattler(TNimbusBoard& board, int32_t shakeX, int32_t shakeY);
  // A battle animation over the hero: at the top, the middle or the foot.
  void DrawAnimation(TNimbusBoard& board, TGmxAnimationGraphic& graphic, int32_t frame);
  TNimbusSheet* PoseSheet(int32_t entry, bool mirrored) const;
  // 0 first weapon, 1 its projectile, 2 second weapon, 3 its projectile.
  TNimbusSheet* WeaponSheet(int32_t index, bool mirrored) const;

  // Rating of the automatic action choice.
  double RateSkill(int32_t skill);
  double RateSkillOnTarget(int32_t skill, const TGmxgUnitItem& target) const;
  double RateAttackOnTarget(const TGmxgUnitItem& target);
  double RateBestAttack();

 protected:
  // The blocks unpacked; a class that is gone falls back, values into their ranges.
  void AfterLoad(TMemoryStream& stream) override;
  // Skills, equipment, commands and conditions packed into their blocks.
  void BeforeSave() override;
  int32_t GetDefaultClassId() const override;
  bool IsConditionKeptByEquipment(int32_t id) const override;
  void UpdatePoseFromConditions() override;
  bool HandWeaponHasAttribute(int32_t attribute) const override;

 private:
  const TGmxItemItem* EquippedItem(int32_t slot) const;
  // The battle-animation record of the hand weapon (or skill) for this hero.
  const TGmxCBADataItem* HandRecord() const;
  const TGmxCBADataItem* SkillRecord() const;
  void BeginSwing();
  bool AdvanceAttack();
  void SpendSkillMp();
  bool StepForward();
  bool StepBack();
  void PlaceOnPath(int32_t k);
  void MoveProjectiles();
  bool SecondWeapon() const;
  // The battle animation an entry of the sprite set shows instead of a
  // sheet; nullptr for a sheet entry.
  const TGmxAnimationItem* EntryAnimation(int32_t entry) const;
  // The animation the current pose plays on the hero: the hand weapon's in
  // a swing when its record names one, else the entry's.
  const TGmxAnimationItem* PoseAnimationRecord() const;
  TGmxAnimationGraphic& BindPoseAnimation(const TGmxAnimationItem* a);
  struct TBattleSprites;
  std::unique_ptr<TBattleSprites> FSprites;
  const TGmxItemItem* HandWeapon() const;
  int32_t EquipmentSum(int32_t param) const;
  int32_t BaseParam(int32_t stat, int32_t bonus) const;
  void LowerToMaxima();
  void LearnLevelSkills(int32_t fromLevel, int32_t toLevel, bool alsoLevelOne, bool showMessages);
  void AddMessage(const std::string& line);
  // Packs the lists into their save blocks and back.
  void PackBlocks();
  void UnpackBlocks();

  std::vector<int32_t> Skills;  // ascending
  std::vector<int32_t> FSavedSkills;
  bool FClassChanging = false;
  std::vector<std::pair<int32_t, int32_t>> BattleItems;  // id, count; ascending by id
  // Save blocks.
  int32_t FSkillCount = 0;
  std::vector<uint8_t> FSkillBytes;
  std::array<uint8_t, 10> FEquipBytes{};
  std::array<uint8_t, 28> FCommandBytes{};
  int32_t FConditionCount = 0;
  std::vector<uint8_t> FConditionBytes;
};

// The list is one chunk of the save file, written in the list encoding.
class TGmxgPlayer : public TCatalogOf<TGmxgPlayerItem>, public TCatalogBaseItem {
 public:
  using TCatalog::Assign;
  using TCatalog::Clear;
  using TCatalog::SameData;
  using TCatalog::SaveToBytes;

  TGmxgPlayer();
  // One cleared hero per database hero.
  void ResetAll();
  void DescribeField(TCatalogFields& /*f*/) override {}
  // Heroes the database no longer has are dropped; missing ones are made.
  void LoadFromStream(TMemoryStream& stream) override;
  void SaveToStream(TMemoryStream& stream) override { TCatalog::SaveToStream(stream); }

  // The party's battle set-up, placed by the battle's settings.
  void SetupBattle(const TGmxgBattleSetup& setup);
  void ResetPositions(const TGmxgBattleSetup& setup);
  void UpdateFacing(int32_t condition);
  void ResetTurns();

  // The animation over the party (targets are party positions); an id of 0
  // shows nothing.
  TGmxgBattleAnimation Animation;
  void StartAnimation(int32_t animation, int32_t facing, int32_t target) { Animation.Start(animation, facing, target); }
  void StopAnimation() { Animation.Stop(); }
  // The animation's frame (the members' battle sprites are the battle's).
  void Update();

  // Level-up and class-change texts waiting for the message pool, oldest
  // first; an empty line is a page break.
  std::deque<std::string> Messages;
  std::vector<std::string> TakeMessages();

 private:
  void PlaceMember(TGmxgPlayerItem& hero, const TGmxgBattleSetup& setup, int32_t k, int32_t count, bool rowOffset);
};

extern TGmxgPlayer* GamePlayer;

// The running hero of an id; nullptr when there is none.
TGmxgPlayerItem* GmxHero(int32_t id);
// The heroes of the party, in party order (unknown ids left out).
std::vector<TGmxgPlayerItem*> GmxPartyHeroes();
// The Battle section's automatic placement of battlers.
bool GmxBattleAutoPlacement();

// The database look-ups that the hero's files share; nullptr when the id
// names nothing (an item id of 0 included).
namespace hero {
const TGmxItemItem* Item(int32_t id);
const TGmxStatusItem* Status(int32_t id);
int32_t ClampInt(int64_t v, int64_t low, int64_t high);
}  // namespace hero
