// The fighter globals in a machine state, field by field: the four records,
// the facings, places and powers, and the stretched sprites' boxes. A record
// read back must name an action and a frame the tables have.
#include <cstddef>
#include <cstring>
#include <type_traits>

#include "fighters/act.h"

namespace z20 {

namespace {


// A row of boxes as its bytes: every field of Atack is a byte, in order.
static_assert(sizeof(Atack) == 16 && std::is_standard_layout_v<Atack> && offsetof(Atack, y6) == 15);
std::span<std::uint8_t> bytes_of(std::array<Atack, max_frames>& row) {
  return {reinterpret_cast<std::uint8_t*>(row.data()), sizeof row};
}

template <class Io>
void attack(Io& io, Atack& e) {
  for (std::uint8_t* v : {&e.atck, &e.dfns, &e.xa, &e.ya, &e.x1, &e.y1, &e.x2, &e.y2, &e.x3, &e.y3, &e.x4, &e.y4,
                          &e.x5, &e.y5, &e.x6, &e.y6})
    io.u8(*v);
}

// A record's tables: written row by row and entry by entry, a field each;
// read back as the one run of bytes they make, in the same order.
using SizeTable = decltype(player_type::size);
using IndexTable = decltype(player_type::idx);
using BoxTable = decltype(player_type::atk);
constexpr std::size_t index_entry_bytes = 6;  // lct, siz
static_assert(sizeof(BoxTable) == sizeof(Atack) * max_frames * max_actions);  // rows of bytes, nothing between

void tables(pc::StateOut& io, SizeTable& size, IndexTable& idx, BoxTable& atk) {
  for (auto& row : size) io.words(row);
  for (index_type& i : idx) {
    io.u32(i.lct);
    io.u16(i.siz);
  }
  for (auto& row : atk) io.bytes(bytes_of(row));
}

void tables(pc::StateReader& io, SizeTable& size, IndexTable& idx, BoxTable& atk) {
  const auto sizes = io.take_bytes(2 * size_words * size.size());
  const auto index = io.take_bytes(index_entry_bytes * idx.size());
  const auto boxes = io.take_bytes(sizeof(Atack) * max_frames * atk.size());
  if (!io.applying() || !io.ok()) return;
  for (std::size_t i = 0; i < size.size(); ++i)
    pc::bytes::Reader::copy_words(sizes.subspan(2 * size_words * i, 2 * size_words), size[i]);
  pc::bytes::Reader in(index);
  for (index_type& i : idx) {
    i.lct = in.u32();
    i.siz = in.u16();
  }
  std::memcpy(atk.data(), boxes.data(), boxes.size());
}

template <class Io>
void record(Io& io, player_type& r) {
  io.u8(r.Rcnt);
  io.u8(r.Rpt);
  io.u8_below(r.No, max_actions, "fighter's action");
  io.u8_below(r.Frm, max_frames, "fighter's frame");
  io.u8(r.uk);
  io.u32(r.ptr);
  io.bytes(r.act);
  tables(io, r.size, r.idx, r.atk);
  io.words_at_most(r.Fcnt, max_frames, "fighter's frame counts");  // the frame counter stays below it
}

template <class Io>
void fields(Io& io) {
  for (player_type& r : A) record(io, r);
  for (player_type& r : B) record(io, r);
  io.u8_below(A_dir, 2, "facing of fighter A");
  io.u8_below(B_dir, 2, "facing of fighter B");
  io.i16(A_x);
  io.i16(A_y);
  io.i16(B_x);
  io.i16(B_y);
  io.u8(A_pwr);
  io.u8(B_pwr);
  attack(io, A_uh);
  attack(io, B_uh);
}

}  // namespace

void save_fighters(pc::StateWriter& w) {
  pc::StateOut out{w};
  fields(out);
}

void load_fighters(pc::StateReader& r) { fields(r); }

}  // namespace z20
