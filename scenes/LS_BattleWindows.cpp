/*
 * Draws and steers the battle's windows: the party's status rows with their time gauges, the list
 * of living monsters with a line of their conditions, a hero's command list, and a four-line
 * message box. The status window takes its geometry from the scene's Layout and Small values in
 * Place and paints its rows at once. Draw then repaints those rows every eighth frame in layouts 0
 * and 1, and lays gauges, faces and numbers over them. Only a status window built to drive gauges
 * advances them through the scene on Update. The monster window keeps the troop indices of
 * present, living monsters in List, so its cursor row maps to a troop slot through SelectedIndex.
 * The command window hands input to the scene while it sits open during the hero command phase.
 */
#include "scenes/LS_BattleWindows.h"

#include "scenes/LS_Battle.h"

#include <algorithm>
#include <cmath>

#include "data/DataBaseObj.h"
#include "data/GmxConstants.h"
#include "data/LD_Battle.h"
#include "data/LD_Ground.h"
#include "data/LD_Skill.h"
#include "data/LD_Vocabulary.h"
#include "data/RuntimeData.h"
#include "media/Chorus.h"
#include "media/MultiInput.h"
#include "platform/Keys.h"
#include "platform/SysUtils.h"
#include "scenes/GameMain.h"
#include "script/LGD_Scripter.h"
#include "script/ScriptCommands.h"
#include "data/LD_Animation.h"
#include "data/LD_Skill.h"
#include "world/GR_Animation.h"
#include "world/GR_SystemGraphic.h"
#include "world/LGD_Monster.h"
#include "world/LGD_PartyInfo.h"
#include "world/LGD_Player.h"
#include "world/LGD_Screen.h"
#include "world/LGD_System.h"

using namespace battle;

// --- status window ----------------------------------------------------------------------

TGmxBattleStatusWindow::TGmxBattleStatusWindow(TGmxSceneHost& host, TGmxBattleScene& scene, bool drivesGauges)
    : TGmxWindow(host), FScene(scene), FDrivesGauges(drivesGauges) {
  // Only the party's window steps between ready heroes; the ally target
  // window must reach every member, a fallen one to be revived included.
  CustomKeys = drivesGauges;
}

void TGmxBattleStatusWindow::Place() {
  const int layout = FScene.Layout();
  const bool small = FScene.Small();
  const int y = small ? 172 : 160, h = small ? 68 : 80;
  // Layout 0 starts at x 104 because the monster window fills x 0 to 104 beside it in that layout.
  if (layout == 0)
    Setup(104, y, 216, h, false);
  else
    Setup(76, y, 244, h, false);
  CustomKeys = FDrivesGauges;
  if (small) {
    TextX = 2;
    TextLineStep = 15;
  }
  // Every member gets a visible row, so the list never scrolls; the max keeps a negative party
  // size from becoming a negative count.
  VisibleRows = ItemCount = std::max(PartySize(), 0);
  // On screen at once: left to the periodic redraw, the rows stayed blank up to 8 frames.
  ShowRows();
}

void TGmxBattleStatusWindow::ShowRows() {
  // The contents are cleared to colour 0 first, so names and numbers from the previous paint do
  // not show through shorter text.
  Contents.FillRect(Contents.GetBoundsRect(), 0);
  DrawRows();
  for (int i = 0; i < ItemCount; ++i) DrawCursorItem(i, i == CursorIndex);
}

void TGmxBattleStatusWindow::DrawRows() {
  const int layout = FScene.Layout();
  // In the small layout, rows are 15 pixels apart from y 2, otherwise 16 apart from y 8; the third
  // hero (k 2) lands at y 32 small and y 40 large.
  const int step = FScene.Small() ? 15 : 16, top = FScene.Small() ? 2 : 8;
  for (int k = 0; k < PartySize(); ++k) {
    TGmxgPlayerItem* h = Hero(k);
    if (!h) continue;
    const int y = k * step + top;
    DrawText(8, y, false, 0, h->GetName());
    DrawText(84, y, false, h->GetConditionColor(), h->GetConditionName());
    // Layouts above 0 show HP as current/max plus MP with their labels; layout 0 has room only for
    // current HP.
    if (layout > 0) {
      DrawText(140, y, false, 1, DbVocabulary->Term(129));
      DrawText(206, y, false, 1, DbVocabulary->Term(130));
      DrawText(152, y, false, h->GetHpColor(), Format("%4d", h->Hp));
      DrawText(176, y, false, 0, Format("/%4d", h->GetMaxHp()));
      DrawText(218, y, false, h->GetMpColor(), Format("%3d", h->Mp));
    } else {
      DrawText(140, y, false, h->GetHpColor(), Format("%4d", h->Hp));
    }
  }
}

