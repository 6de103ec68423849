/*
 * Draws framed menu windows and runs their cursor, scrolling and open and close animation, plus
 * the list windows the menu and battle scenes open. Each window keeps a pristine frame
 * (BackgroundCopy) and a composite (FrameSurface), which is what reaches the screen. It also keeps
 * Contents, a ring one row taller than the view that holds item text. Update moves the opening and
 * closing stages, the cursor and the scroll animation forward; Draw stretches the composite
 * vertically by the current stage. List windows gather entries from the party or a hero, show them
 * in two columns and keep a help window in step with the cursor; the skill window adds a header
 * and an SP window.
 */
#include "scenes/GameWindows.h"

#include <algorithm>
#include <cstdio>

#include "data/DataBaseObj.h"
#include "data/GmxConstants.h"
#include "data/LD_Battle.h"
#include "data/LD_Vocabulary.h"
#include "media/MultiInput.h"
#include "platform/CodePage.h"
#include "world/GR_SystemGraphic.h"
#include "world/LGD_PartyInfo.h"
#include "world/LGD_Player.h"
#include "world/LGD_System.h"
#include "world/Wired.h"

namespace {

enum : uint32_t { kDown = 1, kLeft = 2, kRight = 4, kUp = 8 };

void TakePalette(TNimbusSheet& sheet, const TNimbusSheet& from) {
  sheet.Palette = from.Palette;
  sheet.UpdatePalette();
}

void Erase(TNimbusSheet& sheet) { sheet.FillRect(sheet.GetBoundsRect(), 0); }

}  // namespace

// The text is capped at 31 characters by the fixed buffer.
std::string Format(const char* format, int a) {
  char text[32];
  std::snprintf(text, sizeof text, format, a);
  return text;
}

TGmxWindow::TGmxWindow(TGmxSceneHost& host) : FHost(host) {}

TRect TGmxWindow::GetItemRect(int index) const {
  const int columns = std::max(1, Columns);
  // Cells in frame coordinates, relative to the first visible row. Example: 2 columns of 160,
  // LeftMargin 8, index 5, TopRow 1 gives left 164 and top 24. The extra 8 pixels of width let the
  // cursor stand 4 pixels out on each side.
  const int left = (index % columns) * ColumnWidth + LeftMargin - 4;
  const int top = (index / columns - TopRow) * LineHeight + TopMargin;
  return TRect{left, top, left + ItemWidth + 8, top + ItemHeight};
}

TRect TGmxWindow::GetContentsItemRect(int index) const {
  const int columns = std::max(1, Columns);
  const int ring = std::max(1, VisibleRows + 1);
  const int left = (index % columns) * ColumnWidth + LeftMargin - 4;
  // Rows wrap around the ring of VisibleRows + 1 slots. Example: 3 visible rows give 4 slots, so
  // row 5 lives in slot 1.
  const int top = ((index / columns) % ring) * LineHeight + TopMargin;
  return TRect{left, top, left + ItemWidth + 8, top + ItemHeight};
}

void TGmxWindow::DrawItem(int, int, int) {}

void TGmxWindow::ClearContentsRow(int row) {
  for (int c = 0; c < Columns; ++c) Contents.FillRect(GetContentsItemRect(row * Columns + c), 0);
}

void TGmxWindow::DrawRow(int row) {
  for (int c = 0; c < Columns; ++c) {
    const int index = row * Columns + c;
    if (index >= ItemCount) continue;
    const TRect r = GetContentsItemRect(index);
    DrawItem(r.Left + 4, r.Top, index);
  }
}

void TGmxWindow::ScrollDown() {
  // The row entering at the bottom takes the ring slot of the row just leaving the top. Setting
  // the offset to -LineHeight shows the old view first, and Update then slides it.
  const int row = TopRow + VisibleRows;
  ClearContentsRow(row);
  DrawRow(row);
  ++TopRow;
  ScrollOffset = -LineHeight;
}

void TGmxWindow::ScrollUp() {
  // The row entering at the top reuses the slot of the row leaving the bottom, and the positive
  // offset slides the view down.
  const int row = TopRow - 1;
  ClearContentsRow(row);
  DrawRow(row);
  --TopRow;
  ScrollOffset = LineHeight;
}

