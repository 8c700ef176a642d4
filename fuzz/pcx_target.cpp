// PCX pictures: pcx2xms on the bytes as "back.pcx", checked against a plain
// decoder of the format, then the palette load and the ending's fades.
#include <algorithm>
#include <array>
#include <vector>

#include "fuzz/common.h"
#include "match/z20.h"
#include "toolkit/daru20.h"

namespace z20fuzz {

namespace {

constexpr const char* pcx_name = "back.pcx";
Input picture;

// The picture as the format defines it: from byte 128 on, codes C0h..FFh are
// runs of the next byte, other bytes single pixels; past the end of the file
// every byte reads as FFh; the first 64000 pixels are the picture.
std::vector<std::uint8_t> decoded(Input d) {
  std::vector<std::uint8_t> out;
  out.reserve(z20::screen_bytes);
  std::size_t at = z20::pcx_header_bytes;
  const auto next = [&] { return at < d.size() ? d[at++] : (++at, std::uint8_t{0xFF}); };
  while (out.size() < z20::screen_bytes) {
    const std::uint8_t b = next();
    if ((b & 0xC0) == 0xC0) {
      const std::uint8_t v = next();
      for (int k = 0; k < (b & 0x3F) && out.size() < z20::screen_bytes; ++k) out.push_back(v);
    } else {
      out.push_back(b);
    }
  }
  return out;
}

void program() {
  expect(z20::xms_init() == 1, "no XMS driver");
  z20::XMS_xp = z20::xms_alloc_ext(4000);
  expect(z20::XMS_xp != 0, "no block");
  z20::init_256();
  z20::pcx2xms(pcx_name, 0);

  const std::vector<std::uint8_t> want = decoded(picture);
  expect(std::equal(want.begin(), want.end(), z20::ScrBuf.begin()), "ScrBuf differs from the decoded picture");
  // Slot 0 holds the same picture.
  static z20::Picture slot;
  slot.fill(0);
  z20::xms_move(static_cast<std::int32_t>(z20::screen_bytes), static_cast<std::int16_t>(z20::XMS_xp), 0, 0,
                pc::far_ptr(slot));
  expect(slot == z20::ScrBuf, "picture slot 0 differs from ScrBuf");
  if (picture.size() >= z20::pcx_palette_bytes) {
    const Input tail = picture.last(768);
    for (std::size_t k = 0; k < 256; ++k) {
      const z20::ColorRegister& c = z20::p256.Palette[k];
      expect(c.red == tail[3 * k] && c.green == tail[3 * k + 1] && c.blue == tail[3 * k + 2],
             "palette entry " + std::to_string(k) + " is not the file's");
    }
  }

  z20::set_plt();
  for (const auto& c : pc::video().dac)
    for (const std::uint8_t v : c) expect(v <= 63, "a colour register above 63");
  // The ending's 30 steps up; 63 of its 100 steps down already reach black.
  for (int i = 0; i < 30; ++i) z20::brighting();
  for (int i = 0; i < 63; ++i) z20::darking();
  for (const auto& c : pc::video().dac)
    for (const std::uint8_t v : c) expect(v == 0, "the fades did not end in black");
}

}  // namespace

void pcx_input(Input data) {
  write_file(pcx_name, data);
  picture = data;
  z20::reset_game();
  pc::boot();
  Terminal terminal;
  const int status = pc::run(program);
  expect(status == 0, "status " + std::to_string(status) + ": " + terminal.text());
}

}  // namespace z20fuzz
