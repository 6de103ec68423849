/*
 * Decodes RIFF wave files (8- or 16-bit PCM, or Microsoft ADPCM expanded to 16-bit) into shared
 * PCM, and plays them through mixer buffers. Each TWaveBuffer keeps four mixer voices over the
 * same samples and starts them in turn, so one sound can overlap itself. Each voice has its own
 * volume, tempo, balance and fade, and these are turned into mixer settings. TWavePlayer owns the
 * music buffer and the sound-effect buffers, and it steps every fade on a 50 ms main-thread timer.
 */
#include "media/WavePlayer.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <iterator>

#include "media/NimbusErrors.h"
#include "platform/Files.h"
#include "platform/CodePage.h"

namespace {

uint16_t Le16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | p[1] << 8); }
uint32_t Le32(const uint8_t* p) {
  return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 | static_cast<uint32_t>(p[2]) << 16 |
         static_cast<uint32_t>(p[3]) << 24;
}

[[noreturn]] void BadFormat(uint32_t code) { throw EDirectSoundError(code); }
[[noreturn]] void AcmFailure() { throw EAcmError(ACMERR_NOTPOSSIBLE_CODE); }

// Microsoft ADPCM: adaptation of the step size by the nibble just decoded.
constexpr int kAdaptation[16] = {230, 230, 230, 230, 307, 409, 512, 614,
                                 768, 614, 512, 409, 307, 230, 230, 230};

// A larger step saturates every nonzero nibble anyway; the cap keeps the
// adaptation from overflowing on a file that only ever climbs.
constexpr int64_t kMaxAdpcmDelta = INT32_MAX / 768;

struct AdpcmChannel {
  int Coef1 = 0, Coef2 = 0, Delta = 0, Sample1 = 0, Sample2 = 0;
  int16_t Decode(int nibble) {
    // Two products of 16-bit values can sum past 32 bits.
    const int64_t pred = (int64_t(Sample1) * Coef1 + int64_t(Sample2) * Coef2) >> 8;
    // Turns the 4-bit two's-complement nibble into a signed value: 15 becomes -1, 8 becomes -8 and
    // 7 stays 7.
    const int signedNibble = nibble - ((nibble & 8) << 1);
    const int sample = static_cast<int>(std::clamp<int64_t>(pred + int64_t(signedNibble) * Delta, -32768, 32767));
    Sample2 = Sample1;
    Sample1 = sample;
    // The step size adapts by the table in 256ths, so 230 shrinks it to about 0.9 and 768 triples
    // it. The floor of 16 keeps a quiet stretch from freezing the step at 0.
    Delta = static_cast<int>(std::clamp<int64_t>((kAdaptation[nibble] * int64_t(Delta)) >> 8, 16, kMaxAdpcmDelta));
    return static_cast<int16_t>(sample);
  }
};