void TGmxWindow::UpdateCursorKeys() {
  const uint32_t keys = FHost.Input().Repeat;
  if (Columns > 1) {
    // Down moves a whole row, but only from above the last row or while rows remain beyond the
    // view. The move is clamped to the last item. Example: 5 items in 2 columns, cursor at 2,
    // moves to 4.
    if (keys & kDown)
      if (CursorIndex < ItemCount - Columns || ItemCount > (TopRow + VisibleRows) * Columns)
        CursorIndex = std::min(CursorIndex + Columns, ItemCount - 1);
    if (keys & kUp)
      if (CursorIndex >= Columns) CursorIndex = std::max(CursorIndex - Columns, 0);
    if (keys & kRight) CursorIndex = std::min(CursorIndex + 1, ItemCount - 1);
    if (keys & kLeft) CursorIndex = std::max(CursorIndex - 1, 0);
  } else if (CustomKeys) {
    CustomCursorKeys();
  } else if (ItemCount >= 1) {
    // A list longer than its view stops at both ends, while a list that fits wraps around.
    if (ItemCount > VisibleRows) {
      if ((keys & kDown) && CursorIndex < ItemCount - 1) ++CursorIndex;
      if ((keys & kUp) && CursorIndex > 0) --CursorIndex;
    } else {
      if (keys & kDown) CursorIndex = CursorIndex >= ItemCount - 1 ? 0 : CursorIndex + 1;
      if (keys & kUp) CursorIndex = CursorIndex <= 0 ? ItemCount - 1 : CursorIndex - 1;
    }
  }
  // An empty list can push the index to -1, because min(CursorIndex + 1, ItemCount - 1) is -1 when
  // ItemCount is 0.
  if (CursorIndex < 0) CursorIndex = 0;
  const int columns = std::max(1, Columns);
  // A key moves the cursor at most one row, so scrolling one row is enough to bring it back into
  // view.
  if (CursorIndex / columns < TopRow)
    ScrollUp();
  else if (CursorIndex >= (TopRow + VisibleRows) * columns)
    ScrollDown();
}

void TGmxWindow::DrawScrolling() {
  FrameSurface.Draw(0, 0, BackgroundCopy, BackgroundCopy.GetBoundsRect());
  const int r = VisibleRows, h = LineHeight;
  // d is TopRow's slot in the ring and o is the y offset in Contents where the view starts,
  // including the scroll offset still left.
  int d = TopRow % std::max(1, r + 1);
  int o = ScrollOffset + d * h;
  if (o < 0) {
    // Sliding down onto the first slot of the ring: the band starts in the
    // ring's last slot, one turn further on.
    d += r + 1;
    o += (r + 1) * h;
  }
  // The first band runs from o to the ring's end, capped at the view height, and the second wraps
  // to the ring's start for the rest. Example: 3 rows of 16, TopRow 3 just after ScrollDown: o =
  // 32, so 32 pixels come from slots 2 and 3 (rows 2 and 3) and 16 from slot 0 (row 4).
  const int e = std::min(h * (r - d + 1) - ScrollOffset, h * r);
  if (e > 0) FrameSurface.Draw(0, TopMargin, Contents, Bounds(0, o + TopMargin, Width, e));
  if (o - h > 0) FrameSurface.Draw(0, TopMargin + std::max(e, 0), Contents, Bounds(0, TopMargin, Width, o - h));
}

void TGmxWindow::Refresh() {
  FrameSurface.Draw(0, 0, BackgroundCopy, BackgroundCopy.GetBoundsRect());
  Erase(Contents);
  // Cells past ItemCount still get DrawCursorItem, which puts the frame background back over any
  // stale cursor.
  for (int row = 0; row < VisibleRows; ++row)
    for (int c = 0; c < Columns; ++c) {
      const int index = (TopRow + row) * Columns + c;
      if (index < ItemCount) {
        const TRect r = GetContentsItemRect(index);
        DrawItem(r.Left + 4, r.Top, index);
      }
      DrawCursorItem(index, false);
    }
}

void TGmxWindow::Hide() {
  SetCursorShown(false);
  OpeningStage = 0;
  ClosingStage = 0;
  FrameSurface.FreeBuffer();
  BackgroundCopy.FreeBuffer();
  Contents.FreeBuffer();
  BackgroundLayer.FreeBuffer();
}

