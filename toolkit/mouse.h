// The mouse layer on INT 33h and the empty routine null_func.
#pragma once

#include <array>
#include <cstdint>

namespace z20 {

extern std::uint16_t M_B, M_X, M_Y;
extern std::array<std::uint8_t, 154> M_img;

void init_mouse();
void set_limit();
void show_mouse();
void hide_mouse();
void get_mouse();
void get_M_img();
void null_func();

}  // namespace z20
