#include "platform/Mp3Decoder.h"

#include <gtest/gtest.h>

#include <fstream>
#include <vector>

#include "tests/support/TempFolder.h"

namespace {

// MPEG-1 layer II at 32 kbit/s, 44.1 kHz, joint stereo with the given mode
// extension: such a frame codes 8 subbands, so extensions 2 and 3 put the
// stereo bound past them (a damaged frame).
std::vector<uint8_t> LayerTwo(uint8_t modeExt, int frames) {
  std::vector<uint8_t> out;
  for (int i = 0; i < frames; ++i) {
    for (uint8_t b : {uint8_t(0xFF), uint8_t(0xFD), uint8_t(0x10), uint8_t(0x40 | modeExt << 4)}) out.push_back(b);
    for (int j = 0; j < 100; ++j) out.push_back(static_cast<uint8_t>(0x55 ^ (i * 7 + j)));
  }
  return out;
}

std::vector<int16_t> DecodeAll(plat::Mp3Decoder& d) {
  std::vector<int16_t> all, chunk(2 * 1000);
  while (int got = d.Read(chunk.data(), 1000)) all.insert(all.end(), chunk.begin(), chunk.begin() + 2 * got);
  return all;
}

}  // namespace

// The library narrows a stereo bound it cannot honour and reports it on
// stderr whatever its quiet flag; ours decodes the frame as narrowed, silently.
TEST(Mp3Decoder, DamagedLayerTwoFramesDecodeQuietly) {
  TTempFolder folder("mp3");
  std::vector<int16_t> narrowed;
  for (uint8_t ext : {1, 3}) {
    const std::string path = folder.String() + "/l2_" + std::to_string(ext) + ".mp3";
    const auto bytes = LayerTwo(ext, 20);
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    std::string error;
    testing::internal::CaptureStderr();
    auto decoder = plat::OpenMp3(path, error);
    std::vector<int16_t> samples;
    if (decoder) samples = DecodeAll(*decoder);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "") << "extension " << int(ext);
    ASSERT_TRUE(decoder) << error;
    EXPECT_EQ(decoder->Rate(), 44100);
    EXPECT_GT(samples.size(), 2u * 1152 * 10);
    if (ext == 1) {
      narrowed = samples;
      // The file is read from memory: going back to the top plays it again.
      ASSERT_TRUE(decoder->Rewind());
      EXPECT_EQ(DecodeAll(*decoder).size(), narrowed.size());
    } else {
      EXPECT_EQ(samples, narrowed);
    }
  }
}
