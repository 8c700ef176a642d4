/*
 * Records a run as a video: screen changes become pictures held until the next one, and speaker
 * changes become a rendered square wave. A screen call compares the machine's state with the last
 * one taken, scales it by nearest neighbour and leaves it pending; it reaches the output once a
 * later picture falls on a later time of the file, or at the end. Sound is rendered up to each
 * call's time before anything changes, so calls must come in order of time. Times count from the
 * start setting, and finishing hands on whatever is still held.
 */
#include "clip.h"

#include <array>
#include <cstring>
#include <filesystem>
#include <vector>

#include "machine.h"
#include "output.h"
#include "picture.h"
#include "synth.h"

namespace pc::clips {

std::span<const Format> formats() {
  static constexpr Format known[] = {
      {".mp4", "mp4", "libx264", "H.264", "aac", "AAC"},
      {".webm", "webm", "libvpx-vp9", "VP9", "libopus", "Opus"},
      {".gif", "gif", "gif", "GIF", "", ""},
  };
  return known;
}

namespace {

// The screen as it stood when a frame was last taken.
struct Seen {
  // Differs from any real mode at the start, so the first screen is taken as a change.
  std::uint8_t mode = 0xFF;
  std::array<std::array<std::uint8_t, 3>, 256> dac{};
  std::array<std::uint8_t, 64000> frame{};
  std::array<TextCell, text_columns * text_rows> text{};
  int cursor_x = -1, cursor_y = -1;

  // Compares only what the mode paints: palette and pixels in mode 0x13, cells and cursor
  // otherwise. The half left out may be stale, but a change of mode makes the two unequal first
  // and take() then refreshes it.
  bool same(const Video& v) const {
    if (v.mode != mode) return false;
    if (v.mode == 0x13)
      return std::memcmp(v.dac.data(), dac.data(), sizeof dac) == 0 &&
             std::memcmp(pc::frame().data(), frame.data(), frame.size()) == 0;
    return v.cursor_x == cursor_x && v.cursor_y == cursor_y && std::memcmp(v.text.data(), text.data(), sizeof text) == 0;
  }
  void take(const Video& v) {
    mode = v.mode;
    if (v.mode == 0x13) {
      dac = v.dac;
      std::memcpy(frame.data(), pc::frame().data(), frame.size());
    } else {
      text = v.text;
      cursor_x = v.cursor_x;
      cursor_y = v.cursor_y;
    }
  }
};

// Which source pixel each pixel of a painted line of `painted` shows.
std::vector<int> line_map(int painted, int source) {
  std::vector<int> map(static_cast<std::size_t>(painted));
  for (int i = 0; i < painted; ++i) map[static_cast<std::size_t>(i)] = nearest_source(i, painted, source);
  return map;
}

// Whole timer ticks, 1193182 to the second, rounded down.
std::int64_t picture_time(std::uint64_t time) { return static_cast<std::int64_t>(time / (units_per_second / 1193182)); }
// Whole seconds and the rest are converted apart, so that the product does not overflow on a long
// run. At 48000 samples a second, 2.5 seconds give 96000 + 24000 = 120000.
std::int64_t sample_at(std::uint64_t time) {
  return static_cast<std::int64_t>(time / units_per_second * sample_rate_hz +
                                   time % units_per_second * sample_rate_hz / units_per_second);
}

}  // namespace

// Holds one picture at most and less than one encoder frame of sound between calls. The pixels and
// palette belong to the pending picture, and stay as they were after it is handed on, which
// finish() relies on.
struct Clip::Impl {
  Output out;
  int width = 0, height = 0;
  std::vector<int> graphics_columns, graphics_rows, text_columns_map, text_rows_map;
  std::vector<std::uint8_t> text_canvas = std::vector<std::uint8_t>(text_canvas_width * text_canvas_height);
  std::vector<std::uint8_t> pixels;  // the scaled picture of the pending frame
  std::array<std::uint32_t, 256> palette{};
  Seen seen;
  bool pending = false;
  std::int64_t pending_time = 0;
  std::int64_t last_time = -1;  // of the last frame handed to the encoder
  std::uint64_t frames = 0;
  std::uint64_t start = 0;

