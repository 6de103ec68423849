// The demo game that the play command builds: made by the tool, read back
// through the game's own loaders.
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>

#include "data/DataBaseObj.h"
#include "data/GmxConstants.h"
#include "data/LD_ChipSet.h"
#include "data/LD_Ground.h"
#include "data/LD_Map.h"
#include "data/LD_MapTree.h"
#include "data/LD_MonGroup.h"
#include "data/LD_System.h"
#include "data/RuntimeData.h"
#include "data/StreamUtils.h"
#include "media/NimbusPng.h"
#include "media/NimbusSheet.h"
#include "platform/IniFile.h"
#include "platform/Files.h"
#include "world/LGD_Party.h"
#include "world/LGD_Player.h"
#include "world/LGD_Ship.h"
#include "world/LGD_System.h"
#include "world/SaveData.h"
#include "tests/e2e/DemoGame.h"

namespace fs = std::filesystem;


TEST_F(DemoGame, DatabaseMapTreeAndMapsLoad) {
  TGmxDataBase db;
  db.Load(Folder.string() + "/");
  EXPECT_EQ(DbSystem->SystemGraphic, "Skin");
  EXPECT_EQ(DbSystem->GetPartyMember(0), 1);
  EXPECT_EQ(DbSystem->GetPartyMember(1), 2);
  EXPECT_EQ(DbChipSet->GetById(1).Graphic, "World");
  EXPECT_EQ(DbAnimation->GetById(1).Graphic, "Spark");
  EXPECT_EQ(DbAnimation->GetById(1).FrameCount(), 10);

  TGmxMapTree tree;
  tree.LoadFromFile((Folder / "VELMOR.gmt").string());
  EXPECT_EQ(tree.StartPosition.GetStartMap(0), 1);
  ASSERT_EQ(tree.Order.size(), 3u);

  for (int id = 1; id <= 3; ++id) {
    TGmxMap map;
    map.LoadFromFile((Folder / MapFileName(id)).string());
    EXPECT_EQ(map.Lower.Cells.size(), size_t(map.Width) * map.Height) << id;
    EXPECT_GT(map.Events.Count(), 0) << id;
  }
  TGmxMap shore;
  shore.LoadFromFile((Folder / MapFileName(2)).string());
  EXPECT_TRUE(shore.LoopsHorizontally());
  EXPECT_TRUE(shore.LoopsVertically());

  plat::TIniFile ini((Folder / "VELMOR.ini").string());
  EXPECT_TRUE(ini.ReadBool("VELMOR", "FullPackageFlag", false));
}

// Every page's script runs from its first command to one end line: a page
// made new holds an end line already, which would end the script at once.
// The meadow's talking events each keep their own id.
TEST_F(DemoGame, EventScriptsStartWithTheirFirstCommand) {
  for (int id = 1; id <= 3; ++id) {
    TGmxMap map;
    map.LoadFromFile((Folder / MapFileName(id)).string());
    std::set<std::string> names;
    for (int32_t i = 0; i < map.Events.Count(); ++i) {
      TGmxEventItem& ev = map.Events.GetByIndex(i);
      names.insert(ev.Name);
      for (int32_t j = 0; j < ev.Pages.Count(); ++j) {
        const TGmxEventScriptList& script = ev.Pages.GetByIndex(j).Script;
        ASSERT_GE(script.Count(), 2) << ev.Name;
        EXPECT_NE(script.GetLine(0).Code, 0) << ev.Name;
        EXPECT_EQ(script.GetLine(script.Count() - 1).Code, 0) << ev.Name;
      }
    }
    if (id == 1) {
      for (const char* name : {"Sign", "Villager", "Lock"}) EXPECT_TRUE(names.count(name)) << name;
    }
  }
}

TEST_F(DemoGame, PicturesHaveTheSizesTheGameExpects) {
  SetGameFolder(Folder.string() + "/");
  struct Case {
    const char* folder;
    const char* name;
    int w, h;
  } cases[] = {{"System", "Skin", 160, 80},     {"System2", "Battle", 80, 96},  {"ChipSet", "World", 480, 256},
               {"CharSet", "Heroes", 288, 256}, {"Title", "Title", 320, 240},   {"Panorama", "Sky", 160, 120},
               {"FaceSet", "Faces", 192, 192},  {"GameOver", "GameOver", 320, 240}, {"Picture", "Letter", 120, 90},
               {"Battle", "Spark", 480, 96}};
  for (const Case& c : cases) {
    TNimbusSheet sheet;
    sheet.AutoSize = true;
    sheet.LoadFromFile(FindPicture(c.name, c.folder), true);
    EXPECT_EQ(sheet.Width(), c.w) << c.name;
    EXPECT_EQ(sheet.Height(), c.h) << c.name;
  }
  for (const char* sound : {"Cursor", "Decision", "Cancel", "Buzzer", "Thunder", "Chime"})
    EXPECT_TRUE(IsRiffFile(FindSound(sound))) << sound;
  EXPECT_TRUE(fs::exists(FindMusic("Title")));
}