// Each block starts with a header for each channel: a predictor index, a step size, and two seed
// samples. The seeds are written out oldest first, and then nibbles follow, two to a byte. Each
// block yields samplesPerBlock frames.
void DecodeAdpcm(const uint8_t* fmt, uint32_t fmtSize, const TWaveFormat& src, const uint8_t* data,
                 size_t dataSize, TPcmData& out) {
  const int ch = src.Channels;
  if (ch < 1 || ch > 2 || src.BitsPerSample != 4 || src.BlockAlign < 7 * ch) AcmFailure();
  if (fmtSize < 22) AcmFailure();
  const uint16_t extra = Le16(fmt + 16);
  const int samplesPerBlock = Le16(fmt + 18);
  const int numCoef = Le16(fmt + 20);
  // The fmt chunk must hold the extension size, the samples per block, the coefficient count and
  // every coefficient pair, at 4 bytes a pair from offset 22.
  if (extra < 4 || numCoef < 1 || 22u + 4u * numCoef > fmtSize) AcmFailure();
  // The largest frame count the block's nibble bytes can carry, plus the two seed frames. A mono
  // block of 256 bytes gives (256-7)*8/4+2 = 500. Bounding samplesPerBlock by it keeps the nibble
  // loop inside the block.
  const int maxSamples = (src.BlockAlign - 7 * ch) * 8 / (4 * ch) + 2;
  if (samplesPerBlock < 2 || samplesPerBlock > maxSamples) AcmFailure();
  std::vector<int> coef1(numCoef), coef2(numCoef);
  for (int i = 0; i < numCoef; ++i) {
    coef1[i] = static_cast<int16_t>(Le16(fmt + 22 + 4 * i));
    coef2[i] = static_cast<int16_t>(Le16(fmt + 24 + 4 * i));
  }
  const size_t blocks = dataSize / src.BlockAlign;  // a partial last block is dropped
  out.Samples.resize(blocks * samplesPerBlock * ch);
  int16_t* o = out.Samples.data();
  for (size_t b = 0; b < blocks; ++b) {
    const uint8_t* p = data + b * src.BlockAlign;
    const uint8_t* end = p + src.BlockAlign;
    AdpcmChannel st[2];
    for (int c = 0; c < ch; ++c) {
      const int pred = p[c];
      // A predictor index names a coefficient pair from the fmt chunk; an index past the table
      // fails the decode.
      if (pred >= numCoef) AcmFailure();
      st[c].Coef1 = coef1[pred];
      st[c].Coef2 = coef2[pred];
    }
    p += ch;
    for (int c = 0; c < ch; ++c, p += 2) st[c].Delta = static_cast<int16_t>(Le16(p));
    for (int c = 0; c < ch; ++c, p += 2) st[c].Sample1 = static_cast<int16_t>(Le16(p));
    for (int c = 0; c < ch; ++c, p += 2) st[c].Sample2 = static_cast<int16_t>(Le16(p));
    for (int c = 0; c < ch; ++c) *o++ = static_cast<int16_t>(st[c].Sample2);
    for (int c = 0; c < ch; ++c) *o++ = static_cast<int16_t>(st[c].Sample1);
    // Nibbles, high first; in stereo the high nibble is the left channel.
    int remaining = (samplesPerBlock - 2) * ch;
    int c = 0;
    while (remaining > 0 && p < end) {
      const uint8_t byte = *p++;
      *o++ = st[c].Decode(byte >> 4);
      c = (c + 1) % ch;
      if (--remaining == 0) break;
      *o++ = st[c].Decode(byte & 15);
      c = (c + 1) % ch;
      --remaining;
    }
  }
}

}  // namespace

