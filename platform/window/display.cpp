#include "platform/window/display.h"

#include <algorithm>
#include <cstring>

#include "platform/media/picture.h"
#include "platform/window/overlay.h"

namespace pc::window {

void frame_changes(std::span<const std::uint8_t, 64000> shown, std::span<const std::uint8_t, 64000> now,
                   std::vector<Rect>& out) {
  constexpr int columns = screen_width / change_tile_width;
  constexpr int rows = screen_height / change_tile_height;
  static_assert(columns * change_tile_width == screen_width && rows * change_tile_height == screen_height);
  out.clear();
  std::size_t open_from = 0;  // the rectangles that reach the tile row above begin here
  for (int tr = 0; tr < rows; ++tr) {
    std::array<bool, columns> dirty{};
    bool any = false;
    for (int line = 0; line < change_tile_height; ++line) {
      const std::size_t row = static_cast<std::size_t>(tr * change_tile_height + line) * screen_width;
      if (std::memcmp(&shown[row], &now[row], screen_width) == 0) continue;
      for (int c = 0; c < columns; ++c) {
        const std::size_t at = row + static_cast<std::size_t>(c * change_tile_width);
        if (!dirty[c] && std::memcmp(&shown[at], &now[at], change_tile_width) != 0) dirty[c] = any = true;
      }
    }
    const std::size_t above_end = out.size();
    const int y = tr * change_tile_height;
    for (int c = 0; any && c < columns;) {
      if (!dirty[c]) {
        ++c;
        continue;
      }
      const int from = c;
      while (c < columns && dirty[c]) ++c;
      const Rect run{from * change_tile_width, y, (c - from) * change_tile_width, change_tile_height};
      // The same columns in the tile row above: one rectangle grows down.
      bool joined = false;
      for (std::size_t i = open_from; i < above_end && !joined; ++i) {
        Rect& r = out[i];
        if (r.x == run.x && r.w == run.w && r.y + r.h == y) {
          r.h += change_tile_height;
          joined = true;
        }
      }
      if (!joined) out.push_back(run);
    }
    // What neither grew nor began in this row is finished: keep the
    // still-open ones together at the end.
    std::stable_partition(out.begin() + static_cast<std::ptrdiff_t>(open_from), out.end(),
                          [y](const Rect& r) { return r.y + r.h <= y; });
    while (open_from < out.size() && out[open_from].y + out[open_from].h <= y) ++open_from;
  }
}

Display::Display(SDL_Window* window, bool square_pixels)
    : window_(window), square_(square_pixels), canvas_(640 * 400) {}

Display::~Display() {
  if (scratch_) SDL_FreeSurface(scratch_);
}

bool Display::changed(const Video& video, const Overlay* overlay) const {
  if (video.mode != mode_) return true;
  const bool over = overlay && video.mode == 0x13;
  if (over != overlaid_ || (over && *overlay != overlay_)) return true;
  if (video.mode == 0x13) {
    return video.dac_version != dac_version_ || std::memcmp(frame().data(), frame_.data(), frame_.size()) != 0;
  }
  return video.cursor_x != cursor_x_ || video.cursor_y != cursor_y_ ||
         std::memcmp(video.text.data(), text_.data(), sizeof text_) != 0;
}

// Only the frame's pixels changed since the last present (not the colours,
// the mode, the overlay or the window): its changed tiles are enough.
bool Display::partial(const Video& video, const Overlay* overlay, bool force) const {
  return !force && !stale_ && video.mode == 0x13 && mode_ == 0x13 && video.dac_version == dac_version_ &&
         !overlay && !overlaid_;
}

void Display::remember(const Video& video) {
  mode_ = video.mode;
  dac_version_ = video.dac_version;
  if (video.mode == 0x13) {
    std::memcpy(frame_.data(), frame().data(), frame_.size());
  } else {
    std::memcpy(text_.data(), video.text.data(), sizeof text_);
    cursor_x_ = video.cursor_x;
    cursor_y_ = video.cursor_y;
  }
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
  bool only_changes = partial(video, shown_overlay, force);
  if (only_changes) {
    frame_changes(frame_, frame(), changes_);
    if (changes_.empty()) return;
  } else if (!force && !stale_ && !changed(video, overlay)) {
    return;
  }
  SDL_Surface* surface = SDL_GetWindowSurface(window_);
  if (!surface) return;
  remember(video);
  overlaid_ = shown_overlay != nullptr;
  if (overlaid_) overlay_ = *overlay;

  // The picture and its colours.
  const bool graphics = video.mode == 0x13;
  const std::uint8_t* pixels = frame_.data();
  std::array<std::uint32_t, 256> colours{};
  SDL_Surface* target = surface;
  if (surface->format->BytesPerPixel != 4) {
    if (!scratch_ || scratch_->w != surface->w || scratch_->h != surface->h) {
      if (scratch_) SDL_FreeSurface(scratch_);
      scratch_ = SDL_CreateRGBSurfaceWithFormat(0, surface->w, surface->h, 32, SDL_PIXELFORMAT_XRGB8888);
      if (!scratch_) return;
      stale_ = true;
    }
    target = scratch_;
  }
  if (graphics) {
    for (int i = 0; i < 256; ++i) {
      const auto& c = video.dac[i];
      colours[i] = SDL_MapRGB(target->format, dac_to_8bit(c[0]), dac_to_8bit(c[1]), dac_to_8bit(c[2]));
    }
  } else {
    paint_text(video, std::span<std::uint8_t, 640 * 400>(canvas_.data(), canvas_.size()));
    pixels = canvas_.data();
    for (int i = 0; i < 16; ++i) {
      const auto& c = text_colours[i];
      colours[i] = SDL_MapRGB(target->format, c[0], c[1], c[2]);
    }
  }
  const Size source = graphics ? Size{screen_width, screen_height} : Size{640, 400};
  const Size window{surface->w, surface->h};
  if (stale_ || place(window, source, square_) != rect_ || source != source_ || window != surface_size_) {
    SDL_FillRect(target, nullptr, SDL_MapRGB(target->format, 0, 0, 0));
    lay_out(window, source);
    stale_ = true;
    only_changes = false;
  }

  // Painted rectangles, relative to the picture: the changed parts, or all.
  painted_.clear();
  if (only_changes) {
    for (const Rect& c : changes_) {
      const int x0 = first_column_[c.x], x1 = first_column_[c.x + c.w];
      const int y0 = first_row_[c.y], y1 = first_row_[c.y + c.h];
      if (x1 > x0 && y1 > y0) painted_.push_back({x0, y0, x1 - x0, y1 - y0});
    }
  } else {
    painted_.push_back({0, 0, rect_.w, rect_.h});
  }
  for (SDL_Rect& r : painted_) {
    paint(target, pixels, colours.data(), {r.x, r.y, r.w, r.h});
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
  stale_ = false;
}

// Nearest neighbour: each painted pixel takes the source pixel it falls in;
// a row that repeats the one above is copied from it. `area` is relative to
// the picture.
void Display::paint(SDL_Surface* target, const std::uint8_t* pixels, const std::uint32_t* colours, Rect area) {
  if (SDL_MUSTLOCK(target)) SDL_LockSurface(target);
  auto* base = static_cast<std::uint8_t*>(target->pixels);
  const std::size_t row_bytes = static_cast<std::size_t>(area.w) * 4;
  const int* column = columns_.data() + area.x;
  for (int y = area.y; y < area.y + area.h; ++y) {
    auto* row = reinterpret_cast<std::uint32_t*>(base + static_cast<std::ptrdiff_t>(rect_.y + y) * target->pitch) +
                rect_.x + area.x;
    if (y > area.y && rows_[y] == rows_[y - 1]) {
      std::memcpy(row, reinterpret_cast<const std::uint8_t*>(row) - target->pitch, row_bytes);
      continue;
    }
    const std::uint8_t* src = pixels + static_cast<std::ptrdiff_t>(rows_[y]) * source_.w;
    for (int x = 0; x < area.w; ++x) row[x] = colours[src[column[x]]];
  }
  if (SDL_MUSTLOCK(target)) SDL_UnlockSurface(target);
}

// The overlay's shapes straight into the window's pixels, over the picture.
void Display::draw(SDL_Surface* target, const Overlay& overlay) {
  for (const Mark& m : overlay_marks(overlay, rect_, source_)) {
    const SDL_Rect r{m.rect.x, m.rect.y, m.rect.w, m.rect.h};
    SDL_FillRect(target, &r, SDL_MapRGB(target->format, m.colour.r, m.colour.g, m.colour.b));
  }
}

}  // namespace pc::window
