/*
 * Plays MP3 music by decoding it as the mixer pulls. TMP3Player opens a decoder for each song and
 * gives the mixer a TMp3Stream as a source, whose MixInto decodes on demand. The stream's FLock
 * guards the state shared by MixInto and the volume, pan and rate setters. A 50 ms main-thread
 * timer drives fades through UpdateVolume.
 */
#include "media/MP3Player.h"

#include <algorithm>
#include <cmath>
#include <filesystem>

#include "media/NimbusErrors.h"

namespace {
// A file that is not there, as the movie services named it.
constexpr uint32_t VFW_E_NOT_FOUND_CODE = 0x80040216u;
}  // namespace
#include "platform/CodePage.h"
#include "platform/Mp3Decoder.h"

TMp3Stream::TMp3Stream(std::unique_ptr<plat::Mp3Decoder> decoder) : FDecoder(std::move(decoder)) {}
TMp3Stream::~TMp3Stream() = default;

void TMp3Stream::SetVolume(int mB) {
  std::lock_guard lock(FLock);
  // Millibels, with 0 as full level and -10000 as the floor. The stored pan is folded into
  // separate left and right gains, so MixInto needs only two multiplies.
  FVolumeMB = std::clamp(mB, -10000, 0);
  float l, r;
  PanGains(FPanMB, l, r);
  const float g = MilliBelToGain(FVolumeMB);
  FGainLeft = g * l;
  FGainRight = g * r;
}

void TMp3Stream::SetPan(int mB) {
  {
    // The lock is released before SetVolume takes it again, because std::mutex is not recursive.
    std::lock_guard lock(FLock);
    FPanMB = std::clamp(mB, -10000, 10000);
  }
  SetVolume(FVolumeMB);
}

void TMp3Stream::SetRate(double rate) {
  std::lock_guard lock(FLock);
  FRate = std::clamp(rate, 0.01, 100.0);
}

void TMp3Stream::Pause(bool paused) {
  std::lock_guard lock(FLock);
  FPaused = paused;
}

double TMp3Stream::Position() {
  std::lock_guard lock(FLock);
  const int rate = FDecoder->Rate();
  // Seconds since the start or since the last wrap, because Fill sets FFramesUsed back to 0 on a
  // rewind.
  return rate > 0 ? static_cast<double>(FFramesUsed) / rate : 0.0;
}

// Keeps at least two frames ahead; at the end of the song it starts again
// from the top and marks the music as looped.
bool TMp3Stream::Fill() {
  constexpr int kChunk = 4096;
  if (FBufferPos > 0) {
    // Frames are interleaved stereo, so FBufferPos frames are 2 x FBufferPos samples.
    FBuffer.erase(FBuffer.begin(), FBuffer.begin() + static_cast<std::ptrdiff_t>(FBufferPos * 2));
    FBufferPos = 0;
  }
  // Two frames are needed because MixInto interpolates between the current frame and the next. Up
  // to three reads try to get them, and a read of 0 frames rewinds the decoder.
  for (int attempt = 0; attempt < 3 && FBuffer.size() / 2 < 2; ++attempt) {
    const size_t have = FBuffer.size();
    FBuffer.resize(have + kChunk * 2);
    const int got = FDecoder->Read(FBuffer.data() + have, kChunk);
    FBuffer.resize(have + static_cast<size_t>(got) * 2);
    if (got == 0) {
      if (!FDecoder->Rewind()) return false;
      FLooped = true;
      FFramesUsed = 0;
    }
  }
  return FBuffer.size() / 2 >= 2;
}