// Every terrain a boat or the ship may cross names a battle backdrop of its
// own that the demo's folder holds: a battle at sea was once drawn on black.
TEST_F(DemoGame, EveryTerrainAVesselCrossesHasABackdropOfItsOwn) {
  TGmxDataBase db;
  db.Load(Folder.string() + "/");
  SetGameFolder(Folder.string() + "/");
  std::map<std::string, int> uses;
  for (int32_t i = 0; i < DbGround->Count(); ++i) ++uses[DbGround->Items(i)->Backdrop];
  int crossed = 0;
  for (int32_t i = 0; i < DbGround->Count(); ++i) {
    const TGmxGroundItem& t = *DbGround->Items(i);
    if (!t.BoatPass && !t.ShipPass) continue;
    ++crossed;
    EXPECT_EQ(uses[t.Backdrop], 1) << t.Name << " shares its backdrop \"" << t.Backdrop << "\"";
    const std::string file = FindPicture(t.Backdrop, "Backdrop");
    ASSERT_FALSE(file.empty()) << t.Name << ": no picture for its backdrop \"" << t.Backdrop << "\"";
    TNimbusSheet sheet;
    sheet.AutoSize = true;
    sheet.LoadFromFile(file, true);
    EXPECT_EQ(sheet.Width(), 320) << t.Name;
    EXPECT_EQ(sheet.Height(), 160) << t.Name;
  }
  EXPECT_EQ(crossed, 2) << "water and deep water";
}

// Each terrain a boat or the ship may cross is sailed where battles start:
// the vessel reaches it from where it waits, on a map whose troops appear
// on it. The deep water was once only the meadow's pond, where none start.
TEST_F(DemoGame, EveryTerrainAVesselCrossesIsSailedWhereBattlesStart) {
  TGmxDataBase db;
  db.Load(Folder.string() + "/");
  TGmxMapTree tree;
  tree.LoadFromFile((Folder / "VELMOR.gmt").string());
  std::set<int32_t> fought;
  for (int vessel : {1, 2}) {  // the boat, the ship
    const TGmxMapTreeItem& node = tree.GetById(tree.StartPosition.GetStartMap(vessel));
    TGmxMap map;
    map.LoadFromFile((Folder / MapFileName(node.Id)).string());
    const TGmxChipSetItem& chips = DbChipSet->GetById(map.ChipSet);
    auto terrain = [&](int32_t x, int32_t y) { return chips.GetTerrain(map.Lower.GetTile(x, y)); };
    auto passes = [&](int32_t x, int32_t y) {
      const TGmxGroundItem* t = DbGround->Find(terrain(x, y));
      return t && (vessel == 1 ? t->BoatPass : t->ShipPass);
    };
    // Every tile the vessel sails to from its start, the map's loops included.
    std::set<std::pair<int32_t, int32_t>> seen;
    std::vector<std::pair<int32_t, int32_t>> todo{
        {tree.StartPosition.GetStartX(vessel), tree.StartPosition.GetStartY(vessel)}};
    while (!todo.empty()) {
      auto [x, y] = todo.back();
      todo.pop_back();
      if (map.LoopsHorizontally()) x = (x + map.Width) % map.Width;
      if (map.LoopsVertically()) y = (y + map.Height) % map.Height;
      if (x < 0 || y < 0 || x >= map.Width || y >= map.Height || !passes(x, y) || !seen.insert({x, y}).second) continue;
      for (const auto& [dx, dy] : {std::pair{1, 0}, std::pair{-1, 0}, std::pair{0, 1}, std::pair{0, -1}})
        todo.push_back({x + dx, y + dy});
    }
    EXPECT_FALSE(seen.empty()) << "vessel " << vessel << " starts where it cannot sail";
    if (node.EncounterRate <= 0) continue;
    for (const auto& [x, y] : seen)
      for (int32_t k = 0; k < node.Encounters.Count(); ++k)
        if (DbMonGroup->GetById(node.Encounters.Items(k)->Troop).CanAppearOnTerrain(terrain(x, y)))
          fought.insert(terrain(x, y));
  }
  for (int32_t i = 0; i < DbGround->Count(); ++i) {
    const TGmxGroundItem& t = *DbGround->Items(i);
    if (t.BoatPass || t.ShipPass) {
      EXPECT_TRUE(fought.count(t.Id)) << t.Name << ": no battle is fought over it";
    }
  }
}


// New game from the hidden title, then the party walks right for 16 frames at
// speed 4: two tiles, the view following it, so the map scrolls 32 pixels and
// the party stays in the middle of the screen.
TEST_F(DemoGame, NewGameThenWalkingRightScrollsTheMapTwoTiles) {
  const fs::path run = Folder / "run";
  ASSERT_EQ(PlayDemo(Folder, "run", "40 down Return\n42 up Return\n151 down Right\n167 up Right\n",
                     "VELMOR_FRAMES=200 VELMOR_SHOT_AT=150,190"),
            0);

  const Shot before = LoadShot(run / "shots" / "frame-000150.png");
  const Shot after = LoadShot(run / "shots" / "frame-000190.png");
  ASSERT_EQ(before.W, 320);
  ASSERT_EQ(before.H, 240);
  ASSERT_FALSE(IsBlack(before)) << "the field is not shown after a new game";
  // Rows above the party and the pond hold still tiles only.
  // (the events' feet, stepping in place, reach row 89)
  EXPECT_EQ(ShiftLeft(before, after, 0, 80), 32);
  // The party stands at the same place of the screen: its sprite's pixels
  // (anything but the path under it) are where they were.
  int same = 0, sprite = 0;
  for (int y = 96; y < 128; ++y)
    for (int x = 144; x < 168; ++x) {
      const uint8_t* a = before.At(x, y);
      const uint8_t* b = after.At(x, y);
      const bool red = a[2] > 150 && a[1] < 80 && a[0] < 80;  // the shirt (pixels are BGR)
      if (!red) continue;
      ++sprite;
      same += std::equal(a, a + 3, b);
    }
  EXPECT_GT(sprite, 20);
  EXPECT_EQ(same, sprite);
}

