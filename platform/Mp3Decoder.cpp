#include "platform/Mp3Decoder.h"

#include <mpg123.h>

#include <mutex>

namespace plat {
namespace {

std::once_flag gInitOnce;
bool gInitOk = false;

class Mpg123Decoder : public Mp3Decoder {
 public:
  explicit Mpg123Decoder(mpg123_handle* h, long rate) : FHandle(h), FRate(static_cast<int>(rate)) {}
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
      if (rc == MPG123_DONE || (rc != MPG123_OK && done == 0)) FEnded = true;
    }
    return got;
  }

  bool Rewind() override {
    FEnded = false;
    return mpg123_seek(FHandle, 0, SEEK_SET) >= 0;
  }

 private:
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
  int err = 0;
  mpg123_handle* h = mpg123_new(nullptr, &err);
  if (!h) {
    error = "MP3 decoder unavailable";
    return nullptr;
  }
  mpg123_param(h, MPG123_FLAGS, MPG123_FORCE_STEREO | MPG123_QUIET, 0);
  mpg123_format_none(h);
  const long* rates;
  size_t count;
  mpg123_rates(&rates, &count);
  for (size_t i = 0; i < count; ++i) mpg123_format(h, rates[i], MPG123_STEREO, MPG123_ENC_SIGNED_16);
  if (mpg123_open(h, utf8Path.c_str()) != MPG123_OK) {
    error = mpg123_strerror(h);
    mpg123_delete(h);
    return nullptr;
  }
  long rate = 0;
  int channels = 0, encoding = 0;
  if (mpg123_getformat(h, &rate, &channels, &encoding) != MPG123_OK || rate <= 0) {
    error = "Not an MP3 file";
    mpg123_close(h);
    mpg123_delete(h);
    return nullptr;
  }
  return std::make_unique<Mpg123Decoder>(h, rate);
}

}  // namespace plat
