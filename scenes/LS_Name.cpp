/*
 * Lets the player type a hero's name by moving a cursor over a two-page grid and choosing cells,
 * each choice adding that cell's text to the name. TGmxNameInputWindow holds the grid, the cursor
 * and the page. TGmxNameViewWindow holds the typed bytes and keeps its cursor box just after the
 * text. TGmxNameScene reads the keys and links the two windows. The scene starts itself on its
 * first Update, so HeroId, Page and ShowCurrentName must be set after Reset and before that first
 * frame.
 */
#include "scenes/LS_Name.h"

#include "data/GmxConstants.h"
#include "media/MultiInput.h"
#include "platform/CodePage.h"
#include "world/GR_SystemGraphic.h"
#include "world/LGD_Player.h"
#include "world/LGD_System.h"

namespace {

// A cell adds one or two bytes, and a cell is only added while the name holds at most kMaxBytes -
// 2 bytes, so the name never grows past 12 bytes.
constexpr int kMaxBytes = 12;
// The confirm and page-switch cells both sit on the last row. The empty cells next to them are
// skipped by the cursor.
constexpr int kConfirmColumn = 8, kPageColumn = 6, kLastRow = 8;

// Two pages of 9 rows of 10 cells; "" is an empty cell.
const char* const kTable[2][9][10] = {
    {
        {"A", "B", "C", "D", "E", "a", "b", "c", "d", "e"},
        {"F", "G", "H", "I", "J", "f", "g", "h", "i", "j"},
        {"K", "L", "M", "N", "O", "k", "l", "m", "n", "o"},
        {"P", "Q", "R", "S", "T", "p", "q", "r", "s", "t"},
        {"U", "V", "W", "X", "Y", "u", "v", "w", "x", "y"},
        {"Z", " ", " ", " ", " ", "z", " ", " ", " ", " "},
        {"0", "1", "2", "3", "4", "\xE9", "\xE8", "\xEA", "\xEB", "\xE0"},
        {"5", "6", "7", "8", "9", "\xE2", "\xE4", "\xE7", "\xEF", "\xEE"},
        {" ", " ", " ", " ", " ", " ", "<Spec>", "", "< OK >", ""},
    },
    {
        {"!", "?", ",", ".", "/", "$F", "$G", "$H", "$I", "$J"},
        {":", ";", "(", ")", "@", "$K", "$L", "$M", "$N", " "},
        {"[", "]", "{", "}", "*", "$O", "$P", "$Q", "$R", "$S"},
        {"+", "-", "^", "%", "#", "$T", "$U", "$V", "$W", "$X"},
        {"`", "~", "\"", "'", "=", "$Y", "$Z", " ", " ", " "},
        {"&", "|", "_", "\\", " ", "$C", "$o", "$a", "$b", "$c"},
        {"$s", "$t", "$u", "$v", " ", "$D", "$E", "$p", "$q", "$r"},
        {"$w", "$x", "$y", "$z", " ", "\xE2", "\xE4", "\xE7", "\xEF", "\xEE"},
        {" ", " ", " ", " ", " ", " ", "<Norm>", "", "< OK >", ""},
    },
};

bool IsLetter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

// Bytes of the last character unit: a double-byte character or a "$" and
// a letter (one glyph) are one unit, anything else one byte.
size_t LastUnit(const std::string& name) {
  // Walks the string from the front, because a byte at the end cannot show by itself whether it
  // closes a pair. For "A$B" the walk takes 'A' (1 byte), then "$B" (2 bytes), and returns 2.
  size_t i = 0, last = 0;
  while (i < name.size()) {
    const uint8_t b = uint8_t(name[i]);
    // A '$' at the very end, or one before a non-letter, counts as one byte.
    const bool pair = i + 1 < name.size() &&
                      (plat::IsLeadByte(b) || (b == '$' && IsLetter(name[i + 1])));
    last = pair ? 2 : 1;
    i += last;
  }
  return last;
}

std::string HeroName(int32_t hero) {
  const TGmxgPlayerItem* h = GmxHero(hero);
  return h ? h->GetName() : std::string();
}

}  // namespace

