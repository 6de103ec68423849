// Scene 1: the main menu and its windows: the command list from the
// database's menu commands, items and skills used outside battle,
// equipment, status, the party order, the row, the wait mode and the end of
// the game.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "scenes/GameScenes.h"
#include "scenes/GameWindows.h"

class TGmxMenuScene;
class TGmxgPlayerItem;
class TGmxSkillItem;

// The party list of the main state: 58-pixel rows with faces.
class TGmxMenuStatusWindow1 : public TGmxWindow {
 public:
  using TGmxWindow::TGmxWindow;
  void Place();
  void Draw() override;
};

// The target list with its item or skill name box and count box.
class TGmxMenuStatusWindow2 : public TGmxWindow {
 public:
  explicit TGmxMenuStatusWindow2(TGmxSceneHost& host) : TGmxWindow(host), NameBox(host), CountBox(host) {}
  void Place();
  void Refresh() override;
  void Hide() override;
  void Draw() override;

  TGmxWindow NameBox;
  TGmxWindow CountBox;
};

// The teleport targets but the escape point, by the names of their maps.
class TGmxTeleportWindow : public TGmxWindow {
 public:
  using TGmxWindow::TGmxWindow;
  void Open();
  void DrawItem(int x, int y, int index) override;
};

class TGmxEquipWindow;

// Attack, defense, spirit and agility now, and with the previewed choice.
class TGmxEquipSubWindow1 : public TGmxWindow {
 public:
  using TGmxWindow::TGmxWindow;
  void Place(TGmxEquipWindow& owner);
  void Refresh() override;
  void ShowNewValues();

  std::array<int32_t, 4> Remembered{};

 private:
  TGmxEquipWindow* FOwner = nullptr;
};

// The five slots and what they hold.
class TGmxEquipSubWindow2 : public TGmxWindow {
 public:
  using TGmxWindow::TGmxWindow;
  void Place(TGmxEquipWindow& owner);
  void Refresh() override;

 private:
  TGmxEquipWindow* FOwner = nullptr;
};

// The equipment screen of one hero; the window itself is the list of what
// the current slot may take.
class TGmxEquipWindow : public TGmxWindow {
 public:
  TGmxEquipWindow(TGmxSceneHost& host, TGmxMenuScene& menu);
  void Open(int32_t heroId);
  void Refresh() override;
  void DrawItem(int x, int y, int index) override;
  void Update() override;
  void Draw() override;
  void Hide() override;
  void UpdateHelp();
  TGmxgPlayerItem* Hero() const;
  // The item of list choice `index` (0 "none").
  int32_t ChoiceAt(int index) const;

  int32_t HeroId = 0;
  TGmxHelpWindow HelpWindow;
  TGmxEquipSubWindow1 ParamWindow;
  TGmxEquipSubWindow2 SlotWindow;
  int32_t CurrentSlot = 0;
  std::array<int32_t, 5> SavedEquipment{};
  int LastPreview = -1;

 private:
  TGmxMenuScene& FMenu;
};

// "End the game?" with yes and no, as wide as the longest text.
class TGmxEndWindow : public TGmxWindow {
 public:
  explicit TGmxEndWindow(TGmxSceneHost& host) : TGmxWindow(host), PromptBox(host) {}
  void Open();
  void Hide() override;
  void Update() override;
  void Draw() override;

  TGmxWindow PromptBox;
};

class TGmxStatusViewHpWindow : public TGmxWindow {
 public:
  using TGmxWindow::TGmxWindow;
};
class TGmxStatusViewAbirityWindow : public TGmxWindow {
 public:
  using TGmxWindow::TGmxWindow;
};
class TGmxStatusViewEquipWindow : public TGmxWindow {
 public:
  using TGmxWindow::TGmxWindow;
};

// The status screen: the hero on the left, three panels on the right.
class TGmxStatusViewWindow : public TGmxWindow {
 public:
  TGmxStatusViewWindow(TGmxSceneHost& host, TGmxMenuScene& menu);
  void Show(int32_t heroId);
  void PlaceHpPanel();
  void PlaceAbilityPanel();
  void PlaceEquipPanel();
  void Hide() override;
  void Update() override;
  void Draw() override;

