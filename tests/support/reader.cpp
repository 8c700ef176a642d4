/*
 * Reads a clip back in one pass over its packets: each packet goes to the decoder of its stream,
 * and the frames that come out fill the ReadClip. A picture's showing ends only when the next one
 * starts, so the newest picture is held back and stored under the wanted times once the following
 * start time is known. Sound is resampled to mono floats and placed by timestamp, so gaps and
 * priming don't shift it. After the last packet both decoders are flushed, and only then is the
 * final picture stored.
 */
#include "tests/support/reader.h"

#include <algorithm>
#include <cstring>

#include "platform/video/output.h"

namespace pc::clips {

namespace {

struct FileFree {
  void operator()(AVFormatContext* p) const { avformat_close_input(&p); }
};

struct Decoder {
  CodecPtr codec;
  int stream = -1;
};

// A negative stream index counts as success and leaves `name` as it was, so a clip without sound
// still reads. Callers must check `d.stream` before they use `d.codec`.
bool open_decoder(AVFormatContext* file, AVMediaType type, Decoder& d, std::string& name) {
  const AVCodec* codec = nullptr;
  d.stream = av_find_best_stream(file, type, -1, -1, &codec, 0);
  if (d.stream < 0) return true;
  d.codec.reset(avcodec_alloc_context3(codec));
  avcodec_parameters_to_context(d.codec.get(), file->streams[d.stream]->codecpar);
  name = codec->name;
  return avcodec_open2(d.codec.get(), codec, nullptr) >= 0;
}

// The RGB picture of a decoded frame.
std::vector<std::uint8_t> rgb_of(const AVFrame* f) {
  std::vector<std::uint8_t> rgb(static_cast<std::size_t>(f->width) * f->height * 3);
  // Input and output sizes are equal, so the point filter scales nothing and only the pixel format
  // changes.
  SwsContext* s = sws_getContext(f->width, f->height, static_cast<AVPixelFormat>(f->format), f->width, f->height,
                                 AV_PIX_FMT_RGB24, SWS_POINT, nullptr, nullptr, nullptr);
  std::uint8_t* out[4] = {rgb.data(), nullptr, nullptr, nullptr};
  // Rows are packed without padding: a picture 320 wide has rows of 960 bytes.
  const int pitch[4] = {f->width * 3, 0, 0, 0};
  sws_scale(s, f->data, f->linesize, 0, f->height, out, pitch);
  sws_freeContext(s);
  return rgb;
}

}  // namespace

bool read_clip(const std::string& path, std::span<const std::int64_t> wanted, ReadClip& clip, std::string& error) {
  clip = {};
  AVFormatContext* opened = nullptr;
  if (const int r = avformat_open_input(&opened, path.c_str(), nullptr, nullptr); r < 0) {
    error = "cannot open " + path + ": " + av_error_text(r);
    return false;
  }
  // From here on every return closes the file.
  std::unique_ptr<AVFormatContext, FileFree> file(opened);
  if (const int r = avformat_find_stream_info(file.get(), nullptr); r < 0) {
    error = "cannot read " + path + ": " + av_error_text(r);
    return false;
  }
  clip.container = file->iformat->name;
  Decoder picture, sound;
  if (!open_decoder(file.get(), AVMEDIA_TYPE_VIDEO, picture, clip.video_codec) ||
      !open_decoder(file.get(), AVMEDIA_TYPE_AUDIO, sound, clip.audio_codec)) {
    error = "no decoder for " + path;
    return false;
  }
  clip.pictures.resize(wanted.size());
  std::vector<std::uint8_t> last;  // the picture shown since the last time
  std::int64_t last_time = 0;
  // The span is half open. With pictures at 0 and 100, a wanted 99 takes the first and 100 the
  // second; a time before the first picture leaves its entry empty.
  const auto keep_until = [&](std::int64_t until) {  // the last picture was shown up to `until`
    for (std::size_t i = 0; i < wanted.size(); ++i)
      if (!last.empty() && wanted[i] >= last_time && wanted[i] < until) clip.pictures[i] = last;
  };
  ResamplerPtr resampler;
  FramePtr frame(av_frame_alloc());
  PacketPtr packet(av_packet_alloc());
  const auto drain = [&](Decoder& d) {
    while (avcodec_receive_frame(d.codec.get(), frame.get()) >= 0) {
      const AVRational base = file->streams[d.stream]->time_base;
      const std::int64_t pts = frame->best_effort_timestamp;
      if (d.stream == picture.stream) {
        const std::int64_t t = av_rescale_q(pts, base, picture_time_base);
        clip.width = frame->width;
        clip.height = frame->height;
        clip.times.push_back(t);
        // Must run before `last` and `last_time` change, as it stores the previous picture.
        keep_until(t);
        // When no wanted time is left at or after `t`, the conversion is skipped, and the empty
        // `last` keeps `keep_until` from storing anything.
        const bool needed = std::any_of(wanted.begin(), wanted.end(), [t](std::int64_t w) { return w >= t; });
        last = needed ? rgb_of(frame.get()) : std::vector<std::uint8_t>{};
        last_time = t;
      } else {
        // Built from the first sound frame, which tells the layout, format and rate to convert
        // from, then kept for the whole stream.
        if (!resampler) {
          SwrContext* s = nullptr;
          AVChannelLayout mono = AV_CHANNEL_LAYOUT_MONO;
          swr_alloc_set_opts2(&s, &mono, AV_SAMPLE_FMT_FLT, sample_rate_hz, &frame->ch_layout,
                              static_cast<AVSampleFormat>(frame->format), frame->sample_rate, 0, nullptr);
          swr_init(s);
          resampler.reset(s);
        }
        const std::int64_t first = av_rescale_q(pts, base, sound_time_base);
        std::vector<float> out(static_cast<std::size_t>(frame->nb_samples) + 256);
        auto* to = reinterpret_cast<std::uint8_t*>(out.data());
        const int n = swr_convert(resampler.get(), &to, static_cast<int>(out.size()),
                                  const_cast<const std::uint8_t**>(frame->extended_data), frame->nb_samples);
        // Each sample at its own time; the encoder's priming before time 0 is dropped.
        for (int i = 0; i < n; ++i) {
          const std::int64_t at = first + i;
          if (at < 0) continue;
          // Growing fills with zeros, so a gap between timestamps reads as silence.
          if (static_cast<std::size_t>(at) >= clip.sound.size()) clip.sound.resize(static_cast<std::size_t>(at) + 1);
          clip.sound[static_cast<std::size_t>(at)] = out[static_cast<std::size_t>(i)];
        }
      }
      av_frame_unref(frame.get());
    }
  };
  while (av_read_frame(file.get(), packet.get()) >= 0) {
    Decoder* d = packet->stream_index == picture.stream ? &picture
                 : packet->stream_index == sound.stream ? &sound
                                                        : nullptr;
    // Packets come in decoding order, so the last one read need not end last; hence the maximum.
    if (d == &picture && packet->pts != AV_NOPTS_VALUE)
      clip.end = std::max(clip.end, av_rescale_q(packet->pts + packet->duration,
                                                 file->streams[picture.stream]->time_base, picture_time_base));
    if (d && avcodec_send_packet(d->codec.get(), packet.get()) >= 0) drain(*d);
    av_packet_unref(packet.get());
  }
  // A null packet makes a decoder give out the frames it still holds back.
  for (Decoder* d : {&picture, &sound}) {
    if (d->stream < 0) continue;
    avcodec_send_packet(d->codec.get(), nullptr);
    drain(*d);
  }
  // The last picture has no successor, so it also answers wanted times after the clip's end.
  keep_until(INT64_MAX);
  return true;
}

}  // namespace pc::clips