// --- windows ----------------------------------------------------------------------------

void TGmxNameViewWindow::Open() {
  // One item only: SetName moves its margin so the cursor box follows the end of the text.
  Setup(96, 40, 192, 32, false);
  LeftMargin = 48;
  TopMargin = 8;
  ItemWidth = 12;
  ItemHeight = 16;
  ItemCount = 1;
  CursorShown = true;
}

void TGmxNameViewWindow::Refresh() {
  TGmxWindow::Refresh();
  // Drawn whole as window text, not in two-byte cells: cells would split a
  // "$" glyph and space out single-byte letters.
  DrawText(48, 8, true, 0, FName);
  DrawCursorItem(0, true);
}

void TGmxNameViewWindow::SetName(const std::string& text) {
  FName = text;
  DrawCursorItem(0, false);
  // The box, 4 pixels left of its margin, starts where the text (6 pixels a byte from 48) ends.
  LeftMargin = 52 + 6 * int(FName.size());
  Refresh();
}

std::string_view TGmxNameInputWindow::Cell(int page, int column, int row) {
  // A page, column or row out of range gives an empty view, which callers treat like an empty
  // cell.
  if (page < 0 || page > 1 || column < 0 || column >= Columns || row < 0 || row >= Rows) return {};
  return kTable[page][row][column];
}

void TGmxNameInputWindow::Open(int page) {
  Setup(32, 72, 256, 160, false);
  ItemCount = 1;
  Page = page;
  // Uses Column and Row as they already are; Start sets both to 0 before calling Open.
  MoveCursor(Column, Row);
  Refresh();
  SetInputActive(true);
}

void TGmxNameInputWindow::Refresh() {
  TGmxWindow::Refresh();
  for (int r = 0; r < Rows; ++r)
    for (int c = 0; c < Columns; ++c)
      DrawText(c < 5 ? 24 * c + 8 : 24 * c + 14, 16 * r + 8, true, 0, Cell(Page, c, r));
  DrawCursorItem(0, true);
}

void TGmxNameInputWindow::SetPage(int page) {
  Page = page;
  Refresh();
}

void TGmxNameInputWindow::MoveCursor(int column, int row) {
  DrawCursorItem(0, false);
  Column = column;
  Row = row;
  LeftMargin = 24 * column + 8 + (column > 4 ? 6 : 0);
  TopMargin = 16 * row + 8;
  // Cells in angle brackets, such as "< OK >", get a box three times as wide.
  ItemWidth = Cell(Page, column, row).starts_with("<") ? 36 : 12;
  BlinkCounter = 0;
  DrawCursorItem(0, true);
}

void TGmxNameInputWindow::Update() {
  TGmxWindow::Update();
  if (!IsOpenIdle() || !InputActive) return;
  const uint32_t keys = FHost.Input().Repeat;
  int column = Column, row = Row;
  // Rows and columns wrap around: down from row 8 goes to row 0, and left from column 0 goes to
  // column 9.
  if (keys & ibDown) row = (row + 1) % Rows;
  if (keys & ibUp) row = (row + Rows - 1) % Rows;
  if (keys & ibRight) column = (column + 1) % Columns;
  if (keys & ibLeft) column = (column + Columns - 1) % Columns;
  // An empty cell is stepped over in the same direction. If no sideways key is held, as when
  // entering the last row from above, the cursor moves one column left. On the last row: right
  // from 6 lands on 8, right from 8 skips 9 and lands on 0, and down into column 7 lands on 6.
  if (Cell(Page, column, row).empty()) {
    if (keys & ibRight) column = (column + 1) % Columns;
    if (keys & ibLeft) column = (column + Columns - 1) % Columns;
    if (Cell(Page, column, row).empty()) column = (column + Columns - 1) % Columns;
  }
  if (column == Column && row == Row) return;
  GameSystem->PlaySystemSound(ssCursor);
  MoveCursor(column, row);
}

// --- the scene ----------------------------------------------------------------------------

TGmxNameScene::TGmxNameScene(TGmxSceneHost& host)
    : TGmxScene(host), FaceWindow(host), ViewWindow(host), InputWindow(host) {}

