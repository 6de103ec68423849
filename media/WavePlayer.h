// Wave music and sound effects: every buffer holds one decoded file in four
// voices of the mixer, so that a sound can overlap itself four times.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "media/SoundMixer.h"
#include "media/VolumeFade.h"

struct TWaveFormat {
  uint16_t FormatTag = 1;
  uint16_t Channels = 0;
  uint32_t SamplesPerSec = 0;
  uint32_t AvgBytesPerSec = 0;
  uint16_t BlockAlign = 0;
  uint16_t BitsPerSample = 0;
  uint16_t ExtraSize = 0;
};

// Decodes a RIFF wave file held in memory (PCM 8/16-bit or Microsoft ADPCM)
// into PCM.  `format` receives the PCM format of the result.  Raises
// EInvalidWaveFile, EAcmError or EDirectSoundError.
std::shared_ptr<TPcmData> DecodeWaveFile(const uint8_t* data, size_t size, TWaveFormat& format);

class TWavePlayer;

class TWaveBuffer {
 public:
  static constexpr int VoiceCount = 4;

  explicit TWaveBuffer(TWavePlayer& player);
  ~TWaveBuffer();
  TWaveBuffer(const TWaveBuffer&) = delete;
  TWaveBuffer& operator=(const TWaveBuffer&) = delete;

  void LoadFromFile(const std::string& fileName);
  void Clear();
  void Play(int volume, int tempo, int balance, bool loop);
  void Stop();
  void FadeIn(int ms);
  void FadeOut(int ms);
  // voice 0..3, or below 0 for all four
  void SetBalance(int voice, int value);
  void SetVolume(int voice, int value);
  void SetTempo(int voice, int value);
  // All four voices: the music buffer takes the music commands as the other
  // players do.
  void SetBalance(int value) { SetBalance(-1, value); }
  void SetVolume(int value) { SetVolume(-1, value); }
  void SetTempo(int value) { SetTempo(-1, value); }
  bool Playing();
  double Position();
  void UpdateVolume();

  const std::string& FileName() const { return FFileName; }
  int NextVoice() const { return FNextVoice; }
  // Mixer buffer id of a voice (0 when empty), for tests and the bench.
  int VoiceId(int voice) const { return FVoices[voice]; }
  const TWaveFormat& Format() const { return FFormat; }

  struct VoiceState {
    int Balance = 50, Volume = 100, Tempo = 100;
    TVolumeFade Fade;
  };
  const VoiceState& State(int voice) const { return FState[voice]; }

 private:
  void ApplyBalance(int v);
  void ApplyTempo(int v);
  void ApplyVolume(int v);

  TWavePlayer& Player;
  std::array<int, VoiceCount> FVoices{};
  std::string FFileName;
  int FNextVoice = 0;
  TWaveFormat FFormat;
  uint32_t FBaseFrequency = 0;
  uint32_t FBytesPerSecond = 0;
  std::array<VoiceState, VoiceCount> FState{};
};

class TWavePlayer {
 public:
  // Raises EDirectSoundError "Unable to use DirectSound" without an audio
  // output.
  TWavePlayer(TSoundMixer& mixer, TAudioServices& services, bool outputOpen);
  ~TWavePlayer();
  TWavePlayer(const TWavePlayer&) = delete;
  TWavePlayer& operator=(const TWavePlayer&) = delete;

  TWaveBuffer& MusicBuffer() { return *FMusicBuffer; }
  TWaveBuffer& Sound(int index) { return *FSounds.at(index); }
  int SoundCount() const { return static_cast<int>(FSounds.size()); }
  void SetSoundCount(int n);
  // The 50 ms fade step of every buffer.
  void FadeTick();

  TSoundMixer& Mixer() { return FMixer; }
  TAudioServices& Services() { return FServices; }

 private:
  TSoundMixer& FMixer;
  TAudioServices& FServices;
  std::unique_ptr<TWaveBuffer> FMusicBuffer;
  std::vector<std::unique_ptr<TWaveBuffer>> FSounds;
  int FFadeTimer = 0;
};