void TMp3Stream::MixInto(float* mix, int frames) {
  std::lock_guard lock(FLock);
  if (FPaused) return;
  // Source frames per output frame. With the decoder at the output rate and tempo 100 the step is
  // 1.0; at tempo 200 it is 2.0, and every other frame is passed over.
  const double step = FRate * FDecoder->Rate() / TSoundMixer::OutputRate;
  const float gl = FGainLeft / 32768.0f, gr = FGainRight / 32768.0f;
  for (int i = 0; i < frames; ++i) {
    if ((FBuffer.size() / 2) - FBufferPos < 2 && !Fill()) return;
    const int16_t* a = &FBuffer[FBufferPos * 2];
    const float f = static_cast<float>(FFrac);
    // Linear interpolation: f = 0.25 between samples 100 and 200 adds 125 x gain.
    mix[2 * i] += (a[0] + (a[2] - a[0]) * f) * gl;
    mix[2 * i + 1] += (a[1] + (a[3] - a[1]) * f) * gr;
    FFrac += step;
    const auto whole = static_cast<size_t>(FFrac);
    FFrac -= static_cast<double>(whole);
    FBufferPos += whole;
    FFramesUsed += static_cast<int64_t>(whole);
    // A step above 1 can pass the decoded end, so the position is held there and the next frame
    // calls Fill.
    if (FBufferPos * 2 > FBuffer.size()) FBufferPos = FBuffer.size() / 2;
  }
}

// ---------------------------------------------------------------------------

TMP3Player::TMP3Player(TSoundMixer& mixer, TAudioServices& services) : FMixer(mixer), FServices(services) {
  FTimer = FServices.StartMainThreadTimer(50, [this] { UpdateVolume(); });
}

TMP3Player::~TMP3Player() {
  FServices.StopTimer(FTimer);
  Stop();
}

void TMP3Player::Play(const std::string& fileName) {
  Stop();
  std::string error;
  std::unique_ptr<plat::Mp3Decoder> decoder = plat::OpenMp3(plat::ToUtf8(fileName), error);
  if (!decoder) {
    std::error_code ec;
    // A missing file and an undecodable file raise different codes.
    if (!std::filesystem::exists(plat::ToUtf8(fileName), ec)) throw NimbusMp3::EDirectShowError(VFW_E_NOT_FOUND_CODE);
    throw NimbusMp3::EDirectShowError(VFW_E_UNKNOWN_FILE_TYPE_CODE);
  }
  FStream = std::make_unique<TMp3Stream>(std::move(decoder));
  // The stream is complete before the mixer sees it. Stop removes it from the mixer before freeing
  // it.
  FMixer.AddSource(FStream.get());
  FPlaying = true;
}

void TMP3Player::Stop() {
  if (FStream) {
    FMixer.RemoveSource(FStream.get());
    FStream.reset();
  }
  FPlaying = false;
}

void TMP3Player::FadeIn(int ms) {
  // A fade in that is already running is not restarted.
  if (FFade.FadingIn) return;
  FFade.FadeIn(ms, FServices.Now());
  UpdateVolume();
}

void TMP3Player::FadeOut(int ms) {
  if (FFade.FadingOut) return;
  // Always starts from level 100, whatever the current fade level.
  FFade.FadeOut(ms, FServices.Now(), 100);
  UpdateVolume();
}

void TMP3Player::SetBalance(int value) {
  FBalance = std::clamp(value, 0, 100);
  // Balance 0, 50 and 100 give pans of -3000, 0 and +3000 mB.
  if (FStream) FStream->SetPan(FBalance * 60 - 3000);
}

void TMP3Player::SetVolume(int value) {
  FVolume = std::clamp(value, 0, 100);
  UpdateVolume();
}

void TMP3Player::SetTempo(int value) {
  FTempo = std::clamp(value, 1, 10000);
  // SetTempo's 1..10000 percent maps onto the stream's 0.01..100 rate range.
  if (FStream) FStream->SetRate(FTempo / 100.0);
}

double TMP3Player::Position() { return FStream ? FStream->Position() : 0.0; }

void TMP3Player::UpdateVolume() {
  FFade.Step(FServices.Now());
  if (FStream) FStream->SetVolume(FadedVolumeMB(FVolume, FFade.FadeLevel));
}