// The README's headless example, run as written from a folder holding the
// demo as demo/: the shots folder does not exist yet, and Enter must reach
// the title, so the picture differs from one taken without keys.
TEST_F(DemoGame, ReadmeHeadlessExampleWorksAsWritten) {
  std::ifstream readme(std::string(VELMOR_SOURCE_DIR) + "/README.md");
  std::string line, script;
  bool inExample = false;
  while (std::getline(readme, line)) {
    if (line.rfind("Example:", 0) == 0) {
      inExample = true;
    } else if (inExample && line.rfind("    ", 0) == 0) {
      script += line.substr(4) + "\n";
    } else if (inExample && !script.empty()) {
      break;
    }
  }
  ASSERT_NE(script.find("VELMOR_SHOTS=shots"), std::string::npos) << script;
  const fs::path run = Folder.parent_path() / ("velmor-readme-" + std::to_string(::getpid()));
  fs::remove_all(run);
  fs::create_directories(run);
  fs::create_directory_symlink(Folder, run / "demo");
  fs::remove(Folder / "VELMOR");
  fs::create_symlink(VELMOR_EXE_PATH, Folder / "VELMOR");
  auto runScript = [&](const std::string& text) {
    std::ofstream(run / "example.sh") << text;
    const std::string cmd = "cd '" + run.string() + "' && env -u VELMOR_AUDIO_CAPTURE bash example.sh 2> err.txt";
    const int status = std::system(cmd.c_str());
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  };
  ASSERT_EQ(runScript(script), 0) << script;
  const std::string shot = (run / "shots" / "frame-000200.png").string();
  ASSERT_TRUE(fs::exists(shot)) << script;
  const Shot withKeys = LoadShot(shot);
  fs::remove_all(run / "shots");
  std::string noKeys = script;
  noKeys.replace(0, noKeys.find('\n'), "printf '' > keys.txt");
  ASSERT_EQ(runScript(noKeys), 0) << noKeys;
  const Shot title = LoadShot(shot);
  EXPECT_NE(withKeys.Rows, title.Rows) << "the example's Enter did not reach the title";
  fs::remove_all(run);
}

namespace {

// The demo run headless from its own folder with these keys and seed 1 (the
// villager walks at random); false when it did not end normally.
bool RunDemo(const fs::path& folder, const std::string& keys, int frames, const std::string& shotsAt) {
  return PlayDemo(folder, "run", keys,
                  "VELMOR_SEED=1 VELMOR_FRAMES=" + std::to_string(frames) + " VELMOR_SHOT_AT=" + shotsAt) == 0;
}

// Pixels that differ in rows [y0, y1).
int DifferentPixels(const Shot& a, const Shot& b, int y0 = 0, int y1 = 240) {
  int n = 0;
  for (int y = y0; y < y1; ++y)
    for (int x = 0; x < a.W; ++x) n += !std::equal(a.At(x, y), a.At(x, y) + 3, b.At(x, y));
  return n;
}

// Mean of each channel (blue, green, red) over the whole shot.
std::array<int, 3> Mean(const Shot& shot) {
  std::array<long, 3> sum{};
  for (const auto& row : shot.Rows)
    for (size_t i = 0; i < row.size(); ++i) sum[i % 3] += row[i];
  const long n = long(shot.W) * shot.H;
  return {int(sum[0] / n), int(sum[1] / n), int(sum[2] / n)};
}

// Pixels of a rectangle brighter in `b` than in `a` on all three channels.
int Brighter(const Shot& a, const Shot& b, int x0, int y0, int x1, int y1) {
  int n = 0;
  for (int y = y0; y < y1; ++y)
    for (int x = x0; x < x1; ++x) {
      const uint8_t *p = a.At(x, y), *q = b.At(x, y);
      n += q[0] > p[0] + 8 && q[1] > p[1] + 8 && q[2] > p[2] + 8;
    }
  return n;
}

}  // namespace

// A new game, two tiles to the right, the menu's save into slot 3, the reset
// to the title, continue, and the load of slot 3: the party stands where it
// was saved, and the file holds the leader and the place.
TEST_F(DemoGame, SaveFromTheMenuThenContinueFindsThePartyWhereItWas) {
  fs::remove(Folder / "Save03.gsd");
  std::string keys = Key(40, "Return") + "151 down Right\n167 up Right\n";
  keys += Key(200, "Escape");                                  // the menu
  keys += Key(230, "Up") + Key(236, "Up") + Key(244, "Return");  // "Save", the row above the last
  keys += Key(270, "Down") + Key(276, "Down") + Key(290, "Return");  // slot 3
  keys += Key(340, "F12");
  keys += Key(470, "Down") + Key(480, "Return");  // continue
  keys += Key(510, "Return");                     // the most recent save
  ASSERT_TRUE(RunDemo(Folder, keys, 700, "190,260,500,690"));
  const fs::path shots = Folder / "run" / "shots";
  const Shot saved = LoadShot(shots / "frame-000190.png");
  const Shot list = LoadShot(shots / "frame-000500.png");
  const Shot loaded = LoadShot(shots / "frame-000690.png");
  ASSERT_FALSE(IsBlack(saved));
  EXPECT_GT(DifferentPixels(saved, list), 320 * 240 / 2) << "the load list is not shown";
  // Above the pond, whose water moves: the same picture but for a few
  // animated tiles (a tile's shift would change thousands).
  EXPECT_LT(DifferentPixels(saved, loaded, 0, 150), 100) << "the party is not where it was saved";

  // The file: the leader in the header, the place in the party's chunk, the
  // slot and the count in the system's.
  TGmxgSaveHeader header;
  // The two fields of the system's chunk that the save scene writes.
  struct TSaveCounts : TCatalogBaseItem {
    int32_t SaveCount = 0, LastSaveSlot = 1;
    void DescribeField(TCatalogFields& f) override {
      f.DescribeInt(131, SaveCount, 0);
      f.DescribeInt(132, LastSaveSlot, 1);
    }
  } system;
  TGmxgParty party;
  ASSERT_TRUE(ReadSaveChunks(Folder / "Save03.gsd",
                             {{100, [&](TMemoryStream& part) { header.TCatalogBaseItem::LoadFromStream(part); }},
                              {101, [&](TMemoryStream& part) { system.LoadFromStream(part); }},
                              {104, [&](TMemoryStream& part) { party.TCatalogBaseItem::LoadFromStream(part); }}}));
  const int32_t x = party.X, y = party.Y, saves = system.SaveCount, lastSlot = system.LastSaveSlot;
  EXPECT_EQ(header.LeaderName, "Aldo");
  EXPECT_EQ(header.LeaderLevel, 1);
  EXPECT_GT(header.LeaderHp, 0);
  EXPECT_EQ(header.FaceNames[1], "Faces");
  EXPECT_EQ(x, 14);
  EXPECT_EQ(y, 9);
  EXPECT_EQ(saves, 1);
  EXPECT_EQ(lastSlot, 3);
}