  SquareWave wave{sample_rate_hz, 0.3f};
  std::vector<float> samples;  // rendered, not yet encoded
  std::int64_t rendered = 0;   // samples rendered since time 0
  std::int64_t encoded = 0;    // samples encoded

  explicit Impl(float amplitude) : wave(sample_rate_hz, amplitude) {}

  // Fills the pixels and palette from the machine's screen. Both kinds of screen come out at the
  // same clip size, through their own column and row maps.
  void paint(const Video& v) {
    const bool graphics = v.mode == 0x13;
    const std::uint8_t* source = pc::frame().data();
    int source_width = screen_width;
    const std::vector<int>* columns = &graphics_columns;
    const std::vector<int>* rows = &graphics_rows;
    if (graphics) {
      for (std::size_t i = 0; i < 256; ++i)
        palette[i] = 0xFF000000u | std::uint32_t{dac_to_8bit(v.dac[i][0])} << 16 |
                     std::uint32_t{dac_to_8bit(v.dac[i][1])} << 8 | dac_to_8bit(v.dac[i][2]);
    } else {
      paint_text(v, std::span<std::uint8_t, text_canvas_width * text_canvas_height>(text_canvas));
      source = text_canvas.data();
      source_width = text_canvas_width;
      columns = &text_columns_map;
      rows = &text_rows_map;
      // Indices past the text colours become opaque black instead of keeping colours from an
      // earlier graphics screen.
      palette.fill(0xFF000000u);
      for (std::size_t i = 0; i < text_colours.size(); ++i)
        palette[i] = 0xFF000000u | std::uint32_t{text_colours[i][0]} << 16 | std::uint32_t{text_colours[i][1]} << 8 |
                     text_colours[i][2];
    }
    for (int y = 0; y < height; ++y) {
      std::uint8_t* row = &pixels[static_cast<std::size_t>(y) * width];
      // A row showing the same source line as the one above is copied from it, already scaled.
      // Stretching 200 lines to 240 or more repeats many.
      if (y > 0 && (*rows)[y] == (*rows)[y - 1]) {
        std::memcpy(row, row - width, static_cast<std::size_t>(width));
        continue;
      }
      const std::uint8_t* src = source + static_cast<std::ptrdiff_t>((*rows)[y]) * source_width;
      for (int x = 0; x < width; ++x) row[x] = src[(*columns)[x]];
    }
  }

  void hand_on() {
    if (!pending) return;
    out.picture(pixels.data(), palette.data(), pending_time);
    last_time = pending_time;
    pending = false;
    ++frames;
  }

  void screen(std::uint64_t time) {
    const Video& v = pc::video();
    if (seen.same(v)) return;
    const std::int64_t at = picture_time(time);
    // The old picture must go before paint() overwrites its pixels. If both fall on the same time
    // of the file it is dropped: in a GIF with steps of 20 ms rounded up, changes at 10 and 15 ms
    // both land on step 1, and only the later is kept.
    if (pending && out.file_time(pending_time) < out.file_time(at)) hand_on();
    seen.take(v);
    paint(v);
    pending = true;
    pending_time = at;
  }

