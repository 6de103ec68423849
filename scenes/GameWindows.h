// The window toolkit: a framed box drawn from the system graphic with a grid
// of items, a blinking cursor, one-row scrolling with a short slide, an
// opening and closing animation, and text in the system colours.  Also the
// small common windows: gold, help, item list and skill list.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "media/NimbusSheet.h"
#include "scenes/GameScenes.h"

// One integer through a printf format ("%6d", ": %2d", ...).
std::string Format(const char* format, int a);

class TGmxWindow {
 public:
  explicit TGmxWindow(TGmxSceneHost& host);
  virtual ~TGmxWindow() = default;
  TGmxWindow(const TGmxWindow&) = delete;
  TGmxWindow& operator=(const TGmxWindow&) = delete;

  virtual TRect GetItemRect(int index) const;
  virtual TRect GetContentsItemRect(int index) const;
  virtual void DrawItem(int x, int y, int index);
  virtual void ScrollDown();
  virtual void ScrollUp();
  virtual void UpdateCursorKeys();
  virtual void DrawScrolling();
  virtual void CustomCursorKeys() {}
  virtual void Refresh();
  virtual void Hide();
  virtual bool Close();
  virtual void Update();
  virtual void Draw();
  virtual void DrawText(int x, int y, bool immediate, int colour, std::string_view text);

  void Setup(int x, int y, int width, int height, bool animated);
  void SetupAndRefresh(int x, int y, int width, int height, bool animated);
  void DrawCursorItem(int index, bool withCursor);
  void SetCursor(int index);
  void SetTopRow(int row);
  void SetCursorShown(bool on);
  void SetInputActive(bool on);
  bool IsVisible() const { return FrameSurface.Width() > 0 && FrameSurface.Height() > 0; }
  bool IsOpenIdle() const { return IsVisible() && ClosingStage == 0 && OpeningStage == 8; }
  // The rectangle drawn on the screen this frame (empty while fully shut).
  TRect DrawnRect() const;

  int Columns = 1;
  TNimbusSheet FrameSurface;
  TNimbusSheet BackgroundCopy;
  TNimbusSheet Contents;
  int X = 0, Y = 0, Width = 0, Height = 0;
  int ColumnWidth = 0;
  int LineHeight = 16;
  int VisibleRows = 0;
  int LeftMargin = 8;
  int TopMargin = 8;
  int ItemWidth = 0;
  int ItemHeight = 16;
  int ItemCount = 0;
  int CursorIndex = 0;
  int TopRow = 0;
  int ScrollOffset = 0;
  bool CursorShown = false;
  bool InputActive = false;
  int BlinkCounter = 0;
  int OpeningStage = 0;
  int ClosingStage = 0;
  int FrameCounter = 0;
  TNimbusSheet BackgroundLayer;
  int TextX = 8, TextLineStep = 16;
  int NoBackground = 0;
  bool CustomKeys = false;

 protected:
  TGmxSceneHost& FHost;
  bool FTranslucent = false;

 private:
  void ClearContentsRow(int row);
  void DrawRow(int row);
};

class TGmxGoldWindow : public TGmxWindow {
 public:
  using TGmxWindow::TGmxWindow;
  void Refresh() override;
  void Update() override;

 private:
  bool FWasOpenIdle = false;
};

class TGmxHelpWindow : public TGmxWindow {
 public:
  using TGmxWindow::TGmxWindow;
  void Refresh() override;
  void Hide() override;
  void SetText(std::string_view text);
  const std::string& Text() const { return FText; }

 private:
  std::string FText;
};

// One entry of an item or skill list, as the party and the heroes give it.
struct TGmxListEntry {
  int Id = 0;
  std::string Name;
  int Value = 0;  // count of an item, cost of a skill
  bool Usable = false;
  std::string Description;
};

// A two-column list of the party's or a hero's entries, with the help window
// above it showing the description of the entry under the cursor.  The item
// and skill lists differ in what they list, where and what follows the name.
class TGmxListWindow : public TGmxWindow {
 public:
  TGmxListWindow(TGmxSceneHost& host, const char* valueFormat);
  void DrawItem(int x, int y, int index) override;
  void Update() override;
  void Draw() override;
  void Hide() override;
  // The id of the entry under the cursor; 0 when there is none.
  int SelectedId() const;
  // The entry under the cursor is shown as usable.
  bool SelectedUsable() const;

  TGmxHelpWindow HelpWindow;

 protected:
  // Takes the entries and shows them with the cursor and its help text.
  void ShowEntries(std::vector<TGmxListEntry> entries);
  void RefreshHelp();
  std::vector<TGmxListEntry> FEntries;

 private:
  const char* FValueFormat;
};

class TGmxItemWindow : public TGmxListWindow {
 public:
  explicit TGmxItemWindow(TGmxSceneHost& host);
  void Open(int heroId);
  int SelectedItem() const { return SelectedId(); }

 private:
  void PlaceInBattle(int& y, int& height) const;
};

class TGmxSkillWindow : public TGmxListWindow {
 public:
  explicit TGmxSkillWindow(TGmxSceneHost& host);
  // The hero's skills; in battle a skill-subset command lists only its own.
  void Open(int heroId, int battleCommandId);
  // Top row and cursor back on a skill chosen before, when it is listed.
  void ReturnTo(int skillId, int topRow);
  void Draw() override;
  void Hide() override;
  int SelectedSkill() const { return SelectedId(); }

  TGmxWindow HeaderWindow;
  TGmxWindow SpWindow;

 private:
  bool FSpShown = false;
};
