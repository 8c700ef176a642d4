// 256-colour PCX pictures: header and palette read from the file, the
// run-length coded pixels decoded into ScrBuf, and the picture stored.
#include "toolkit/pcx.h"

#include "platform/pc.h"
#include "toolkit/graphics.h"
#include "toolkit/xms.h"

namespace z20 {

PCX_File PCX{};
ExtendPalette p256{};

namespace {

constexpr long palette_from_end = -static_cast<long>(pcx_palette_bytes);

std::uint16_t word_at(const std::uint8_t* b) {
  return static_cast<std::uint16_t>(b[0] | (b[1] << 8));
}

// The palette tail as it lies in the file: the mark byte, then red, green and
// blue of each of the 256 colours.
std::array<std::uint8_t, pcx_palette_bytes> palette_bytes(const ExtendPalette& p) {
  std::array<std::uint8_t, pcx_palette_bytes> b{};
  b[0] = p.ExtendPalette;
  for (std::size_t k = 0; k < 256; ++k) {
    b[1 + 3 * k] = p.Palette[k].red;
    b[2 + 3 * k] = p.Palette[k].green;
    b[3 + 3 * k] = p.Palette[k].blue;
  }
  return b;
}

void set_palette_bytes(ExtendPalette& p, const std::array<std::uint8_t, pcx_palette_bytes>& b) {
  p.ExtendPalette = b[0];
  for (std::size_t k = 0; k < 256; ++k) p.Palette[k] = {b[1 + 3 * k], b[2 + 3 * k], b[3 + 3 * k]};
}

// Opens the picture, or ends the program when it is not there.
std::FILE* open_picture(const char* pcx_name) {
  std::FILE* fp = pc::fopen(pcx_name, "rb");
  if (fp == nullptr) {
    pc::printf("\n       File Not Find File !!\n");
    pc::exit(-1);
  }
  return fp;
}

// The header, the palette from the file's tail, then the pixels into ScrBuf.
void read_picture(std::FILE* fp) {
  std::array<std::uint8_t, pcx_header_bytes> head{};
  pc::fread(head.data(), head.size(), 1, fp);
  PCX = parse_pcx_header(head);

  // A short read leaves the bytes it did not reach as they were.
  std::array<std::uint8_t, pcx_palette_bytes> tail = palette_bytes(p256);
  pc::fseek(fp, palette_from_end, SEEK_END);
  pc::fread(tail.data(), tail.size(), 1, fp);
  set_palette_bytes(p256, tail);

  pc::fseek(fp, static_cast<long>(pcx_header_bytes), SEEK_SET);
  expand_pcx(fp);
}

}  // namespace

PCX_File parse_pcx_header(const std::array<std::uint8_t, pcx_header_bytes>& bytes) {
  PCX_File h{};
  const std::uint8_t* b = bytes.data();
  h.PCXHeader.header = b[0];
  h.PCXHeader.version = b[1];
  h.PCXHeader.encode = b[2];
  h.PCXHeader.bit_pix = b[3];
  h.PCXHeader.x1 = word_at(b + 4);
  h.PCXHeader.y1 = word_at(b + 6);
  h.PCXHeader.x2 = word_at(b + 8);
  h.PCXHeader.y2 = word_at(b + 10);
  h.PCXHeader.hres = word_at(b + 12);
  h.PCXHeader.vres = word_at(b + 14);
  for (std::size_t k = 0; k < 16; ++k) h.Palette[k] = {b[16 + 3 * k], b[17 + 3 * k], b[18 + 3 * k]};
  h.Info.Vmode = b[64];
  h.Info.Num_plane = b[65];
  h.Info.Byte_line = word_at(b + 66);
  for (std::size_t k = 0; k < h.Info.Un_used.size(); ++k) h.Info.Un_used[k] = b[68 + k];
  return h;
}

void pcx2xms(const char* pcx_name, std::int16_t _frame) {
  std::FILE* fp = open_picture(pcx_name);
  read_picture(fp);
  const std::uint32_t slot = static_cast<std::uint32_t>(std::int32_t{_frame} * std::int32_t{picture_slot_bytes});
  xms_move(static_cast<std::int32_t>(screen_bytes), 0, pc::far_ptr(ScrBuf), static_cast<std::int16_t>(XMS_xp),
           slot);
  pc::fclose(fp);
}

void pcx2buf(const char* pcx_name) {
  std::FILE* fp = open_picture(pcx_name);
  read_picture(fp);
  pc::fclose(fp);
}

// Codes with both top bits set are runs of the next byte, the low six bits
// counting; any other byte is one pixel. Past the end of the file the stream
// gives EOF, whose low byte FFh reads as a run of 63 of FFh. A run that would
// reach past the last pixel stops there.
void expand_pcx(std::FILE* pcx) {
  std::uint32_t n = 0;
  do {
    const auto b = static_cast<std::uint8_t>(pc::getc(pcx));
    if ((b & 0xC0) == 0xC0) {
      const int count = b & 0x3F;
      const auto v = static_cast<std::uint8_t>(pc::getc(pcx));
      for (int k = 0; k < count && n < screen_bytes; ++k) ScrBuf[n++] = v;
    } else {
      ScrBuf[n++] = b;
    }
  } while (n < screen_bytes);
}

}  // namespace z20
