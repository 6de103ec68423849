/*
 * Tests for the message-window script commands: message text with continuation lines, choices,
 * number input, message options and faces, waits, key input and their command-table rows. Most
 * tests feed script text through the fixture's Run, or start the interpreter and execute one
 * command. They then read what the fake message screen, the game system or the interpreter
 * recorded. The fake screen's Visible flag stands for an open window, so a test clears it and
 * calls Update to let a waiting interpreter move on. Tests that reuse the fake across cases reset
 * it to a default-constructed value between them.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "media/MultiInput.h"
#include "script/ScriptCommands.h"
#include "tests/script/ScriptFixture.h"
#include "platform/Keys.h"
#include "tests/support/FakePlatform.h"

namespace {

class MessageCommandsTest : public ScriptFixture {
 protected:
  FakeMessageScreen& M() { return Screens.Messages; }
  // Dereferences whatever CurrentFrame returns, so tests call it only while the interpreter has a
  // frame.
  TGmxgScriptData& Top() { return *Scripter.CurrentFrame(); }
  // The message window closes, the interpreter runs on.
  void CloseWindow(int frames = 1) {
    // Visible must be cleared before updating, because the interpreter keeps waiting while the
    // page is shown.
    M().Visible = false;
    // Some steps need more than one frame after the close, as in TheChosenCase, which passes
    // three.
    for (int i = 0; i < frames; ++i) Scripter.Update();
  }
};

TEST_F(MessageCommandsTest, ShowMessageTakesItsContinuationLines) {
  Run(R"(
    0 10110 : First
    0 20110 : Second
    0 20110 : Third
    0 10210 0 1 1 0
  )");
  // The three text lines land on one page because each 20110 continues the 10110 before it.
  EXPECT_EQ(M().Lines, (std::vector<std::string>{"First", "Second", "Third"}));
  EXPECT_EQ(M().Pages, 1);
  EXPECT_EQ(GameSystem->FaceShown, 1);
  EXPECT_EQ(Scripter.WaitingForMessage, 1);
  // Pc is 3, the switch line, because the three message lines were taken as a single step.
  EXPECT_EQ(Top().Pc, 3);
  EXPECT_FALSE(Sw(1));  // waits while the page is shown
  CloseWindow();
  EXPECT_TRUE(Sw(1));
}

// The cases show the fitting rule: message lines plus options must not exceed four. 2 + 2 = 4
// folds, 2 + 3 = 5 and 4 + 1 = 5 do not, and 3 + 1 with a cancel case still folds.
TEST_F(MessageCommandsTest, ChoicesFoldOntoTheMessagePageWhenTheyFit) {
  struct Case {
    int lines;
    int options;
    int cancel;  // cancel behaviour; 5 adds a separate cancel case
    bool folded;
  } cases[] = {
      {2, 2, 0, true}, {2, 3, 0, false}, {1, 3, 0, true}, {3, 2, 0, false},
      {3, 1, 5, true},  // the cancel case is not counted
      {2, 2, 5, true}, {4, 1, 0, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.lines) + " lines, " + std::to_string(c.options) + " options, cancel " +
                 std::to_string(c.cancel));
    // Builds a choice block: each option is a 20140 with its index and text, followed by a level-1
    // body; the cancel case is 20140 4 without text, and 20141 closes the block.
    std::string script = "0 10110 : L0\n";
    for (int i = 1; i < c.lines; ++i) script += "0 20110 : L" + std::to_string(i) + "\n";
    script += "0 10140 " + std::to_string(c.cancel) + "\n";
    for (int i = 0; i < c.options; ++i) script += "0 20140 " + std::to_string(i) + " : O" + std::to_string(i) + "\n1 10210 0 9 9 0\n";
    if (c.cancel == 5) script += "0 20140 4\n1 10210 0 8 8 0\n";
    script += "0 20141\n";
    Run(script);
    EXPECT_EQ(M().Pages, 1);
    EXPECT_EQ(M().Choices.size(), c.folded ? size_t(c.options) : 0u);
    // An unfolded choice page holds exactly one line per option.
    if (!c.folded) {
      // The choices come on a page of their own once the message closes.
      CloseWindow();
      EXPECT_EQ(M().Pages, 2);
      EXPECT_EQ(M().Lines.size(), size_t(c.options));
      EXPECT_EQ(M().Choices.size(), size_t(c.options));
    }
    EXPECT_EQ(M().CancelValue, c.cancel);
    EXPECT_EQ(M().Choices.front(), "O0");
    // Clears the fake so the next case starts with no pages, lines or choices.
    M() = FakeMessageScreen{};
  }
}

// Answer 0 runs the "Yes" case, 1 the "No" case, and 4 the cancel case that 10140 5 added; each
// case sets its own switch.
TEST_F(MessageCommandsTest, TheChosenCaseRuns) {
  struct Case {
    int answer;
    int switchOn;
  } cases[] = {{0, 1}, {1, 2}, {4, 3}};
  for (const Case& c : cases) {
    // Switches are cleared first so that only the branch from this answer can be seen.
    for (int s = 1; s <= 3; ++s) GameSystem->SetSwitch(s, false);
    Run(R"(
      0 10140 5
      0 20140 0 : Yes
      1 10210 0 1 1 0
      0 20140 1 : No
      1 10210 0 2 2 0
      0 20140 4
      1 10210 0 3 3 0
      0 20141
    )");
    EXPECT_EQ(M().Choices, (std::vector<std::string>{"Yes", "No"}));
    EXPECT_EQ(Scripter.WaitingForMessage, 1);
    // Writing succeeds while the interpreter and frame that showed the choice still exist.
    EXPECT_TRUE(M().Result.Write(uint8_t(c.answer)));
    CloseWindow(3);
    for (int s = 1; s <= 3; ++s) EXPECT_EQ(Sw(s), s == c.switchOn) << c.answer << " " << s;
  }
}

// A result handle stays bound to one interpreter and one frame. A new frame with the same Id does
// not count, and neither does an interpreter that has been destroyed.
TEST_F(MessageCommandsTest, ResultHandleChecksInterpreterAndFrame) {
  Run("0 10140 0\n0 20140 0 : A\n0 20141\n");
  const TGmxgResultHandle handle = M().Result;
  EXPECT_TRUE(handle.Write(0));
  // The frame ends and another takes its place with the same number.
  Scripter.Start(0, BuildScript("0 10110 : x\n"));
  EXPECT_EQ(Top().Id, 1);
  Top().Branch(0) = 77;
  // The write is refused and leaves the new frame's branch value of 77 untouched.
  EXPECT_FALSE(handle.Write(1));
  EXPECT_EQ(Top().Branch(0), 77);
  // A parallel interpreter that is gone.
  TGmxgResultHandle orphan;
  // A visible, fully shown window makes a choice command wait, as
  // ChoicesAndNumbersJoinAClosingPage shows, so it is hidden to let the parallel interpreter show
  // its choice.
  M().Visible = false;
  {
    TGmxgRegularScripter parallel;
    parallel.Start(0, BuildScript("0 10140 0\n0 20140 0 : A\n0 20141\n"));
    parallel.Run();
    orphan = M().Result;
    EXPECT_TRUE(orphan.Write(0));
  }
  // The parallel interpreter left scope, so its handle can no longer write.
  EXPECT_FALSE(orphan.Write(0));
  EXPECT_FALSE(TGmxgResultHandle().Write(0));
}

// Number input shares the message page only when one line is left, so four message lines push it
// onto a second page. The digit count is passed through unchanged, including 0, 10 and -5.
TEST_F(MessageCommandsTest, NumberInputOnThePageOrItsOwn) {
  struct Case {
    const char* script;
    int pages;
    int digits;
  } cases[] = {
      {"0 10110 : Code?\n0 10150 4 7\n", 1, 4},
      {"0 10110 : a\n0 20110 : b\n0 20110 : c\n0 20110 : d\n0 10150 4 7\n", 2, 4},
      {"0 10150 0 7\n", 1, 0},  // the count as it stands: the window knows what it shows
      {"0 10150 10 7\n", 1, 10},
      {"0 10150 -5 7\n", 1, -5},
  };
  for (const Case& c : cases) {
    M() = FakeMessageScreen{};
    Run(c.script);
    if (c.pages == 2) CloseWindow();
    EXPECT_EQ(M().Pages, c.pages) << c.script;
    EXPECT_EQ(M().Digits, c.digits) << c.script;
    EXPECT_EQ(M().NumberVariable, 7) << c.script;
    EXPECT_EQ(Scripter.WaitingForMessage, 1) << c.script;
  }
}

TEST_F(MessageCommandsTest, ChoicesAndNumbersJoinAClosingPage) {
  // A page closing: the choice begins a new one; fully shown: the step waits.
  M().Visible = true;
  M().Closing = 3;
  M().ClosingMessagePage = true;
  Run("0 10140 0\n0 20140 0 : A\n0 20141\n");
  EXPECT_EQ(M().Pages, 1);
  M() = FakeMessageScreen{};
  // Visible without a closing page: the number command waits, so nothing is added.
  M().Visible = true;
  Run("0 10150 2 1\n");
  EXPECT_EQ(M().Pages, 0);
  EXPECT_EQ(M().Digits, 0);
}

TEST_F(MessageCommandsTest, MessageOptionsAndFace) {
  // 10120 sets transparency, position, avoiding the party and whether events move; 10130 sets face
  // index, right side and flip, with the name as text.
  Run("0 10120 1 1 0 1\n0 10130 2 1 1 : Keeper\n");
  EXPECT_EQ(GameSystem->MessageTransparent, 1);
  EXPECT_EQ(GameSystem->MessagePosition, 1);
  EXPECT_EQ(GameSystem->MessageAvoidsParty, 0);
  EXPECT_EQ(GameSystem->EventsMoveDuringMessages, 1);
  EXPECT_EQ(GameSystem->FaceName, "Keeper");
  EXPECT_EQ(GameSystem->FaceIndex, 2);
  EXPECT_EQ(GameSystem->FaceRight, 1);
  EXPECT_EQ(GameSystem->FaceFlipped, 1);
  // Position 9 is out of range and comes out as 2; face index -4 comes out as 0, and an empty text
  // clears the face name.
  Run("0 10120 0 9 1 0\n0 10130 -4 0 0 :\n");
  EXPECT_EQ(GameSystem->MessagePosition, 2);  // clamped
  EXPECT_EQ(GameSystem->FaceIndex, 0);
  EXPECT_EQ(GameSystem->FaceName, "");
}

// Wait counts tenths of a second at six frames each, so 5 gives 30. Zero and negative counts still
// wait one frame, and a count too large to multiply stays at the int maximum. A second parameter
// of 1 waits for a key instead of frames.
TEST_F(MessageCommandsTest, WaitInTenthsOrForAKey) {
  struct Case {
    const char* line;
    int frames;
    bool anyKey;
  } cases[] = {
      {"0 11410 0", 1, false}, {"0 11410 5", 30, false}, {"0 11410 5 0", 30, false},
      {"0 11410 5 1", 0, true}, {"0 11410 -3", 1, false}, {"0 11410 2147483647", 2147483647, false},
  };
  for (const Case& c : cases) {
    Scripter.Start(0, BuildScript(c.line));
    Scripter.ExecuteCommand();
    EXPECT_EQ(Scripter.WaitFrames, c.frames) << c.line;
    EXPECT_EQ(Scripter.WaitingForAnyKey, c.anyKey) << c.line;
  }
}

TEST_F(MessageCommandsTest, WaitZeroPausesOneFrame) {
  Run("0 11410 0\n0 10210 0 1 1 0\n");
  EXPECT_FALSE(Sw(1));
  Scripter.Update();
  EXPECT_TRUE(Sw(1));
}

// 11610 reads its key masks by parameter count. With nine or fewer parameters p2 is the direction
// group. With ten or fourteen, p2 is ignored and the last five are shift, down, left, right and
// up; if all four directions are set, they collapse into the direction group.
TEST_F(MessageCommandsTest, KeyInputLayoutsByParameterCount) {
  struct Masks {
    int direction, decision, cancel, digits, operators, timeVariable, measuring, shift, down, left, right, up;
    bool operator==(const Masks&) const = default;
  };
  // Gathers every mask into one struct so each case is a single comparison.
  auto masks = [&] {
    const TGmxgBaseScripter& s = Scripter;
    return Masks{s.DirectionKeys, s.DecisionKey, s.CancelKey, s.DigitKeys, s.OperatorKeys, s.TimeVariable,
                 s.MeasuringTime, s.ShiftKey,     s.DownKey,     s.LeftKey,  s.RightKey,     s.UpKey};
  };
  struct Case {
    const char* line;
    Masks expected;
  } cases[] = {
      {"0 11610 3 0 1 1 1", {1, 1, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0}},
      {"0 11610 3 0 1 0 1 1 1 9 1", {1, 0, 1, 1, 1, 9, 1, 0, 0, 0, 0, 0}},
      {"0 11610 3 0 1 0 0 1", {1, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0}},
      {"0 11610 3 0 1 0 0 1 0 1 0 1", {0, 0, 0, 0, 0, 0, 0, 1, 0, 1, 0, 1}},       // 10: shift and the four
      {"0 11610 3 0 1 0 0 1 1 1 1 1", {1, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0}},       // all four: the group
      {"0 11610 3 0 1 1 0 1 0 4 1 0 1 0 0 1", {0, 1, 0, 1, 0, 4, 1, 0, 1, 0, 0, 1}},  // 14
      {"0 11610 3 0 0 0 0 0 0 0 0 0 1 1 1 1", {1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}},
  };
  for (const Case& c : cases) {
    Scripter.Clear();
    // Set after Clear so each case checks that the command resets masks it does not enable.
    Scripter.ShiftKey = Scripter.UpKey = 1;  // left over from an earlier command
    Scripter.Start(0, BuildScript(c.line));
    Scripter.ExecuteCommand();
    EXPECT_EQ(masks(), c.expected) << c.line;
    EXPECT_EQ(Scripter.KeyInputVariable, 3) << c.line;
  }
}

// Without waiting, the command writes the code of a held key at once. Up gives 4, return with
// escape gives 6 when cancel is enabled and 5 when only decision is, and '7' with digits enabled
// gives 17.
TEST_F(MessageCommandsTest, KeyInputWithoutWaitingWritesTheHeldKey) {
  test::FakePlatform platform;
  MainInput = std::make_unique<TMultiInput>(platform);
  struct Case {
    const char* line;
    std::vector<int> keys;
    int code;
  } cases[] = {
      {"0 11610 3 0 1 1 1", {}, 0},                                      // nothing held
      {"0 11610 3 0 1 1 1", {plat::VK_UP}, 4},                          // from the direction
      {"0 11610 3 0 1 1 1", {plat::VK_RETURN, plat::VK_ESCAPE}, 6},     // the last enabled group wins
      {"0 11610 3 0 0 1 0", {plat::VK_RETURN, plat::VK_ESCAPE}, 5},
      {"0 11610 3 0 0 0 0 1 1 0 0", {'7'}, 17},
      {"0 11610 3 0 0 1 0 0 0 0 0 1 0 0 0 1", {plat::VK_SHIFT, plat::VK_UP, plat::VK_RETURN}, 4},  // up at once
  };
  for (const Case& c : cases) {
    platform.ReleaseAllKeys();
    for (int vk : c.keys) platform.SetKey(vk, true);
    // The timers fire before MainInput->Update so that the held keys reach the input state the
    // command reads.
    platform.FireTimers();
    platform.FireTimers();
    MainInput->Update();
    // Set to -1 so that a written 0 can be told apart from no write.
    GameSystem->SetVariable(3, -1);
    const int refreshes = Refreshes();
    Scripter.Start(0, BuildScript(c.line));
    Scripter.ExecuteCommand();
    EXPECT_EQ(Var(3), c.code) << c.line;
    EXPECT_EQ(Scripter.WaitingForKeyInput, 0);
    // The command causes exactly one refresh, as counted by the fixture.
    EXPECT_EQ(Refreshes(), refreshes + 1);
  }
  // Waiting: a key pressed after the command; of up and right, up.
  platform.ReleaseAllKeys();
  Run("0 11610 3 1 1 1 1\n");
  EXPECT_EQ(Scripter.WaitingForKeyInput, 1);
  platform.SetKey(plat::VK_UP, true);
  platform.SetKey(plat::VK_RIGHT, true);
  platform.FireTimers();
  MainInput->Update();
  Scripter.Update();
  EXPECT_EQ(Var(3), 4);
  EXPECT_EQ(Scripter.WaitingForKeyInput, 0);
  // MainInput refers to the local platform, so it is dropped before that platform goes out of
  // scope.
  MainInput.reset();
}

// A waiting key input with time measuring on restarts the frame count, so the 40 frames set
// beforehand are gone.
TEST_F(MessageCommandsTest, KeyInputWaitingStartsTheClock) {
  Scripter.ElapsedFrames = 40;
  Run("0 11610 3 1 1 1 1 0 0 5 1\n");
  EXPECT_EQ(Scripter.WaitingForKeyInput, 1);
  EXPECT_EQ(Scripter.MeasuringTime, 1);
  EXPECT_LE(Scripter.ElapsedFrames, 1);
}

TEST_F(MessageCommandsTest, TableRows) {
  // Message commands wait for the message window before running; wait, key input and the
  // choice-case row do not.
  const std::pair<int32_t, PreWait> rows[] = {
      {10110, PreWait::Message}, {10120, PreWait::Message}, {10130, PreWait::Message},
      {10140, PreWait::Message}, {10150, PreWait::Message}, {11410, PreWait::None},
      {11610, PreWait::None},    {20140, PreWait::None},
  };
  for (auto [code, wait] : rows) {
    const ScriptCommand* row = ScriptCommands().Find(code);
    ASSERT_NE(row, nullptr) << code;
    EXPECT_EQ(row->preWait, wait) << code;
  }
  // 20110 has no row of its own; its lines are taken by the 10110 that precedes them.
  EXPECT_EQ(ScriptCommands().Find(20110), nullptr);
  EXPECT_TRUE(ScriptCommands().Duplicates().empty());
}

}  // namespace
