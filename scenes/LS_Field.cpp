#include "scenes/LS_Field.h"

#include <algorithm>

#include "data/DataBaseObj.h"
#include "data/GmxConstants.h"
#include "data/LD_System.h"
#include "data/RuntimeData.h"
#include "media/Chorus.h"
#include "media/MultiInput.h"
#include "media/NimbusDraw.h"
#include "media/NimbusSheet.h"
#include "scenes/GameMain.h"
#include "scenes/GameMessage.h"
#include "scenes/GameWindows.h"
#include "world/LGD_Player.h"
#include "world/GR_ChipSet.h"
#include "world/GR_SystemGraphic.h"
#include "platform/Keys.h"
#include "script/LGD_CommonEvent.h"
#include "script/LGD_Scripter.h"
#include "world/LGD_Links.h"
#include "world/LGD_Map.h"
#include "world/LGD_Panorama.h"
#include "world/LGD_Party.h"
#include "world/LGD_PartyInfo.h"
#include "world/LGD_Picture.h"
#include "world/LGD_Screen.h"
#include "world/LGD_Ship.h"
#include "world/LGD_Unit.h"
#include "world/LGD_System.h"
#include "world/Wired.h"

TGmxFieldScene* FieldScene = nullptr;

TGmxFieldScene::TGmxFieldScene(TGmxSceneHost& host) : TGmxScene(host) {
  for (auto& l : FLists) l.reserve(64);
  if (!FieldScene) {
    FieldScene = this;
    GameSceneScreen = &FScreenLink;
  }
}

TGmxFieldScene::~TGmxFieldScene() {
  if (FieldScene == this) {
    FieldScene = nullptr;
    if (GameSceneScreen == &FScreenLink) GameSceneScreen = nullptr;
  }
}

void TGmxFieldScene::Reset() {
  TGmxScene::Reset();
  Started = 0;
  TeleportPending = 0;
  TargetMap = TargetX = TargetY = TargetFacing = 0;
  FForceDraw = false;
}

void TGmxFieldScene::TScreenLink::PlayMovie(const std::string& path, int32_t x, int32_t y, int32_t width,
                                            int32_t height) {
  if (MainDraw) MainDraw->PlayMovie(path, x, y, width, height);
}

void TGmxFieldScene::RefreshEvents() {
  TGmxgEventList& events = RunningMap().Events;
  for (int32_t i = 0; i < events.Count(); ++i) events.Items(i)->Updated = 0;
  CommonEvents().UpdateAll();
  for (int32_t i = 0; i < events.Count(); ++i) events.Items(i)->Update();
}

void TGmxFieldScene::Update() {
  if (!Started) {
    FadeIn(10);
    Started = 1;
  }
  TGmxMessageWindow* message = MessageWindow.get();
  if (message && message->ClosingStage > 0) message->KeptOpen = false;
  TGmxgMap& map = RunningMap();
  const int32_t n = map.GetCharacterCount();
  for (int32_t i = 0; i < n; ++i)
    if (TGmxgCharacter* c = map.GetCharacter(i)) c->Updated = 0;
  CommonEvents().UpdateAll();
  for (int32_t i = 0; i < map.GetCharacterCount(); ++i)
    if (TGmxgCharacter* c = map.GetCharacter(i)) c->Update();
  if (message) message->Update();
  PartyInfo().UpdateTimers();
  ScreenEffects().Update();
  Pictures().Update();
  MainInterpreter().Update();
  Panorama().Update();
  ProcessTeleport();
  if (message && message->ClosingStage == 7) FForceDraw = true;
  TGmxgSystem& system = Sys();
  if (system.SceneNumber != scField) {
    FadeOut(10);
    Started = 0;
  } else if (TestPlayKeyHeld(plat::VK_F9)) {
    system.SceneNumber = scDebug;
  }
}

