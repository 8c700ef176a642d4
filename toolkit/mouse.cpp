// The mouse layer on the mouse driver (INT 33h), the cursor image file, and
// the empty routine that stands in for a missing driver entry.
#include "toolkit/mouse.h"

#include "platform/pc.h"

namespace z20 {

std::uint16_t M_B = 0;
std::uint16_t M_X = 0;
std::uint16_t M_Y = 0;
std::array<std::uint8_t, 154> M_img{};

namespace {

// Travel limits in the driver's units, before x is halved.
constexpr std::uint16_t travel_x_max = 576;
constexpr std::uint16_t travel_y_max = 168;

pc::REGS mouse_call(std::uint16_t ax, std::uint16_t cx = 0, std::uint16_t dx = 0) {
  pc::REGS r;
  r.ax = ax;
  r.cx = cx;
  r.dx = dx;
  pc::int86(0x33, r);
  return r;
}

}  // namespace

void init_mouse() {
  mouse_call(0x0000);  // reset; the status is not looked at
  set_limit();
  get_M_img();
}

void set_limit() {
  mouse_call(0x0007, 0, travel_x_max);
  mouse_call(0x0008, 0, travel_y_max);
}

void show_mouse() { mouse_call(0x0001); }

void hide_mouse() { mouse_call(0x0002); }

// The driver counts x in a 640-wide space; halved, it is a screen column.
void get_mouse() {
  const pc::REGS r = mouse_call(0x0003);
  M_B = r.bx;
  M_X = r.cx;
  M_Y = r.dx;
  M_X = static_cast<std::uint16_t>(M_X >> 1);
}

// A missing file leaves the image as it was; a short one fills only its bytes.
void get_M_img() {
  std::FILE* fp = pc::fopen("MOUSE.FNT", "rb");
  if (fp == nullptr) return;
  std::array<std::uint8_t, 154> block{};
  const std::size_t got = pc::fread(block.data(), 1, block.size(), fp);
  for (std::size_t k = 0; k < got; ++k) M_img[k] = block[k];
  pc::fclose(fp);
}

void null_func() {}

}  // namespace z20