int TGmxBattleStatusWindow::FirstAutoHero() const {
  for (int s = 0; s < 4; ++s) {
    // Ready slots are checked in order 0 to 3, and the hero index found there is returned rather
    // than the slot number.
    TGmxgPlayerItem* h = Hero(FScene.GetReadyHero(s));
    if (h && h->CanAct() && ActsByItself(*h)) return FScene.GetReadyHero(s);
  }
  return -1;
}

void TGmxBattleStatusWindow::CustomCursorKeys() {
  const uint32_t keys = FHost.Input().Repeat;
  const int n = PartySize();
  if (n <= 0) return;
  int step = 0;
  if (keys & ibDown) step = 1;
  // When both keys repeat, up wins.
  if (keys & ibUp) step = -1;
  if (step == 0) return;
  for (int i = 1; i <= n; ++i) {
    // The double modulo wraps negative steps, so with 3 members, CursorIndex 0 and step -1 the
    // first candidate is (-1 % 3 + 3) % 3 = 2. At i == n the cursor's own row is tested last, and
    // it stays put if no hero has a full gauge.
    const int k = ((CursorIndex + step * i) % n + n) % n;
    if (TGmxgPlayerItem* h = Hero(k); h && h->Gauge >= BattleGaugeMax) {
      CursorIndex = k;
      return;
    }
  }
}

void TGmxBattleStatusWindow::Update() {
  TGmxWindow::Update();
  // Only the window built with drivesGauges advances the scene's gauges, so the scene's two status
  // windows never step them twice in one frame.
  if (FDrivesGauges) FScene.UpdateGauges();
}

void TGmxBattleStatusWindow::HighlightHero() {
  // With no hero to flash, LastHighlighted resets to -1, so the next hero put under the cursor
  // flashes on its first frame.
  TGmxgPlayerItem* h = FScene.Layout() > 0 && IsVisible() && InputActive ? Hero(CursorIndex) : nullptr;
  if (!h) {
    LastHighlighted = -1;
    return;
  }
  // A hero newly under the cursor flashes at once, then every half second.
  if (CursorIndex != LastHighlighted || FrameCounter % 30 == 0) h->StartFlash(31, 31, 31, 24, 16);
  LastHighlighted = CursorIndex;
}

