#include "assets/gen/pcxfile.h"

namespace z20::assetgen {

Bytes encode_pcx(const Picture& pixels, const Palette& palette) {
  Bytes out;
  put_u8(out, 0x0A);  // manufacturer
  put_u8(out, 5);     // version: 256-colour palette at the end
  put_u8(out, 1);     // run-length encoding
  put_u8(out, 8);     // bits per pixel
  put_u16(out, 0);
  put_u16(out, 0);
  put_u16(out, picture_w - 1);
  put_u16(out, picture_h - 1);
  put_u16(out, 320);  // horizontal resolution
  put_u16(out, 200);  // vertical resolution
  put_zeros(out, 48);  // 16-colour palette, unused
  put_u8(out, 0);      // reserved
  put_u8(out, 1);      // colour planes
  put_u16(out, picture_w);  // bytes per line
  put_u16(out, 1);          // palette is colour
  put_u16(out, picture_w);  // screen size
  put_u16(out, picture_h);
  put_zeros(out, 54);
  for (int y = 0; y < picture_h; ++y) {
    const std::uint8_t* row = pixels.data() + y * picture_w;
    for (int x = 0; x < picture_w;) {
      int run = 1;
      while (x + run < picture_w && run < 63 && row[x + run] == row[x]) ++run;
      if (run > 1 || row[x] >= 0xC0) put_u8(out, 0xC0u | static_cast<unsigned>(run));
      put_u8(out, row[x]);
      x += run;
    }
  }
  put_u8(out, 0x0C);
  for (const Rgb& c : palette.colors) {
    put_u8(out, c.r);
    put_u8(out, c.g);
    put_u8(out, c.b);
  }
  return out;
}

}  // namespace z20::assetgen
