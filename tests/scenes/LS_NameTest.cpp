/*
 * These tests cover the hero naming scene. It has an input grid, where keys move a cursor over
 * character cells, and a view window that draws the name being built. The fixture starts the scene
 * for hero 2 with scene number 4 and steps it one frame at a time through the fake host. Names are
 * limited in bytes, and a "$" followed by a character counts as one unit that is added and removed
 * whole. Confirming stores the name on the hero and leaves the scene, but an empty name is
 * refilled from the hero's current name instead.
 */
#include "scenes/LS_Name.h"

#include <algorithm>

#include "media/MultiInput.h"
#include "tests/support/FakeSceneHost.h"
#include "tests/world/BattlerFixture.h"

namespace {

class NameSceneTest : public BattlerFixture {
 protected:
  FakeSceneHost Host;
  std::unique_ptr<TGmxNameScene> Scene;

  void SetUp() override {
    BattlerFixture::SetUp();
    Host.Install();
    GameSystem->SceneNumber = 4;
    Scene = std::make_unique<TGmxNameScene>(Host);
    Scene->HeroId = 2;
    Scene->Update();
  }
  void Press(uint32_t pressed, uint32_t repeat = 0) { Host.Step(*Scene, pressed, repeat); }
  // MoveCursor places the grid cursor directly, without any key press or sound.
  void At(int column, int row) { Scene->InputWindow.MoveCursor(column, row); }
  std::pair<int, int> Cursor() const { return {Scene->InputWindow.Column, Scene->InputWindow.Row}; }
  const std::string& Name() const { return Scene->ViewWindow.Name(); }
};

TEST_F(NameSceneTest, CursorWrapsAndStepsOverEmptyCells) {
  const struct {
    int column, row;
    uint32_t key;
    int toColumn, toRow;
  } cases[] = {
      {0, 0, ibUp, 0, 8},    {9, 0, ibRight, 0, 0}, {0, 0, ibLeft, 9, 0},  {3, 8, ibDown, 3, 0},
      {7, 7, ibDown, 6, 8},  // onto the empty (7, 8): the page switch
      {7, 0, ibUp, 6, 8},    {6, 8, ibRight, 8, 8}, {8, 8, ibLeft, 6, 8}, {8, 8, ibRight, 0, 8},
      {0, 8, ibLeft, 8, 8},
  };
  for (const auto& c : cases) {
    At(c.column, c.row);
    Press(0, c.key);
    EXPECT_EQ(Cursor(), std::make_pair(c.toColumn, c.toRow)) << c.column << "," << c.row << " key " << c.key;
  }
  At(6, 8);
  // The page-switch cell is 36 pixels wide and a character cell is 12, and each cell's left margin
  // moves the cursor box to it.
  EXPECT_EQ(Scene->InputWindow.ItemWidth, 36);
  At(1, 1);
  EXPECT_EQ(Scene->InputWindow.ItemWidth, 12);
  EXPECT_EQ(Scene->InputWindow.LeftMargin, 32);
  At(5, 1);
  EXPECT_EQ(Scene->InputWindow.LeftMargin, 24 * 5 + 14);
}

TEST_F(NameSceneTest, LengthLimitsAndTheGlyphPage) {
  At(0, 0);
  // Cell (0, 0) enters "A" and the name stops at 11 bytes. The twelfth Decide plays sound 4 and
  // adds nothing.
  for (int i = 0; i < 11; ++i) Press(ibDecide);
  EXPECT_EQ(Name(), "AAAAAAAAAAA");
  Press(ibDecide);  // 11 bytes: no more
  EXPECT_EQ(Host.Sounds(), (std::vector<int>{4}));
  EXPECT_EQ(Name().size(), 11u);
  Press(ibCancel);
  At(6, 8);
  Press(ibDecide);  // to the glyph page
  EXPECT_EQ(Scene->InputWindow.Page, 1);
  At(5, 0);
  // After one cancel there are 10 bytes, and the two-byte "$F" may still be added to make 12.
  // Reaching the limit sends the cursor to the confirm cell.
  Press(ibDecide);  // "$F" makes 12 bytes: the cursor goes to confirm
  EXPECT_EQ(Name(), "AAAAAAAAAA$F");
  EXPECT_EQ(Cursor(), std::make_pair(8, 8));
}

TEST_F(NameSceneTest, CancelRemovesOneCharacterUnit) {
  const struct {
    const char* before;
    const char* after;
  } cases[] = {
      {"A", ""}, {"AB", "A"}, {"A$F", "A"}, {"$F$G", "$F"}, {"\xE9", ""}, {"$", ""}, {"", ""}, {"AB$", "AB"},
  };
  for (const auto& c : cases) {
    Scene->ViewWindow.SetName(c.before);
    Press(ibCancel);
    EXPECT_EQ(Name(), c.after) << c.before;
    EXPECT_EQ(Host.Sounds(), (std::vector<int>{3}));
  }
}

// The view must look like the same text drawn in one piece: 6 pixels a
// byte, a "$" glyph whole wherever it falls.
TEST_F(NameSceneTest, NameViewDrawsAsWindowText) {
  for (const char* name : {"Aldo", "Abc$J", "$F\xE9x"}) {
    TGmxNameViewWindow whole(Host);
    whole.Open();
    whole.SetName("");
    // The reference window draws the whole name with one DrawText call at (48, 8), and the view
    // must match it pixel for pixel.
    whole.DrawText(48, 8, true, 0, name);
    Scene->ViewWindow.SetName(name);
    const TNimbusSheet& got = Scene->ViewWindow.Contents;
    ASSERT_EQ(got.Width(), whole.Contents.Width());
    ASSERT_EQ(got.Height(), whole.Contents.Height());
    for (int y = 0; y < got.Height(); ++y)
      ASSERT_TRUE(std::equal(got.ScanLine(y), got.ScanLine(y) + got.Width(), whole.Contents.ScanLine(y)))
          << name << " row " << y;
  }
}

// The cursor box follows the name as drawn and covers none of it.
TEST_F(NameSceneTest, NameViewCursorStandsAfterTheText) {
  for (const char* name : {"", "W", "Aldo", "AAAAAAAAAA$F", "\xE9\xE9"}) {
    TGmxNameViewWindow bare(Host);
    bare.Open();
    bare.CursorShown = false;
    bare.SetName(name);
    Scene->ViewWindow.SetName(name);
    const TNimbusSheet& got = Scene->ViewWindow.FrameSurface;
    // The text takes 6 pixels per byte from x = 48, so everything left of `end` must match a
    // window with its cursor hidden.
    const int end = 48 + 6 * int(std::string(name).size());
    int boxPixels = 0;
    for (int y = 0; y < got.Height(); ++y) {
      ASSERT_TRUE(std::equal(got.ScanLine(y), got.ScanLine(y) + end, bare.FrameSurface.ScanLine(y)))
          << name << " row " << y;
      // This counts the rows that differ somewhere right of the text, which is where the cursor
      // box is drawn.
      boxPixels += int(std::mismatch(got.ScanLine(y) + end, got.ScanLine(y) + got.Width(),
                                     bare.FrameSurface.ScanLine(y) + end)
                           .first != got.ScanLine(y) + got.Width());
    }
    EXPECT_GT(boxPixels, 8) << name;  // rows where the box shows right after the text
  }
}

TEST_F(NameSceneTest, ConfirmStoresTheNameOrRefillsAnEmptyOne) {
  At(8, 8);
  // Confirming an empty name puts the hero's current name back and keeps scene 4 running.
  Press(ibDecide);  // empty: the current name comes back, the scene stays
  EXPECT_EQ(Name(), "Hero2");
  EXPECT_EQ(GameSystem->SceneNumber, 4);
  Scene->ViewWindow.SetName("Zed");
  Press(ibDecide);
  EXPECT_EQ(Hero(2).GetName(), "Zed");
  EXPECT_EQ(GameSystem->SceneNumber, 0);
  EXPECT_FALSE(Scene->Started);

  GameSystem->SceneNumber = 4;
  Scene->HeroId = 2;
  // When restarted with ShowCurrentName and Page set, the scene opens with the stored name already
  // shown and the grid on the glyph page.
  Scene->ShowCurrentName = 1;
  Scene->Page = 1;
  Scene->Update();
  EXPECT_EQ(Name(), "Zed");
  EXPECT_EQ(Scene->InputWindow.Page, 1);
}

}  // namespace
