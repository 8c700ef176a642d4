// The rectangle test on the last polled mouse position.
#include "fighters/act.h"
#include "toolkit/mouse.h"

namespace z20 {

// Strictly inside, compared as unsigned 16-bit: a negative edge is a large
// number, so nothing lies right of it.
std::int8_t Ms_in(std::int16_t x1, std::int16_t y1, std::int16_t x2, std::int16_t y2) {
  if (static_cast<std::uint16_t>(x1) < M_X && M_X < static_cast<std::uint16_t>(x2) &&
      static_cast<std::uint16_t>(y1) < M_Y && M_Y < static_cast<std::uint16_t>(y2))
    return 1;
  return 0;
}

}  // namespace z20
