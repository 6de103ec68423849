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
#include "scenes/LS_Field.h"
#include "script/LGD_Scripter.h"
#include "data/LD_Animation.h"
#include "data/LD_Skill.h"
#include "world/GR_Animation.h"
#include "world/GR_SystemGraphic.h"
#include "world/LGD_Monster.h"
#include "world/LGD_PartyInfo.h"
#include "world/LGD_Player.h"
#include "world/LGD_Screen.h"
#include "world/LGD_System.h"

TGmxBattleScene* BattleScene = nullptr;

namespace {

constexpr const char* SInsertFailed = "Fallo al insertar";
constexpr const char* SDoubleAttack = "Attaque double";
constexpr const char* SDefends = "Se d\xE9" "fend";
constexpr const char* SObserves = "Observe le combat";
constexpr const char* SCharge = "Concentration";
constexpr const char* SSelfDestruct = "Auto-Destruction";
constexpr const char* SFlees = "Fuite";

std::string Term(int id) { return DbVocabulary ? DbVocabulary->Term(id) : std::string(); }

int PartySize() { return GamePartyInfo ? GamePartyInfo->MemberCount : 0; }

TGmxgPlayerItem* Hero(int partyIndex) {
  if (!GamePartyInfo || partyIndex < 0 || partyIndex >= GamePartyInfo->MemberCount) return nullptr;
  return GmxHero(GamePartyInfo->GetMember(partyIndex));
}

int TroopSize() { return GameMonster ? GameMonster->Count() : 0; }

TGmxgMonsterItem* Monster(int index) {
  if (!GameMonster || index < 0 || index >= GameMonster->Count()) return nullptr;
  return &GameMonster->GetByIndex(index);
}

// Calls f on each battler that an action's target names; missing battlers are skipped.
template <class F>
void ForEachTarget(const TGmxgUnitActItem& act, F&& f) {
  switch (act.TargetKind) {
    case TGmxgUnitActItem::tkHero:
      if (TGmxgPlayerItem* h = Hero(act.TargetIndex)) f(*h);
      break;
    case TGmxgUnitActItem::tkAllHeroes:
      for (int k = 0; k < PartySize(); ++k)
        if (TGmxgPlayerItem* h = Hero(k)) f(*h);
      break;
    case TGmxgUnitActItem::tkMonster:
      if (TGmxgMonsterItem* m = Monster(act.TargetIndex)) f(*m);
      break;
    case TGmxgUnitActItem::tkAllMonsters:
      for (int i = 0; i < TroopSize(); ++i)
        if (TGmxgMonsterItem* m = Monster(i)) f(*m);
      break;
    default: break;
  }
}

int PartyIndexOf(const TGmxgUnitItem& b) {
  for (int i = 0; i < PartySize(); ++i)
    if (Hero(i) == &b) return i;
  return -1;
}

int TroopIndexOf(const TGmxgUnitItem& b) {
  for (int i = 0; i < TroopSize(); ++i)
    if (Monster(i) == &b) return i;
  return -1;
}

void PlaySound(int n) {
  if (GameSystem) GameSystem->PlaySystemSound(n);
}

// Integer mean of the agility over a side, 0 taken as 1.
template <typename Get>
int32_t AverageAgility(int count, Get get) {
  int64_t sum = 0;
  for (int i = 0; i < count; ++i)
    if (TGmxgUnitItem* b = get(i)) sum += b->GetAgility();
  const int64_t avg = count > 0 ? sum / count : 0;
  return avg <= 0 ? 1 : static_cast<int32_t>(std::min<int64_t>(avg, INT32_MAX));
}

// The running screen's tint and flash on a background sheet (its palette is
// built again only when they change).
void ApplyScreenTone(TNimbusSheet& sheet) {
  if (!GameScreen) return;
  const TGmxgScreen& fx = *GameScreen;
  sheet.Color1.SetAll(Clamp(fx.GetTintRed(), 0, 200), Clamp(fx.GetTintGreen(), 0, 200), Clamp(fx.GetTintBlue(), 0, 200),
                      Clamp(fx.GetTintSaturation(), 0, 200), fx.FlashRed, fx.FlashGreen, fx.FlashBlue,
                      Clamp(fx.GetFlashLevel(), 0, 31), true);
}

// The variance of a hit: +- 20 percent of the damage.
int32_t Vary(int32_t d) {
  if (d < 1) return d;
  const int32_t v = std::max(1, d * 4 / 10);
  return d + Random(v + 1) - v / 2;
}

// A plain attack plays the first animation over the heroes it strikes.
void StartAttackAnimation(const TGmxgUnitItem& a) {
  if (!GamePlayer) return;
  const TGmxgUnitActItem& act = a.Action;
  const int32_t target = act.TargetKind == TGmxgUnitActItem::tkHero        ? act.TargetIndex
                         : act.TargetKind == TGmxgUnitActItem::tkAllHeroes ? TGmxgBattleAnimation::AllTargets
                                                                           : TGmxgBattleAnimation::WholeScreen;
  GamePlayer->StartAnimation(1, a.GetDrawFacing(false), target);
}

// Starts `animation` over the targets of the user's action; one without a
// target plays over the whole screen on the user's side.
void StartOverTargets(const TGmxgUnitItem& u, int32_t animation, int32_t facing) {
  const TGmxgUnitActItem& act = u.Action;
  switch (act.TargetKind) {
    case TGmxgUnitActItem::tkHero: GamePlayer->StartAnimation(animation, facing, act.TargetIndex); break;
    case TGmxgUnitActItem::tkAllHeroes:
      GamePlayer->StartAnimation(animation, facing, TGmxgBattleAnimation::AllTargets);
      break;
    case TGmxgUnitActItem::tkMonster: GameMonster->StartAnimation(animation, facing, act.TargetIndex); break;
    case TGmxgUnitActItem::tkAllMonsters:
      GameMonster->StartAnimation(animation, facing, TGmxgBattleAnimation::AllTargets);
      break;
    default:
      (u.IsHero() ? GamePlayer->Animation : GameMonster->Animation)
          .Start(animation, facing, TGmxgBattleAnimation::WholeScreen);
      break;
  }
}

// Auto battle or a forced restriction: the hero skips the command window.
bool ActsByItself(const TGmxgPlayerItem& h) { return h.BattleAuto || h.HasRestriction2() || h.HasRestriction3(); }

}  // namespace

// --- status window ----------------------------------------------------------------------

TGmxBattleStatusWindow::TGmxBattleStatusWindow(TGmxSceneHost& host, TGmxBattleScene& scene, bool drivesGauges)
    : TGmxWindow(host), FScene(scene), FDrivesGauges(drivesGauges) {
  CustomKeys = true;
}

void TGmxBattleStatusWindow::Place() {
  const int layout = FScene.Layout();
  const bool small = FScene.Small();
  const int y = small ? 172 : 160, h = small ? 68 : 80;
  if (layout == 0)
    Setup(104, y, 216, h, false);
  else
    Setup(76, y, 244, h, false);
  CustomKeys = true;
  if (small) {
    TextX = 2;
    TextLineStep = 15;
  }
  VisibleRows = ItemCount = std::max(PartySize(), 0);
  Refresh();
  DrawRows();
}

void TGmxBattleStatusWindow::DrawRows() {
  const int layout = FScene.Layout();
  const int step = FScene.Small() ? 15 : 16, top = FScene.Small() ? 2 : 8;
  for (int k = 0; k < PartySize(); ++k) {
    TGmxgPlayerItem* h = Hero(k);
    if (!h) continue;
    const int y = k * step + top;
    DrawText(8, y, false, 0, h->GetName());
    DrawText(84, y, false, h->GetConditionColor(), h->GetConditionName());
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
  if (keys & ibUp) step = -1;
  if (step == 0) return;
  for (int i = 1; i <= n; ++i) {
    const int k = ((CursorIndex + step * i) % n + n) % n;
    if (TGmxgPlayerItem* h = Hero(k); h && h->Gauge >= BattleGaugeMax) {
      CursorIndex = k;
      return;
    }
  }
}

void TGmxBattleStatusWindow::Update() {
  TGmxWindow::Update();
  if (FDrivesGauges) FScene.UpdateGauges();
}

void TGmxBattleStatusWindow::HighlightHero() {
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
  if ((layout == 0 || layout == 1) && FrameCounter % 8 == 0) {
    Contents.FillRect(Contents.GetBoundsRect(), 0);
    if (ItemCount < PartySize()) VisibleRows = ItemCount = PartySize();
    DrawRows();
    for (int i = 0; i < ItemCount; ++i) DrawCursorItem(i, i == CursorIndex);
  }
  if (ScrollOffset != 0) DrawScrolling();
  const int g = FScene.Small() ? 15 : 16, d = FScene.Small() ? 2 : 8;
  TNimbusBoard& screen = FHost.Screen();
  TGmxSystemGraphic& graphic = GameSystemGraphic();
  const TRect rect = DrawnRect();
  const bool translucent = DbBattle->TranslucentWindows != 0;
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
    const int gauge = std::clamp(h->Gauge / (BattleGaugeMax / 25), 0, 25);
    if (layout == 0) {
      graphic.DrawGauge(screen, X + 176, Y + d + k * g, gauge, 2);
    } else if (layout == 1) {
      if (!translucent) graphic.DrawTimeGauge(screen, X + 212, Y + d + k * g, gauge, 2);
    } else {
      const int c = X + 80 * k;
      if (GamePartyInfo) GamePartyInfo->DrawFace(screen, k, c, Y + d + g);
      const int maxHp = h->GetMaxHp(), maxSp = h->GetMaxMp();
      graphic.DrawGauge(screen, c + 48, Y + d + g, maxHp > 0 ? h->Hp * 25 / maxHp : 0, 0);
      const int hp = h->Hp;
      graphic.DrawNumber(screen, c + (hp >= 1000 ? 40 : hp >= 100 ? 48 : hp >= 10 ? 56 : 64), Y + d + g, hp);
      graphic.DrawGauge(screen, c + 48, Y + d + 2 * g, maxSp > 0 ? h->Mp * 25 / maxSp : 0, 1);
      const int sp = h->Mp;
      graphic.DrawNumber(screen, c + (sp >= 100 ? 48 : sp >= 10 ? 56 : 64), Y + d + 2 * g, sp);
      graphic.DrawGauge(screen, c + 48, Y + d + 3 * g, gauge, 2);
    }
  }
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
  if (index >= ItemCount - 1) {
    DrawText(x, y, false, 0, DbVocabulary->Term(119));
    return;
  }
  TGmxgPlayerItem* h = GmxHero(HeroId);
  if (!h || !DbBattle) return;
  const int32_t id = h->GetBattleCommand(index);
  if (id < 1) return;
  const TGmxBattleCMDItem& c = DbBattle->Commands.GetById(id);
  DrawText(x, y, false, c.Kind == 5 && !FScene.CanEscapeCommand() ? 3 : 0, c.Name);
}

void TGmxCommandWindow2::Update() {
  TGmxWindow::Update();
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
  for (int i = 0; i < 4; ++i) DrawText(8, 8 + 16 * i, true, 0, Lines[static_cast<size_t>(i)]);
}

void TGmxBattleMessageWindow::SetLine(int index, const std::string& text) {
  if (index < 0 || index > 3) throw Exception(SInsertFailed);
  Lines[static_cast<size_t>(index)] = text;
  Refresh();
}

// --- the scene ------------------------------------------------------------------------------------

TGmxBattleScene::TGmxBattleScene(TGmxSceneHost& host)
    : TGmxScene(host),
      StatusWindow(host, *this, true),
      PartyCommandWindow(host),
      CommandWindow(host, *this),
      SkillWindow(host),
      ItemWindow(host),
      AllyWindow(host, *this, false),
      MonsterWindow(host),
      MessageBox(host) {
  // The layers stand still with the screen, not with the map.
  for (TGmxgPanorama& layer : Layers) layer.MapScroll = nullptr;
  if (!BattleScene) {
    BattleScene = this;
    GameBattleControl = &FControl;
    GameBattleActions = &FActions;
  }
  Reset();
}

TGmxBattleScene::~TGmxBattleScene() {
  if (BattleScene == this) BattleScene = nullptr;
  if (GameBattleControl == &FControl) GameBattleControl = nullptr;
  if (GameBattleActions == &FActions) GameBattleActions = nullptr;
}

void TGmxBattleScene::TControl::MakeEscapeSure(bool holdMonsters) {
  FScene.EscapeChance = 100;
  if (holdMonsters) FScene.BattleLive = 0;
}

void TGmxBattleScene::TControl::ChangeBackground(const std::string& name) {
  FScene.BackdropName = name;
  FScene.TerrainId = 0;
  FScene.LoadBackground();
}

int32_t TGmxBattleScene::TControl::ChosenTarget() const {
  return FScene.TargetSelection ? FScene.MonsterWindow.SelectedIndex() : -1;
}

