// The DAC palette: all 256 colour registers loaded from p256, converted once
// from the file's eight bits to six, and faded one step at a time.
#include "toolkit/palette.h"

#include "platform/pc.h"

namespace z20 {

namespace {

constexpr std::uint8_t dac_max = 63;
constexpr std::size_t palette_table_bytes = 256 * 3;

template <typename Step>
void each_component(Step step) {
  for (ColorRegister& c : p256.Palette) {
    step(c.red);
    step(c.green);
    step(c.blue);
  }
}

}  // namespace

void set_pal(std::array<ColorRegister, 256>& p) {
  const pc::far_t table = pc::far_ptr(p.data(), palette_table_bytes);
  pc::REGS r;
  r.ax = 0x1012;  // set a block of colour registers
  r.bx = 0;       // from register 0
  r.cx = 256;     // all of them
  r.es = pc::FP_SEG(table);
  r.dx = pc::FP_OFF(table);
  pc::int86(0x10, r);
}

void set_plt() {
  each_component([](std::uint8_t& v) { v = static_cast<std::uint8_t>(v >> 2); });
  set_pal(p256.Palette);
}

void darking() {
  each_component([](std::uint8_t& v) {
    if (v > 0) --v;
  });
  set_pal(p256.Palette);
}

// Black stays black and a full component stays full.
void brighting() {
  each_component([](std::uint8_t& v) {
    if (v > 0 && v < dac_max) ++v;
  });
  set_pal(p256.Palette);
}

}  // namespace z20