void TGmxBattleStatusWindow::Draw() {
  if (!IsVisible()) return;
  const int layout = FScene.Layout();
  // Layouts 0 and 1 repaint the rows every 8 frames to pick up changed HP and conditions, and the
  // row count grows if the party grew meanwhile.
  if ((layout == 0 || layout == 1) && FrameCounter % 8 == 0) {
    if (ItemCount < PartySize()) VisibleRows = ItemCount = PartySize();
    ShowRows();
  }
  if (ScrollOffset != 0) DrawScrolling();
  const int g = FScene.Small() ? 15 : 16, d = FScene.Small() ? 2 : 8;
  TNimbusBoard& screen = FHost.Screen();
  TGmxSystemGraphic& graphic = GameSystemGraphic();
  const TRect rect = DrawnRect();
  const bool translucent = DbBattle->TranslucentWindows != 0;
  // In translucent layout 1 the gauges go between background and frame; otherwise layout 1 draws
  // its time gauge over everything further down.
  if (layout <= 1 && rect.Height() > 0) {
    screen.DrawSheetStretched(rect, BackgroundLayer, BackgroundLayer.GetBoundsRect());
    if (layout == 1 && translucent)
      for (int k = 0; k < PartySize(); ++k)
        if (TGmxgPlayerItem* h = Hero(k))
          graphic.DrawGauge(screen, X + 212, Y + d + k * g, h->Gauge / (BattleGaugeMax / 25), 2);
    screen.DrawSheetStretched(rect, FrameSurface, FrameSurface.GetBoundsRect());
  }
  for (int k = 0; k < PartySize(); ++k) {
    TGmxgPlayerItem* h = Hero(k);
    if (!h) continue;
    // The clamp caps the value at 25 because truncating BattleGaugeMax / 25 can make a full gauge
    // divide out above 25.
    const int gauge = std::clamp(h->Gauge / (BattleGaugeMax / 25), 0, 25);
    if (layout == 0) {
      graphic.DrawGauge(screen, X + 176, Y + d + k * g, gauge, 2);
    } else if (layout == 1) {
      if (!translucent) graphic.DrawTimeGauge(screen, X + 212, Y + d + k * g, gauge, 2);
    } else {
      // Layouts above 1 give each hero an 80-pixel column with a face, then HP, MP and time gauges
      // on rows g, 2g and 3g below the top.
      const int c = X + 80 * k;
      PartyInfo().DrawFace(screen, k, c, Y + d + g);
      const int maxHp = h->GetMaxHp(), maxSp = h->GetMaxMp();
      // A maximum of 0 yields an empty gauge instead of a division by zero; 50 of 200 HP gives 50
      // * 25 / 200 = 6.
      graphic.DrawGauge(screen, c + 48, Y + d + g, maxHp > 0 ? h->Hp * 25 / maxHp : 0, 0);
      const int hp = h->Hp;
      // Numbers are right-aligned by moving left 8 pixels per extra digit: 250 HP starts at c + 48
      // and 7 HP at c + 64.
      graphic.DrawNumber(screen, c + (hp >= 1000 ? 40 : hp >= 100 ? 48 : hp >= 10 ? 56 : 64), Y + d + g, hp);
      graphic.DrawGauge(screen, c + 48, Y + d + 2 * g, maxSp > 0 ? h->Mp * 25 / maxSp : 0, 1);
      const int sp = h->Mp;
      graphic.DrawNumber(screen, c + (sp >= 100 ? 48 : sp >= 10 ? 56 : 64), Y + d + 2 * g, sp);
      graphic.DrawGauge(screen, c + 48, Y + d + 3 * g, gauge, 2);
    }
  }
  // The scroll arrows blink, shown for 20 frames and then hidden for 20.
  if ((FrameCounter / 20) % 2 == 0) {
    if (TopRow > 0) graphic.DrawArrowUp(screen, X + Width / 2 - 8, Y);
    if (TopRow + VisibleRows < ItemCount) graphic.DrawArrowDown(screen, X + Width / 2 - 8, Y + Height - 8);
  }
  if (InputActive && CursorIndex >= 0 && CursorIndex < PartySize())
    if (TGmxgPlayerItem* h = Hero(CursorIndex)) graphic.DrawHeroCursor(screen, h->X, h->Y - 40, FrameCounter);
}

// --- monster window -----------------------------------------------------------------------

TGmxBattleMonsterWindow::TGmxBattleMonsterWindow(TGmxSceneHost& host) : TGmxWindow(host), StatesLine(host) {}

void TGmxBattleMonsterWindow::BuildList() {
  List.clear();
  for (int i = 0; i < TroopSize(); ++i) {
    TGmxgMonsterItem* m = Monster(i);
    // Conditions are sorted here so TopConditions is ready for HasConditions and DrawStates while
    // this entry is listed.
    if (m && m->Present && m->Hp > 0) {
      m->SortConditions();
      List.push_back(i);
    }
  }
  ItemCount = static_cast<int>(List.size());
}

void TGmxBattleMonsterWindow::RefreshList() {
  // A hidden list is built afresh by Place when it is shown again.
  if (InputActive || !IsVisible()) return;
  BuildList();
  Refresh();
}

