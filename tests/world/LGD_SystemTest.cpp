/*
 * Tests the game's system state against its database record: switches and variables that grow when
 * written and read as zero outside, sound, transition, music and system-graphic overrides that are
 * kept only while they differ from the database, music playback, and range checks on saved counts.
 * It also tests LoadFaceCell cutting a 48x48 face out of a face-set picture. SystemFixture points
 * the global DbSystem at its own record for each test, so every override is compared with db.
 */
#include <gtest/gtest.h>

#include <algorithm>

#include "data/DataBaseObj.h"
#include "data/LD_System.h"
#include "data/RuntimeData.h"
#include "media/NimbusSheet.h"
#include "world/LGD_System.h"
#include "tests/support/TempFolder.h"
#include "tests/support/TestPictures.h"

namespace {

struct SystemFixture : ::testing::Test {
  TGmxSystem db;
  // The TGmxgSystem getters read the database through DbSystem, so it is set before any test body
  // runs and cleared afterwards, when db is destroyed with the fixture.
  void SetUp() override { DbSystem = &db; }
  void TearDown() override { DbSystem = nullptr; }
};

TEST_F(SystemFixture, VariablesAndSwitchesGrowOnWriteAndReadZeroOutside) {
  TGmxgSystem sys;
  // Writing id 500 grows the count to 500; reading 501 returns 0 and does not grow it, and ids 0
  // and -5 are ignored.
  sys.SetVariable(500, -7);
  EXPECT_EQ(sys.VariableCount, 500);
  EXPECT_EQ(sys.GetVariable(499), 0);
  EXPECT_EQ(sys.GetVariable(500), -7);
  EXPECT_EQ(sys.GetVariable(501), 0);
  EXPECT_EQ(sys.VariableCount, 500);
  sys.SetVariable(0, 3);
  sys.SetVariable(-5, 3);
  EXPECT_EQ(sys.VariableCount, 500);
  sys.SetSwitch(3, true);
  EXPECT_TRUE(sys.GetSwitch(3));
  EXPECT_FALSE(sys.GetSwitch(2));
  EXPECT_FALSE(sys.GetSwitch(4));
  EXPECT_FALSE(sys.GetSwitch(0));
  EXPECT_EQ(sys.SwitchCount, 3);
  sys.Clear();
  EXPECT_EQ(sys.SwitchCount, 0);
  EXPECT_EQ(sys.GetVariable(500), 0);
}

TEST_F(SystemFixture, OverridesEqualToTheDatabaseStayEmptyAndFollowIt) {
  TGmxgSystem sys;
  // Sound id 2 is stored in Sounds[1]. An equal value is stored as an empty name, so the
  // database's later change to "Decide2" shows through, while a different volume keeps a full
  // override.
  db.Sounds[1].Name = "Decide";
  TGmxSound s;
  s.Name = "Decide";
  sys.SetSound(2, s);
  EXPECT_TRUE(sys.Sounds[1].Name.empty());
  db.Sounds[1].Name = "Decide2";
  EXPECT_EQ(sys.GetSound(2).Name, "Decide2");
  s.Volume = 80;
  sys.SetSound(2, s);
  EXPECT_EQ(sys.GetSound(2).Name, "Decide");
  EXPECT_EQ(sys.GetSound(2).Volume, 80);

  db.Transitions[2] = 4;
  // Transition id 3 is stored in Transitions[2], where 255 means "follow the database", so
  // changing db to 9 changes what GetTransition3 returns.
  sys.SetTransition(3, 4);
  EXPECT_EQ(sys.Transitions[2], 255);
  db.Transitions[2] = 9;
  EXPECT_EQ(sys.GetTransition3(), 9);
  sys.SetTransition(3, 1);
  EXPECT_EQ(sys.GetTransition3(), 1);

  db.Musics[4].Name = "Boat";
  TGmxMusic m;
  m.Name = "Boat";
  sys.SetMusic(5, m);
  EXPECT_TRUE(sys.Musics[8].Name.empty());
  m.Tempo = 90;
  sys.SetMusic(5, m);
  EXPECT_EQ(sys.GetMusic5().Tempo, 90);
}

TEST_F(SystemFixture, SystemGraphicOverrideClearsWhenEqualToTheDatabase) {
  TGmxgSystem sys;
  db.SystemGraphic = "System";
  db.SystemOption1 = 0;
  db.SystemOption2 = 0;
  sys.SetSystemGraphic("System", 0, 0);
  EXPECT_TRUE(sys.SystemGraphicName.empty());
  // A last argument that differs from the database's option keeps the whole override and sets Font
  // to 1.
  sys.SetSystemGraphic("System", 0, 1);
  EXPECT_EQ(sys.SystemGraphicName, "System");
  EXPECT_EQ(sys.Font, 1);
}

TEST_F(SystemFixture, PlayMusicRestartsOnlyWhenNeeded) {
  TGmxgSystem sys;
  TGmxMusic m;
  m.Name = "Town";
  sys.PlayMusic(m, false);
  EXPECT_EQ(sys.Musics[0].Name, "Town");
  EXPECT_EQ(sys.MusicStopped, 0);
  sys.FadeOutMusic(500);
  EXPECT_EQ(sys.MusicStopped, 1);
  // Passing the stored record itself still clears MusicStopped and keeps the name "Town".
  sys.PlayMusic(sys.Musics[0], false);  // our own record as the argument
  EXPECT_EQ(sys.MusicStopped, 0);
  EXPECT_EQ(sys.Musics[0].Name, "Town");
}

TEST_F(SystemFixture, SavedCountsAreCheckedAgainstTheirBlocks) {
  TGmxgSystem sys;
  sys.SetSwitch(10, true);
  sys.SetVariable(4, 99);
  // Loading checks the saved counts against the data stored: the switch count comes back no larger
  // than claimed and equal to the vector's size, the negative variable count loads as 0, and reads
  // beyond the end are false.
  sys.SwitchCount = 100000;  // claims more than the block holds
  sys.VariableCount = -3;
  TMemoryStream s;
  sys.SaveToStream(s);
  s.SetPosition(0);
  TGmxgSystem back;
  back.LoadFromStream(s);
  EXPECT_LE(back.SwitchCount, 100000);
  EXPECT_EQ(back.Switches.size(), static_cast<size_t>(back.SwitchCount));
  EXPECT_EQ(back.VariableCount, 0);
  EXPECT_FALSE(back.GetSwitch(100001));
}

// A face is the 48x48 cell of its index, four a row, as far as the picture
// covers it (this one is 2.5 cells wide and 1.25 high); whatever sheet it is
// loaded into comes out a transparent 48x48 face, blank for a picture that is
// not 8-bit or is found nowhere.
TEST(LoadFaceCell, TakesTheCellOfItsIndexAsFarAsThePictureCoversIt) {
  TTempFolder folder{"faces"};
  SetGameFolder(folder.String() + "/");
  // Gives each 8x8 block its own value 1 + x/8 + 16 * (y/8), never 0, so a 0 in the face means the
  // cell was not covered; for example pixel (50,10) gets 1 + 6 + 16 = 23.
  const auto at = [](int x, int y) { return uint8_t(1 + x / 8 + 16 * (y / 8)); };
  TBitmap faces = test::GreyPicture(120, 60);
  for (int y = 0; y < 60; ++y)
    for (int x = 0; x < 120; ++x) faces.ScanLine(y)[x] = at(x, y);
  test::WritePictureFile(folder.Path() / "FaceSet" / "Faces.png", faces);
  TBitmap rgb;
  rgb.SetPixelFormat(pf24bit);
  rgb.SetSize(96, 48);
  for (int y = 0; y < 48; ++y) std::fill_n(rgb.ScanLine(y), rgb.RowBytes(), uint8_t(90));
  test::WritePictureFile(folder.Path() / "FaceSet" / "Rgb.png", rgb);
  struct Case {
    const char* name;
    int32_t index;
    int covered;   // columns and rows of the cell the picture covers
    int coveredY;
  };
  // Index 1 is cell (48,0), fully inside the 120x60 picture. Index 2 starts at x 96 and keeps 24
  // columns, index 6 starts at (96,48) and keeps 24x12, and index 3 starts at x 144, outside the
  // picture. The 24-bit "Rgb" and the unfound "Missing" give blank faces.
  for (const Case& c : {Case{"Faces", 1, 48, 48}, Case{"Faces", 2, 24, 48}, Case{"Faces", 6, 24, 12},
                        Case{"Faces", 3, 0, 0}, Case{"Rgb", 0, 0, 0}, Case{"Missing", 0, 0, 0}}) {
    TNimbusSheet face;
    // The sheet starts as 10x10 filled with 200, so a correct result shows that it was both
    // resized and cleared.
    face.SetSize(10, 10);
    face.FillRect(Bounds(0, 0, 10, 10), 200);
    LoadFaceCell(face, c.name, c.index);
    ASSERT_EQ(face.Width(), 48) << c.name << c.index;
    ASSERT_EQ(face.Height(), 48);
    EXPECT_TRUE(face.Transparent);
    // The cell's corner: index 6 gives 6 % 4 * 48 = 96 and 6 / 4 * 48 = 48.
    const int cellX = c.index % 4 * 48, cellY = c.index / 4 * 48;
    int wrong = 0;
    for (int y = 0; y < 48; ++y)
      for (int x = 0; x < 48; ++x)
        wrong += face.ScanLine(y)[x] != (x < c.covered && y < c.coveredY ? at(cellX + x, cellY + y) : 0);
    EXPECT_EQ(wrong, 0) << c.name << " " << c.index;
  }
}

}  // namespace
