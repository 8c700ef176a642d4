// The toolkit's globals in a machine state, field by field: the three
// pictures, the PCX header and palette, the store's handle and cursor, the
// key table, the tick flags, the hooks kept, the mouse layer, the stretch
// table. Scr always names the frame memory and is not saved.
#include "platform/state_io.h"
#include "toolkit/daru20.h"

namespace z20 {

namespace {

// Both directions through one list of fields, so that they cannot drift.
// A palette as its bytes, in order: red, green, blue of each register.
template <std::size_t N>
std::span<std::uint8_t> palette_bytes(std::array<ColorRegister, N>& p) {
  return {reinterpret_cast<std::uint8_t*>(p.data()), sizeof p};
}

template <class Io>
void pcx_header(Io& io, PCX_File& f) {
  PCXFileHeader& h = f.PCXHeader;
  io.u8(h.header);
  io.u8(h.version);
  io.u8(h.encode);
  io.u8(h.bit_pix);
  for (std::uint16_t* v : {&h.x1, &h.y1, &h.x2, &h.y2, &h.hres, &h.vres}) io.u16(*v);
  io.bytes(palette_bytes(f.Palette));
  io.u8(f.Info.Vmode);
  io.u8(f.Info.Num_plane);
  io.u16(f.Info.Byte_line);
  io.bytes(f.Info.Un_used);
}

template <class Io>
void fields(Io& io) {
  io.bytes(ScrBuf);
  io.bytes(Buf2nd);
  io.bytes(Buf3rd);
  pcx_header(io, PCX);
  io.u8(p256.ExtendPalette);
  io.bytes(palette_bytes(p256.Palette));
  // The driver's entry once the program has asked for it, none before.
  io.routine_among(xms_function, {null_func, pc::xms_driver_entry()}, "XMS driver's entry");
  io.u16(XMS_xp);
  io.u32(xms_ptr);
  io.u16(xms_error);
  io.bytes(_KEY);
  io.u8(key);
  // A hook keeps the BIOS's routine it replaced, or none before it is set.
  io.routine_among(OLD_KEY, {nullptr, pc::bios_routine(9)}, "keyboard hook's saved vector");
  io.u8(Timer_OK);
  io.u8(Timer_cnt);
  io.routine_among(OLD_TIMER, {nullptr, pc::bios_routine(0x1C)}, "tick hook's saved vector");
  io.u16(M_B);
  io.u16(M_X);
  io.u16(M_Y);
  io.bytes(M_img);
  for (auto& row : Z_int) io.bytes(row);
}

}  // namespace

void save_toolkit(pc::StateWriter& w) {
  pc::StateOut out{w};
  fields(out);
}

void load_toolkit(pc::StateReader& r) { fields(r); }

}  // namespace z20
