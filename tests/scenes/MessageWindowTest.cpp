#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <random>

#include "media/MultiInput.h"
#include "media/NimbusBitmap.h"
#include "platform/SysUtils.h"
#include "platform/CodePage.h"
#include "scenes/GameMessage.h"
#include "scenes/GameWindows.h"
#include "tests/support/FakeSceneHost.h"
#include "tests/support/ScriptBuilder.h"
#include "tests/support/ScriptFakes.h"
#include "tests/support/TestPictures.h"
#include "tests/world/WorldFixture.h"

namespace {

// The fixture's window as the interpreters see it, with a map interpreter,
// wired for one test.
struct Interpreting {
  explicit Interpreting(TGmxMessageWindow& window) : screen(window, pool) {
    GameMessageScreen = &screen;
    GameFieldActions = &field;
  }
  ~Interpreting() {
    GameMessageScreen = nullptr;
    GameFieldActions = nullptr;
  }
  TGmxMessagePool pool;
  TGmxMessageScreen screen;
  FakeFieldActions field;
  TGmxgScripter scripter;
};

class MessageWindowTest : public WorldFixture {
 protected:
  void SetUp() override {
    WorldFixture::SetUp();
    host.Install();
    plat::SetCodePage(1252);
    Save->NewGame();
    GameSystem->SceneNumber = 0;
    GameSystem->MessageAvoidsParty = 0;
  }
  void TearDown() override {
    plat::SetCodePage(1252);
    WorldFixture::TearDown();
  }
  // Input for the next frame: newly pressed, repeating and held keys.
  void Keys(uint32_t pressed, uint32_t repeat = 0, uint32_t held = 0) {
    host.pressed = pressed;
    host.repeat = repeat;
    host.held = held;
  }
  void Frame(uint32_t pressed = 0, uint32_t repeat = 0) {
    Keys(pressed, repeat, host.held);
    window.Update();
    Keys(0, 0, host.held);
  }
  // A page of lines opened and fully open.
  void Open(std::initializer_list<const char*> lines) {
    window.BeginPage();
    for (const char* l : lines) window.AddLine(l);
    while (window.OpeningStage < 7) window.Update();
  }
  // The frames (counted from 1) in which the reveal moved on, until the page
  // is complete or `limit` frames have passed.
  std::vector<int> RevealFrames(int limit = 400) {
    std::vector<int> frames;
    for (int f = 1; f <= limit && !window.PageComplete(); ++f) {
      const int before = window.LineIndex * 1000 + window.CharIndex;
      Frame();
      if (window.LineIndex * 1000 + window.CharIndex != before) frames.push_back(f);
    }
    return frames;
  }
  void Reveal() {
    for (int i = 0; i < 2000 && !window.PageComplete(); ++i) Frame();
    Frame();  // the wait after the last piece
  }
  int SetPixelsIn(const TNimbusSheet& sheet, int left, int top, int right, int bottom) const {
    int n = 0;
    for (int y = top; y < bottom; ++y)
      for (int x = left; x < right; ++x) n += sheet.ScanLine(y)[x] != 0;
    return n;
  }