// A save whose events name a sprite the game lacks (one letter changed):
// continuing from it once ended the program at the field's first frame.  The
// load fails while the game can be put back, stderr says which save and which
// file, and the list stays with the slot on it.
TEST_F(DemoGame, ContinueFromASaveNamingAMissingSpriteKeepsTheProgram) {
  const fs::path game = CopyOfDemo(Folder, "sprite");
  std::string keys = Key(40, "Return") + Key(200, "Escape");
  keys += Key(230, "Up") + Key(236, "Up") + Key(244, "Return") + Key(290, "Return");  // save into slot 1
  ASSERT_TRUE(RunDemo(game, keys, 400, "399"));
  std::ifstream in(game / "Save01.gsd", std::ios::binary);
  std::string save((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  in.close();
  ASSERT_NE(save.find("People"), std::string::npos);
  for (size_t at; (at = save.find("People")) != std::string::npos;) save.replace(at, 6, "PLople");
  std::ofstream(game / "Save01.gsd", std::ios::binary) << save;
  // Continue, then the slot; later the list is still there to cancel from.
  keys = Key(40, "Down") + Key(50, "Return") + Key(90, "Return") + Key(250, "Escape");
  ASSERT_TRUE(RunDemo(game, keys, 330, "240,329"));
  std::ifstream errFile(game / "run" / "err.txt");
  const std::string err((std::istreambuf_iterator<char>(errFile)), std::istreambuf_iterator<char>());
  EXPECT_NE(err.find((game / "Save01.gsd").string()), std::string::npos) << err;
  EXPECT_NE(err.find("\"PLople\""), std::string::npos) << err;
  const Shot list = ShotAt(game / "run", 240), title = ShotAt(game / "run", 329);
  EXPECT_GT(DifferentPixels(list, title), 320 * 240 / 4) << "the list did not give way to the title";
  std::ifstream again(game / "Save01.gsd", std::ios::binary);
  EXPECT_EQ(std::string((std::istreambuf_iterator<char>(again)), std::istreambuf_iterator<char>()), save);
  fs::remove_all(game);
}

// The storyteller below the party's start plays the night scene: a letter,
// a night tint, rain, lightning, snow, a burst of light over her, and the day
// back at the end.
TEST_F(DemoGame, TheStorytellersNightScene) {
  const fs::path run = Folder / "night";
  ASSERT_EQ(PlayDemo(Folder, "night", "40 down Return\n42 up Return\n150 down Return\n152 up Return\n",
                     "VELMOR_SEED=7 VELMOR_FRAMES=1100 VELMOR_SHOT_AT=149,300,445,560,632,800,920"),
            0);
  auto shot = [&](int frame) { return ShotAt(run, frame); };
  const Shot day = shot(149), letter = shot(300), night = shot(445), rain = shot(560), flash = shot(632),
             snow = shot(800), burst = shot(920), after = shot(1100);

  // The letter, opaque, over the middle of the screen: parchment pixels.
  int parchment = 0;
  for (int y = 70; y < 130; ++y)
    for (int x = 120; x < 200; ++x) {
      const uint8_t* p = letter.At(x, y);
      parchment += p[2] > 190 && p[1] > 160 && p[0] > 100 && p[0] < p[2];
    }
  EXPECT_GT(parchment, 60 * 80 / 2);

  // Night: red and green far down, blue kept.
  const auto d = Mean(day), n = Mean(night);
  EXPECT_LT(n[2], d[2] / 2);
  EXPECT_LT(n[1], d[1] / 2);
  EXPECT_GT(n[0], d[0] * 2 / 3);
  // Rain and snow lighten scattered pixels of the still rows above the path.
  EXPECT_GT(Brighter(night, rain, 0, 0, 170, 90), 20);
  EXPECT_GT(Brighter(night, snow, 0, 0, 170, 90), 20);
  // Lightning: the whole screen nearly white.
  for (int c : Mean(flash)) EXPECT_GT(c, 200);
  // The burst over the storyteller (below the party at the screen's middle).
  int light = 0;
  for (int y = 90; y < 170; ++y)
    for (int x = 110; x < 200; ++x) {
      const uint8_t* p = burst.At(x, y);
      light += p[2] > 200 && p[1] > 170;
    }
  EXPECT_GT(light, 40);
  // Morning: the tint gone again.
  const auto a = Mean(after);
  for (int c = 0; c < 3; ++c) EXPECT_NEAR(a[size_t(c)], d[size_t(c)], 4) << c;
}

namespace {

// A copy of the demo with one more event on the meadow, above the party's
// start, that runs `script` when spoken to.
fs::path DemoWithEventAboveStart(const fs::path& demo, const std::string& tag,
                                 const std::vector<TGmxEventScriptLine>& script) {
  const fs::path game = CopyOfDemo(demo, tag);
  TGmxMap map;
  map.LoadFromFile((game / MapFileName(1)).string());
  TGmxEventItem& ev = map.Events.GetOrCreate(20);
  ev.Name = tag;
  ev.X = 12;
  ev.Y = 8;
  TGmxEventPageItem& page = ev.Pages.GetOrCreate(1);
  page.Layer = 1;
  page.SpriteName = "People";
  page.Script.Clear();
  for (const TGmxEventScriptLine& l : script) page.Script.Add(l);
  page.Script.Add(ScriptLine(0, {}));
  map.SaveToFile((game / MapFileName(1)).string());
  return game;
}

// The inventory and gold of the party's chunk of a save file.
struct TInventory : TCatalogBaseItem {
  int32_t ItemCount = 0, Gold = 0;
  std::vector<uint8_t> Ids, Counts;
  void DescribeField(TCatalogFields& f) override {
    f.DescribeIntAlways(11, ItemCount, 0);
    f.DescribeGrowable(12, Ids, int64_t(ItemCount) * 2);
    f.DescribeGrowable(13, Counts, ItemCount);
    f.DescribeInt(21, Gold, 0);
  }
  int32_t GetItemCount(int32_t id) const {
    for (int32_t i = 0; i < ItemCount && size_t(2 * i + 1) < Ids.size() && size_t(i) < Counts.size(); ++i)
      if ((Ids[size_t(2 * i)] | Ids[size_t(2 * i + 1)] << 8) == id) return Counts[size_t(i)];
    return 0;
  }
};

void ReadInventory(const fs::path& save, TInventory& info) {
  ReadSaveChunks(save, {{109, [&](TMemoryStream& part) { info.LoadFromStream(part); }}});
}

}  // namespace

// A peddler above the party's start gives 100 gold and opens a buy-only
// shop; five potions bought at 20, then the save command writes slot 1,
// which holds the purchase.
TEST_F(DemoGame, ShopPurchaseIsInTheSaveThatFollows) {
  const fs::path game = DemoWithEventAboveStart(
      Folder, "peddler",
      {ScriptLine(10310, {0, 0, 100}), ScriptLine(10720, {1, 0, 0, 0, 1, 3}), ScriptLine(11910, {})});
  std::string keys = Key(40, "Return") + Key(160, "Up") + Key(175, "Return");
  keys += Key(215, "Return");                   // the potion
  keys += Key(225, "Up") + Key(235, "Return");  // as many as the gold pays: 5
  keys += Key(290, "Escape");                   // out of the buy-only shop
  keys += Key(360, "Return");                   // save into slot 1
  ASSERT_TRUE(RunDemo(game, keys, 420, "200,250,345"));
  const fs::path shots = game / "run" / "shots";
  const Shot list = LoadShot(shots / "frame-000200.png");
  const Shot bought = LoadShot(shots / "frame-000250.png");
  EXPECT_GT(DifferentPixels(list, bought, 32, 240), 100) << "the purchase did not show";
  ASSERT_TRUE(fs::exists(game / "Save01.gsd"));
  TInventory info;
  ReadInventory(game / "Save01.gsd", info);
  EXPECT_EQ(info.Gold, 0);
  EXPECT_EQ(info.GetItemCount(1), 5);
  EXPECT_EQ(info.GetItemCount(3), 0);
  fs::remove_all(game);
}

// An innkeeper above the start asks 10 of 100 gold; "stay" pays, the party
// rests, and the save that follows holds 90.
TEST_F(DemoGame, InnStayPaysThePrice) {
  const fs::path game = DemoWithEventAboveStart(
      Folder, "inn", {ScriptLine(10310, {0, 0, 100}), ScriptLine(10730, {0, 10}), ScriptLine(11910, {})});
  std::string keys = Key(40, "Return") + Key(160, "Up") + Key(175, "Return");
  keys += Key(260, "Return");  // "Stay"
  keys += Key(440, "Return");  // save into slot 1
  ASSERT_TRUE(RunDemo(game, keys, 500, "250,420"));
  ASSERT_TRUE(fs::exists(game / "Save01.gsd"));
  TInventory info;
  ReadInventory(game / "Save01.gsd", info);
  EXPECT_EQ(info.Gold, 90);
  fs::remove_all(game);
}

namespace {

// Pixel classes of the demo's skin and faces (pixels are BGR).
bool IsText(const uint8_t* p) { return p[0] >= 190 && p[1] >= 190 && p[2] >= 190; }
bool IsGreyText(const uint8_t* p) {
  return p[2] >= 95 && p[2] <= 145 && std::abs(p[2] - p[1]) < 10 && std::abs(p[2] - p[0]) < 10;
}
bool IsSkin(const uint8_t* p) { return p[2] > 230 && p[1] >= 190 && p[1] <= 225 && p[0] >= 150 && p[0] <= 185; }

bool SameRect(const Shot& a, int ax, const Shot& b, int bx, int y0, int y1, int w) {
  for (int y = y0; y < y1; ++y)
    if (!std::equal(a.At(ax, y), a.At(ax + w, y), b.At(bx, y))) return false;
  return true;
}

}  // namespace

// A headless dialogue through the demo: the sign's words without a face, the
// lock takes its code by number input and opens, the villager asks with a
// choice whose cursor moves to the second answer, which is the one given.
TEST_F(DemoGame, DialogueWithFaceNumberInputAndChoice) {
  const fs::path run = Folder / "dialogue";
  std::ostringstream keys;
  auto press = [&](int frame, const char* key, int hold = 2) {
    keys << frame << " down " << key << "\n" << frame + hold << " up " << key << "\n";
  };
  press(40, "Return");
  press(151, "Left", 24);  // three tiles to the sign's foot
  press(180, "Up");        // face the sign
  press(186, "Return");
  press(260, "Return");
  press(275, "Right", 8);  // above the lock
  press(290, "Down");
  press(300, "Return");
  // 1, 2, 3 on the three wheels
  press(350, "Up", 1);
  press(356, "Right", 1);
  for (int f : {362, 368}) press(f, "Up", 1);
  press(374, "Right", 1);
  for (int f : {380, 386, 392}) press(f, "Up", 1);
  press(405, "Return");
  press(450, "Return");
  press(480, "Right", 40);  // above the villager
  press(525, "Down");
  press(535, "Return");
  press(605, "Down", 1);
  press(620, "Return");
  ASSERT_EQ(PlayDemo(Folder, "dialogue", keys.str(), "VELMOR_FRAMES=740 VELMOR_SHOT_AT=185,250,400,470,600,615,720"), 0);
  auto shot = [&](int frame) { return ShotAt(run, frame); };


  // The sign: the window covers the bottom 80 rows and nothing else (the
  // characters on the road may change their step).
  const Shot before = shot(185), sign = shot(250);
  EXPECT_EQ(Differing(before, sign, 0, 0, 320, 96), 0);
  EXPECT_EQ(Differing(before, sign, 0, 144, 320, 160), 0);
  EXPECT_GT(Differing(before, sign, 0, 160, 320, 240), 320 * 80 * 8 / 10);
  // No face: the text starts at the window's left margin.
  EXPECT_EQ(Count(sign, 0, 160, 320, 240, IsSkin), 0);
  EXPECT_GT(Count(sign, 8, 168, 86, 200, IsText), 100);

  // The lock opened with 123: its page without a sprite leaves the road bare
  // (below the party's feet, the road looks as it does two tiles left).
  const Shot locked = shot(400), opened = shot(470);
  EXPECT_FALSE(SameRect(locked, 136, locked, 104, 129, 144, 32));
  EXPECT_TRUE(SameRect(opened, 136, opened, 104, 129, 144, 32));

  // The villager's question: the face on the right, the cursor on the first
  // answer, then on the second.
  const Shot asked = shot(600), moved = shot(615), answered = shot(720);
  EXPECT_GT(Count(asked, 256, 176, 304, 224, IsSkin), 200);
  EXPECT_EQ(Count(asked, 0, 160, 250, 240, IsSkin), 0);
  EXPECT_GT(Differing(asked, moved, 10, 200, 238, 216), 100);
  EXPECT_GT(Differing(asked, moved, 10, 216, 238, 232), 100);
  EXPECT_EQ(Differing(asked, moved, 0, 160, 320, 198), 0);  // the question itself stays
  // The second answer's reply, its first word in the disabled colour.
  EXPECT_GT(Count(answered, 8, 168, 40, 184, IsGreyText), 10);
  EXPECT_EQ(Count(asked, 8, 168, 40, 184, IsGreyText), 0);
}

// The demo's heroes start with their equipment and the trainer's commands:
// experience for the party, a full recovery, then the save screen; the
// saved heroes carry the levels, the skill learned on the way and full HP.
TEST_F(DemoGame, TrainerLevelsThePartyAndTheSaveKeepsIt) {
  const fs::path game = CopyOfDemo(Folder, "trainer");
  {
    TGmxMap map;
    map.LoadFromFile((game / MapFileName(1)).string());
    TGmxEventItem& ev = map.Events.GetOrCreate(11);
    ev.X = 12;
    ev.Y = 8;
    TGmxEventScriptList& script = ev.Pages.GetOrCreate(1).Script;
    script.Clear();
    script.Add(ScriptLine(10460, {0, 0, 1, 0, 30, 0}));  // the party hurt by 30
    script.Add(ScriptLine(10410, {0, 0, 0, 0, 150, 0}));  // 150 experience
    script.Add(ScriptLine(10490, {1, 1}));                // the leader recovers
    script.Add(ScriptLine(11910, {}));                    // the save screen
    script.Add(ScriptLine(0, {}));
    map.SaveToFile((game / MapFileName(1)).string());
  }
  ASSERT_TRUE(RunDemo(game, Key(40, "Return") + Key(160, "Up") + Key(175, "Return") + Key(300, "Return"), 360,
                      "300"));
  TGmxDataBase db;
  db.Load(plat::AddPathDelimiter(game.string()));
  TGmxgPlayer heroes;
  ASSERT_TRUE(ReadSaveChunks(game / "Save01.gsd", {{108, [&](TMemoryStream& part) { heroes.LoadFromStream(part); }}}));
  ASSERT_EQ(heroes.Count(), 4);
  TGmxgPlayerItem& aldo = heroes.GetById(1);
  TGmxgPlayerItem& brina = heroes.GetById(2);
  EXPECT_EQ(aldo.Level, 3);
  EXPECT_EQ(aldo.Exp, 150);
  EXPECT_EQ(aldo.GetEquipment(0), 3) << "the sword from the start";
  EXPECT_EQ(aldo.Hp, aldo.GetMaxHp());
  EXPECT_EQ(brina.Level, 3);
  // Her first 110 HP less 30: levels raise the maximum, not the HP, and only
  // the leader recovered.
  EXPECT_EQ(brina.Hp, 110 - 30);
  EXPECT_EQ(brina.GetSkills(), (std::vector<int32_t>{1, 2}));
  EXPECT_EQ(heroes.GetById(3).Level, 1) << "not in the party";
  fs::remove_all(game);
}

// In test play F9 on the map opens the switch and variable viewer; cancel
// goes back to the map as it was.
TEST_F(DemoGame, F9OpensTheDebugSceneInTestPlay) {
  const std::string keys = Key(40, "Return") + "160 down F9\n166 up F9\n" + Key(220, "Escape");
  ASSERT_TRUE(RunDemo(Folder, keys, 300, "150,200,290"));
  const fs::path shots = Folder / "run" / "shots";
  const Shot field = LoadShot(shots / "frame-000150.png");
  const Shot debug = LoadShot(shots / "frame-000200.png");
  const Shot back = LoadShot(shots / "frame-000290.png");
  EXPECT_GT(DifferentPixels(field, debug), 320 * 240 / 2) << "no debug scene";
  EXPECT_LT(DifferentPixels(field, back, 0, 150), 100) << "the map did not come back";
}

// The battle test plays troop 1 (two slimes) over the meadow backdrop with the
// test party; deciding every 20 frames attacks with each hero whose commands
// open and reads the victory texts; the program then ends by itself.
TEST_F(DemoGame, BattleTestIsWonWithTheDecisionKeyAndEndsTheProgram) {
  const fs::path run = Folder / "battle";
  std::string keys;
  for (int f = 220; f < 4000; f += 20) keys += std::to_string(f) + " down Return\n" + std::to_string(f + 2) + " up Return\n";
  ASSERT_EQ(PlayDemo(Folder, "battle", keys, "VELMOR_SEED=1 VELMOR_FRAMES=6000 VELMOR_SHOT_AT=200", "BattleTest '' Window 1 0 0 0"),
            0);
  std::vector<fs::path> shots;
  for (const auto& e : fs::directory_iterator(run / "shots")) shots.push_back(e.path());
  std::sort(shots.begin(), shots.end());
  ASSERT_EQ(shots.size(), 2u);
  // The second picture is the one at exit: well before the frame limit.
  EXPECT_LT(shots[1].filename().string(), "frame-006000.png");
  const Shot start = LoadShot(shots[0]);
  const uint8_t* sky = start.At(10, 10);
  // Shot pixels are stored blue, green, red.
  EXPECT_GT(sky[0], sky[2] + 40);  // the backdrop's blue sky
  const uint8_t* slime = start.At(120, 104);
  EXPECT_GT(slime[1], slime[0]);  // a green slime where troop 1 places it
  EXPECT_GT(slime[1], slime[2]);
  const uint8_t* window = start.At(300, 236);
  EXPECT_GT(window[0], window[2]);  // the status window's blue
  // The heroes' battle sprites, centred on their records' battle positions
  // (248, 64) and (268, 112), 24 pixels forward in the front row: Aldo's red
  // and Brina's blue, each only at its own place, and neither in the rows of
  // the other's sprite.
  auto red = [](const uint8_t* p) { return p[2] > 150 && p[1] < 80 && p[0] < 80; };
  auto blue = [](const uint8_t* p) { return p[0] > 150 && p[1] < 120 && p[2] < 80; };
  const struct {
    int x, y;
    int reds, blues;
  } heroes[] = {{224, 64, 1, 0}, {244, 112, 0, 1}};
  for (const auto& h : heroes) {
    const int bodyReds = Count(start, h.x - 9, h.y - 6, h.x + 9, h.y + 11, red);
    const int bodyBlues = Count(start, h.x - 9, h.y - 6, h.x + 9, h.y + 11, blue);
    EXPECT_EQ(bodyReds > 150, h.reds == 1) << h.x << "," << h.y << " reds " << bodyReds;
    EXPECT_EQ(bodyBlues > 150, h.blues == 1) << h.x << "," << h.y << " blues " << bodyBlues;
    const int others = Count(start, 200, h.y - 21, 320, h.y + 21, h.reds ? blue : red);
    EXPECT_EQ(others, 0) << "the other hero reaches into the rows of the one at " << h.x << "," << h.y;
  }
}

namespace {

// Pixels are BGR.
bool Hull(const uint8_t* p) { return p[2] >= 80 && p[2] <= 150 && p[1] >= 50 && p[1] <= 95 && p[0] <= 45; }

}  // namespace

// The party walks to the pond, boards the boat, crosses the pond to the west
// and leaves it on the far shore: on the boat no hero is drawn, and the boat
// stays behind where the party stepped off.
TEST_F(DemoGame, BoardTheBoatCrossThePondAndLeave) {
  std::string keys = Key(40, "Return");
  keys += "151 down Left\n155 up Left\n165 down Down\n193 up Down\n";  // round the storyteller to (11, 13)
  keys += Key(205, "Left");                                         // face the boat
  keys += Key(215, "Return");                                       // board it at (10, 13)
  keys += "235 down Left\n287 up Left\n";                           // across to (3, 13)
  keys += Key(300, "Return");                                       // leave to (2, 13)
  ASSERT_TRUE(RunDemo(Folder, keys, 335, "212,265,325"));
  const fs::path shots = Folder / "run" / "shots";
  const Shot shore = LoadShot(shots / "frame-000212.png");
  const Shot lake = LoadShot(shots / "frame-000265.png");
  const Shot far = LoadShot(shots / "frame-000325.png");
  auto hullAt = [](const Shot& s, int x, int y) { return Count(s, x - 12, y - 16, x + 12, y, Hull); };
  // Before boarding: the hero in the screen's middle, the boat a tile to the left.
  EXPECT_GT(Count(shore, 144, 96, 168, 128, Shirt), 20);
  EXPECT_GT(hullAt(shore, 136, 128), 10);
  // On the pond (the view stops at the map's left edge: tile x at 16 x): no
  // hero anywhere, the boat on the pond's row between its shores.
  EXPECT_EQ(Count(lake, 0, 0, 320, 240, Shirt), 0);
  EXPECT_GT(Count(lake, 3 * 16, 100, 11 * 16, 128, Hull), 10);
  // On the far shore: the hero on tile 2, the boat left on tile 3.
  EXPECT_GT(Count(far, 24, 96, 48, 128, Shirt), 20);
  EXPECT_EQ(Count(far, 144, 96, 168, 128, Shirt), 0);
  EXPECT_GT(hullAt(far, 56, 128), 10);
}

namespace {

// The ship's white sail (pixels are blue, green, red).
bool Sail(const uint8_t* p) { return p[0] > 220 && p[1] > 230 && p[2] > 230; }

}  // namespace

// From the meadow's east edge to the shore, where the party arrives on the
// beach; up the sand to the water's edge, the decision key boards the ship
// waiting there, and it sails out to sea to its own song; the save that
// follows has the party aboard and the ship where it sailed to.
TEST_F(DemoGame, TheShipIsBoardedFromTheBeachAndSails) {
  const fs::path game = CopyOfDemo(Folder, "ship");
  TGmxMapTree tree;
  tree.LoadFromFile((game / "VELMOR.gmt").string());
  tree.StartPosition.Map[0] = 1;
  tree.StartPosition.X[0] = 28;
  tree.StartPosition.Y[0] = 9;
  tree.GetById(2).EncounterRate = 0;  // no slimes on the way
  tree.SaveToFile((game / "VELMOR.gmt").string());
  std::string keys = Key(40, "Return");
  keys += "150 down Right\n158 up Right\n";  // onto the way to the shore, to (1, 8) there
  keys += "240 down Right\n264 up Right\n";  // along the beach to (4, 8)
  keys += "270 down Up\n302 up Up\n";        // up to the water's edge at (4, 4)
  keys += Key(315, "Return");                // board the ship at (4, 3)
  keys += "350 down Up\n366 up Up\n";        // out to sea, to (4, 1)
  keys += SaveToSlotOne(400);
  ASSERT_EQ(PlayDemo(game, "run", keys, "VELMOR_SEED=1 VELMOR_FRAMES=540 VELMOR_SHOT_AT=310,340,380"), 0);
  const fs::path run = game / "run";
  const Shot edge = ShotAt(run, 310), aboard = ShotAt(run, 340), sailing = ShotAt(run, 380);
  // At the water's edge: the hero in the screen's middle, the sail a tile above.
  EXPECT_GT(Count(edge, 144, 96, 168, 128, Shirt), 20);
  EXPECT_GT(Count(edge, 144, 80, 168, 112, Sail), 40);
  // Aboard and out at sea: the ship in the middle, no hero beside it.
  for (const Shot* s : {&aboard, &sailing}) {
    EXPECT_GT(Count(*s, 144, 96, 168, 128, Sail), 40);
    EXPECT_LT(Count(*s, 0, 0, 320, 240, Shirt), 20);  // the pennant's few red pixels
  }

  TGmxDataBase db;  // the system's state starts from the database's
  db.Load(plat::AddPathDelimiter(game.string()));
  TGmxgSystem system;
  TGmxgParty party;
  TGmxgShip ship(TGmxgShip::vkShip);
  ASSERT_TRUE(ReadSaveChunks(game / "Save01.gsd",
                             {{101, [&](TMemoryStream& s) { system.LoadFromStream(s); }},
                              {104, [&](TMemoryStream& s) { party.TCatalogBaseItem::LoadFromStream(s); }},
                              {106, [&](TMemoryStream& s) { ship.TCatalogBaseItem::LoadFromStream(s); }}}));
  EXPECT_EQ(party.InVehicle, 1);
  EXPECT_EQ(party.VehicleKind, vhShip);
  for (const TGmxgCharacter* c : {static_cast<const TGmxgCharacter*>(&party), static_cast<const TGmxgCharacter*>(&ship)}) {
    EXPECT_EQ(c->MapId, 2);
    EXPECT_EQ(c->X, 4);
    EXPECT_EQ(c->Y, 1);
  }
  EXPECT_EQ(system.Musics[TGmxgSystem::mNow].Name, "Town") << "the ship's song";
  EXPECT_EQ(system.Musics[TGmxgSystem::mBeforeBoarding].Name, "Field");
  fs::remove_all(game);
}

// The guardian's troop talks on the first turn: its page's message shows over
// the battle before the party command opens.
TEST_F(DemoGame, TheGuardiansTroopPageTalksAtTheStartOfItsBattle) {
  const fs::path run = Folder / "guardian";
  ASSERT_EQ(PlayDemo(Folder, "guardian", "", "VELMOR_SEED=3 VELMOR_FRAMES=160 VELMOR_SHOT_AT=150", "BattleTest '' Window 3 0 0 0"),
            0);
  const Shot shot = LoadShot(run / "shots" / "frame-000150.png");
  const uint8_t* top = shot.At(300, 60);     // inside the message window
  EXPECT_GT(top[0], top[2] + 20);            // its blue (pixels are blue, green, red)
  const uint8_t* grass = shot.At(10, 120);   // the meadow below it
  EXPECT_GT(grass[1], grass[0]);
}
