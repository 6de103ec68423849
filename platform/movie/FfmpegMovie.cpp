// The movie module: the FFmpeg decoder behind plat::OpenMovie, built as a
// library of its own so that the program loads FFmpeg's hundred-odd shared
// libraries only when a movie first plays.
#include "platform/MovieDecoder.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
#include <libavutil/imgutils.h>
#include <libavutil/opt.h>
#include <libswresample/swresample.h>
#include <libswscale/swscale.h>
}

#include <algorithm>
#include <deque>
#include <mutex>
#include <vector>

namespace plat {
namespace {

// Sound is decoded this far past the asked time; video instead runs one frame duration ahead.
constexpr double kLead = 0.25;  // seconds decoded ahead

// The buffer is zero-filled, so it is terminated even when av_strerror leaves it untouched.
std::string AvError(int code) {
  char buf[AV_ERROR_MAX_STRING_SIZE] = {};
  av_strerror(code, buf, sizeof buf);
  return buf;
}

// Decodes one file into two queues. FVideo holds pictures scaled to RGB565 with their times, and
// FAudio holds stereo 16-bit samples resampled to the asked rate. Only FAudio is guarded by
// FAudioLock, so ReadAudio can drain it while TakeSound fills it.
class FfmpegMovie : public MovieDecoder {
 public:
  // Each of these FFmpeg free calls accepts null, so a decoder whose Open stopped part way is torn
  // down the same way.
  ~FfmpegMovie() override {
    sws_freeContext(FSws);
    swr_free(&FSwr);
    avcodec_free_context(&FVideoCtx);
    avcodec_free_context(&FAudioCtx);
    av_frame_free(&FFrame);
    av_packet_free(&FPacket);
    avformat_close_input(&FFormat);
  }