int32_t TGmxBattleScene::TControl::CurrentHeroId() const {
  return FScene.CurrentHero ? static_cast<int32_t>(FScene.CurrentHero->Id) : 0;
}

int TGmxBattleScene::Layout() const { return std::clamp(DbBattle->Layout, 0, 2); }
bool TGmxBattleScene::Small() const { return DbBattle->SmallWindows != 0; }

void TGmxBattleScene::ClearSetup() {
  TroopId = 0;
  BackdropName.clear();
  Formation = Condition = TerrainId = 0;
  EscapeAllowed = DefeatAllowed = FirstStrike = EventBattle = StartedOnBlack = 0;
  ResultTarget = nullptr;
}

void TGmxBattleScene::HideAllWindows() {
  StatusWindow.Hide();
  PartyCommandWindow.Hide();
  CommandWindow.Hide();
  SkillWindow.Hide();
  ItemWindow.Hide();
  AllyWindow.Hide();
  MonsterWindow.Hide();
  MessageBox.Hide();
}

void TGmxBattleScene::Reset() {
  TGmxScene::Reset();
  ReadyQueue.fill(-1);
  if (DbBattle && DbBattle->Layout == 0) DbBattle->TranslucentWindows = 0;
  Started = 0;
  CommandPhase = phPartyCommand;
  Backdrop.FreeBuffer();
  HideAllWindows();
  StatusWindow.CancelRequest = 0;
  StatusWindow.LastHighlighted = -1;
  CurrentHeroIndex = -1;
  CurrentHero = nullptr;
  MessageLine = 0;
  ItemTopRow = ItemCursor = 0;
  EscapeChance = 0;
  ActionQueue.clear();
  FActing.clear();
  EndState = esFighting;
  Countdown = 0;
  DefeatPending = VictoryPending = 0;
  TargetSelection = 0;
  LastTargetKind = 0;
  LastTargetIndex = -1;
  LastHeroId = 0;
  EventsPending = 0;
  BattleLive = 1;
  Paused = 0;
  if (GamePlayer) GamePlayer->StopAnimation();
  if (GameMonster) GameMonster->ClearTroop();
  if (GameBattleScripter) GameBattleScripter->Clear();
  for (TGmxgPanorama& layer : Layers) {
    layer.Clear();
    layer.Sheet.FreeBuffer();
  }
}

int TGmxBattleScene::ActingState(const TGmxgUnitItem& b) const {
  for (const auto& [who, state] : FActing)
    if (who == &b) return state;
  return 0;
}

void TGmxBattleScene::SetActingState(TGmxgUnitItem& b, int state) {
  for (auto& [who, s] : FActing)
    if (who == &b) {
      s = state;
      return;
    }
  FActing.emplace_back(&b, state);
}

bool TGmxBattleScene::AnimationPlaying() const {
  return (GamePlayer && GamePlayer->Animation.Running()) || (GameMonster && GameMonster->Animation.Running());
}

bool TGmxBattleScene::AnyActing(bool heroes) const {
  for (const auto& [who, state] : FActing)
    if (state == 2 && who->IsHero() == heroes) return true;
  return false;
}

int32_t TGmxBattleScene::ComputeEscapeChance(int32_t troopAverage, int32_t partyAverage) {
  const double r = static_cast<double>(std::max(1, troopAverage)) / std::max(1, partyAverage) * 100.0;
  const double rounded = std::nearbyint(r);
  return static_cast<int32_t>(std::clamp(150.0 - rounded, 0.0, 100.0));
}

void TGmxBattleScene::Start() {
  Reset();
  Started = 1;
  LoadBackground();
  if (Condition == 2 || Condition == 4) FirstStrike = 0;
  TGmxgBattleSetup setup;
  setup.Condition = Condition;
  setup.Formation = Formation;
  setup.TerrainId = TerrainId;
  setup.FirstStrike = FirstStrike != 0;
  if (GameMonster) {
    GameMonster->SetupTroop(TroopId, setup);
    Condition = GameMonster->Setup.Condition;
    setup.Condition = Condition;
  }
  if (GamePlayer) GamePlayer->SetupBattle(setup);
  if (GamePartyInfo) GamePartyInfo->ResetTurnCount();
  if (GamePlayer) GamePlayer->ResetTurns();
  if (GameMonster) GameMonster->ResetTurns();
  if (GameScreen) GameScreen->StopFlash();
  EscapeChance = ComputeEscapeChance(AverageAgility(TroopSize(), [](int i) -> TGmxgUnitItem* { return Monster(i); }),
                                     AverageAgility(PartySize(), [](int i) -> TGmxgUnitItem* { return Hero(i); }));
  ShowScreen(GameSystem ? GameSystem->GetTransition(4) : 0);
  if (!Term(38).empty()) {
    MessageBox.Open();
    MessageBox.SetLine(0, Term(38));
    WaitFrames(10, 80);
    MessageBox.Hide();
  }
  if (Condition == 1 || Condition == 3 || (FirstStrike && Condition == 0)) {
    MessageBox.Open();
    MessageBox.SetLine(0, Term(2));
    WaitFrames(30, 70);
  } else if (Condition > 0) {
    WaitFrames(30, 70);
  }
  MessageBox.Hide();
  if (GamePlayer) GamePlayer->UpdateFacing(Condition);
  if (GameMonster) GameMonster->UpdateFacing();
  OpenPartyCommand();
}

bool TGmxBattleScene::TwoLayerBackground() const {
  const TGmxGroundItem* t = TerrainId > 0 && DbGround ? DbGround->Find(TerrainId) : nullptr;
  return t && t->BackdropKind == 1;
}

void TGmxBattleScene::LoadBackground() {
  Backdrop.FreeBuffer();
  for (TGmxgPanorama& layer : Layers) layer.Sheet.FreeBuffer();
  if (TwoLayerBackground()) {
    const TGmxGroundItem& t = DbGround->GetById(TerrainId);
    auto load = [](TGmxgPanorama& layer, const std::string& name, bool loopX, bool loopY, int32_t sx, int32_t sy) {
      layer.Setup(name, true, loopX, loopY, sx != 0, sy != 0, false, false, false, false, sx, sy, 20, 15);
      try {
        layer.LoadImage();
      } catch (const Exception&) {
        layer.Sheet.FreeBuffer();  // a missing layer draws nothing
      }
    };
    load(Layers[0], t.Layer1, t.Layer1LoopX, t.Layer1LoopY, t.Layer1SpeedX, t.Layer1SpeedY);
    if (t.Layer2Shown) load(Layers[1], t.Layer2, t.Layer2LoopX, t.Layer2LoopY, t.Layer2SpeedX, t.Layer2SpeedY);
    return;
  }
  Backdrop.Transparent = true;
  Backdrop.AutoSize = true;
  if (BackdropName.empty()) return;
  const std::string file = FindPicture(BackdropName, "Backdrop");
  if (!file.empty()) Backdrop.LoadFromFile(file, false);
}

void TGmxBattleScene::OpenPartyCommand() {
  EventsPending = 1;
  RunBattleEvents(nullptr, 3);
  MessageBox.Hide();
  CommandWindow.SetCursorShown(false);
  StatusWindow.Place();
  const int layout = Layout();
  if (layout == 0) {
    MonsterWindow.Place();
    MonsterWindow.SetCursorShown(false);
  } else {
    if (layout == 1) StatusWindow.X = 76;
    const bool small = Small();
    PartyCommandWindow.Setup(0, small ? 172 : 160, 76, small ? 68 : 80, false);
    PartyCommandWindow.ItemCount = 3;
    PartyCommandWindow.Refresh();
    const int ys[3] = {small ? 2 : 8, small ? 17 : 24, small ? 32 : 40};
    PartyCommandWindow.DrawText(8, ys[0], true, 0, Term(101));
    PartyCommandWindow.DrawText(8, ys[1], true, 0, Term(102));
    DrawPartyCommandEscape(ys[2]);
    PartyCommandWindow.SetInputActive(true);
  }
  CommandPhase = phPartyCommand;
}

void TGmxBattleScene::DrawPartyCommandEscape(int y) {
  PartyCommandWindow.DrawText(8, y, true, CanEscapeFromPartyCommand() ? 0 : 3, Term(103));
}

void TGmxBattleScene::SetReadyHero(int slot, int partyIndex) {
  if (slot >= 0 && slot < 5) ReadyQueue[static_cast<size_t>(slot)] = partyIndex;
}

void TGmxBattleScene::DropReadySlot(int slot) {
  for (int j = slot; j < 3; ++j) ReadyQueue[static_cast<size_t>(j)] = ReadyQueue[static_cast<size_t>(j) + 1];
  ReadyQueue[3] = -1;
}

int TGmxBattleScene::GetReadyHero(int slot) const {
  return slot >= 0 && slot < 5 ? ReadyQueue[static_cast<size_t>(slot)] : -1;
}

void TGmxBattleScene::PartyShrank(int partyIndex) {
  // Heroes who are no longer members neither act nor wait to act.
  std::erase_if(ActionQueue, [](TGmxgUnitItem* b) { return b->IsHero() && PartyIndexOf(*b) < 0; });
  for (auto& [who, state] : FActing)
    if (who->IsHero() && PartyIndexOf(*who) < 0) state = 0;
  // A position the leaver held names nobody; the ones after it move up.
  auto follow = [partyIndex](int k) { return partyIndex < 0 || k < partyIndex ? k : k == partyIndex ? -1 : k - 1; };
  auto retarget = [&](TGmxgUnitItem& b) {
    if (b.Action.TargetKind == TGmxgUnitActItem::tkHero) b.Action.TargetIndex = follow(b.Action.TargetIndex);
  };
  for (int k = 0; k < PartySize(); ++k)
    if (TGmxgPlayerItem* h = Hero(k)) retarget(*h);
  for (int i = 0; i < TroopSize(); ++i) retarget(*Monster(i));
  if (LastTargetKind == TGmxgUnitActItem::tkHero) LastTargetIndex = follow(LastTargetIndex);
  if (CurrentHero && PartyIndexOf(*CurrentHero) < 0) CurrentHero = nullptr;
  CurrentHeroIndex = CurrentHero ? PartyIndexOf(*CurrentHero) : -1;
  // The cursors stay on a row of the party.
  for (TGmxBattleStatusWindow* w : {&StatusWindow, &AllyWindow}) {
    if (w->CursorIndex > partyIndex && partyIndex >= 0) --w->CursorIndex;
    w->CursorIndex = std::clamp(w->CursorIndex, 0, std::max(PartySize() - 1, 0));
    if (PartySize() > 0 && w->ItemCount > PartySize()) w->VisibleRows = w->ItemCount = PartySize();
  }
  StatusWindow.Place();
  if (Layout() == 0) {
    SetCommandPhase(phChooseHero);
    StatusWindow.SetCursorShown(false);
    PartyCommandWindow.Hide();
  } else {
    StatusWindow.SetCursor(0);
  }
}

void TGmxBattleScene::SetCommandPhase(uint8_t phase) {
  if (CommandPhase != phEscaping) CommandPhase = phase;
}

bool TGmxBattleScene::CanEscapeFromPartyCommand() const {
  return EscapeAllowed && GamePartyInfo && GamePartyInfo->TurnCounter == 0 &&
         (FirstStrike || Condition == 1 || Condition == 3);
}

bool TGmxBattleScene::CanEscapeCommand() const { return EscapeAllowed && Condition >= 0 && Condition <= 3; }

void TGmxBattleScene::RunInputFrame() {
  FHost.UpdateInput();
  UpdateFrame();
}

void TGmxBattleScene::Update() {
  try {
    if (!Started) Start();
    UpdateFrame();
    const TInputSnapshot in = FHost.Input();
    switch (CommandPhase) {
      case phPartyCommand:
        if (Layout() == 0) {
          CurrentHeroIndex = -1;
          SlideWindows(true);
          BeginActorChoice();
        } else if (in.Pressed & ibDecide) {
          const int c = PartyCommandWindow.CursorIndex;
          if (c == 0 || c == 1) {
            PlaySound(ssDecide);
            for (int k = 0; k < PartySize(); ++k)
              if (TGmxgPlayerItem* h = Hero(k)) h->BattleAuto = c == 1 ? 1 : h->AutoBattle;
            // Heroes who join later act by this choice too.
            if (GameMonster) GameMonster->Setup.AutoBattle = c == 1;
            CurrentHeroIndex = -1;
            SlideWindows(true);
            BeginActorChoice();
          } else if (CanEscapeFromPartyCommand()) {
            PlaySound(ssDecide);
            EscapeParty();
          } else {
            PlaySound(ssBuzzer);
          }
        }
        break;
      case phChooseHero:
        if (StatusWindow.CancelRequest && Layout() > 0) {
          PlaySound(ssCancel);
          DrawPartyCommandEscape(Small() ? 32 : 40);
          StatusWindow.SetCursorShown(false);
          if (Layout() == 2) CommandWindow.Hide();
          SlideWindows(false);
          PartyCommandWindow.SetInputActive(true);
          CommandPhase = phPartyCommand;
          StatusWindow.CancelRequest = 0;
        } else {
          ExecuteNextAction();
        }
        break;
      case phHeroCommand: ExecuteNextAction(); break;
      case phEscaping: FinishEscape(); break;
      default: break;
    }
  } catch (const EGmxBattleEnd&) {
  }
}

