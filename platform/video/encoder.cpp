// The clip module's side of a clip: source pictures scaled to the clip's size
// by nearest neighbour and held until the next one comes (pictures that fall
// on the same time of the file are one), the tone rendered in step, both
// handed to the encoders.
#include <cstring>
#include <string>
#include <vector>

#include "platform/machine.h"
#include "platform/media/clip_module.h"
#include "platform/media/picture.h"
#include "platform/media/synth.h"
#include "platform/video/output.h"

using namespace pc;
using namespace pc::media;
using namespace pc::clips;

namespace {

std::int64_t picture_time(std::uint64_t time) { return static_cast<std::int64_t>(time / (units_per_second / pit_hz)); }
std::int64_t sample_at(std::uint64_t time) {
  return static_cast<std::int64_t>(media::sample_at(time, sample_rate_hz, units_per_second));
}

void copy_error(const std::string& text, char* error, std::size_t size) {
  if (size == 0) return;
  const std::size_t n = std::min(text.size(), size - 1);
  std::memcpy(error, text.data(), n);
  error[n] = '\0';
}

}  // namespace

struct z20_clip {
  Output out;
  int width = 0, height = 0;
  std::vector<int> columns, rows;  // the source pixel of each painted column and row
  int source_w = 0, source_h = 0;
  std::vector<std::uint8_t> pixels;  // the scaled picture of the pending frame
  std::array<std::uint32_t, 256> palette{};
  bool pending = false;
  std::int64_t pending_time = 0;
  std::int64_t last_time = -1;  // of the last frame handed to the encoder

  SquareWave wave;
  std::vector<float> samples;  // rendered, not yet encoded
  std::int64_t rendered = 0;   // samples rendered since time 0
  std::int64_t encoded = 0;    // samples encoded

  explicit z20_clip(float amplitude) : wave(sample_rate_hz, amplitude) {}

  void lay_out(int w, int h) {
    if (w == source_w && h == source_h) return;
    source_w = w;
    source_h = h;
    columns.resize(static_cast<std::size_t>(width));
    rows.resize(static_cast<std::size_t>(height));
    for (int i = 0; i < width; ++i) columns[static_cast<std::size_t>(i)] = nearest_source(i, width, w);
    for (int i = 0; i < height; ++i) rows[static_cast<std::size_t>(i)] = nearest_source(i, height, h);
  }

  void paint(const std::uint8_t* source, int w, int h) {
    lay_out(w, h);
    for (int y = 0; y < height; ++y) {
      std::uint8_t* row = &pixels[static_cast<std::size_t>(y) * width];
      if (y > 0 && rows[y] == rows[y - 1]) {
        std::memcpy(row, row - width, static_cast<std::size_t>(width));
        continue;
      }
      const std::uint8_t* src = source + static_cast<std::ptrdiff_t>(rows[y]) * w;
      for (int x = 0; x < width; ++x) row[x] = src[columns[x]];
    }
  }

  void hand_on() {
    if (!pending) return;
    out.picture(pixels.data(), palette.data(), pending_time);
    last_time = pending_time;
    pending = false;
  }

  void sound_until(std::int64_t sample) {
    if (!out.has_sound() || sample <= rendered) return;
    const std::size_t from = samples.size();
    samples.resize(from + static_cast<std::size_t>(sample - rendered));
    wave.render(std::span<float>(samples).subspan(from));
    rendered = sample;
    const auto n = static_cast<std::size_t>(out.sound_frame_samples());
    std::size_t used = 0;
    for (; samples.size() - used >= n; used += n, encoded += static_cast<std::int64_t>(n))
      out.sound(samples.data() + used, encoded);
    samples.erase(samples.begin(), samples.begin() + static_cast<std::ptrdiff_t>(used));
  }
};

extern "C" {

z20_clip* z20_clip_open(const char* path, const z20_clip_format* f, int width, int height, float amplitude,
                        char* error, std::size_t error_size) {
  auto clip = std::make_unique<z20_clip>(amplitude);
  const Format format{"", f->container, f->video_encoder, f->video_codec, f->audio_encoder, f->audio_codec};
  std::string why;
  if (!clip->out.open(path, format, width, height, why)) {
    copy_error(why, error, error_size);
    return nullptr;
  }
  clip->width = width;
  clip->height = height;
  clip->pixels.resize(static_cast<std::size_t>(width) * height);
  // The first samples of the run (the boot's silence) take the encoder's
  // priming: no packet falls before time 0, where the file would move every
  // stream.
  clip->rendered = clip->encoded = clip->out.sound_priming();
  return clip.release();
}

void z20_clip_picture(z20_clip* c, std::uint64_t time, const std::uint8_t* pixels, int w, int h,
                      const std::uint32_t* palette) {
  c->sound_until(sample_at(time));
  const std::int64_t at = picture_time(time);
  if (c->pending && c->out.file_time(c->pending_time) < c->out.file_time(at)) c->hand_on();
  c->paint(pixels, w, h);
  std::memcpy(c->palette.data(), palette, sizeof c->palette);
  c->pending = true;
  c->pending_time = at;
}

void z20_clip_advance(z20_clip* c, std::uint64_t time) { c->sound_until(sample_at(time)); }

void z20_clip_speaker(z20_clip* c, std::uint64_t time, unsigned hz) {
  c->sound_until(sample_at(time));
  c->wave.set_hz(hz);
}

int z20_clip_finish(z20_clip* clip, std::uint64_t time, char* error, std::size_t error_size) {
  const std::unique_ptr<z20_clip> c(clip);
  c->hand_on();
  // The last screen lasts until the end: it is shown once more then.
  const std::int64_t end = picture_time(time);
  if (c->last_time >= 0 && c->out.file_time(c->last_time) < c->out.file_time(end)) {
    c->pending = true;
    c->pending_time = end;
    c->hand_on();
  }
  c->sound_until(sample_at(time));
  if (c->out.has_sound() && !c->samples.empty()) {
    c->samples.resize(static_cast<std::size_t>(c->out.sound_frame_samples()), 0.0f);
    c->out.sound(c->samples.data(), c->encoded);
    c->samples.clear();
  }
  c->out.close();
  if (c->out.failed()) copy_error(c->out.error(), error, error_size);
  return c->out.failed() ? 0 : 1;
}

}  // extern "C"
