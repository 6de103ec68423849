// The battle's four windows: the party's rows with their time gauges, the
// monster list with its conditions line, a hero's commands and the one-line
// message across the top.  The gauges and the command input they run belong
// to the scene (LS_Battle).
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "scenes/GameWindows.h"

class TGmxBattleScene;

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
  // The rows drawn anew and put on the window, the cursor's with its cursor.
  void ShowRows();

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