void TGmxBattleScene::BeginActorChoice() {
  PartyCommandWindow.SetInputActive(false);
  StatusWindow.SetCursorShown(false);
  if (GetReadyHero(0) >= 0) StatusWindow.CursorIndex = GetReadyHero(0);
  if (Layout() == 1) {
    TGmxgPlayerItem* h = Hero(std::max(0, StatusWindow.CursorIndex));
    OpenCommandWindow(h ? static_cast<int>(h->Id) : 0, 244, Small() ? 160 : 160);
    CommandWindow.SetCursorShown(false);
  }
  SetCommandPhase(phChooseHero);
}

void TGmxBattleScene::SlideWindows(bool in) {
  if (Layout() == 0) return;
  FHost.ResetFrameTiming();
  for (int i = 1; i <= 9; ++i) {
    const int n = in ? i : 9 - i;
    PartyCommandWindow.X = in ? -8 * n - 4 : -8 * n;
    StatusWindow.X = in ? -8 * n + 72 : -8 * n + 76;
    CommandWindow.X = in ? -8 * n + 316 : -8 * n + 320;
    UpdateFrame();
    FrameStep();
  }
  FHost.FlushInput();
}

void TGmxBattleScene::UpdateFrame() {
  if (GameScreen) GameScreen->Update();
  if (GamePlayer) GamePlayer->Update();
  if (GameMonster) GameMonster->Update();
  UpdateHeroes();
  const bool scripterBusy = GameBattleScripter && (GameBattleScripter->IsWaiting() || GameBattleScripter->WaitingForMessage);
  if (EndState == esFighting) {
    bool stop = false;
    if (DefeatPending) {
      if (--Countdown <= 0) Defeat();
      ++StatusWindow.FrameCounter;
      stop = true;
    } else if (VictoryPending) {
      if (--Countdown > 0)
        stop = true;
      else
        Victory();
    }
    if (!stop) {
      CheckBattleEnd();
      const bool messageIdle = MessageWindow && MessageWindow->IsOpenIdle();
      if (!scripterBusy && !messageIdle && !Paused) {
        MonsterWindow.RefreshList();
        MonsterWindow.Update();
        CommandWindow.Update();
        StatusWindow.Update();
        PartyCommandWindow.Update();
        SkillWindow.Update();
        ItemWindow.Update();
        AllyWindow.Update();
      }
    }
  } else if (EndState == esVictoryShown) {
    StatusWindow.Update();
  }
  if (!(GameBattleScripter && GameBattleScripter->IsWaiting())) {
    MessageBox.Update();
    if (MessageWindow) MessageWindow->Update();
  }
  if (EventsPending && !AnimationPlaying()) RunEventStep();
  for (TGmxgPanorama& layer : Layers) layer.Update();
  if (TestPlayKeyHeld(plat::VK_F9)) RunDebugScene();
  if (GamePartyInfo && EndState == esFighting &&
      (GamePartyInfo->Timer1InBattle || GamePartyInfo->Timer2InBattle)) {
    // A timer that runs out stops and drops its flags: look at them first.
    const bool first = GamePartyInfo->Timer1InBattle, second = GamePartyInfo->Timer2InBattle;
    GamePartyInfo->UpdateTimers();
    if ((first && GamePartyInfo->GetTimer1Seconds() == 0) || (second && GamePartyInfo->GetTimer2Seconds() == 0))
      EndBattle(brAbort);
  }
}

void TGmxBattleScene::RunDebugScene() {
  TGmxScene* debug = SceneByNumber(scDebug);
  if (!debug) return;
  GameSystem->SceneNumber = scDebug;
  while (GameSystem->SceneNumber == scDebug) {
    FHost.UpdateInput();
    debug->Update();
    if (FHost.LagFrames() < FHost.MaxLag() / 2) {
      debug->Draw();
      FHost.Present();
    }
    FHost.WaitFrame();
  }
}

void TGmxBattleScene::UpdateHeroes() {
  TGmxgBattleFrame frame;
  frame.EventsRunning = GameBattleScripter && GameBattleScripter->IsRunning();
  frame.Victory = EndState == esVictoryShown;
  frame.Running = CommandPhase == phEscaping;
  for (int k = 0; k < PartySize(); ++k) {
    TGmxgPlayerItem* h = Hero(k);
    if (!h) continue;
    h->UpdateBattler(frame);
    if (!h->InActionMotion() && ActingState(*h) == 2) SetActingState(*h, 0);
  }
}

void TGmxBattleScene::SetHeroAttackMotion(TGmxgPlayerItem& h) {
  h.Pose = TGmxgPlayerItem::psApproach;
  h.FrameCounter = 0;
  h.PoseAnimationCounter = 0;
  h.Trail.fill({h.HomeX, h.HomeY});
  const TGmxgUnitActItem& act = h.Action;
  const TGmxCBADataItem* r = nullptr;
  bool oneEnemySkill = true;
  if (h.ActionType == TGmxgPlayerItem::atSkill) {
    // Repeat and Ranged were set by the skill's use.
    if (const TGmxSkillItem* s = DbSkill ? DbSkill->Find(act.SkillId) : nullptr) {
      r = s->BattleData.Find(h.Id);
      oneEnemySkill = s->Scope == 0;
    }
  } else {
    // The hand's weapon gives its repeat and flight when the swing selects
    // the hand; a bare hand strikes once.
    auto weapon = [&](int32_t slot) {
      const TGmxItemItem* w = DbItem ? DbItem->Find(h.GetEquipment(slot)) : nullptr;
      return w && w->IsWeapon() ? w : nullptr;
    };
    const TGmxItemItem* w = h.GetEquipment(0) != 0 ? weapon(0) : weapon(1);
    if (w) {
      r = w->BattleData.Find(h.Id);
    } else {
      h.Repeat = 0;
      h.Ranged = 0;
    }
  }
  h.MovementKind = r ? r->Chunk5 : 0;
  h.Afterimage = r ? r->Chunk6 : 0;
  if (h.MovementKind > 2 && (!oneEnemySkill || act.TargetKind != TGmxgUnitActItem::tkMonster)) h.MovementKind = 0;
  TGmxgMonsterItem* m =
      act.TargetKind == TGmxgUnitActItem::tkMonster && act.TargetIndex >= 0 && act.TargetIndex < TroopSize()
          ? Monster(act.TargetIndex)
          : nullptr;
  if (m) {
    // The near side of the monster; the hero turns to it.
    const int32_t half = m->Sheet().Width() / 2;
    h.Facing = m->X > h.HomeX ? 1 : 0;
    h.ApproachX = h.Facing == 1 ? m->X - half : m->X + half;
  }
  if (h.MovementKind == 1 || h.MovementKind == 2) {
    h.ApproachX = h.Facing == 1 ? h.HomeX + 24 : h.HomeX - 24;
    h.ApproachY = h.HomeY;
  } else if (h.MovementKind == 3 && m) {
    h.ApproachY = m->Y;
  }
}

void TGmxBattleScene::RunEventStep() {
  if (!GameBattleScripter) {
    EventsPending = 0;
    return;
  }
  if (!GameBattleScripter->Run()) EventsPending = 0;
}

void TGmxBattleScene::UpdateGauges() {
  if (EndState != esFighting || PartySize() == 0) return;
  bool allHelpless = true;
  for (int k = 0; k < PartySize(); ++k)
    if (TGmxgPlayerItem* h = Hero(k); h && !h->IsHelpless()) allHelpless = false;
  if (allHelpless) return;
  StatusWindow.HighlightHero();
  if ((GameBattleScripter && GameBattleScripter->IsRunning()) || !StatusWindow.IsOpenIdle()) return;
  const int layout = Layout();
  const TInputSnapshot in = FHost.Input();
  if (layout > 0 && CommandPhase == phChooseHero && (in.Pressed & ibCancel)) {
    StatusWindow.CancelRequest = 1;
    StatusWindow.SetCursorShown(false);
  }
  if (CommandPhase != phPartyCommand && StatusWindow.CancelRequest) return;
  int64_t sum = 0;
  for (int k = 0; k < PartySize(); ++k)
    if (TGmxgPlayerItem* h = Hero(k); h && h->Present) sum += h->GetAgility();
  for (int i = 0; i < TroopSize(); ++i)
    if (TGmxgMonsterItem* m = Monster(i); m->Present) sum += m->GetAgility();
  const bool animation = AnimationPlaying();
  const bool waitMode = GameSystem && GameSystem->BattleWaitMode;
  const bool grows = CommandPhase != phPartyCommand && !animation && (!waitMode || CommandPhase == phChooseHero);
  auto growth = [sum](const TGmxgUnitItem& b) -> int32_t {
    const int64_t div = sum * 100 / (int64_t(b.GetAgility()) + 1);
    return div > 0 ? static_cast<int32_t>(BattleGaugeMax / div) : BattleGaugeMax;
  };
  for (int k = 0; k < PartySize(); ++k) {
    TGmxgPlayerItem* h = Hero(k);
    if (!h || !h->CanAct() || ActingState(*h) != 0 || !grows) continue;
    h->Gauge += growth(*h);
    if (h->Gauge > BattleGaugeMax) {
      h->Gauge = BattleGaugeMax;
      if (GamePlayer && GamePlayer->Animation.Running()) continue;
      for (int s = 0; s < 4; ++s) {
        if (ReadyQueue[static_cast<size_t>(s)] == k) break;
        if (ReadyQueue[static_cast<size_t>(s)] == -1) {
          ReadyQueue[static_cast<size_t>(s)] = k;
          break;
        }
      }
    }
  }
  if (!animation)
    for (int i = 0; i < TroopSize(); ++i) {
      TGmxgMonsterItem* m = Monster(i);
      if (!m->IsAlive()) continue;
      if (m->Gauge > BattleGaugeMax && BattleLive) {
        m->Gauge = 0;
        SetActingState(*m, 1);
        LastHeroId = -1;
        QueueMonsterAction(i);
        break;
      }
      if (CommandPhase != phPartyCommand && ActingState(*m) == 0 && (!waitMode || CommandPhase == phChooseHero))
        m->Gauge += growth(*m);
    }
  if (CommandPhase != phChooseHero) return;
  for (int s = 0; s < 4; ++s) {
    TGmxgPlayerItem* h = Hero(ReadyQueue[static_cast<size_t>(s)]);
    if (ReadyQueue[static_cast<size_t>(s)] >= 0 && (!h || !h->CanAct())) {
      DropReadySlot(s);
      ReadyQueue[4] = -1;
      break;
    }
  }
  if (layout > 0) {
    if (StatusWindow.InputActive) {
      int chosen = StatusWindow.FirstAutoHero();
      if (chosen < 0 && (in.Pressed & ibDecide)) {
        TGmxgPlayerItem* h = Hero(StatusWindow.CursorIndex);
        if (h && h->Gauge > BattleGaugeMax - 1) {
          PlaySound(ssDecide);
          chosen = StatusWindow.CursorIndex;
        }
      }
      if (chosen >= 0) {
        StatusWindow.SetCursor(chosen);
        StatusWindow.SetCursorShown(false);
        CurrentHeroIndex = chosen;
        CurrentHero = Hero(chosen);
        OpenActorCommand(chosen);
        return;
      }
    }
    if (ReadyQueue[0] < 0) {
      StatusWindow.SetCursorShown(false);
    } else if (!StatusWindow.InputActive) {
      StatusWindow.CursorIndex = ReadyQueue[0];
      StatusWindow.SetInputActive(true);
      PreviewCommandWindow();
    } else if (StatusWindow.CursorIndex >= 0 && (in.Repeat & (ibUp | ibDown))) {
      PreviewCommandWindow();
    }
  } else {
    if (CommandWindow.InputActive) {
      CommandPhase = phHeroCommand;
    } else if (ReadyQueue[0] >= 0) {
      CurrentHeroIndex = ReadyQueue[0];
      CurrentHero = Hero(CurrentHeroIndex);
      OpenActorCommand(CurrentHeroIndex);
    }
  }
}

void TGmxBattleScene::PreviewCommandWindow() {
  TGmxgPlayerItem* h = Hero(std::max(0, StatusWindow.CursorIndex));
  const int layout = Layout();
  OpenCommandWindow(h ? static_cast<int>(h->Id) : 0, layout == 0 ? 16 : layout == 1 ? 244 : 0, layout == 2 ? 80 : 160);
}

