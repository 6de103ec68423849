/*
 * Streams interleaved 16-bit stereo samples into a WAV file. Open writes a 44-byte header whose
 * sizes are still zero, and each Write appends little-endian sample bytes and adds them to FBytes.
 * Close rewrites the header at offset 0 with the final counts and then commits the file. Once
 * FMaxData is reached, Write stops for good, so the 32-bit sizes in the header cannot wrap.
 */
#include "platform/WavCapture.h"

#include <cstdio>

#include "platform/Platform.h"

namespace plat {

// The RIFF size counts the data plus the 36 header bytes that follow the RIFF size field.
static_assert(TWavCapture::kMaxDataBytes + 36 <= 0xFFFFFFFFull, "the RIFF size must not wrap");

void TWavCapture::Open(const std::string& path) {
  FPath = path;
  FBytes = 0;
  FFull = false;
  FFile.Open(path, PathCase::AsWritten);
  const std::vector<uint8_t> header = Header();
  FFile.Write(header.data(), header.size());
}

void TWavCapture::Write(const int16_t* frames, int count) {
  if (!FFile.IsOpen() || FFull || count <= 0) return;
  // Each frame is two channels of two bytes, so 100 frames make 400 bytes.
  uint64_t bytes = uint64_t(count) * 4;
  // FMaxData and FBytes are both multiples of 4, so the cut still ends on a whole frame. For
  // example, with FMaxData 8 and FBytes 4, three frames are cut to 4 bytes, which is one frame.
  if (FBytes + bytes > FMaxData) {
    // The header's sizes would wrap past 4 GiB: the capture ends here.
    bytes = FMaxData - FBytes;
    FFull = true;
    std::fprintf(stderr,
                 "VELMOR: VELMOR_AUDIO_CAPTURE: %s has reached the most a WAV file holds (%llu bytes of sound); "
                 "the rest of the run is not captured.\n",
                 QuotedValue(FPath).c_str(), static_cast<unsigned long long>(FMaxData));
  }
  // Little-endian 16-bit samples.
  FSamples.resize(bytes);
  // The loop reads only bytes / 2 samples, so frames past the limit are never touched.
  for (size_t i = 0; i < bytes / 2; ++i) {
    const uint16_t v = static_cast<uint16_t>(frames[i]);
    FSamples[2 * i] = static_cast<uint8_t>(v & 0xFF);
    FSamples[2 * i + 1] = static_cast<uint8_t>(v >> 8);
  }
  FFile.Write(FSamples.data(), FSamples.size());
  FBytes += bytes;
}

void TWavCapture::Close() {
  if (!FFile.IsOpen()) return;
  const std::vector<uint8_t> header = Header();
  FFile.WriteAt(0, header.data(), header.size());
  FFile.Commit();
}

std::vector<uint8_t> TWavCapture::Header() const {
  // The cast cannot lose bits because FBytes never exceeds FMaxData.
  const uint32_t data = static_cast<uint32_t>(FBytes);
  std::vector<uint8_t> h;
  h.reserve(44);
  auto text = [&](const char* t) { h.insert(h.end(), t, t + 4); };
  auto put = [&](uint32_t v, int bytes) {
    for (int i = 0; i < bytes; ++i) h.push_back(static_cast<uint8_t>((v >> (8 * i)) & 0xFF));
  };
  text("RIFF");
  put(36 + data, 4);
  text("WAVE");
  text("fmt ");
  put(16, 4);
  put(1, 2);          // PCM
  put(2, 2);          // stereo
  put(44100, 4);
  put(44100 * 4, 4);  // bytes a second
  put(4, 2);          // block align
  put(16, 2);         // bits
  text("data");
  put(data, 4);
  return h;
}

}  // namespace plat
