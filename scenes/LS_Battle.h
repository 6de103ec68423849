// Scene 2, the active-time battle: the troop against the party over a
// backdrop, every battler's gauge filling by its agility, the player's
// commands for ready heroes, one action queue performed first in, first out,
// and the end in victory, escape, defeat or abort.
// The scene is one class whose operations live with the unit that owns them:
// set-up and flow in LS_Battle.cpp, the player's commands (gauges, ready
// heroes, command windows, choosing a target, skill or item) in
// LS_BattleCommands.cpp, the actions and their effects in LS_BattleActions,
// the windows in LS_BattleWindows.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "scenes/GameScenes.h"
#include "scenes/GameWindows.h"
#include "scenes/LS_BattleActions.h"
#include "scenes/LS_BattleWindows.h"
#include "script/CommandsBattle.h"
#include "world/LGD_Panorama.h"
#include "world/LGD_Player.h"
#include "world/LGD_Unit.h"

class TGmxgPlayerItem;
class TGmxgMonsterItem;
class TGmxSkillItem;

// The battle's end: raised after the result is stored and the next scene
// chosen; only TGmxBattleScene::Update catches it, so it leaves every nested
// wait of the battle at once.  Deliberately outside std::exception.
class EGmxBattleEnd {};

class TGmxBattleScene : public TGmxScene {
 public:
  enum : uint8_t { phPartyCommand = 0, phChooseHero = 1, phHeroCommand = 2, phEscaping = 4 };
  enum : int { esFighting = 0, esDefeatShown = 1, esVictoryShown = 2, esEnded = 3 };
  // The action kind of a hero that chooses by itself (auto battle, forced).
  enum : uint8_t { akChooseAutomatically = 5 };
  enum : int { brVictory = 0, brEscape = 1, brDefeat = 2, brAbort = 3 };

  explicit TGmxBattleScene(TGmxSceneHost& host);
  ~TGmxBattleScene() override;

  void Reset() override;
  void Update() override;
  void Draw() override;

  // --- set-up: every caller hands a whole one over ------------------------------------
  TGmxgBattleSetup Setup;

  // --- flow -------------------------------------------------------------------------
  void UpdateFrame();
  // What the battle will draw that follows from Setup, the database and the
  // party alone: the backdrop, the heroes' battle sheets, the glyphs of its
  // texts and the pictures of the first attacks.  It draws no random number
  // and changes no game state, so it may run ahead of the battle (the battle
  // test's runs at start-up); the battle's start makes again only what has
  // changed since.
  void Load();
  void LoadBackground();
  // The terrain's background is two scrolling layers rather than a picture.
  bool TwoLayerBackground() const;
  [[noreturn]] void EndBattle(int result);
  [[noreturn]] void Abort() { EndBattle(brAbort); }
  void ExecuteNextAction();
  void OpenPartyCommand();
  void SetReadyHero(int slot, int partyIndex);
  int GetReadyHero(int slot) const;
  bool CanEscapeFromPartyCommand() const;
  // The end of the countdowns after the last monster or hero fell.
  void Victory();
  // The gauges and the ready queue (the status window's update).
  void UpdateGauges();
  void EscapeParty();
  void FinishEscape();
  void RollPartyEscape();
  // Escape chance from the two sides' average agility.
  static int32_t ComputeEscapeChance(int32_t troopAverage, int32_t partyAverage);

  // --- actions ------------------------------------------------------------------------
  bool ChooseSkill(int32_t commandId);
  bool ChooseItem();
  bool PerformAction(TGmxgUnitItem& b);
  bool CheckTarget(TGmxgUnitItem& a);
  // The hero's path: the animation alone, then the effects when its motion says.
  void StartSkillAnimation(TGmxgUnitItem& u);
  bool ReflectSkill(TGmxgUnitItem& u);
  void ApplySkill(TGmxgUnitItem& u);
  void SetHeroAttackMotion(TGmxgPlayerItem& h);
  bool ApplyDamage(TGmxgUnitItem& t, int32_t n, int32_t popupTimer, int32_t cureFactor, int32_t chance);

  // --- state (cleared by Reset) ----------------------------------------------------------
  uint8_t Started = 0;
  uint8_t CommandPhase = phPartyCommand;
  int CurrentHeroIndex = -1;
  TGmxgPlayerItem* CurrentHero = nullptr;
  int32_t EscapeChance = 0;
  int EndState = esFighting;
  // Battlers waiting to act, first in first out (pointers into the running lists).
  std::vector<TGmxgUnitItem*> ActionQueue;
  // Per-battler acting state (0 idle, 1 queued, 2 acting), by hero id / troop index.
  int ActingState(const TGmxgUnitItem& b) const;
  void SetActingState(TGmxgUnitItem& b, int state);

  // --- owned windows -----------------------------------------------------------------------
  TGmxBattleStatusWindow StatusWindow;
  TGmxWindow PartyCommandWindow;
  TGmxSkillWindow SkillWindow;
  TGmxItemWindow ItemWindow;
  TGmxBattleMonsterWindow MonsterWindow;
  TGmxBattleMessageWindow MessageBox;

