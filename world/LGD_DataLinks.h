// The running state's links to the loaded game files: the map file and the
// map tree, for the main program to plug into GameLinks.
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
