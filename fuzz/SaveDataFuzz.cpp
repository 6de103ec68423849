// The save-file loader on arbitrary bytes: refused with an exception (or the
// reset to the title) or loaded, never a crash, a hang or an allocation
// driven by a count.  The interpreters' part is attached, as in the program,
// so that the map's events, the map interpreter and the common events
// (chunks 111, 113 and 114) are applied too, not only checked.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>

#include "data/DataBaseObj.h"
#include "data/LD_ChipSet.h"
#include "data/LD_System.h"
#include "data/RuntimeData.h"
#include "media/NimbusDraw.h"
#include "platform/SysUtils.h"
#include "script/LGD_Event.h"
#include "tests/support/FakeFieldRequests.h"
#include "tests/support/TestMaps.h"
#include "world/LGD_Links.h"
#include "world/SaveData.h"

namespace {
struct World {
  TGmxDataBase Data;  // heroes, classes, skills and items for the heroes' chunk
  TGmxSystem Db;
  TGmxChipSet ChipSets;
  std::filesystem::path Folder;
  TestMaps Maps;  // written into Folder at the first load
  TTestFieldRequests Requests;
  std::unique_ptr<TGmxgSaveData> Save;
  World() : Folder(std::filesystem::temp_directory_path() / ("velmor_fuzz_save_" + std::to_string(::getpid()))) {
    std::filesystem::create_directories(Folder);
    SetGameFolder(Folder.string());
    ChipSets.GetOrCreate(1);
    for (int id = 1; id <= 2; ++id) {
      Maps.Add(id, 20 + id, 15);
      Maps.Events(id, {1, 2});
    }
    Maps.Map(2).SetScrollType(2);  // loops horizontally
    DbPlayer->SetCount(4);
    DbJob->SetCount(2);
    DbSkill->SetCount(10);
    DbItem->SetCount(10);
    DbStatus->SetCount(5);
    DbSystem = &Db;
    DbChipSet = &ChipSets;
    GameFieldRequests = &Requests;
    Save = std::make_unique<TGmxgSaveData>();
    AttachScriptState(*Save);
  }
  ~World() {
    GameEventLinks = nullptr;
    Save.reset();
    std::error_code ec;
    std::filesystem::remove_all(Folder, ec);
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
    } catch (const ENimbusDrawReset&) {
      // Neither the save nor the game before it could be applied: the
      // program's way back to the title, a refusal too.
    }
  }
  // Whatever was loaded saves again.
  TMemoryStream out;
  world.Save->WriteChunks(out);
  return 0;
}