 private:
  friend class TGmxBattleStatusWindow;
  friend class TGmxBattleMonsterWindow;
  friend class TGmxCommandWindow2;
  friend class TGmxBattleActions;

  int Layout() const;
  bool Small() const;

  // --- flow -------------------------------------------------------------------------
  void Start();
  // Reset but for what Load made.
  void ClearBattle();
  // The glyphs of what the battle will write (terms, names, commands, skills
  // and items), rendered while it loads rather than in the frame that first
  // shows each.
  void PrepareTexts();
  // The pictures of the animations each side's first plain attack plays,
  // decoded now: each side's graphic decodes again only on a new picture.
  void PrepareAnimations();
  void WaitFrames(int minimum, int maximum);
  void RunBattleEvents(TGmxgUnitItem* battler, int trigger);
  void CheckBattleEnd();
  // The heroes after `slot` of the four ready ones move up; the last is free.
  void DropReadySlot(int slot);
  // The hero at `partyIndex` left the party mid-battle; the ready slots
  // were rebuilt by the caller.
  void PartyShrank(int partyIndex);
  // Every phase change comes here: a started escape stands until the reset.
  void SetCommandPhase(uint8_t phase);
  bool CanEscapeCommand() const;
  void ShowPooledMessages();
  void Defeat();
  void RemoveBattleOnlyArmourConditions();
  void OpenActorCommand(int partyIndex);
  void PreviewCommandWindow();
  void OpenCommandWindow(int heroId, int x, int y);
  // The hero command window's input (its update while in phase 2).
  void HeroCommandInput();
  // What a decision on the command window did: the command taken (a refused
  // one is not), the hero's action settled, and the command's id.
  struct THeroCommand {
    bool Acted = false, Decided = false;
    int32_t CommandId = 0;
  };
  THeroCommand DecideHeroCommand(TGmxgPlayerItem& hero);
  bool DecideRowCommand(TGmxgPlayerItem& hero);
  void PlaceWindowsAfterCommand(int layout);
  void CancelHeroCommand(int layout);
  // Queues a decided hero from its ready slot, or opens its command again;
  // false when the command window stays open for it.
  bool SettleReadySlot(TGmxgPlayerItem& hero, const THeroCommand& command);
  void QueueHeroAction(int partyIndex);
  void QueueMonsterAction(int troopIndex);
  void BeginActorChoice();
  void RunEventStep();
  void SlideWindows(bool in);
  void DrawPartyCommandEscape(int y);
  void HideAllWindows();
  // One frame of a battle's wait: input, UpdateFrame, FrameStep.
  void BattleFrame();
  bool AnimationPlaying() const;
  bool AnyActing(bool heroes) const;
  void UpdateHeroes();
  // Test play: F9 opens the switch and variable viewer over the battle.
  void RunDebugScene();
  void DrawAnimations(TNimbusBoard& screen);

  // --- choosing the details of a command ------------------------------------------
  bool ChooseMonsterTarget();
  bool ChooseHeroTarget();
  bool ChooseSkillTarget(int32_t skill);
  bool ChooseItemTarget(int32_t item);
  // The skill or item list: the entry under the cursor when decision is
  // pressed (remembered as it is picked), whether it may be used, the
  // choice of its target, and opening the list again after a cancelled
  // target.
  struct TListChoice {
    std::function<int32_t()> Pick;
    std::function<bool(int32_t)> Usable;
    std::function<bool(int32_t)> Target;
    std::function<void()> Reopen;
  };
  bool ChooseFromList(TGmxWindow& list, const TListChoice& choice);
  // Frames until a decision that `decide` accepts (true) or cancel (false,
  // with the cancel sound).
  bool RunChoice(const std::function<bool()>& decide);

  // --- actions ------------------------------------------------------------------------
  void TickConditions(TGmxgUnitItem& b);
  void PerformBasicAction(TGmxgUnitItem& b);
  void StartAttack(TGmxgUnitItem& a);
  // CheckTarget for a skill's user; a special skill, or one that revives
  // allies, needs no living target.
  bool HasSkillTarget(TGmxgUnitItem& u, const TGmxSkillItem& s);
  void AttackTarget(TGmxgUnitItem& a, TGmxgUnitItem& t);
  void AttackOnce(TGmxgUnitItem& a, TGmxgUnitItem& t);
  void ResolveAttack(TGmxgUnitItem& a, TGmxgUnitItem& t, bool heroHand);
  void SelfDestruct(TGmxgMonsterItem& m);
  void TryEscape(TGmxgUnitItem& b);
  void UseSkill(TGmxgUnitItem& u);
  void BeginItemSkill(TGmxgUnitItem& u);
  void PlaySkillAnimation(TGmxgUnitItem& u);
  // A hero's skill motion: one hit, no projectile.
  void StartHeroSkillMotion(TGmxgPlayerItem& h);
  void ApplySkillToTarget(TGmxgUnitItem& u, TGmxgUnitItem& t);
  void UseItem(TGmxgUnitItem& u);
  void ApplyItemToTarget(TGmxgUnitItem& u, TGmxgUnitItem& h);
  void PerformTransform(TGmxgUnitItem& b);

