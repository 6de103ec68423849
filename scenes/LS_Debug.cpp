/*
 * Lets a test player browse and edit switches and variables in three windows: the left picks one
 * of ten rows on a hundred-id page, the right shows that row's ten ids, and the value window edits
 * one variable digit by digit. Group packs page and row as page * 10 + row for the current Mode,
 * and FirstId turns that into page * 100 + row * 10 + 1. Update gives input to the value window
 * while it is visible, else to the right window while it takes input, else to the left. Leaving
 * returns to battle when monsters exist, otherwise to the field, and refreshes event pages.
 */
#include "scenes/LS_Debug.h"

#include <cstdio>
#include <cstdlib>

#include "data/DataBaseObj.h"
#include "data/LD_CommonEvent.h"
#include "data/GmxConstants.h"
#include "media/MultiInput.h"
#include "script/LGD_Event.h"
#include "world/GR_SystemGraphic.h"
#include "world/LGD_System.h"
#include "world/LGD_Monster.h"

namespace {
constexpr int kRows = 10;
}

// --- windows ----------------------------------------------------------------------------

void TGmxDebugLeftWindow::DrawItem(int x, int y, int index) {
  const int32_t page = FScene.Group() / 10;
  // With Group 23 (page 2) the row at index 4 starts at 200 + 40 + 1 = 241 and reads 0241-0250.
  const int32_t first = page * 100 + index * 10 + 1;
  char range[32];
  std::snprintf(range, sizeof range, "%.4d-%.4d", first, first + 9);
  DrawText(x, y, false, 0, std::string(FScene.Mode == 0 ? "I" : "V") + "\x01[\x01" + range + "\x01]");
}

void TGmxDebugRightWindow::DrawItem(int x, int y, int index) {
  const int32_t id = FScene.FirstId() + index;
  // Ids past the database's count leave their row blank.
  if (id > TGmxDebugScene::IdCount(FScene.Mode)) return;
  const TGmxNameItem* item = FScene.Mode == 0 ? DbSwitch->Find(id) : DbVariable->Find(id);
  char label[16];
  std::snprintf(label, sizeof label, "%.4d:", id);
  DrawText(x, y, false, 0, label + (item ? item->Name : std::string()));
  if (FScene.Mode == 0)
    DrawText(x + 172, y, false, 0, GameSystem->GetSwitch(id) ? "[Act.]" : "[Des.]");
  else
    DrawText(x + 160, y, false, 0, Format("%8d", GameSystem->GetVariable(id)));
}

void TGmxDebugValueWindow::Open(int32_t value) {
  Columns = 8;
  Setup(120, 104, 110, 32, false);
  ItemCount = 8;
  ItemWidth = 6;
  ColumnWidth = 12;
  Value = value;
  char text[16];
  // The text is a sign followed by at least seven digits, so -42 becomes "-0000042", and the
  // cursor starts on the last digit.
  std::snprintf(text, sizeof text, "%c%.7lld", value < 0 ? '-' : '+', std::llabs(static_cast<long long>(value)));
  FText = text;
  CursorIndex = 7;
  Refresh();
  SetInputActive(true);
}

void TGmxDebugValueWindow::DrawItem(int x, int y, int index) {
  if (size_t(index) < FText.size()) DrawText(x, y, false, 0, FText.substr(size_t(index), 1));
}

void TGmxDebugValueWindow::UpdateCursorKeys() {
  TGmxWindow::UpdateCursorKeys();
  const uint32_t keys = FHost.Input().Repeat;
  const bool down = keys & ibDown, up = keys & ibUp;
  if (!down && !up) return;
  const size_t i = size_t(CursorIndex);
  // Position 0 toggles the sign. A digit rolls with wrap-around: down turns '0' into '9', up turns
  // '9' into '0'.
  if (i == 0) {
    FText[0] = FText[0] == '-' ? '+' : '-';
  } else if (i < FText.size()) {
    const int digit = FText[i] - '0';
    FText[i] = char('0' + (down ? (digit + 9) % 10 : (digit + 1) % 10));
  }
  // The text is read back in 64 bits; beyond 32 bits it keeps the old value.
  const long long magnitude = std::atoll(FText.c_str() + 1);
  const long long value = FText[0] == '-' ? -magnitude : magnitude;
  if (value >= INT32_MIN && value <= INT32_MAX) Value = static_cast<int32_t>(value);
  GameSystem->PlaySystemSound(ssCursor);
  Refresh();
}

// --- the scene ----------------------------------------------------------------------------

TGmxDebugScene::TGmxDebugScene(TGmxSceneHost& host)
    : TGmxScene(host), LeftWindow(host, *this), RightWindow(host, *this), ValueWindow(host) {}

int32_t TGmxDebugScene::IdCount(int32_t mode) {
  const TCatalog* list = mode == 0 ? static_cast<const TCatalog*>(DbSwitch) : DbVariable;
  // A missing catalog counts as no ids.
  return list ? list->Count() : 0;
}

void TGmxDebugScene::Reset() {
  TGmxScene::Reset();
  Started = false;
  LeftWindow.Hide();
  RightWindow.Hide();
  ValueWindow.Hide();
}