// Layer, foot y, the party after the others, x: one number per character,
// so the sort compares plain keys (the same order from either side).
uint64_t TGmxFieldScene::DrawOrderKey(const TGmxgCharacter& c) {
  const auto biased = [](int32_t v, int bits) {
    const int64_t half = int64_t(1) << (bits - 1);
    return uint64_t(std::clamp<int64_t>(int64_t(v) + half, 0, 2 * half - 1));
  };
  return uint64_t(c.Layer() & 0x7F) << 56 | biased(c.GetScreenY(), 24) << 32 | uint64_t(&c == GameParty) << 31 |
         biased(c.GetScreenX(), 31);
}

bool TGmxFieldScene::CompareDrawOrder(const TGmxgCharacter* a, const TGmxgCharacter* b) {
  return DrawOrderKey(*a) < DrawOrderKey(*b);
}

void TGmxFieldScene::SortByDrawOrder(std::vector<TGmxgCharacter*>& list) {
  FSortKeys.clear();
  for (size_t i = 0; i < list.size(); ++i) FSortKeys.push_back({DrawOrderKey(*list[i]), uint32_t(i), list[i]});
  // Equal keys keep the order of collection, as a stable sort would.
  std::sort(FSortKeys.begin(), FSortKeys.end(),
            [](const TSortKey& a, const TSortKey& b) { return a.Key != b.Key ? a.Key < b.Key : a.Seq < b.Seq; });
  for (size_t i = 0; i < list.size(); ++i) list[i] = FSortKeys[i].Who;
}

void TGmxFieldScene::Draw() {
  FForceDraw = false;
  TNimbusBoard& board = FHost.Screen();
  const TGmxgMap& map = RunningMap();
  TGmxgScreen& fx = ScreenEffects();
  const bool airVisible = CollectCharacters();

  const int shakeX = fx.ShakeX, shakeY = fx.ShakeY;
  const int32_t ox = map.ScrollX - 16 * shakeX, oy = map.ScrollY - 16 * shakeY;
  TScreenTiles tiles;
  tiles.OffX = (ox / 16) % 16;
  tiles.OffY = (oy / 16) % 16;
  TintSheets();
  NoteTiles(tiles, ox / 256, oy / 256);
  ClearScreen(board, tiles);
  tiles.Time = static_cast<uint32_t>(Sys().FrameCounter);
  DrawTilesBelow(board, tiles, shakeX, shakeY);
  for (TGmxgCharacter* ch : FLists[0]) ch->Draw(board);
  DrawSameLevel(board, tiles.OffY);
  DrawTilesAbove(board, tiles);
  for (TGmxgCharacter* ch : FLists[2]) ch->Draw(board);
  if (TGmxgShip& air = Airship(); airVisible && air.Flying) air.Draw(board);
  fx.DrawWeather(board);
  Pictures().Draw(board);
  fx.DrawAnimation(board);
  if (MessageWindow) MessageWindow->Draw();
  DrawTimers(board);
  if (DbSystem->ShowFrame == 1) GameSystemGraphic().DrawFrame(board);
}

// The three layers' visible characters in draw order; true when the
// airship is visible (drawn last when it flies).
bool TGmxFieldScene::CollectCharacters() {
  const TGmxgMap& map = RunningMap();
  for (auto& l : FLists) l.clear();
  for (int32_t i = 0; i < map.Events.Count(); ++i) {
    TGmxgEventBase* e = map.Events.Items(i);
    if (e->Active && e->IsOnScreen()) FLists[std::min<int>(e->Layer(), 2)].push_back(e);
  }
  FLists[1].push_back(&Party());
  for (TGmxgShip* v : {&Boat(), &Ship()})
    if (v->IsOnScreen()) FLists[1].push_back(v);
  TGmxgShip& air = Airship();
  const bool airVisible = air.IsOnScreen();
  if (airVisible && !air.Flying) FLists[1].push_back(&air);
  for (auto& l : FLists) SortByDrawOrder(l);
  return airVisible;
}

