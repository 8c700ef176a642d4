// The XMS driver: found through the multiplex interrupt INT 2Fh, called at its
// far entry with the function in AH. Every move is checked before a byte
// moves; a bad move moves nothing and reports the standard's code in BL.
#include <algorithm>
#include <cstring>

#include "platform/internal.h"

namespace pc::detail {

namespace {

enum class XmsError : std::uint8_t {
  not_implemented = 0x80,
  out_of_memory = 0xA0,
  out_of_handles = 0xA1,
  invalid_handle = 0xA2,
  invalid_source_handle = 0xA3,
  invalid_source_offset = 0xA4,
  invalid_dest_handle = 0xA5,
  invalid_dest_offset = 0xA6,
  invalid_length = 0xA7,
};

constexpr std::size_t max_handles = 32;

void fail(XmsError e) {
  cpu.ax = 0;
  cpu.set_bl(static_cast<std::uint8_t>(e));
}

void succeed() {
  cpu.ax = 1;
  cpu.set_bl(0);
}

XmsBlock* find_block(std::uint16_t handle) {
  for (XmsBlock& b : m.xms_blocks)
    if (b.handle == handle) return &b;
  return nullptr;
}

void allocate() {
  const std::uint32_t kb = cpu.dx;
  if (kb > m.xms_free_kb) return fail(XmsError::out_of_memory);
  if (m.xms_blocks.size() >= max_handles) return fail(XmsError::out_of_handles);
  std::uint16_t handle = 1;
  while (find_block(handle)) ++handle;
  std::shared_ptr<std::uint8_t> data = allocate_store(std::max<std::uint32_t>(kb, 1) * 1024u);
  if (!data) return fail(XmsError::out_of_memory);
  m.xms_blocks.push_back({handle, kb * 1024u, std::move(data), new_generation(), nullptr});
  m.xms_free_kb -= kb;
  succeed();
  cpu.dx = handle;
}

void free_block() {
  XmsBlock* b = find_block(cpu.dx);
  if (!b) return fail(XmsError::invalid_handle);
  m.xms_free_kb += b->bytes / 1024u;
  std::erase_if(m.xms_blocks, [&](const XmsBlock& x) { return x.handle == cpu.dx; });
  succeed();
}

std::uint32_t read32(std::span<const std::uint8_t> b, std::size_t at) {
  return b[at] | (b[at + 1] << 8) | (b[at + 2] << 16) | (static_cast<std::uint32_t>(b[at + 3]) << 24);
}
std::uint16_t read16(std::span<const std::uint8_t> b, std::size_t at) {
  return static_cast<std::uint16_t>(b[at] | (b[at + 1] << 8));
}

// The bytes that one side of a move names, or empty when they leave it.
std::span<std::uint8_t> side(std::uint16_t handle, std::uint32_t offset, std::uint32_t length, bool& bad_handle) {
  bad_handle = false;
  if (handle == 0) return length == 0 ? std::span<std::uint8_t>() : conventional(offset, length);
  XmsBlock* b = find_block(handle);
  if (!b) {
    bad_handle = true;
    return {};
  }
  if (offset > b->bytes || length > b->bytes - offset) return {};
  return {b->data.get() + offset, length};
}

void move() {
  const auto record = conventional(MK_FP(cpu.ds, cpu.si), 16);
  if (record.empty()) return fail(XmsError::invalid_source_handle);
  const std::uint32_t length = read32(record, 0);
  const std::uint16_t src_handle = read16(record, 4), dst_handle = read16(record, 10);
  const std::uint32_t src_offset = read32(record, 6), dst_offset = read32(record, 12);
  if (length & 1) return fail(XmsError::invalid_length);
  if (XmsBlock* b = length ? find_block(dst_handle) : nullptr) own_contents(*b);
  bool bad = false;
  const auto src = side(src_handle, src_offset, length, bad);
  if (bad) return fail(XmsError::invalid_source_handle);
  if (src.size() != length) return fail(XmsError::invalid_source_offset);
  const auto dst = side(dst_handle, dst_offset, length, bad);
  if (bad) return fail(XmsError::invalid_dest_handle);
  if (dst.size() != length) return fail(XmsError::invalid_dest_offset);
  if (length) move_bytes(dst.data(), src.data(), length);
  if (XmsBlock* b = length ? find_block(dst_handle) : nullptr) b->generation = new_generation();
  succeed();
}

}  // namespace

void xms_multiplex() {  // INT 2Fh
  if (!m.config.xms_present) return;
  if (cpu.ax == 0x4300) {
    cpu.set_al(0x80);
  } else if (cpu.ax == 0x4310) {
    cpu.es = xms_entry_segment;
    cpu.bx = xms_entry_offset;
  }
}

void xms_entry() {
  switch (cpu.ah()) {
    case 0x00:  // version
      cpu.ax = 0x0300;
      cpu.bx = 0;
      cpu.dx = 0;
      return;
    case 0x09: return allocate();
    case 0x0A: return free_block();
    case 0x0B: return move();
    default: return fail(XmsError::not_implemented);
  }
}

// The store starts on a cache line (63 bytes more are claimed for it), so
// that a move between it and the game's buffers, which start on one too, is
// a copy between aligned buffers wherever the allocator puts the block.
std::shared_ptr<std::uint8_t> allocate_store(std::size_t bytes) {
  auto* p = static_cast<std::uint8_t*>(std::calloc(bytes + 63, 1));
  if (!p) return nullptr;
  const std::shared_ptr<std::uint8_t> claimed(p, [](std::uint8_t* q) { std::free(q); });
  const std::size_t skip = (64 - reinterpret_cast<std::uintptr_t>(p) % 64) % 64;
  return std::shared_ptr<std::uint8_t>(claimed, p + skip);
}

void own_contents(XmsBlock& b) {
  if (b.copy && b.copy.use_count() == 1) b.copy.reset();  // only the block's own note of it
  if (b.data.use_count() == 1) return;
  std::shared_ptr<std::uint8_t> mine = allocate_store(std::max<std::uint32_t>(b.bytes, 1));
  if (!mine) std::abort();
  std::memcpy(mine.get(), b.data.get(), b.bytes);
  b.data = std::move(mine);
}

std::uint64_t new_generation() {
  static std::uint64_t last = 0;
  return ++last;
}

void reset_xms() {
  m.xms_blocks.clear();
  m.xms_free_kb = m.config.xms_present ? m.config.xms_kb : 0;
}

}  // namespace pc::detail
