/*
 * Exercises the map tree loader and the records it holds. A tree is read by checking the header
 * and then calling LoadFromStream. The cases cover defaults for chunks a node leaves out,
 * encounter lists, errors for nodes the order names but the file lacks, corrupt input, and parent
 * walks that must stop on cycles. A fixture game is also written out and read back: the tree, its
 * maps and the database must come back byte for byte. Reloading the tree clears the temporary map
 * copies left by the earlier load.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>

#include "data/LD_MapTree.h"
#include "data/RuntimeData.h"
#include "platform/Files.h"
#include "platform/IniFile.h"
#include "tests/support/GameFixture.h"
#include "tests/support/Bytes.h"
#include "tests/support/TempFolder.h"

namespace fs = std::filesystem;

namespace {
// The header is a length byte of 10 followed by the ten letters that CheckHeader compares against
// "GmxMapTree".
std::vector<uint8_t> Header() { return B({10, 'G', 'm', 'x', 'M', 'a', 'p', 'T', 'r', 'e', 'e'}); }
// CheckHeader has to consume the header before LoadFromStream runs, so that the tree starts
// reading at the first byte of the body.
void LoadTree(TGmxMapTree& tree, std::vector<uint8_t> body) {
  std::vector<uint8_t> bytes = Header();
  bytes.insert(bytes.end(), body.begin(), body.end());
  TMemoryStream s(bytes);
  CheckHeader(s, "GmxMapTree");
  tree.LoadFromStream(s);
}
}  // namespace

TEST(MapTree, SmallestTreeAndDefaults) {
  TGmxMapTree tree;
  // one node (id 1, no chunks), empty order, active map 1, no start chunks
  LoadTree(tree, B({1, 1, 0, 0, 1, 0}));
  EXPECT_EQ(tree.Count(), 1);
  EXPECT_EQ(tree.OrderCount(), 0);
  EXPECT_EQ(tree.ActiveMapId, 1);
  // The node was loaded with no chunks, so its encounter rate is the default of 25.
  EXPECT_EQ(tree.GetById(1).EncounterRate, 25);
  // With no start chunks, index 4 and the out-of-range index -1 both read 0 instead of throwing.
  EXPECT_EQ(tree.StartPosition.GetStartMap(4), 0);
  EXPECT_EQ(tree.StartPosition.GetStartX(-1), 0);
  // An empty order answers nullptr, unlike GetById, which throws.
  EXPECT_EQ(tree.GetOrderNode(0), nullptr);
}

TEST(MapTree, EncounterTroops) {
  TGmxEncount list;
  TMemoryStream s(B({2, 1, 0, 2, 1, 1, 0, 0}));  // item 1 without chunk 1; item 2 with troop 0
  list.LoadFromStream(s);
  // Item 1 had no troop chunk, so it reads troop 1; item 2 stored troop 0 explicitly.
  EXPECT_EQ(list.Items(0)->Troop, 1);
  EXPECT_EQ(list.Items(1)->Troop, 0);
  // An index past the two items gives nullptr.
  EXPECT_EQ(list.Items(2), nullptr);
  // troop 0 comes back as 0
  TGmxEncount again;
  // SaveToBytes output is read back directly, without the header that a tree file needs.
  TMemoryStream out(list.SaveToBytes());
  again.LoadFromStream(out);
  EXPECT_EQ(again.Items(1)->Troop, 0);
}

TEST(MapTree, MissingNodesRaiseAndLookupsCreateNothing) {
  TGmxMapTree tree;
  // The order names map 5: the missing-map message, with the file it is in.
  TTempFolder folder("maptree-missing");
  const std::string path = folder.String() + "/VELMOR.gmt";
  std::vector<uint8_t> bytes = Header();
  for (uint8_t b : {1, 1, 0, 1, 5, 0, 0}) bytes.push_back(b);
  // The bytes go to a real file so that LoadFromFile can name the path in its error.
  std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
  try {
    tree.LoadFromFile(path);
    // This line is reached only if the load did not throw.
    FAIL();
  } catch (const EReadError& e) {
    // rfind with position 0 returning 0 means the message begins with SGmxMissingMap.
    EXPECT_EQ(e.Message().rfind(SGmxMissingMap, 0), 0u) << e.Message();
    EXPECT_NE(e.Message().find("file \"" + path + "\""), std::string::npos) << e.Message();
  }
  TGmxMapTree t2;
  LoadTree(t2, B({1, 1, 0, 1, 1, 1, 0}));
  // Lookups of an absent id or index throw, and neither one adds a node, so the count stays at 1.
  EXPECT_THROW(t2.GetById(9), Exception);
  EXPECT_THROW(t2.GetByIndex(1), Exception);
  EXPECT_EQ(t2.Count(), 1);
}

TEST(MapTree, InheritanceWalkEndsOnCycles) {
  TGmxMapTree tree;
  tree.GetOrCreate(1).MusicMode = 2;
  tree.GetOrCreate(2).Parent = 1;
  tree.GetOrCreate(3).Parent = 2;
  tree.GetOrCreate(3).Save = 2;
  tree.GetOrCreate(4).Parent = 5;  // 4 -> 5 -> 4
  tree.GetOrCreate(5).Parent = 4;
  tree.GetOrCreate(6).Parent = 6;
  const TGmxMapTreeItem* from = nullptr;
  // Node 3 sets no music mode, so the walk goes 3 to 2 to 1 and returns node 1's value 2,
  // reporting node 1 through from.
  EXPECT_EQ(tree.InheritedMusicMode(3, &from), 2);
  EXPECT_EQ(from->Id, 1);
  // Node 3's own Save value of 2 is returned without walking to its parents.
  EXPECT_EQ(tree.InheritedSave(3), 2);
  // The chain 2 to 1 sets no Save value, so the result is 0.
  EXPECT_EQ(tree.InheritedSave(2), 0);
  // The clock bounds the cycle cases 4 to 5 to 4, the self-parent 6 and the absent 99; each must
  // end and return 0.
  auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(tree.InheritedMusicMode(4), 0);
  EXPECT_EQ(tree.InheritedEscape(6), 0);
  EXPECT_EQ(tree.InheritedTeleport(99), 0);
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(1));
  // None of the walks, including the one for the absent id 99, created a node.
  EXPECT_EQ(tree.Count(), 6);
}

TEST(MapTree, CorruptInputsRaiseTheReadError) {
  struct {
    const char* what;
    std::vector<uint8_t> body;
  } cases[] = {
      {"nothing after the header", B({})},
      {"node count past the data", B({0x8F, 0xFF, 0xFF, 0xFF, 0x7F, 1, 0})},
      {"order count past the data", B({0, 0x8F, 0xFF, 0xFF, 0xFF, 0x7F, 1})},
      {"no active map", B({0, 0})},
      {"start positions cut", B({0, 0, 1, 1, 1})},
      {"area chunk size past the end", B({1, 1, 51, 0x90, 0, 0})},
  };
  for (const auto& c : cases) {
    TGmxMapTree tree;
    // Every truncated or oversized body must raise EReadError in particular, and c.what names the
    // failing case.
    EXPECT_THROW(LoadTree(tree, c.body), EReadError) << c.what;
  }
  TGmxMapTree tree;
  // Only the last letter of the name differs from the expected header.
  TMemoryStream bad(B({10, 'G', 'm', 'x', 'M', 'a', 'p', 'T', 'r', 'e', 'X'}));
  EXPECT_THROW(CheckHeader(bad, "GmxMapTree"), EReadError);
}

TEST(MapTree, FixtureGameRoundTripsByteForByte) {
  GameFixture game;
  game.AddStartMap(25, 18);
  TGmxMapTreeItem& town = game.Node(2);
  town.Parent = 1;
  town.MusicMode = 2;
  town.Music.Name = "Town";
  town.BattleBack = "Grass";
  town.Encounters.GetOrCreate(1).Troop = 0;
  town.Encounters.GetOrCreate(2).Troop = 7;
  town.Kind = 2;
  town.Area[2] = 10;
  town.Area[3] = 8;
  game.Map(2).Events.GetOrCreate(1).Pages.GetOrCreate(1).SpriteName = "People";
  game.SetStart(2, 2, 4, 5);
  game.Ini("VELMOR", "GameTitle", "Fixture");
  game.Write();

  auto file = [&](const std::string& name) { return plat::ReadWholeFile(game.Folder() + name); };
  // map tree: load, then save gives the file back
  TGmxMapTree tree;
  // Load takes no path and reads the files the fixture just wrote.
  tree.Load();
  EXPECT_EQ(tree.OrderCount(), 2);
  // Order index 1 is node 2, which follows the start map.
  EXPECT_EQ(tree.GetOrderNode(1)->Id, 2);
  EXPECT_EQ(tree.StartPosition.GetStartMap(2), 2);
  EXPECT_EQ(tree.GetById(2).Encounters.Items(0)->Troop, 0);
  TMemoryStream out;
  // The header is written first, so the whole stream can be compared with the file; any field that
  // is dropped or moved breaks the match.
  WriteVarString(out, "GmxMapTree");
  tree.SaveToStream(out);
  EXPECT_EQ(out.Bytes(), file("VELMOR.gmt"));

  // maps: the same
  for (int id : {1, 2}) {
    TGmxMap map;
    map.LoadMap(id);
    TMemoryStream m;
    WriteVarString(m, "GmxMapUnit");
    map.SaveToStream(m);
    EXPECT_EQ(m.Bytes(), file(MapFileName(id))) << id;
  }

  // database: load -> save gives the same bytes and equal sections
  std::vector<uint8_t> db = file("VELMOR.gdb");
  game.Db().LoadFromFile(game.Folder() + "VELMOR.gdb");
  TMemoryStream dbOut;
  game.Db().SaveToStream(dbOut);
  EXPECT_EQ(dbOut.Bytes(), db);
  // The ini written by the fixture sets only GameTitle, so the game is not a full package.
  EXPECT_TRUE(IsFullPackage(ReadGameIni()) == false);
}

TEST(MapTree, LoadingAgainDeletesTheTemporaryCopiesOfTheFirstTree) {
  GameFixture game;
  game.AddStartMap();
  game.Map(3);
  game.Write();
  fs::path temp = fs::path(game.Folder()) / "tmp";
  fs::create_directories(temp / "QVN_TEMP");
  // TMPDIR points the temporary folder into the game folder, so the copies can be checked
  // directly.
  setenv("TMPDIR", temp.c_str(), 1);
  TGmxMapTree tree;
  std::ofstream(temp / "QVN_TEMP" / "Map0003.gmu") << "copy";
  tree.Load();
  // A copy that exists before the first Load survives it.
  EXPECT_TRUE(fs::exists(temp / "QVN_TEMP" / "Map0003.gmu"));  // nothing loaded before
  tree.GetById(3).Flag = 1;
  tree.Load();
  EXPECT_FALSE(fs::exists(temp / "QVN_TEMP" / "Map0003.gmu"));
  // Flag was set in memory, but the second Load rebuilt node 3 from the file.
  EXPECT_EQ(tree.GetById(3).Flag, 0);
  // TMPDIR is cleared so that later tests use the system temporary folder.
  unsetenv("TMPDIR");
}

TEST(MapFile, UnknownTileSetFallsBackToTheFirst) {
  GameFixture game;
  game.Db().Reset();
  DbChipSet->GetOrCreate(2).Name = "Caves";
  // Map 1 asks for tile set 9, which is absent from the reset database.
  game.AddStartMap().ChipSet = 9;
  game.Map(2).ChipSet = 2;
  game.Write();
  TGmxMap map;
  map.LoadMap(1);
  // The missing set 9 falls back to set 1, while map 2 keeps set 2, the one GetOrCreate added.
  EXPECT_EQ(map.ChipSet, 1);
  // ChipSetRecord is the same object that Find returns, compared by pointer.
  EXPECT_EQ(map.ChipSetRecord(), DbChipSet->Find(1));
  map.LoadMap(2);
  EXPECT_EQ(map.ChipSet, 2);
  EXPECT_EQ(map.ChipSetRecord(), DbChipSet->Find(2));
}
