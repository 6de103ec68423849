// The demo's events played by the real program: the lever, the gate, the
// message between them.
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>

#include "tests/e2e/DemoGame.h"

// The gate across the path east of the start: walking into it stops the
// party; the lever beside the path turns the gate's switch on (with a
// message), and the party walks through where the gate stood.
TEST_F(DemoGame, TheLeverOpensTheGateAndThePartyWalksThrough) {
  const fs::path run = Folder / "gate";
  const std::string keys = "40 down Return\n42 up Return\n"
                           "151 down Right\n215 up Right\n"    // from (12, 9) to the gate at 16
                           "230 down Left\n246 up Left\n"      // back to (13, 9)
                           "260 down Up\n262 up Up\n"          // face the lever
                           "270 down Return\n272 up Return\n"  // pull it
                           "330 down Return\n332 up Return\n"  // close the message
                           "360 down Right\n392 up Right\n";   // through the open gate
  ASSERT_EQ(PlayDemo(Folder, "gate", keys, "VELMOR_FRAMES=440 VELMOR_SHOT_AT=200,214,255,300,350,430"), 0);
  auto shot = [&](int frame) { return ShotAt(run, frame); };
  // Right held, but the view stands still: the gate blocks.
  EXPECT_EQ(ShiftLeft(shot(200), shot(214), 0, 80), 0);
  // The lever's message: the lower part of the screen changes, the map above it does not.
  const Shot before = shot(255), message = shot(300);
  EXPECT_EQ(ShiftLeft(before, message, 0, 80), 0);
  int changed = 0;
  for (int y = 170; y < 230; ++y)
    for (int x = 0; x < 320; ++x) changed += !std::equal(before.At(x, y), before.At(x, y) + 3, message.At(x, y));
  EXPECT_GT(changed, 5000);
  // From (13, 9) four tiles right, through the gate: the view follows 64 pixels.
  EXPECT_EQ(ShiftLeft(shot(350), shot(430), 0, 80), 64);
}
