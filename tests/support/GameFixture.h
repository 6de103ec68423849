// Writes a small game folder for a test through the real record classes:
// database, map tree, maps, ini file and any resource file.
//
//   GameFixture game;                       // empty folder, default database
//   game.AddStartMap();                     // map 1, 20 x 15, party starts at (0, 0)
//   DbPlayer->GetOrCreate(1).Name = "Ann";  // the fixture's database is the live one
//   game.Map(1).Lower.SetTile(3, 3, 5001);
//   game.Ini("VELMOR", "GameTitle", "Test");
//   game.Write();                           // files written, GameFolder set
//
// The folder is removed when the fixture goes away.
#pragma once

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "data/DataBaseObj.h"
#include "data/LD_Map.h"
#include "data/LD_MapTree.h"

class GameFixture {
 public:
  GameFixture();
  ~GameFixture();
  GameFixture(const GameFixture&) = delete;
  GameFixture& operator=(const GameFixture&) = delete;

  // The folder, with a trailing '/'.
  const std::string& Folder() const { return FFolder; }

  // The database: created (reset) with the fixture and published in the Db*
  // globals.  ReleaseDatabase frees it, for a test that loads its own.
  TGmxDataBase& Db();
  void ReleaseDatabase();

  TGmxMapTree Tree;
  // The map with that id, created with its tree node (parent 0, in the order)
  // and sized w x h on first use.
  TGmxMap& Map(int32_t id, int32_t width = 20, int32_t height = 15);
  TGmxMapTreeItem& Node(int32_t id);
  // Map 1 with the party's start on it.
  TGmxMap& AddStartMap(int32_t width = 20, int32_t height = 15);
  // Start position of the party (n = 0) or a vehicle (1..3).
  void SetStart(int32_t n, int32_t mapId, int32_t x, int32_t y);

  // A value of VELMOR.ini.
  void Ini(const std::string& section, const std::string& key, const std::string& value);
  // Any file below the folder (e.g. "Picture/a.png").
  void File(const std::string& relativePath, const std::string& bytes);
  void File(const std::string& relativePath, const std::vector<uint8_t>& bytes);

  // Writes VELMOR.gdb (when there is a database), VELMOR.gmt, every map and
  // VELMOR.ini, and points GameFolder at the folder.
  void Write();

 private:
  std::string FFolder;
  std::string FOldGameFolder;
  std::unique_ptr<TGmxDataBase> FDb;
  std::map<int32_t, std::unique_ptr<TGmxMap>> FMaps;
  std::vector<std::tuple<std::string, std::string, std::string>> FIni;
};
