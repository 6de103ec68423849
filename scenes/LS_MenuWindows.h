// The menu's windows: the party list and the target list with their faces,
// the teleport list, the equipment screen, the end-game question, the
// status screen and the party order.
#pragma once

#include <array>
#include <cstdint>

#include "scenes/GameWindows.h"

class TGmxMenuScene;
class TGmxgPlayerItem;
class TGmxItemItem;

// The party windows list heroes in rows this far apart.
inline constexpr int GmxMenuHeroRow = 58;

// The party's size and the hero in a party slot; none without a party.
int32_t GmxMenuPartySize();
TGmxgPlayerItem* GmxMenuMember(int32_t slot);
// The item of an id; none for 0 or an id the database lacks.
const TGmxItemItem* GmxMenuItem(int32_t id);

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

 private:
  TGmxEquipWindow* FOwner = nullptr;
  std::array<int32_t, 4> FRemembered{};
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
  TGmxgPlayerItem* Hero() const;
  // The item of list choice `index` (0 "none").
  int32_t ChoiceAt(int index) const;

  int32_t HeroId = 0;
  TGmxHelpWindow HelpWindow;
  TGmxEquipSubWindow1 ParamWindow;
  TGmxEquipSubWindow2 SlotWindow;
  int32_t CurrentSlot = 0;

 private:
  void UpdateHelp();

  TGmxMenuScene& FMenu;
  std::array<int32_t, 5> FSavedEquipment{};
  int FLastPreview = -1;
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
  void Hide() override;
  void Update() override;
  void Draw() override;

  int32_t HeroId = 0;

 private:
  void PlaceHpPanel();
  void PlaceAbilityPanel();
  void PlaceEquipPanel();

  TGmxStatusViewHpWindow FHpPanel;
  TGmxStatusViewAbirityWindow FAbilityPanel;
  TGmxStatusViewEquipWindow FEquipPanel;
  TGmxMenuScene& FMenu;
};

// The party order: members picked one by one into a new order, then "Ok"
// or "Annuler".
class TGmxSortWindow : public TGmxWindow {
 public:
  explicit TGmxSortWindow(TGmxSceneHost& host) : TGmxWindow(host), ConfirmBox(host), FNewOrderBox(host) {}
  void Place();
  void Restart();
  void Hide() override;
  void Update() override;
  void Draw() override;

  TGmxWindow ConfirmBox;
  std::array<int32_t, 4> Remaining{};
  int32_t Placed = 0;
  uint8_t Done = 0;

 private:
  void ShowNames();

  TGmxWindow FNewOrderBox;
  std::array<int32_t, 4> FNewOrder{};
  std::array<int32_t, 4> FSourceIndex{};
};
