// The save-file loader on arbitrary bytes: refused with an exception or
// loaded, never a crash, a hang or an allocation driven by a count.
#include <cstddef>
#include <cstdint>
#include <memory>

#include "data/DataBaseObj.h"
#include "data/LD_ChipSet.h"
#include "data/LD_System.h"
#include "platform/SysUtils.h"
#include "tests/support/FakeFieldRequests.h"
#include "world/LGD_Links.h"
#include "world/SaveData.h"

namespace {
struct World {
  TGmxDataBase Data;  // heroes, classes, skills and items for the heroes' chunk
  TGmxSystem Db;
  TGmxChipSet ChipSets;
  TGmxgMemoryMap Maps;
  TGmxgMemoryMapTree Tree;
  TTestFieldRequests Requests;
  std::unique_ptr<TGmxgSaveData> Save;
  World() {
    ChipSets.GetOrCreate(1);
    for (int id = 1; id <= 2; ++id) {
      Maps.Add(id, 20 + id, 15).Events = {1, 2};
      TGmxgTreeNode n;
      n.Id = id;
      Tree.Nodes.push_back(n);
    }
    Maps.Maps[2].HLoop = true;
    DbPlayer->SetCount(4);
    DbJob->SetCount(2);
    DbSkill->SetCount(10);
    DbItem->SetCount(10);
    DbStatus->SetCount(5);
    DbSystem = &Db;
    DbChipSet = &ChipSets;
    GameLinks.Map = &Maps;
    GameLinks.Tree = &Tree;
    GameLinks.Requests = &Requests;
    Save = std::make_unique<TGmxgSaveData>();
  }
};
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static World world;
  for (uint8_t headerOnly = 0; headerOnly < 2; ++headerOnly) {
    world.Save->HeaderOnly = headerOnly;
    TMemoryStream stream(data, size);
    try {
      world.Save->ReadChunks(stream);
    } catch (const Exception&) {
    }
  }
  // Whatever was loaded saves again.
  TMemoryStream out;
  world.Save->WriteChunks(out);
  return 0;
}