  // --- effect primitives ------------------------------------------------------------
  bool ApplyHeal(TGmxgUnitItem& t, int32_t n, int32_t chance);
  bool LowerParameter(TGmxgUnitItem& t, int32_t kind, int32_t chance, int32_t n);
  bool RaiseParameter(TGmxgUnitItem& t, int32_t kind, int32_t chance, int32_t n);
  bool AbsorbHp(TGmxgUnitItem& u, TGmxgUnitItem& t, int32_t chance, int32_t n);
  bool AbsorbMp(TGmxgUnitItem& u, TGmxgUnitItem& t, int32_t chance, int32_t n);
  bool InflictCondition(TGmxgUnitItem& t, int32_t id, int32_t chance);
  bool CureCondition(TGmxgUnitItem& t, int32_t id, int32_t chance);
  bool LowerAttribute(TGmxgUnitItem& t, int32_t id, int32_t chance);
  bool RaiseAttribute(TGmxgUnitItem& t, int32_t id, int32_t chance);
  bool KnockOut(TGmxgUnitItem& t);
  void CureOnDamage(TGmxgUnitItem& t);
  void PlayEvasion();
  void ClearMessageLines();

  // --- state (cleared by Reset) ----------------------------------------------------------
  int MessageLine = 0;
  int ItemTopRow = 0, ItemCursor = 0;
  std::array<int, 5> ReadyQueue{};
  uint8_t TargetSelection = 0;
  int Countdown = 0;
  uint8_t DefeatPending = 0, VictoryPending = 0;
  uint8_t LastTargetKind = 0;
  int LastTargetIndex = -1;
  int LastHeroId = 0;
  uint8_t EventsPending = 0;
  uint8_t BattleLive = 1;
  uint8_t Paused = 0;
  std::vector<std::pair<const TGmxgUnitItem*, int>> FActing;
  // A skill started by a motion may be replayed once on the user's side;
  // the effect then lands on the mirrored side.
  bool FSkillReplay = false;
  TGmxgUnitItem* FReflectingUser = nullptr;
  int32_t FMirroredKind = 0;
  struct TOrderEntry {
    int Index, Y, Kind;  // troop index or hero id; sort key; 0 monster, 1 hero
    int Slot;            // troop index or party position
  };
  std::vector<TOrderEntry> FOrder;  // kept between frames
  int32_t FBattleCommand = 0;    // command id of the hero being chosen
  bool FChoosing = false;        // a hero's command choice is running

  // What the backdrop was loaded for; none after a reset.
  struct TBackdropKey {
    std::string Name;
    int32_t Terrain = 0;
    bool operator==(const TBackdropKey&) const = default;
  };
  std::optional<TBackdropKey> FLoadedBackdrop;
  TBackdropKey BackdropKey() const { return {Setup.BackdropName, Setup.TerrainId}; }
  // The backdrop and both layers, as a reset leaves them.
  void DropBackground();

  // --- owned objects ---------------------------------------------------------------------
  TNimbusSheet Backdrop;
  // The two scrolling layers of a terrain's background.
  std::array<TGmxgPanorama, 2> Layers;
  TGmxCommandWindow2 CommandWindow;
  TGmxBattleStatusWindow AllyWindow;

  // What the battle commands ask of the battle, through this scene.
  class TControl final : public TGmxgBattleControl {
   public:
    explicit TControl(TGmxBattleScene& scene) : FScene(scene) {}
    bool EscapeAllowed() const override { return FScene.Setup.EscapeAllowed != 0; }
    void MakeEscapeSure(bool holdMonsters) override;
    void TryEscape(TGmxgUnitItem& battler) override { FScene.TryEscape(battler); }
    void ChangeBackground(const std::string& name) override;
    [[noreturn]] void Abort() override { FScene.Abort(); }
    int32_t ChosenTarget() const override;
    int32_t CurrentHeroId() const override;
    int32_t GetReadyHero(int32_t slot) const override { return FScene.GetReadyHero(slot); }
    void SetReadyHero(int32_t slot, int32_t partyIndex) override { FScene.SetReadyHero(slot, partyIndex); }
    void PartyShrank(int32_t partyIndex) override { FScene.PartyShrank(partyIndex); }

   private:
    TGmxBattleScene& FScene;
  };
  TControl FControl{*this};
  TGmxBattleActions FActions{*this};
};

extern TGmxBattleScene* BattleScene;

// The battlers by position and the look-ups that every file of the battle
// shares; a missing hero or monster is nullptr.
namespace battle {
std::string Term(int id);
int PartySize();
TGmxgPlayerItem* Hero(int partyIndex);
int TroopSize();
TGmxgMonsterItem* Monster(int index);
int PartyIndexOf(const TGmxgUnitItem& b);
int TroopIndexOf(const TGmxgUnitItem& b);
void PlaySound(int n);
// Auto battle or a forced restriction: the hero skips the command window.
bool ActsByItself(const TGmxgPlayerItem& h);
}  // namespace battle