bool TGmxWindow::Close() {
  // Refresh removes the cursor before the window starts shrinking. The answer is false in every
  // case.
  if (IsVisible()) {
    Refresh();
    SetCursorShown(false);
    OpeningStage = 0;
    ClosingStage = 1;
  }
  return false;
}

void TGmxWindow::Update() {
  ++FrameCounter;
  // Closing runs before opening. A window reopened partway through its close waits until the close
  // ends and then opens.
  if (ClosingStage >= 1 && ClosingStage <= 8)
    ++ClosingStage;
  else if (OpeningStage >= 1 && OpeningStage <= 7)
    ++OpeningStage;
  if (ClosingStage >= 8) {
    // A window reopened while closing (OpeningStage set again) is not hidden when the close ends.
    if (OpeningStage == 0) Hide();
    ClosingStage = 0;
  }
  if (!IsOpenIdle() || !CursorShown) return;
  // The cursor is frozen while a scroll slides, so its cell cannot move under the animation.
  if (ScrollOffset == 0) {
    if (InputActive) {
      const int old = CursorIndex;
      UpdateCursorKeys();
      if (CursorIndex != old) {
        GameSystem->PlaySystemSound(ssCursor);
        DrawCursorItem(old, false);
        BlinkCounter = 0;
      }
    }
    // The cursor is redrawn every 10 frames. DrawCursorItem picks the blink phase from the
    // counter.
    if (BlinkCounter % 10 == 0) DrawCursorItem(CursorIndex, true);
    ++BlinkCounter;
  } else {
    // The offset moves 4 pixels a frame toward 0, so a 16-pixel row slides in over 4 frames.
    ScrollOffset += ScrollOffset > 0 ? -std::min(4, ScrollOffset) : std::min(4, -ScrollOffset);
    if (ScrollOffset == 0) {
      DrawScrolling();
      BlinkCounter = 0;
      DrawCursorItem(CursorIndex, false);
    }
  }
}

TRect TGmxWindow::DrawnRect() const {
  int inset;
  // The inset is taken from the top and the bottom, so the window grows from and shrinks to its
  // middle row. A closed window has a full inset and a zero height.
  if (ClosingStage >= 8 || (OpeningStage == 0 && ClosingStage == 0))
    inset = Height / 2;
  else if (ClosingStage >= 1)
    inset = int(Height * (ClosingStage / 7.0) * 0.5);
  else
    inset = int(Height * (1 - (OpeningStage - 1) / 7.0) * 0.5);
  return TRect{X, Y + inset, X + Width, Y + Height - inset};
}

void TGmxWindow::Draw() {
  if (!IsVisible()) return;
  if (ScrollOffset != 0) DrawScrolling();
  const TRect rect = DrawnRect();
  TNimbusBoard& screen = FHost.Screen();
  if (rect.Height() > 0) {
    if (NoBackground == 0 && FTranslucent)
      screen.DrawSheetStretched(rect, BackgroundLayer, BackgroundLayer.GetBoundsRect());
    screen.DrawSheetStretched(rect, FrameSurface, FrameSurface.GetBoundsRect());
  }
  // The scroll arrows show for 20 frames and hide for 20. Down shows while items lie below the
  // view.
  if ((FrameCounter / 20) % 2 == 0) {
    TGmxSystemGraphic& graphic = GameSystemGraphic();
    if (TopRow > 0) graphic.DrawArrowUp(screen, X + Width / 2 - 8, Y);
    if ((TopRow + VisibleRows) * Columns < ItemCount) graphic.DrawArrowDown(screen, X + Width / 2 - 8, Y + Height - 8);
  }
}

void TGmxWindow::DrawText(int x, int y, bool immediate, int colour, std::string_view text) {
  GameSystemGraphic().DrawText(Contents, x, y, text, colour);
  // Contents lines up with the frame only while TopRow is 0. In that case the strip of 6 pixels
  // per byte by 13 rows is copied through at once.
  if (immediate && TopRow == 0)
    FrameSurface.Draw(x, y + 2, Contents, Bounds(x, y + 2, 6 * int(text.size()) + 1, 13));
}