void TGmxBattleScene::OpenActorCommand(int partyIndex) {
  if (!CommandWindow.InputActive) {
    PartyCommandWindow.SetInputActive(false);
    StatusWindow.SetInputActive(false);
    const int layout = Layout();
    if (layout == 0) {
      StatusWindow.SetCursor(partyIndex);
      StatusWindow.SetCursorShown(true);
    }
    TGmxgPlayerItem* h = Hero(partyIndex);
    OpenCommandWindow(h ? static_cast<int>(h->Id) : 0, layout == 0 ? 28 : layout == 1 ? 244 : 0, layout == 2 ? 80 : 160);
    CommandWindow.SetInputActive(true);
  }
  CommandPhase = phHeroCommand;
}

void TGmxBattleScene::OpenCommandWindow(int heroId, int x, int y) {
  CommandWindow.Hide();
  CommandWindow.HeroId = heroId;
  if (Small())
    CommandWindow.Setup(x, y + 12, 76, 68, false);
  else
    CommandWindow.Setup(x, y, 76, 80, false);
  int count = 0;
  if (TGmxgPlayerItem* h = GmxHero(heroId))
    while (count < 6 && h->GetBattleCommand(count) >= 1) ++count;
  CommandWindow.ItemCount = count + 1;
  CommandWindow.Refresh();
}

void TGmxBattleScene::HeroCommandInput() {
  // The choice loops below run frames that update this window again.
  if (FChoosing) return;
  struct TGuard {
    bool& Flag;
    explicit TGuard(bool& f) : Flag(f) { Flag = true; }
    ~TGuard() { Flag = false; }
  } guard(FChoosing);
  TGmxgPlayerItem* hero = CurrentHero;
  if (!hero || !hero->CanAct()) {
    CommandWindow.SetCursorShown(false);
    SetCommandPhase(phChooseHero);
    return;
  }
  const int layout = Layout();
  const TInputSnapshot in = FHost.Input();
  bool decided = false, acted = false;
  int32_t commandId = 0;
  if (CommandWindow.InputActive && ActsByItself(*hero)) {
    if (layout != 1) CommandWindow.Hide();
    hero->Action.Kind = akChooseAutomatically;
    decided = acted = true;
  } else if (in.Pressed & ibDecide) {
    acted = true;
    const int c = CommandWindow.CursorIndex;
    TGmxgUnitActItem& act = hero->Action;
    if (c >= CommandWindow.ItemCount - 1) {
      int onFacingRow = 0;
      for (int k = 0; k < PartySize(); ++k)
        if (TGmxgPlayerItem* h = Hero(k); h && h->Row == h->Facing) ++onFacingRow;
      if (onFacingRow < 2 && hero->Row == hero->Facing) {
        PlaySound(ssBuzzer);
      } else {
        PlaySound(ssDecide);
        act.Reset();
        act.Kind = TGmxgUnitActItem::akBasic;
        act.BasicKind = 8;
        CommandWindow.SetCursorShown(false);
        decided = true;
      }
    } else {
      commandId = hero->GetBattleCommand(c);
      const int kind = DbBattle && commandId >= 1 ? DbBattle->Commands.GetById(commandId).Kind : 0;
      FBattleCommand = commandId;
      switch (kind) {
        case 0:
          PlaySound(ssDecide);
          act.Reset();
          act.Kind = TGmxgUnitActItem::akBasic;
          act.BasicKind = 0;
          decided = ChooseMonsterTarget();
          break;
        case 3:
          PlaySound(ssDecide);
          act.Reset();
          act.Kind = TGmxgUnitActItem::akBasic;
          act.BasicKind = 2;
          CommandWindow.SetCursorShown(false);
          decided = true;
          break;
        case 4:
          PlaySound(ssDecide);
          act.Kind = TGmxgUnitActItem::akItem;
          CommandWindow.Hide();
          if (ChooseItem()) {
            act.BasicKind = 0;
            decided = true;
          }
          break;
        case 5:
          if (CanEscapeCommand()) {
            PlaySound(ssDecide);
            act.Reset();
            act.Kind = TGmxgUnitActItem::akBasic;
            act.BasicKind = 6;
            hero->Pose = 15;
            CommandWindow.SetCursorShown(false);
            decided = true;
          } else {
            PlaySound(ssBuzzer);
            acted = false;
          }
          break;
        default:
          PlaySound(ssDecide);
          CommandWindow.SetInputActive(false);
          act.Reset();
          act.Kind = TGmxgUnitActItem::akSkill;
          act.BasicKind = 7;
          CommandWindow.Hide();
          decided = ChooseSkill(commandId);
          break;
      }
    }
    if (acted) {
      if (layout == 1) StatusWindow.Hide();
      StatusWindow.Place();
      if (layout > 0) StatusWindow.X = 0;
      if (layout == 0) {
        MonsterWindow.Place();
        MonsterWindow.SetCursorShown(false);
      }
    }
  } else if ((in.Pressed & ibCancel) && layout > 0) {
    PlaySound(ssCancel);
    if (layout == 2)
      CommandWindow.Hide();
    else
      CommandWindow.SetCursorShown(false);
    SetCommandPhase(phChooseHero);
    return;
  } else {
    return;
  }
  if (!acted && !decided) return;
  int slot = -1;
  for (int s = 0; s < 4; ++s)
    if (Hero(ReadyQueue[static_cast<size_t>(s)]) == hero) slot = s;
  if (slot < 0) {
    std::array<int, 5> kept;
    kept.fill(-1);
    int n = 0;
    for (int s = 0; s < 4; ++s)
      if (Hero(ReadyQueue[static_cast<size_t>(s)])) kept[static_cast<size_t>(n++)] = ReadyQueue[static_cast<size_t>(s)];
    ReadyQueue = kept;
    CurrentHeroIndex = ReadyQueue[0];
    CurrentHero = Hero(CurrentHeroIndex);
  } else if (!decided) {
    CommandWindow.InputActive = false;
    OpenActorCommand(ReadyQueue[static_cast<size_t>(slot)]);
    return;
  } else {
    LastTargetKind = hero->Action.TargetKind;
    LastTargetIndex = hero->Action.TargetIndex;
    LastHeroId = static_cast<int>(hero->Id);
    hero->CurrentCommand = commandId;
    QueueHeroAction(ReadyQueue[static_cast<size_t>(slot)]);
  }
  BeginActorChoice();
}

void TGmxBattleScene::QueueHeroAction(int partyIndex) {
  TGmxgPlayerItem* h = Hero(partyIndex);
  if (!h) return;
  if (GamePartyInfo) GamePartyInfo->CountTurn();
  h->IncTurn();
  const TGmxgUnitActItem& a = h->Action;
  const bool queued = a.TargetKind != 0 || a.Kind == akChooseAutomatically || a.BasicKind == 0 || a.BasicKind == 2 ||
                      a.BasicKind == 6 || a.BasicKind == 7 || a.BasicKind == 8;
  if (queued) {
    ActionQueue.push_back(h);
    if (a.Kind == akChooseAutomatically) h->ChooseAction();
  }
  CommandWindow.SetCursorShown(false);
  for (int s = 0; s < 4; ++s)
    if (ReadyQueue[static_cast<size_t>(s)] == partyIndex) {
      DropReadySlot(s);
      h->Gauge = 0;
      SetActingState(*h, 1);
      break;
    }
  if (GameBattleScripter) GameBattleScripter->ClearPageFlags();
}

void TGmxBattleScene::QueueMonsterAction(int troopIndex) {
  TGmxgMonsterItem* m = Monster(troopIndex);
  if (!m) return;
  if (GamePartyInfo) GamePartyInfo->CountTurn();
  m->IncTurn();
  if (m->Present) ActionQueue.push_back(m);
  if (!ActionQueue.empty()) ActionQueue.back()->ChooseAction();
  if (GameBattleScripter) GameBattleScripter->ClearPageFlags();
}

void TGmxBattleScene::ExecuteNextAction() {
  if (VictoryPending || DefeatPending || ActionQueue.empty()) return;
  TGmxgUnitItem* b = ActionQueue.front();
  RunBattleEvents(b, 1);
  if (ActionQueue.empty() || ActionQueue.front() != b) return;
  if (!PerformAction(*b)) return;
  if (b->IsMonster()) RunBattleEvents(b, 2);
  if (!(b->Action.Kind == TGmxgUnitActItem::akBasic && b->Action.BasicKind == 2)) b->Action.Kind = TGmxgUnitActItem::akNone;
  if (b->IsMonster()) {
    SetActingState(*b, 0);
    EventsPending = 1;
  }
  if (!ActionQueue.empty() && ActionQueue.front() == b) ActionQueue.erase(ActionQueue.begin());
  CheckBattleEnd();
}

void TGmxBattleScene::RunBattleEvents(TGmxgUnitItem* battler, int trigger) {
  if (!GameBattleScripter) return;
  if (trigger == 2 && (MessageBox.IsOpenIdle() || (MessageWindow && MessageWindow->IsOpenIdle()) ||
                       GameBattleScripter->IsWaiting() || GameBattleScripter->WaitingForMessage))
    return;
  CheckBattleEnd();
  for (int guard = 0; guard < 10000; ++guard) {
    while (GameBattleScripter->IsRunning()) {
      FHost.UpdateInput();
      UpdateFrame();
      if (GameBattleScripter->IsRunning()) FrameStep();
    }
    if (GameSystem->SceneNumber == scGameOver) throw EGmxBattleEnd{};
    CheckBattleEnd();
    if (!GameBattleScripter->IsPageConditionMet(TroopId, trigger, battler)) break;
    EventsPending = 1;
  }
}

void TGmxBattleScene::CheckBattleEnd() {
  bool anyPresent = false, allHelpless = true;
  for (int k = 0; k < PartySize(); ++k)
    if (TGmxgPlayerItem* h = Hero(k); h && h->Present) {
      anyPresent = true;
      if (!h->IsHelpless()) allHelpless = false;
    }
  if (!anyPresent) EndBattle(brEscape);
  DefeatPending = allHelpless;
  if (DefeatPending) {
    if (Countdown <= 0) Countdown = 60;
    return;
  }
  bool anyAlive = false;
  for (int i = 0; i < TroopSize(); ++i)
    if (Monster(i)->IsAlive()) anyAlive = true;
  const bool wasPending = VictoryPending;
  VictoryPending = !anyAlive;
  if (VictoryPending && !wasPending) {
    Countdown = 60;
    MonsterWindow.Place();
  }
}

void TGmxBattleScene::Victory() {
  EndState = esVictoryShown;
  if (GameSystem) GameSystem->PlayMusic(GameSystem->GetMusic(muVictory), false);
  WaitFrames(30, 30);
  MessageBox.Hide();
  int64_t exp = 0, gold = 0;
  std::vector<int32_t> drops;
  for (int i = 0; i < TroopSize(); ++i) {
    TGmxgMonsterItem* m = Monster(i);
    if (!m->Present) continue;
    exp += m->GetExpReward();
    gold += m->GetMoneyReward();
    if (m->GetDropItem() > 0 && m->GetDropChance() >= Random(100)) drops.push_back(m->GetDropItem());
  }
  const int32_t e = static_cast<int32_t>(std::min<int64_t>(exp, INT32_MAX));
  const int32_t g = static_cast<int32_t>(std::min<int64_t>(gold, INT32_MAX));
  if (MessagePool) {
    MessagePool->Clear();
    MessagePool->Add(Term(5) + "\\|");
    if (e > 0) MessagePool->Add(std::to_string(e) + "\x01" + Term(7) + "\\.");
    if (g > 0) MessagePool->Add(Term(8) + "\x01" + std::to_string(g) + Term(95) + Term(9) + "\\.");
    for (int32_t item : drops)
      MessagePool->Add((DbItem ? DbItem->GetById(item).Name : std::string()) + Term(10) + "\\.");
  }
  ShowPooledMessages();
  for (int k = 0; k < PartySize(); ++k)
    if (TGmxgPlayerItem* h = Hero(k); h && h->Hp > 0) h->AddExp(e, true);
  if (GamePlayer && MessagePool)
    for (std::string& line : GamePlayer->TakeMessages()) MessagePool->Add(std::move(line));
  if (GamePartyInfo) {
    GamePartyInfo->GainGold(g);
    for (int32_t item : drops) GamePartyInfo->GainItem(item, 1);
  }
  ShowPooledMessages();
  EndBattle(brVictory);
}

void TGmxBattleScene::Defeat() {
  EndState = esDefeatShown;
  if (GameSystem) GameSystem->PlayMusic(GameSystem->GetMusic(muGameOver), false);
  WaitFrames(60, 60);
  MessageBox.Hide();
  if (MessageWindow) {
    MessageWindow->Reset();
    MessageWindow->AddLine(Term(6));
    for (int i = 0; i < 100000 && MessageWindow->IsVisible() && MessageWindow->ClosingStage == 0; ++i) {
      RunInputFrame();
      FrameStep();
    }
    MessageWindow->Hide();
  }
  EndBattle(brDefeat);
}

