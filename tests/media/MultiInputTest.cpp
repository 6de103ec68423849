#include "media/MultiInput.h"

#include <gtest/gtest.h>

#include <initializer_list>
#include <vector>

#include "platform/Keys.h"
#include "platform/SysUtils.h"
#include "tests/support/FakePlatform.h"

using namespace plat;

namespace {

class MultiInputTest : public ::testing::Test {
 protected:
  void Poll() { Fake.FireTimers(); }
  // One frame: two polls of the timer, then the snapshot.
  TInputSnapshot Frame() {
    Poll();
    Poll();
    return Input.Update();
  }
  void Hold(std::initializer_list<int> keys) {
    Fake.ReleaseAllKeys();
    for (int vk : keys) Fake.SetKey(vk, true);
  }

  test::FakePlatform Fake;
  TMultiInput Input{Fake};
};

TEST_F(MultiInputTest, HeldButtonRepeatsOnPressFrameThenEveryIntervalFrom24) {
  Fake.SetKey(VK_RETURN, true);
  std::vector<int> repeats, presses;
  for (int update = 1; update <= 40; ++update) {
    Frame();
    EXPECT_EQ(Input.Held, ibDecide) << update;
    if (Input.Repeat) {
      EXPECT_EQ(Input.Repeat, ibDecide);
      repeats.push_back(update);
    }
    if (Input.Pressed) presses.push_back(update);
  }
  EXPECT_EQ(repeats, (std::vector<int>{1, 24, 28, 32, 36, 40}));
  EXPECT_EQ(presses, (std::vector<int>{1}));

  // Released: no more repeats, even when held again without a new press.
  Fake.SetKey(VK_RETURN, false);
  Frame();
  EXPECT_EQ(Input.Repeat, 0u);
  EXPECT_EQ(Input.Held, 0u);
  // A new press restarts the count.
  Fake.SetKey(VK_RETURN, true);
  Frame();
  EXPECT_EQ(Input.Repeat, ibDecide);
  EXPECT_EQ(Input.Pressed, ibDecide);
  Frame();
  EXPECT_EQ(Input.Repeat, 0u);
}

TEST_F(MultiInputTest, TwoPressesInOneFrameRepeatTheHigherButton) {
  struct Case {
    int a, b;
    uint32_t repeat;
  };
  for (const Case& c : {Case{'Z', 'X', ibCancel}, Case{VK_LEFT, VK_RIGHT, ibRight}, Case{VK_DOWN, VK_UP, ibUp}}) {
    Hold({});
    Frame();
    Frame();
    Fake.SetKey(c.a, true);
    Poll();
    Fake.SetKey(c.b, true);
    Poll();
    Input.Update();
    EXPECT_EQ(Input.Repeat, c.repeat) << c.a << "," << c.b;
    // The higher one keeps repeating while both stay held.
    for (int update = 2; update <= 24; ++update) Frame();
    EXPECT_EQ(Input.Repeat, c.repeat);
  }
  // A newer press of a lower button takes the repeat over.
  Hold({'X'});
  Frame();
  Fake.SetKey('Z', true);
  Frame();
  EXPECT_EQ(Input.Pressed, ibDecide);
  EXPECT_EQ(Input.Repeat, ibDecide);
}

TEST_F(MultiInputTest, TapShorterThanThePollIsNotLost) {
  Fake.TapKey(VK_SPACE);
  Frame();
  EXPECT_EQ(Input.Pressed, ibDecide);
  EXPECT_EQ(Input.Held, 0u);
  EXPECT_EQ(Input.Repeat, 0u);  // released before the snapshot
  Frame();
  EXPECT_EQ(Input.Pressed, 0u);

  // A tap between two polls of a frame, with a held key beside it.
  Fake.SetKey(VK_LEFT, true);
  Poll();
  Fake.TapKey(VK_ESCAPE);
  Poll();
  Input.Update();
  EXPECT_EQ(Input.Pressed, ibLeft | ibCancel);
  EXPECT_EQ(Input.Held, ibLeft);

  // Released and pressed again between polls: a second press.
  Frame();
  Fake.SetKey(VK_LEFT, false);
  Fake.SetKey(VK_LEFT, true);
  Frame();
  EXPECT_EQ(Input.Pressed, ibLeft);
}

TEST_F(MultiInputTest, KeyInTwoButtonsSetsBoth) {
  Fake.TapKey(VK_NUMPAD0);
  Frame();
  EXPECT_EQ(Input.Pressed, ibCancel | ibDigit0);
  Hold({'7', VK_NUMPAD3, VK_ADD, VK_DECIMAL, 'J', 'H', 'L', 'K'});
  Frame();
  EXPECT_EQ(Input.Held, ibDigit0 << 7 | ibDigit0 << 3 | ibAdd | ibDecimal | ibDown | ibLeft | ibRight | ibUp);
}

TEST_F(MultiInputTest, DirectionFollowsTheAxisThatJoinedLast) {
  struct Step {
    std::vector<int> keys;
    int direction;
  };
  const std::vector<Step> steps = {
      {{}, 0},
      {{VK_LEFT}, 4},
      {{VK_LEFT, VK_UP}, 8},  // up joined later
      {{VK_LEFT}, 4},
      {{VK_LEFT, VK_RIGHT}, 0},  // opposite keys cancel
      {{VK_DOWN}, 2},
      {{VK_DOWN, VK_RIGHT}, 6},  // right joined later
      {{VK_RIGHT}, 6},
      {{VK_RIGHT, VK_UP}, 8},
      {{VK_UP}, 8},
      {{VK_UP, VK_DOWN, VK_LEFT}, 4},  // vertical cancels out
      {{VK_UP, VK_LEFT}, 8},           // up joins the lone left
      {{VK_UP, VK_DOWN}, 0},
      {{VK_UP, VK_DOWN, VK_LEFT, VK_RIGHT}, 0},
      {{VK_NUMPAD2}, 2},
  };
  int index = 0;
  for (const Step& step : steps) {
    Fake.ReleaseAllKeys();
    for (int vk : step.keys) Fake.SetKey(vk, true);
    const TInputSnapshot taken = Frame();
    EXPECT_EQ(taken.Direction, step.direction) << "step " << index;
    const TInputSnapshot read = Input.Snapshot();  // what world and scenes read later in the frame
    EXPECT_EQ(read.Direction, taken.Direction) << "step " << index;
    EXPECT_EQ(read.Held, taken.Held) << "step " << index;
    ++index;
  }
}

TEST_F(MultiInputTest, AltHidesMappedKeysButNotMouseShiftCtrl) {
  Hold({VK_MENU, VK_RETURN, VK_LEFT, VK_LBUTTON, VK_RBUTTON, VK_SHIFT, VK_CONTROL});
  Frame();
  EXPECT_EQ(Input.Held, ibMouseLeft | ibMouseRight | ibShift | ibCtrl);
  EXPECT_EQ(Input.Pressed, ibMouseLeft | ibMouseRight | ibShift | ibCtrl);
  EXPECT_EQ(Input.Direction, 0);

  // Alt+Enter tapped and Alt released: the tap does not surface later.
  Hold({VK_MENU});
  Frame();
  Fake.TapKey(VK_RETURN);
  Frame();
  Hold({});
  Frame();
  EXPECT_EQ(Input.Pressed, 0u);
  EXPECT_EQ(Input.Held, 0u);

  // A key still held when Alt goes up counts from then on.
  Hold({VK_MENU, 'Z'});
  Frame();
  Hold({'Z'});
  Frame();
  EXPECT_EQ(Input.Held, ibDecide);
  EXPECT_EQ(Input.Pressed, ibDecide);
}

TEST_F(MultiInputTest, FlushDropsEarlierPresses) {
  Fake.SetKey('X', true);
  Poll();
  Input.Flush();
  EXPECT_EQ(Input.Pressed, 0u);
  EXPECT_EQ(Input.Repeat, 0u);
  EXPECT_EQ(Input.Held, ibCancel);
  // Held on, the button still repeats on the count of its press.
  for (int update = 3; update < 24; ++update) {
    Frame();
    EXPECT_EQ(Input.Repeat, 0u);
  }
  Frame();
  EXPECT_EQ(Input.Repeat, ibCancel);
}

TEST_F(MultiInputTest, InactiveWindowEmptiesEverything) {
  Hold({VK_LEFT, 'Z'});
  Poll();
  Fake.IsActive = false;
  Poll();
  EXPECT_EQ(Input.State, 0u);
  EXPECT_EQ(Input.Latch, 0u);
  Input.Update();
  EXPECT_EQ(Input.Held, 0u);
  EXPECT_EQ(Input.Pressed, 0u);
  EXPECT_EQ(Input.Repeat, 0u);
  EXPECT_EQ(Input.Direction, 0);

  // The snapshot taken while active is emptied by the next inactive poll.
  Fake.IsActive = true;
  Frame();
  EXPECT_EQ(Input.Held, ibLeft | ibDecide);
  EXPECT_EQ(Input.Direction, 4);
  Fake.IsActive = false;
  Poll();
  EXPECT_EQ(Input.Held, 0u);
  EXPECT_EQ(Input.Pressed, 0u);
  EXPECT_EQ(Input.Repeat, 0u);
  EXPECT_EQ(Input.Direction, 4);  // until the next Update
  Input.Update();
  EXPECT_EQ(Input.Direction, 0);
}

TEST(MultiInputJoystick, ThresholdsFromTheCapsAndButtons) {
  test::FakePlatform fake;
  fake.Joysticks = 1;
  fake.JoyCaps = {0, 65535, 1000, 3000};
  TMultiInput input(fake);
  EXPECT_FALSE(input.NoJoystick);
  // x: centre 32767, dead 32767 * 25 / 100 = 8191.  y: centre 2000, dead 250.
  EXPECT_EQ(input.JoyXLow, 24576u);
  EXPECT_EQ(input.JoyXHigh, 40958u);
  EXPECT_EQ(input.JoyYLow, 1750u);
  EXPECT_EQ(input.JoyYHigh, 2250u);

  struct Case {
    uint32_t x, y, buttons;
    uint32_t held;
  };
  const Case cases[] = {
      {32767, 2000, 0, 0},
      {24576, 1750, 0, 0},  // on the thresholds: not beyond
      {40958, 2250, 0, 0},
      {24575, 2000, 0, ibLeft},
      {40959, 2000, 0, ibRight},
      {32767, 1749, 0, ibUp},
      {32767, 2251, 0, ibDown},
      {0, 3000, 0, ibLeft | ibDown},
      {32767, 2000, 1, ibDecide},
      {32767, 2000, 2, ibCancel},
      {32767, 2000, 4, ibDecide},
      {32767, 2000, 8, ibShift},
      {32767, 2000, 16, ibShift},
      {32767, 2000, 32, ibShift},
      {32767, 2000, 64, 0},
  };
  for (const Case& c : cases) {
    fake.JoyPos = {c.x, c.y, c.buttons};
    fake.FireTimers();
    input.Update();
    EXPECT_EQ(input.Held, c.held) << c.x << "," << c.y << "," << c.buttons;
  }
  // Alt does not hide the joystick.
  fake.JoyPos = {0, 2000, 1};
  fake.SetKey(VK_MENU, true);
  fake.FireTimers();
  input.Update();
  EXPECT_EQ(input.Held, ibLeft | ibDecide);
  // A failing read skips the joystick for that poll only.
  fake.JoystickPosOk = false;
  fake.FireTimers();
  input.Update();
  EXPECT_EQ(input.Held, 0u);
  fake.JoystickPosOk = true;
  fake.FireTimers();
  input.Update();
  EXPECT_EQ(input.Held, ibLeft | ibDecide);
}

TEST(MultiInputJoystick, IgnoredWhenMissingOrSilent) {
  struct Case {
    int count;
    bool capsOk, posOk;
    uint32_t xMin, xMax;
  };
  for (const Case& c : {Case{0, true, true, 0, 65535}, Case{1, true, false, 0, 65535},
                        Case{1, false, true, 0, 65535}, Case{1, true, true, 65535, 0}}) {
    test::FakePlatform fake;
    fake.Joysticks = c.count;
    fake.JoystickCapsOk = c.capsOk;
    fake.JoystickPosOk = c.posOk;
    fake.JoyCaps.XMin = c.xMin;
    fake.JoyCaps.XMax = c.xMax;
    TMultiInput input(fake);
    EXPECT_TRUE(input.NoJoystick);
    // Later answers are not looked at.
    fake.JoystickCapsOk = fake.JoystickPosOk = true;
    fake.Joysticks = 1;
    fake.JoyPos = {0, 0, 1};
    fake.FireTimers();
    input.Update();
    EXPECT_EQ(input.Held, 0u);
  }
}

TEST(MultiInputTimer, PollsEvery10msAndStopsWithTheObject) {
  test::FakePlatform fake;
  {
    TMultiInput input(fake);
    ASSERT_EQ(fake.PeriodicTimers.size(), 1u);
    EXPECT_EQ(fake.PeriodicTimers.begin()->second.PeriodMs, 10u);
  }
  EXPECT_TRUE(fake.PeriodicTimers.empty());

  fake.FailTimers = true;
  EXPECT_THROW(TMultiInput{fake}, EOutOfResources);
}

TEST(MultiInputKeyMap, ResetRestoresTheDefaults) {
  test::FakePlatform fake;
  TMultiInput input(fake);
  EXPECT_EQ(input.KeyMap[4], (std::array<int32_t, 8>{VK_SPACE, VK_RETURN, 0, 'Z', 0, 0, 0, 0}));
  EXPECT_EQ(input.KeyMap[5], (std::array<int32_t, 8>{VK_ESCAPE, VK_NUMPAD0, VK_INSERT, 'X', 'C', 'V', 'B', 'N'}));
  input.KeyMap[4][4] = 'Q';
  input.ResetKeyMap();
  EXPECT_EQ(input.KeyMap[4][4], 0);
  EXPECT_EQ(input.KeyMap[19], (std::array<int32_t, 8>{VK_NUMPAD9, '9', 0, 0, 0, 0, 0, 0}));
  EXPECT_EQ(input.KeyMap[6], (std::array<int32_t, 8>{}));
}

}  // namespace