void TGmxWindow::Setup(int x, int y, int width, int height, bool animated) {
  X = x;
  Y = y;
  Width = width;
  Height = height;
  LineHeight = 16;
  TopMargin = 8;
  ItemHeight = 16;
  const int scene = GameSystem->SceneNumber;
  // Battles with SmallWindows use tighter rows. Example: a 68-pixel list has (68 - 16) / 15 = 3
  // visible rows.
  if (scene == scBattle && DbBattle->SmallWindows) {
    LineHeight = 15;
    TopMargin = 3;
    ItemHeight = 14;
  }
  // Columns must be set before Setup, because the column width is derived from it here.
  ColumnWidth = width / std::max(1, Columns);
  VisibleRows = (height - 16) / LineHeight;
  LeftMargin = 8;
  ItemWidth = ColumnWidth - 16;
  ItemCount = VisibleRows;
  CursorIndex = 0;
  TopRow = 0;
  ScrollOffset = 0;
  CursorShown = false;
  InputActive = false;
  BlinkCounter = 0;
  FrameCounter = 0;
  TextX = 8;
  TextLineStep = 16;
  NoBackground = GameSystem->MessageTransparent;

  const int w = std::max(0, width), h = std::max(0, height);
  TGmxSystemGraphic& graphic = GameSystemGraphic();
  FrameSurface.SetSize(w, h);
  FrameSurface.Transparent = true;
  Erase(FrameSurface);
  TakePalette(FrameSurface, graphic.System);
  BackgroundLayer.SetSize(w, h);
  Erase(BackgroundLayer);
  TakePalette(BackgroundLayer, graphic.System);
  BackgroundLayer.Opacity = 255;
  // Contents is one LineHeight taller than the window, which gives the spare ring slot scrolling
  // needs.
  Contents.SetSize(w, h > 0 ? h + LineHeight : 0);
  Contents.Transparent = true;
  TakePalette(Contents, graphic.System);

  // Translucent windows draw the border on FrameSurface and the fill on a separate layer at
  // opacity 160. Draw puts that layer below the frame.
  FTranslucent = DbBattle->TranslucentWindows && (scene == scField || scene == scBattle);
  if (FTranslucent) {
    graphic.DrawWindowBorder(FrameSurface, 0, 0, w, h);
    graphic.DrawWindowBackground(BackgroundLayer, 0, 0, w, h);
    BackgroundLayer.Opacity = 160;
  } else {
    graphic.DrawWindow(FrameSurface, 0, 0, w, h);
  }
  BackgroundCopy.SetSize(w, h);
  // FrameSurface is transparent: copy index 0 as well.
  for (int row = 0; row < h; ++row) std::copy_n(FrameSurface.ScanLine(row), w, BackgroundCopy.ScanLine(row));
  TakePalette(BackgroundCopy, graphic.System);
  Erase(Contents);
  // An unanimated window starts at stage 8, which is fully open.
  OpeningStage = animated ? 1 : 8;
  // A close requested in this same frame is cancelled by opening again.
  if (ClosingStage == 1) ClosingStage = 0;
}

void TGmxWindow::SetupAndRefresh(int x, int y, int width, int height, bool animated) {
  Setup(x, y, width, height, animated);
  Refresh();
}

void TGmxWindow::DrawCursorItem(int index, bool withCursor) {
  if (!IsVisible()) return;
  const TRect r = GetItemRect(index);
  // The cell is first restored from the pristine frame. This erases the old cursor before the
  // cursor and the text are put back.
  FrameSurface.Draw(r.Left, r.Top, BackgroundCopy, r);
  if (CursorShown && withCursor)
    GameSystemGraphic().DrawCursor(FrameSurface, r, InputActive ? (BlinkCounter / 10) % 2 : 1);
  FrameSurface.Draw(r.Left, r.Top, Contents, GetContentsItemRect(index));
}

void TGmxWindow::SetCursor(int index) {
  DrawCursorItem(CursorIndex, false);
  // On an empty list the index lands on 0: min gives -1 and max lifts it to 0.
  CursorIndex = std::max(0, std::min(index, ItemCount - 1));
  const int columns = std::max(1, Columns);
  const int row = CursorIndex / columns;
  // A cursor above the view becomes the top row. A cursor below the view becomes the bottom row.
  if (row < TopRow)
    SetTopRow(row);
  else if (row >= TopRow + VisibleRows)
    SetTopRow(row - VisibleRows + 1);
}

void TGmxWindow::SetTopRow(int row) {
  TopRow = row;
  Refresh();
}

void TGmxWindow::SetCursorShown(bool on) {
  CursorShown = on;
  // A hidden cursor also stops taking input.
  if (!on) InputActive = false;
  BlinkCounter = 0;
  DrawCursorItem(CursorIndex, true);
}