void TGmxBattleScene::ShowPooledMessages() {
  MessageLine = 0;
  if (!MessagePool || !MessageWindow) return;
  while (MessagePool->Count() >= 1) {
    if (GameSystem) GameSystem->FaceShown = 0;
    MessageWindow->Reset();
    while (MessagePool->Count() > 0 && MessageWindow->LineCount() == 0) {
      std::string line = MessagePool->Pop();
      if (line.empty()) break;
      MessageWindow->AddLine(line);
    }
    if (MessageWindow->LineCount() == 0) continue;
    for (int i = 0; i < 100000 && MessageWindow->IsVisible() && MessageWindow->ClosingStage == 0; ++i) {
      RunInputFrame();
      FrameStep();
    }
  }
  MessageWindow->Hide();
}

void TGmxBattleScene::EscapeParty() {
  if (GameSystem) GameSystem->PlaySound(GameSystem->GetSound(ssEscape));
  CommandPhase = phEscaping;
  for (int k = 0; k < PartySize(); ++k)
    if (TGmxgPlayerItem* h = Hero(k); h && !h->IsHelpless()) h->Pose = 16;
}

void TGmxBattleScene::FinishEscape() {
  for (int k = 0; k < PartySize(); ++k)
    if (TGmxgPlayerItem* h = Hero(k)) h->Action.Kind = TGmxgUnitActItem::akNone;
  PlaySound(ssEscape);
  WaitFrames(10, 30);
  EndBattle(brEscape);
}

void TGmxBattleScene::RollPartyEscape() {
  if (Random(100) < EscapeChance || FirstStrike) {
    for (int k = 0; k < PartySize(); ++k)
      if (TGmxgPlayerItem* h = Hero(k)) h->Action.Kind = TGmxgUnitActItem::akNone;
    EscapeParty();
    return;
  }
  MessageBox.Open();
  MessageBox.SetLine(0, Term(4));
  WaitFrames(10, 30);
  MessageBox.Hide();
  EscapeChance += 10;
}

void TGmxBattleScene::EndBattle(int result) {
  if (ResultTarget) {
    auto target = std::move(ResultTarget);
    ResultTarget = nullptr;
    target(static_cast<uint8_t>(result));
  }
  if (GamePlayer)
    for (int i = 0; i < GamePlayer->Count(); ++i) GamePlayer->GetByIndex(i).EndBattle();
  const bool eventBattle = EventBattle != 0, defeatAllowed = DefeatAllowed != 0, onBlack = StartedOnBlack != 0;
  EraseScreen(GameSystem ? GameSystem->GetTransition(5) : 0);
  Reset();
  EndState = esEnded;
  if (GameScreen) GameScreen->StopFlash();
  if (IsBattleTest) {
    WaitFrames(30, 30);
    GameSystem->SceneNumber = scGameOver;
    throw EGmxBattleEnd{};
  }
  if (result == brDefeat && !defeatAllowed && (eventBattle || !(DbBattle && DbBattle->DefeatContinues))) {
    GameSystem->SceneNumber = scGameOver;
    throw EGmxBattleEnd{};
  }
  if (GamePartyInfo) {
    GamePartyInfo->CountBattle();
    if (result == brVictory) GamePartyInfo->CountVictory();
    if (result == brEscape) GamePartyInfo->CountEscape();
    if (result == brDefeat) GamePartyInfo->CountDefeat();
  }
  if (FieldScene) FieldScene->RefreshEvents();
  GameSystem->SceneNumber = scField;
  RemoveBattleOnlyArmourConditions();
  if (result == brDefeat && !eventBattle && DbBattle) {
    if (DbBattle->DefeatMoves && FieldScene) {
      FieldScene->RequestTeleport(DbBattle->DefeatMap, DbBattle->DefeatX, DbBattle->DefeatY, DbBattle->DefeatDirection);
      FieldScene->ProcessTeleport();
    }
    if (GameScripter) GameScripter->CallCommonEvent(DbBattle->DefeatCommonEvent);
  }
  if (GameSystem) {
    TGmxMusic music;
    music.Assign(GameSystem->Musics[TGmxgSystem::mBeforeBattle]);
    music.FadeIn = 0;
    GameSystem->PlayMusic(music, false);
  }
  if (FieldScene) {
    if (!onBlack) FieldScene->ShowScreen(GameSystem ? GameSystem->GetTransition(6) : 0);
    FieldScene->Started = 1;
  }
  throw EGmxBattleEnd{};
}

void TGmxBattleScene::RemoveBattleOnlyArmourConditions() {
  if (!DbItem || !DbStatus) return;
  for (int k = 0; k < PartySize(); ++k) {
    TGmxgPlayerItem* h = Hero(k);
    if (!h) continue;
    for (int slot = 1; slot <= 4; ++slot) {
      const int32_t id = h->GetEquipment(slot);
      if (id <= 0) continue;
      const TGmxItemItem& item = DbItem->GetById(id);
      if (!item.IsArmour() || item.Chunk68 != 1) continue;
      for (int32_t c = 1; c <= GmxConditionCount(); ++c)
        if (item.GetConditionFlag(c) && !DbStatus->GetById(c).Persists) h->RemoveCondition(c);
    }
  }
}

void TGmxBattleScene::WaitFrames(int minimum, int maximum) {
  Paused = 0;
  FHost.ResetFrameTiming();
  for (int i = 0; i < maximum; ++i) {
    FHost.UpdateInput();
    UpdateFrame();
    FrameStep();
    const uint32_t held = FHost.Input().Held;
    if (i + 1 >= minimum && (held & (ibDecide | ibShift))) break;
  }
  for (int i = 0; i < 100000 && (FHost.Input().Held & ibCancel); ++i) {
    Paused = 1;
    FHost.UpdateInput();
    UpdateFrame();
    FrameStep();
  }
  Paused = 0;
  FHost.FlushInput();
}

void TGmxBattleScene::Draw() {
  TNimbusBoard& screen = FHost.Screen();
  screen.Clear();
  const int sx = GameScreen ? GameScreen->ShakeX : 0, sy = GameScreen ? GameScreen->ShakeY : 0;
  if (Backdrop.Width() > 0) ApplyScreenTone(Backdrop);
  if (TwoLayerBackground()) {
    for (TGmxgPanorama& layer : Layers) {
      if (layer.Sheet.Width() <= 0) continue;
      ApplyScreenTone(layer.Sheet);
      for (int row = 0; row < 16; ++row) layer.DrawRow(screen, -16 + sx % 16, -16 + 16 * row + sy % 16, 21, 0, 0);
    }
  } else if (Backdrop.Width() > 0) {
    screen.DrawSheet(sx, sy, Backdrop, Bounds(0, 0, 320, Backdrop.Height()));
  }
  FOrder.clear();
  for (int i = 0; i < TroopSize(); ++i)
    if (Monster(i)->IsVisible()) FOrder.push_back({i, Monster(i)->GetSortY(), 0, i});
  for (int k = 0; k < PartySize(); ++k)
    if (TGmxgPlayerItem* h = Hero(k)) FOrder.push_back({static_cast<int>(h->Id), h->GetFootY(), 1, k});
  std::sort(FOrder.begin(), FOrder.end(), [](const TOrderEntry& a, const TOrderEntry& b) {
    return a.Y != b.Y ? a.Y < b.Y : a.Index > b.Index;
  });
  for (const TOrderEntry& o : FOrder) {
    if (o.Kind == 0)
      Monster(o.Slot)->Draw(screen, sx, sy);
    else if (TGmxgPlayerItem* h = Hero(o.Slot))
      h->DrawBattler(screen, sx, sy);
  }
  DrawAnimations(screen);
  TGmxSystemGraphic& graphic = GameSystemGraphic();
  for (const TOrderEntry& o : FOrder) {
    TGmxgUnitItem* b = o.Kind == 0 ? static_cast<TGmxgUnitItem*>(Monster(o.Slot)) : Hero(o.Slot);
    if (b) b->DrawPopup(screen, graphic, b->X, b->Y);
  }
  if (GameScreen) GameScreen->DrawWeather(screen);
  StatusWindow.Draw();
  PartyCommandWindow.Draw();
  SkillWindow.Draw();
  ItemWindow.Draw();
  AllyWindow.Draw();
  MonsterWindow.Draw();
  const TGmxgPlayerItem* underCursor = Hero(StatusWindow.CursorIndex);
  if (!(Layout() == 2 && underCursor && underCursor->BattleAuto))
    CommandWindow.Draw();
  if (!(TargetSelection && MonsterWindow.HasConditions())) MessageBox.Draw();
  if (MessageWindow) MessageWindow->Draw();
  if (TargetSelection) {
    MonsterWindow.DrawStates();
    if (TGmxgMonsterItem* m = Monster(MonsterWindow.SelectedIndex()))
      graphic.DrawTargetCursor(screen, m->X + m->Sheet().Width() / 2, m->Y, MonsterWindow.FrameCounter);
  }
  if (GamePartyInfo) {
    if (GamePartyInfo->Timer1InBattle && GamePartyInfo->Timer1Shown)
      graphic.DrawTime(screen, 4, 140, GamePartyInfo->Timer1Frames);
    if (GamePartyInfo->Timer2InBattle && GamePartyInfo->Timer2Shown)
      graphic.DrawTime(screen, 276, 140, GamePartyInfo->Timer2Frames);
  }
  if (DbSystem && DbSystem->ShowFrame == 1) graphic.DrawFrame(screen);
}

namespace {
bool WholeScreen(TGmxgBattleAnimation& a) {
  const TGmxAnimationItem* r = a.Graphic().Animation();
  return a.Target() == TGmxgBattleAnimation::WholeScreen || (r && r->Chunk9 == 1);
}
bool LargeCells(TGmxgBattleAnimation& a) {
  const TGmxAnimationItem* r = a.Graphic().Animation();
  return r && r->Chunk3 != 0;
}
}  // namespace

void TGmxBattleScene::DrawAnimations(TNimbusBoard& screen) {
  if (GameMonster && GameMonster->Animation.Running()) {
    TGmxgBattleAnimation& a = GameMonster->Animation;
    const int frame = a.Frame();
    if (WholeScreen(a))
      a.Graphic().DrawFrame(screen, 160, 80, frame, LargeCells(a));
    else
      for (int i = 0; i < TroopSize(); ++i)
        if (a.Target() == TGmxgBattleAnimation::AllTargets || a.Target() == i)
          Monster(i)->DrawAnimation(screen, a.Graphic(), frame);
  }
  if (GamePlayer && GamePlayer->Animation.Running()) {
    TGmxgBattleAnimation& a = GamePlayer->Animation;
    const int frame = a.Frame();
    if (WholeScreen(a))
      a.Graphic().DrawFrame(screen, 160, 80, frame, LargeCells(a));
    else
      for (int k = 0; k < PartySize(); ++k)
        if (TGmxgPlayerItem* h = Hero(k); h && (a.Target() == TGmxgBattleAnimation::AllTargets || a.Target() == k))
          h->DrawAnimation(screen, a.Graphic(), frame);
  }
}

// --- choosing the details of a command -------------------------------------------------------------

bool TGmxBattleScene::ChooseMonsterTarget() {
  MonsterWindow.Place();
  if (Layout() == 1) {
    StatusWindow.X = 0;
    PreviewCommandWindow();
  }
  FHost.ResetFrameTiming();
  TargetSelection = 1;
  MonsterWindow.SetInputActive(true);
  const bool decided = RunChoice([&] { return MonsterWindow.SelectedIndex() >= 0; });
  TargetSelection = 0;
  if (decided) {
    PlaySound(ssDecide);
    if (CurrentHero) {
      CurrentHero->Action.TargetKind = TGmxgUnitActItem::tkMonster;
      CurrentHero->Action.TargetIndex = MonsterWindow.SelectedIndex();
    }
  } else {
    StatusWindow.Hide();
    MonsterWindow.SetCursorShown(false);
  }
  FHost.FlushInput();
  MonsterWindow.Hide();
  return decided;
}

bool TGmxBattleScene::ChooseHeroTarget() {
  FHost.ResetFrameTiming();
  AllyWindow.Place();
  if (Layout() > 0) AllyWindow.X = 0;
  if (Layout() == 1) PreviewCommandWindow();
  AllyWindow.SetInputActive(true);
  const bool decided = RunChoice([] { return true; });
  if (decided) {
    PlaySound(ssDecide);
    if (CurrentHero) {
      CurrentHero->Action.TargetKind = TGmxgUnitActItem::tkHero;
      CurrentHero->Action.TargetIndex = AllyWindow.CursorIndex;
    }
  }
  AllyWindow.Hide();
  FHost.FlushInput();
  return decided;
}

bool TGmxBattleScene::RunChoice(const std::function<bool()>& decide) {
  for (;;) {
    RunInputFrame();
    const TInputSnapshot in = FHost.Input();
    if ((in.Pressed & ibDecide) && decide()) return true;
    if (in.Pressed & ibCancel) {
      PlaySound(ssCancel);
      return false;
    }
    FrameStep();
  }
}

