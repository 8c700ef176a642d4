/*
 * Encodes pictures and sound through FFmpeg and writes them into one container file. Opening sets
 * up the container, the encoders and the header, in that order; afterwards each picture or block
 * of sound fills a reused frame, which is sent to its encoder, and the packets that come out are
 * written at once. The first failure after opening is kept and turns later pictures and sounds
 * into no-ops. Closing drains the encoders, writes the trailer and releases the file.
 */
#include "platform/video/output.h"

extern "C" {
#include <libavutil/opt.h>
}

#include <array>
#include <cstring>

namespace pc::clips {

std::string av_error_text(int code) {
  char text[AV_ERROR_MAX_STRING_SIZE] = {};
  av_strerror(code, text, sizeof text);
  return text;
}

namespace {

// Settings per encoder: quick enough to record faster than the game plays,
// sharp enough for pixel art.
void tune(AVCodecContext* c, std::string_view encoder, AVDictionary** options) {
  // Must run before the encoder is opened, as the options are read then. An encoder not named
  // here, such as the GIF one, keeps its defaults.
  if (encoder == "libx264") {
    av_dict_set(options, "preset", "veryfast", 0);
    av_dict_set(options, "crf", "18", 0);
  } else if (encoder == "libvpx-vp9") {
    av_dict_set(options, "deadline", "realtime", 0);
    av_dict_set(options, "cpu-used", "8", 0);
    av_dict_set(options, "row-mt", "1", 0);
    av_dict_set(options, "crf", "24", 0);
    // With a bit rate of 0 the VP9 encoder holds the quality given by crf instead of aiming at a
    // rate.
    c->bit_rate = 0;
  }
}

const AVCodec* find_encoder(std::string_view name, std::string_view codec, std::string& error) {
  // Copied into a string because a string_view need not end in a zero byte, which the C call
  // relies on.
  const AVCodec* found = avcodec_find_encoder_by_name(std::string(name).c_str());
  if (!found) error = "this FFmpeg cannot encode " + std::string(codec) + " (no " + std::string(name) + " encoder)";
  return found;
}

bool open_encoder(AVCodecContext* c, const AVCodec* codec, AVDictionary** options, std::string_view name,
                  std::string& error) {
  const int r = avcodec_open2(c, codec, options);
  // avcodec_open2 leaves the options it did not use in the dictionary, so it is freed whether or
  // not the encoder opened.
  av_dict_free(options);
  if (r < 0) error = "the " + std::string(name) + " encoder refused its settings: " + av_error_text(r);
  return r >= 0;
}

}  // namespace

Output::~Output() {
  // Does nothing if the file was closed before, since close() leaves file_ null.
  close();
}

void Output::fail(const std::string& what, int code) {
  // Only the first failure is kept: those after it are often just its consequences.
  if (error_.empty()) error_ = what + ": " + av_error_text(code);
}

bool Output::open_picture(const Format& format, int width, int height, std::string& error) {
  const AVCodec* codec = find_encoder(format.video_encoder, format.video_codec, error);
  if (!codec) return false;
  picture_.reset(avcodec_alloc_context3(codec));
  AVCodecContext* c = picture_.get();
  c->width = width;
  c->height = height;
  c->time_base = picture_time_base;
  c->framerate = AVRational{1193182, 65536};  // the timer's rate; the frames themselves come when the screen changes
  c->sample_aspect_ratio = AVRational{1, 1};
  // GIF stores palette indices as they are; the other encoders get YUV with colour at half
  // resolution, converted by the scaler.
  c->pix_fmt = format.video_encoder == "gif" ? AV_PIX_FMT_PAL8 : AV_PIX_FMT_YUV420P;
  c->gop_size = 36;    // a key frame at least every two seconds of play
  c->max_b_frames = 0;  // every picture stored at its own time, in order
  if (c->pix_fmt == AV_PIX_FMT_YUV420P) {
    // These tags tell players which matrix and range to decode with, and they match what the
    // scaler produces by default.
    c->colorspace = AVCOL_SPC_SMPTE170M;
    c->color_range = AVCOL_RANGE_MPEG;
    c->color_primaries = AVCOL_PRI_SMPTE170M;
    c->color_trc = AVCOL_TRC_SMPTE170M;
    // Both sizes are equal, so this only converts the pixel format; the scaling was done by the
    // caller.
    scaler_.reset(sws_getContext(width, height, AV_PIX_FMT_PAL8, width, height, AV_PIX_FMT_YUV420P, SWS_POINT,
                                 nullptr, nullptr, nullptr));
  }
  // Such containers keep the codec's headers in the file's header rather than in the packets. The
  // flag must be set before the encoder opens.
  if (file_->oformat->flags & AVFMT_GLOBALHEADER) c->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
  AVDictionary* options = nullptr;
  tune(c, format.video_encoder, &options);
  if (!open_encoder(c, codec, &options, format.video_codec, error)) return false;
  picture_stream_ = avformat_new_stream(file_, nullptr);
  // Copied only after the encoder is open, because opening it fills in the codec's header data.
  avcodec_parameters_from_context(picture_stream_->codecpar, c);
  picture_stream_->time_base = c->time_base;
  return true;
}

bool Output::open_sound(const Format& format, std::string& error) {
  const AVCodec* codec = find_encoder(format.audio_encoder, format.audio_codec, error);
  if (!codec) return false;
  sound_.reset(avcodec_alloc_context3(codec));
  AVCodecContext* c = sound_.get();
  c->sample_rate = sample_rate_hz;
  c->time_base = sound_time_base;
  // Takes the first sample format the encoder lists, or planar float if it lists none; the
  // resampler below converts to it.
  c->sample_fmt = codec->sample_fmts ? codec->sample_fmts[0] : AV_SAMPLE_FMT_FLTP;
  c->bit_rate = 96000;
  AVChannelLayout mono = AV_CHANNEL_LAYOUT_MONO;
  av_channel_layout_copy(&c->ch_layout, &mono);
  if (file_->oformat->flags & AVFMT_GLOBALHEADER) c->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
  AVDictionary* options = nullptr;
  if (!open_encoder(c, codec, &options, format.audio_codec, error)) return false;
  SwrContext* swr = nullptr;
  // Only the sample format changes here. Rate and channels are the same on both sides, so as many
  // samples come out as go in.
  if (swr_alloc_set_opts2(&swr, &c->ch_layout, c->sample_fmt, sample_rate_hz, &mono, AV_SAMPLE_FMT_FLT,
                          sample_rate_hz, 0, nullptr) < 0 ||
      swr_init(swr) < 0) {
    // Not yet owned by resampler_, so it is freed by hand.
    swr_free(&swr);
    error = "cannot convert the sound for the " + std::string(format.audio_codec) + " encoder";
    return false;
  }
  resampler_.reset(swr);
  sound_stream_ = avformat_new_stream(file_, nullptr);
  avcodec_parameters_from_context(sound_stream_->codecpar, c);
  sound_stream_->time_base = c->time_base;
  return true;
}

// The file is created only once the encoders are open, so a format that cannot be encoded leaves
// an existing file untouched. After a failure here, whatever was set up is released by close().
bool Output::open(const std::string& path, const Format& format, int width, int height, std::string& error) {
  av_log_set_level(AV_LOG_QUIET);  // the command says what went wrong, in one line
  if (avformat_alloc_output_context2(&file_, nullptr, std::string(format.container).c_str(), path.c_str()) < 0 ||
      !file_) {
    error = "this FFmpeg cannot write " + std::string(format.container) + " files";
    return false;
  }
  if (!open_picture(format, width, height, error)) return false;
  if (!format.audio_encoder.empty() && !open_sound(format, error)) return false;
  if (const int r = avio_open(&file_->pb, path.c_str(), AVIO_FLAG_WRITE); r < 0) {
    error = "cannot create the video: " + av_error_text(r);
    return false;
  }
  AVDictionary* options = nullptr;
  // Fragments: a file cut short (a full disk) still plays up to its last one.
  if (format.container == "mp4") av_dict_set(&options, "movflags", "frag_keyframe+empty_moov+default_base_moof", 0);
  const int r = avformat_write_header(file_, &options);
  av_dict_free(&options);
  if (r < 0) {
    error = "cannot write the video: " + av_error_text(r);
    return false;
  }
  // Tells close() that a trailer is due; writing one without a header is not allowed.
  header_written_ = true;
  // Read after the header is written, since the muxer may replace the time base asked for with its
  // own.
  step_ = picture_stream_->time_base;
  if (format.container == "gif") {
    step_ = AVRational{2, 100};
    step_rounding_ = AV_ROUND_UP;
    // The last picture (the end's screen) lasts one step: without this it
    // would last as long as the delay before it.
    av_opt_set_int(file_->priv_data, "final_delay", 2, 0);
  }
  packet_.reset(av_packet_alloc());
  return true;
}

// Gives one frame to an encoder and writes every packet that is ready, which may be none or
// several. A null frame ends the stream and brings out what the encoder still holds.
void Output::send(AVCodecContext* codec, AVStream* stream, const AVFrame* frame) {
  if (failed()) return;
  int r = avcodec_send_frame(codec, frame);
  if (r < 0) return fail("cannot encode the video", r);
  while ((r = avcodec_receive_packet(codec, packet_.get())) >= 0) {
    // The encoder counts in its own time base and the file in the stream's, so timestamps are
    // converted before writing.
    av_packet_rescale_ts(packet_.get(), codec->time_base, stream->time_base);
    packet_->stream_index = stream->index;
    r = av_interleaved_write_frame(file_, packet_.get());
    // Writes are buffered, so an error on the disk may show in the I/O context while the call
    // itself reports success.
    if (r >= 0 && file_->pb->error < 0) r = file_->pb->error;
    if (r < 0) return fail("cannot write the video", r);
  }
  // EAGAIN means the encoder wants more input and EOF that it is fully drained; both are the
  // normal ends of the loop.
  if (r != AVERROR(EAGAIN) && r != AVERROR_EOF) fail("cannot encode the video", r);
}

std::int64_t Output::file_time(std::int64_t time) const {
  return av_rescale_q_rnd(time, picture_time_base, step_, step_rounding_);
}

// The frame filled next: made once with `shape`'s fields, and given fresh
// buffers again only while the encoder still holds the last ones.
AVFrame* Output::next_frame(FramePtr& frame, const std::function<void(AVFrame*)>& shape, const char* what) {
  // Stands as the error if no frame can be allocated, when neither branch below changes it.
  int r = AVERROR(ENOMEM);
  if (frame) {
    r = av_frame_make_writable(frame.get());
  } else if (frame.reset(av_frame_alloc()); frame) {
    shape(frame.get());
    r = av_frame_get_buffer(frame.get(), 0);
    // A frame without buffers is dropped, so that the next call starts afresh instead of trying to
    // reuse it.
    if (r < 0) frame.reset();
  }
  if (r < 0) {
    fail(what, r);
    return nullptr;
  }
  return frame.get();
}

void Output::picture(const std::uint8_t* pixels, const std::uint32_t* palette, std::int64_t time) {
  if (failed()) return;
  AVCodecContext* c = picture_.get();
  AVFrame* frame = next_frame(picture_frame_, [c](AVFrame* f) {
    f->format = c->pix_fmt;
    f->width = c->width;
    f->height = c->height;
  }, "cannot encode the video");
  if (!frame) return;
  // Rounded to the file's step and back, so that the later conversion to the stream's time base
  // lands on that step: in a GIF, 30 ms is sent as 40 ms.
  frame->pts = av_rescale_q(file_time(time), step_, picture_time_base);
  if (scaler_) {
    // A paletted source has its indices in the first plane and 256 colours of 32 bits in the
    // second.
    const std::uint8_t* source[4] = {pixels, reinterpret_cast<const std::uint8_t*>(palette), nullptr, nullptr};
    const int pitch[4] = {c->width, 0, 0, 0};
    sws_scale(scaler_.get(), source, pitch, 0, c->height, frame->data, frame->linesize);
  } else {
    // Each colour by its first index: the GIF encoder, shrinking a picture's
    // own palette to the colours it uses, mixes up indices of one colour.
    std::array<std::uint8_t, 256> first{};
    // If entries 0 and 5 hold the same colour, first[5] is 0 and pixels of 5 are stored as 0. An
    // entry with no earlier twin maps to itself.
    for (int i = 0; i < 256; ++i) {
      first[i] = static_cast<std::uint8_t>(i);
      for (int j = 0; j < i; ++j)
        if (palette[j] == palette[i]) {
          first[i] = static_cast<std::uint8_t>(j);
          break;
        }
    }
    for (int y = 0; y < c->height; ++y) {
      // Rows are copied one by one because the frame's lines may be padded beyond the picture's
      // width.
      std::uint8_t* row = frame->data[0] + static_cast<std::ptrdiff_t>(y) * frame->linesize[0];
      const std::uint8_t* from = pixels + static_cast<std::ptrdiff_t>(y) * c->width;
      for (int x = 0; x < c->width; ++x) row[x] = first[from[x]];
    }
    std::memcpy(frame->data[1], palette, 256 * 4);
  }
  send(c, picture_stream_, frame);
}

// Encodes exactly one frame's worth, so `samples` must hold frame_size floats. `first` is the
// number of the first one and becomes the timestamp. Without a sound encoder nothing happens.
void Output::sound(const float* samples, std::int64_t first) {
  if (failed() || !sound_) return;
  AVCodecContext* c = sound_.get();
  AVFrame* frame = next_frame(sound_frame_, [c](AVFrame* f) {
    f->format = c->sample_fmt;
    f->sample_rate = c->sample_rate;
    f->nb_samples = c->frame_size;
    av_channel_layout_copy(&f->ch_layout, &c->ch_layout);
  }, "cannot encode the sound");
  if (!frame) return;
  const auto* in = reinterpret_cast<const std::uint8_t*>(samples);
  if (const int r = swr_convert(resampler_.get(), frame->data, c->frame_size, &in, c->frame_size); r < 0)
    return fail("cannot convert the sound", r);
  frame->pts = first;
  send(c, sound_stream_, frame);
}

// Can be called again: the second call returns at once. It also releases a file whose opening
// stopped halfway, in which case there is no trailer to write.
void Output::close() {
  if (!file_) return;
  if (header_written_) {
    header_written_ = false;
    // Both encoders must be drained before the trailer, which ends the file. After a failure these
    // calls return without sending.
    if (picture_) send(picture_.get(), picture_stream_, nullptr);
    if (sound_) send(sound_.get(), sound_stream_, nullptr);
    // Written even after a failure: it closes what did reach the file.
    if (const int r = av_write_trailer(file_); r < 0) fail("cannot write the video", r);
  }
  if (file_->pb) {
    // Flushed first, so that an error in writing the last buffered bytes is seen by the check
    // below.
    avio_flush(file_->pb);
    if (file_->pb->error < 0) fail("cannot write the video", file_->pb->error);
    if (const int r = avio_closep(&file_->pb); r < 0) fail("cannot write the video", r);
  }
  avformat_free_context(file_);
  file_ = nullptr;
}

}  // namespace pc::clips
