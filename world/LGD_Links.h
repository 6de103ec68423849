// What the running state of a game needs from units that are built beside
// it: the database sections, the loaded map file and map tree, the heroes,
// the map events' scripts, the screen effects, the message window, the
// interpreter and the field scene.  The main program points GameLinks at the
// real objects; tests point it at small fixtures.  Every hook has a harmless
// default so that a world without those units still runs.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "data/LD_ChipSet.h"
#include "data/LD_System.h"

class TNimbusBoard;
class TGmxgCharacter;
class TGmxgEventBase;
class TGmxChipSetGraphic;
class TGmxCharSetGraphic;
class TGmxSystemGraphic;

// --- the loaded map file -------------------------------------------------------
class TGmxgMapSource {
 public:
  virtual ~TGmxgMapSource() = default;
  // Loads map `id`; raises when it cannot.
  virtual void LoadMap(int32_t id) = 0;
  virtual int32_t Width() const = 0;
  virtual int32_t Height() const = 0;
  virtual bool LoopsHorizontally() const = 0;
  virtual bool LoopsVertically() const = 0;
  virtual int32_t ChipSetId() const = 0;
  // Tile of a layer (0 lower, 1 upper) at (x, y), wrapped on looping axes;
  // -1 off a non-looping map.
  virtual int32_t GetTile(int32_t layer, int32_t x, int32_t y) const = 0;
  virtual int32_t SaveCount() const { return 0; }
  // Ids of the map's events, in the file's order.
  virtual std::vector<int32_t> EventIds() const { return {}; }
  // The builder (random layouts) of the map, when it has one.
  virtual void RunBuilder(int32_t /*partyX*/, int32_t /*partyY*/) {}
  // Background settings of the file (chunks 31..38).
  bool PanoramaUsed = false;
  std::string PanoramaName;
  bool PanoramaHLoop = false, PanoramaVLoop = false, PanoramaHAuto = false, PanoramaVAuto = false;
  int32_t PanoramaHSpeed = 0, PanoramaVSpeed = 0;
};

// A map held in memory: the map file until the file loader is wired in, and
// the fixtures of the tests.
class TGmxgMemoryMap : public TGmxgMapSource {
 public:
  struct TMapData {
    int32_t Width = 20, Height = 15;
    bool HLoop = false, VLoop = false;
    int32_t ChipSet = 1;
    std::vector<int16_t> Lower, Upper;  // Width * Height each
    std::vector<int32_t> Events;
    int32_t SaveCount = 0;
    bool PanoramaUsed = false;
    std::string PanoramaName;
  };
  std::map<int32_t, TMapData> Maps;

  TMapData& Add(int32_t id, int32_t width, int32_t height, int16_t lower = 5000, int16_t upper = 10000);
  void LoadMap(int32_t id) override;
  int32_t Width() const override { return FCur->Width; }
  int32_t Height() const override { return FCur->Height; }
  bool LoopsHorizontally() const override { return FCur->HLoop; }
  bool LoopsVertically() const override { return FCur->VLoop; }
  int32_t ChipSetId() const override { return FCur->ChipSet; }
  int32_t GetTile(int32_t layer, int32_t x, int32_t y) const override;
  int32_t SaveCount() const override { return FCur->SaveCount; }
  std::vector<int32_t> EventIds() const override { return FCur->Events; }
  int32_t LoadedId() const { return FLoaded; }

 private:
  TMapData FEmpty;
  const TMapData* FCur = &FEmpty;
  int32_t FLoaded = 0;
};

// --- the map tree ---------------------------------------------------------------
struct TGmxgTreeNode {
  int32_t Id = 0;
  int32_t Parent = 0;
  int32_t Kind = 1;  // 1 map, 2 area
  int32_t MusicMode = 0;  // 0 parent's, 1 keep, 2 own
  std::string MusicName;
  int32_t BackgroundMode = 0;  // 0 parent's, 1 terrain's, 2 own
  std::string BackgroundName;
  int32_t BackgroundTerrain = 0;
  int32_t Teleport = 0, Escape = 0, Save = 0;  // 0 parent's, 1 allowed, 2 forbidden
  int32_t EncounterRate = 25;
  std::vector<int32_t> Troops;
  int32_t Left = 0, Top = 0, Right = 0, Bottom = 0;  // areas
};

class TGmxgMapTreeSource {
 public:
  virtual ~TGmxgMapTreeSource() = default;
  virtual const TGmxgTreeNode* FindNode(int32_t id) const = 0;
  virtual int32_t NodeCount() const = 0;
  virtual const TGmxgTreeNode* NodeAt(int32_t index) const = 0;
  int32_t StartMap = 0, StartX = 0, StartY = 0;
  // The vehicles' start positions by kind (1 boat, 2 ship, 3 airship).
  int32_t VehicleMap[4] = {}, VehicleX[4] = {}, VehicleY[4] = {};
};

class TGmxgMemoryMapTree : public TGmxgMapTreeSource {
 public:
  std::vector<TGmxgTreeNode> Nodes;
  const TGmxgTreeNode* FindNode(int32_t id) const override;
  int32_t NodeCount() const override { return static_cast<int32_t>(Nodes.size()); }
  const TGmxgTreeNode* NodeAt(int32_t index) const override {
    return index >= 0 && index < NodeCount() ? &Nodes[static_cast<size_t>(index)] : nullptr;
  }
};

// --- the field scene ------------------------------------------------------------------
// What the running state asks of the field scene above it.  An unwired world
// fails loudly.
class TGmxgFieldRequests {
 public:
  virtual ~TGmxgFieldRequests() = default;
  // The message window is open.
  virtual bool MessageShown() = 0;
  // Starts the battle set up by an encounter.
  virtual void StartEncounterBattle(int32_t troop, const std::string& background, int32_t terrain,
                                    bool firstStrike) = 0;
  // Moves the party now (new game).
  virtual void TeleportNow(int32_t map, int32_t x, int32_t y, int32_t facing) = 0;
};

// Puts the party at a place at once, facing 1..4 (0 keeps its facing): the
// new game's move when no field scene runs.
void GmxgPlacePartyAt(int32_t map, int32_t x, int32_t y, int32_t facing);

class TGmxgLinks {
 public:
  TGmxgMapSource* Map = nullptr;
  TGmxgMapTreeSource* Tree = nullptr;
  TGmxgFieldRequests* Requests = nullptr;
  TNimbusBoard* Board = nullptr;
  TGmxChipSetGraphic* ChipGraphic = nullptr;
  TGmxCharSetGraphic* CharGraphic = nullptr;
  TGmxSystemGraphic* SystemGraphic = nullptr;
  // The field's requests; raises when the program or the test did not wire them.
  TGmxgFieldRequests& Field();
};

extern TGmxgLinks GameLinks;