// Reads the chunks in order: the fmt chunk first, then the data chunk after it, skipping any
// others. Failures throw rather than return.
std::shared_ptr<TPcmData> DecodeWaveFile(const uint8_t* data, size_t size, TWaveFormat& format) {
  if (size < 12 || std::memcmp(data, "RIFF", 4) != 0 || std::memcmp(data + 8, "WAVE", 4) != 0)
    throw EInvalidWaveFile();
  size_t pos = 12;
  auto holds = [&](size_t p, const char* id) { return p <= size && size - p >= 8 && std::memcmp(data + p, id, 4) == 0; };
  // A chunk header that can stand at p: a printable id and a size within the
  // file.
  auto isHeader = [&](size_t p) {
    if (p > size || size - p < 8) return false;
    for (int i = 0; i < 4; ++i)
      if (data[p + i] < 0x20 || data[p + i] > 0x7E) return false;
    return Le32(data + p + 4) <= size - p - 8;
  };
  // Past a chunk's bytes: RIFF pads odd chunks to even, but files written
  // without the pad byte play too.  The chunk sought decides first.
  auto skipPad = [&](uint32_t chunkSize, const char* sought) {
    if (!(chunkSize & 1) || pos >= size) return;
    // For an odd chunk the next byte may be a pad. Take the sought id at pos+1 and then at pos
    // first. Failing that, assume a pad if a plausible header starts at pos+1, or if none starts
    // at pos.
    const bool padded = holds(pos + 1, sought) ? true : holds(pos, sought) ? false : isHeader(pos + 1) || !isHeader(pos);
    if (padded) ++pos;
  };
  // Walks to the named chunk; returns its size clamped to the bytes present.
  auto seek = [&](const char* id, uint32_t& chunkSize) {
    for (;;) {
      if (size - pos < 8) throw EInvalidWaveFile();
      const uint8_t* h = data + pos;
      chunkSize = Le32(h + 4);
      pos += 8;
      if (std::memcmp(h, id, 4) == 0) return;
      // A skipped chunk must lie wholly inside the file; only the chunk sought may run past the
      // end, and the caller clamps or rejects it.
      if (chunkSize > size - pos) throw EInvalidWaveFile();
      pos += chunkSize;
      skipPad(chunkSize, id);
    }
  };
  uint32_t fmtSize = 0;
  seek("fmt ", fmtSize);
  if (fmtSize < 16 || fmtSize > size - pos) throw EInvalidWaveFile();
  const uint8_t* fmt = data + pos;
  TWaveFormat src;
  src.FormatTag = Le16(fmt);
  src.Channels = Le16(fmt + 2);
  src.SamplesPerSec = Le32(fmt + 4);
  src.AvgBytesPerSec = Le32(fmt + 8);
  src.BlockAlign = Le16(fmt + 12);
  src.BitsPerSample = Le16(fmt + 14);
  // Only tag 1 (PCM) and tag 2 (ADPCM) are accepted; anything else is an invalid file, not a
  // format error.
  if (src.FormatTag != 1 && src.FormatTag != 2) throw EInvalidWaveFile();
  if (src.Channels == 0 || src.SamplesPerSec == 0 || src.BlockAlign == 0) throw EInvalidWaveFile();
  pos += fmtSize;
  skipPad(fmtSize, "data");
  uint32_t dataSize = 0;
  seek("data", dataSize);
  dataSize = static_cast<uint32_t>(std::min<size_t>(dataSize, size - pos));
  const uint8_t* pcm = data + pos;

  auto out = std::make_shared<TPcmData>();
  if (src.FormatTag == 1) {
    if (src.BitsPerSample != 8 && src.BitsPerSample != 16) BadFormat(DSERR_BADFORMAT_CODE);
    // The frame size must match the channels and bits exactly; for example, 16-bit stereo needs
    // BlockAlign 4.
    if (src.Channels > 2 || src.BlockAlign != src.Channels * src.BitsPerSample / 8) BadFormat(DSERR_BADFORMAT_CODE);
    format = src;
    format.ExtraSize = 0;
    // Drops a trailing partial frame, so the sample count divides evenly by the channels.
    dataSize -= dataSize % src.BlockAlign;
    const size_t samples = dataSize / (src.BitsPerSample / 8);
    out->Samples.resize(samples);
    if (src.BitsPerSample == 8) {
      // Unsigned 8-bit samples are centred and scaled: byte 0 becomes -32768, 128 becomes 0, and
      // 255 becomes 32512. The format still reports 8 bits, so play cursors count one byte a
      // sample.
      for (size_t i = 0; i < samples; ++i) out->Samples[i] = static_cast<int16_t>((pcm[i] - 128) << 8);
    } else {
      for (size_t i = 0; i < samples; ++i) out->Samples[i] = static_cast<int16_t>(Le16(pcm + 2 * i));
    }
  } else {
    DecodeAdpcm(fmt, fmtSize, src, pcm, dataSize, *out);
    // The ADPCM result is reported as 16-bit PCM at the source channels and rate.
    format.FormatTag = 1;
    format.Channels = src.Channels;
    format.SamplesPerSec = src.SamplesPerSec;
    format.BitsPerSample = 16;
    format.BlockAlign = static_cast<uint16_t>(2 * src.Channels);
    format.ExtraSize = 0;
  }
  // Recomputed from the final format rather than trusted from the file; 16-bit mono at 22050 Hz
  // gives 44100.
  format.AvgBytesPerSec = format.SamplesPerSec * format.BlockAlign;
  // The sound card refuses buffers under 4 bytes.
  if (out->Samples.size() * (format.BitsPerSample / 8) < 4) BadFormat(E_INVALIDARG_CODE);
  out->Channels = format.Channels;
  // Caps an absurd file rate so the mixer's int stays sane.
  out->Rate = static_cast<int>(std::min<uint32_t>(format.SamplesPerSec, 1000000));
  out->BlockAlign = format.BlockAlign;
  return out;
}

