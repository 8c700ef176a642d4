/*
 * Writes the machine's screen and speaker to a video file through functions looked up in a module
 * loaded at run time. create chooses the format by the file name's ending, loads the module and
 * opens the output. Each call of screen then compares the machine with the last picture handed on,
 * and passes either a new picture or only the time. Both kinds of screen go out as palette indices
 * with 256 colours. screen and speaker belong between create and finish.
 */
#include "platform/media/clips.h"

#include <dlfcn.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <utility>
#include <vector>

#include "platform/machine.h"
#include "platform/media/clip_module.h"
#include "platform/media/picture.h"

namespace pc::clips {

using namespace pc::media;

std::span<const Format> formats() {
  static constexpr Format known[] = {
      {".mp4", "mp4", "libx264", "H.264", "aac", "AAC"},
      {".webm", "webm", "libvpx-vp9", "VP9", "libopus", "Opus"},
      {".gif", "gif", "gif", "GIF", "", ""},
  };
  return known;
}

namespace {

// Test open to learn whether the module is usable: error may still hold the message of a first
// place that failed before a second one loaded.
struct Module {
  z20_clip_open_fn open = nullptr;
  z20_clip_picture_fn picture = nullptr;
  z20_clip_advance_fn advance = nullptr;
  z20_clip_speaker_fn speaker = nullptr;
  z20_clip_finish_fn finish = nullptr;
  std::string error;  // why it did not load
};

// The module beside the installed program (PREFIX/lib/z20/ for PREFIX/bin/z20),
// or else where the build made it; loaded once and kept.
const Module& module() {
  // The initialiser runs once, even when threads arrive together, and a failure is kept too: later
  // calls do not try again.
  static const Module loaded = [] {
    Module m;
#ifdef Z20_CLIP_MODULE
    std::vector<std::filesystem::path> places;
    std::error_code ec;
    // For /opt/bin/z20 the two parent_path steps give /opt. If the link cannot be read, only the
    // build's place is tried.
    const std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", ec);
    if (!ec) places.push_back(self.parent_path().parent_path() / Z20_CLIP_MODULE_INSTALLED);
    places.emplace_back(Z20_CLIP_MODULE);
    void* handle = nullptr;
    for (const auto& place : places) {
      if (!std::filesystem::exists(place, ec)) continue;
      // RTLD_NOW makes an unresolved function fail here, where another place can still be tried,
      // not in the middle of a clip.
      handle = dlopen(place.c_str(), RTLD_NOW | RTLD_LOCAL);
      if (handle) break;
      m.error = dlerror();
    }
    if (!handle) {
      if (m.error.empty()) m.error = "its clip module is missing (" + places.back().filename().string() + ")";
      return m;
    }
    m.open = reinterpret_cast<z20_clip_open_fn>(dlsym(handle, "z20_clip_open"));
    m.picture = reinterpret_cast<z20_clip_picture_fn>(dlsym(handle, "z20_clip_picture"));
    m.advance = reinterpret_cast<z20_clip_advance_fn>(dlsym(handle, "z20_clip_advance"));
    m.speaker = reinterpret_cast<z20_clip_speaker_fn>(dlsym(handle, "z20_clip_speaker"));
    m.finish = reinterpret_cast<z20_clip_finish_fn>(dlsym(handle, "z20_clip_finish"));
    // One missing function rejects the whole module, and a null open stops create.
    if (!m.open || !m.picture || !m.advance || !m.speaker || !m.finish) {
      m.open = nullptr;
      m.error = "its clip module is not the one it was built with";
    }
#else
    m.error = "this z20 was built without FFmpeg's libraries; no clips";
#endif
    return m;
  }();
  return loaded;
}

// The screen as it stood when a picture was last handed on.
struct Seen {
  std::uint8_t mode = 0xFF;
  std::array<std::array<std::uint8_t, 3>, 256> dac{};
  std::array<std::uint8_t, 64000> frame{};
  std::array<TextCell, text_columns * text_rows> text{};
  int cursor_x = -1, cursor_y = -1;

