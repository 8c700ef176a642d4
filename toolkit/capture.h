// Cutting sprites out of picture slots, showing a slot, and the stretch table.
// (Z_img, which carries fighter A's box along, lives with the fighters.)
#pragma once

#include <array>
#include <cstdint>
#include <span>

namespace z20 {

extern std::array<std::array<std::uint8_t, 130>, 5> Z_int;

void get_img(std::int16_t x, std::int16_t y, std::uint8_t xs, std::uint8_t ys, std::span<std::uint8_t> IMG,
             std::int16_t frame);
void load_320(std::int16_t kk);
void init_Z();

}  // namespace z20
