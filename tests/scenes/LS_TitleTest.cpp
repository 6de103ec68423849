/*
 * Runs the title scene against a fake host and checks the command window's place, text colours and
 * cursor, the title music, the frame counts of its fades and logo, and where each command hands
 * control: a new game to the field, Continue to the load scene or the buzzer, Quit to closing the
 * host. IsNormalPlay and ShowTitle are globals the scene reads, so SetUp sets them for every test
 * and TearDown puts both back to 1 and drops any load scene a test installed.
 */
#include "scenes/LS_Title.h"

#include <gtest/gtest.h>

#include "media/MultiInput.h"
#include "platform/CodePage.h"
#include "data/LD_Vocabulary.h"
#include "scenes/GameMain.h"
#include "scenes/LS_SaveFile.h"
#include "tests/support/FakeSceneHost.h"
#include "tests/world/WorldFixture.h"

namespace {

class TitleTest : public WorldFixture {
 protected:
  void SetUp() override {
    WorldFixture::SetUp();
    host.Install();
    plat::SetCodePage(1252);
    DbVocabulary->SetTerm(114, "$N$e$w$G");  // 8 bytes each at most: glyphs, 12 pixels per pair
    DbVocabulary->SetTerm(115, "$C$o$n$t");
    DbVocabulary->SetTerm(117, "$Q$u");
    // The title tune is the database music at muTitle - 1; TitleMusicPlays compares the name now
    // playing with it.
    Db.Musics[muTitle - 1].Name = "TitleTune";
    GameSystem->SceneNumber = scTitle;
    IsNormalPlay = 0;
    ShowTitle = 1;
  }
  void TearDown() override {
    GameScenes[scSaveFile].reset();
    IsNormalPlay = ShowTitle = 1;
    WorldFixture::TearDown();
  }
  bool TitleMusicPlays() const { return GameSystem->Musics[TGmxgSystem::mNow].Name == "TitleTune"; }
  void Decide() { host.Step(title, ibDecide); }
  // True when the glyph of `letter` stands at (x, y) of the window's
  // contents in text colour `colour`.
  bool GlyphAt(const TNimbusSheet& s, int x, int y, char letter, int colour) {
    // Renders the letter into the host's 12 x 12 glyph board, then compares every pixel: set glyph
    // pixels must hold kTextColour0 + colour and clear ones 0, rows checked from two below y.
    host.graphic.RenderGlyph("", letter);
    for (int i = 0; i < 12; ++i)
      for (int j = 0; j < 12; ++j) {
        const uint8_t want = host.graphic.GlyphBoard()[i * 12 + j] ? skin::kTextColour0 + colour : 0;
        if (s.ScanLine(y + i + 2)[x + j] != want) return false;
      }
    return true;
  }
  FakeSceneHost host;
  TGmxTitleScene title{host};
};

TEST_F(TitleTest, HideTitlePutsTheWindowOnTheBackgroundColour) {
  ShowTitle = 0;  // "TestPlay HideTitle"
  title.Update();
  const TGmxWindow& w = title.CommandWindow;
  EXPECT_EQ((TRect{w.X, w.Y, w.X + w.Width, w.Y + w.Height}), (TRect{128, 88, 192, 152}));
  EXPECT_TRUE(w.IsOpenIdle());  // no opening animation
  EXPECT_FALSE(TitleMusicPlays());
  EXPECT_TRUE(GlyphAt(w.Contents, 8, 8, 'N', 0));
  EXPECT_TRUE(GlyphAt(w.Contents, 8, 24, 'C', 3));  // no save: continue disabled
  EXPECT_TRUE(GlyphAt(w.Contents, 20, 24, 'o', 3));
  EXPECT_TRUE(GlyphAt(w.Contents, 8, 40, 'Q', 0));
  EXPECT_EQ(w.CursorIndex, 0);
  EXPECT_EQ(host.board.Brightness, 100);
  title.Draw();
  // A one-pixel board filled the same way gives the background colour as a board stores it, to
  // compare with the drawn screen at two opposite points.
  TNimbusBoard reference;
  reference.SetSize(1, 1);
  reference.FillRect(TRect{0, 0, 1, 1}, host.graphic.GetBackgroundColor());
  EXPECT_EQ(host.board.ScanLine(10)[10], reference.ScanLine(0)[0]);
  EXPECT_EQ(host.board.ScanLine(239)[319], reference.ScanLine(0)[0]);
}

TEST_F(TitleTest, ShownTitleOpensAnimatedLowerDown) {
  host.board.Brightness = 0;
  title.Update();
  // With the picture shown the window stands 60 pixels lower than the 88 used when the title is
  // hidden.
  EXPECT_EQ(title.CommandWindow.Y, 148);
  EXPECT_EQ(title.CommandWindow.OpeningStage, 2);  // opened, then one update
  EXPECT_TRUE(TitleMusicPlays());
  EXPECT_EQ(host.frames, 34);  // the picture fades in by 3; the second fade finds it done
}

// A still title copies the picture it composed last; the frame must come
// out as composing it afresh would, whatever drew on the screen meanwhile
// and whatever brightness or picture setting changed.
TEST_F(TitleTest, RedrawIsTheFreshCompositionEveryFrame) {
  title.Update();
  const TRect all{0, 0, 320, 240};
  auto composed = [&] {
    host.board.FillRect(all, host.graphic.GetBackgroundColor());
    if (ShowTitle) host.board.DrawSheet(0, 0, title.Picture, title.Picture.GetBoundsRect());
    title.CommandWindow.Draw();
    return std::vector<uint16_t>(host.board.Bits(), host.board.Bits() + 320 * 240);
  };
  // Filling green first makes any pixel Draw leaves untouched differ from the composition, and
  // drawing twice in a row checks the copied frame as well as the first.
  auto drawn = [&] {
    host.board.FillRect(all, 0x00FF00);
    title.Draw();
    return std::vector<uint16_t>(host.board.Bits(), host.board.Bits() + 320 * 240);
  };
  // Every step changes brightness or ShowTitle from the step before, so the last composed picture
  // never matches the new settings.
  struct { int brightness, showTitle; } steps[] = {{100, 1}, {100, 0}, {40, 0}, {40, 1}, {100, 0}};
  for (auto c : steps) {
    host.board.Brightness = c.brightness;
    ShowTitle = uint8_t(c.showTitle);
    const std::vector<uint16_t> want = composed();
    EXPECT_EQ(drawn(), want) << c.brightness << " " << c.showTitle;
    EXPECT_EQ(drawn(), want) << c.brightness << " " << c.showTitle;
  }
}

TEST_F(TitleTest, ContinueWithoutSaveBuzzes) {
  ShowTitle = 0;
  title.Update();
  // The cursor moves on a repeat key, fed through UpdateInput for one update and then cleared so
  // the decision frame carries no movement.
  host.nextRepeat = ibDown;
  host.UpdateInput();
  title.Update();
  host.nextRepeat = 0;
  host.UpdateInput();
  ASSERT_EQ(title.CommandWindow.CursorIndex, 1);
  Decide();
  EXPECT_EQ(host.Sounds(), (std::vector<int>{4}));
  EXPECT_EQ(GameSystem->SceneNumber, 6);
}

TEST_F(TitleTest, ContinueWithSaveOpensTheLoadSceneAndComesBackOnContinue) {
  ShowTitle = 0;
  Save->NewGame();
  Save->SaveSlot(3);
  GameScenes[scSaveFile] = std::make_unique<TGmxSaveFileScene>(host);
  auto& load = static_cast<TGmxSaveFileScene&>(*GameScenes[scSaveFile]);
  load.SaveMode = 1;  // last used for saving
  title.Update();
  EXPECT_TRUE(GlyphAt(title.CommandWindow.Contents, 8, 24, 'C', 0));
  title.CommandWindow.SetCursor(1);
  Decide();
  EXPECT_EQ(host.Sounds(), (std::vector<int>{2}));
  EXPECT_EQ(GameSystem->SceneNumber, 5);
  // Choosing Continue sets SaveMode to 0, so the load scene opens for loading even though it was
  // last used to save.
  EXPECT_EQ(load.SaveMode, 0);
  EXPECT_FALSE(title.Started);
  EXPECT_FALSE(title.FirstVisit);
  GameSystem->SceneNumber = scTitle;
  ShowTitle = 1;
  // Coming back with FirstVisit false, the window opens already idle with the cursor still on
  // Continue, even with ShowTitle at 1.
  title.Update();
  EXPECT_EQ(title.CommandWindow.CursorIndex, 1);
  EXPECT_TRUE(title.CommandWindow.IsOpenIdle());
}

TEST_F(TitleTest, NewGameHandsOverToTheField) {
  ShowTitle = 0;
  title.Update();
  const int before = host.frames;
  ASSERT_EQ(GameParty->MapId, 0);
  Decide();
  EXPECT_EQ(GameSystem->SceneNumber, 0);
  EXPECT_EQ(GameParty->MapId, 1);  // the new game's start
  EXPECT_EQ(host.frames - before, 5 + 48 + 16);  // fade out by 20, then the waits
  EXPECT_FALSE(title.Started);
}

TEST_F(TitleTest, QuitClosesTheProgram) {
  ShowTitle = 0;
  title.Update();
  title.CommandWindow.SetCursor(2);
  Decide();
  EXPECT_TRUE(host.closed);
  EXPECT_EQ(host.board.Brightness, 0);
}

TEST_F(TitleTest, LogoOncePerRunAndCutShortByTheDecisionKey) {
  IsNormalPlay = 1;
  ShowTitle = 0;
  const int before = host.frames;
  title.Update();
  EXPECT_EQ(host.frames - before, 10 + 20 + 60 + 10 + 5);  // wait, logo, its fade-out, the window's fade-in
  EXPECT_EQ(IsNormalPlay, 0);
  // After a reset the logo does not come back.
  title.Reset();
  const int again = host.frames;
  title.Update();
  EXPECT_EQ(host.frames - again, 0);

  FakeSceneHost host2;
  host2.Install();
  IsNormalPlay = 1;
  ShowTitle = 0;
  // Holding the decision key from the first frame cuts the logo's 60 frames to none, leaving the
  // other waits and fades.
  host2.nextHeld = ibDecide;
  TGmxTitleScene title2(host2);
  title2.Update();
  EXPECT_EQ(host2.frames, 10 + 20 + 0 + 10 + 5);
}

TEST_F(TitleTest, LogoIsOurOwnPicture) {
  IsNormalPlay = 1;
  bool seen = false;
  host.onFrame = [&](int frame) {
    // Checked once, on frame 15, while the logo is up: the picture then is 320 wide and has no
    // transparent area.
    if (frame == 15 && !seen) {
      seen = true;
      EXPECT_EQ(title.Picture.Width(), 320);
      EXPECT_FALSE(title.Picture.IsRectTransparent(title.Picture.GetBoundsRect()));
    }
  };
  title.Update();
  EXPECT_TRUE(seen);
}

}  // namespace
