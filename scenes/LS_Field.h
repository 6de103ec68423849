// The map scene: each frame it advances the world, carries out teleports and
// draws the map in layers.  It also starts battles, rests at inns and checks
// for game over.
#pragma once

#include <cstdint>
#include <vector>

#include "scenes/GameScenes.h"
#include "script/LGD_Scripter.h"
#include "script/CommandsScreen.h"

class TGmxgCharacter;
struct TGmxgBattleSetup;

class TGmxFieldScene : public TGmxScene {
 public:
  // The first field scene made becomes FieldScene.
  explicit TGmxFieldScene(TGmxSceneHost& host);
  ~TGmxFieldScene() override;

  void Reset() override;
  void Update() override;
  void Draw() override;
  bool ForceDraw() const override { return FForceDraw; }

  void RefreshEvents();
  void RequestTeleport(int32_t map, int32_t x, int32_t y, int32_t facing);
  void ProcessTeleport();
  // Leaves the field for the battle `setup` describes (the battle scene's
  // own), noting how the screen stood and rolling the terrain's condition.
  void StartBattle(TGmxgBattleSetup& setup);
  void RestAtInn();
  void CheckGameOver();
  // Ascending draw order of map characters: by key, computed once a frame.
  static uint64_t DrawOrderKey(const TGmxgCharacter& c);
  static bool CompareDrawOrder(const TGmxgCharacter* a, const TGmxgCharacter* b);

  uint8_t Started = 0;
  uint8_t TeleportPending = 0;
  int32_t TargetMap = 0, TargetX = 0, TargetY = 0;
  int32_t TargetFacing = 0;

 private:
  void CloseMessage();
  // The screen commands' transitions and movies, through this scene.
  class TScreenLink final : public TGmxgSceneScreen {
   public:
    explicit TScreenLink(TGmxFieldScene& scene) : FScene(scene) {}
    void EraseScreen(int32_t transition) override { FScene.EraseScreen(transition); }
    void ShowScreen(int32_t transition) override { FScene.ShowScreen(transition); }
    void PlayMovie(const std::string& path, int32_t x, int32_t y, int32_t width, int32_t height) override;

   private:
    TGmxFieldScene& FScene;
  };
  TScreenLink FScreenLink{*this};
  bool FForceDraw = false;
  void SortByDrawOrder(std::vector<TGmxgCharacter*>& list);
  std::vector<TGmxgCharacter*> FLists[3];
  struct TSortKey {
    uint64_t Key;
    uint32_t Seq;
    TGmxgCharacter* Who;
  };
  std::vector<TSortKey> FSortKeys;  // kept between frames: no allocation per frame
  std::vector<int32_t> FScreenYs;    // the same-level characters' rows, read once a frame

  // The cells on screen and one around them, noted once a frame for both
  // tile passes.
  struct TScreenTiles {
    static constexpr int Rows = 17, Cols = 22;
    int32_t Lower[Rows][Cols], Upper[Rows][Cols];
    // Drawn over the same-level characters; solid lower tiles hide the
    // panorama behind them.
    bool LowerAbove[Rows][Cols], UpperAbove[Rows][Cols], LowerSolid[Rows][Cols];
    int32_t OffX, OffY;  // the first cell's pixel offset
    uint32_t Time;       // the frame counter, for animated tiles
  };
  // The steps of Draw.
  bool CollectCharacters();
  void TintSheets();
  void NoteTiles(TScreenTiles& tiles, int32_t tileX, int32_t tileY);
  void ClearScreen(TNimbusBoard& board, const TScreenTiles& tiles);
  void DrawTilesBelow(TNimbusBoard& board, const TScreenTiles& tiles, int shakeX, int shakeY);
  void DrawSameLevel(TNimbusBoard& board, int32_t offY);
  void DrawTilesAbove(TNimbusBoard& board, const TScreenTiles& tiles);
  void DrawTimers(TNimbusBoard& board);
};

// What the interpreters ask of the field and the main program.
class TGmxFieldScriptLinks : public TGmxgFieldActions {
 public:
  void RestAtInn() override;
  void CheckGameOver() override;
};

extern TGmxFieldScene* FieldScene;