// ---------------------------------------------------------------------------

TWaveBuffer::TWaveBuffer(TWavePlayer& player) : Player(player) {}

TWaveBuffer::~TWaveBuffer() { Clear(); }

// Stops each voice before releasing it, and zeroes the ids so a second Clear, or the destructor
// after one, touches nothing.
void TWaveBuffer::Clear() {
  for (int& id : FVoices) {
    if (id) {
      Player.Mixer().Stop(id);
      Player.Mixer().ReleaseBuffer(id);
      id = 0;
    }
  }
  FFileName.clear();
}

// Clears the old voices first, so a failed decode leaves the buffer empty rather than holding the
// old file.
void TWaveBuffer::LoadFromFile(const std::string& fileName) {
  Clear();
  const std::vector<uint8_t> bytes = plat::ReadWholeFile(plat::ToUtf8(fileName));
  TWaveFormat format;
  std::shared_ptr<const TPcmData> pcm = DecodeWaveFile(bytes.data(), bytes.size(), format);
  FFormat = format;
  TSoundMixer& mixer = Player.Mixer();
  FVoices[0] = mixer.CreateBuffer(pcm);
  if (!FVoices[0]) BadFormat(DSERR_BADFORMAT_CODE);
  for (int v = 1; v < VoiceCount; ++v) {
    FVoices[v] = mixer.DuplicateBuffer(FVoices[0]);
    // A voice the mixer cannot duplicate gets its own buffer over the same shared samples.
    if (!FVoices[v]) FVoices[v] = mixer.CreateBuffer(pcm);
  }
  FBaseFrequency = format.SamplesPerSec;
  FBytesPerSecond = format.AvgBytesPerSec;
  // Every voice unfaded and voice 0 next, so a fade-in asked after the first
  // play is kept even while the old music was still fading in.
  for (int v = 0; v < VoiceCount; ++v) {
    FState[v] = VoiceState{};
    ApplyBalance(v);
    ApplyVolume(v);
    ApplyTempo(v);
  }
  FNextVoice = 0;
  FFileName = fileName;
}

// Starts the next voice in turn from byte 0, after cancelling that voice's fade so it begins at
// full level with the new settings. A fifth Play reuses voice 0 and cuts off whatever it was
// playing.
void TWaveBuffer::Play(int volume, int tempo, int balance, bool loop) {
  if (!FVoices[0]) return;
  const int v = FNextVoice;
  FState[v].Fade.Cancel();
  SetVolume(v, volume);
  SetTempo(v, tempo);
  SetBalance(v, balance);
  TSoundMixer& mixer = Player.Mixer();
  mixer.Stop(FVoices[v]);
  mixer.SetPosition(FVoices[v], 0);
  mixer.Play(FVoices[v], loop);
  FNextVoice = (v + 1) % VoiceCount;
}

void TWaveBuffer::Stop() {
  for (int id : FVoices)
    if (id) Player.Mixer().Stop(id);
}

void TWaveBuffer::FadeIn(int ms) {
  // The fade is started on all four voices together, so voice 0 shows whether one is running;
  // asking again mid-fade does not restart it.
  if (FState[0].Fade.FadingIn) return;
  const uint32_t now = Player.Services().Now();
  for (VoiceState& s : FState) s.Fade.FadeIn(ms, now);
  UpdateVolume();
}

void TWaveBuffer::FadeOut(int ms) {
  if (FState[0].Fade.FadingOut) return;
  const uint32_t now = Player.Services().Now();
  // Wave fades out always start from full level, whatever level a fade in had reached.
  for (VoiceState& s : FState) s.Fade.FadeOut(ms, now, 100);
  UpdateVolume();
}

void TWaveBuffer::ApplyBalance(int v) {
  // Balance 0..100 becomes a pan of -3000..3000: 50 is centre, and 0 gives -3000, towards the
  // left.
  if (FVoices[v]) Player.Mixer().SetPan(FVoices[v], FState[v].Balance * 60 - 3000);
}

