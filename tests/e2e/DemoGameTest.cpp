// The demo game that the play command builds: made by the tool, read back
// through the game's own loaders.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include "data/DataBaseObj.h"
#include "data/LD_ChipSet.h"
#include "data/LD_Map.h"
#include "data/LD_MapTree.h"
#include "data/LD_System.h"
#include "data/RuntimeData.h"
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

TEST_F(DemoGame, PicturesHaveTheSizesTheGameExpects) {
  SetGameFolder(Folder.string() + "/");
  struct Case {
    const char* folder;
    const char* name;
    int w, h;
  } cases[] = {{"System", "Skin", 160, 80},     {"System2", "Battle", 80, 96},  {"ChipSet", "World", 480, 256},
               {"CharSet", "Heroes", 288, 256}, {"Title", "Title", 320, 240},   {"Panorama", "Sky", 160, 120},
               {"FaceSet", "Faces", 192, 192},  {"GameOver", "GameOver", 320, 240}};
  for (const Case& c : cases) {
    TNimbusSheet sheet;
    sheet.AutoSize = true;
    sheet.LoadFromFile(FindPicture(c.name, c.folder), true);
    EXPECT_EQ(sheet.Width(), c.w) << c.name;
    EXPECT_EQ(sheet.Height(), c.h) << c.name;
  }
  for (const char* sound : {"Cursor", "Decision", "Cancel", "Buzzer"})
    EXPECT_TRUE(IsRiffFile(FindSound(sound))) << sound;
  EXPECT_TRUE(fs::exists(FindMusic("Title")));
}