// The screen's tint and flash on the tile and panorama sheets (their
// palettes are built again only when the values change).
void TGmxFieldScene::TintSheets() {
  TGmxgScreen& fx = ScreenEffects();
  const int red = Clamp(fx.GetTintRed(), 0, 200), green = Clamp(fx.GetTintGreen(), 0, 200),
            blue = Clamp(fx.GetTintBlue(), 0, 200), sat = Clamp(fx.GetTintSaturation(), 0, 200),
            level = Clamp(fx.GetFlashLevel(), 0, 31);
  if (TGmxChipSetGraphic* chips = ChipGraphic)
    chips->Sheet().Color1.SetAll(red, green, blue, sat, fx.FlashRed, fx.FlashGreen, fx.FlashBlue, level, true);
  Panorama().Sheet.Color1.SetAll(red, green, blue, sat, fx.FlashRed, fx.FlashGreen, fx.FlashBlue, level, true);
}

void TGmxFieldScene::NoteTiles(TScreenTiles& tiles, int32_t tileX, int32_t tileY) {
  const TGmxgMap& map = RunningMap();
  const TGmxChipSetItem& cs = map.ChipSet();
  TGmxChipSetGraphic* chips = ChipGraphic;
  for (int r = 0; r < TScreenTiles::Rows; ++r) {
    for (int c = 0; c < TScreenTiles::Cols; ++c) {
      int32_t l = map.GetLowerTile(tileX + c - 1, tileY + r - 1);
      int32_t u = map.GetUpperTile(tileX + c - 1, tileY + r - 1);
      tiles.Lower[r][c] = l;
      tiles.Upper[r][c] = u;
      tiles.LowerAbove[r][c] = l >= 0 && (cs.GetLowerFlags(l) & 0x10);
      tiles.UpperAbove[r][c] = u >= 0 && (cs.GetUpperFlags(u) & 0x10);
      tiles.LowerSolid[r][c] = chips && l >= 0 && chips->IsTileSolid(l);
    }
  }
}

// The board needs clearing only where neither an opaque panorama nor a
// solid, opaque tile will cover a cell.
void TGmxFieldScene::ClearScreen(TNimbusBoard& board, const TScreenTiles& tiles) {
  const TGmxgPanorama& panorama = Panorama();
  const bool panoramaCovers = panorama.Used && panorama.Width >= 16 && panorama.Height >= 16 &&
                              !panorama.Sheet.Transparent && panorama.Sheet.Opacity > 254;
  const bool chipsOpaque = ChipGraphic && ChipGraphic->Sheet().Opacity > 254;
  bool covered = true;
  for (int r = 0; r < TScreenTiles::Rows && covered; ++r)
    for (int c = 0; c < TScreenTiles::Cols && covered; ++c)
      covered = tiles.LowerSolid[r][c] ? chipsOpaque : panoramaCovers;  // the panorama is drawn where the tile is not solid
  if (!covered) board.Clear();
}

// The panorama, then the tiles that do not cover the characters.
void TGmxFieldScene::DrawTilesBelow(TNimbusBoard& board, const TScreenTiles& tiles, int shakeX, int shakeY) {
  TGmxgPanorama& panorama = Panorama();
  TGmxChipSetGraphic* chips = ChipGraphic;
  for (int r = 0; r < TScreenTiles::Rows; ++r) {
    // The panorama shows where the lower tile is not solid: each run of such
    // cells is drawn at once.  Cells never overlap, so drawing it before the
    // row's tiles leaves the same pixels as drawing it cell by cell.
    for (int c = 0; c < TScreenTiles::Cols;) {
      if (tiles.LowerSolid[r][c]) {
        ++c;
        continue;
      }
      int end = c + 1;
      while (end < TScreenTiles::Cols && !tiles.LowerSolid[r][end]) ++end;
      panorama.DrawRow(board, (c - 1) * 16 - tiles.OffX, (r - 1) * 16 - tiles.OffY, end - c, shakeY, shakeX);
      c = end;
    }
    if (!chips) continue;
    for (int c = 0; c < TScreenTiles::Cols; ++c) {
      int x = (c - 1) * 16 - tiles.OffX, y = (r - 1) * 16 - tiles.OffY;
      int32_t l = tiles.Lower[r][c], u = tiles.Upper[r][c];
      if (l >= 0 && !tiles.LowerAbove[r][c]) chips->DrawTile(board, x, y, 16, l, tiles.Time);
      if (u >= 0 && !tiles.UpperAbove[r][c]) chips->DrawTile(board, x, y, 16, u, tiles.Time);
    }
  }
}

