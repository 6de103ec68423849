#include "media/NimbusMovie.h"

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <filesystem>
#include <vector>

#include "media/AudioChorus.h"
#include "media/Chorus.h"
#include "media/NimbusErrors.h"

namespace {
// A file that is not there, as the movie services named it.
constexpr uint32_t VFW_E_NOT_FOUND_CODE = 0x80040216u;
}  // namespace
#include "media/NimbusDraw.h"
#include "media/NimbusSheet.h"
#include "platform/CodePage.h"
#include "platform/MovieDecoder.h"
#include "platform/Platform.h"

namespace {

constexpr int kScreenWidth = 320, kScreenHeight = 240;
constexpr uint32_t kWaitMs = 10;

// The movie's sound as the mixer sees it.
class TMovieSound : public TMixSource {
 public:
  explicit TMovieSound(plat::MovieDecoder& movie) : FMovie(movie) {}
  void MixInto(float* mix, int frames) override {
    if (FPaused) return;
    FBuffer.resize(static_cast<size_t>(frames) * 2);
    const int got = FMovie.ReadAudio(FBuffer.data(), frames);
    for (int i = 0; i < got * 2; ++i) mix[i] += FBuffer[i] / 32768.0f;
  }
  std::atomic<bool> FPaused{false};

 private:
  plat::MovieDecoder& FMovie;
  std::vector<int16_t> FBuffer;
};

// Puts everything back however the movie ends.
struct TMovieEnd {
  TNimbusDraw& Draw;
  const TMovieMixer& Mixer;
  TMovieSound* Sound = nullptr;  // while in a mixer
  ~TMovieEnd() {
    // Asked afresh, never kept: a close during the movie frees the mixer before this runs.
    if (TSoundMixer* mixer = Sound && Mixer ? Mixer() : nullptr) mixer->RemoveSource(Sound);
    Draw.MoviePlaying = false;
    Draw.MovieRect = plat::Rect{};
    Draw.ResetFrameTiming();
  }
};

void Compose(TNimbusDraw& draw, std::vector<uint16_t>& screen, const uint16_t* picture, int w, int h) {
  if (draw.Board && draw.Board->Width() == kScreenWidth && draw.Board->Height() == kScreenHeight)
    std::copy_n(draw.Board->Bits(), screen.size(), screen.begin());
  else
    std::fill(screen.begin(), screen.end(), 0);
  if (!picture) return;
  const plat::Rect& r = draw.MovieRect;
  for (int y = std::max(0, -r.Top); y < h && r.Top + y < kScreenHeight; ++y) {
    const int x0 = std::max(0, -r.Left);
    const int x1 = std::min(w, kScreenWidth - r.Left);
    if (x1 <= x0) break;
    std::copy(picture + static_cast<size_t>(y) * w + x0, picture + static_cast<size_t>(y) * w + x1,
              screen.begin() + static_cast<size_t>(r.Top + y) * kScreenWidth + r.Left + x0);
  }
}

}  // namespace

void PlayNimbusMovie(TNimbusDraw& draw, const TMovieMixer& mixer, const std::string& fileName, int x, int y,
                     int width, int height) {
  plat::Platform& platform = plat::Current();
  const int w = std::clamp(width, 1, 4096), h = std::clamp(height, 1, 4096);
  std::string error;
  if (!plat::LoadMovieModule(error)) {
    // Like a missing sound device: the game goes on without the movie.
    std::fprintf(stderr, "VELMOR: movies cannot play (%s); the movie is skipped.\n", error.c_str());
    return;
  }
  draw.MovieRect = plat::Rect{x, y, x + width, y + height};
  const std::string path = plat::ToUtf8(fileName);
  std::unique_ptr<plat::MovieDecoder> movie = plat::OpenMovie(path, w, h, TSoundMixer::OutputRate, error);
  if (!movie) {
    draw.MovieRect = plat::Rect{};
    std::error_code ec;
    if (!std::filesystem::exists(path, ec)) throw EDirectShowError(VFW_E_NOT_FOUND_CODE);
    throw EDirectShowError(VFW_E_UNKNOWN_FILE_TYPE_CODE);
  }
  TMovieSound sound(*movie);
  TMovieEnd end{draw, mixer};
  draw.MoviePlaying = true;
  std::vector<uint16_t> screen(static_cast<size_t>(kScreenWidth) * kScreenHeight);
  // Decode the first moments before the sound starts pulling.
  if (!movie->DecodeUntil(0.0)) return;
  if (TSoundMixer* heard = movie->HasAudio() && mixer ? mixer() : nullptr) {
    heard->AddSource(&sound);
    end.Sound = &sound;
  }
  const uint32_t start = platform.TimeMs();
  uint32_t paused = 0;
  std::vector<int16_t> scratch;
  int64_t dropped = 0;
  // The movie's time counts as the game's frames would have, so the frame
  // hooks (a frame limit, shots, scripted keys) go on during it.
  const int64_t rate = std::max(1, draw.FrameRate());
  int64_t framesCounted = 0;
  for (;;) {
    const uint32_t played = platform.TimeMs() - start - paused;
    for (const int64_t due = played * rate / 1000; framesCounted < due; ++framesCounted) platform.FrameWaited();
    const double t = played / 1000.0;
    if (!movie->DecodeUntil(t)) break;  // an error ends the movie
    if (!end.Sound && movie->HasAudio()) {
      // Nobody listens: the sound is dropped as it falls due.
      const int64_t due = static_cast<int64_t>(t * TSoundMixer::OutputRate);
      scratch.resize(4096 * 2);
      while (dropped < due) {
        const int got = movie->ReadAudio(scratch.data(), static_cast<int>(std::min<int64_t>(due - dropped, 4096)));
        if (got <= 0) break;
        dropped += got;
      }
    }
    Compose(draw, screen, movie->FrameAt(t), w, h);
    platform.Present(screen.data(), kScreenWidth, kScreenHeight, kScreenWidth * 2);
    if (movie->Finished(t)) break;
    draw.ProcessMessages();  // the close request leaves by ENimbusDrawAbort
    if (!platform.Active()) {
      const uint32_t lost = platform.TimeMs();
      sound.FPaused = true;
      while (!platform.Active()) {
        draw.ProcessMessages();
        platform.WaitMessage();
      }
      sound.FPaused = false;
      paused += platform.TimeMs() - lost;
    }
    platform.Sleep(kWaitMs);
  }
}

void InstallNimbusMovie(TNimbusDraw& draw) {
  draw.SetMoviePlayer([](TNimbusDraw& d, const std::string& fileName, int x, int y, int width, int height) {
    PlayNimbusMovie(d, [] { return MainAudio ? &MainAudio->Mixer() : nullptr; }, fileName, x, y, width, height);
  });
}
