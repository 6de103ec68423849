/*
 * Adapts the loaded map file and map tree to the interfaces the world reads. TGmxgFileMapSource
 * passes size, looping, tile set, tiles and event ids straight through to the referenced TGmxMap,
 * and after each LoadMap copies the file's panorama settings into its own fields as bools and
 * ints. TGmxgFileMapTree copies the tree's nodes and start positions into its own vector on each
 * Refresh. FindNode and NodeAt read only that copy, so they show the tree as it stood at the last
 * Refresh.
 */
#include "world/LGD_DataLinks.h"

#include "data/DataBaseObj.h"
#include "data/GmxConstants.h"
#include "data/LD_Ground.h"
#include "data/LD_Map.h"
#include "data/LD_MapTree.h"
#include "data/LD_MonGroup.h"
#include "data/LD_Player.h"
#include "data/LD_Skill.h"
#include "data/LD_System.h"
#include "world/LGD_PartyInfo.h"
#include "world/LGD_Player.h"
#include "world/LGD_Unit.h"

// --- map file ---------------------------------------------------------------------

void TGmxgFileMapSource::LoadMap(int32_t id) {
  // The settings are taken after the load so they come from the new map; taking them first would
  // copy the previous map's panorama.
  FMap.LoadMap(id);
  TakeSettings();
}

void TGmxgFileMapSource::TakeSettings() {
  // Byte flags become bools by comparison with zero, while the speeds are copied exactly as
  // stored.
  PanoramaUsed = FMap.PanoramaUsed != 0;
  PanoramaName = FMap.PanoramaName;
  PanoramaHLoop = FMap.PanoramaLoopH != 0;
  PanoramaVLoop = FMap.PanoramaLoopV != 0;
  PanoramaHAuto = FMap.PanoramaAutoH != 0;
  PanoramaVAuto = FMap.PanoramaAutoV != 0;
  PanoramaHSpeed = FMap.PanoramaSpeedH;
  PanoramaVSpeed = FMap.PanoramaSpeedV;
}

int32_t TGmxgFileMapSource::Width() const { return FMap.Width; }
int32_t TGmxgFileMapSource::Height() const { return FMap.Height; }
bool TGmxgFileMapSource::LoopsHorizontally() const { return FMap.LoopsHorizontally(); }
bool TGmxgFileMapSource::LoopsVertically() const { return FMap.LoopsVertically(); }
int32_t TGmxgFileMapSource::ChipSetId() const { return FMap.ChipSet; }
int32_t TGmxgFileMapSource::GetTile(int32_t layer, int32_t x, int32_t y) const {
  // Layer 0 reads the lower layer and every other value reads the upper one, so layers 1 and 5
  // give the same tile.
  return layer == 0 ? FMap.Lower.GetTile(x, y) : FMap.Upper.GetTile(x, y);
}
int32_t TGmxgFileMapSource::SaveCount() const { return FMap.SaveCount; }

std::vector<int32_t> TGmxgFileMapSource::EventIds() const {
  std::vector<int32_t> ids;
  // The ids come in the file's event order, and duplicates are kept.
  for (int32_t i = 0; i < FMap.Events.Count(); ++i) ids.push_back(FMap.Events.Items(i)->Id);
  return ids;
}

void TGmxgFileMapSource::RunBuilder(int32_t partyX, int32_t partyY) {
  // With the builder off, both layers stay as they were loaded.
  if (!FMap.GenEnabled) return;
  // The upper layer is built first, with no start positions or party point. The lower layer then
  // gets the tree's start positions when a tree exists, and the party's tile.
  FMap.Upper.Generate(nullptr, nullptr);
  TGmxPoint party{partyX, partyY};
  FMap.Lower.Generate(MapTree ? &MapTree->StartPosition : nullptr, &party);
}

// --- map tree -------------------------------------------------------------------------

void TGmxgFileMapTree::Refresh() {
  // The copy is rebuilt from scratch, so nodes gone from the tree vanish. Clearing the vector also
  // invalidates every pointer handed out earlier by FindNode or NodeAt.
  FNodes.clear();
  for (int32_t i = 0; i < FTree.Count(); ++i) {
    const TGmxMapTreeItem* item = FTree.Items(i);
    TGmxgTreeNode n;
    n.Id = item->Id;
    n.Parent = item->Parent;
    n.Kind = item->Kind;
    n.MusicMode = item->MusicMode;
    n.MusicName = item->Music.Name;
    n.BackgroundMode = item->BattleBackMode;
    n.BackgroundName = item->BattleBack;
    n.Teleport = item->Teleport;
    n.Escape = item->Escape;
    n.Save = item->Save;
    n.EncounterRate = item->EncounterRate;
    // Only each encounter's troop is kept.
    for (int32_t k = 0; k < item->Encounters.Count(); ++k) n.Troops.push_back(item->Encounters.Items(k)->Troop);
    // Area entries 0 to 3 are read as left, top, right and bottom.
    n.Left = item->Area[0];
    n.Top = item->Area[1];
    n.Right = item->Area[2];
    n.Bottom = item->Area[3];
    FNodes.push_back(std::move(n));
  }
  // Start entry 0 belongs to the party. Entries 1 to 3 fill the vehicle arrays at the same index,
  // and index 0 of those arrays is not touched here.
  StartMap = FTree.StartPosition.GetStartMap(0);
  StartX = FTree.StartPosition.GetStartX(0);
  StartY = FTree.StartPosition.GetStartY(0);
  for (int32_t k = 1; k <= 3; ++k) {
    VehicleMap[k] = FTree.StartPosition.GetStartMap(k);
    VehicleX[k] = FTree.StartPosition.GetStartX(k);
    VehicleY[k] = FTree.StartPosition.GetStartY(k);
  }
}

const TGmxgTreeNode* TGmxgFileMapTree::FindNode(int32_t id) const {
  // This is a linear search, and when ids repeat the first matching node wins.
  for (const auto& n : FNodes)
    if (n.Id == id) return &n;
  return nullptr;
}
