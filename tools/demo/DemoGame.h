// The demo game's writers, shared by the tools that write game folders: the
// whole demo, and the pieces a tool needs to add maps of its own to it.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "data/LD_EventScript.h"
#include "data/LD_Map.h"
#include "data/LD_MapTree.h"
#include "tests/support/ScriptBuilder.h"
#include "tests/support/TestMaps.h"

namespace demo {

namespace fs = std::filesystem;

// Tile ids of the demo's tile set.
enum : int32_t {
  tWater = 0,          // shallow water (autotile)
  tDeepWater = 2000,
  tFlame = 3000,
  tBorder = 4000,      // earth border autotile (kind 6)
  tGrass = 5000,
  tEarth = 5001,
  tStone = 5002,
  tFlowers = 5003,
  tWall = 5004,
  tWood = 5005,
  tNothing = 10000,
  tTree = 10001,
  tRock = 10002,
  tSign = 10003,
  tFence = 10004,      // walked behind: drawn above the characters
  tPool = 10005,       // 10005 to 10008: the rim of a 2x2 pool's quarters (NW, NE, SW, SE)
};

// The demo game (resources, database, map tree with maps 1 to 3, ini) in
// `game`, made when missing.
void WriteDemoGame(const fs::path& game);

// A map of the demo's tile set, its lower layer filled with `lowerFill`.
std::unique_ptr<TGmxMap> NewMap(int32_t id, int32_t w, int32_t h, int32_t lowerFill);
// An event with one page whose script starts empty.
TGmxEventPageItem& AddEvent(TGmxMap& map, int32_t id, const std::string& name, int32_t x, int32_t y);
// Ends every page's script, once the map's events are complete.
void FinishScripts(TGmxMap& map);

// A tool's whole run once its command line is read: the demo game in
// `folder`, then `addMaps` over it (when set); a failure is reported as
// `tool`'s, and the result is the tool's exit code.
int WriteGameFolder(const char* tool, const char* game, const char* folder,
                    const std::function<void(const fs::path&)>& addMaps = {});

}  // namespace demo
