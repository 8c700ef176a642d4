// PNG files through libpng.
//
// libpng reports errors by longjmp. Everything that must survive one lives in
// a heap record reached through a pointer that does not change after setjmp,
// and no object with a destructor is created between setjmp and the calls
// that may jump.
#include "tools/image.h"

#include <png.h>

#include <cerrno>
#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>

namespace z20::tools {

namespace {

// Decodes PNG files into an Image and encodes an Image as PNG, with one PngState per call holding
// the file, the libpng handles, the error text and the buffers. read_png and write_png open the
// file, create the structs and clean up, while read_steps and write_steps make the libpng calls
// that can jump. A libpng error passes through on_error, which fills the error text and jumps back
// into the step function. That function then returns false, and the outer function frees
// everything before it throws a ToolError.
struct PngState {
  std::FILE* fp = nullptr;
  png_structp png = nullptr;
  png_infop info = nullptr;
  char error[256] = {};
  Image image;
  std::vector<png_bytep> rows;
};

// libpng requires that an error handler never returns, so this one leaves by longjmp. The record
// comes back through the error pointer given when the struct was created, and snprintf cuts
// messages longer than 255 characters.
void on_error(png_structp png, png_const_charp message) {
  auto* s = static_cast<PngState*>(png_get_error_ptr(png));
  std::snprintf(s->error, sizeof s->error, "%s", message);
  std::longjmp(png_jmpbuf(png), 1);
}

// Replaces libpng's default handler, which would print warnings to stderr.
void on_warning(png_structp, png_const_charp) {}

// Runs the libpng calls of a read; false with s.error set when libpng failed.
bool read_steps(PngState* s) {
  // After a libpng error, control comes back here with a nonzero value. The pointer s has not
  // changed since setjmp, so it is still valid to use then.
  if (setjmp(png_jmpbuf(s->png))) return false;
  png_init_io(s->png, s->fp);
  png_read_info(s->png, s->info);
  const png_byte type = png_get_color_type(s->png, s->info);
  const png_byte depth = png_get_bit_depth(s->png, s->info);
  Image& img = s->image;
  img.width = static_cast<int>(png_get_image_width(s->png, s->info));
  img.height = static_cast<int>(png_get_image_height(s->png, s->info));
  if (type == PNG_COLOR_TYPE_PALETTE) {
    img.kind = Image::Kind::paletted;
    // Asks for one index per byte. Without it, a 4-bit picture 320 pixels wide would give rows of
    // 160 bytes and fail the stride check below.
    if (depth < 8) png_set_packing(s->png);
    png_colorp plte = nullptr;
    int count = 0;
    if (png_get_PLTE(s->png, s->info, &plte, &count) == 0) count = 0;
    img.palette.resize(static_cast<std::size_t>(count));
    for (int k = 0; k < count; ++k) img.palette[static_cast<std::size_t>(k)] = {plte[k].red, plte[k].green, plte[k].blue};
  } else {
    img.kind = Image::Kind::rgb;
    if (depth == 16) png_set_scale_16(s->png);
    if (type == PNG_COLOR_TYPE_GRAY || type == PNG_COLOR_TYPE_GRAY_ALPHA) {
      // Scales the grey levels as well as unpacking them, so a 4-bit 15 becomes 255 and not 15.
      if (depth < 8) png_set_expand_gray_1_2_4_to_8(s->png);
      png_set_gray_to_rgb(s->png);
    }
    if (type & PNG_COLOR_MASK_ALPHA) png_set_strip_alpha(s->png);
  }
  // Must come before png_read_update_info. It lets png_read_image run all the passes of an
  // interlaced file into the same rows.
  png_set_interlace_handling(s->png);
  // Applies the transformations requested above to the info record, so that the row size read next
  // describes the converted rows and not those in the file.
  png_read_update_info(s->png, s->info);
  const std::size_t per_pixel = img.kind == Image::Kind::rgb ? 3 : 1;
  const std::size_t stride = static_cast<std::size_t>(img.width) * per_pixel;
  // png_read_image writes this many bytes through each row pointer, so a mismatch would overrun
  // the pixel buffer. An RGB picture 10 pixels wide must give exactly 30.
  if (png_get_rowbytes(s->png, s->info) != stride) {
    std::snprintf(s->error, sizeof s->error, "unexpected row layout");
    return false;
  }
  img.pixels.resize(stride * static_cast<std::size_t>(img.height));
  s->rows.resize(static_cast<std::size_t>(img.height));
  // The row pointers point into img.pixels, which must not be resized again before the image has
  // been read.
  for (std::size_t y = 0; y < s->rows.size(); ++y) s->rows[y] = img.pixels.data() + y * stride;
  png_read_image(s->png, s->rows.data());
  png_read_end(s->png, nullptr);
  return true;
}

bool write_steps(PngState* s, const Image* img) {
  if (setjmp(png_jmpbuf(s->png))) return false;
  png_init_io(s->png, s->fp);
  const bool paletted = img->kind == Image::Kind::paletted;
  png_set_IHDR(s->png, s->info, static_cast<png_uint_32>(img->width), static_cast<png_uint_32>(img->height), 8,
               paletted ? PNG_COLOR_TYPE_PALETTE : PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
               PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  // Plain arrays, since a jump back to setjmp would skip destructors. They have 256 entries
  // because write_png has already refused larger palettes.
  png_color plte[256];
  png_byte alpha[256];
  if (paletted) {
    for (std::size_t k = 0; k < img->palette.size(); ++k)
      plte[k] = {img->palette[k].r, img->palette[k].g, img->palette[k].b};
    png_set_PLTE(s->png, s->info, plte, static_cast<int>(img->palette.size()));
    if (img->clear) {
      // The transparency table runs only as far as the clear index, and palette entries beyond its
      // end count as opaque. With clear at 3 it holds 255, 255, 255, 0 and its length is 4.
      for (int k = 0; k <= *img->clear; ++k) alpha[k] = k == *img->clear ? 0 : 255;
      png_set_tRNS(s->png, s->info, alpha, *img->clear + 1, nullptr);
    }
  }
  png_write_info(s->png, s->info);
  const std::size_t stride = static_cast<std::size_t>(img->width) * (paletted ? 1 : 3);
  for (int y = 0; y < img->height; ++y)
    png_write_row(s->png, img->pixels.data() + static_cast<std::size_t>(y) * stride);
  png_write_end(s->png, nullptr);
  return true;
}

}  // namespace

Image read_png(const std::filesystem::path& path) {
  const std::string name = path.string();
  auto s = std::make_unique<PngState>();
  s->fp = std::fopen(name.c_str(), "rb");
  if (!s->fp) throw ToolError(name + ": cannot be read: " + std::strerror(errno));
  png_byte signature[8] = {};
  const bool is_png = std::fread(signature, 1, 8, s->fp) == 8 && png_sig_cmp(signature, 0, 8) == 0;
  // libpng has not been told that the signature was consumed, so it expects to read those 8 bytes
  // itself.
  std::rewind(s->fp);
  if (!is_png) {
    std::fclose(s->fp);
    throw ToolError(name + ": not a PNG file");
  }
  s->png = png_create_read_struct(PNG_LIBPNG_VER_STRING, s.get(), on_error, on_warning);
  if (s->png) s->info = png_create_info_struct(s->png);
  // The checks stop at the first failure, so read_steps runs only with both structs present.
  const bool ok = s->png && s->info && read_steps(s.get());
  // Runs after success and failure alike, and accepts structs that were never created.
  png_destroy_read_struct(&s->png, &s->info, nullptr);
  std::fclose(s->fp);
  if (!ok) throw ToolError(name + ": broken PNG: " + s->error);
  return std::move(s->image);
}

void write_png(const std::filesystem::path& path, const Image& image) {
  const std::string name = path.string();
  const bool paletted = image.kind == Image::Kind::paletted;
  if (image.width <= 0 || image.height <= 0) throw ToolError(name + ": an image needs at least one pixel");
  // All the checks on the image come before fopen, because opening with "wb" would already have
  // emptied an existing file.
  if (image.pixels.size() != static_cast<std::size_t>(image.width) * static_cast<std::size_t>(image.height) * (paletted ? 1 : 3))
    throw ToolError(name + ": image pixels do not match its size");
  if (paletted && (image.palette.empty() || image.palette.size() > 256))
    throw ToolError(name + ": a palette needs 1 to 256 colours");
  auto s = std::make_unique<PngState>();
  s->fp = std::fopen(name.c_str(), "wb");
  if (!s->fp) throw ToolError(name + ": cannot be written: " + std::strerror(errno));
  s->png = png_create_write_struct(PNG_LIBPNG_VER_STRING, s.get(), on_error, on_warning);
  if (s->png) s->info = png_create_info_struct(s->png);
  const bool ok = s->png && s->info && write_steps(s.get(), &image);
  png_destroy_write_struct(&s->png, &s->info);
  // Buffered data may reach the disk only at fclose, so its result counts as part of the write. A
  // libpng error is reported first, as it comes with a message.
  const bool closed = std::fclose(s->fp) == 0;
  if (!ok) throw ToolError(name + ": PNG not written: " + s->error);
  if (!closed) throw ToolError(name + ": write failed");
}

}  // namespace z20::tools