bool TGmxBattleScene::ChooseSkillTarget(int32_t skill) {
  if (!DbSkill || !CurrentHero) return false;
  const TGmxSkillItem& s = DbSkill->GetById(skill);
  TGmxgUnitActItem& act = CurrentHero->Action;
  if (!s.IsNormal()) {
    act.TargetKind = TGmxgUnitActItem::tkNone;
    return true;
  }
  if (Layout() > 0) SkillWindow.Hide();
  bool decided = false;
  switch (s.Scope) {
    case 0: decided = ChooseMonsterTarget(); break;
    case 1: act.TargetKind = TGmxgUnitActItem::tkAllMonsters; decided = true; break;
    case 2:
      act.TargetKind = TGmxgUnitActItem::tkHero;
      act.TargetIndex = CurrentHeroIndex;
      decided = true;
      break;
    case 3: decided = ChooseHeroTarget(); break;
    case 4: act.TargetKind = TGmxgUnitActItem::tkAllHeroes; decided = true; break;
    default: decided = false; break;
  }
  if (Layout() == 0) SkillWindow.Hide();
  return decided;
}

bool TGmxBattleScene::ChooseFromList(TGmxWindow& list, const TListChoice& c) {
  list.SetInputActive(true);
  const bool decided = RunChoice([&] {
    const int32_t id = c.Pick();
    if (id <= 0 || !c.Usable(id)) {
      PlaySound(ssBuzzer);
      return false;
    }
    PlaySound(ssDecide);
    list.SetInputActive(false);
    if (c.Target(id)) return true;
    // The target was cancelled: back to the list.
    CommandWindow.Hide();
    c.Reopen();
    list.SetInputActive(true);
    return false;
  });
  list.Hide();
  FHost.FlushInput();
  return decided;
}

bool TGmxBattleScene::ChooseSkill(int32_t commandId) {
  if (!CurrentHero) return false;
  MessageBox.Hide();
  StatusWindow.Hide();
  MonsterWindow.Hide();
  TGmxgPlayerItem& hero = *CurrentHero;
  auto open = [&] { SkillWindow.Open(static_cast<int>(hero.Id), commandId); };
  open();
  return ChooseFromList(SkillWindow, {[&] { return hero.Action.SkillId = SkillWindow.SelectedSkill(); },
                                      [&](int32_t skill) { return hero.CanUseSkill(skill); },
                                      [&](int32_t skill) { return ChooseSkillTarget(skill); }, open});
}

bool TGmxBattleScene::ChooseItemTarget(int32_t item) {
  if (!DbItem || !CurrentHero) return true;
  const TGmxItemItem& it = DbItem->GetById(item);
  if (Layout() > 0) ItemWindow.Hide();
  bool decided = true;
  if (it.Kind == 6) {
    if (it.WholeParty) {
      CurrentHero->Action.TargetKind = TGmxgUnitActItem::tkAllHeroes;
    } else {
      decided = ChooseHeroTarget();
    }
  } else if ((it.Kind >= 1 && it.Kind <= 5) || it.Kind == 9) {
    decided = ChooseSkillTarget(it.SkillId);
  }
  if (Layout() == 0) ItemWindow.Hide();
  return decided;
}

bool TGmxBattleScene::ChooseItem() {
  if (!CurrentHero) return false;
  MessageBox.Hide();
  TGmxgPlayerItem& hero = *CurrentHero;
  hero.BuildBattleItemList();
  if (Layout() <= 1) StatusWindow.Hide();
  MonsterWindow.Hide();
  auto open = [&] { ItemWindow.Open(static_cast<int>(hero.Id)); };
  open();
  if (ItemCursor > 0) {
    ItemWindow.SetTopRow(ItemTopRow);
    ItemWindow.SetCursor(ItemCursor);
  }
  return ChooseFromList(ItemWindow, {[&] {
                                       ItemTopRow = ItemWindow.TopRow;
                                       ItemCursor = ItemWindow.CursorIndex;
                                       return hero.Action.ItemId = ItemWindow.SelectedItem();
                                     },
                                     [&](int32_t item) { return hero.CanUseItem(item) && ItemWindow.SelectedUsable(); },
                                     [&](int32_t item) { return ChooseItemTarget(item); }, open});
}

// --- performing ---------------------------------------------------------------------------------------

bool TGmxBattleScene::PerformAction(TGmxgUnitItem& b) {
  if (AnimationPlaying() || AnyActing(false)) return false;
  if (b.IsHero()) {
    // Dropped, and idle: once it recovers (or joins again) its gauge fills anew.
    if (PartyIndexOf(b) < 0 || b.IsHelpless()) {
      SetActingState(b, 0);
      return true;
    }
    for (auto& [who, state] : FActing)
      if (state == 2 && who->IsHero() && who != &b) {
        if (who->IsHelpless()) {
          state = 0;
          EventsPending = 1;
        }
        return false;
      }
  } else {
    if (AnyActing(true)) return false;
    if (FirstStrike) return true;
  }
  TGmxgUnitActItem& act = b.Action;
  const bool invalid = (act.Kind == TGmxgUnitActItem::akSkill && !b.CanUseSkill(act.SkillId)) ||
                       (act.Kind == TGmxgUnitActItem::akItem && !(GamePartyInfo && GamePartyInfo->HasItem(act.ItemId))) ||
                       (act.TargetKind == TGmxgUnitActItem::tkHero && !Hero(act.TargetIndex));
  if (invalid) {
    SetActingState(b, 0);
    EventsPending = 1;
    if (b.IsMonster()) return true;
    // The hero chooses again; a head entry it can never fill again is dropped.
    act.Kind = TGmxgUnitActItem::akNone;
    return !b.CanAct();
  }
  if (b.IsMonster() && act.Kind == TGmxgUnitActItem::akSkill && act.TargetKind == TGmxgUnitActItem::tkMonster) {
    TGmxgMonsterItem* t = Monster(act.TargetIndex);
    if (!t || !t->IsSkillApplicable(act.SkillId)) return true;
  }
  if (act.Kind == akChooseAutomatically || b.HasRestriction2() || b.HasRestriction3()) b.ChooseAction();
  if (b.IsMonster()) b.StartFlash(31, 31, 31, 10, 10);
  for (int k = 0; k < PartySize(); ++k)
    if (TGmxgPlayerItem* h = Hero(k); h && h != &b) TickConditions(*h);
  for (int i = 0; i < TroopSize(); ++i)
    if (Monster(i) != &b) TickConditions(*Monster(i));
  TickConditions(b);
  if (act.Kind == TGmxgUnitActItem::akNone) {
    if (b.IsMonster()) b.StartFlash(31, 31, 31, 0, 0);
    if (b.IsHero()) SetActingState(b, 0);
  } else {
    if (b.IsHero()) {
      SetActingState(b, 2);
      auto& h = static_cast<TGmxgPlayerItem&>(b);
      h.ActionType = TGmxgPlayerItem::atAttack;
      h.ItemSkillFlag = h.SkillByItem = 0;
    }
    switch (act.Kind) {
      case TGmxgUnitActItem::akBasic: PerformBasicAction(b); break;
      case TGmxgUnitActItem::akSkill: UseSkill(b); break;
      case TGmxgUnitActItem::akTransform: PerformTransform(b); break;
      case TGmxgUnitActItem::akItem: UseItem(b); break;
      default: SetActingState(b, 0); break;
    }
    // A hero's attack, skill or item plays out in its motion, which may be
    // well under way after the name's wait; anything else is over.
    if (b.IsHero()) SetActingState(b, static_cast<TGmxgPlayerItem&>(b).InActionMotion() ? 2 : 0);
  }
  FirstStrike = 0;
  if (GameSystem) {
    if (act.SwitchOnId > 0) GameSystem->SetSwitch(act.SwitchOnId, true);
    if (act.SwitchOffId > 0) GameSystem->SetSwitch(act.SwitchOffId, false);
  }
  return true;
}

void TGmxBattleScene::TickConditions(TGmxgUnitItem& b) {
  if (!DbStatus) return;
  const int32_t count = GmxConditionCount();
  for (int32_t i = 1; i <= count; ++i) {
    const int32_t value = b.GetCondition(i);
    if (value <= 0) continue;
    const TGmxStatusItem& c = DbStatus->GetById(i);
    if (value > c.MinTurns && Random(100) < c.WearOffChance) {
      b.RemoveCondition(i);  // a hero's pose follows its conditions there
      continue;
    }
    b.SetCondition(i, value + 1);
    const int64_t hp = c.Chunk62 + int64_t(b.GetMaxHp()) * c.Chunk61 / 100;
    const int32_t dh = static_cast<int32_t>(std::clamp<int64_t>(hp, 0, INT32_MAX));
    if (dh > 0) {
      if (c.HpMapEffect == 0)
        b.DamageNoKill(dh);
      else if (c.HpMapEffect == 1)
        b.Heal(dh);
    }
    const int64_t mp = c.Chunk66 + int64_t(b.GetMaxMp()) * c.Chunk65 / 100;
    const int32_t dm = static_cast<int32_t>(std::clamp<int64_t>(mp, 0, INT32_MAX));
    if (dm > 0) {
      if (c.MpMapEffect == 0)
        b.SpendMp(dm);
      else if (c.MpMapEffect == 1)
        b.GainMp(dm);
    }
  }
}

void TGmxBattleScene::PerformBasicAction(TGmxgUnitItem& b) {
  TGmxgUnitActItem& act = b.Action;
  auto say = [this](const char* text) {
    MessageBox.Open();
    MessageBox.SetLine(0, text);
    WaitFrames(10, 40);
    MessageBox.Hide();
  };
  const bool monster = b.IsMonster();
  switch (act.BasicKind) {
    case 0: StartAttack(b); break;
    case 1:
      if (monster) say(SDoubleAttack);
      StartAttack(b);
      break;
    case 2:
      if (monster)
        say(SDefends);
      else
        b.Pose = 10;
      break;
    case 3:
      if (monster) say(SObserves);
      break;
    case 4:
      if (monster) say(SCharge);
      b.ForcedTargetFlag = 1;
      break;
    case 5:
      if (monster) {
        say(SSelfDestruct);
        SelfDestruct(static_cast<TGmxgMonsterItem&>(b));
      }
      break;
    case 6:
      if (monster) {
        say(SFlees);
        if (Condition == 3) {
          act.BasicKind = 7;
          break;
        }
      }
      TryEscape(b);
      break;
    case 7:
      if (!monster) b.Pose = 17;
      break;
    case 8:
      if (!monster) {
        // The hero's frame moves it and then takes the row.
        b.Pose = 11;
        b.RequestedRow = (b.RequestedRow + 1) % 2;
      }
      break;
    default: break;
  }
}

bool TGmxBattleScene::CheckTarget(TGmxgUnitItem& a) {
  TGmxgUnitActItem& act = a.Action;
  if (act.TargetKind == TGmxgUnitActItem::tkHero) {
    TGmxgPlayerItem* h = Hero(act.TargetIndex);
    if (h && h->IsAlive()) return true;
    for (int k = 0; k < PartySize(); ++k)
      if (TGmxgPlayerItem* c = Hero(k); c && c->IsAlive()) {
        act.TargetIndex = k;
        return true;
      }
    return false;
  }
  if (act.TargetKind == TGmxgUnitActItem::tkMonster) {
    TGmxgMonsterItem* m = Monster(act.TargetIndex);
    if (m && m->IsAlive()) return true;
    for (int i = 0; i < TroopSize(); ++i)
      if (Monster(i)->IsAlive()) {
        act.TargetIndex = i;
        return true;
      }
    return false;
  }
  return true;
}

bool TGmxBattleScene::HasSkillTarget(TGmxgUnitItem& u, const TGmxSkillItem& s) {
  if (!s.IsNormal()) return true;
  const bool revives = s.Scope >= 2 && s.Scope <= 4 && s.GetConditionFlag(TGmxgUnitItem::DeathCondition);
  return revives || CheckTarget(u);
}

void TGmxBattleScene::StartAttack(TGmxgUnitItem& a) {
  if (!CheckTarget(a)) return;
  const TGmxgUnitActItem& act = a.Action;
  if (a.IsHero()) {
    auto& h = static_cast<TGmxgPlayerItem&>(a);
    h.ActionType = TGmxgPlayerItem::atAttack;
    SetHeroAttackMotion(h);
    return;
  }
  StartAttackAnimation(a);
  ForEachTarget(act, [&](TGmxgUnitItem& t) { AttackTarget(a, t); });
}

void TGmxBattleScene::AttackTarget(TGmxgUnitItem& a, TGmxgUnitItem& t) {
  if (!t.IsAlive()) return;
  ResolveAttack(a, t, false);
  if ((a.HasDoubleAttack() || a.Action.BasicKind == 1) && t.IsAlive() && a.Action.Kind != TGmxgUnitActItem::akNone) {
    for (int i = 0; i < 100000 && GamePlayer && GamePlayer->Animation.Running(); ++i) {
      RunInputFrame();
      FrameStep();
    }
    StartAttackAnimation(a);
    ResolveAttack(a, t, false);
  }
}

