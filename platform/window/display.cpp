#include "platform/window/display.h"

#include <algorithm>
#include <cstring>

#include "platform/media/picture.h"
#include "platform/window/overlay.h"

namespace pc::window {
namespace {

// Whether any of the `n` bytes differ (a few source pixels: no call).
bool differs(const std::uint8_t* a, const std::uint8_t* b, int n) {
  for (int i = 0; i < n; ++i)
    if (a[i] != b[i]) return true;
  return false;
}

}  // namespace

Display::Display(SDL_Window* window, bool square_pixels)
    : window_(window), square_(square_pixels), canvas_(640 * 400) {}

Display::~Display() {
  if (scratch_) SDL_FreeSurface(scratch_);
}

// Whether to paint at all, and whether the frame's changed tiles are
// enough (only its pixels changed since the last present: not the colours,
// the mode, the overlay or the window); those tiles in changes_.
bool Display::detect(const Video& video, const Overlay* overlay, bool force, bool& only_changes) {
  const bool over = overlay != nullptr;
  // The frame in the colours shown, nothing over it: its changed tiles are
  // the whole comparison (none, nothing to paint).
  only_changes = !force && !stale_ && !over && !overlaid_ && shown_.any && shown_.mode == 0x13 &&
                 video.mode == 0x13 && video.dac == shown_.dac;
  if (only_changes) {
    frame_changes(shown_.frame, frame(), changes_);
    return !changes_.empty();
  }
  const ScreenChange change = screen_change(shown_, video, frame());
  return force || stale_ || change != ScreenChange::none || over != overlaid_ || (over && *overlay != overlay_);
}

// Which source pixel each painted one shows, and back.
void Display::lay_out(Size window, Size source) {
  rect_ = place(window, source, square_);
  source_ = source;
  surface_size_ = window;
  auto map = [](int painted, int source_length, std::vector<int>& to_source, std::vector<int>& first) {
    to_source.resize(static_cast<std::size_t>(std::max(painted, 0)));
    first.assign(static_cast<std::size_t>(source_length) + 1, painted);
    for (int i = painted - 1; i >= 0; --i) {
      to_source[i] = nearest_source(i, painted, source_length);
      first[to_source[i]] = i;
    }
    for (int s = source_length - 1; s >= 0; --s) first[s] = std::min(first[s], first[s + 1]);
  };
  map(rect_.w, source.w, columns_, first_column_);
  map(rect_.h, source.h, rows_, first_row_);
}

void Display::present(bool force, const Overlay* overlay) {
  const Video& video = pc::video();
  const Overlay* shown_overlay = video.mode == 0x13 ? overlay : nullptr;
  bool only_changes = false;
  if (!detect(video, shown_overlay, force, only_changes)) return;
  SDL_Surface* surface = SDL_GetWindowSurface(window_);
  if (!surface) return;
  overlaid_ = shown_overlay != nullptr;
  if (overlaid_) overlay_ = *overlay;
  SDL_Surface* target = target_for(surface);
  if (!target) {
    keep_shown(video, only_changes);
    return;
  }

  // The picture, its colours, and where it goes.
  std::array<std::uint32_t, 256> colours{};
  const std::uint8_t* pixels = source_picture(video, target, colours);
  const Size source = video.mode == 0x13 ? Size{screen_width, screen_height} : Size{640, 400};
  const Size window{surface->w, surface->h};
  if (stale_ || place(window, source, square_) != rect_ || source != source_ || window != surface_size_) {
    SDL_FillRect(target, nullptr, SDL_MapRGB(target->format, 0, 0, 0));
    lay_out(window, source);
    stale_ = true;
    only_changes = false;
  }
  // Painted by changes, the frame shown until now tells which pixels did.
  paint_parts(surface, target, pixels, colours.data(), only_changes ? shown_.frame.data() : nullptr);
  keep_shown(video, only_changes);
  stale_ = false;
}

// The screen just painted becomes the one shown: by its changed tiles alone
// when only they differ.
void Display::keep_shown(const Video& video, bool only_changes) {
  const auto now = frame();
  if (!only_changes) {
    remember_screen(shown_, video, now);
    return;
  }
  for (const Rect& c : changes_)
    for (int y = c.y; y < c.y + c.h; ++y) {
      const std::size_t at = static_cast<std::size_t>(y * screen_width + c.x);
      std::memcpy(shown_.frame.data() + at, now.data() + at, static_cast<std::size_t>(c.w));
    }
}

// What is painted into: the window's own surface when it is 32-bit, else a
// 32-bit one of its size (made anew when the size changed); null when none
// can be made.
SDL_Surface* Display::target_for(SDL_Surface* surface) {
  if (surface->format->BytesPerPixel == 4) return surface;
  if (!scratch_ || scratch_->w != surface->w || scratch_->h != surface->h) {
    if (scratch_) SDL_FreeSurface(scratch_);
    scratch_ = SDL_CreateRGBSurfaceWithFormat(0, surface->w, surface->h, 32, SDL_PIXELFORMAT_XRGB8888);
    if (!scratch_) return nullptr;
    stale_ = true;
  }
  return scratch_;
}

// The source picture as colour numbers (the frame, or the text screen
// painted on the canvas) and its colours in the target's format.
const std::uint8_t* Display::source_picture(const Video& video, SDL_Surface* target, std::array<std::uint32_t, 256>& colours) {
  if (video.mode == 0x13) {
    for (int i = 0; i < 256; ++i) {
      const auto& c = video.dac[i];
      colours[i] = SDL_MapRGB(target->format, dac_to_8bit(c[0]), dac_to_8bit(c[1]), dac_to_8bit(c[2]));
    }
    return frame().data();
  }
  paint_text(video, std::span<std::uint8_t, 640 * 400>(canvas_.data(), canvas_.size()));
  for (int i = 0; i < 16; ++i) {
    const auto& c = text_colours[i];
    colours[i] = SDL_MapRGB(target->format, c[0], c[1], c[2]);
  }
  return canvas_.data();
}

// Paints the changed parts (or all) of the picture, the overlay over it,
// and hands the painted rectangles (or the whole surface) to the window.
// With `before` (the frame shown until now), only the changed tiles.
void Display::paint_parts(SDL_Surface* surface, SDL_Surface* target, const std::uint8_t* pixels,
                          const std::uint32_t* colours, const std::uint8_t* before) {
  // Painted rectangles, relative to the picture: the changed parts, or all.
  painted_.clear();
  if (before) {
    for (const Rect& c : changes_) {
      const int x0 = first_column_[c.x], x1 = first_column_[c.x + c.w];
      const int y0 = first_row_[c.y], y1 = first_row_[c.y + c.h];
      if (x1 > x0 && y1 > y0) painted_.push_back({x0, y0, x1 - x0, y1 - y0});
    }
  } else {
    painted_.push_back({0, 0, rect_.w, rect_.h});
  }
  for (SDL_Rect& r : painted_) {
    paint(target, pixels, colours, before, {r.x, r.y, r.w, r.h});
    r.x += rect_.x;
    r.y += rect_.y;
  }
  if (overlaid_) draw(target, overlay_);
  if (target != surface) {
    if (stale_) {
      SDL_BlitSurface(target, nullptr, surface, nullptr);
    } else {
      for (SDL_Rect r : painted_) SDL_BlitSurface(target, &r, surface, &r);
    }
  }
  if (stale_) {
    SDL_UpdateWindowSurface(window_);
  } else {
    SDL_UpdateWindowSurfaceRects(window_, painted_.data(), static_cast<int>(painted_.size()));
  }
}

// Nearest neighbour: each painted pixel takes the source pixel it falls in.
// A source row is painted once into `line_`, then written to each window row
// that shows it; with `before`, only the runs of 16 window pixels (a cache
// line where the rows are so aligned) that show a pixel which differs from
// it, as the rest of the window's memory holds those pixels already. `area`
// is relative to the picture.
void Display::paint(SDL_Surface* target, const std::uint8_t* pixels, const std::uint32_t* colours,
                    const std::uint8_t* before, Rect area) {
  if (area.w <= 0 || area.h <= 0) return;
  if (SDL_MUSTLOCK(target)) SDL_LockSurface(target);
  auto* base = static_cast<std::uint8_t*>(target->pixels) + static_cast<std::ptrdiff_t>(rect_.x + area.x) * 4;
  line_.resize(static_cast<std::size_t>(area.w));
  runs_.clear();
  runs_.push_back({0, area.w});
  for (int y = area.y; y < area.y + area.h;) {
    const std::ptrdiff_t source_at = static_cast<std::ptrdiff_t>(rows_[y]) * source_.w;
    if (before) changed_runs(pixels + source_at, before + source_at, area.x, area.w);
    if (!runs_.empty()) paint_line(pixels + source_at, colours, area.x, area.w);
    const int source_row = rows_[y];
    for (; y < area.y + area.h && rows_[y] == source_row; ++y) {
      std::uint8_t* row = base + static_cast<std::ptrdiff_t>(rect_.y + y) * target->pitch;
      for (const Run& r : runs_)
        std::memcpy(row + static_cast<std::ptrdiff_t>(r.from) * 4, line_.data() + r.from,
                    static_cast<std::size_t>(r.to - r.from) * 4);
    }
  }
  if (SDL_MUSTLOCK(target)) SDL_UnlockSurface(target);
}

// The runs of painted columns (from `x`, relative to it) in blocks of 16
// window columns that show a source pixel of the row that differs from
// `before`'s; runs one block apart are made one, as a lone block between
// two written ones is fetched with them anyway and costs as much skipped.
void Display::changed_runs(const std::uint8_t* now, const std::uint8_t* before, int x, int w) {
  constexpr int block = 16;
  runs_.clear();
  const int end = x + w;
  for (int from = x; from < end;) {
    const int to = std::min(end, (rect_.x + from) / block * block + block - rect_.x);
    const int s0 = columns_[from], s1 = columns_[to - 1] + 1;
    if (differs(now + s0, before + s0, s1 - s0)) {
      if (!runs_.empty() && runs_.back().to >= from - x - block) runs_.back().to = to - x;
      else runs_.push_back({from - x, to - x});
    }
    from = to;
  }
}

// The painted columns [x, x + w) of one row: each source pixel's colour looked
// up once and repeated over the columns that show it.
void Display::paint_line(const std::uint8_t* source_row, const std::uint32_t* colours, int x, int w) {
  std::uint32_t* out = line_.data();
  const int end = x + w;
  for (int s = columns_[x]; x < end; ++s) {
    const std::uint32_t c = colours[source_row[s]];
    const int next = std::min(first_column_[s + 1], end);
    for (; x < next; ++x) *out++ = c;
  }
}

// The overlay's shapes straight into the window's pixels, over the picture.
void Display::draw(SDL_Surface* target, const Overlay& overlay) {
  for (const Mark& m : overlay_marks(overlay, rect_, source_)) {
    const SDL_Rect r{m.rect.x, m.rect.y, m.rect.w, m.rect.h};
    SDL_FillRect(target, &r, SDL_MapRGB(target->format, m.colour.r, m.colour.g, m.colour.b));
  }
}

}  // namespace pc::window
