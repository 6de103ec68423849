// Our stand-in for the sound card's mixing: buffers of PCM with a volume in
// hundredths of a decibel, a pan, a playback frequency, a status and a play
// cursor, duplicated voices that share their samples, and streaming sources
// (the MIDI synthesizer, MP3 music, movie sound).  The platform's audio
// device pulls the mix; one mutex guards the voices against that pull.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <vector>

// Decoded PCM: 16-bit samples, interleaved, 1 or 2 channels.  BlockAlign is
// the bytes of one frame in the buffer's own format (8-bit data counts one
// byte a sample), so that play cursors read in bytes as the format says.
struct TPcmData {
  int Channels = 1;
  int Rate = 22050;
  int BlockAlign = 2;
  std::vector<int16_t> Samples;
  size_t Frames() const { return Channels > 0 ? Samples.size() / Channels : 0; }
};

// A sound that produces its own samples (already at the mixer's rate).
class TMixSource {
 public:
  virtual ~TMixSource() = default;
  // Adds `frames` stereo frames into `mix` (interleaved floats, full scale 1).
  virtual void MixInto(float* mix, int frames) = 0;
};

// Status bits of a buffer, as the sound card reported them.
inline constexpr uint32_t BufferStatusPlaying = 0x1;
inline constexpr uint32_t BufferStatusLooping = 0x4;

// Linear gains of a volume and a pan in hundredths of a decibel (volume
// -10000..0, pan -10000 left..10000 right); -10000 is silence.
float MilliBelToGain(int mB);
void PanGains(int panMB, float& left, float& right);

// a * b / c with a 64-bit product, rounded half away from zero;
// -1 when c is 0 or the result does not fit an int.
int MulDiv(int a, int b, int c);

// What the players need from around them: the millisecond clock and the two
// kinds of timers.  The platform provides them; tests drive their own.
class TAudioServices {
 public:
  virtual ~TAudioServices() = default;
  virtual uint32_t Now() = 0;
  // Timer ids are above 0; 0 means no timer could be made.
  virtual int StartPeriodicTimer(uint32_t periodMs, std::function<void()> callback) = 0;
  // The periodic timer's next call `periods` periods from now (plat::Platform::DelayTimer).
  virtual void DelayTimer(int id, uint32_t periods) = 0;
  virtual int StartMainThreadTimer(uint32_t periodMs, std::function<void()> callback) = 0;
  virtual void StopTimer(int id) = 0;
};
// The running platform's clock and timers (no timers and time 0 without one).
std::unique_ptr<TAudioServices> CreatePlatformAudioServices();

class TSoundMixer {
 public:
  static constexpr int OutputRate = 44100;

  TSoundMixer() = default;
  TSoundMixer(const TSoundMixer&) = delete;
  TSoundMixer& operator=(const TSoundMixer&) = delete;

  // The device's pull: `count` interleaved stereo 16-bit frames.
  void Pull(int16_t* frames, int count);

  // Buffers: ids from 1; 0 is never a buffer.
  int CreateBuffer(std::shared_ptr<const TPcmData> data);
  int DuplicateBuffer(int id);  // shares the samples; 0 on failure
  void ReleaseBuffer(int id);
  void SetVolume(int id, int mB);
  void SetPan(int id, int mB);
  void SetFrequency(int id, int hz);
  void Play(int id, bool loop);
  void Stop(int id);
  void SetPosition(int id, uint32_t bytes);
  uint32_t Status(int id);
  uint32_t PlayPosition(int id);  // bytes
  int BufferCount();
  // The settings of a buffer; false when there is no such buffer.
  bool Settings(int id, int& volumeMB, int& panMB, int& frequency);

  // Streaming sources: registered for their whole life; mixed under the lock.
  void AddSource(TMixSource* source);
  void RemoveSource(TMixSource* source);
  int SourceCount();

 private:
  struct Voice {
    std::shared_ptr<const TPcmData> Data;
    float GainLeft = 1, GainRight = 1;
    int VolumeMB = 0, PanMB = 0, Frequency = 22050;
    bool Playing = false, Looping = false;
    double Position = 0;  // frames
  };
  static void UpdateGains(Voice& v);
  Voice* Find(int id);

  std::mutex FLock;
  std::map<int, Voice> FVoices;
  int FNextId = 1;
  std::vector<TMixSource*> FSources;
  std::vector<float> FMix;
};
