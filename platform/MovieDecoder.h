// Movie decoding (AVI, MPG): video frames scaled to a given size in RGB565,
// sound as 16-bit stereo frames at the mixer's rate.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

namespace plat {

class MovieDecoder {
 public:
  virtual ~MovieDecoder() = default;
  virtual bool HasVideo() const = 0;
  virtual bool HasAudio() const = 0;
  // Decodes ahead of `seconds` (a little more for the sound).  False after
  // an error that ends the movie.
  virtual bool DecodeUntil(double seconds) = 0;
  // The picture to show at `seconds` (width x height RGB565, rows packed),
  // or null before the first one.
  virtual const uint16_t* FrameAt(double seconds) = 0;
  // Up to `frames` sound frames; fewer when not decoded yet.  May run on the
  // audio thread beside DecodeUntil.
  virtual int ReadAudio(int16_t* out, int frames) = 0;
  // Everything decoded, shown and heard by `seconds`.
  virtual bool Finished(double seconds) = 0;
};

// Loads the movie module (kMovieModule beside the program) on the first
// call; false with `error` set when it is missing or unusable.
bool LoadMovieModule(std::string& error);
inline constexpr const char* kMovieModule = "libvelmor_movie.so";

// Opens `utf8Path`; null with `error` set when it cannot be played (the
// module loaded first).
std::unique_ptr<MovieDecoder> OpenMovie(const std::string& utf8Path, int width, int height, int audioRate,
                                        std::string& error);

}  // namespace plat