void TGmxWindow::SetInputActive(bool on) {
  InputActive = on;
  // Taking input always shows the cursor.
  if (on) CursorShown = true;
  BlinkCounter = 0;
  DrawCursorItem(CursorIndex, true);
}

// --- gold ---------------------------------------------------------------------------

void TGmxGoldWindow::Refresh() {
  TGmxWindow::Refresh();
  // The amounts are drawn only when the window is fully open and idle. Update refreshes again when
  // that state changes.
  if (!IsOpenIdle()) return;
  const std::string currency = DbVocabulary->Term(95);
  const int length = int(currency.size());
  // At 6 pixels a character, the six-digit amount ends exactly where the currency word begins.
  DrawText(Width - 6 * length - 44, 8, true, 0, Format("%6d", GamePartyInfo->Gold));
  DrawText(Width - 6 * length - 8, 8, true, 1, currency);
}

void TGmxGoldWindow::Update() {
  TGmxWindow::Update();
  const bool now = IsOpenIdle();
  if (now != FWasOpenIdle) Refresh();
  FWasOpenIdle = now;
}

// --- help ------------------------------------------------------------------------------

void TGmxHelpWindow::Refresh() {
  TGmxWindow::Refresh();
  DrawText(8, 8, true, 0, FText);
}

void TGmxHelpWindow::Hide() {
  TGmxWindow::Hide();
  FText.clear();
}

void TGmxHelpWindow::SetText(std::string_view text) {
  std::string narrow;
  narrow.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    const uint8_t b = uint8_t(text[i]);
    // A double-byte character is copied whole, so a trailing byte equal to a space is never
    // replaced.
    if (plat::IsLeadByte(b) && i + 1 < text.size()) {
      narrow += text.substr(i, 2);
      ++i;
    } else {
      narrow += b == ' ' ? '\x01' : char(b);
    }
  }
  // Redrawing only on change matters because the list windows call this on every frame.
  if (narrow != FText) {
    FText = std::move(narrow);
    Refresh();
  }
}

// --- item and skill lists ------------------------------------------------------------

namespace {
// Where the battle puts the item and skill lists.
void BattleListPlace(int& y, int& height) {
  // Layout 2 puts the list at y 64 and any other layout at 160. SmallWindows moves it down 12 and
  // shortens it to 68.
  y = DbBattle->Layout == 2 ? 64 : 160;
  height = 80;
  if (DbBattle->SmallWindows) {
    y += 12;
    height = 68;
  }
}

// --- the party's lists ----------------------------------------------------------------

// Hero 0: the party's inventory; else the hero's battle items.
std::vector<TGmxListEntry> PartyItems(int heroId) {
  std::vector<TGmxListEntry> out;
  TGmxgPartyInfo& info = PartyInfo();
  const auto add = [&out](int32_t id, int32_t count, bool usable) {
    // An item id of 0 or an unknown id gives an entry with an empty name and an empty description.
    const TGmxItemItem* item = DbItem && id > 0 ? DbItem->Find(id) : nullptr;
    out.push_back({id, item ? item->Name : std::string(), count, usable, item ? item->Description : std::string()});
  };
  if (heroId == 0) {
    for (int32_t i = 0; i < info.ItemCount; ++i) {
      const int32_t id = info.GetItemIdAt(i);
      add(id, info.GetItemCountAt(i), info.IsItemUsable(id));
    }
    return out;
  }
  TGmxgPlayerItem* hero = GmxHero(heroId);
  if (!hero) return out;
  for (int32_t i = 0; i < hero->BattleItemCount(); ++i) {
    const int32_t id = hero->GetBattleItemId(i);
    add(id, hero->GetBattleItemCount(i), hero->CanUseItem(id));
  }
  return out;
}

// The hero's skills, costs worked out.
// The skill kind a battle command lists: its subset (4 and up) for a
// command of kind 2, by its place among those commands; -1 for all skills.
int SubsetKind(int battleCommandId) {
  if (!DbBattle) return -1;
  const TGmxBattleCMDItem* command = DbBattle->Commands.Find(battleCommandId);
  if (!command || command->Kind != 2) return -1;
  int position = 0;
  for (int32_t i = 0; i < DbBattle->Commands.Count(); ++i) {
    const TGmxBattleCMDItem* c = DbBattle->Commands.Items(i);
    // Commands are matched by pointer, so only kind-2 commands before this one are counted.
    // Example: the third kind-2 command gives 6.
    if (c == command) break;
    if (c->Kind == 2) ++position;
  }
  return 4 + position;
}

std::vector<TGmxListEntry> HeroSkills(int heroId, int kind) {
  std::vector<TGmxListEntry> out;
  TGmxgPlayerItem* hero = GmxHero(heroId);
  if (!hero) return out;
  for (int32_t id : hero->GetSkills()) {
    const TGmxSkillItem* skill = DbSkill && id > 0 ? DbSkill->Find(id) : nullptr;
    // Unknown skills are left out. With kind 0 or above, skills of any other kind are left out
    // too.
    if (!skill || (kind >= 0 && skill->Kind != kind)) continue;
    out.push_back({id, skill->Name, hero->GetSkillMpCost(*skill), hero->CanUseSkill(id), skill->Description});
  }
  return out;
}

// What the skill list shows of the hero above it.
struct THeroHeader {
  std::string Name, Condition;
  int ConditionColour = 0, Level = 0, Hp = 0, MaxHp = 0, Sp = 0, MaxSp = 0, HpColour = 0, SpColour = 0;
};

THeroHeader HeroHeader(int heroId) {
  THeroHeader h;
  const TGmxgPlayerItem* hero = GmxHero(heroId);
  if (!hero) return h;
  h.Name = hero->GetName();
  h.Condition = hero->GetConditionName();
  h.ConditionColour = hero->GetConditionColor();
  h.Level = hero->GetLevel();
  h.Hp = hero->Hp;
  h.MaxHp = hero->GetMaxHp();
  h.Sp = hero->Mp;
  h.MaxSp = hero->GetMaxMp();
  h.HpColour = hero->GetHpColor();
  h.SpColour = hero->GetMpColor();
  return h;
}
}  // namespace

