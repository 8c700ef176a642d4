// The page's picture: the screen as RGBA for its canvas, the frame, and
// the boxes of the overlay.
#include <emscripten/emscripten.h>

#include <cstring>

#include "hosts/web/page.h"
#include "platform/machine.h"

using web_page::page;
using web_page::Page;

extern "C" {

// The screen as it stands, as RGBA for the canvas: 320x200 in mode 13h,
// 640x400 in text mode. In mode 13h with the colours unchanged only the
// rectangle that differs from the last paint is converted; the page hands
// just that rectangle on (z20_web_dirty()).
EMSCRIPTEN_KEEPALIVE const std::uint8_t* z20_web_paint() {
  Page& p = page();
  const pc::Video& v = pc::video();
  const auto frame = pc::frame();
  const pc::media::ScreenChange change = pc::media::screen_change(p.shown, v, frame);
  if (v.mode != 0x13) {
    pc::media::screen_picture(p.picture);
    const std::size_t n = p.picture.rgb.size() / 3;
    p.rgba.resize(n * 4);
    for (std::size_t i = 0; i < n; ++i) {
      std::memcpy(&p.rgba[4 * i], &p.picture.rgb[3 * i], 3);
      p.rgba[4 * i + 3] = 255;
    }
    pc::media::remember_screen(p.shown, v, frame);
    p.dirty = {0, 0, p.picture.width, p.picture.height};
    return p.rgba.data();
  }
  const bool whole = p.picture.width != 320 || change == pc::media::ScreenChange::whole;
  const pc::Rect part = whole                                         ? pc::Rect{0, 0, 320, 200}
                        : change == pc::media::ScreenChange::pixels ? pc::media::changed_bounds(p.shown.frame, frame)
                                                                     : pc::Rect{};
  p.picture.width = 320;
  p.picture.height = 200;
  p.rgba.resize(64000 * 4);
  p.dirty = {part.x, part.y, part.w, part.h};
  if (part.w == 0) return p.rgba.data();
  std::uint32_t colour[256];
  for (std::size_t i = 0; i < 256; ++i) {
    std::uint8_t c[4] = {0, 0, 0, 255};
    for (std::size_t k = 0; k < 3; ++k) c[k] = pc::dac_to_8bit(v.dac[i][k]);
    std::memcpy(&colour[i], c, 4);
  }
  for (int y = part.y; y < part.y + part.h; ++y) {
    const std::uint8_t* row = frame.data() + y * 320;
    for (int x = part.x; x < part.x + part.w; ++x)
      std::memcpy(&p.rgba[4 * static_cast<std::size_t>(y * 320 + x)], &colour[row[x]], 4);
  }
  pc::media::remember_screen(p.shown, v, frame);
  return p.rgba.data();
}
// The rectangle the last paint changed: x, y, width, height.
EMSCRIPTEN_KEEPALIVE const std::int32_t* z20_web_dirty() { return page().dirty.data(); }
EMSCRIPTEN_KEEPALIVE int z20_web_paint_width() { return page().picture.width; }
EMSCRIPTEN_KEEPALIVE int z20_web_paint_height() { return page().picture.height; }
EMSCRIPTEN_KEEPALIVE int z20_web_mode() { return pc::video().mode; }

// The mode-13h frame through the DAC, 320x200 RGB.
EMSCRIPTEN_KEEPALIVE const std::uint8_t* z20_web_frame() {
  Page& p = page();
  pc::frame_rgb(std::span<std::uint8_t, 64000 * 3>(p.rgb.data(), p.rgb.size()));
  return p.rgb.data();
}

// The overlay's shapes: for each side its two boxes (x1 y1 x2 y2) and its
// point (shown x y), side A first.
EMSCRIPTEN_KEEPALIVE const std::int32_t* z20_web_overlay() {
  Page& p = page();
  const pc::Overlay& o = pc::overlay();
  int at = 0;
  for (int side = 0; side < 2; ++side) {
    for (const pc::OverlayBox& b : o.boxes[static_cast<std::size_t>(side)]) {
      for (int v : {b.x1, b.y1, b.x2, b.y2}) p.overlay[at++] = v;
    }
    const pc::OverlayPoint& pt = o.points[static_cast<std::size_t>(side)];
    p.overlay[at++] = pt.shown ? 1 : 0;
    p.overlay[at++] = pt.x;
    p.overlay[at++] = pt.y;
  }
  return p.overlay;
}

}  // extern "C"
