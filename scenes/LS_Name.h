// Scene 4: a hero's name typed on a two-page character grid.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "media/NimbusSheet.h"
#include "scenes/GameScenes.h"
#include "scenes/GameWindows.h"

// The name as typed, in pieces of two bytes.
class TGmxNameViewWindow : public TGmxWindow {
 public:
  using TGmxWindow::TGmxWindow;
  void Open();
  void Refresh() override;
  void SetName(const std::string& text);
  const std::string& Name() const { return FName; }

 private:
  std::string FName;
};

// The grid of one page: 9 rows of 10 cells.
class TGmxNameInputWindow : public TGmxWindow {
 public:
  static constexpr int Columns = 10, Rows = 9;
  // The text of a cell; empty cells are never chosen.
  static std::string_view Cell(int page, int column, int row);

  using TGmxWindow::TGmxWindow;
  void Open(int page);
  void Refresh() override;
  void Update() override;
  void SetPage(int page);
  void MoveCursor(int column, int row);

  int Column = 0;
  int Row = 0;
  int Page = 0;
};

class TGmxNameScene : public TGmxScene {
 public:
  explicit TGmxNameScene(TGmxSceneHost& host);
  void Reset() override;
  void Update() override;
  void Draw() override;

  bool Started = false;
  TGmxWindow FaceWindow;
  TGmxNameViewWindow ViewWindow;
  TGmxNameInputWindow InputWindow;
  TNimbusSheet FaceSheet;
  // Set by the caller before the scene starts.
  int32_t HeroId = 0;
  int32_t Page = 0;
  uint8_t ShowCurrentName = 0;

 private:
  void Start();
  void Leave();
  void Decide();
  void CancelOne();
};