TGmxListWindow::TGmxListWindow(TGmxSceneHost& host, const char* valueFormat)
    : TGmxWindow(host), HelpWindow(host), FValueFormat(valueFormat) {
  Columns = 2;
}

void TGmxListWindow::ShowEntries(std::vector<TGmxListEntry> entries) {
  FEntries = std::move(entries);
  ItemCount = int(FEntries.size());
  // Even an empty list takes input: its cursor stands on the first cell.
  SetInputActive(true);
  Refresh();
  DrawCursorItem(CursorIndex, true);
  RefreshHelp();
}

void TGmxListWindow::DrawItem(int x, int y, int index) {
  if (index < 0 || index >= int(FEntries.size()) || index >= ItemCount) return;
  const TGmxListEntry& e = FEntries[index];
  // Unusable entries take colour 3. The value column starts 120 pixels to the right of the name.
  const int colour = e.Usable ? 0 : 3;
  DrawText(x, y, false, colour, e.Name);
  DrawText(x + 120, y, false, colour, Format(FValueFormat, e.Value));
}

void TGmxListWindow::Update() {
  TGmxWindow::Update();
  RefreshHelp();
}

void TGmxListWindow::RefreshHelp() {
  const bool inside = CursorIndex >= 0 && CursorIndex < int(FEntries.size()) && CursorIndex < ItemCount;
  // The help text is empty for a cursor past the entries or an entry id of 0 or less.
  HelpWindow.SetText(inside && FEntries[CursorIndex].Id > 0 ? FEntries[CursorIndex].Description : std::string());
}

void TGmxListWindow::Draw() {
  TGmxWindow::Draw();
  HelpWindow.Draw();
}

void TGmxListWindow::Hide() {
  TGmxWindow::Hide();
  HelpWindow.Hide();
}

int TGmxListWindow::SelectedId() const {
  return CursorIndex >= 0 && CursorIndex < int(FEntries.size()) ? FEntries[CursorIndex].Id : 0;
}

bool TGmxListWindow::SelectedUsable() const {
  return CursorIndex >= 0 && CursorIndex < int(FEntries.size()) && FEntries[CursorIndex].Usable;
}

// --- item list ---------------------------------------------------------------------------

TGmxItemWindow::TGmxItemWindow(TGmxSceneHost& host) : TGmxListWindow(host, ": %2d") {}

