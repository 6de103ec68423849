// The demo game that the play command builds: made by the tool, read back
// through the game's own loaders.
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <array>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>

#include "data/DataBaseObj.h"
#include "data/LD_ChipSet.h"
#include "data/LD_Map.h"
#include "data/LD_MapTree.h"
#include "data/LD_System.h"
#include "data/RuntimeData.h"
#include "media/NimbusPng.h"
#include "media/NimbusSheet.h"
#include "platform/IniFile.h"

namespace fs = std::filesystem;

namespace {

class DemoGame : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    Folder = fs::temp_directory_path() / ("velmor-demo-" + std::to_string(::getpid()));
    fs::remove_all(Folder);
    const std::string cmd = std::string(VELMOR_BINARY_DIR) + "/MakeDemo " + Folder.string() + " > /dev/null";
    ASSERT_EQ(std::system(cmd.c_str()), 0);
  }
  static void TearDownTestSuite() { fs::remove_all(Folder); }
  static inline fs::path Folder;
};

}  // namespace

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
    if (id == 1)
      for (const char* name : {"Sign", "Villager", "Lock"}) EXPECT_TRUE(names.count(name)) << name;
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

namespace {

// A screenshot as rows of RGB bytes.
struct Shot {
  int W = 0, H = 0;
  std::vector<std::vector<uint8_t>> Rows;
  const uint8_t* At(int x, int y) const { return &Rows[size_t(y)][size_t(x) * 3]; }
};

Shot LoadShot(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  TBitmap bitmap;
  ReadPng(bitmap, bytes);
  Shot shot{bitmap.Width(), bitmap.Height(), {}};
  for (int y = 0; y < shot.H; ++y) shot.Rows.emplace_back(bitmap.ScanLine(y), bitmap.ScanLine(y) + shot.W * 3);
  return shot;
}

// The horizontal distance by which `after` shows the rows [y0, y1) of
// `before` moved left; -1 when no shift up to 64 pixels fits.
int ShiftLeft(const Shot& before, const Shot& after, int y0, int y1) {
  for (int s = 0; s <= 64; ++s) {
    bool same = true;
    for (int y = y0; y < y1 && same; ++y)
      same = std::equal(after.At(0, y), after.At(before.W - s, y), before.At(s, y));
    if (same) return s;
  }
  return -1;
}

bool IsBlack(const Shot& shot) {
  for (const auto& row : shot.Rows)
    for (uint8_t b : row)
      if (b) return false;
  return true;
}

}  // namespace

// New game from the hidden title, then the party walks right for 16 frames at
// speed 4: two tiles, the view following it, so the map scrolls 32 pixels and
// the party stays in the middle of the screen.
TEST_F(DemoGame, NewGameThenWalkingRightScrollsTheMapTwoTiles) {
  const fs::path run = Folder / "run";
  fs::create_directories(run / "shots");
  fs::remove(Folder / "VELMOR");
  fs::create_symlink(VELMOR_EXE_PATH, Folder / "VELMOR");
  std::ofstream(run / "keys.txt") << "40 down Return\n42 up Return\n151 down Right\n167 up Right\n";
  const std::string cmd = "cd '" + run.string() + "' && env -u VELMOR_AUDIO_CAPTURE VELMOR_DISPLAY=headless " +
                          "VELMOR_INPUT=keys.txt VELMOR_FRAMES=200 VELMOR_SHOTS=shots VELMOR_SHOT_AT=150,190 '" +
                          (Folder / "VELMOR").string() + "' TestPlay HideTitle Window 2> err.txt";
  const int status = std::system(cmd.c_str());
  ASSERT_TRUE(WIFEXITED(status));
  ASSERT_EQ(WEXITSTATUS(status), 0);

  const Shot before = LoadShot(run / "shots" / "frame-000150.png");
  const Shot after = LoadShot(run / "shots" / "frame-000190.png");
  ASSERT_EQ(before.W, 320);
  ASSERT_EQ(before.H, 240);
  ASSERT_FALSE(IsBlack(before)) << "the field is not shown after a new game";
  // Rows above the party and the pond hold still tiles only.
  EXPECT_EQ(ShiftLeft(before, after, 0, 90), 32);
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

// The storyteller below the party's start plays the night scene: a letter,
// a night tint, rain, lightning, snow, a burst of light over her, and the day
// back at the end.
TEST_F(DemoGame, TheStorytellersNightScene) {
  const fs::path run = Folder / "night";
  fs::create_directories(run / "shots");
  fs::remove(Folder / "VELMOR");
  fs::create_symlink(VELMOR_EXE_PATH, Folder / "VELMOR");
  std::ofstream(run / "keys.txt") << "40 down Return\n42 up Return\n150 down Return\n152 up Return\n";
  const std::string cmd = "cd '" + run.string() + "' && env -u VELMOR_AUDIO_CAPTURE VELMOR_DISPLAY=headless " +
                          "VELMOR_INPUT=keys.txt VELMOR_FRAMES=1100 VELMOR_SHOTS=shots " +
                          "VELMOR_SHOT_AT=149,300,445,560,632,800,920 '" + (Folder / "VELMOR").string() +
                          "' TestPlay HideTitle Window 2> err.txt";
  const int status = std::system(cmd.c_str());
  ASSERT_TRUE(WIFEXITED(status));
  ASSERT_EQ(WEXITSTATUS(status), 0);
  auto shot = [&](int frame) {
    char name[32];
    std::snprintf(name, sizeof name, "frame-%06d.png", frame);
    return LoadShot(run / "shots" / name);
  };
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