// Same-level characters in 16-pixel bands so that tiles above them still cover them.
void TGmxFieldScene::DrawSameLevel(TNimbusBoard& board, int32_t offY) {
  FScreenYs.clear();
  for (TGmxgCharacter* ch : FLists[1]) FScreenYs.push_back(ch->GetScreenY());
  for (int band = -1; band <= 16; ++band) {
    int lo = band * 16 - offY, hi = lo + 16;
    for (size_t i = 0; i < FLists[1].size(); ++i)
      if (FScreenYs[i] > lo && FScreenYs[i] <= hi) FLists[1][i]->Draw(board);
  }
}

void TGmxFieldScene::DrawTilesAbove(TNimbusBoard& board, const TScreenTiles& tiles) {
  TGmxChipSetGraphic* chips = ChipGraphic;
  if (!chips) return;
  for (int r = 0; r < TScreenTiles::Rows; ++r) {
    for (int c = 0; c < TScreenTiles::Cols; ++c) {
      int x = (c - 1) * 16 - tiles.OffX, y = (r - 1) * 16 - tiles.OffY;
      if (tiles.LowerAbove[r][c]) chips->DrawTile(board, x, y, 16, tiles.Lower[r][c], tiles.Time);
      if (tiles.UpperAbove[r][c]) chips->DrawTile(board, x, y, 16, tiles.Upper[r][c], tiles.Time);
    }
  }
}

// Out of the way of a message window at the top.
void TGmxFieldScene::DrawTimers(TNimbusBoard& board) {
  const TGmxgPartyInfo& info = PartyInfo();
  TGmxSystemGraphic& g = GameSystemGraphic();
  const bool top = MessageWindow && MessageWindow->IsVisible() && MessageWindow->Position == 0;
  const int ty = top ? 220 : 4;
  if (info.Timer1Shown) g.DrawTime(board, 4, ty, info.Timer1Frames);
  if (info.Timer2Shown) g.DrawTime(board, 276, ty, info.Timer2Frames);
}

void TGmxFieldScene::CloseMessage() {
  if (MessageWindow) MessageWindow->Close();
}

void TGmxFieldScene::RequestTeleport(int32_t map, int32_t x, int32_t y, int32_t facing) {
  TeleportPending = 1;
  TargetMap = map;
  TargetX = x;
  TargetY = y;
  TargetFacing = facing;
}

void TGmxFieldScene::ProcessTeleport() {
  if (!TeleportPending) return;
  TGmxgParty& party = Party();
  if (party.Leaving) return;
  CloseMessage();
  TNimbusBoard& screen = FHost.Screen();
  const bool shown = screen.Brightness > 0;
  const uint8_t t1 = Sys().GetTransition1();
  if (shown && t1 != 20) {
    party.ResetAnimation();
    EraseScreen(t1);
  }
  // A request made while moving is carried out in the same loop; a chain of
  // them is cut short rather than run forever.
  for (int guard = 0; TeleportPending && guard < 1000; ++guard) {
    TeleportPending = 0;
    int32_t oldMap = party.MapId;
    party.SetPosition(TargetMap, TargetX, TargetY);
    if (party.MapId != oldMap) {
      // Another map: the flash stops, the pictures go, and the map animation
      // (over that map's characters) ends.
      TGmxgScreen& fx = ScreenEffects();
      fx.StartFlash(0, 0, 0, 0, 0, TGmxgScreen::fmOnce);
      fx.AnimationPlaying = 0;
      Pictures().EraseAll();
    }
    if (screen.Brightness == 0) party.ResetAnimation();
    if (TargetFacing >= 1 && TargetFacing <= 4) party.Direction = static_cast<uint8_t>(TargetFacing - 1);
    party.UpdateFacing();
    RefreshEvents();
  }
  TeleportPending = 0;
  if (shown) ShowScreen(Sys().GetTransition2());
}