void TGmxItemWindow::PlaceInBattle(int& y, int& height) const { BattleListPlace(y, height); }

void TGmxItemWindow::Open(int heroId) {
  // Columns is reset before Setup, which derives the column width from it.
  Columns = 2;
  HelpWindow.Setup(0, 0, 320, 32, false);
  // In the menu the list fills the screen below the 32-pixel help window.
  std::vector<TGmxListEntry> entries = PartyItems(heroId);
  if (GameSystem->SceneNumber == scMenu) {
    Setup(0, 32, 320, 208, false);
  } else {
    int y, height;
    PlaceInBattle(y, height);
    Setup(0, y, 320, height, false);
  }
  ShowEntries(std::move(entries));
}

// --- skill list --------------------------------------------------------------------------

TGmxSkillWindow::TGmxSkillWindow(TGmxSceneHost& host)
    : TGmxListWindow(host, "-%3d"), HeaderWindow(host), SpWindow(host) {}

void TGmxSkillWindow::Open(int heroId, int battleCommandId) {
  Columns = 2;
  HelpWindow.Setup(0, 0, 320, 32, false);
  const int scene = GameSystem->SceneNumber;
  std::vector<TGmxListEntry> entries = HeroSkills(heroId, scene == scBattle ? SubsetKind(battleCommandId) : -1);
  const THeroHeader hero = HeroHeader(heroId);
  // The SP window appears only in battle layout 0. Its text goes straight to the frame, because
  // TopRow is 0 right after Setup.
  FSpShown = scene == scBattle && DbBattle->Layout == 0;
  if (FSpShown) {
    const bool small = DbBattle->SmallWindows != 0;
    if (small)
      SpWindow.Setup(260, 154, 60, 20, false);
    else
      SpWindow.Setup(260, 136, 60, 32, false);
    char text[32];
    std::snprintf(text, sizeof text, "%3d/%3d", hero.Sp, hero.MaxSp);
    SpWindow.DrawText(8, small ? 2 : 8, true, 0, text);
  }
  // In the menu the header takes rows 32 to 63 and the list the rest, from 64 to 239.
  if (scene == scMenu) {
    HeaderWindow.Setup(0, 32, 320, 32, false);
    HeaderWindow.DrawText(8, 8, true, 0, hero.Name);
    HeaderWindow.DrawText(88, 8, true, 1, DbVocabulary->Term(128));
    HeaderWindow.DrawText(100, 8, true, 0, Format("%2d", hero.Level));
    HeaderWindow.DrawText(132, 8, true, hero.ConditionColour, hero.Condition);
    HeaderWindow.DrawText(186, 8, true, 1, DbVocabulary->Term(129));
    HeaderWindow.DrawText(258, 8, true, 1, DbVocabulary->Term(130));
    HeaderWindow.DrawText(198, 8, true, hero.HpColour, Format("%4d", hero.Hp));
    HeaderWindow.DrawText(270, 8, true, hero.SpColour, Format("%3d", hero.Sp));
    HeaderWindow.DrawText(222, 8, true, 0, Format("/%4d", hero.MaxHp));
    HeaderWindow.DrawText(288, 8, true, 0, Format("/%3d", hero.MaxSp));
    Setup(0, 64, 320, 176, false);
  } else {
    int y, height;
    BattleListPlace(y, height);
    Setup(0, y, 320, height, false);
  }
  ShowEntries(std::move(entries));
}

void TGmxSkillWindow::ReturnTo(int skillId, int topRow) {
  for (size_t i = 0; i < FEntries.size(); ++i)
    if (FEntries[i].Id == skillId) {
      // The top row is set before the cursor, so a cursor already in view keeps the restored
      // scroll. A skill no longer listed leaves the window as it is.
      SetTopRow(topRow);
      SetCursor(static_cast<int>(i));
      RefreshHelp();
      return;
    }
}

void TGmxSkillWindow::Draw() {
  TGmxListWindow::Draw();
  HeaderWindow.Draw();
  // The scene and layout are checked again on every draw, so the SP window drops out if either has
  // changed since Open.
  if (FSpShown && GameSystem->SceneNumber == scBattle && DbBattle->Layout == 0) SpWindow.Draw();
}

void TGmxSkillWindow::Hide() {
  TGmxListWindow::Hide();
  HeaderWindow.Hide();
  SpWindow.Hide();
}
