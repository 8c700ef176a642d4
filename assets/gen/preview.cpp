/*
 * Writes an indexed picture through libpng as an 8-bit paletted PNG, one enlarged row at a time. A
 * file that cannot be opened or a libpng failure ends in an exception.
 */
#include "assets/gen/preview.h"

#include <png.h>

#include <cstdio>
#include <stdexcept>

namespace z20::assetgen {

void write_png(const std::filesystem::path& path, const Image& image, const Palette& palette, int scale) {
  std::FILE* fp = std::fopen(path.string().c_str(), "wb");
  if (!fp) throw std::runtime_error(path.string() + ": cannot be written");
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png ? png_create_info_struct(png) : nullptr;
  // libpng reports later errors by jumping back to this setjmp, so the branch serves both failed
  // setup and failed writing; it closes the file before throwing.
  if (!png || !info || setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    std::fclose(fp);
    throw std::runtime_error(path.string() + ": PNG writing failed");
  }
  png_init_io(png, fp);
  const auto W = static_cast<png_uint_32>(image.w * scale), H = static_cast<png_uint_32>(image.h * scale);
  png_set_IHDR(png, info, W, H, 8, PNG_COLOR_TYPE_PALETTE, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
               PNG_FILTER_TYPE_DEFAULT);
  std::vector<png_color> colors(256);
  for (std::size_t i = 0; i < 256; ++i)
    colors[i] = png_color{palette.colors[i].r, palette.colors[i].g, palette.colors[i].b};
  png_set_PLTE(png, info, colors.data(), 256);
  png_write_info(png, info);
  std::vector<png_byte> row(W);
  for (int y = 0; y < image.h * scale; ++y) {
    // Integer division repeats each pixel: at scale 3, output columns 0 to 2 all read column 0,
    // and rows likewise.
    for (int x = 0; x < image.w * scale; ++x) row[static_cast<std::size_t>(x)] = image.get(x / scale, y / scale);
    png_write_row(png, row.data());
  }
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
  std::fclose(fp);
}

}  // namespace z20::assetgen