void TWaveBuffer::ApplyTempo(int v) {
  if (!FVoices[v]) return;
  // Tempo is a percentage of the file's own rate: tempo 150 on a 22050 Hz file plays at 33075 Hz.
  // It is computed in 64 bits, and the result is kept within 100..100000.
  const int64_t hz = static_cast<int64_t>(FState[v].Tempo) * FBaseFrequency / 100;
  Player.Mixer().SetFrequency(FVoices[v], static_cast<int>(std::clamp<int64_t>(hz, 100, 100000)));
}

void TWaveBuffer::ApplyVolume(int v) {
  if (!FVoices[v]) return;
  Player.Mixer().SetVolume(FVoices[v], FadedVolumeMB(FState[v].Volume, FState[v].Fade.FadeLevel));
}

void TWaveBuffer::SetBalance(int voice, int value) {
  for (int v = 0; v < VoiceCount; ++v) {
    if (voice >= 0 && v != voice) continue;
    FState[v].Balance = std::clamp(value, 0, 100);
    ApplyBalance(v);
  }
}

// Every volume change goes through UpdateVolume, so the fade is stepped to now before the new
// level is applied.
void TWaveBuffer::SetVolume(int voice, int value) {
  for (int v = 0; v < VoiceCount; ++v)
    if (voice < 0 || v == voice) FState[v].Volume = std::clamp(value, 0, 100);
  UpdateVolume();
}

void TWaveBuffer::SetTempo(int voice, int value) {
  for (int v = 0; v < VoiceCount; ++v) {
    if (voice >= 0 && v != voice) continue;
    FState[v].Tempo = std::clamp(value, 1, 10000);
    ApplyTempo(v);
  }
}

bool TWaveBuffer::Playing() {
  for (int id : FVoices)
    if (id && (Player.Mixer().Status(id) & BufferStatusPlaying)) return true;
  return false;
}

// The byte cursor of the first playing voice over the bytes per second, in seconds; 88200 bytes
// into 16-bit mono at 22050 Hz is 2.0 s. It is 0 when nothing plays.
double TWaveBuffer::Position() {
  if (FBytesPerSecond == 0) return 0.0;
  for (int id : FVoices)
    if (id && (Player.Mixer().Status(id) & BufferStatusPlaying))
      return static_cast<double>(Player.Mixer().PlayPosition(id)) / FBytesPerSecond;
  return 0.0;
}

// Called by the 50 ms timer and by every volume setter: it brings each voice's fade to the clock
// and re-applies the mixer volume.
void TWaveBuffer::UpdateVolume() {
  const uint32_t now = Player.Services().Now();
  for (int v = 0; v < VoiceCount; ++v) {
    if (!FVoices[v]) continue;
    FState[v].Fade.Step(now);
    ApplyVolume(v);
    // Our buffers are never lost, so nothing needs reloading here.
  }
}

// ---------------------------------------------------------------------------

TWavePlayer::TWavePlayer(TSoundMixer& mixer, TAudioServices& services, bool outputOpen)
    : FMixer(mixer), FServices(services) {
  // Refuses to exist without an output device, before any buffer or timer is made.
  if (!outputOpen) throw EDirectSoundError();
  FMusicBuffer = std::make_unique<TWaveBuffer>(*this);
  // The timer calls back into this player, so the destructor must stop it before the buffers go.
  FFadeTimer = FServices.StartMainThreadTimer(50, [this] { FadeTick(); });
}

TWavePlayer::~TWavePlayer() {
  // Stops the timer first so that FadeTick cannot run on buffers being destroyed. The buffers then
  // release their voices while the mixer reference is still held.
  FServices.StopTimer(FFadeTimer);
  FMusicBuffer.reset();
  FSounds.clear();
}

void TWavePlayer::SetSoundCount(int n) {
  // Shrinking destroys the last buffers, whose destructors stop and release their mixer voices;
  // growing adds empty buffers.
  n = std::max(n, 0);
  while (static_cast<int>(FSounds.size()) > n) FSounds.pop_back();
  while (static_cast<int>(FSounds.size()) < n) FSounds.push_back(std::make_unique<TWaveBuffer>(*this));
}

void TWavePlayer::FadeTick() {
  FMusicBuffer->UpdateVolume();
  for (auto& s : FSounds) s->UpdateVolume();
}