  // Renders the current tone up to `sample` and encodes the full frames. A sample already passed
  // renders nothing, so sound never goes back.
  void sound_until(std::int64_t sample) {
    if (!out.has_sound() || sample <= rendered) return;
    const std::size_t from = samples.size();
    samples.resize(from + static_cast<std::size_t>(sample - rendered));
    wave.render(std::span<float>(samples).subspan(from));
    rendered = sample;
    const auto n = static_cast<std::size_t>(out.sound_frame_samples());
    std::size_t used = 0;
    // With frames of 1024 and 3000 samples waiting, two frames go out and 952 samples stay for the
    // next call. `encoded` is the number of the first sample in each frame.
    for (; samples.size() - used >= n; used += n, encoded += static_cast<std::int64_t>(n))
      out.sound(samples.data() + used, encoded);
    samples.erase(samples.begin(), samples.begin() + static_cast<std::ptrdiff_t>(used));
  }
};

Clip::Clip(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
Clip::~Clip() = default;

// Picks the format by the end of the file's name, opens the output and prepares the scaling maps.
// On failure it returns null with `error` set.
std::unique_ptr<Clip> Clip::create(const std::string& path, const Settings& settings, std::string& error,
                                   std::span<const Format> known) {
  const Format* format = nullptr;
  const std::string name = std::filesystem::path(path).filename().string();
  for (const Format& f : known)
    if (name.size() > f.extension.size() && name.ends_with(f.extension)) format = &f;
  if (!format) {
    error = "unknown kind of video; the name ends in";
    for (std::size_t i = 0; i < known.size(); ++i)
      error += (i == 0 ? " " : i + 1 == known.size() ? " or " : ", ") + std::string(known[i].extension);
    return nullptr;
  }
  auto impl = std::make_unique<Impl>(settings.amplitude);
  impl->start = settings.start;
  impl->width = screen_width * settings.scale;
  // Lines are stretched by 6/5, giving the 4:3 shape of the original display: 320 by 200 becomes
  // 320 by 240 at scale 1.
  impl->height = screen_height * 6 / 5 * settings.scale;
  if (!impl->out.open(path, *format, impl->width, impl->height, error)) return nullptr;
  // The first samples of the run (the boot's silence) take the encoder's priming.
  impl->rendered = impl->encoded = impl->out.sound_priming();
  impl->pixels.resize(static_cast<std::size_t>(impl->width) * impl->height);
  impl->graphics_columns = line_map(impl->width, screen_width);
  impl->graphics_rows = line_map(impl->height, screen_height);
  impl->text_columns_map = line_map(impl->width, text_canvas_width);
  impl->text_rows_map = line_map(impl->height, text_canvas_height);
  return std::unique_ptr<Clip>(new Clip(std::move(impl)));
}

void Clip::screen(std::uint64_t time) {
  // Anything before the start counts as time 0, as the unsigned difference would wrap to a huge
  // time.
  time = time > impl_->start ? time - impl_->start : 0;
  impl_->sound_until(sample_at(time));
  impl_->screen(time);
}

void Clip::speaker(std::uint64_t time, unsigned hz) {
  time = time > impl_->start ? time - impl_->start : 0;
  // The old tone must be rendered up to now before the new one is set, or the change would reach
  // back to the last rendered sample.
  impl_->sound_until(sample_at(time));
  impl_->wave.set_hz(hz);
}

bool Clip::finish(std::uint64_t time, std::string& error) {
  Impl& c = *impl_;
  time = time > c.start ? time - c.start : 0;
  c.hand_on();
  // The last screen lasts until the end: it is shown once more then.
  const std::int64_t end = picture_time(time);
  // Needs a picture already shown, and an end that falls later in the file than it; a second
  // picture at the same time would not be a step forward. The pixels are still those of the last
  // picture.
  if (c.last_time >= 0 && c.out.file_time(c.last_time) < c.out.file_time(end)) {
    c.pending = true;
    c.pending_time = end;
    c.hand_on();
  }
  c.sound_until(sample_at(time));
  // Less than one frame is left here, and the encoder is given whole frames, so the rest is filled
  // with silence.
  if (c.out.has_sound() && !c.samples.empty()) {
    c.samples.resize(static_cast<std::size_t>(c.out.sound_frame_samples()), 0.0f);
    c.out.sound(c.samples.data(), c.encoded);
    c.samples.clear();
  }
  // Closing drains the encoders and flushes the file, so a failure may show only now and is
  // checked after it.
  c.out.close();
  if (c.out.failed()) error = c.out.error();
  return !c.out.failed();
}

std::uint64_t Clip::frames() const { return impl_->frames; }

}  // namespace pc::clips