void TGmxDebugScene::Start() {
  Started = true;
  LeftWindow.Setup(0, 32, 96, 176, false);
  LeftWindow.ItemCount = kRows;
  // The row comes back from Group and the right cursor from RightRow, so a new visit opens where
  // the last one ended.
  LeftWindow.CursorIndex = Group() % 10;
  LeftWindow.Refresh();
  LeftWindow.SetInputActive(true);
  RightWindow.Setup(96, 32, 224, 176, false);
  RightWindow.ItemCount = kRows;
  RightWindow.CursorIndex = RightRow;
  RightWindow.Refresh();
}

void TGmxDebugScene::Leave() {
  // RightRow is saved before Reset hides the windows.
  RightRow = RightWindow.CursorIndex;
  Reset();
  GameSystem->SceneNumber = GameMonster->Count() > 0 ? scBattle : scField;
  TGmxgEvent::RefreshPages();
}

void TGmxDebugScene::TurnPage(int delta) {
  GameSystem->PlaySystemSound(ssCursor);
  const int32_t row = Group() % 10;
  int32_t page = Group() / 10 + delta;
  // Worked through: 250 switches give last = 249 / 100 = 2, so paging right from page 2 moves to
  // variables page 0. With no ids, (0 - 1) / 100 truncates to 0, leaving a single page.
  const int32_t last = (IdCount(Mode) - 1) / 100;
  if (page > last) {
    Mode = 1 - Mode;
    page = 0;
  } else if (page < 0) {
    Mode = 1 - Mode;
    page = (IdCount(Mode) - 1) / 100;
  }
  // After a mode flip Group() refers to the other mode's group, so the old row carries over into
  // the new mode.
  Group() = page * 10 + row;
  LeftWindow.Refresh();
  RightWindow.Refresh();
}

void TGmxDebugScene::UpdateLeft() {
  // Group follows the left cursor every frame, and the right window is repainted only when the row
  // really changes.
  const int32_t group = Group() / 10 * 10 + LeftWindow.CursorIndex;
  if (group != Group()) {
    Group() = group;
    RightWindow.Refresh();
  }
  const uint32_t repeat = FHost.Input().Repeat, pressed = FHost.Input().Pressed;
  if (repeat & ibRight)
    TurnPage(1);
  else if (repeat & ibLeft)
    TurnPage(-1);
  if (pressed & ibDecide) {
    GameSystem->PlaySystemSound(ssDecide);
    LeftWindow.SetInputActive(false);
    RightWindow.SetInputActive(true);
  } else if (pressed & ibCancel) {
    GameSystem->PlaySystemSound(ssCancel);
    Leave();
  }
}

void TGmxDebugScene::UpdateRight() {
  const uint32_t pressed = FHost.Input().Pressed;
  const int32_t id = FirstId() + RightWindow.CursorIndex;
  // Decide on a blank row past the count does nothing.
  if ((pressed & ibDecide) && id <= IdCount(Mode)) {
    GameSystem->PlaySystemSound(ssDecide);
    if (Mode == 0) {
      // A switch flips at once, while a variable opens the value window on its current value.
      GameSystem->SetSwitch(id, !GameSystem->GetSwitch(id));
      RightWindow.Refresh();
    } else {
      RightWindow.SetInputActive(false);
      ValueWindow.Open(GameSystem->GetVariable(id));
    }
  } else if (pressed & ibCancel) {
    GameSystem->PlaySystemSound(ssCancel);
    RightWindow.SetCursorShown(false);
    LeftWindow.SetInputActive(true);
  }
}

void TGmxDebugScene::UpdateValue() {
  const uint32_t pressed = FHost.Input().Pressed;
  if (pressed & ibDecide) {
    GameSystem->PlaySystemSound(ssDecide);
    ValueWindow.Hide();
    // The id comes from the right cursor, which stays still while the value window is open.
    GameSystem->SetVariable(FirstId() + RightWindow.CursorIndex, ValueWindow.Value);
    RightWindow.Refresh();
    RightWindow.SetInputActive(true);
  } else if (pressed & ibCancel) {
    GameSystem->PlaySystemSound(ssCancel);
    ValueWindow.Hide();
    RightWindow.SetInputActive(true);
  }
}

void TGmxDebugScene::Update() {
  // Start runs lazily on the first Update after Reset, which clears Started.
  if (!Started) Start();
  LeftWindow.Update();
  RightWindow.Update();
  ValueWindow.Update();
  if (ValueWindow.IsVisible())
    UpdateValue();
  else if (RightWindow.InputActive)
    UpdateRight();
  else
    UpdateLeft();
}

void TGmxDebugScene::Draw() {
  if (!Started) return;
  TNimbusBoard& screen = FHost.Screen();
  // The whole screen is filled first because the windows leave the top 32 rows and the bottom band
  // uncovered.
  screen.FillRect(TRect{0, 0, screen.Width(), screen.Height()}, GameSystemGraphic().GetBackgroundColor());
  LeftWindow.Draw();
  RightWindow.Draw();
  ValueWindow.Draw();
}
