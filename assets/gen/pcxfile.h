// 256-colour PCX pictures of 320x200: header, run-length rows, palette.
#pragma once

#include <array>
#include <cstdint>

#include "assets/gen/bytes.h"
#include "assets/gen/palette.h"

namespace z20::assetgen {

constexpr int picture_w = 320;
constexpr int picture_h = 200;
using Picture = std::array<std::uint8_t, picture_w * picture_h>;

Bytes encode_pcx(const Picture& pixels, const Palette& palette);

}  // namespace z20::assetgen
