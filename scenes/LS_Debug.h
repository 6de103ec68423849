// Scene 8: the test-play viewer and editor of switches and variables, by
// pages of a hundred ids and rows of ten.
#pragma once

#include <cstdint>
#include <string>

#include "scenes/GameScenes.h"
#include "scenes/GameWindows.h"

class TGmxDebugScene;

// The ten rows of a page: "I [0001-0010]" or "V [0001-0010]".
class TGmxDebugLeftWindow : public TGmxWindow {
 public:
  TGmxDebugLeftWindow(TGmxSceneHost& host, TGmxDebugScene& scene) : TGmxWindow(host), FScene(scene) {}
  void DrawItem(int x, int y, int index) override;

 private:
  TGmxDebugScene& FScene;
};

// The ten ids of a row with their names and values.
class TGmxDebugRightWindow : public TGmxWindow {
 public:
  TGmxDebugRightWindow(TGmxSceneHost& host, TGmxDebugScene& scene) : TGmxWindow(host), FScene(scene) {}
  void DrawItem(int x, int y, int index) override;

 private:
  TGmxDebugScene& FScene;
};

// A sign and seven digits, each changed with up and down.
class TGmxDebugValueWindow : public TGmxWindow {
 public:
  using TGmxWindow::TGmxWindow;
  void Open(int32_t value);
  void DrawItem(int x, int y, int index) override;
  void UpdateCursorKeys() override;

  int32_t Value = 0;

 private:
  std::string FText;
};

class TGmxDebugScene : public TGmxScene {
 public:
  explicit TGmxDebugScene(TGmxSceneHost& host);
  void Reset() override;
  void Update() override;
  void Draw() override;

  // Ids of a mode (0 switches, 1 variables) in the database.
  static int32_t IdCount(int32_t mode);
  int32_t& Group() { return Mode == 0 ? SwitchGroup : VariableGroup; }
  // The first id of the current row.
  int32_t FirstId() { return Group() / 10 * 100 + Group() % 10 * 10 + 1; }

  bool Started = false;
  TGmxDebugLeftWindow LeftWindow;
  TGmxDebugRightWindow RightWindow;
  TGmxDebugValueWindow ValueWindow;
  // Kept between visits, not by the game reset.
  int32_t Mode = 0;
  int32_t SwitchGroup = 0;
  int32_t VariableGroup = 0;
  int32_t RightRow = 0;

 private:
  void Start();
  void Leave();
  void UpdateLeft();
  void UpdateRight();
  void UpdateValue();
  void TurnPage(int delta);
};