  // Compares only what the current mode displays. In mode 13h a change of the DAC alone counts,
  // since the same indices then look different.
  bool same(const Video& v) const {
    if (v.mode != mode) return false;
    if (v.mode == 0x13)
      return std::memcmp(v.dac.data(), dac.data(), sizeof dac) == 0 &&
             std::memcmp(pc::frame().data(), frame.data(), frame.size()) == 0;
    return v.cursor_x == cursor_x && v.cursor_y == cursor_y && std::memcmp(v.text.data(), text.data(), sizeof text) == 0;
  }
  // Stores only the current mode's half. The other may go stale, because same checks the mode
  // first and a change of mode stores afresh.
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

std::uint32_t argb(std::uint8_t r, std::uint8_t g, std::uint8_t b) {
  return 0xFF000000u | std::uint32_t{r} << 16 | std::uint32_t{g} << 8 | b;
}

// The frame with the panel painted over it, in `out`: each of the panel's
// colours takes a palette entry the frame does not use (the nearest colour
// of the palette once none is left).
void paint_panel(std::span<const std::uint8_t> frame, const std::vector<OverlayFill>& panel,
                 std::array<std::uint32_t, 256>& palette, std::vector<std::uint8_t>& out) {
  out.assign(frame.begin(), frame.end());
  std::array<bool, 256> used{};
  for (const std::uint8_t p : frame) used[p] = true;
  std::vector<std::pair<std::uint32_t, std::uint8_t>> given;  // colour, entry
  std::size_t free_entry = 0;
  // Gives a colour the same entry each time it recurs. If the frame uses entries 0, 1 and 3, the
  // first new colour gets 2 and the next 4; free_entry only moves forward, as used entries stay
  // used.
  const auto entry = [&](std::uint32_t colour) -> std::uint8_t {
    for (const auto& [c, e] : given)
      if (c == colour) return e;
    while (free_entry < used.size() && used[free_entry]) ++free_entry;
    std::uint8_t e = 0;
    if (free_entry < used.size()) {
      e = static_cast<std::uint8_t>(free_entry);
      used[free_entry] = true;
      palette[free_entry] = colour;
    } else {
      // The distance is the sum of the red, green and blue differences: 0xFF102030 and 0xFF122033
      // are 2 + 3 = 5 apart. On a tie the lower entry stays.
      long best = -1;
      for (std::size_t i = 0; i < palette.size(); ++i) {
        long d = 0;
        for (int shift = 0; shift < 24; shift += 8)
          d += std::labs(static_cast<long>((palette[i] >> shift) & 0xFF) - static_cast<long>((colour >> shift) & 0xFF));
        if (best < 0 || d < best) best = d, e = static_cast<std::uint8_t>(i);
      }
    }
    given.emplace_back(colour, e);
    return e;
  };
  for (const OverlayFill& r : panel) {
    const std::uint8_t e = entry(argb(r.r, r.g, r.b));
    for (int y = std::max(r.y, 0); y < std::min(r.y + r.h, screen_height); ++y)
      for (int x = std::max(r.x, 0); x < std::min(r.x + r.w, screen_width); ++x)
        out[static_cast<std::size_t>(y * screen_width + x)] = e;
  }
}

}  // namespace

struct Clip::Impl {
  // Held until finish gives it back to the module; null tells the destructor that nothing is left
  // to end.
  z20_clip* clip = nullptr;
  std::uint64_t start = 0;
  Seen seen;
  bool panel = false;                     // Settings::panel
  std::vector<OverlayFill> panel_shown;   // the panel of the last picture
  std::vector<std::uint8_t> painted;      // the frame with the panel over it
  std::vector<std::uint8_t> text_canvas = std::vector<std::uint8_t>(text_canvas_width * text_canvas_height);
  std::array<std::uint32_t, 256> palette{};

