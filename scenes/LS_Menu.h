// Scene 1: the main menu: the command list from the database's menu
// commands, items and skills used outside battle, equipment, status, the
// party order, the row, the wait mode and the end of the game.
#pragma once

#include <cstdint>

#include "scenes/GameScenes.h"
#include "scenes/GameWindows.h"
#include "scenes/LS_MenuWindows.h"

class TGmxgPlayerItem;
class TGmxSkillItem;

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
