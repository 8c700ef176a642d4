// The FFmpeg side of a clip: one file with a picture stream and, when the
// format has one, a sound stream, each fed whole frames with their times.
#pragma once

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libswresample/swresample.h>
#include <libswscale/swscale.h>
}

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/media/clips.h"

namespace pc::clips {

// Picture times count clocks of the timer chip (1193182 a second): a tick is
// 65536 of them exactly, so no frame's time is rounded.
constexpr AVRational picture_time_base{1, 1193182};
constexpr AVRational sound_time_base{1, sample_rate_hz};

std::string av_error_text(int code);

template <typename T, void (*Free)(T**)>
struct AvFree {
  void operator()(T* p) const { Free(&p); }
};
using FramePtr = std::unique_ptr<AVFrame, AvFree<AVFrame, av_frame_free>>;
using PacketPtr = std::unique_ptr<AVPacket, AvFree<AVPacket, av_packet_free>>;
using CodecPtr = std::unique_ptr<AVCodecContext, AvFree<AVCodecContext, avcodec_free_context>>;
using ResamplerPtr = std::unique_ptr<SwrContext, AvFree<SwrContext, swr_free>>;

struct ScalerFree {
  void operator()(SwsContext* p) const { sws_freeContext(p); }
};

class Output {
 public:
  // Opens the encoders and the file for `format` at `width` x `height`;
  // false with `error` set.
  bool open(const std::string& path, const Format& format, int width, int height, std::string& error);
  ~Output();

  bool has_sound() const { return sound_ != nullptr; }
  // The sound encoder's priming: its packets come this many samples before
  // their frames. The sound is handed on from this sample on, so that no
  // packet falls before time 0 (where the file would move every stream).
  int sound_priming() const { return sound_ ? sound_->initial_padding : 0; }
  // Samples per sound frame.
  int sound_frame_samples() const { return sound_ ? sound_->frame_size : 0; }
  // A picture time (picture_time_base) as the step of the file's pictures
  // that shows it: pictures that fall on the same step are one picture, the
  // last one. The step is the file's own unit, and in a GIF 2/100 s, the
  // shortest delay players show as written (they show a shorter one as
  // 1/10 s): a picture is shown from the first step at or after its time,
  // as the screen shows it then.
  std::int64_t file_time(std::int64_t time) const;
  // A frame of the picture (palette indices and a 256-colour palette) taken
  // at `time` in picture_time_base, shown from its step on; `pixels` holds
  // width x height indices.
  void picture(const std::uint8_t* pixels, const std::uint32_t* palette, std::int64_t time);
  // One sound frame of mono samples starting at sample `first`.
  void sound(const float* samples, std::int64_t first);
  // Drains the encoders and closes the file.
  void close();
  bool failed() const { return !error_.empty(); }
  const std::string& error() const { return error_; }

 private:
  bool open_picture(const Format& format, int width, int height, std::string& error);
  bool open_sound(const Format& format, std::string& error);
  void send(AVCodecContext* codec, AVStream* stream, const AVFrame* frame);
  void fail(const std::string& what, int code);
  AVFrame* next_frame(FramePtr& frame, const std::function<void(AVFrame*)>& shape, const char* what);

  AVFormatContext* file_ = nullptr;
  bool header_written_ = false;
  CodecPtr picture_, sound_;
  AVStream* picture_stream_ = nullptr;
  AVStream* sound_stream_ = nullptr;
  AVRational step_{1, 1};  // of the pictures' times
  AVRounding step_rounding_ = AV_ROUND_NEAR_INF;
  std::unique_ptr<SwsContext, ScalerFree> scaler_;
  ResamplerPtr resampler_;
  PacketPtr packet_;
  FramePtr picture_frame_, sound_frame_;  // reused from frame to frame
  std::string error_;
};

}  // namespace pc::clips
