// The animation tick: each fighter's sprite taken from its action buffer, its
// movement pair applied, both drawn (B first, A over it), the hit tests, and
// the frame ends.
#include <algorithm>

#include "fighters/fighter.h"
#include "platform/pc.h"

namespace z20 {

namespace {

constexpr std::uint32_t sprite_offset = 61;  // past the repeat count and the 30 movement pairs

// Block offsets use the low 16 bits of ptr.
std::size_t block_start(const player_type& r) { return r.ptr & 0xFFFFu; }

// The current block's sprite record and the bytes after it into act. With the
// loader's limits all of it lies inside the buffer and inside act.
void take_sprite(player_type& r, const Picture& buffer) {
  const std::size_t from = block_start(r) + sprite_offset;
  const std::size_t inside = from < buffer.size() ? buffer.size() - from : 0;
  const std::size_t n = std::min({std::size_t{r.size[r.No][r.Frm]}, inside, r.act.size()});
  if (n > 0) pc::_fmemcpy(r.act.data(), buffer.data() + from, n);
}

std::uint8_t buffer_byte(const Picture& buffer, std::size_t at) { return at < buffer.size() ? buffer[at] : 0; }

std::int16_t add_step(std::int16_t v, std::uint8_t step) {
  return static_cast<std::int16_t>(v + static_cast<std::int8_t>(step));
}

// Movement pair number Rcnt of the current block, Rcnt already lowered. A
// counter that was 0 at the start of the tick has wrapped to 255 and names
// no pair of the block: that tick's step is (0, 0).
void step(const Fighter& f) {
  const player_type& r = f.current();
  if (r.Rcnt == 0xFF) return;
  const std::size_t pair = block_start(r) + 2 * std::size_t{r.Rcnt};
  f.x = add_step(f.x, buffer_byte(f.buffer, pair + 1));
  f.y = add_step(f.y, buffer_byte(f.buffer, pair + 2));
}

// When the frame has run its ticks: the next block, the frame advance (which
// may start an action and change the facing), and the repeat count of the
// block the record current afterwards points at. Then the counter moves on.
void frame_end(const Fighter& f) {
  player_type& before = f.current();
  if (before.Rcnt >= before.Rpt) {
    before.ptr += before.size[before.No][before.Frm];
    before.Rcnt = 0;
    const std::int16_t next = next_frame(f, before.Frm, static_cast<std::int16_t>(before.Fcnt[before.No]));
    player_type& after = f.current();
    after.Frm = static_cast<std::uint8_t>(next);
    after.Rpt = buffer_byte(f.buffer, block_start(after));
  }
  ++f.current().Rcnt;
}

}  // namespace

void (*hit_probe)() = nullptr;

void Do_act() {
  const Fighter a = fighter_A(), b = fighter_B();
  player_type& ra = a.current();
  player_type& rb = b.current();
  take_sprite(ra, Buf2nd);
  take_sprite(rb, Buf3rd);
  --ra.Rcnt;
  --rb.Rcnt;
  step(a);
  step(b);
  put_img(B_x, B_y, rb.act);
  put_img(A_x, A_y, ra.act);
  ra.uk = 0;
  rb.uk = 0;
  stateA();
  stateB();
  if (hit_probe) hit_probe();
  ++ra.Rcnt;
  ++rb.Rcnt;
  frame_end(a);
  frame_end(b);
}

}  // namespace z20
