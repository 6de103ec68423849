// The running state's links to the loaded game files: the map file, the map
// tree and the database sections, for the main program to plug into
// GameLinks.
#pragma once

#include <vector>

#include "world/LGD_Links.h"

class TGmxMap;
class TGmxMapTree;

class TGmxgFileMapSource : public TGmxgMapSource {
 public:
  explicit TGmxgFileMapSource(TGmxMap& map) : FMap(map) {}
  void LoadMap(int32_t id) override;
  int32_t Width() const override;
  int32_t Height() const override;
  bool LoopsHorizontally() const override;
  bool LoopsVertically() const override;
  int32_t ChipSetId() const override;
  int32_t GetTile(int32_t layer, int32_t x, int32_t y) const override;
  int32_t SaveCount() const override;
  std::vector<int32_t> EventIds() const override;
  void RunBuilder(int32_t partyX, int32_t partyY) override;

 private:
  void TakeSettings();
  TGmxMap& FMap;
};

// A view of the map tree as the world reads it; Refresh after the tree loads.
class TGmxgFileMapTree : public TGmxgMapTreeSource {
 public:
  explicit TGmxgFileMapTree(TGmxMapTree& tree) : FTree(tree) { Refresh(); }
  void Refresh();
  const TGmxgTreeNode* FindNode(int32_t id) const override;
  int32_t NodeCount() const override { return static_cast<int32_t>(FNodes.size()); }
  const TGmxgTreeNode* NodeAt(int32_t index) const override {
    return index >= 0 && index < NodeCount() ? &FNodes[static_cast<size_t>(index)] : nullptr;
  }

 private:
  TGmxMapTree& FTree;
  std::vector<TGmxgTreeNode> FNodes;
};

// Database answers for the hooks; the rest stays with the defaults.
class TGmxgDatabaseHooks : public TGmxgWorldHooks {
 public:
  bool ItemExists(int32_t id) override;
  int32_t ItemUseCount(int32_t id) override;
  bool ItemCastsSkill(int32_t id) override;
  // The kind and skill rules of item usability in the menu and in battle.
  bool ItemUsableIn(int32_t id, int32_t scene) override;
  TGmxgTerrainInfo Terrain(int32_t id) override;
  bool TroopMayAppearOn(int32_t troop, int32_t terrain) override;
  int32_t DatabaseSaveCount() override;
};
