// MP3 music: decoded as it plays into the mixer, always looping.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "media/SoundMixer.h"
#include "media/VolumeFade.h"

namespace plat {
class Mp3Decoder;
}

// The playing song as the mixer sees it.
class TMp3Stream : public TMixSource {
 public:
  explicit TMp3Stream(std::unique_ptr<plat::Mp3Decoder> decoder);
  ~TMp3Stream() override;
  void MixInto(float* mix, int frames) override;
  void SetVolume(int mB);
  void SetPan(int mB);
  void SetRate(double rate);
  double Position();  // seconds
  bool Looped() const { return FLooped.load(); }
  void Pause(bool paused);

 private:
  bool Fill();
  std::mutex FLock;
  std::unique_ptr<plat::Mp3Decoder> FDecoder;
  std::vector<int16_t> FBuffer;  // decoded frames not yet mixed
  size_t FBufferPos = 0;         // frame index in FBuffer
  double FFrac = 0;              // between FBuffer frames
  int64_t FFramesUsed = 0;       // source frames consumed since the start
  float FGainLeft = 1, FGainRight = 1;
  int FVolumeMB = 0, FPanMB = 0;
  double FRate = 1.0;
  bool FPaused = false;
  std::atomic<bool> FLooped{false};
};

class TMP3Player {
 public:
  TMP3Player(TSoundMixer& mixer, TAudioServices& services);
  ~TMP3Player();
  TMP3Player(const TMP3Player&) = delete;
  TMP3Player& operator=(const TMP3Player&) = delete;

  void Play(const std::string& fileName);
  void Stop();
  void FadeIn(int ms);
  void FadeOut(int ms);
  void SetBalance(int value);
  void SetVolume(int value);
  void SetTempo(int value);
  double Position();
  void UpdateVolume();

  bool Playing() const { return FPlaying; }
  bool Looped() const { return FStream && FStream->Looped(); }
  int FadeLevel() const { return FFade.FadeLevel; }
  int Volume() const { return FVolume; }
  int Balance() const { return FBalance; }
  int Tempo() const { return FTempo; }

 private:
  TSoundMixer& FMixer;
  TAudioServices& FServices;
  std::unique_ptr<TMp3Stream> FStream;  // the graph
  bool FPlaying = false;
  int FBalance = 0, FVolume = 0, FTempo = 0;
  TVolumeFade FFade{.FadeLevel = 0};  // silent until a fade sets a level
  int FTimer = 0;
};
