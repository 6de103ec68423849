/*
 * Mixes stored PCM voices and external sources into interleaved 16-bit stereo. Each voice, keyed
 * by an integer id, shares its samples through a shared_ptr, keeps volume and pan in millibels
 * that UpdateGains turns into two cached gains, and holds a playback rate and a fractional frame
 * position. Pull resamples every playing voice into a float buffer, lets each listed TMixSource
 * add to it, then clamps to 16 bits. Every method except Find and UpdateGains takes FLock, so
 * setters and Pull may run on different threads.
 */
#include "media/SoundMixer.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "platform/Platform.h"

// Gives a * b / c rounded half away from zero, with the product taken in 64 bits; the result is -1
// when c is 0 or the quotient does not fit an int. Example: MulDiv(7, 1, 2) is (7 + 1) / 2 = 4,
// and MulDiv(-7, 1, 2) is -4.
int MulDiv(int a, int b, int c) {
  if (c == 0) return -1;
  const int64_t p = static_cast<int64_t>(a) * b;
  const bool neg = (p < 0) != (c < 0);
  const int64_t ap = p < 0 ? -p : p, ac = c < 0 ? -static_cast<int64_t>(c) : c;
  const int64_t q = (ap + ac / 2) / ac;
  const int64_t r = neg ? -q : q;
  if (r > INT32_MAX || r < INT32_MIN) return -1;
  return static_cast<int>(r);
}

namespace {
class TPlatformAudioServices : public TAudioServices {
 public:
  // Without a current platform the clock reads 0 and timer starts return id 0, which DelayTimer
  // and StopTimer ignore.
  uint32_t Now() override { return plat::HasCurrent() ? plat::Current().TimeMs() : 0; }
  int StartPeriodicTimer(uint32_t periodMs, std::function<void()> callback) override {
    return plat::HasCurrent() ? plat::Current().SetPeriodicTimer(periodMs, std::move(callback)) : 0;
  }
  void DelayTimer(int id, uint32_t periods) override {
    if (id > 0 && plat::HasCurrent()) plat::Current().DelayTimer(id, periods);
  }
  int StartMainThreadTimer(uint32_t periodMs, std::function<void()> callback) override {
    return plat::HasCurrent() ? plat::Current().SetMainThreadTimer(periodMs, std::move(callback)) : 0;
  }
  void StopTimer(int id) override {
    if (id > 0 && plat::HasCurrent()) plat::Current().KillTimer(id);
  }
};
}  // namespace

std::unique_ptr<TAudioServices> CreatePlatformAudioServices() {
  return std::make_unique<TPlatformAudioServices>();
}

// Amplitude gain is 10^(mB / 2000), since a millibel is a hundredth of a decibel: -2000 mB gives
// 0.1. At -10000 and below the result is silence, and at 0 and above it is full gain.
float MilliBelToGain(int mB) {
  if (mB <= -10000) return 0.0f;
  if (mB >= 0) return 1.0f;
  return static_cast<float>(std::pow(10.0, mB / 2000.0));
}

// Only the side away from the pan is cut: pan 2000 gives left 0.1 and right 1.0, and pan 0 leaves
// both at 1.
void PanGains(int panMB, float& left, float& right) {
  left = panMB > 0 ? MilliBelToGain(-panMB) : 1.0f;
  right = panMB < 0 ? MilliBelToGain(panMB) : 1.0f;
}

// Pull reads only these cached gains, so this must run after any change to VolumeMB or PanMB.
void TSoundMixer::UpdateGains(Voice& v) {
  float l, r;
  PanGains(v.PanMB, l, r);
  const float g = MilliBelToGain(v.VolumeMB);
  v.GainLeft = g * l;
  v.GainRight = g * r;
}

TSoundMixer::Voice* TSoundMixer::Find(int id) {
  auto it = FVoices.find(id);
  return it == FVoices.end() ? nullptr : &it->second;
}