void TGmxBattleScene::AttackOnce(TGmxgUnitItem& a, TGmxgUnitItem& t) {
  if (CheckTarget(a) && t.IsAlive()) ResolveAttack(a, t, true);
}

void TGmxBattleScene::ResolveAttack(TGmxgUnitItem& a, TGmxgUnitItem& t, bool heroHand) {
  if (!heroHand) {
    MessageLine = 1;
    ClearMessageLines();
  }
  bool miss = t.EvadesAttacks();
  if (!miss) {
    double m = 100 - (a.GetHitRate() * a.GetConditionHitRate()) / 100;
    if (!a.HasIgnoreEvasion()) {
      const int32_t test = heroHand ? a.GetHandAgility() : a.GetAgility();
      const double aa = test < 1 ? 1.0 : a.GetAgility();
      m = ((static_cast<double>(t.GetAgility()) / std::max(1.0, aa) - 1) * 0.5 + 1) * m;
      if (t.HasRaiseEvasion()) m += 25;
      if (heroHand || t.IsHero()) {
        const bool rowRule = ((Condition == 0 || Condition == 1) && t.Row == 1) || (Condition == 2 && t.Row == 0) ||
                             Condition == 3;
        if (rowRule) m += 25;
      }
    }
    if (!t.CanAct()) m = 0;
    miss = Random(10000) < m * 100;
  }
  if (miss) {
    PlayEvasion();
    t.ShowPopupText(Term(39));
    return;
  }
  double c = a.GetCriticalChance();
  if (t.HasCriticalGuard() || a.IsSameSide(t)) c = 0;
  const bool critical = Random(10000) < c * 100;
  if (critical && GameScreen) GameScreen->StartFlash(28, 28, 28, 20, 8, 0);
  int64_t d = heroHand && a.IsHero() ? static_cast<TGmxgPlayerItem&>(a).CalcHandAttackDamage(t) : a.CalcAttackDamage(t);
  if (critical)
    d *= 3;
  else if (a.ForcedTargetFlag)
    d *= 2;
  a.ForcedTargetFlag = 0;
  const int32_t dd = Vary(static_cast<int32_t>(std::min<int64_t>(d, INT32_MAX / 2)));
  ApplyDamage(t, dd, 128, 10, 100);
  if (a.IsHero() && t.Hp > 0) {
    auto& hero = static_cast<TGmxgPlayerItem&>(a);
    const int32_t weapon = hero.GetEquipment(hero.Hand == 1 ? 1 : 0);
    if (weapon > 0 && DbItem && DbItem->GetById(weapon).IsWeapon()) {
      const TGmxItemItem& w = DbItem->GetById(weapon);
      for (int32_t id = 1; id <= GmxConditionCount(); ++id) {
        const int32_t chance = heroHand ? hero.GetHandWeaponConditionChance(id) : a.GetWeaponConditionChance(id);
        if (chance <= 0) continue;
        if (w.Chunk68 == 0 && !t.HasCondition(id))
          InflictCondition(t, id, chance);
        else if (w.Chunk68 == 1 && t.HasCondition(id))
          CureCondition(t, id, w.ConditionChance);
      }
    }
  }
}

void TGmxBattleScene::SelfDestruct(TGmxgMonsterItem& m) {
  m.Present = 0;
  PlaySound(ssMonsterCollapse);
  m.StartEscapeFade();
  for (int k = 0; k < PartySize(); ++k) {
    TGmxgPlayerItem* h = Hero(k);
    if (!h || !h->IsAlive()) continue;
    MessageLine = 1;
    ClearMessageLines();
    int32_t d = std::max(0, m.GetAttack() - h->GetDefense() / 2);
    if (d > 0) d = Vary(d);
    ApplyDamage(*h, d, 128, 10, 100);
  }
}

void TGmxBattleScene::TryEscape(TGmxgUnitItem& b) {
  if (b.IsMonster()) {
    PlaySound(ssEscape);
    b.Present = 0;
    static_cast<TGmxgMonsterItem&>(b).StartDeathFade();
    return;
  }
  RollPartyEscape();
  if (CommandPhase != phEscaping) {
    b.Action.BasicKind = 7;
    b.Pose = 15;
  }
}

void TGmxBattleScene::BeginItemSkill(TGmxgUnitItem& u) {
  if (!u.IsHero()) {
    PlaySkillAnimation(u);
    return;
  }
  // The hero casts from its idle pose: the item, not the hero, holds the skill.
  auto& h = static_cast<TGmxgPlayerItem&>(u);
  h.ItemSkillFlag = 1;
  StartHeroSkillMotion(h);
}

void TGmxBattleScene::UseSkill(TGmxgUnitItem& u) {
  if (!DbSkill) return;
  const TGmxSkillItem& s = DbSkill->GetById(u.Action.SkillId);
  if (u.IsHero()) StartHeroSkillMotion(static_cast<TGmxgPlayerItem&>(u));
  MessageBox.Open();
  MessageBox.SetLine(0, s.Name);
  WaitFrames(20, 30);
  MessageBox.Hide();
  // A hero's motion spends the MP as the skill lands.
  if (u.IsHero()) return;
  if (u.Action.Kind != TGmxgUnitActItem::akItem) u.SpendMp(u.GetSkillMpCost(s));
  PlaySkillAnimation(u);
}

void TGmxBattleScene::StartHeroSkillMotion(TGmxgPlayerItem& h) {
  h.ActionType = TGmxgPlayerItem::atSkill;
  h.Repeat = 1;
  h.Ranged = 0;
  SetHeroAttackMotion(h);
}

namespace {
void WaitWhile(TGmxBattleScene& scene, TGmxgBattleAnimation& a) {
  for (int i = 0; i < 100000 && a.Running(); ++i) {
    scene.Host().UpdateInput();
    scene.UpdateFrame();
    scene.FrameStep();
  }
}
}  // namespace

void TGmxBattleScene::PlaySkillAnimation(TGmxgUnitItem& u) {
  const TGmxSkillItem& s = DbSkill->GetById(u.Action.SkillId);
  TGmxgUnitActItem& act = u.Action;
  int32_t facing = u.GetDrawFacing(u.IsHero());
  if (!HasSkillTarget(u, s)) return;
  StartOverTargets(u, s.Animation, facing);
  WaitWhile(*this, GamePlayer->Animation);
  std::vector<TGmxgUnitItem*> targets;
  bool reflected = false;
  if (u.IsMonster() && (act.TargetKind == TGmxgUnitActItem::tkHero || act.TargetKind == TGmxgUnitActItem::tkAllHeroes)) {
    for (int k = 0; k < PartySize(); ++k) {
      TGmxgPlayerItem* h = Hero(k);
      if (h && (act.TargetKind == TGmxgUnitActItem::tkAllHeroes || k == act.TargetIndex) && h->ReflectsSkills()) {
        reflected = true;
        facing = h->Facing;
      }
    }
  }
  if (reflected) {
    const int troopIndex = TroopIndexOf(u);
    GameMonster->StartAnimation(s.Animation, facing,
                                act.TargetKind == TGmxgUnitActItem::tkHero ? troopIndex : TGmxgBattleAnimation::AllTargets);
    WaitWhile(*this, GameMonster->Animation);
    if (act.TargetKind == TGmxgUnitActItem::tkHero)
      targets.push_back(&u);
    else
      for (int i = 0; i < TroopSize(); ++i) targets.push_back(Monster(i));
  } else {
    ForEachTarget(act, [&](TGmxgUnitItem& t) { targets.push_back(&t); });
  }
  for (TGmxgUnitItem* t : targets) ApplySkillToTarget(u, *t);
  if (s.Kind == 3) {
    if (GameSystem) {
      GameSystem->PlaySound(s.Sound);
      GameSystem->SetSwitch(s.SwitchId, true);
    }
    MessageBox.Hide();
    RunBattleEvents(&u, 2);
  }
}

void TGmxBattleScene::StartSkillAnimation(TGmxgUnitItem& u) {
  if (!DbSkill) return;
  const TGmxSkillItem& s = DbSkill->GetById(u.Action.SkillId);
  if (!HasSkillTarget(u, s)) return;
  StartOverTargets(u, s.Animation, u.GetDrawFacing(u.IsHero()));
  FReflectingUser = nullptr;
  FSkillReplay = true;
  if (s.Kind == 3 && GameSystem) GameSystem->PlaySound(s.Sound);
}

bool TGmxBattleScene::ReflectSkill(TGmxgUnitItem& u) {
  if (!FSkillReplay || !DbSkill) return false;
  const TGmxSkillItem& s = DbSkill->GetById(u.Action.SkillId);
  if (!s.IsNormal()) return false;
  const TGmxgUnitActItem& act = u.Action;
  const TGmxgUnitItem* reflector = nullptr;
  if (u.IsHero()) {
    if (act.TargetKind == TGmxgUnitActItem::tkMonster) {
      if (TGmxgMonsterItem* m = Monster(act.TargetIndex); m && m->ReflectsSkills()) reflector = m;
    } else if (act.TargetKind == TGmxgUnitActItem::tkAllMonsters) {
      for (int i = 0; i < TroopSize() && !reflector; ++i)
        if (Monster(i)->ReflectsSkills()) reflector = Monster(i);
    }
  } else if (act.TargetKind == TGmxgUnitActItem::tkHero || act.TargetKind == TGmxgUnitActItem::tkAllHeroes) {
    if (TGmxgPlayerItem* h = Hero(act.TargetIndex); h && h->ReflectsSkills()) reflector = h;
  }
  if (!reflector) return false;
  static constexpr int32_t mirrored[] = {0, TGmxgUnitActItem::tkMonster, TGmxgUnitActItem::tkAllMonsters,
                                         TGmxgUnitActItem::tkHero, TGmxgUnitActItem::tkAllHeroes};
  FMirroredKind = mirrored[act.TargetKind];
  FReflectingUser = &u;
  const int32_t facing = reflector->Facing;
  switch (FMirroredKind) {
    case TGmxgUnitActItem::tkHero: GamePlayer->StartAnimation(s.Animation, facing, PartyIndexOf(u)); break;
    case TGmxgUnitActItem::tkAllHeroes:
      GamePlayer->StartAnimation(s.Animation, facing, TGmxgBattleAnimation::AllTargets);
      break;
    case TGmxgUnitActItem::tkMonster: GameMonster->StartAnimation(s.Animation, facing, TroopIndexOf(u)); break;
    default: GameMonster->StartAnimation(s.Animation, facing, TGmxgBattleAnimation::AllTargets); break;
  }
  FSkillReplay = false;
  return true;
}

void TGmxBattleScene::ApplySkill(TGmxgUnitItem& u) {
  if (!DbSkill) return;
  const TGmxSkillItem& s = DbSkill->GetById(u.Action.SkillId);
  const TGmxgUnitActItem& act = u.Action;
  if (!HasSkillTarget(u, s)) return;
  if (FReflectingUser == &u) {
    FReflectingUser = nullptr;
    switch (FMirroredKind) {
      case TGmxgUnitActItem::tkHero:
      case TGmxgUnitActItem::tkMonster: ApplySkillToTarget(u, u); break;
      case TGmxgUnitActItem::tkAllHeroes:
        for (int k = 0; k < PartySize(); ++k)
          if (TGmxgPlayerItem* h = Hero(k)) ApplySkillToTarget(u, *h);
        break;
      default:
        for (int i = 0; i < TroopSize(); ++i) ApplySkillToTarget(u, *Monster(i));
        break;
    }
  } else {
    ForEachTarget(act, [&](TGmxgUnitItem& t) { ApplySkillToTarget(u, t); });
  }
  if (s.Kind == 3) {
    if (GameSystem) GameSystem->SetSwitch(s.SwitchId, true);
    MessageBox.Hide();
    RunBattleEvents(&u, 2);
  }
}

