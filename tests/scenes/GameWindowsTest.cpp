/*
 * Exercises TGmxWindow and the item, help, gold and skill windows built on it, all on a
 * FakeSceneHost: the opening and closing stages, layout after Setup, cursor keys, blinking,
 * scrolling, translucency and text drawing. LetterWindow draws each item as a different glyph so
 * that two surfaces can be compared pixel for pixel with SameSheet. Keys reach a window through
 * Press, which sets the host's repeating keys and refreshes input before the window's Update or
 * UpdateCursorKeys reads them. WindowTest sets a single-byte code page and the title scene so each
 * test starts from the same state.
 */
#include "scenes/GameWindows.h"

#include <gtest/gtest.h>

#include "media/MultiInput.h"
#include "platform/CodePage.h"
#include "data/LD_Battle.h"
#include "data/LD_Vocabulary.h"
#include "data/GmxConstants.h"
#include "tests/support/FakeSceneHost.h"
#include "tests/world/WorldFixture.h"

namespace {

// Items drawn as "EXFONT" glyphs, one letter per index, so every item looks different.
class LetterWindow : public TGmxWindow {
 public:
  using TGmxWindow::TGmxWindow;
  // Indexes past 25 go on with lower-case letters, so the twelve items of the scrolling test all
  // look different.
  void DrawItem(int x, int y, int index) override {
    std::string text = "$";
    text += char(index < 26 ? 'A' + index : 'a' + index - 26);
    DrawText(x, y, false, 0, text);
  }
};

bool SameSheet(const TNimbusSheet& a, const TNimbusSheet& b) {
  return a.Width() == b.Width() && a.Height() == b.Height() &&
         std::equal(a.Pixels(), a.Pixels() + a.Width() * a.Height(), b.Pixels());
}

class WindowTest : public WorldFixture {
 protected:
  void SetUp() override {
    WorldFixture::SetUp();
    host.Install();
    // A single-byte code page, so each character is one byte; the help test switches to 932 and
    // back.
    plat::SetCodePage(1252);
    GameSystem->SceneNumber = scTitle;
  }
  // Sets the keys the host reports as repeating and refreshes input, so the next Update or
  // UpdateCursorKeys sees them.
  void Press(uint32_t repeat) {
    host.nextRepeat = repeat;
    host.UpdateInput();
  }
  FakeSceneHost host;
  LetterWindow window{host};
};

TEST_F(WindowTest, OpeningAndClosingTakeSevenFrames) {
  window.Setup(20, 40, 100, 64, true);
  EXPECT_TRUE(window.IsVisible());
  EXPECT_EQ(window.OpeningStage, 1);
  // Inset per opening stage 1..8 for a height of 64: trunc(64 * (1 - (s-1)/7) / 2).
  const int opening[8] = {32, 27, 22, 18, 13, 9, 4, 0};
  for (int s = 1; s <= 8; ++s) {
    // Stage 1 with inset 32 is a zero-height rectangle at row 72, the middle of 40..104; stage 8
    // shows the whole window.
    EXPECT_EQ(window.DrawnRect(), (TRect{20, 40 + opening[s - 1], 120, 104 - opening[s - 1]})) << s;
    EXPECT_EQ(window.IsOpenIdle(), s == 8);
    if (s < 8) window.Update();
  }
  // One more Update keeps the stage at 8: an open window stays idle.
  window.Update();
  EXPECT_EQ(window.OpeningStage, 8);
  EXPECT_FALSE(window.Close());
  EXPECT_EQ(window.ClosingStage, 1);
  const int closing[7] = {4, 9, 13, 18, 22, 27, 32};  // trunc(64 * s / 7 / 2)
  for (int s = 1; s <= 7; ++s) {
    EXPECT_TRUE(window.IsVisible()) << s;
    EXPECT_EQ(window.DrawnRect().Top, 40 + closing[s - 1]) << s;
    window.Update();
  }
  // The seventh closing update hides the window and resets the closing stage.
  EXPECT_FALSE(window.IsVisible());
  EXPECT_EQ(window.ClosingStage, 0);
}

TEST_F(WindowTest, ReopenedWhileClosingStaysVisible) {
  window.Setup(0, 0, 64, 64, false);
  window.Close();
  window.Update();
  window.Setup(0, 0, 64, 64, true);
  // The closing runs out first (stages 2..8), then the opening (1..8).
  for (int i = 0; i < 6; ++i) window.Update();
  EXPECT_TRUE(window.IsVisible());
  EXPECT_EQ(window.ClosingStage, 0);
  EXPECT_EQ(window.OpeningStage, 1);
  for (int i = 0; i < 7; ++i) window.Update();
  EXPECT_TRUE(window.IsOpenIdle());
}

// Two columns over 320 pixels make 160-pixel columns; 208 pixels of height hold 12 rows of 16, and
// Contents is one 16-pixel row taller than the window.
TEST_F(WindowTest, GeometryAfterSetup) {
  window.Columns = 2;
  window.Setup(0, 32, 320, 208, false);
  EXPECT_EQ(window.ColumnWidth, 160);
  EXPECT_EQ(window.VisibleRows, 12);
  EXPECT_EQ(window.ItemCount, 12);
  EXPECT_EQ(window.ItemWidth, 144);
  // Item 3 is in the second column of the second row: 4 pixels past the column edge at 160, one
  // 16-pixel row below the first.
  EXPECT_EQ(window.GetItemRect(3), (TRect{164, 24, 164 + 152, 40}));
  EXPECT_EQ(window.Contents.Height(), 208 + 16);
  // In battle with small windows the rows pack tighter: 15-pixel lines under a 3-pixel top margin
  // give four rows in 80 pixels.
  GameSystem->SceneNumber = 2;
  DbBattle->SmallWindows = 1;
  window.Setup(0, 160, 320, 80, false);
  EXPECT_EQ(window.LineHeight, 15);
  EXPECT_EQ(window.TopMargin, 3);
  EXPECT_EQ(window.ItemHeight, 14);
  EXPECT_EQ(window.VisibleRows, 4);
}

// A list that fits its three visible rows wraps at both ends; a longer one stops at its ends; an
// empty one never moves.
TEST_F(WindowTest, OneColumnCursorKeys) {
  const uint32_t down = ibDown, up = ibUp;
  const struct {
    const char* name;
    int items;
    int start;
    uint32_t key;
    int expected;
  } cases[] = {
      {"fits: down wraps to the first", 3, 2, down, 0},
      {"fits: up wraps to the last", 3, 0, up, 2},
      {"fits: down moves", 3, 0, down, 1},
      {"longer: down stops at the end", 10, 9, down, 9},
      {"longer: up stops at the start", 10, 0, up, 0},
      {"empty: nothing moves", 0, 0, down, 0},
      {"empty: nothing moves up", 0, 0, up, 0},
  };
  for (const auto& c : cases) {
    window.Setup(0, 0, 100, 64, false);  // 3 visible rows
    window.ItemCount = c.items;
    window.SetCursor(c.start);
    // With no items SetCursor is not relied on to leave the cursor at 0.
    if (c.items == 0) window.CursorIndex = 0;
    window.SetInputActive(true);
    Press(c.key);
    window.UpdateCursorKeys();
    EXPECT_EQ(window.CursorIndex, c.expected) << c.name;
  }
}

TEST_F(WindowTest, TwoColumnCursorKeys) {
  window.Columns = 2;
  window.Setup(0, 0, 200, 64, false);  // 3 rows of 2
  // Index 4 sits alone on the last row, so a move down or right that would pass it is capped
  // there.
  window.ItemCount = 5;
  window.SetInputActive(true);
  Press(ibRight);
  window.UpdateCursorKeys();
  EXPECT_EQ(window.CursorIndex, 1);
  Press(ibDown);
  window.UpdateCursorKeys();
  EXPECT_EQ(window.CursorIndex, 3);
  Press(ibDown);
  window.UpdateCursorKeys();
  EXPECT_EQ(window.CursorIndex, 3);  // on the last row: no row below
  Press(ibRight);
  window.UpdateCursorKeys();
  EXPECT_EQ(window.CursorIndex, 4);
  Press(ibRight);
  window.UpdateCursorKeys();
  EXPECT_EQ(window.CursorIndex, 4);  // capped at the last item
  window.SetCursor(2);
  Press(ibDown);
  window.UpdateCursorKeys();
  EXPECT_EQ(window.CursorIndex, 4);  // a row down, capped at the last item
  Press(ibLeft | ibUp);
  window.UpdateCursorKeys();
  EXPECT_EQ(window.CursorIndex, 1);  // up a row, then left
}

TEST_F(WindowTest, CursorMovePlaysTheCursorSoundAndBlinks) {
  window.Setup(0, 0, 100, 64, false);
  window.SetInputActive(true);
  Press(ibDown);
  window.Update();
  EXPECT_EQ(window.CursorIndex, 1);
  // The move plays sound 1, and only once.
  EXPECT_EQ(host.Sounds(), (std::vector<int>{1}));
  Press(0);
  // Cursor image 0 for blink 0..9, image 1 for 10..19, drawn every tenth frame.
  const TRect r = window.GetItemRect(1);
  EXPECT_EQ(window.FrameSurface.ScanLine(r.Top + 4)[r.Left + 4], skin::kCursor0);
  for (int i = 0; i < 10; ++i) window.Update();
  EXPECT_EQ(window.FrameSurface.ScanLine(r.Top + 4)[r.Left + 4], skin::kCursor1);
  // An inactive cursor stays in image 1.
  window.SetInputActive(false);
  // With input off the blink counter does not matter: at 0 an active cursor would show image 0.
  window.BlinkCounter = 0;
  window.DrawCursorItem(1, true);
  EXPECT_EQ(window.FrameSurface.ScanLine(r.Top + 4)[r.Left + 4], skin::kCursor1);
}

TEST_F(WindowTest, ScrollingSlidesFourPixelsAFrameAndMatchesARefresh) {
  window.Setup(0, 0, 100, 64, false);  // 3 visible rows, ring of 4
  window.ItemCount = 12;
  window.Refresh();
  window.SetInputActive(true);
  LetterWindow reference(host);
  for (int target = 1; target <= 11; ++target) {
    Press(ibDown);
    window.Update();
    Press(0);
    ASSERT_EQ(window.CursorIndex, target);
    // The view scrolls only once the cursor passes the last visible row: target 3 gives TopRow 1,
    // and from then on TopRow is target - 2.
    const int expectedTop = std::max(0, target - 2);
    ASSERT_EQ(window.TopRow, expectedTop);
    if (target >= 3) {
      // A new top row starts the slide one 16-pixel row back; four frames of 4 pixels bring the
      // offset to 0.
      ASSERT_EQ(window.ScrollOffset, -16);
      // At the start of the slide the picture is still the old view.
      window.DrawScrolling();
      // A fresh window set straight to a top row, with no slide, gives the picture the scrolled
      // window must match.
      reference.Setup(0, 0, 100, 64, false);
      reference.ItemCount = 12;
      reference.SetTopRow(expectedTop - 1);
      EXPECT_TRUE(SameSheet(window.FrameSurface, reference.FrameSurface)) << "before sliding to " << target;
      for (int f = 0; f < 4; ++f) window.Update();
      ASSERT_EQ(window.ScrollOffset, 0);
      reference.SetTopRow(expectedTop);
      EXPECT_TRUE(SameSheet(window.FrameSurface, reference.FrameSurface)) << "after sliding to " << target;
    }
  }
  // And back up again.
  for (int target = 10; target >= 0; --target) {
    Press(ibUp);
    window.Update();
    Press(0);
    // Each move up is followed by the four frames of its slide before the next move.
    for (int f = 0; f < 4; ++f) window.Update();
  }
  EXPECT_EQ(window.TopRow, 0);
  reference.SetTopRow(0);
  EXPECT_TRUE(SameSheet(window.FrameSurface, reference.FrameSurface));
}

TEST_F(WindowTest, MoreArrowsBlinkAtTheEdges) {
  window.Setup(40, 50, 100, 64, false);
  window.ItemCount = 10;
  window.SetTopRow(2);
  host.board.Clear();
  window.FrameCounter = 0;
  window.Draw();
  const uint16_t arrow = skin::Colour(host.graphic, skin::kArrow);
  // Both arrows show, since rows lie above TopRow 2 and below its three visible rows; they sit 8
  // pixels left of the window's centre at 40 + 50, on the top row and 8 rows above the bottom.
  EXPECT_EQ(host.board.ScanLine(50)[40 + 50 - 8], arrow);
  EXPECT_EQ(host.board.ScanLine(50 + 64 - 8)[40 + 50 - 8], arrow);
  host.board.Clear();
  // Frame 20 falls in the arrows' off phase.
  window.FrameCounter = 20;
  window.Draw();
  // Without arrows the frame's top edge shows there.
  EXPECT_NE(host.board.ScanLine(50)[40 + 50 - 8], arrow);
}

TEST_F(WindowTest, TranslucencyOnlyOnTheFieldAndInBattle) {
  DbBattle->TranslucentWindows = 1;
  for (int scene : {0, 1, 2, 6}) {
    GameSystem->SceneNumber = scene;
    window.Setup(0, 0, 64, 64, false);
    const bool translucent = scene == 0 || scene == 2;
    // The frame surface holds the background only when not translucent.
    EXPECT_EQ(window.FrameSurface.ScanLine(20)[20] != 0, !translucent) << scene;
    EXPECT_EQ(window.BackgroundLayer.Opacity, translucent ? 160 : 255) << scene;
  }
  // The message-transparency setting leaves the background layer out.
  GameSystem->SceneNumber = 0;
  GameSystem->MessageTransparent = 1;
  window.Setup(0, 0, 64, 64, false);
  host.board.Clear();
  window.Draw();
  EXPECT_EQ(host.board.ScanLine(20)[20], 0);
}

TEST_F(WindowTest, ImmediateTextAppearsAtOnce) {
  window.Setup(0, 0, 120, 32, false);
  window.DrawText(8, 8, true, 1, "$A$B$C$D$E");  // 10 bytes: 60 pixels
  window.DrawText(8, 8, false, 1, "");
  bool inked = false;
  // Ink is sought in columns 8 to 68 and must be absent from column 69 on every row, which bounds
  // the text's width.
  for (int y = 10; y < 22; ++y)
    for (int x = 8; x < 69; ++x) inked |= window.FrameSurface.ScanLine(y)[x] == skin::kTextColour0 + 1;
  EXPECT_TRUE(inked);
  for (int y = 0; y < 32; ++y) EXPECT_NE(window.FrameSurface.ScanLine(y)[69], skin::kTextColour0 + 1);
}

TEST_F(WindowTest, HelpTextSpacesBecomeNarrowBlanks) {
  TGmxHelpWindow help(host);
  help.Setup(0, 0, 320, 32, false);
  help.SetText("a b  c");
  // Each space turns into a byte of value 1, one for one, so a double space stays double.
  EXPECT_EQ(help.Text(), "a\x01" "b\x01\x01" "c");
  plat::SetCodePage(932);
  help.SetText("\x82\x20 x");  // a trail byte that looks like a space stays
  EXPECT_EQ(help.Text(), "\x82\x20\x01x");
  plat::SetCodePage(1252);
  help.Hide();
  EXPECT_EQ(help.Text(), "");
}

TEST_F(WindowTest, GoldWindowPlacesAmountAndCurrency) {
  DbVocabulary->SetTerm(95, "$G");
  GamePartyInfo->Gold = 1234;
  TGmxGoldWindow gold(host);
  gold.Setup(0, 0, 120, 32, true);
  gold.Update();
  EXPECT_FALSE(gold.IsOpenIdle());
  // Opening takes seven updates in all; after the first the window is still opening.
  for (int i = 0; i < 6; ++i) gold.Update();
  ASSERT_TRUE(gold.IsOpenIdle());
  // The currency glyph ends 8 pixels from the right edge: 120 - 12 - 8 = 100.
  host.graphic.RenderGlyph("", 'G');
  int lit = 0;
  // Every lit pixel of the 12 x 12 glyph must appear in the text colour at the same offset from
  // (100, 10).
  for (int i = 0; i < 12; ++i)
    for (int j = 0; j < 12; ++j)
      if (host.graphic.GlyphBoard()[i * 12 + j]) {
        EXPECT_EQ(gold.FrameSurface.ScanLine(8 + i + 2)[100 + j], skin::kTextColour0 + 1);
        ++lit;
      }
  EXPECT_GT(lit, 0);
}

// The party's inventory: three items with their descriptions.
void GiveThreeItems() {
  const char* descriptions[3] = {"first", "second", "third"};
  // Item id gets id copies and a description of its own, so the list holds three distinct entries.
  for (int32_t id = 1; id <= 3; ++id) {
    DbItem->GetOrCreate(id).Description = descriptions[id - 1];
    GamePartyInfo->GainItem(id, id);
  }
}

TEST_F(WindowTest, ItemWindowPlacesItsListAndHelp) {
  GiveThreeItems();
  TGmxItemWindow items(host);
  GameSystem->SceneNumber = 1;
  items.Open(0);
  // In the menu the list fills the screen below its top 32 rows.
  EXPECT_EQ((TRect{items.X, items.Y, items.X + items.Width, items.Y + items.Height}), (TRect{0, 32, 320, 240}));
  EXPECT_EQ(items.ItemCount, 3);
  EXPECT_EQ(items.HelpWindow.Text(), "first");
  EXPECT_EQ(items.SelectedItem(), 1);
  // Right moves from the first item to the second, and the help text follows the selection.
  host.nextRepeat = ibRight;
  host.UpdateInput();
  items.Update();
  EXPECT_EQ(items.SelectedItem(), 2);
  EXPECT_EQ(items.HelpWindow.Text(), "second");
  GameSystem->SceneNumber = 2;
  DbBattle->Layout = 2;
  items.Open(1);
  // In battle layout 2 the list starts at row 64; layout 0 with small windows puts it at 172, 68
  // high, so it ends on the screen's bottom edge.
  EXPECT_EQ(items.Y, 64);
  DbBattle->Layout = 0;
  DbBattle->SmallWindows = 1;
  items.Open(1);
  EXPECT_EQ(items.Y, 172);
  EXPECT_EQ(items.Height, 68);
  items.Hide();
  // Hiding the list also hides its help window.
  EXPECT_FALSE(items.HelpWindow.IsVisible());
}

TEST_F(WindowTest, SkillWindowShowsSpellPointsOnlyInBattleLayoutZero) {
  DbSkill->GetOrCreate(7).Description = "fire";
  GamePlayer->GetById(1).LearnSkill(7);
  TGmxSkillWindow skills(host);
  GameSystem->SceneNumber = 2;
  DbBattle->Layout = 0;
  skills.Open(1, 0);
  // In battle layout 0 the SP window shows at row 136; in the menu a header window takes row 32
  // and the list fills rows 64 to 240.
  EXPECT_TRUE(skills.SpWindow.IsVisible());
  EXPECT_EQ(skills.SpWindow.Y, 136);
  EXPECT_EQ(skills.SelectedSkill(), 7);
  GameSystem->SceneNumber = 1;
  skills.Hide();
  skills.Open(1, 0);
  EXPECT_TRUE(skills.HeaderWindow.IsVisible());
  EXPECT_EQ(skills.HeaderWindow.Y, 32);
  EXPECT_EQ(skills.Y, 64);
  EXPECT_EQ(skills.Height, 176);
}

TEST_F(WindowTest, ASkillSubsetCommandListsOnlyItsOwnKind) {
  // Commands 1 attack, 2 and 4 two subsets (the first and second of kind 2).
  const int32_t kinds[] = {0, 2, 1, 2};
  for (int32_t id = 1; id <= 4; ++id) DbBattle->Commands.GetOrCreate(id).Kind = kinds[id - 1];
  const uint8_t skillKinds[] = {0, 4, 5, 4};
  TGmxgPlayerItem& hero = GamePlayer->GetById(1);
  for (int32_t id = 1; id <= 4; ++id) {
    DbSkill->GetOrCreate(id).Kind = skillKinds[id - 1];
    hero.LearnSkill(id);
  }
  TGmxSkillWindow skills(host);
  struct Case { int scene, command, count, first; } cases[] = {
      {2, 1, 4, 1}, {2, 2, 2, 2}, {2, 4, 1, 3}, {2, 3, 4, 1}, {1, 2, 4, 1}};
  for (const Case& c : cases) {
    GameSystem->SceneNumber = static_cast<uint8_t>(c.scene);
    skills.Open(1, c.command);
    EXPECT_EQ(skills.ItemCount, c.count) << "scene " << c.scene << ", command " << c.command;
    EXPECT_EQ(skills.SelectedSkill(), c.first) << "scene " << c.scene << ", command " << c.command;
    skills.Hide();
  }
}

}  // namespace
