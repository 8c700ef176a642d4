// The PCX encoder, and the game's decoder run on a file for the tools.
#include "tools/pcx_file.h"

#include <algorithm>
#include <cstdio>

#include "toolkit/graphics.h"
#include "toolkit/pcx.h"

namespace z20::tools {

namespace {

// Encodes 320x200 pictures as PCX and reads PCX files back with their palette. Reading takes the
// header and palette from the file's bytes in memory, but the pixels from expand_pcx, which runs
// on a second, separately opened stream and leaves its result in the shared ScrBuf. Departures
// from the expected format are collected as warnings, while a file too short for header and
// palette throws. The limit here is the longest run one count byte can hold: its top two bits mark
// it as a count, leaving six bits, so 63 at most.
constexpr std::size_t run_limit = 63;

// Low byte first, as PCX stores words: 320 is 0x0140 and becomes 40 01.
void put_word(Bytes& b, std::size_t at, std::uint16_t v) {
  b[at] = static_cast<std::uint8_t>(v);
  b[at + 1] = static_cast<std::uint8_t>(v >> 8);
}

std::uint16_t word_at(const Bytes& b, std::size_t at) {
  return static_cast<std::uint16_t>(b[at] | (b[at + 1] << 8));
}

// What the header says that a 320x200 256-colour picture would not.
void check_header(const Bytes& file, std::vector<std::string>& warnings) {
  // The header is indexed without a length check, so the caller must have made sure that the file
  // holds a full header.
  if (file[0] != 0x0A) warnings.push_back("no PCX mark (0Ah) in the first byte");
  if (file[2] != 1) warnings.push_back("header does not announce run-length coding");
  if (file[3] != 8 || file[65] != 1)
    warnings.push_back("header announces " + std::to_string(file[3]) + " bits a pixel in " +
                       std::to_string(file[65]) + " planes, not 8 in 1");
  // The corners are inclusive, so 0 to 319 gives 320. The sum is done in int, and swapped corners
  // give a zero or negative size that the warning shows as it is.
  const int w = word_at(file, 8) - word_at(file, 4) + 1;
  const int h = word_at(file, 10) - word_at(file, 6) + 1;
  if (w != picture_width || h != picture_height)
    warnings.push_back("header announces " + std::to_string(w) + "x" + std::to_string(h) +
                       ", the game takes the first 64000 pixels as 320x200");
  else if (word_at(file, 66) != picture_width)
    warnings.push_back("header announces " + std::to_string(word_at(file, 66)) + " bytes a line, not 320");
}

}  // namespace

Bytes encode_pcx(std::span<const std::uint8_t> pixels, const Colours& colours) {
  if (pixels.size() != picture_pixels)
    throw ToolError("a picture has 64000 pixels, not " + std::to_string(pixels.size()));
  // Fields not set below stay zero, among them the upper left corner at offsets 4 and 6.
  Bytes out(pcx_head_bytes, 0);
  out[0] = 0x0A;  // manufacturer
  out[1] = 5;     // version with a 256-colour palette
  out[2] = 1;     // run-length coded
  out[3] = 8;     // bits a pixel
  put_word(out, 8, picture_width - 1);
  put_word(out, 10, picture_height - 1);
  put_word(out, 12, picture_width);
  put_word(out, 14, picture_height);
  out[65] = 1;  // planes
  put_word(out, 66, picture_width);
  put_word(out, 68, 1);  // colour palette
  put_word(out, 70, picture_width);
  put_word(out, 72, picture_height);
  // Each row starts a new run, even when the next row goes on in the same colour.
  for (std::size_t row = 0; row < picture_height; ++row) {
    const std::uint8_t* line = pixels.data() + row * picture_width;
    std::size_t x = 0;
    while (x < picture_width) {
      const std::uint8_t v = line[x];
      std::size_t run = 1;
      while (x + run < picture_width && run < run_limit && line[x + run] == v) ++run;
      // A pixel value with both top bits set would be read as a count, so it gets a count byte
      // even when it stands alone: a single C8 is written as C1 C8, but a single 05 as 05. A run
      // of 100 pixels of colour 7 becomes FF 07 E5 07, that is 63 and then 37.
      if (run > 1 || (v & 0xC0) == 0xC0) out.push_back(static_cast<std::uint8_t>(0xC0 | run));
      out.push_back(v);
      x += run;
    }
  }
  out.push_back(pcx_palette_mark);
  for (const Rgb& c : colours) {
    out.push_back(c.r);
    out.push_back(c.g);
    out.push_back(c.b);
  }
  return out;
}

Picture256 read_pcx(const std::filesystem::path& path) {
  const std::string name = path.string();
  const Bytes file = read_file(path);
  if (file.size() < pcx_head_bytes + pcx_tail_bytes)
    throw ToolError(name + ": " + std::to_string(file.size()) +
                    " bytes, too short for a PCX header and a 256-colour palette (897 bytes at least)");
  Picture256 pic;
  check_header(file, pic.warnings);
  // Offset of the palette mark, counted from the end of the file, so it does not depend on how
  // long the picture data is. In the shortest file allowed, 897 bytes, it is 128.
  const std::size_t tail = file.size() - pcx_tail_bytes;
  if (file[tail] != pcx_palette_mark) pic.warnings.push_back("no palette mark (0Ch) before the palette");
  for (std::size_t k = 0; k < 256; ++k)
    pic.colours[k] = {file[tail + 1 + 3 * k], file[tail + 2 + 3 * k], file[tail + 3 + 3 * k]};

  // The pixels come from the game's decoder, reading the file as it does.
  std::FILE* fp = std::fopen(name.c_str(), "rb");
  if (!fp) throw ToolError(name + ": cannot be read");
  // The decoder reads from the current position, so the stream must first be moved past the
  // header.
  std::fseek(fp, static_cast<long>(pcx_head_bytes), SEEK_SET);
  z20::expand_pcx(fp);
  // Position and end-of-file flag must be taken before fclose. They tell how much of the file the
  // decoder consumed.
  const long used = std::ftell(fp);
  const bool past_end = std::feof(fp) != 0;
  std::fclose(fp);
  // Copied out so that the result does not depend on the shared buffer, which a later decode may
  // overwrite.
  std::copy(z20::ScrBuf.begin(), z20::ScrBuf.end(), pic.pixels.begin());
  if (past_end)
    pic.warnings.push_back("picture data ends before 64000 pixels; the game fills the rest with colour 255");
  else if (used > static_cast<long>(tail))
    pic.warnings.push_back("picture data runs into the palette at the end of the file");
  return pic;
}

Colours read_pcx_colours(const std::filesystem::path& path) {
  const std::string name = path.string();
  const Bytes file = read_file(path);
  if (file.size() < pcx_head_bytes + pcx_tail_bytes)
    throw ToolError(name + ": " + std::to_string(file.size()) + " bytes, too short for a 256-colour PCX");
  Colours c{};
  // One past the mark, at the first red component. Neither the mark nor the header is checked
  // here, so this function gives no warnings.
  const std::size_t tail = file.size() - pcx_tail_bytes + 1;
  for (std::size_t k = 0; k < 256; ++k) c[k] = {file[tail + 3 * k], file[tail + 3 * k + 1], file[tail + 3 * k + 2]};
  return c;
}

}  // namespace z20::tools