int TSoundMixer::CreateBuffer(std::shared_ptr<const TPcmData> data) {
  // Pull mixes anything that is not mono as interleaved stereo, so only one or two channels are
  // taken. The voice starts at the data's own rate.
  if (!data || data->Channels < 1 || data->Channels > 2) return 0;
  std::lock_guard lock(FLock);
  Voice v;
  v.Frequency = data->Rate;
  v.Data = std::move(data);
  UpdateGains(v);
  const int id = FNextId++;
  FVoices.emplace(id, std::move(v));
  return id;
}

int TSoundMixer::DuplicateBuffer(int id) {
  std::lock_guard lock(FLock);
  Voice* src = Find(id);
  if (!src) return 0;
  // A duplicate shares the samples and starts stopped at the start, with
  // the source's volume, pan and frequency.
  Voice v;
  v.Data = src->Data;
  v.VolumeMB = src->VolumeMB;
  v.PanMB = src->PanMB;
  v.Frequency = src->Frequency;
  UpdateGains(v);
  const int nid = FNextId++;
  FVoices.emplace(nid, std::move(v));
  return nid;
}

void TSoundMixer::ReleaseBuffer(int id) {
  std::lock_guard lock(FLock);
  FVoices.erase(id);
}

void TSoundMixer::SetVolume(int id, int mB) {
  std::lock_guard lock(FLock);
  if (Voice* v = Find(id)) {
    v->VolumeMB = std::clamp(mB, -10000, 0);
    UpdateGains(*v);
  }
}

void TSoundMixer::SetPan(int id, int mB) {
  std::lock_guard lock(FLock);
  if (Voice* v = Find(id)) {
    v->PanMB = std::clamp(mB, -10000, 10000);
    UpdateGains(*v);
  }
}

void TSoundMixer::SetFrequency(int id, int hz) {
  std::lock_guard lock(FLock);
  if (Voice* v = Find(id)) v->Frequency = std::clamp(hz, 100, 100000);
}

void TSoundMixer::Play(int id, bool loop) {
  std::lock_guard lock(FLock);
  if (Voice* v = Find(id)) {
    // A voice with no frames never starts playing. Position is left as it was, so playback resumes
    // where the voice stopped or where SetPosition put it.
    v->Playing = v->Data->Frames() > 0;
    v->Looping = loop;
  }
}

void TSoundMixer::Stop(int id) {
  std::lock_guard lock(FLock);
  if (Voice* v = Find(id)) v->Playing = false;
}

void TSoundMixer::SetPosition(int id, uint32_t bytes) {
  std::lock_guard lock(FLock);
  if (Voice* v = Find(id)) {
    // A byte offset becomes whole frames: with BlockAlign 4 and 10 bytes the frame is 2. The
    // result is capped at the frame count.
    const double frame = bytes / std::max(1, v->Data->BlockAlign);
    v->Position = std::min(frame, static_cast<double>(v->Data->Frames()));
  }
}

uint32_t TSoundMixer::Status(int id) {
  std::lock_guard lock(FLock);
  Voice* v = Find(id);
  if (!v || !v->Playing) return 0;
  return BufferStatusPlaying | (v->Looping ? BufferStatusLooping : 0);
}

uint32_t TSoundMixer::PlayPosition(int id) {
  std::lock_guard lock(FLock);
  Voice* v = Find(id);
  if (!v) return 0;
  return static_cast<uint32_t>(v->Position) * static_cast<uint32_t>(std::max(1, v->Data->BlockAlign));
}

int TSoundMixer::BufferCount() {
  std::lock_guard lock(FLock);
  return static_cast<int>(FVoices.size());
}

bool TSoundMixer::Settings(int id, int& volumeMB, int& panMB, int& frequency) {
  std::lock_guard lock(FLock);
  Voice* v = Find(id);
  if (!v) return false;
  volumeMB = v->VolumeMB;
  panMB = v->PanMB;
  frequency = v->Frequency;
  return true;
}

void TSoundMixer::AddSource(TMixSource* source) {
  std::lock_guard lock(FLock);
  // A source listed twice would be mixed twice per Pull. The mixer does not own sources and calls
  // every one still listed.
  if (std::find(FSources.begin(), FSources.end(), source) == FSources.end()) FSources.push_back(source);
}