  // Width and height are raised to at least 1, so the picture buffer and stride are never empty. A
  // stream whose decoder will not open is dropped rather than failing. Open fails with error set
  // only when neither stream remains, or when the sound cannot be converted and there is no video.
  bool Open(const std::string& path, int width, int height, int rate, std::string& error) {
    FWidth = std::max(1, width);
    FHeight = std::max(1, height);
    FRate = rate;
    int rc = avformat_open_input(&FFormat, path.c_str(), nullptr, nullptr);
    if (rc < 0) {
      error = AvError(rc);
      return false;
    }
    if ((rc = avformat_find_stream_info(FFormat, nullptr)) < 0) {
      error = AvError(rc);
      return false;
    }
    FVideoIndex = av_find_best_stream(FFormat, AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
    FAudioIndex = av_find_best_stream(FFormat, AVMEDIA_TYPE_AUDIO, -1, -1, nullptr, 0);
    if (FVideoIndex >= 0 && !OpenCodec(FVideoIndex, FVideoCtx)) FVideoIndex = -1;
    if (FAudioIndex >= 0 && !OpenCodec(FAudioIndex, FAudioCtx)) FAudioIndex = -1;
    if (FVideoIndex < 0 && FAudioIndex < 0) {
      error = "no playable stream";
      return false;
    }
    if (FAudioIndex >= 0) {
      AVChannelLayout stereo = AV_CHANNEL_LAYOUT_STEREO;
      // Whatever layout, format and rate the stream has becomes interleaved stereo S16 at FRate,
      // which is the two-samples-a-frame layout that ReadAudio hands out.
      if (swr_alloc_set_opts2(&FSwr, &stereo, AV_SAMPLE_FMT_S16, FRate, &FAudioCtx->ch_layout,
                              FAudioCtx->sample_fmt, FAudioCtx->sample_rate, 0, nullptr) < 0 ||
          swr_init(FSwr) < 0) {
        swr_free(&FSwr);
        avcodec_free_context(&FAudioCtx);
        FAudioIndex = -1;
        if (FVideoIndex < 0) {
          error = "unsupported sound";
          return false;
        }
      }
    }
    if (FVideoIndex >= 0) {
      const AVRational fr = av_guess_frame_rate(FFormat, FFormat->streams[FVideoIndex], nullptr);
      // A stream without a usable rate falls back to 25 frames a second. A rate of 30000/1001
      // gives about 0.0334 s a frame.
      FFrameDuration = fr.num > 0 && fr.den > 0 ? av_q2d(av_inv_q(fr)) : 1.0 / 25;
    }
    FFrame = av_frame_alloc();
    FPacket = av_packet_alloc();
    return FFrame && FPacket;
  }

  bool HasVideo() const override { return FVideoIndex >= 0; }
  bool HasAudio() const override { return FAudioIndex >= 0; }

  // At end of file both decoders are drained so their buffered frames still reach the queues. FEof
  // then stops all further reads. A read error also sets FEof but reports false.
  bool DecodeUntil(double seconds) override {
    while (!FEof && NeedMore(seconds)) {
      const int rc = av_read_frame(FFormat, FPacket);
      if (rc == AVERROR_EOF) {
        Drain(FVideoCtx, true);
        Drain(FAudioCtx, false);
        FEof = true;
        break;
      }
      if (rc < 0) {
        FEof = true;
        return false;
      }
      if (FPacket->stream_index == FVideoIndex) {
        // Packets of other streams, and packets a decoder refuses, are only released.
        if (avcodec_send_packet(FVideoCtx, FPacket) >= 0) Receive(FVideoCtx, true);
      } else if (FPacket->stream_index == FAudioIndex) {
        if (avcodec_send_packet(FAudioCtx, FPacket) >= 0) Receive(FAudioCtx, false);
      }
      av_packet_unref(FPacket);
      if (FFailed) return false;
    }
    return !FFailed;
  }

  // Takes every picture whose time has come and keeps the newest, dropping older ones that were
  // skipped over. Before the first picture is due it returns null; once the queue runs dry it
  // keeps returning the last picture.
  const uint16_t* FrameAt(double seconds) override {
    while (!FVideo.empty() && FVideo.front().Time <= seconds) {
      FCurrent = std::move(FVideo.front().Pixels);
      FCurrentTime = FVideo.front().Time;
      FVideo.pop_front();
      FHaveCurrent = true;
    }
    return FHaveCurrent ? FCurrent.data() : nullptr;
  }

  int ReadAudio(int16_t* out, int frames) override {
    std::lock_guard lock(FAudioLock);
    // The count is in frames of two samples: asking for 512 frames with 600 samples queued copies
    // 300 frames.
    const int n = std::min<int>(frames, static_cast<int>(FAudio.size() / 2));
    std::copy_n(FAudio.begin(), n * 2, out);
    FAudio.erase(FAudio.begin(), FAudio.begin() + n * 2);
    return n;
  }

  // Only after end of file can the movie be finished: the last picture must have been shown for
  // its full duration and the sound queue must be empty.
  bool Finished(double seconds) override {
    if (!FEof) return false;
    // Whatever is still queued, a movie is over two seconds after its end.
    if (seconds > std::max(FLastVideoTime, FAudioDecoded) + 2.0) return true;
    if (HasVideo() && (!FVideo.empty() || seconds < FLastVideoTime + FFrameDuration)) return false;
    std::lock_guard lock(FAudioLock);
    return FAudio.empty();
  }

 private:
  struct Picture {
    double Time;
    std::vector<uint16_t> Pixels;
  };

  // On any failure ctx is left null, which Open reads as that stream being dropped.
  bool OpenCodec(int index, AVCodecContext*& ctx) {
    const AVCodecParameters* par = FFormat->streams[index]->codecpar;
    const AVCodec* codec = avcodec_find_decoder(par->codec_id);
    if (!codec) return false;
    ctx = avcodec_alloc_context3(codec);
    if (!ctx || avcodec_parameters_to_context(ctx, par) < 0) {
      avcodec_free_context(&ctx);
      return false;
    }
    ctx->thread_count = 1;
    if (avcodec_open2(ctx, codec, nullptr) < 0) {
      avcodec_free_context(&ctx);
      return false;
    }
    return true;
  }

  // Video wants a picture queued beyond the asked time plus one frame, and audio wants kLead
  // seconds decoded past it. At 10 s with 0.04 s frames, decoding goes on until a picture at 10.04
  // s or later is queued and 10.25 s of sound is decoded.
  bool NeedMore(double seconds) {
    if (HasVideo() && (FVideo.empty() || FVideo.back().Time < seconds + FFrameDuration)) return true;
    return HasAudio() && FAudioDecoded < seconds + kLead;
  }

  void Drain(AVCodecContext* ctx, bool video) {
    if (!ctx) return;
    // A null packet puts the decoder into draining mode, and Receive then collects what it still
    // holds until AVERROR_EOF.
    avcodec_send_packet(ctx, nullptr);
    Receive(ctx, video);
  }

  void Receive(AVCodecContext* ctx, bool video) {
    for (;;) {
      const int rc = avcodec_receive_frame(ctx, FFrame);
      // EAGAIN means the decoder needs another packet. Any other negative code sets FFailed, which
      // DecodeUntil then returns as false.
      if (rc == AVERROR(EAGAIN) || rc == AVERROR_EOF) return;
      if (rc < 0) {
        FFailed = true;
        return;
      }
      if (video)
        TakePicture();
      else
        TakeSound();
      av_frame_unref(FFrame);
    }
  }

  void TakePicture() {
    const AVStream* st = FFormat->streams[FVideoIndex];
    // A frame without a timestamp is placed one frame after the previous one, or at 0 when it is
    // the first. Times are made relative to the stream's start time.
    double t = FLastVideoTime + FFrameDuration;
    if (FFrame->best_effort_timestamp != AV_NOPTS_VALUE) {
      t = FFrame->best_effort_timestamp * av_q2d(st->time_base);
      if (st->start_time != AV_NOPTS_VALUE) t -= st->start_time * av_q2d(st->time_base);
    } else if (FVideoCount == 0) {
      t = 0;
    }
    ++FVideoCount;
    FLastVideoTime = t;
    // The scaler is reused while the source size and format stay the same. The output is FWidth by
    // FHeight RGB565 at two bytes a pixel, hence the stride of FWidth * 2.
    FSws = sws_getCachedContext(FSws, FFrame->width, FFrame->height, static_cast<AVPixelFormat>(FFrame->format),
                                FWidth, FHeight, AV_PIX_FMT_RGB565LE, SWS_BILINEAR, nullptr, nullptr, nullptr);
    if (!FSws) {
      FFailed = true;
      return;
    }
    Picture p{t, std::vector<uint16_t>(static_cast<size_t>(FWidth) * FHeight)};
    uint8_t* dst[4] = {reinterpret_cast<uint8_t*>(p.Pixels.data()), nullptr, nullptr, nullptr};
    int stride[4] = {FWidth * 2, 0, 0, 0};
    sws_scale(FSws, FFrame->data, FFrame->linesize, 0, FFrame->height, dst, stride);
    FVideo.push_back(std::move(p));
  }

  void TakeSound() {
    // This is an upper bound of frames for this input plus any the resampler has buffered;
    // FConvert holds two interleaved samples for each frame.
    const int maxOut = swr_get_out_samples(FSwr, FFrame->nb_samples);
    if (maxOut <= 0) return;
    FConvert.resize(static_cast<size_t>(maxOut) * 2);
    uint8_t* out[1] = {reinterpret_cast<uint8_t*>(FConvert.data())};
    const int got = swr_convert(FSwr, out, maxOut, const_cast<const uint8_t**>(FFrame->extended_data),
                                FFrame->nb_samples);
    if (got <= 0) return;
    // Seconds are counted at the output rate: 1024 frames at 44100 Hz add about 0.0232 s.
    FAudioDecoded += static_cast<double>(got) / FRate;
    std::lock_guard lock(FAudioLock);
    FAudio.insert(FAudio.end(), FConvert.begin(), FConvert.begin() + got * 2);
  }

  AVFormatContext* FFormat = nullptr;
  AVCodecContext* FVideoCtx = nullptr;
  AVCodecContext* FAudioCtx = nullptr;
  SwsContext* FSws = nullptr;
  SwrContext* FSwr = nullptr;
  AVFrame* FFrame = nullptr;
  AVPacket* FPacket = nullptr;
  int FVideoIndex = -1, FAudioIndex = -1;
  int FWidth = 1, FHeight = 1, FRate = 44100;
  double FFrameDuration = 0.04;
  double FLastVideoTime = 0;
  int64_t FVideoCount = 0;
  double FAudioDecoded = 0;
  bool FEof = false, FFailed = false;
  std::deque<Picture> FVideo;
  std::vector<uint16_t> FCurrent;
  double FCurrentTime = 0;
  bool FHaveCurrent = false;
  std::mutex FAudioLock;
  std::deque<int16_t> FAudio;
  std::vector<int16_t> FConvert;
};

}  // namespace

}  // namespace plat

// The module's one entry, found by name when the program loads it.
extern "C" __attribute__((visibility("default"))) plat::MovieDecoder* VelmorOpenMovie(const std::string& utf8Path,
                                                                                     int width, int height,
                                                                                     int audioRate,
                                                                                     std::string& error) {
  // FFmpeg's own logging is silenced; failures come back through error instead.
  av_log_set_level(AV_LOG_QUIET);
  auto movie = std::make_unique<plat::FfmpegMovie>();
  // On failure the unique_ptr frees the half-opened decoder; on success the caller owns the raw
  // pointer.
  if (!movie->Open(utf8Path, width, height, audioRate, error)) return nullptr;
  return movie.release();
}
