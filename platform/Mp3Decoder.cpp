/*
 * Decodes an MP3 file with libmpg123 from a copy held wholly in memory and fed to the library
 * through the read and seek callbacks below. Opening reads the file and passes once over its
 * frames to rewrite some layer II headers. It then opens a second handle on the same bytes and
 * takes the first format from it. The decoder owns both the bytes and the handle, so the bytes
 * live as long as the library may read them.
 */
#include "platform/Mp3Decoder.h"

#include <mpg123.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <vector>

#include "platform/Files.h"
#include "platform/SysUtils.h"

namespace plat {
namespace {

// mpg123_init runs once per process; a failure stays for every later OpenMp3.
std::once_flag gInitOnce;
bool gInitOk = false;

// The file in memory, read through the library's handle I/O.
struct MemoryInput {
  std::vector<uint8_t> Bytes;
  size_t Pos = 0;
};

mpg123_ssize_t ReadMemory(void* handle, void* buffer, size_t count) {
  auto& in = *static_cast<MemoryInput*>(handle);
  // At the end this copies 0 bytes, which the library takes as end of input.
  const size_t n = std::min(count, in.Bytes.size() - in.Pos);
  std::memcpy(buffer, in.Bytes.data() + in.Pos, n);
  in.Pos += n;
  return static_cast<mpg123_ssize_t>(n);
}

off_t SeekMemory(void* handle, off_t offset, int whence) {
  auto& in = *static_cast<MemoryInput*>(handle);
  const off_t base = whence == SEEK_SET ? 0 : whence == SEEK_CUR ? off_t(in.Pos) : off_t(in.Bytes.size());
  // Positions outside 0..size are refused: with 1000 bytes, Pos 400 and SEEK_CUR, an offset of
  // -500 returns -1 and leaves Pos alone.
  if (offset < -base || offset > off_t(in.Bytes.size()) - base) return -1;
  in.Pos = static_cast<size_t>(base + offset);
  return base + offset;
}

// A handle reading `in`; null when the library refuses it.
mpg123_handle* OpenHandle(MemoryInput& in, std::string& error) {
  int err = 0;
  mpg123_handle* h = mpg123_new(nullptr, &err);
  if (!h) {
    error = "MP3 decoder unavailable";
    return nullptr;
  }
  mpg123_param(h, MPG123_FLAGS, MPG123_FORCE_STEREO | MPG123_QUIET, 0);
  // No formats are allowed, then each rate the library knows in stereo signed 16-bit only, so the
  // output never changes layout, only rate.
  mpg123_format_none(h);
  const long* rates;
  size_t count;
  mpg123_rates(&rates, &count);
  for (size_t i = 0; i < count; ++i) mpg123_format(h, rates[i], MPG123_STEREO, MPG123_ENC_SIGNED_16);
  if (mpg123_replace_reader_handle(h, ReadMemory, SeekMemory, nullptr) != MPG123_OK ||
      mpg123_open_handle(h, &in) != MPG123_OK) {
    error = mpg123_strerror(h);
    mpg123_delete(h);
    return nullptr;
  }
  return h;
}

// A layer II frame in joint stereo whose stereo bound lies above the subbands
// its bitrate codes is narrowed by the library, which says so on stderr
// whatever the quiet flag.  Narrowing it in the header first decodes the same
// and keeps quiet.  The library itself finds the frames, as it will when
// decoding.
void NarrowStereoBounds(MemoryInput& in) {
  std::string error;
  mpg123_handle* h = OpenHandle(in, error);
  if (!h) return;
  int rc;
  while ((rc = mpg123_framebyframe_next(h)) == MPG123_OK || rc == MPG123_NEW_FORMAT) {
    mpg123_frameinfo info;
    if (mpg123_info(h, &info) != MPG123_OK) continue;
    // Stereo at up to 48 kbit/s a channel codes 8 subbands (12 at 32 kHz).
    if (info.version != MPG123_1_0 || info.layer != 2 || info.mode != MPG123_M_JOINT || info.bitrate <= 0 ||
        info.bitrate > 96)
      continue;
    const int limit = info.rate == 32000 ? 12 : 8;
    const off_t at = mpg123_framepos(h);
    // A layer II bound is 4 * (mode_ext + 1) subbands: mode_ext 3 means 16, past a limit of 8, so
    // the field (bits 5 and 4 of the fourth header byte) becomes 8 / 4 - 1 = 1. Frames whose
    // header falls outside the bytes are left alone.
    if (4 * (info.mode_ext + 1) <= limit || at < 0 || size_t(at) + 4 > in.Bytes.size()) continue;
    uint8_t& modeByte = in.Bytes[size_t(at) + 3];
    modeByte = static_cast<uint8_t>((modeByte & ~0x30) | (limit / 4 - 1) << 4);
  }
  mpg123_close(h);
  mpg123_delete(h);
  // The next handle reads the rewritten bytes from their start.
  in.Pos = 0;
}

class Mpg123Decoder : public Mp3Decoder {
 public:
  Mpg123Decoder(std::unique_ptr<MemoryInput> input, mpg123_handle* h, long rate)
      : FInput(std::move(input)), FHandle(h), FRate(static_cast<int>(rate)) {}
  ~Mpg123Decoder() override {
    mpg123_close(FHandle);
    mpg123_delete(FHandle);
  }
  int Rate() const override { return FRate; }

  int Read(int16_t* out, int frames) override {
    int got = 0;
    while (got < frames && !FEnded) {
      size_t done = 0;
      const int rc = mpg123_read(FHandle, reinterpret_cast<unsigned char*>(out + got * 2),
                                 static_cast<size_t>(frames - got) * 4, &done);
      got += static_cast<int>(done / 4);
      if (rc == MPG123_NEW_FORMAT) {
        long rate;
        int channels, encoding;
        if (mpg123_getformat(FHandle, &rate, &channels, &encoding) == MPG123_OK && rate > 0)
          FRate = static_cast<int>(rate);
        continue;
      }
      // A read that fails after giving some bytes is tried again; one that gives nothing ends the
      // stream until Rewind.
      if (rc == MPG123_DONE || (rc != MPG123_OK && done == 0)) FEnded = true;
    }
    return got;
  }

  bool Rewind() override {
    FEnded = false;
    return mpg123_seek(FHandle, 0, SEEK_SET) >= 0;
  }

 private:
  std::unique_ptr<MemoryInput> FInput;  // read by FHandle
  mpg123_handle* FHandle;
  int FRate;
  bool FEnded = false;
};

}  // namespace

std::unique_ptr<Mp3Decoder> OpenMp3(const std::string& utf8Path, std::string& error) {
  std::call_once(gInitOnce, [] { gInitOk = mpg123_init() == MPG123_OK; });
  if (!gInitOk) {
    error = "MP3 decoder unavailable";
    return nullptr;
  }
  auto input = std::make_unique<MemoryInput>();
  try {
    input->Bytes = ReadWholeFile(utf8Path);
  } catch (const Exception& e) {
    error = e.Message();
    return nullptr;
  }
  NarrowStereoBounds(*input);
  mpg123_handle* h = OpenHandle(*input, error);
  if (!h) return nullptr;
  long rate = 0;
  int channels = 0, encoding = 0;
  if (mpg123_getformat(h, &rate, &channels, &encoding) != MPG123_OK || rate <= 0) {
    error = "Not an MP3 file";
    mpg123_close(h);
    mpg123_delete(h);
    return nullptr;
  }
  return std::make_unique<Mpg123Decoder>(std::move(input), h, rate);
}

}  // namespace plat
