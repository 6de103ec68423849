// libFuzzer harness for the wave file decoder (PCM and Microsoft ADPCM).
#include <cstddef>
#include <cstdint>

#include "media/WavePlayer.h"
#include "platform/SysUtils.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  TWaveFormat format;
  try {
    auto pcm = DecodeWaveFile(data, size, format);
    volatile int16_t sink = pcm->Samples.empty() ? 0 : pcm->Samples.back();
    (void)sink;
  } catch (const Exception&) {
  }
  return 0;
}