void TGmxBattleScene::ApplySkillToTarget(TGmxgUnitItem& u, TGmxgUnitItem& t) {
  if (!t.Present || !DbSkill) return;
  const TGmxSkillItem& s = DbSkill->GetById(u.Action.SkillId);
  const int32_t a = u.CalcSkillEffect(s.Id, t);
  int32_t p = s.SuccessRate;
  const int32_t hpBefore = t.Hp;
  if (s.FailureMessage == 3 && s.Scope <= 1) {
    double x = 100 - p * u.GetConditionHitRate() / 100;
    if (!u.HasIgnoreEvasion()) {
      x = ((static_cast<double>(t.GetAgility()) / std::max(1, u.GetAgility()) - 1) * 0.5 + 1) * x;
      if (t.HasRaiseEvasion()) x += 25;
    }
    if (!t.CanAct()) x = 0;
    p = 100 - static_cast<int32_t>(std::trunc(x));
  }
  bool any = false;
  const bool ally = s.Scope >= 2 && s.Scope <= 4;
  if (ally) {
    if (!t.IsAlive() && !s.GetConditionFlag(TGmxgUnitItem::DeathCondition)) return;
    ClearMessageLines();
    if (s.AffectsHp) any |= ApplyHeal(t, a, p);
    if (s.AffectsMp) any |= RaiseParameter(t, 1, p, a);
    if (s.AffectsAttack) any |= RaiseParameter(t, 2, p, a);
    if (s.AffectsDefense) any |= RaiseParameter(t, 3, p, a);
    if (s.AffectsSpirit) any |= RaiseParameter(t, 4, p, a);
    if (s.AffectsAgility) any |= RaiseParameter(t, 5, p, a);
    if (s.AttributeShift)
      for (int32_t id = 1; id <= GmxAttributeCount(); ++id)
        if (s.GetAttributeFlag(id)) any |= RaiseAttribute(t, id, p);
  } else {
    if (!t.IsAlive()) return;
    ClearMessageLines();
    if (s.AffectsHp && s.Absorbs) {
      any |= AbsorbHp(u, t, p, a);
      if (!t.IsAlive()) return;
    }
    if (s.AffectsMp && s.Absorbs) any |= AbsorbMp(u, t, p, a);
    if (s.AffectsHp && !s.Absorbs) {
      any |= ApplyDamage(t, a, 128, s.AttackInfluence, p);
      if (!t.IsAlive()) return;
    }
    if (s.AffectsMp && !s.Absorbs) any |= LowerParameter(t, 1, p, a);
    if (any || (!s.AffectsHp && !s.AffectsMp)) {
      if (s.AffectsAttack) any |= LowerParameter(t, 2, p, a);
      if (s.AffectsDefense) any |= LowerParameter(t, 3, p, a);
      if (s.AffectsSpirit) any |= LowerParameter(t, 4, p, a);
      if (s.AffectsAgility) any |= LowerParameter(t, 5, p, a);
      if (!t.IsAlive()) return;
      if (s.AttributeShift)
        for (int32_t id = 1; id <= GmxAttributeCount(); ++id)
          if (s.GetAttributeFlag(id)) any |= LowerAttribute(t, id, p);
    }
  }
  for (int32_t id = 1; id <= GmxConditionCount(); ++id) {
    if (!s.GetConditionFlag(id)) continue;
    const bool cure = (ally && s.ConditionMode == 0) || (!ally && s.ConditionMode == 1);
    if (cure) {
      any |= CureCondition(t, id, p);
      if (hpBefore == 0 && t.Hp > 0) t.Heal(s.AffectsHp ? a - 1 : static_cast<int32_t>(int64_t(a) * t.GetMaxHp() / 100 - 1));
    } else {
      any |= InflictCondition(t, id, p);
    }
  }
  if (!any) {
    ClearMessageLines();
    t.ShowPopupText(Term(39));
    if (s.FailureMessage == 3) PlaySound(ssEvasion);
  }
}

void TGmxBattleScene::UseItem(TGmxgUnitItem& u) {
  if (!DbItem) return;
  const int32_t id = u.Action.ItemId;
  const TGmxItemItem& it = DbItem->GetById(id);
  if (u.IsHero()) {
    auto& h = static_cast<TGmxgPlayerItem&>(u);
    h.ActionType = TGmxgPlayerItem::atItem;
    h.Pose = TGmxgPlayerItem::psItem;
    h.FrameCounter = 0;
    h.PoseAnimationCounter = 0;
    h.SkillByItem = 1;
  }
  if (GamePartyInfo) GamePartyInfo->UseItem(id);
  if (!(it.Kind == 9 && it.SkillMessage)) {
    MessageBox.Open();
    MessageBox.SetLine(0, it.Name);
    WaitFrames(10, 40);
    MessageBox.Hide();
  }
  if ((it.Kind >= 1 && it.Kind <= 5) || it.Kind == 9) {
    u.Action.SkillId = it.SkillId;
    if (it.SkillMessage)
      UseSkill(u);
    else
      BeginItemSkill(u);
  } else if (it.Kind == 6) {
    PlaySound(ssItemUse);
    if (u.Action.TargetKind == TGmxgUnitActItem::tkAllHeroes) {
      for (int k = 0; k < PartySize(); ++k)
        if (TGmxgPlayerItem* h = Hero(k)) ApplyItemToTarget(u, *h);
    } else if (TGmxgPlayerItem* h = Hero(u.Action.TargetIndex)) {
      ApplyItemToTarget(u, *h);
    }
  } else if (it.Kind == 10) {
    PlaySound(ssItemUse);
    if (GameSystem) GameSystem->SetSwitch(it.SwitchId, true);
    MessageBox.Hide();
    RunBattleEvents(&u, 2);
  }
}

void TGmxBattleScene::ApplyItemToTarget(TGmxgUnitItem& u, TGmxgUnitItem& h) {
  ClearMessageLines();
  if (!DbItem) return;
  const TGmxItemItem& it = DbItem->GetById(u.Action.ItemId);
  if (it.FallenOnly && h.Hp > 0) return;
  if (h.IsHero() && DbSystem && DbSystem->EquipByClass == 0 &&
      !(it.IsUsableByHero(static_cast<int32_t>(h.Id)) || it.IsUsableByClass(h.GetClassId() + 1)))
    return;
  const int32_t hpBefore = h.Hp;
  const int64_t hp = int64_t(h.GetMaxHp()) * it.HpPercent / 100 + it.HpAmount;
  if (it.HpPercent > 0 || it.HpAmount > 0) ApplyHeal(h, static_cast<int32_t>(std::min<int64_t>(hp, INT32_MAX)), 100);
  if (it.MpPercent > 0 || it.MpAmount > 0) {
    const int64_t mp = int64_t(h.GetMaxMp()) * it.MpPercent / 100 + it.MpAmount;
    RaiseParameter(h, 1, 100, static_cast<int32_t>(std::min<int64_t>(mp, INT32_MAX)));
  }
  for (int32_t id = 1; id <= GmxConditionCount(); ++id)
    if (it.GetConditionFlag(id)) CureCondition(h, id, 100);
  if (hpBefore == 0 && h.Hp > 0) h.Heal(static_cast<int32_t>(std::clamp<int64_t>(hp - 1, 0, INT32_MAX)));
}

void TGmxBattleScene::PerformTransform(TGmxgUnitItem& b) {
  ClearMessageLines();
  if (b.IsMonster()) static_cast<TGmxgMonsterItem&>(b).Transform(b.Action.TransformId);
}

// --- effect primitives -------------------------------------------------------------------------------

void TGmxBattleScene::ClearMessageLines() {
  bool changed = false;
  for (int i = std::max(0, MessageLine); i < 4; ++i)
    if (!MessageBox.Lines[static_cast<size_t>(i)].empty()) {
      MessageBox.Lines[static_cast<size_t>(i)].clear();
      changed = true;
    }
  if (changed && MessageBox.IsVisible()) MessageBox.Refresh();
}

namespace {
bool Defending(const TGmxgUnitItem& t) {
  return t.Action.Kind == TGmxgUnitActItem::akBasic && t.Action.BasicKind == 2;
}
int32_t DefendedDamage(const TGmxgUnitItem& t, int32_t n) {
  if (!Defending(t)) return n;
  n /= 2;
  if (t.GetStrongDefense()) n /= 2;
  return n;
}
}  // namespace

bool TGmxBattleScene::ApplyDamage(TGmxgUnitItem& t, int32_t n, int32_t popupTimer, int32_t cureFactor, int32_t chance) {
  if (Random(100) >= chance) return false;
  ClearMessageLines();
  n = std::min(9999, DefendedDamage(t, n));
  if (n < 0) return ApplyHeal(t, -n, chance);
  if (t.IsMonster()) {
    PlaySound(ssMonsterDamaged);
    static_cast<TGmxgMonsterItem&>(t).SetBlink(20);
  } else if (n > 0) {
    // The hurt pose returns to a swing or a step back it broke into.
    auto& h = static_cast<TGmxgPlayerItem&>(t);
    if (h.Pose != TGmxgPlayerItem::psDamaged) h.PoseRequest = h.Pose;
    h.Pose = TGmxgPlayerItem::psDamaged;
    h.FrameCounter = 0;
    h.PoseAnimationCounter = 0;
    PlaySound(ssHeroDamaged);
  }
  t.Damage(n, true);
  t.PopupTimer = popupTimer;
  if (t.Hp <= 0)
    KnockOut(t);
  else if (Random(10) < cureFactor)
    CureOnDamage(t);
  return true;
}

bool TGmxBattleScene::ApplyHeal(TGmxgUnitItem& t, int32_t n, int32_t chance) {
  if (Random(100) >= chance) return false;
  ClearMessageLines();
  n = std::min(9999, n);
  if (t.Hp == 0 || n == 0) return false;
  t.Heal(n);
  return true;
}

bool TGmxBattleScene::LowerParameter(TGmxgUnitItem& t, int32_t kind, int32_t chance, int32_t n) {
  if (Random(100) >= chance) return false;
  n = std::min(999, n);
  const int32_t changed = kind == 1 ? t.SpendMp(n) : t.ReduceBuff(kind, n);
  if (changed == 0) return false;
  ClearMessageLines();
  return true;
}

bool TGmxBattleScene::RaiseParameter(TGmxgUnitItem& t, int32_t kind, int32_t chance, int32_t n) {
  if (Random(100) >= chance) return false;
  n = std::min(999, n);
  if (kind == 1) {
    t.GainMp(n);
    ClearMessageLines();
    return true;
  }
  if (t.ChangeBuff(kind, n) == 0) return false;
  ClearMessageLines();
  return true;
}

bool TGmxBattleScene::AbsorbHp(TGmxgUnitItem& u, TGmxgUnitItem& t, int32_t chance, int32_t n) {
  if (Random(100) >= chance) return false;
  const int32_t d = std::min(t.Hp, std::min(9999, DefendedDamage(t, n)));
  if (d <= 0) return false;
  ClearMessageLines();
  t.Damage(d, true);
  u.Heal(d);
  if (t.Hp <= 0) KnockOut(t);
  return true;
}

bool TGmxBattleScene::AbsorbMp(TGmxgUnitItem& u, TGmxgUnitItem& t, int32_t chance, int32_t n) {
  if (Random(100) >= chance) return false;
  const int32_t d = std::min(t.Mp, std::min(999, n));
  if (d <= 0) return false;
  t.SpendMp(d);
  u.GainMp(d);
  ClearMessageLines();
  return true;
}

bool TGmxBattleScene::InflictCondition(TGmxgUnitItem& t, int32_t id, int32_t chance) {
  if (!DbStatus) return false;
  const TGmxStatusItem& c = DbStatus->GetById(id);
  if (t.HasCondition(id)) {
    if (!c.Messages[2].empty()) ClearMessageLines();
    return true;
  }
  const int32_t rank = t.GetConditionRank(id);
  if (rank >= 0 && rank <= 4) chance = chance * c.Chance[static_cast<size_t>(rank)] / 100;
  if (Random(100) >= chance * (100 - t.GetArmourConditionGuard(id)) / 100) return false;
  t.AddCondition(id);
  if (!t.HasCondition(id)) return false;
  ClearMessageLines();
  if (t.Hp <= 0) KnockOut(t);
  return true;
}

bool TGmxBattleScene::CureCondition(TGmxgUnitItem& t, int32_t id, int32_t chance) {
  if (Random(100) >= chance) return false;
  if (!t.HasCondition(id)) return false;
  t.RemoveCondition(id);
  ClearMessageLines();
  return true;
}

bool TGmxBattleScene::LowerAttribute(TGmxgUnitItem& t, int32_t id, int32_t chance) {
  if (Random(100) >= chance) return false;
  if (!t.LowerAttributeResistance(id)) return false;
  ClearMessageLines();
  return true;
}

bool TGmxBattleScene::RaiseAttribute(TGmxgUnitItem& t, int32_t id, int32_t chance) {
  if (Random(100) >= chance) return false;
  if (!t.RaiseAttributeResistance(id)) return false;
  ClearMessageLines();
  return true;
}

bool TGmxBattleScene::KnockOut(TGmxgUnitItem& t) {
  if (t.IsMonster()) {
    PlaySound(ssMonsterCollapse);
    static_cast<TGmxgMonsterItem&>(t).StartDeathFade();
  }
  return true;
}

void TGmxBattleScene::CureOnDamage(TGmxgUnitItem& t) {
  if (!DbStatus) return;
  for (int32_t id = 1; id <= GmxConditionCount(); ++id)
    if (t.GetCondition(id) >= 1 && Random(100) < DbStatus->GetById(id).DamageCureChance) t.RemoveCondition(id);
}

void TGmxBattleScene::PlayEvasion() {
  ClearMessageLines();
  PlaySound(ssEvasion);
}