  int32_t HeroId = 0;
  TGmxStatusViewHpWindow HpPanel;
  TGmxStatusViewAbirityWindow AbilityPanel;
  TGmxStatusViewEquipWindow EquipPanel;

 private:
  TGmxMenuScene& FMenu;
};

// The party order: members picked one by one into a new order, then "Ok"
// or "Annuler".
class TGmxSortWindow : public TGmxWindow {
 public:
  explicit TGmxSortWindow(TGmxSceneHost& host) : TGmxWindow(host), NewOrderBox(host), ConfirmBox(host) {}
  void Place();
  void Restart();
  void Hide() override;
  void Update() override;
  void Draw() override;

  TGmxWindow NewOrderBox;
  TGmxWindow ConfirmBox;
  std::array<int32_t, 4> Remaining{};
  std::array<int32_t, 4> NewOrder{};
  std::array<int32_t, 4> SourceIndex{};
  int32_t Placed = 0;
  uint8_t Done = 0;

 private:
  void ShowNames();
};

class TGmxMenuScene : public TGmxScene {
 public:
  enum : uint8_t {
    msMain, msItemList, msItemTarget, msSkillList, msSkillTarget, msTeleport, msEquipment, msEndGame, msStatus,
    msOrder
  };

  explicit TGmxMenuScene(TGmxSceneHost& host);
  ~TGmxMenuScene() override;
  void Reset() override;
  void Update() override;
  void Draw() override;

  void Start();
  void Leave();
  void LeaveFast();
  void ClearScreen();
  void DrawCommands();
  void ReturnToMain();
  void OpenItemList();
  void OpenItemTarget();
  void BackToItemList();
  void OpenSkillList();
  void OpenSkillTarget();
  void ShapeTargetWindow(bool wholeParty, bool chosenHero);
  void BackToSkillList();
  void OpenTeleportList();
  void OpenEquipment();
  void OpenEndWindow();
  void OpenStatus();
  void OpenOrder();
  void UseItemOnTarget();
  bool ApplyItemInMenu(TGmxgPlayerItem& hero);
  void UseSkillInMenu();
  bool ApplySkillInMenu(TGmxgPlayerItem& user, TGmxgPlayerItem& target);
  void UseSpecialSkill();
  void ShowItemInfo();
  void ShowSkillInfo();

  // The MP cost the target window shows: a halved cost drops its fraction
  // (the cost paid rounds a halved fixed cost up).
  static int32_t ShownMpCost(const TGmxgPlayerItem& hero, const TGmxSkillItem& skill);
  // The hero under the party status cursor.
  TGmxgPlayerItem* ChosenHero() const;
  // Menu command kind of a command row (0 for none).
  int32_t CommandKind(int row) const;
  int CommandCount() const;

  TGmxWindow CommandWindow;
  TGmxGoldWindow GoldWindow;
  TGmxMenuStatusWindow1 StatusWindow;
  TGmxMenuStatusWindow2 TargetWindow;
  TGmxItemWindow ItemWindow;
  TGmxSkillWindow SkillWindow;
  TGmxTeleportWindow TeleportWindow;
  TGmxEquipWindow EquipWindow;
  TGmxEndWindow EndWindow;
  TGmxStatusViewWindow StatusView;
  TGmxSortWindow SortWindow;

  bool Started = false;
  uint8_t SubState = msMain;
  // Where the item and skill lists stood before a target or teleport window.
  struct TListPlace {
    int TopRow = 0, Cursor = 0;
  };
  TListPlace ItemPlace, SkillPlace;
  int32_t ItemInUse = 0;
  int32_t SkillInUse = 0;

 private:
  void UpdateMain();
  void ChooseHero();
  void UpdateItemList();
  void UpdateSkillList();
  void UpdateTeleport();
  // After a teleport or an escape: the field shows the party's new place.
  void BackOnTheField();
  // Pays a special skill: the item once, or the hero's MP.
  void PaySkill();
  int32_t ChosenCommand = 0;
};

// Whether `hero` may use `item` by the database's class or hero rule.
bool GmxHeroMayUseItem(const TGmxgPlayerItem& hero, int32_t item);
