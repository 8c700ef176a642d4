// The extended-memory store: the XMS driver found, a block claimed, and every
// transfer between the block and ordinary memory as one move record.
#include "toolkit/xms.h"

#include "toolkit/mouse.h"

namespace z20 {

// Claims one block of extended memory through the XMS driver and copies data into and out of it.
// game_xms() has to come first: it finds the driver, claims the block and leaves its handle in
// XMS_xp for later moves. Each request loads registers in pc::cpu, calls through xms_function and
// reads the answer from the same registers, where AX is 1 on success.
pc::isr xms_function = null_func;
std::uint16_t XMS_xp = 0;
std::uint32_t xms_ptr = 0;
std::uint16_t xms_error = 0;

// Written byte by byte because a compiler normally pads XMSMOVE to align sourceoffset, while the
// record needs it at byte 6: 4 + 2 + 4 + 2 + 4 = 16 bytes.
std::array<std::uint8_t, xmsmove_bytes> encode_move(const XMSMOVE& move) {
  std::array<std::uint8_t, xmsmove_bytes> b{};
  const auto put16 = [&](std::size_t at, std::uint16_t v) {
    b[at] = static_cast<std::uint8_t>(v);
    b[at + 1] = static_cast<std::uint8_t>(v >> 8);
  };
  const auto put32 = [&](std::size_t at, std::uint32_t v) {
    put16(at, static_cast<std::uint16_t>(v));
    put16(at + 2, static_cast<std::uint16_t>(v >> 16));
  };
  put32(0, move.length);
  put16(4, move.sourcehandle);
  put32(6, move.sourceoffset);
  put16(10, move.desthandle);
  put32(12, move.destoffset);
  return b;
}

std::int16_t xms_init() {
  pc::REGS r;
  r.ax = 0x4300;
  pc::int86(0x2F, r);
  if (r.al() != 0x80) return 0;
  r.ax = 0x4310;
  pc::int86(0x2F, r);
  // The old entry is replaced only by one that tests true, so this line cannot make xms_function
  // null.
  if (const pc::isr entry = pc::far_routine(r.es, r.bx)) xms_function = entry;
  return 1;
}

std::uint16_t xms_alloc_ext(std::uint16_t size) {
  xms_error = 0;
  pc::cpu.set_ah(0x09);
  pc::cpu.dx = size;
  xms_function();
  if (pc::cpu.ax == 1) return pc::cpu.dx;
  return 0;
}

std::int16_t xms_free_ext(std::int16_t handle) {
  xms_error = 0;
  pc::cpu.set_ah(0x0A);
  pc::cpu.dx = static_cast<std::uint16_t>(handle);
  xms_function();
  if (pc::cpu.ax == 1) return 1;
  xms_error = pc::cpu.bl();
  return 0;
}

std::int16_t xms_move_ext(pc::far_t ExtMove) {
  xms_error = 0;
  pc::cpu.set_ah(0x0B);
  pc::cpu.ds = pc::FP_SEG(ExtMove);
  pc::cpu.si = pc::FP_OFF(ExtMove);
  xms_function();
  if (pc::cpu.ax == 1) return 1;
  xms_error = pc::cpu.bl();
  return 0;
}

std::int16_t xms_move(std::int32_t length, std::int16_t srch, std::uint32_t srcoff, std::int16_t desth,
                      std::uint32_t destoff) {
  const XMSMOVE move{static_cast<std::uint32_t>(length), static_cast<std::uint16_t>(srch), srcoff,
                     static_cast<std::uint16_t>(desth), destoff};
  // The record is a local array, so its far address is good only until this function returns.
  std::array<std::uint8_t, xmsmove_bytes> ExtMove = encode_move(move);
  return xms_move_ext(pc::far_ptr(ExtMove));
}

void game_xms(std::int16_t m_size) {
  if (xms_init() == 0) {
    pc::printf("       Error! in EMS ! \n");
    pc::exit(-1);
  }
  XMS_xp = xms_alloc_ext(static_cast<std::uint16_t>(m_size));
  // Handle 0 is how xms_alloc_ext() reports a refused request.
  if (XMS_xp == 0) {
    pc::printf("       Error! in XMS ! \n");
    pc::exit(-1);
  }
  pc::printf("       OK!  XMS ! \n");
}

}  // namespace z20
