// The DAC palette: loading it, the 8-to-6-bit conversion, and the fade steps.
#pragma once

#include <array>

#include "toolkit/pcx.h"

namespace z20 {

void set_pal(std::array<ColorRegister, 256>& p);  // INT 10h AX=1012h, registers 0..255
void set_plt();
void darking();
void brighting();

}  // namespace z20
