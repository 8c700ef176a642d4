/*
 * Turns the machine's video state into pixels. The text screen is drawn in two steps, first as
 * colour numbers by paint_text and then through text_colours to RGB, so that a caller with a
 * palette of its own can stop after the first. Mode 13h skips both steps.
 */
#include "platform/media/picture.h"

namespace pc::media {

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
        // The cursor fills the cell's last two lines, 14 and 15, whatever the glyph has there.
        const std::uint8_t bits = (cursor && line >= 14) ? 0xFF : glyph[line];
        std::uint8_t* out = &canvas[(row * 16 + line) * 640 + col * 8];
        // Bit 7 is the leftmost pixel: bits of 0xC0 paint two pixels in fg and six in bg.
        for (int x = 0; x < 8; ++x) out[x] = (bits & (0x80 >> x)) ? fg : bg;
      }
    }
  }
}

void screen_picture(Picture& out) {
  if (video().mode == 0x13) {
    out.width = screen_width;
    out.height = screen_height;
    out.rgb.resize(64000 * 3);
    frame_rgb(std::span<std::uint8_t, 64000 * 3>(out.rgb.data(), out.rgb.size()));
    return;
  }
  // Kept between calls to spare an allocation, so two calls must not overlap.
  static std::array<std::uint8_t, text_width * text_height> canvas;
  paint_text(video(), canvas);
  out.width = text_width;
  out.height = text_height;
  out.rgb.resize(canvas.size() * 3);
  std::uint8_t* p = out.rgb.data();
  for (const std::uint8_t c : canvas) {
    const auto& rgb = text_colours[c & 0x0F];
    *p++ = rgb[0];
    *p++ = rgb[1];
    *p++ = rgb[2];
  }
}

}  // namespace pc::media
