#include "platform/WavCapture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "tests/support/TempFolder.h"

namespace {

uint32_t Le(const std::vector<uint8_t>& b, size_t at, int bytes) {
  uint32_t v = 0;
  for (int i = bytes - 1; i >= 0; --i) v = v << 8 | b[at + size_t(i)];
  return v;
}

}  // namespace

// A capture stops adding at the most a WAV file's 32-bit sizes count, says
// so in one line and keeps what it holds, its header true to it.  A small
// limit stands in for the 4 GiB.
TEST(WavCapture, StopsAtTheFormatsLimitKeepingWhatItHolds) {
  TTempFolder temp("wav");
  const std::string path = (temp.Path() / "capture.wav").string();
  plat::TWavCapture capture(400);  // 100 frames
  capture.Open(path);
  std::vector<int16_t> frames(2 * 60);
  for (size_t i = 0; i < frames.size(); ++i) frames[i] = int16_t(i + 1);
  testing::internal::CaptureStderr();
  capture.Write(frames.data(), 60);
  capture.Write(frames.data(), 60);  // 40 of its frames fit
  capture.Write(frames.data(), 60);
  const std::string said = testing::internal::GetCapturedStderr();
  capture.Close();
  EXPECT_EQ(std::count(said.begin(), said.end(), '\n'), 1) << said;
  EXPECT_NE(said.find("VELMOR: VELMOR_AUDIO_CAPTURE: " + path + " has reached the most a WAV file holds"),
            std::string::npos)
      << said;
  const std::vector<uint8_t> wav = plat::ReadWholeFile(path);
  ASSERT_EQ(wav.size(), 44u + 400);
  EXPECT_EQ(Le(wav, 4, 4), 36u + 400);  // RIFF size
  EXPECT_EQ(Le(wav, 40, 4), 400u);      // data size
  EXPECT_EQ(Le(wav, 44 + 240, 2), 1u);  // the second write's first sample
  EXPECT_EQ(Le(wav, 44 + 398, 2), 80u);  // and its 80th, the last that fit
}