  // Clamps instead of wrapping: with start at 1000, time 900 gives 0 and time 1500 gives 500.
  std::uint64_t since_start(std::uint64_t time) const { return time > start ? time - start : 0; }
};

Clip::Clip(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}

Clip::~Clip() {
  if (impl_->clip) {
    char ignored[8];
    module().finish(impl_->clip, impl_->since_start(now()), ignored, sizeof ignored);
  }
}

std::unique_ptr<Clip> Clip::create(const std::string& path, const Settings& settings, std::string& error,
                                   std::span<const Format> known) {
  const Format* format = nullptr;
  const std::string name = std::filesystem::path(path).filename().string();
  // The name must be longer than the extension, so a file called just .mp4 is refused. The
  // comparison is case-sensitive.
  for (const Format& f : known)
    if (name.size() > f.extension.size() && name.ends_with(f.extension)) format = &f;
  if (!format) {
    error = "unknown kind of video; the name ends in";
    for (std::size_t i = 0; i < known.size(); ++i)
      error += (i == 0 ? " " : i + 1 == known.size() ? " or " : ", ") + std::string(known[i].extension);
    return nullptr;
  }
  const Module& m = module();
  if (!m.open) {
    error = m.error;
    return nullptr;
  }
  // A string_view need not end in a zero byte, as the module's C strings must. f points into these
  // copies, so they have to outlive the call of open.
  const std::string container(format->container), video_encoder(format->video_encoder),
      video_codec(format->video_codec), audio_encoder(format->audio_encoder), audio_codec(format->audio_codec);
  const z20_clip_format f{container.c_str(), video_encoder.c_str(), video_codec.c_str(), audio_encoder.c_str(),
                          audio_codec.c_str()};
  std::array<char, 512> why{};
  auto impl = std::make_unique<Impl>();
  impl->start = settings.start;
  impl->panel = settings.panel;
  // 200 lines become 200 * 6 / 5 = 240 for a 4:3 picture, so scale 3 gives 960 x 720.
  impl->clip = m.open(path.c_str(), &f, screen_width * settings.scale, screen_height * 6 / 5 * settings.scale,
                      settings.amplitude, why.data(), why.size());
  if (!impl->clip) {
    error = why.data();
    return nullptr;
  }
  return std::unique_ptr<Clip>(new Clip(std::move(impl)));
}

void Clip::screen(std::uint64_t time) {
  Impl& c = *impl_;
  const std::uint64_t t = c.since_start(time);
  const Video& v = video();
  const std::vector<OverlayFill>& panel = c.panel && v.mode == 0x13 ? overlay().panel : std::vector<OverlayFill>{};
  // The panel can change over a still frame, so it is compared separately. An unchanged screen
  // still has to move the sound on to t.
  if (c.seen.same(v) && panel == c.panel_shown) {
    module().advance(c.clip, t);
    return;
  }
  c.seen.take(v);
  c.panel_shown = panel;
  if (v.mode == 0x13) {
    // Rebuilding all entries for each new picture also takes back those that paint_panel gave to
    // the previous panel's colours.
    for (std::size_t i = 0; i < 256; ++i)
      c.palette[i] = argb(dac_to_8bit(v.dac[i][0]), dac_to_8bit(v.dac[i][1]), dac_to_8bit(v.dac[i][2]));
    if (panel.empty()) {
      module().picture(c.clip, t, frame().data(), screen_width, screen_height, c.palette.data());
    } else {
      paint_panel(frame(), panel, c.palette, c.painted);
      module().picture(c.clip, t, c.painted.data(), screen_width, screen_height, c.palette.data());
    }
  } else {
    paint_text(v, std::span<std::uint8_t, text_canvas_width * text_canvas_height>(c.text_canvas));
    // Clears the entries above 15, which may still hold colours from mode 13h.
    c.palette.fill(argb(0, 0, 0));
    for (std::size_t i = 0; i < text_colours.size(); ++i)
      c.palette[i] = argb(text_colours[i][0], text_colours[i][1], text_colours[i][2]);
    module().picture(c.clip, t, c.text_canvas.data(), text_canvas_width, text_canvas_height, c.palette.data());
  }
}

void Clip::speaker(std::uint64_t time, unsigned hz) { module().speaker(impl_->clip, impl_->since_start(time), hz); }

bool Clip::finish(std::uint64_t time, std::string& error) {
  Impl& c = *impl_;
  if (!c.clip) return true;
  std::array<char, 512> why{};
  // The pointer is cleared whatever the result, because the module frees the clip and the
  // destructor must not end it again.
  const bool ok = module().finish(std::exchange(c.clip, nullptr), c.since_start(time), why.data(), why.size()) != 0;
  if (!ok) error = why.data();
  return ok;
}

}  // namespace pc::clips
