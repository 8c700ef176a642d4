// Conventional memory: the program's buffers laid out in the real-mode address
// space, so that far addresses name them and a driver can resolve them with a
// bounds check. Nothing resolves to memory outside the buffer it names.
#include <algorithm>
#include <cstring>

#include "platform/internal.h"

namespace pc {

namespace detail {

namespace {

void add_region(std::uint8_t* host, std::uint32_t size, std::uint32_t linear) {
  m.regions.push_back({host, size, linear});
}

far_t far_of_linear(std::uint32_t linear) {
  return MK_FP(static_cast<std::uint16_t>(linear >> 4), static_cast<std::uint16_t>(linear & 0xF));
}

}  // namespace

void reset_memory() {
  m.regions.clear();
  m.next_linear = program_linear_start;
  m.bda.fill(0);
  m.vga.fill(0);
  add_region(m.bda.data(), static_cast<std::uint32_t>(m.bda.size()), std::uint32_t{bda_segment} << 4);
  add_region(m.vga.data(), static_cast<std::uint32_t>(m.vga.size()), std::uint32_t{vga_segment} << 4);
}

// The string copy memmove uses for long runs slows down when the destination
// lies 1 to 31 bytes past the source in their pages (each load looks to the
// processor like a read of a store just made): from 1 to 15 a copy of a
// frame takes some twenty times as long, from 16 to 31 two to three times. Such a copy goes 64 bytes at a time instead,
// the last block ending at the last byte.
void move_bytes(void* dest, const void* src, std::size_t n) {
  auto* d = static_cast<std::uint8_t*>(dest);
  const auto* s = static_cast<const std::uint8_t*>(src);
  const auto to = reinterpret_cast<std::uintptr_t>(d), from = reinterpret_cast<std::uintptr_t>(s);
  const std::uintptr_t ahead = (to - from) % 4096;
  const bool apart = to + n <= from || from + n <= to;
  if (ahead == 0 || ahead >= 32 || n < 64 || !apart) {
    std::memmove(d, s, n);
    return;
  }
  for (std::size_t k = 0; k + 64 <= n; k += 64) std::memcpy(d + k, s + k, 64);
  std::memcpy(d + n - 64, s + n - 64, 64);
}

}  // namespace detail

using detail::m;

far_t far_ptr(void* buffer, std::size_t size) {
  auto* p = static_cast<std::uint8_t*>(buffer);
  for (const detail::Region& r : m.regions) {
    if (p >= r.host && p + size <= r.host + r.size)
      return detail::far_of_linear(r.linear + static_cast<std::uint32_t>(p - r.host));
  }
  // A buffer of its own. Regions that overlap it are gone (their storage was
  // reused), so they no longer name anything.
  std::erase_if(m.regions, [&](const detail::Region& r) {
    return r.linear >= detail::program_linear_start && p < r.host + r.size && r.host < p + size;
  });
  const std::uint32_t linear = (m.next_linear + 15u) & ~15u;
  if (size > detail::program_linear_end || linear > detail::program_linear_end - size) {
    std::fprintf(stderr, "z20: conventional memory exhausted\n");
    std::abort();
  }
  m.regions.push_back({p, static_cast<std::uint32_t>(size), linear});
  m.next_linear = linear + static_cast<std::uint32_t>(size);
  return detail::far_of_linear(linear);
}

std::span<std::uint8_t> conventional(far_t address, std::uint32_t length) {
  const std::uint32_t linear = (std::uint32_t{FP_SEG(address)} << 4) + FP_OFF(address);
  for (const detail::Region& r : m.regions) {
    if (linear >= r.linear && linear - r.linear < r.size) {
      const std::uint32_t at = linear - r.linear;
      if (length > r.size - at) return {};
      return {r.host + at, length};
    }
  }
  return {};
}

std::uint16_t peek(std::uint16_t seg, std::uint16_t off) {
  const auto s = conventional(MK_FP(seg, off), 2);
  if (s.empty()) return 0xFFFF;
  return static_cast<std::uint16_t>(s[0] | (s[1] << 8));
}

void poke(std::uint16_t seg, std::uint16_t off, std::uint16_t value) {
  const auto s = conventional(MK_FP(seg, off), 2);
  if (s.empty()) return;
  s[0] = static_cast<std::uint8_t>(value);
  s[1] = static_cast<std::uint8_t>(value >> 8);
}

std::uint8_t* video_memory() { return m.vga.data(); }

void _fmemcpy(void* dest, const void* src, std::size_t n) { detail::move_bytes(dest, src, n); }

}  // namespace pc
