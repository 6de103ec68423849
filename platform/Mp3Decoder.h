// MP3 decoding: 16-bit stereo frames at the file's own rate, read on demand.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

namespace plat {

class Mp3Decoder {
 public:
  virtual ~Mp3Decoder() = default;
  virtual int Rate() const = 0;
  // Up to `frames` interleaved stereo frames; fewer only at the end (0 there).
  virtual int Read(int16_t* out, int frames) = 0;
  virtual bool Rewind() = 0;
};

// Opens `utf8Path`; null with `error` set when it is no playable MP3.
std::unique_ptr<Mp3Decoder> OpenMp3(const std::string& utf8Path, std::string& error);

}  // namespace plat
