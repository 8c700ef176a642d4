// 256-colour PCX pictures: the header, the palette at the file's end, and the
// run-length decoder into ScrBuf.
#pragma once

#include <array>
#include <cstdint>
#include <cstdio>

namespace z20 {

struct ColorRegister {
  std::uint8_t red, green, blue;
};
static_assert(sizeof(ColorRegister) == 3);

struct ExtendPalette {
  std::uint8_t ExtendPalette;  // the palette mark, 0Ch in the standard; never tested
  std::array<ColorRegister, 256> Palette;
};

struct PCXFileHeader {
  std::uint8_t header, version, encode, bit_pix;
  std::uint16_t x1, y1, x2, y2, hres, vres;
};

struct PCXInfo {
  std::uint8_t Vmode, Num_plane;
  std::uint16_t Byte_line;
  std::array<std::uint8_t, 60> Un_used;
};

struct PCX_File {
  PCXFileHeader PCXHeader;
  std::array<ColorRegister, 16> Palette;
  PCXInfo Info;
};

constexpr std::size_t pcx_header_bytes = 128;
constexpr std::size_t pcx_palette_bytes = 769;

extern PCX_File PCX;
extern ExtendPalette p256;

// Reads the 128 header bytes into a PCX_File, field by field, little-endian.
PCX_File parse_pcx_header(const std::array<std::uint8_t, pcx_header_bytes>& bytes);

void pcx2xms(const char* pcx_name, std::int16_t _frame);
void pcx2buf(const char* pcx_name);
void expand_pcx(std::FILE* pcx);

}  // namespace z20
