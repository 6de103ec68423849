// Scripted input of the headless backend reaches the snapshot as real keys do.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <map>
#include <string>

#include "media/MultiInput.h"

namespace {

TEST(MultiInputHeadless, ScriptedKeysDriveTheSnapshot) {
  const std::string script = std::string(VELMOR_BINARY_DIR) + "/multiinput-headless.txt";
  {
    std::ofstream out(script);
    out << "2 down Return\n2 up Return\n"  // a tap inside one frame
           "5 down Up\n6 down Left\n8 up Left\n12 up Up\n"
           "20 down Z\n50 up Z\n"
           "52 down Left Alt\n52 down Return\n53 up Return\n54 up Left Alt\n";
  }
  ::setenv("VELMOR_INPUT", script.c_str(), 1);
  auto platform = plat::CreateHeadlessPlatform();
  ::unsetenv("VELMOR_INPUT");

  TMultiInput input(*platform);
  std::map<int, uint32_t> pressed, repeat;
  std::map<int, int> direction;
  for (int frame = 1; frame <= 56; ++frame) {
    platform->FrameWaited();  // applies the events of this frame
    platform->Sleep(17);      // the 10 ms poll runs as virtual time passes
    input.Update();
    if (input.Pressed) pressed[frame] = input.Pressed;
    if (input.Repeat) repeat[frame] = input.Repeat;
    direction[frame] = input.Direction;
  }
  // Alt+Enter at 52 presses nothing.
  EXPECT_EQ(pressed, (std::map<int, uint32_t>{{2, ibDecide}, {5, ibUp}, {6, ibLeft}, {20, ibDecide}}));
  // Left took the repeat over from Up and ended it at its release.
  EXPECT_EQ(repeat, (std::map<int, uint32_t>{
                        {5, ibUp}, {6, ibLeft}, {20, ibDecide}, {43, ibDecide}, {47, ibDecide}}));
  EXPECT_EQ(direction[4], 0);
  EXPECT_EQ(direction[5], 8);
  EXPECT_EQ(direction[6], 4);  // the axis that joined later
  EXPECT_EQ(direction[8], 8);
  EXPECT_EQ(direction[12], 0);
}

}  // namespace