void TSoundMixer::RemoveSource(TMixSource* source) {
  std::lock_guard lock(FLock);
  FSources.erase(std::remove(FSources.begin(), FSources.end(), source), FSources.end());
}

int TSoundMixer::SourceCount() {
  std::lock_guard lock(FLock);
  return static_cast<int>(FSources.size());
}

namespace {

// Adds one voice into the mix with linear interpolation; positions are
// 32.32 fixed point in source frames.  Returns false when the voice ended.
template <int Channels>
bool MixVoice(const int16_t* s, uint64_t frames, bool loop, uint64_t& pos, uint64_t step, float gl, float gr,
              float* mix, int count) {
  const uint64_t end = frames << 32;
  constexpr float kFrac = 1.0f / 4294967296.0f;
  for (int i = 0; i < count; ++i) {
    // A non-looping voice stops at the end and leaves the rest of the block silent. A looping
    // voice wraps and keeps its fraction: with 100 frames, position 100.25 becomes 0.25.
    if (pos >= end) {
      if (!loop) {
        pos = end;
        return false;
      }
      pos %= end;
    }
    const uint64_t i0 = pos >> 32;
    // Past the last frame, the second interpolation point is frame 0 of a loop and otherwise the
    // last frame again, so reads stay inside the samples.
    const uint64_t i1 = i0 + 1 < frames ? i0 + 1 : (loop ? 0 : i0);
    const float f = static_cast<float>(pos & 0xFFFFFFFFu) * kFrac;
    if constexpr (Channels == 1) {
      const float v = s[i0] + (s[i1] - s[i0]) * f;
      mix[2 * i] += v * gl;
      mix[2 * i + 1] += v * gr;
    } else {
      mix[2 * i] += (s[2 * i0] + (s[2 * i1] - s[2 * i0]) * f) * gl;
      mix[2 * i + 1] += (s[2 * i0 + 1] + (s[2 * i1 + 1] - s[2 * i0 + 1]) * f) * gr;
    }
    pos += step;
  }
  // The position is wrapped here too, so a looping voice's stored position stays below the end.
  if (loop && pos >= end) pos %= end;
  return true;
}

}  // namespace

void TSoundMixer::Pull(int16_t* frames, int count) {
  if (count <= 0) return;
  std::lock_guard lock(FLock);
  FMix.assign(static_cast<size_t>(count) * 2, 0.0f);
  float* mix = FMix.data();
  constexpr float kScale = 1.0f / 32768.0f;
  for (auto& [id, v] : FVoices) {
    if (!v.Playing) continue;
    const TPcmData& d = *v.Data;
    const uint64_t n = d.Frames();
    // Source frames per output frame, in 32.32 form: a 22050 Hz voice into 44100 Hz output steps
    // 2^31, which is half a frame.
    const uint64_t step = (static_cast<uint64_t>(v.Frequency) << 32) / OutputRate;
    uint64_t pos = static_cast<uint64_t>(v.Position * 4294967296.0);
    // Voices are scaled to a -1..1 float range. Sources must add in the same range, because the
    // sum is multiplied back by 32768.
    const float gl = v.GainLeft * kScale, gr = v.GainRight * kScale;
    const bool more = d.Channels == 1 ? MixVoice<1>(d.Samples.data(), n, v.Looping, pos, step, gl, gr, mix, count)
                                      : MixVoice<2>(d.Samples.data(), n, v.Looping, pos, step, gl, gr, mix, count);
    if (!more) v.Playing = false;
    v.Position = static_cast<double>(pos) / 4294967296.0;
  }
  for (TMixSource* src : FSources) src->MixInto(mix, count);
  for (int i = 0; i < count * 2; ++i) {
    const float x = mix[i] * 32768.0f;
    // The value is clamped before rounding, so loud sums saturate instead of wrapping.
    frames[i] = static_cast<int16_t>(x >= 32767.0f ? 32767 : (x <= -32768.0f ? -32768 : std::lrint(x)));
  }
}
