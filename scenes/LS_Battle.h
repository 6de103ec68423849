// Scene 2, the active-time battle: the troop against the party over a
// backdrop, every battler's gauge filling by its agility, the player's
// commands for ready heroes, one action queue performed first in, first out,
// and the end in victory, escape, defeat or abort.  Also its four windows.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "scenes/GameScenes.h"
#include "scenes/GameWindows.h"
#include "scenes/LS_Menu.h"
#include "script/CommandsBattle.h"
#include "world/LGD_Panorama.h"
#include "world/LGD_Player.h"
#include "world/LGD_Unit.h"

class TGmxBattleScene;
class TGmxgPlayerItem;
class TGmxgMonsterItem;
class TGmxSkillItem;

// The battle's end: raised after the result is stored and the next scene
// chosen; only TGmxBattleScene::Update catches it, so it leaves every nested
// wait of the battle at once.  Deliberately outside std::exception.
class EGmxBattleEnd {};

// The party's rows with their time gauges; the scene owns two: the status
// window (it drives the gauges) and the ally target window.
class TGmxBattleStatusWindow : public TGmxWindow {
 public:
  TGmxBattleStatusWindow(TGmxSceneHost& host, TGmxBattleScene& scene, bool drivesGauges);
  void CustomCursorKeys() override;
  void Update() override;
  void Draw() override;
  void Place();
  void DrawRows();
  // The first ready hero that acts by itself (auto battle, restriction 2 or 3); -1 none.
  int FirstAutoHero() const;
  // The hero under the cursor flashes while the player picks one.
  void HighlightHero();

  uint8_t CancelRequest = 0;
  int LastHighlighted = -1;

 private:
  TGmxBattleScene& FScene;
  bool FDrivesGauges;
};

// The living present monsters by name, with the conditions line above.
class TGmxBattleMonsterWindow : public TGmxWindow {
 public:
  explicit TGmxBattleMonsterWindow(TGmxSceneHost& host);
  void DrawItem(int x, int y, int index) override;
  void Hide() override;
  void Place();
  void RefreshList();
  // Troop index under the cursor; -1 when the list is empty.
  int SelectedIndex() const;
  bool HasConditions() const;
  void DrawStates();

  std::vector<int> List;
  TGmxWindow StatesLine;

 private:
  void BuildList();
};

// A hero's battle commands and the row command.
class TGmxCommandWindow2 : public TGmxWindow {
 public:
  TGmxCommandWindow2(TGmxSceneHost& host, TGmxBattleScene& scene) : TGmxWindow(host), FScene(scene) {}
  void DrawItem(int x, int y, int index) override;
  void Update() override;
  int HeroId = 0;

 private:
  TGmxBattleScene& FScene;
};

