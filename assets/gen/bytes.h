// Little-endian byte strings, written one byte at a time.
#pragma once

#include <cstdint>
#include <vector>

namespace z20::assetgen {

using Bytes = std::vector<std::uint8_t>;

inline void put_u8(Bytes& out, unsigned v) { out.push_back(static_cast<std::uint8_t>(v & 0xFFu)); }
inline void put_u16(Bytes& out, unsigned v) {
  put_u8(out, v);
  put_u8(out, v >> 8);
}
inline void put_s8(Bytes& out, int v) { put_u8(out, static_cast<unsigned>(v) & 0xFFu); }
inline void put_zeros(Bytes& out, std::size_t n) { out.insert(out.end(), n, 0); }

}  // namespace z20::assetgen
