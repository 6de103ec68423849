// The headless backend's audio capture: what the mixer plays, as a 16-bit
// stereo 44.1 kHz WAV file, written into a temporary beside the target and
// put in place whole when it closes (a run cut short leaves an earlier
// capture as it was).
#pragma once

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/Files.h"

namespace plat {

class TWavCapture {
 public:
  // The most sample bytes a WAV file's 32-bit sizes can count, the RIFF
  // size being 36 more, in whole frames: some 6 h 45 min of sound.
  static constexpr uint64_t kMaxDataBytes = (0xFFFFFFFFull - 36) / 4 * 4;

  // A smaller limit lets a test reach it.
  explicit TWavCapture(uint64_t maxDataBytes = kMaxDataBytes)
      : FMaxData(std::min(maxDataBytes, kMaxDataBytes) / 4 * 4) {}

  // Each raises EWriteError when the file cannot be written; the capture is
  // then dropped, and the calls after it do nothing.
  void Open(const std::string& path);
  // Interleaved stereo frames.  Those past the limit are left out, with one
  // line on stderr; what was captured before stays.
  void Write(const int16_t* frames, int count);
  void Close();
  bool IsOpen() const { return FFile.IsOpen(); }

 private:
  std::vector<uint8_t> Header() const;

  uint64_t FMaxData;
  std::string FPath;
  TAtomicFile FFile;
  std::vector<uint8_t> FSamples;
  uint64_t FBytes = 0;
  bool FFull = false;
};

}  // namespace plat