// The one-line message across the top.
class TGmxBattleMessageWindow : public TGmxWindow {
 public:
  using TGmxWindow::TGmxWindow;
  void Open();
  void Refresh() override;
  void SetLine(int index, const std::string& text);
  std::array<std::string, 4> Lines;
};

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

  // --- set-up: every caller clears it first, then fills it -------------------------
  void ClearSetup();
  int32_t TroopId = 0;
  std::string BackdropName;
  int32_t Formation = 0;
  int32_t Condition = 0;
  int32_t TerrainId = 0;
  uint8_t EscapeAllowed = 0;
  uint8_t DefeatAllowed = 0;
  uint8_t FirstStrike = 0;
  uint8_t EventBattle = 0;
  // Receives the result once, at the end; it checks its own target.
  std::function<void(uint8_t)> ResultTarget;
  uint8_t StartedOnBlack = 0;

  // --- flow -------------------------------------------------------------------------
  void Start();
  void UpdateFrame();
  void WaitFrames(int minimum, int maximum);
  void LoadBackground();
  // The terrain's background is two scrolling layers rather than a picture.
  bool TwoLayerBackground() const;
  [[noreturn]] void EndBattle(int result);
  [[noreturn]] void Abort() { EndBattle(brAbort); }
  void RunBattleEvents(TGmxgUnitItem* battler, int trigger);
  void CheckBattleEnd();
  void ExecuteNextAction();
  void OpenPartyCommand();
  void SetReadyHero(int slot, int partyIndex);
  int GetReadyHero(int slot) const;
  // The heroes after `slot` of the four ready ones move up; the last is free.
  void DropReadySlot(int slot);
  // The hero at `partyIndex` left the party mid-battle; the ready slots
  // were rebuilt by the caller.
  void PartyShrank(int partyIndex);
  void SetCommandPhase(uint8_t phase);
  bool CanEscapeFromPartyCommand() const;
  bool CanEscapeCommand() const;
  void ShowPooledMessages();
  // The end of the countdowns after the last monster or hero fell.
  void Victory();
  void Defeat();
  void RemoveBattleOnlyArmourConditions();
  // The gauges and the ready queue (the status window's update).
  void UpdateGauges();
  void OpenActorCommand(int partyIndex);
  void PreviewCommandWindow();
  void OpenCommandWindow(int heroId, int x, int y);
  // The hero command window's input (its update while in phase 2).
  void HeroCommandInput();
  void QueueHeroAction(int partyIndex);
  void QueueMonsterAction(int troopIndex);
  void EscapeParty();
  void FinishEscape();
  void RollPartyEscape();
  // Escape chance from the two sides' average agility.
  static int32_t ComputeEscapeChance(int32_t troopAverage, int32_t partyAverage);

  // --- actions ------------------------------------------------------------------------
  bool ChooseMonsterTarget();
  bool ChooseHeroTarget();
  bool ChooseSkillTarget(int32_t skill);
  bool ChooseSkill(int32_t commandId);
  bool ChooseItemTarget(int32_t item);
  bool ChooseItem();
  bool PerformAction(TGmxgUnitItem& b);
  void TickConditions(TGmxgUnitItem& b);
  void PerformBasicAction(TGmxgUnitItem& b);
  void StartAttack(TGmxgUnitItem& a);
  bool CheckTarget(TGmxgUnitItem& a);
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
  // The hero's path: the animation alone, then the effects when its motion says.
  void StartSkillAnimation(TGmxgUnitItem& u);
  bool ReflectSkill(TGmxgUnitItem& u);
  void ApplySkill(TGmxgUnitItem& u);
  void SetHeroAttackMotion(TGmxgPlayerItem& h);
  // A hero's skill motion: one hit, no projectile.
  void StartHeroSkillMotion(TGmxgPlayerItem& h);
  void ApplySkillToTarget(TGmxgUnitItem& u, TGmxgUnitItem& t);
  void UseItem(TGmxgUnitItem& u);
  void ApplyItemToTarget(TGmxgUnitItem& u, TGmxgUnitItem& h);
  void PerformTransform(TGmxgUnitItem& b);
  bool ApplyDamage(TGmxgUnitItem& t, int32_t n, int32_t popupTimer, int32_t cureFactor, int32_t chance);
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
  uint8_t Started = 0;
  uint8_t CommandPhase = phPartyCommand;
  int CurrentHeroIndex = -1;
  TGmxgPlayerItem* CurrentHero = nullptr;
  int MessageLine = 0;
  int ItemTopRow = 0, ItemCursor = 0;
  int32_t EscapeChance = 0;
  std::array<int, 5> ReadyQueue{};
  uint8_t TargetSelection = 0;
  int EndState = esFighting;
  int Countdown = 0;
  uint8_t DefeatPending = 0, VictoryPending = 0;
  uint8_t LastTargetKind = 0;
  int LastTargetIndex = -1;
  int LastHeroId = 0;
  uint8_t EventsPending = 0;
  uint8_t BattleLive = 1;
  uint8_t Paused = 0;
  // Battlers waiting to act, first in first out (pointers into the running lists).
  std::vector<TGmxgUnitItem*> ActionQueue;
  // Per-battler acting state (0 idle, 1 queued, 2 acting), by hero id / troop index.
  int ActingState(const TGmxgUnitItem& b) const;
  void SetActingState(TGmxgUnitItem& b, int state);

  // --- owned windows -----------------------------------------------------------------------
  TNimbusSheet Backdrop;
  // The two scrolling layers of a terrain's background.
  std::array<TGmxgPanorama, 2> Layers;
  TGmxBattleStatusWindow StatusWindow;
  TGmxWindow PartyCommandWindow;
  TGmxCommandWindow2 CommandWindow;
  TGmxSkillWindow SkillWindow;
  TGmxItemWindow ItemWindow;
  TGmxBattleStatusWindow AllyWindow;
  TGmxBattleMonsterWindow MonsterWindow;
  TGmxBattleMessageWindow MessageBox;

  int Layout() const;
  bool Small() const;

 private:
  void BeginActorChoice();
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
  void RunEventStep();
  void SlideWindows(bool in);
  void DrawPartyCommandEscape(int y);
  void HideAllWindows();
  void RunInputFrame();
  bool AnimationPlaying() const;
  bool AnyActing(bool heroes) const;
  // What the battle commands ask of the battle, through this scene.
  class TControl final : public TGmxgBattleControl {
   public:
    explicit TControl(TGmxBattleScene& scene) : FScene(scene) {}
    bool EscapeAllowed() const override { return FScene.EscapeAllowed != 0; }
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
  // What a hero's action motion asks of the battle at the frames of its swing.
  class TActions final : public TGmxgBattleActions {
   public:
    explicit TActions(TGmxBattleScene& scene) : FScene(scene) {}
    void AttackOnce(TGmxgUnitItem& attacker, TGmxgUnitItem& target) override { FScene.AttackOnce(attacker, target); }
    bool CheckTarget(TGmxgUnitItem& attacker) override { return FScene.CheckTarget(attacker); }
    void StartSkillAnimation(TGmxgUnitItem& user) override { FScene.StartSkillAnimation(user); }
    bool ReflectSkill(TGmxgUnitItem& user) override { return FScene.ReflectSkill(user); }
    void ApplySkill(TGmxgUnitItem& user) override { FScene.ApplySkill(user); }
    void AttackTarget(TGmxgUnitItem& attacker, TGmxgUnitItem& target) override { FScene.AttackTarget(attacker, target); }
    void PlaySkillAnimation(TGmxgUnitItem& user) override { FScene.PlaySkillAnimation(user); }
    void RunBattleEvents(TGmxgUnitItem& battler, int32_t trigger) override { FScene.RunBattleEvents(&battler, trigger); }

   private:
    TGmxBattleScene& FScene;
  };
  TActions FActions{*this};
  // A skill started by a motion may be replayed once on the user's side;
  // the effect then lands on the mirrored side.
  bool FSkillReplay = false;
  TGmxgUnitItem* FReflectingUser = nullptr;
  int32_t FMirroredKind = 0;
  void UpdateHeroes();
  // Test play: F9 opens the switch and variable viewer over the battle.
  void RunDebugScene();
  std::vector<std::pair<const TGmxgUnitItem*, int>> FActing;
  struct TOrderEntry {
    int Index, Y, Kind;  // troop index or hero id; sort key; 0 monster, 1 hero
    int Slot;            // troop index or party position
  };
  std::vector<TOrderEntry> FOrder;  // kept between frames
  void DrawAnimations(TNimbusBoard& screen);
  int32_t FBattleCommand = 0;
  bool FChoosing = false;        // command id of the hero being chosen
};

extern TGmxBattleScene* BattleScene;