// Sets the caller's fields back to zero, so the caller has to set them after Reset.
void TGmxNameScene::Reset() {
  TGmxScene::Reset();
  Started = false;
  FaceWindow.Hide();
  ViewWindow.Hide();
  InputWindow.Hide();
  FaceSheet.FreeBuffer();
  HeroId = 0;
  Page = 0;
  ShowCurrentName = 0;
}

void TGmxNameScene::Start() {
  FaceSheet.FreeBuffer();
  if (const TGmxgPlayerItem* hero = GmxHero(HeroId)) {
    const std::string face = hero->GetFaceName();
    if (!face.empty()) LoadFaceCell(FaceSheet, face, hero->GetFaceIndex());
  }
  FHost.Screen().Clear();
  FHost.Present();
  Started = true;
  FaceWindow.Setup(32, 8, 64, 64, false);
  ViewWindow.Open();
  // The cursor starts at the top-left cell on each visit, while Page keeps the caller's value.
  InputWindow.Column = InputWindow.Row = 0;
  InputWindow.Open(Page);
  ViewWindow.SetName(ShowCurrentName ? HeroName(HeroId) : std::string());
  FadeIn(20);
}

void TGmxNameScene::Leave() {
  FadeOutAndReset(20);
  GameSystem->SceneNumber = scField;
}

void TGmxNameScene::Decide() {
  const int column = InputWindow.Column, row = InputWindow.Row;
  std::string name = ViewWindow.Name();
  // Confirming an empty name does not leave. It puts the hero's current name back into the box,
  // and a second confirm keeps that name.
  if (column == kConfirmColumn && row == kLastRow) {
    GameSystem->PlaySystemSound(ssDecide);
    if (name.empty()) {
      ViewWindow.SetName(HeroName(HeroId));
      return;
    }
    if (TGmxgPlayerItem* hero = GmxHero(HeroId)) hero->SetName(name);
    Leave();
  } else if (column == kPageColumn && row == kLastRow) {
    GameSystem->PlaySystemSound(ssDecide);
    Page = 1 - Page;
    InputWindow.SetPage(Page);
  } else if (name.size() > size_t(kMaxBytes - 2)) {
    GameSystem->PlaySystemSound(ssBuzzer);
  } else {
    GameSystem->PlaySystemSound(ssDecide);
    name += InputWindow.Cell(InputWindow.Page, column, row);
    ViewWindow.SetName(name);
    // At exactly 12 bytes no cell can be added, so the cursor jumps to "< OK >".
    if (name.size() == size_t(kMaxBytes)) InputWindow.MoveCursor(kConfirmColumn, kLastRow);
  }
}

// One character unit off the end rather than a fixed two bytes, so no half
// of a glyph or of a double-byte character is left behind.
void TGmxNameScene::CancelOne() {
  GameSystem->PlaySystemSound(ssCancel);
  std::string name = ViewWindow.Name();
  if (name.empty()) return;
  name.resize(name.size() - LastUnit(name));
  ViewWindow.SetName(name);
}

void TGmxNameScene::Update() {
  if (!Started) Start();
  FaceWindow.Update();
  ViewWindow.Update();
  InputWindow.Update();
  const uint32_t pressed = FHost.Input().Pressed;
  // If both keys are pressed in the same frame, decide takes precedence over cancel.
  if (pressed & ibDecide)
    Decide();
  else if (pressed & ibCancel)
    CancelOne();
}

void TGmxNameScene::Draw() {
  if (!Started) return;
  TNimbusBoard& screen = FHost.Screen();
  screen.FillRect(TRect{0, 0, screen.Width(), screen.Height()}, GameSystemGraphic().GetBackgroundColor());
  FaceWindow.Draw();
  ViewWindow.Draw();
  InputWindow.Draw();
  // The face is drawn 8 pixels inside the face window placed at (32, 8). A face that was never
  // loaded has zero width and is skipped.
  if (FaceSheet.Width() > 0) screen.DrawSheet(40, 16, FaceSheet, FaceSheet.GetBoundsRect());
}
