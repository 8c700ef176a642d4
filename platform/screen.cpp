// The display as the host sees it: the frame through the DAC, and PNG shots.
#ifndef Z20_NO_PNG
#include <png.h>
#endif

#include <cerrno>
#include <cstring>
#include <vector>

#include "platform/internal.h"

namespace pc {

using detail::m;

// A reference to the live machine's state, not a copy: later mode, DAC and cursor changes show
// through it.
const Video& video() { return m.video; }

// The first 64000 bytes of video memory, one DAC index per pixel. It is a view, so a caller that
// needs a still picture must copy it.
std::span<const std::uint8_t, 64000> frame() { return std::span<const std::uint8_t, 64000>(m.vga.data(), 64000); }

void frame_rgb(std::span<std::uint8_t, 64000 * 3> out) {
  // The 256 registers are converted once, so each pixel is only a lookup: 768 conversions in place
  // of 192000.
  std::array<std::array<std::uint8_t, 3>, 256> rgb;
  for (std::size_t i = 0; i < 256; ++i)
    for (std::size_t c = 0; c < 3; ++c) rgb[i][c] = dac_to_8bit(m.video.dac[i][c]);
  for (std::size_t p = 0; p < 64000; ++p) {
    const auto& c = rgb[m.vga[p]];
    // Pixel p fills bytes 3p to 3p + 2; the last one, 63999, ends at 191999, the last byte of the
    // span.
    out[3 * p] = c[0];
    out[3 * p + 1] = c[1];
    out[3 * p + 2] = c[2];
  }
}

bool save_png(const std::string& path, std::string* error) {
#ifdef Z20_NO_PNG
  // The page's build has no libpng; the page makes its PNG from the frame.
  if (error) *error = path + ": this build writes no PNG";
  return false;
#else
  std::vector<std::uint8_t> rgb(64000 * 3);
  frame_rgb(std::span<std::uint8_t, 64000 * 3>(rgb.data(), rgb.size()));
  std::FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) {
    if (error) *error = path + ": " + std::strerror(errno);
    return false;
  }
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png ? png_create_info_struct(png) : nullptr;
  // With no error handler given, libpng reports a failure in the calls below by jumping back here.
  // The pixel vector is built before this point, so the jump skips no destructor.
  if (!png || !info || setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    std::fclose(f);
    if (error) *error = path + ": cannot write PNG";
    return false;
  }
  png_init_io(png, f);
  png_set_IHDR(png, info, screen_width, screen_height, 8, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
               PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_write_info(png, info);
  for (int y = 0; y < screen_height; ++y) png_write_row(png, rgb.data() + y * screen_width * 3);
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
  // Closing flushes what stdio still buffers, so a full disk may show only here.
  if (std::fclose(f) != 0) {
    if (error) *error = path + ": " + std::strerror(errno);
    return false;
  }
  return true;
#endif
}

}  // namespace pc
