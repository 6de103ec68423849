// Maps and the map tree for tests, benchmarks and fuzzers, built as the real
// records.  While it lives, the program's MapTree is this tree and MapFile a
// map object that, before each load by id, writes the maps built here into
// the game folder with the real writer (a map only when it changed since its
// last writing), so that entering a map reads what the test built.
//
//   TestMaps maps;                        // GameFolder must name a folder
//   maps.Add(1, 30, 20).Lower.SetTile(3, 3, 5001);
//   maps.Events(1, {1, 2});
//   maps.Node(1).EncounterRate = 10;
//   maps.SetStart(0, 1, 10, 8);           // the party's start
//
// The record of a map is not the loaded map: a change to the map the party
// stands on shows once the map is entered again, or is made through SetTile
// or on *MapFile.
#pragma once

#include <initializer_list>
#include <map>
#include <memory>
#include <vector>

#include "data/LD_Map.h"
#include "data/LD_MapTree.h"
#include "data/RuntimeData.h"
#include "data/StreamUtils.h"
#include "platform/Files.h"
#include "platform/SysUtils.h"

// A map record `id` of w x h, every lower tile `lower`, every upper tile `upper`.
inline std::unique_ptr<TGmxMap> MakeTestMap(int32_t id, int32_t width, int32_t height, int16_t lower = 0,
                                            int16_t upper = 10000) {
  auto map = std::make_unique<TGmxMap>();
  map->SetId(id);
  map->Width = width;
  map->Height = height;
  map->Lower.Resize(width, height);
  map->Upper.Resize(width, height);
  map->Lower.Cells.assign(map->Lower.Cells.size(), lower);
  map->Upper.Cells.assign(map->Upper.Cells.size(), upper);
  return map;
}

// Start position of the party (n = 0) or a vehicle (1 boat, 2 ship, 3 airship).
inline void SetTreeStart(TGmxMapTree& tree, int32_t n, int32_t mapId, int32_t x, int32_t y) {
  if (n < 0 || n > 3) return;
  tree.StartPosition.Map[static_cast<size_t>(n)] = mapId;
  tree.StartPosition.X[static_cast<size_t>(n)] = x;
  tree.StartPosition.Y[static_cast<size_t>(n)] = y;
}

class TestMaps {
 public:
  TestMaps() {
    MapTree = std::make_unique<TGmxMapTree>();
    MapFile = std::make_unique<TServedMap>(*this);
  }
  ~TestMaps() {
    MapFile.reset();
    MapTree.reset();
  }
  TestMaps(const TestMaps&) = delete;
  TestMaps& operator=(const TestMaps&) = delete;

  TGmxMapTree& Tree() { return *MapTree; }

  // Map `id` of w x h with every lower tile `lower` and every upper tile
  // `upper`, and its tree node under `parent`; replaces an earlier map `id`.
  TGmxMap& Add(int32_t id, int32_t width, int32_t height, int32_t parent = 0, int16_t lower = 5000,
               int16_t upper = 10000) {
    TGmxMap& ref = *(FMaps[id] = MakeTestMap(id, width, height, lower, upper));
    FWritten.erase(id);
    Node(id).Parent = parent;
    return ref;
  }
  // The record of map `id`; raises when there is none.
  TGmxMap& Map(int32_t id) {
    auto it = FMaps.find(id);
    if (it == FMaps.end()) throw Exception("No test map " + std::to_string(id));
    return *it->second;
  }
  // The tree node `id`, made on first use.
  TGmxMapTreeItem& Node(int32_t id) {
    if (TGmxMapTreeItem* node = MapTree->Find(id)) return *node;
    MapTree->Order.push_back(id);
    return MapTree->GetOrCreate(id);
  }
  // Map `id` holds events with these ids (plain records) and no others.
  void Events(int32_t id, const std::vector<int32_t>& ids) {
    TGmxEvent& events = Map(id).Events;
    events.Clear();
    for (int32_t e : ids) events.GetOrCreate(e);
  }
  // A tile of layer 0 (lower) or 1 (upper) of map `id`, in its record and in
  // the loaded map when that is map `id`.
  void SetTile(int32_t id, int32_t layer, int32_t x, int32_t y, int16_t tile) {
    for (TGmxMap* map : {&Map(id), MapFile && MapFile->Id == id ? MapFile.get() : nullptr})
      if (map) (layer ? map->Upper : map->Lower).SetTile(x, y, tile);
  }
  // The encounters of node `id`.
  void Troops(int32_t id, std::initializer_list<int32_t> troops) {
    TGmxEncount& list = Node(id).Encounters;
    list.Clear();
    for (int32_t t : troops) list.Append().Troop = t;
  }
  // Start position of the party (n = 0) or a vehicle (1 boat, 2 ship, 3 airship).
  void SetStart(int32_t n, int32_t mapId, int32_t x, int32_t y) { SetTreeStart(*MapTree, n, mapId, x, y); }
  // The map's file is gone (its node stays); the loaded map stays as it is.
  void RemoveFile(int32_t id) {
    FMaps.erase(id);
    FWritten.erase(id);
    plat::DeleteFile(GameFolder + MapFileName(id));
  }
  void RemoveAllFiles() {
    while (!FMaps.empty()) RemoveFile(FMaps.begin()->first);
  }

 private:
  // The program's map object, with the maps written out before it reads one.
  class TServedMap final : public TGmxMap {
   public:
    explicit TServedMap(TestMaps& owner) : FOwner(owner) {}
    void LoadFromFile(const std::string& path) override {
      FOwner.WriteChanged();
      TGmxMap::LoadFromFile(path);
    }

   private:
    TestMaps& FOwner;
  };

  void WriteChanged() {
    if (GameFolder.empty()) throw Exception("TestMaps needs a game folder");
    for (auto& [id, map] : FMaps) {
      // The file as the writer makes it, minus the save count's step.
      TMemoryStream stream;
      WriteVarString(stream, "GmxMapUnit");
      map->SaveToStream(stream);
      auto& written = FWritten[id];
      if (written == stream.Bytes()) continue;
      stream.SaveToFile(GameFolder + MapFileName(id));
      written = stream.Bytes();
    }
  }

  std::map<int32_t, std::unique_ptr<TGmxMap>> FMaps;
  std::map<int32_t, std::vector<uint8_t>> FWritten;
};
