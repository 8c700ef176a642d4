#include "display.h"

#include <algorithm>
#include <cstring>

#include "overlay.h"

namespace pc::window {
namespace {

// The source pixel under the centre of painted pixel `i` of `painted`.
int nearest(int i, int painted, int source) {
  return static_cast<int>((2 * static_cast<long>(i) + 1) * source / (2 * static_cast<long>(painted)));
}

}  // namespace

const std::array<std::array<std::uint8_t, 3>, 16> text_colours = {{
    {0x00, 0x00, 0x00}, {0x00, 0x00, 0xAA}, {0x00, 0xAA, 0x00}, {0x00, 0xAA, 0xAA},
    {0xAA, 0x00, 0x00}, {0xAA, 0x00, 0xAA}, {0xAA, 0x55, 0x00}, {0xAA, 0xAA, 0xAA},
    {0x55, 0x55, 0x55}, {0x55, 0x55, 0xFF}, {0x55, 0xFF, 0x55}, {0x55, 0xFF, 0xFF},
    {0xFF, 0x55, 0x55}, {0xFF, 0x55, 0xFF}, {0xFF, 0xFF, 0x55}, {0xFF, 0xFF, 0xFF},
}};

void paint_text(const Video& video, std::span<std::uint8_t, 640 * 400> canvas) {
  for (int row = 0; row < text_rows; ++row) {
    for (int col = 0; col < text_columns; ++col) {
      const TextCell cell = video.text[row * text_columns + col];
      const std::uint8_t fg = cell.attr & 0x0F;
      const std::uint8_t bg = (cell.attr >> 4) & 0x07;  // bit 7 blinks; shown steady
      const auto glyph = glyph16(cell.ch);
      const bool cursor = col == video.cursor_x && row == video.cursor_y;
      for (int line = 0; line < 16; ++line) {
        const std::uint8_t bits = (cursor && line >= 14) ? 0xFF : glyph[line];
        std::uint8_t* out = &canvas[(row * 16 + line) * 640 + col * 8];
        for (int x = 0; x < 8; ++x) out[x] = (bits & (0x80 >> x)) ? fg : bg;
      }
    }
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

void Display::present(bool force, const Overlay* overlay) {
  const Video& video = pc::video();
  if (!force && !stale_ && !changed(video, overlay)) return;
  SDL_Surface* surface = SDL_GetWindowSurface(window_);
  if (!surface) return;
  remember(video);
  overlaid_ = overlay && video.mode == 0x13;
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
      auto eight = [](std::uint8_t v) { return static_cast<std::uint8_t>((v << 2) | (v >> 4)); };
      colours[i] = SDL_MapRGB(target->format, eight(c[0] & 63), eight(c[1] & 63), eight(c[2] & 63));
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
  const Rect rect = place(window, source, square_);
  if (stale_ || rect != rect_ || source != source_ || window != surface_size_) {
    SDL_FillRect(target, nullptr, SDL_MapRGB(target->format, 0, 0, 0));
    rect_ = rect;
    source_ = source;
    surface_size_ = window;
    columns_.resize(static_cast<std::size_t>(rect.w));
    for (int x = 0; x < rect.w; ++x) columns_[x] = nearest(x, rect.w, source.w);
    stale_ = true;
  }
  paint(target, pixels, colours.data());
  if (overlaid_) draw(target, overlay_);
  if (target != surface) SDL_BlitSurface(target, nullptr, surface, nullptr);
  if (stale_) {
    SDL_UpdateWindowSurface(window_);
  } else {
    const SDL_Rect r{rect_.x, rect_.y, rect_.w, rect_.h};
    SDL_UpdateWindowSurfaceRects(window_, &r, 1);
  }
  stale_ = false;
}

// Nearest neighbour: each painted pixel takes the source pixel it falls in;
// a row that repeats the one above is copied whole.
void Display::paint(SDL_Surface* target, const std::uint8_t* pixels, const std::uint32_t* colours) {
  if (SDL_MUSTLOCK(target)) SDL_LockSurface(target);
  auto* base = static_cast<std::uint8_t*>(target->pixels);
  int previous = -1;
  std::uint32_t* previous_row = nullptr;
  for (int y = 0; y < rect_.h; ++y) {
    auto* row = reinterpret_cast<std::uint32_t*>(base + static_cast<std::ptrdiff_t>(rect_.y + y) * target->pitch) + rect_.x;
    const int sy = nearest(y, rect_.h, source_.h);
    if (sy == previous) {
      std::memcpy(row, previous_row, static_cast<std::size_t>(rect_.w) * 4);
    } else {
      const std::uint8_t* src = pixels + static_cast<std::ptrdiff_t>(sy) * source_.w;
      for (int x = 0; x < rect_.w; ++x) row[x] = colours[src[columns_[x]]];
    }
    previous = sy;
    previous_row = row;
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