void TGmxFieldScene::StartBattle(TGmxgBattleSetup& setup) {
  CloseMessage();
  TGmxgSystem& system = Sys();
  if (system.GetTransition1() != 20) Party().ResetAnimation();
  FrameStep();
  system.Musics[TGmxgSystem::mBeforeBattle].Assign(system.Musics[TGmxgSystem::mNow]);
  ChorusStopSounds();
  system.PlaySystemSound(ssBattleStart);
  system.PlayMusic(system.GetMusic(muBattle), false);
  system.FaceName.clear();
  system.RefreshFace();
  TNimbusBoard& screen = FHost.Screen();
  setup.StartedOnBlack = screen.Brightness == 0;
  if (screen.Brightness != 0) Flash();
  EraseScreen(system.GetTransition3());
  system.SceneNumber = scBattle;
  if (setup.Condition != 0) return;
  int condition = 0;
  // The battle's own terrain, which its caller set: an encounter's is the
  // tile under the party unless the map overrides the backdrop.
  const int32_t terrain = setup.TerrainId;
  if (terrain >= 1) {
    const TGmxGroundItem& t = GmxTerrain(terrain);
    static constexpr int kFlag[4] = {1, 2, 4, 8};
    for (int i = 0; i < 4 && condition == 0; ++i)
      if ((t.SpecialFlags & kFlag[i]) && Random(100) < t.SpecialChance[i]) condition = i + 1;
  }
  // An event's battle keeps its own condition; the roll still draws its
  // numbers, so what follows in the battle falls out the same either way.
  if (!setup.EventBattle) setup.Condition = condition;
}

void TGmxFieldScene::RestAtInn() {
  TGmxgSystem& system = Sys();
  TGmxMusic remembered;
  remembered.Assign(system.Musics[TGmxgSystem::mNow]);
  system.FadeOutMusic(800);
  CloseMessage();
  Party().ResetAnimation();
  FadeOut(3);
  system.PlayMusic(system.GetMusic(muInn), false);
  for (TGmxgPlayerItem* hero : GmxPartyHeroes()) hero->CureAll();
  for (int i = 0; i < 600 && ChorusMusicPlaying() && !ChorusMusicLooped(); ++i) {
    FHost.Present();
    FHost.WaitFrame();
  }
  system.PlayMusic(remembered, false);
  FadeIn(3);
}

void TGmxFieldScene::CheckGameOver() {
  if (PartyInfo().MemberCount == 0) return;
  for (const TGmxgPlayerItem* hero : GmxPartyHeroes())
    if (hero->IsAlive()) return;
  TGmxgSystem& system = Sys();
  if (system.SceneNumber == scField) {
    CloseMessage();
    for (int i = 0; i < 10000 && MessageWindow && MessageWindow->IsVisible(); ++i)
      ModalFrame([this] {
        Update();
        return true;
      });
  }
  system.PlayMusic(system.GetMusic(muGameOver), false);
  system.SceneNumber = scGameOver;
  FadeOut(3);
}

// --- the interpreters' links ------------------------------------------------------------

void TGmxFieldScriptLinks::RestAtInn() {
  if (FieldScene) FieldScene->RestAtInn();
}
void TGmxFieldScriptLinks::CheckGameOver() {
  if (FieldScene) FieldScene->CheckGameOver();
}