  FakeSceneHost host;
  TGmxMessageWindow window{host};
  int result = -1;
  TGmxMessageWindow::TResultTarget Target() {
    return [this](int v) { result = v; };
  }
};

TEST_F(MessageWindowTest, ExpansionOfValuesAndNames) {
  GameSystem->SetVariable(1, -12);
  GameSystem->SetVariable(2, 2);
  struct Case {
    const char* text;
    const char* shown;
  } cases[] = {
      {"a\\V[1]b", "a-12b"},
      {"\\v[2]", "2"},
      {"\\N[1]", "Hero1"},
      {"\\n[0]", "Hero1"},          // the party's first member
      {"\\N[\\V[2]]", "Hero2"},     // values first, then names
      {"\\\\V[1]", "\\\\V[1]"},     // an escaped backslash stays two characters
      {"a\\_b", "a\x01" "b"},
      {"\\V[]", "0"},
      {"\\V[-3]", "0"},
      {"\\V[99999999999]", "0"},   // the longest prefix that is a number: no such variable
      {"\\V[0x2]", "2"},  {"\\V[ 1 ]", "-12"}, {"\\V[1x]", "-12"},
      {"\\V", "0"},
      {"\\V[1", "-12"},           // unterminated: the number runs to the end
      {"\\V[2ab", "2"},
      {"\\N[-1]x", "x"},
      {"\\N[1", "Hero1"},
      {"\\Q\\", "\\Q\\"},
  };
  for (const Case& c : cases) {
    window.BeginPage();
    window.AddLine(c.text);
    EXPECT_EQ(window.Lines.at(0), c.shown) << c.text;
  }
  EXPECT_EQ(GameSystem->VariableCount, 2);  // reading never grows the variables
}

TEST_F(MessageWindowTest, DoubleByteCharactersStayWhole) {
  plat::SetCodePage(932);
  GameSystem->SetVariable(1, 5);
  window.BeginPage();
  // 0x83 0x5C is one character whose second byte is a backslash.
  window.AddLine("\x83\x5CV[1]\\V[1]");
  EXPECT_EQ(window.Lines[0], "\x83\x5CV[1]5");
  // Revealed as one piece, never split.
  Open({"\x83\x5C" "a"});
  window.Speed = 5;
  Frame();
  EXPECT_EQ(window.CharIndex, 2);
  EXPECT_EQ(window.PenX, 12);
  EXPECT_EQ(window.Wait, 5);  // two bytes * 5 div 2
}

TEST_F(MessageWindowTest, AFifthLineIsDropped) {
  Open({"1", "2", "3", "4", "5"});
  EXPECT_EQ(window.LineCount(), 4);
  EXPECT_EQ(window.Lines.back(), "4");
}

TEST_F(MessageWindowTest, RevealTimingPerCode) {
  struct Case {
    const char* text;
    std::vector<int> frames;
  } cases[] = {
      {"abcde", {1, 2, 3}},                    // two characters a frame at speed 1
      {"\\S[5]abc", {1, 4, 7}},                // 1 * 5 div 2 = 2 frames between
      {"\\S[20]ab", {1, 12}},                  // 10 frames between
      {"\\S[99]ab", {1, 12}},                  // clamped to 20
      {"\\S[x]abcd", {1, 2}},                  // no number: speed 1
      {"ab\\.cd", {1, 2, 18}},                 // a quarter second
      {"ab\\|cd", {1, 2, 63}},                 // a full second
      {"\\S[3]a\\Zb", {1, 3, 6}},              // any other code waits speed - 1
      {"\\>abcdef\\<gh", {1, 2}},              // instant text until "\<"
      {"ab\\\\cd", {1, 2, 3}},                 // one backslash is printed
      {"a$Ab", {1, 2, 3}},                     // "$A" is one piece
      {"$$x", {1, 2}},
  };
  for (const Case& c : cases) {
    Open({c.text});
    EXPECT_EQ(RevealFrames(), c.frames) << c.text;
  }
}

TEST_F(MessageWindowTest, PenAdvance) {
  struct Case {
    const char* text;
    int pen;
  } cases[] = {{"abc", 18}, {"$Ab", 18}, {"$$", 6}, {"ab$$c", 24}, {"a\\_b", 15}, {"\\\\", 6}, {"\\C[2]x", 6}};
  for (const Case& c : cases) {
    // A wait code after the text keeps the pen on the line.
    Open({(std::string(c.text) + "\\.").c_str()});
    const int end = int(window.Lines[0].size()) - 2;
    for (int i = 0; i < 100 && window.CharIndex < end; ++i) Frame();
    EXPECT_EQ(window.PenX, c.pen) << c.text;
  }
}

TEST_F(MessageWindowTest, InstantPagesInTestPlayWithShift) {
  Open({"ab\\.cd\\|ef", "second line", "third"});
  IsTestPlay = 1;
  host.held = ibShift;
  Frame();
  EXPECT_TRUE(window.PageComplete());
  // Without test play, Shift does nothing.
  IsTestPlay = 0;
  Open({"abcdef"});
  Frame();
  EXPECT_FALSE(window.PageComplete());
}

TEST_F(MessageWindowTest, ColourCodes) {
  struct Case {
    const char* text;
    int colour;
  } cases[] = {{"\\C[2]x", 2}, {"\\c[19]x", 19}, {"\\C[20]x", 0}, {"\\C[-1]x", 0}, {"\\C[x]y", 0}, {"\\Cx", 0}};
  for (const Case& c : cases) {
    Open({c.text});
    Reveal();
    EXPECT_EQ(window.Colour, c.colour) << c.text;
  }
}

TEST_F(MessageWindowTest, UnterminatedCodesReadTheirNumberToTheEnd) {
  Open({"\\C[3x\\."});
  Reveal();
  EXPECT_EQ(window.Colour, 3);
  EXPECT_EQ(window.PenX, 0);  // nothing printed: the whole rest was the code
  Open({"\\S[7"});
  Reveal();
  EXPECT_EQ(window.Speed, 7);
}

TEST_F(MessageWindowTest, KeyWaitNoKeyCloseAndTheArrow) {
  Open({"ab\\!cd"});
  Frame();
  Frame();  // the key-wait code
  EXPECT_TRUE(window.KeyWait);
  EXPECT_EQ(window.FrameCounter, 0);
  for (int i = 0; i < 5; ++i) Frame();
  EXPECT_EQ(window.CharIndex, 4);  // held until a key
  host.board.Clear();
  window.Draw();
  const uint16_t arrow = host.board.ScanLine(160 + 80 - 8)[160 - 8 + 4];
  Frame(ibDecide);
  EXPECT_FALSE(window.KeyWait);
  Frame();
  EXPECT_TRUE(window.PageComplete());
  Frame();
  EXPECT_TRUE(window.IsOpenIdle());  // waits for a key once complete
  Frame(ibCancel);
  EXPECT_EQ(window.ClosingStage, 1);
  // The arrow blinks with the frame counter: shown for 20 frames, then not.
  Open({"x"});
  Reveal();
  window.FrameCounter = 20;
  host.board.Clear();
  window.Draw();
  EXPECT_NE(host.board.ScanLine(160 + 80 - 8)[160 - 8 + 4], arrow);

  Open({"x\\^"});
  Reveal();
  Frame();
  EXPECT_EQ(window.ClosingStage, 1);  // closed without a key
}

TEST_F(MessageWindowTest, PositionsAndAvoidingTheParty) {
  struct Case {
    int position;
    bool avoid;
    int partyY;
    int y;
  } cases[] = {
      {0, false, 200, 0},   {1, false, 200, 80},  {2, false, 10, 160}, {1, true, 120, 0},
      {1, true, 119, 160},  {2, true, 130, 160},  {0, true, 130, 0},   {0, true, 112, 160},
      {2, true, 152, 0},    {0, true, 152, 0},    {2, true, 151, 160}, {0, true, 113, 0},
  };
  for (const Case& c : cases) {
    window.Hide();
    GameSystem->MessagePosition = c.position;
    GameSystem->MessageAvoidsParty = c.avoid;
    GameParty->Y = 0;  // the party's screen y is 16 * Y - ScrollY / 16 + 16
    GameMap->ScrollY = (16 - c.partyY) * 16;
    window.BeginPage();
    EXPECT_EQ(window.Y, c.y) << c.position << " " << c.avoid << " " << c.partyY;
    EXPECT_EQ(window.Height, 80);
    EXPECT_EQ(window.OpeningStage, 1);  // animated
  }
  // A page that follows an open one opens without animation.
  window.BeginPage();
  EXPECT_EQ(window.OpeningStage, 8);
  // Outside the field: at the top, never animated.
  window.Hide();
  GameSystem->SceneNumber = 1;
  GameSystem->MessagePosition = 2;
  window.BeginPage();
  EXPECT_EQ(window.Y, 0);
  EXPECT_EQ(window.OpeningStage, 8);
}

TEST_F(MessageWindowTest, TransparentWindowShowsOnlyText) {
  GameSystem->MessageTransparent = 1;
  Open({"ab"});
  Frame();
  EXPECT_EQ(SetPixelsIn(window.BackgroundCopy, 0, 0, 320, 80), 0);
  EXPECT_GT(SetPixelsIn(window.FrameSurface, 0, 0, 320, 80), 0);  // the text only
  EXPECT_EQ(SetPixelsIn(window.FrameSurface, 0, 0, 8, 80), 0);     // no frame
}

TEST_F(MessageWindowTest, TextIsIndentedPastALeftFace) {
  GameSystem->FaceName = "Someone";
  GameSystem->FaceShown = 1;
  for (int right = 0; right <= 1; ++right) {
    GameSystem->FaceRight = right;
    skin::SetPalette(GameSystem->FaceSheet());
    Open({"ab"});
    Frame();
    const int start = right ? 8 : 88;
    EXPECT_EQ(SetPixelsIn(window.Contents, 0, 8, start, 26), 0) << right;
    EXPECT_GT(SetPixelsIn(window.Contents, start, 8, start + 12, 26), 0) << right;
    // The face is drawn where it belongs once open.
    GameSystem->FaceSheet().FillRect(Bounds(0, 0, 48, 48), 7);
    host.board.Clear();
    window.Draw();
    const int faceX = right ? 256 : 16;
    EXPECT_NE(host.board.ScanLine(160 + 16 + 10)[faceX + 10], host.board.ScanLine(160 + 16 + 10)[136]);
    EXPECT_EQ(host.board.ScanLine(160 + 16 + 10)[faceX + 10], host.board.ScanLine(160 + 16 + 40)[faceX + 40]);
  }
}

// The face is the cell of its index (4 a row) of the face picture, mirrored
// on request; a missing picture leaves an empty face.
TEST_F(MessageWindowTest, FaceSheetFromTheFacePicture) {
  TBitmap b = test::GreyPicture(192, 96);
  for (int y = 0; y < 96; ++y)
    for (int x = 0; x < 192; ++x) b.ScanLine(y)[x] = uint8_t(10 + x / 48 + 4 * (y / 48) + (x % 48 < 24 ? 0 : 100));
  test::WritePictureFile(Folder / "FaceSet" / "Faces.png", b);
  TGmxgSystem& sys = *GameSystem;
  sys.FaceName = "Faces";
  sys.FaceIndex = 5;
  sys.RefreshFace();
  EXPECT_EQ(sys.FaceSheet().ScanLine(0)[0], 15);
  EXPECT_EQ(sys.FaceSheet().ScanLine(47)[47], 115);
  sys.FaceFlipped = 1;
  sys.RefreshFace();
  EXPECT_EQ(sys.FaceSheet().ScanLine(0)[0], 115);
  sys.FaceName = "Missing";
  sys.RefreshFace();
  EXPECT_EQ(sys.FaceSheet().ScanLine(0)[0], 0);
}

// A face index from a file may name a row far below any picture: the
// message's face and a hero's are then empty, never another cell
// (2^30 + 1 is row 2^28, whose pixel row 48 x 2^28 wraps to 0 in 32 bits).
TEST_F(MessageWindowTest, AFaceIndexPastThePictureLeavesTheFaceEmpty) {
  test::WritePictureFile(Folder / "FaceSet" / "Faces.png", test::GreyPicture(192, 96, 9));
  SetHeroCount(1);
  GamePartyInfo->AddMember(1);
  TGmxgSystem& sys = *GameSystem;
  sys.FaceName = "Faces";
  const auto empty = [](const TNimbusSheet& face) {
    return face.Width() == 48 && face.Height() == 48 && std::count(face.Pixels(), face.Pixels() + 48 * 48, 0) == 48 * 48;
  };
  for (const int32_t index : {7, 8, (1 << 30) + 1, 178956972, INT32_MAX}) {
    const bool shown = index == 7;
    sys.FaceIndex = index;
    sys.RefreshFace();
    EXPECT_EQ(empty(sys.FaceSheet()), !shown) << index;
    GamePlayer->GetById(1).SetFace("Faces", index);
    GamePartyInfo->LoadFace(0);
    EXPECT_EQ(empty(*GamePartyInfo->GetFaceSheet(0)), !shown) << index;
  }
}

TEST_F(MessageWindowTest, LongLinesAreConsumedButNotDrawnPastTheEdge) {
  Open({(std::string(60, 'x') + "\\.").c_str()});
  for (int i = 0; i < 100 && window.CharIndex < 60; ++i) Frame();
  EXPECT_EQ(window.PenX, 360);
  EXPECT_EQ(SetPixelsIn(window.Contents, 314, 0, 320, 96), 0);
}

TEST_F(MessageWindowTest, Choices) {
  window.BeginPage();
  window.AddLine("Stay the night?");
  window.AddLine("It costs 50.");
  window.ResultTarget = Target();
  window.CancelValue = 0;
  window.AddChoice("Yes");
  window.AddChoice("No");
  EXPECT_EQ(window.TopMargin, 40);
  EXPECT_EQ(window.ItemCount, 2);
  EXPECT_EQ(window.Lines[2], "  Yes");
  while (window.OpeningStage != 8) window.Update();
  Reveal();
  Frame();
  EXPECT_TRUE(window.InputActive);
  Frame(ibCancel);  // cancel not allowed
  EXPECT_TRUE(window.IsOpenIdle());
  EXPECT_EQ(result, -1);
  Frame(0, ibDown);
  EXPECT_EQ(window.CursorIndex, 1);
  Frame(0, ibDown);
  EXPECT_EQ(window.CursorIndex, 0);  // all fit: wraps
  Frame(0, ibUp);
  host.ClearSounds();
  Frame(ibDecide);
  EXPECT_EQ(result, 1);
  EXPECT_EQ(host.Sounds(), (std::vector<int>{2}));
  EXPECT_EQ(window.ClosingStage, 1);
}

TEST_F(MessageWindowTest, ChoiceCancelBehavioursAndThePriceCheck) {
  struct Case {
    int cancelValue;
    bool priceCheck;
    int gold;
    uint32_t key;
    int result;
    int sound;
  } cases[] = {
      {3, false, 0, ibCancel, 2, 3},  {5, false, 0, ibCancel, 4, 3}, {1, false, 0, ibCancel, 0, 3},
      {0, true, 10, ibDecide, -1, 4}, {0, true, 50, ibDecide, 0, 2}, {0, false, 0, ibDecide, 0, 2},
  };
  for (const Case& c : cases) {
    result = -1;
    GamePartyInfo->Gold = c.gold;
    window.BeginPage();
    window.ResultTarget = Target();
    window.CancelValue = c.cancelValue;
    window.PriceCheck = c.priceCheck;
    window.Price = 50;
    window.AddChoice("A");
    window.AddChoice("B");
    while (window.OpeningStage != 8) window.Update();
    Reveal();
    Frame();
    host.ClearSounds();
    Frame(c.key);
    EXPECT_EQ(result, c.result) << c.cancelValue << " " << c.priceCheck;
    EXPECT_EQ(host.Sounds(), (std::vector<int>{c.sound})) << c.cancelValue << " " << c.priceCheck;
  }
}

TEST_F(MessageWindowTest, ChoicesMoveRightOfALeftFace) {
  GameSystem->FaceName = "Someone";
  GameSystem->FaceShown = 1;
  for (int right = 0; right <= 1; ++right) {
    GameSystem->FaceRight = right;
    window.BeginPage();
    window.ResultTarget = Target();
    window.AddChoice("A");
    while (window.OpeningStage != 8) window.Update();
    Reveal();
    EXPECT_EQ(window.LeftMargin, right ? 14 : 86);
    EXPECT_EQ(window.ItemWidth, 220);
  }
}

TEST_F(MessageWindowTest, AChoiceWithoutATargetIsAnAssertion) {
  window.BeginPage();
  window.AddChoice("A");
  while (window.OpeningStage != 8) window.Update();
  Reveal();
  Frame();
  try {
    Frame(ibDecide);
    FAIL();
  } catch (const Exception& e) {
    EXPECT_EQ(e.Message(), "Fallo al insertar");
  }
}

TEST_F(MessageWindowTest, NumberInput) {
  window.BeginPage();
  window.AddLine("The code?");
  window.NumberDigits = 3;
  window.NumberVariable = 5;
  while (window.OpeningStage != 8) window.Update();
  Reveal();
  Frame();
  ASSERT_TRUE(window.NumberInputRunning());
  EXPECT_EQ(window.Columns, 3);
  EXPECT_EQ(window.LeftMargin, 20);
  EXPECT_EQ(window.TopMargin, 24);
  struct Step {
    uint32_t repeat;
    int value;
    int cursor;
  } steps[] = {
      {ibUp, 100, 0},           {ibDown, 0, 0},    {ibDown, 900, 0},  {ibRight, 900, 1},
      {ibDown, 990, 1},         {ibUp, 900, 1},    {ibUp | ibDown, 910, 1},  // up stands
      {ibRight | ibUp, 911, 2}, {ibRight, 911, 2}, {ibLeft, 911, 1},
  };
  for (const Step& s : steps) {
    Frame(0, s.repeat);
    EXPECT_EQ(window.NumberValue, s.value) << s.repeat;
    EXPECT_EQ(window.CursorIndex, s.cursor) << s.repeat;
  }
  // The digits are drawn under the question.
  host.board.Clear();
  window.Draw();
  EXPECT_GT(SetPixelsIn(window.Contents, 20, 24, 56, 40), 0);
  Frame(ibDecide);
  EXPECT_EQ(GameSystem->GetVariable(5), 911);
  EXPECT_EQ(window.ClosingStage, 1);
}

// The digit count as the number input command gives it, through the
// interpreter to the window: 0 or fewer is no number input; up to 10 digits
// show, and a value past the largest int32 stops there.
TEST_F(MessageWindowTest, NumberInputDigitCounts) {
  Interpreting wired(window);
  TGmxgScripter& scripter = wired.scripter;
  const struct {
    int32_t count;
    int shown;
    int32_t nineFirst;  // the value with the first digit turned down to 9
  } cases[] = {
      {-1, 0, 0},       {0, 0, 0},         {1, 1, 9},          {7, 7, 9000000},          {8, 8, 90000000},
      {9, 9, 900000000}, {10, 10, 2147483647}, {11, 10, 2147483647}, {1000, 10, 2147483647},
  };
  for (const auto& c : cases) {
    window.Hide();
    GameSystem->SetVariable(1, -5);
    scripter.Start(0, BuildScript("0 10150 " + std::to_string(c.count) + " 1\n"));
    scripter.Update();
    while (window.OpeningStage != 8) window.Update();
    Frame();
    EXPECT_EQ(window.NumberInputRunning(), c.shown > 0) << c.count;
    if (c.shown == 0) {
      Frame(ibDecide);  // a plain page: a key closes it
      EXPECT_EQ(window.ClosingStage, 1) << c.count;
      EXPECT_EQ(GameSystem->GetVariable(1), -5) << c.count;
      scripter.Clear();
      continue;
    }
    EXPECT_EQ(window.Columns, c.shown) << c.count;
    EXPECT_EQ(window.ItemCount, c.shown) << c.count;
    Frame(0, ibDown);
    Frame(ibDecide);
    EXPECT_EQ(GameSystem->GetVariable(1), c.nineFirst) << c.count;
    scripter.Clear();
  }
}

// Digits stand 12 pixels apart and a cursor box is 14 wide: the box on a
// middle digit is as whole as on the last one.
TEST_F(MessageWindowTest, NumberInputCursorBoxIsWholeOnEveryDigit) {
  window.BeginPage();
  window.AddLine("Code?");
  window.NumberDigits = 3;
  while (window.OpeningStage != 8) window.Update();
  Reveal();
  Frame();
  ASSERT_TRUE(window.NumberInputRunning());
  auto boxAt = [&](int digit) {
    window.Draw();
    const TRect r = window.GetItemRect(digit);
    std::vector<uint16_t> pixels;
    for (int y = r.Top; y < r.Bottom; ++y)
      pixels.insert(pixels.end(), window.FrameSurface.ScanLine(y) + r.Left, window.FrameSurface.ScanLine(y) + r.Right);
    return pixels;
  };
  const std::vector<uint16_t> bare = boxAt(2);
  Frame(0, ibRight);
  ASSERT_EQ(window.CursorIndex, 1);
  const std::vector<uint16_t> middle = boxAt(1);
  Frame(0, ibRight);
  ASSERT_EQ(window.CursorIndex, 2);
  const std::vector<uint16_t> last = boxAt(2);
  EXPECT_NE(bare, last);  // the box is drawn at all
  EXPECT_EQ(middle, last);
}

TEST_F(MessageWindowTest, GoldWindowOnTheField) {
  GameSystem->MessagePosition = 0;
  Open({"\\$Gold?"});
  EXPECT_TRUE(window.GoldWindow.IsVisible());
  EXPECT_EQ(window.GoldWindow.Y, 208);
  window.Hide();
  EXPECT_FALSE(window.GoldWindow.IsVisible());
  GameSystem->MessagePosition = 2;
  Open({"x\\$y"});
  EXPECT_FALSE(window.GoldWindow.IsVisible());
  Reveal();
  EXPECT_TRUE(window.GoldWindow.IsVisible());
  EXPECT_EQ(window.GoldWindow.Y, 0);
  window.Close();
  EXPECT_EQ(window.GoldWindow.ClosingStage, 1);
  // Not outside the field.
  window.Hide();
  GameSystem->SceneNumber = 1;
  Open({"\\$x"});
  EXPECT_FALSE(window.GoldWindow.IsVisible());
}

TEST_F(MessageWindowTest, BattleUse) {
  GameSystem->SceneNumber = 2;
  window.Reset();
  EXPECT_EQ(window.Y, 0);
  EXPECT_EQ(window.Height, 32);
  EXPECT_TRUE(window.IsOpenIdle());
  window.AddLine("The slime attacks!");
  Reveal();
  window.Close();
  EXPECT_FALSE(window.IsVisible());  // hidden at once
}

TEST_F(MessageWindowTest, NothingIsDrawnOutsideTheWindow) {
  plat::SetCodePage(932);
  std::mt19937 random(7);
  const char* pieces[] = {"\\", "\\C[", "\\S[", "]", "$", "\x83", "\x81", "\x01", "",
                          "a",  "\\V[", "\\N[", "\\!", "\\^", "\\.", "\\|", "\\>", "99999999999"};
  GameSystem->MessagePosition = 1;
  for (int round = 0; round < 200; ++round) {
    window.Hide();
    window.BeginPage();
    for (int l = 0; l < 5; ++l) {
      std::string line;
      const int n = int(random() % 40);
      for (int i = 0; i < n; ++i) {
        const int k = int(random() % std::size(pieces));
        line += k == 8 ? std::string(1, '\0') : std::string(pieces[k]);
      }
      if (random() % 3 == 0) line += '\x83';  // a lead byte at the very end
      window.AddLine(line);
    }
    while (window.OpeningStage != 8) window.Update();
    IsTestPlay = 1;
    host.held = ibShift;
    for (int i = 0; i < 50 && !window.PageComplete(); ++i) Frame(ibDecide);
    window.GoldWindow.Hide();
    host.board.FillRect(Bounds(0, 0, 320, 240), 0x123456);
    const uint16_t marker = host.board.ScanLine(0)[0];
    window.Draw();
    ASSERT_EQ(window.Y, 80) << round;
    for (int y = 0; y < 240; ++y) {
      if (y >= 80 && y < 160) continue;
      for (int x = 0; x < 320; ++x) ASSERT_EQ(host.board.ScanLine(y)[x], marker) << x << "," << y;
    }
  }
}

// The map interpreter and the real window together: a question folded onto
// the message page, answered with the keys, runs its case; the pool's lines
// come four to a page, an empty line breaking the page.
TEST_F(MessageWindowTest, InterpreterAndWindowTogether) {
  Interpreting wired(window);
  TGmxMessagePool& pool = wired.pool;
  TGmxgScripter& scripter = wired.scripter;
  auto frame = [&](uint32_t pressed = 0, uint32_t repeat = 0) {
    Keys(pressed, repeat);
    window.Update();
    scripter.Update();
    Keys(0);
  };
  scripter.Start(0, BuildScript(R"(
    0 10110 : Which way?
    0 10140 2
    0 20140 0 : North
    1 10210 0 1 1 0
    0 20140 1 : South
    1 10210 0 2 2 0
    0 20141
    0 10110 : Bye.
  )"));
  frame();
  EXPECT_EQ(window.LineCount(), 3);
  EXPECT_EQ(window.ItemCount, 2);
  EXPECT_EQ(window.CancelValue, 2);
  for (int i = 0; i < 30 && !window.InputActive; ++i) frame();
  ASSERT_TRUE(window.InputActive);
  frame();
  frame(ibCancel);  // cancel gives the second option
  EXPECT_FALSE(GameSystem->GetSwitch(1));
  EXPECT_TRUE(GameSystem->GetSwitch(2));
  EXPECT_EQ(window.Lines.at(0), "Bye.");  // the next page replaces the closing one

  // The pool, once the interpreter is idle.
  window.Hide();
  scripter.Clear();
  for (const char* line : {"a", "b", "", "c", "d", "e", "f", "g"}) pool.Add(line);
  frame();
  EXPECT_EQ(window.Lines, (std::vector<std::string>{"a", "b"}));
  EXPECT_EQ(GameSystem->FaceShown, 0);
  // A key closes the page once it is shown; the next page follows in the same frame.
  auto next = [&] {
    for (int i = 0; i < 30 && !window.PageComplete(); ++i) frame();
    frame();
    frame(ibDecide);
  };
  next();
  EXPECT_EQ(window.Lines, (std::vector<std::string>{"c", "d", "e", "f"}));
  next();
  EXPECT_EQ(window.Lines, (std::vector<std::string>{"g"}));
  EXPECT_EQ(pool.Count(), 0);
}

TEST(MessagePoolTest, FirstInFirstOutWithPageBreaks) {
  TGmxMessagePool pool;
  pool.Add("Hero1 reaches level 2!");
  pool.Add("");
  pool.Add("Hero2 learns Fire.");
  EXPECT_EQ(pool.Count(), 3);
  EXPECT_EQ(pool.Pop(), "Hero1 reaches level 2!");
  EXPECT_EQ(pool.Pop(), "");
  EXPECT_EQ(pool.Pop(), "Hero2 learns Fire.");
  EXPECT_EQ(pool.Count(), 0);
  EXPECT_EQ(pool.Pop(), "");  // nothing left
  pool.Add("x");
  pool.Clear();
  EXPECT_EQ(pool.Count(), 0);
}

}  // namespace