void TGmxBattleMonsterWindow::Place() {
  const bool small = BattleScene && BattleScene->Small();
  StatesLine.Setup(0, 0, 320, 32, false);
  if (BattleScene && BattleScene->Layout() == 0)
    Setup(0, small ? 172 : 160, 104, small ? 68 : 80, false);
  else
    Setup(0, 256, 32, 80, false);
  BuildList();
  // Input becomes active right away, so RefreshList leaves the list alone until the selection
  // ends.
  SetInputActive(true);
  Refresh();
}

int TGmxBattleMonsterWindow::SelectedIndex() const {
  if (CursorIndex < 0 || CursorIndex >= static_cast<int>(List.size())) return -1;
  return List[static_cast<size_t>(CursorIndex)];
}

bool TGmxBattleMonsterWindow::HasConditions() const {
  TGmxgMonsterItem* m = Monster(SelectedIndex());
  if (!m) return false;
  for (int32_t c : m->TopConditions)
    if (c >= 1) return true;
  return false;
}

void TGmxBattleMonsterWindow::DrawItem(int x, int y, int index) {
  if (index < 0 || index >= static_cast<int>(List.size())) return;
  if (TGmxgMonsterItem* m = Monster(List[static_cast<size_t>(index)])) DrawText(x, y, false, 0, m->GetName());
}

void TGmxBattleMonsterWindow::Hide() {
  TGmxWindow::Hide();
  StatesLine.Hide();
}

void TGmxBattleMonsterWindow::DrawStates() {
  TGmxgMonsterItem* m = Monster(SelectedIndex());
  if (!m || !DbStatus || !StatesLine.IsVisible()) return;
  StatesLine.Refresh();
  bool any = false;
  // Each of the five slots is 54 pixels wide from x 8, so slot 3 starts at 170. An empty id leaves
  // its slot blank instead of shifting later ones, and the line is drawn only if some slot has
  // text.
  for (int i = 0; i < 5; ++i) {
    const int32_t id = m->TopConditions[static_cast<size_t>(i)];
    if (id <= 0) continue;
    const TGmxStatusItem& c = DbStatus->GetById(id);
    StatesLine.DrawText(54 * i + 8, 8, true, c.Color, c.Name);
    any = true;
  }
  if (any) StatesLine.Draw();
}

// --- hero command window --------------------------------------------------------------------

void TGmxCommandWindow2::DrawItem(int x, int y, int index) {
  // The last row is always vocabulary term 119; the rows above it map to the hero's battle
  // commands by index.
  if (index >= ItemCount - 1) {
    DrawText(x, y, false, 0, DbVocabulary->Term(119));
    return;
  }
  TGmxgPlayerItem* h = GmxHero(HeroId);
  if (!h || !DbBattle) return;
  const int32_t id = h->GetBattleCommand(index);
  if (id < 1) return;
  const TGmxBattleCMDItem& c = DbBattle->Commands.GetById(id);
  // A kind 5 command is drawn in colour 3 while the scene's CanEscapeCommand is false.
  DrawText(x, y, false, c.Kind == 5 && !FScene.CanEscapeCommand() ? 3 : 0, c.Name);
}

void TGmxCommandWindow2::Update() {
  TGmxWindow::Update();
  // The scene reads command input only while this window is open and idle during the hero command
  // phase.
  if (IsOpenIdle() && FScene.CommandPhase == TGmxBattleScene::phHeroCommand) FScene.HeroCommandInput();
}

// --- message window -----------------------------------------------------------------------------

void TGmxBattleMessageWindow::Open() {
  Setup(0, 0, 320, 32, false);
  Lines = {};
  Refresh();
}

void TGmxBattleMessageWindow::Refresh() {
  TGmxWindow::Refresh();
  // All four lines are redrawn 16 pixels apart from y 8, so one changed line repaints the whole
  // window.
  for (int i = 0; i < 4; ++i) DrawText(8, 8 + 16 * i, true, 0, Lines[static_cast<size_t>(i)]);
}

void TGmxBattleMessageWindow::SetLine(int index, const std::string& text) {
  if (index < 0 || index > 3) throw Exception(VELMOR_INSERT_FAILED);
  Lines[static_cast<size_t>(index)] = text;
  Refresh();
}
