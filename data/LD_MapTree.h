// The map tree file "VELMOR.gmt": every map as a node with what it passes to
// its children (music, battle background, permissions), its encounters and
// areas, the order of the nodes, and the start positions of the party and
// the three vehicles.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "data/Catalog.h"
#include "data/LD_Map.h"
#include "data/LD_System.h"

inline constexpr const char* SGmxMissingMap = GMX_MISSING("une carte");

class TGmxEncountItem : public TCatalogItem {
 public:
  int32_t Troop{};
  TGmxEncountItem() { Clear(); }
  void DescribeField(TCatalogFields& f) override;
};

class TGmxEncount : public TCatalogOf<TGmxEncountItem> {};

class TGmxMapTreeItem : public TCatalogItem {
 public:
  int32_t Parent{};  // 0: a child of the root
  int32_t Kept3{};
  uint8_t Kind{};  // 2: an area inside its parent map
  int32_t Kept5{}, Kept6{};
  uint8_t Kept7{};
  uint8_t MusicMode{};  // 0 as the parent, 1 keep the playing music, 2 this node's
  TGmxMusic Music;
  uint8_t BattleBackMode{};  // 0 as the parent, 1 the terrain's, 2 this node's picture
  std::string BattleBack;
  uint8_t Teleport{}, Escape{}, Save{};  // 0 as the parent, 1 allowed, 2 forbidden
  TGmxEncount Encounters;
  int32_t EncounterRate{};
  int32_t Area[4]{};  // left, top, right, bottom in tiles; right and bottom exclusive
  uint8_t Flag{};     // not stored; loading clears it

  TGmxMapTreeItem() { Clear(); }
  void Clear() override;
  void DescribeField(TCatalogFields& f) override;
};

class TGmxMapStartPosition : public TCatalogBaseItem {
 public:
  // [0] party, [1] boat, [2] ship, [3] airship
  std::array<int32_t, 4> Map{}, X{}, Y{};
  TGmxMapStartPosition() { Clear(); }
  void DescribeField(TCatalogFields& f) override;
  int32_t GetStartMap(int32_t n) const { return n >= 0 && n <= 3 ? Map[static_cast<size_t>(n)] : 0; }
  int32_t GetStartX(int32_t n) const { return n >= 0 && n <= 3 ? X[static_cast<size_t>(n)] : 0; }
  int32_t GetStartY(int32_t n) const { return n >= 0 && n <= 3 ? Y[static_cast<size_t>(n)] : 0; }
  TGmxVehicleStarts VehiclesOn(int32_t mapId) const;
};

class TGmxMapTree : public TCatalogOf<TGmxMapTreeItem> {
 public:
  TGmxMapTree() : TCatalogOf(SGmxMissingMap) {}
  std::vector<int32_t> Order;  // map ids in tree order
  int32_t ActiveMapId = 0;
  TGmxMapStartPosition StartPosition;

  // GameFolder + "VELMOR.gmt"; first deletes the temporary copies of the maps
  // of the tree loaded before.
  void Load();
  void LoadFromFile(const std::string& path);
  void LoadFromStream(TMemoryStream& stream) override;
  void SaveToStream(TMemoryStream& stream) override;
  // Through a temporary file and a rename.
  void SaveToFile(const std::string& path);

  int32_t OrderCount() const { return static_cast<int32_t>(Order.size()); }
  // nullptr outside the order or for a node that is gone
  TGmxMapTreeItem* GetOrderNode(int32_t index) const;

  // The first node from the map's own node up through its parents for which
  // `decides` holds; nullptr when none does or the map is not in the tree.
  // The walk stops after as many steps as there are nodes, so a cycle of
  // parents ends it.
  TGmxMapTreeItem* FindUpwards(int32_t mapId, const std::function<bool(const TGmxMapTreeItem&)>& decides) const;
  // Inherited values: the first non-zero mode up the tree, 0 when none.
  int32_t InheritedMusicMode(int32_t mapId, const TGmxMapTreeItem** node = nullptr) const;
  int32_t InheritedBattleBackMode(int32_t mapId, const TGmxMapTreeItem** node = nullptr) const;
  int32_t InheritedTeleport(int32_t mapId) const;
  int32_t InheritedEscape(int32_t mapId) const;
  int32_t InheritedSave(int32_t mapId) const;
};

// The one map tree of the program (created by the main program).
extern std::unique_ptr<TGmxMapTree> MapTree;