TEST_F(MultiInputTest, KeysOutsideTheButtonsAreTheirStateAtTheSnapshot) {
  struct {
    int vk;
    bool TInputSnapshot::*flag;
  } keys[] = {{VK_F9, &TInputSnapshot::F9}, {VK_F10, &TInputSnapshot::F10}, {VK_F12, &TInputSnapshot::F12}};
  for (auto k : keys) {
    Hold({k.vk});
    Poll();
    // The poll reads only mapped keys: the flag waits for the snapshot.
    EXPECT_FALSE(Input.Snapshot().*k.flag) << k.vk;
    const TInputSnapshot in = Input.Update();
    EXPECT_TRUE(in.*k.flag) << k.vk;
    EXPECT_TRUE(Input.Snapshot().*k.flag) << k.vk;
    EXPECT_EQ(int(in.F9) + in.F10 + in.F12, 1) << k.vk;
    EXPECT_EQ(in.Held, 0u) << k.vk;
    Hold({});
    EXPECT_TRUE(Input.Snapshot().*k.flag) << "until the next snapshot";
    EXPECT_FALSE(Input.Update().*k.flag) << k.vk;
  }
}

// The reset's wait for F12 leaves a press made meanwhile to the next frame,
// its repeat count not started.
TEST_F(MultiInputTest, UpdatingTheOutsideKeysLeavesTheButtonsAlone) {
  Hold({VK_F12, 'Z'});
  Poll();
  for (int frame = 0; frame < 30; ++frame) EXPECT_TRUE(Input.UpdateOutsideKeys().F12);
  EXPECT_EQ(Input.Snapshot().Pressed, 0u);
  Hold({'Z'});
  EXPECT_FALSE(Input.UpdateOutsideKeys().F12);
  const TInputSnapshot in = Frame();
  EXPECT_EQ(in.Pressed, ibDecide);
  EXPECT_EQ(in.Repeat, ibDecide);
  for (int frame = 2; frame < 24; ++frame) EXPECT_EQ(Frame().Repeat, 0u) << frame;
  EXPECT_EQ(Frame().Repeat, ibDecide);
}

TEST_F(MultiInputTest, TakeInputSnapshotUpdatesTheProgramsInput) {
  EXPECT_EQ(TakeInputSnapshot().Held, 0u);  // no input object: empty
  MainInput = std::make_unique<TMultiInput>(Fake);
  Fake.SetKey('Z', true);
  Fake.SetKey(VK_F12, true);
  Fake.FireTimers();
  const TInputSnapshot in = TakeInputSnapshot();
  EXPECT_EQ(in.Pressed, ibDecide);
  EXPECT_TRUE(in.F12);
  EXPECT_EQ(CurrentInput().Pressed, ibDecide);
  EXPECT_EQ(TakeInputSnapshot().Pressed, 0u);  // the press went to the first
  MainInput.reset();
}
