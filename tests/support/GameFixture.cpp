/*
 * Builds a throwaway game folder for one test. The constructor makes a unique folder under the
 * temporary folder with mkdtemp and remembers the current GameFolder. The test then fills the
 * database, tree, maps and ini values in memory, or writes raw files straight to disk. Write saves
 * every record into the folder and points GameFolder at it, so it must run before any code reads
 * the game. The destructor deletes the folder and puts the old GameFolder back.
 */
#include "tests/support/GameFixture.h"

#include <stdlib.h>

#include <filesystem>

#include "data/RuntimeData.h"
#include "platform/Files.h"
#include "platform/IniFile.h"
#include "tests/support/TestMaps.h"

// GameFolder is copied before anything can change it, so the destructor can restore it.
GameFixture::GameFixture() : FOldGameFolder(GameFolder) {
  std::string pattern = plat::TempDir() + "velmor-game-XXXXXX";
  // mkdtemp replaces the trailing XXXXXX in place, so it needs a writable buffer that ends in a
  // NUL.
  std::vector<char> buf(pattern.begin(), pattern.end());
  buf.push_back('\0');
  if (!::mkdtemp(buf.data())) throw EWriteError("Cannot create a game folder under " + plat::TempDir());
  FFolder = plat::AddPathDelimiter(buf.data());
  FDb = std::make_unique<TGmxDataBase>();
}

GameFixture::~GameFixture() {
  std::error_code ec;
  // The error_code overload keeps a failed removal from throwing out of the destructor.
  std::filesystem::remove_all(FFolder, ec);
  GameFolder = FOldGameFolder;
}

TGmxDataBase& GameFixture::Db() {
  // After ReleaseDatabase, the next call makes a fresh database.
  if (!FDb) FDb = std::make_unique<TGmxDataBase>();
  return *FDb;
}

void GameFixture::ReleaseDatabase() { FDb.reset(); }

TGmxMapTreeItem& GameFixture::Node(int32_t id) {
  // An existing node is returned unchanged, so each id enters Order only once. A new node is named
  // from its id: id 7 gives "MAP7".
  if (TGmxMapTreeItem* node = Tree.Find(id)) return *node;
  TGmxMapTreeItem& node = Tree.GetOrCreate(id);
  node.Name = "MAP" + std::to_string(id);
  Tree.Order.push_back(id);
  return node;
}

TGmxMap& GameFixture::Map(int32_t id, int32_t width, int32_t height) {
  auto it = FMaps.find(id);
  if (it != FMaps.end()) return *it->second;
  // Width and height count only on the first call for an id; later calls return the existing map
  // as it is.
  Node(id);
  return *FMaps.emplace(id, MakeTestMap(id, width, height)).first->second;
}

TGmxMap& GameFixture::AddStartMap(int32_t width, int32_t height) {
  TGmxMap& map = Map(1, width, height);
  SetStart(0, 1, 0, 0);
  Tree.ActiveMapId = 1;
  return map;
}

void GameFixture::SetStart(int32_t n, int32_t mapId, int32_t x, int32_t y) { SetTreeStart(Tree, n, mapId, x, y); }

void GameFixture::Ini(const std::string& section, const std::string& key, const std::string& value) {
  FIni.emplace_back(section, key, value);
}

void GameFixture::File(const std::string& relativePath, const std::string& bytes) {
  std::string path = FFolder + relativePath;
  // Parent folders are made only for paths with a '/': "Picture/a.png" makes FFolder + "Picture".
  size_t slash = path.rfind('/');
  if (slash != std::string::npos) plat::ForceDirectories(path.substr(0, slash));
  plat::WriteFileAtomic(path, bytes);
}

void GameFixture::File(const std::string& relativePath, const std::vector<uint8_t>& bytes) {
  File(relativePath, std::string(bytes.begin(), bytes.end()));
}

void GameFixture::Write() {
  // No database file is written after ReleaseDatabase.
  if (FDb) FDb->SaveToFile(FFolder + "VELMOR.gdb");
  Tree.SaveToFile(FFolder + "VELMOR.gmt");
  for (auto& [id, map] : FMaps) map->SaveToFile(FFolder + MapFileName(id));
  if (!FIni.empty()) {
    plat::TIniFile ini(FFolder + "VELMOR.ini");
    for (const auto& [section, key, value] : FIni) ini.WriteString(section, key, value);
  }
  // GameFolder is set only after every file is on disk.
  SetGameFolder(FFolder);
}
