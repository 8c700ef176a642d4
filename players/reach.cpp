// What the computer knows of the fighters' moves and how it sees ahead: the
// timing and boxes of every action read from the loaded action data, and the
// next ticks of a fighter played out with the animation tick's own counting,
// so that it knows which strike lands from where, and when.
#include <algorithm>
#include <bit>

#include "players/cpu.h"
#include "toolkit/xms.h"

namespace z20cpu {

namespace {

constexpr std::uint32_t timing_bytes = 1 + 2 * pair_count;  // the repeat count and the 30 pairs
constexpr std::int16_t x_min = 0, x_max = 270;               // where the controls keep a fighter
constexpr std::int16_t facing_band_px = 10;
constexpr std::int16_t standing_y = 90;


// The store's bytes come through conventional memory, as the game's own do.
std::array<std::uint8_t, timing_bytes + 1> store_window{};

void read_timing(const z20::index_type& where, std::uint32_t offset, FrameTiming& into) {
  if (offset >= where.siz) return;
  const std::uint32_t length = std::min<std::uint32_t>(static_cast<std::uint32_t>(store_window.size()),
                                                       where.siz - offset) & ~1u;
  if (length == 0) return;
  store_window.fill(0);
  if (z20::xms_move(static_cast<std::int32_t>(length), static_cast<std::int16_t>(z20::XMS_xp), where.lct + offset, 0,
                    pc::far_ptr(store_window)) != 1)
    return;
  into.repeat = store_window[0];
  for (std::size_t k = 0; k < into.pairs.size(); ++k) into.pairs[k] = static_cast<std::int8_t>(store_window[1 + k]);
}

std::int16_t add(std::int16_t v, int step) { return static_cast<std::int16_t>(v + step); }

// The point of `from`'s frame strictly inside one of `at`'s body boxes.
bool lands(const Moment& from, const Moment& at) {
  const FrameTiming* a = from.frame;
  const FrameTiming* d = at.frame;
  if (!a || !d || a->box.atck != 1) return false;
  const std::int16_t px = add(from.x, a->box.xa), py = add(from.y, a->box.ya);
  const auto inside = [&](std::uint8_t x1, std::uint8_t y1, std::uint8_t x2, std::uint8_t y2) {
    const auto edge = [](std::int16_t at_v, std::uint8_t offset) { return add(at_v, static_cast<std::int8_t>(offset)); };
    return px > edge(at.x, x1) && px < edge(at.x, x2) && py > edge(at.y, y1) && py < edge(at.y, y2);
  };
  const z20::Atack& b = d->box;
  return inside(b.x1, b.y1, b.x2, b.y2) || inside(b.x5, b.y5, b.x6, b.y6);
}

}  // namespace

void read_moves(const std::array<z20::player_type, 2>& records, Moves& out) {
  // The reads leave the registers and the driver's last code as the game left them.
  const pc::REGS registers = pc::cpu;
  const std::uint16_t error = z20::xms_error;
  for (std::size_t dir = 0; dir < 2; ++dir) {
    const z20::player_type& r = records[dir];
    for (std::size_t No = 0; No < action_count; ++No) {
      ActionTiming& a = out[dir][No];
      a = {};
      a.frames = static_cast<std::uint8_t>(std::min<std::size_t>(r.Fcnt[No], z20::max_frames));
      std::uint32_t offset = 0;
      for (std::size_t f = 0; f < a.frames; ++f) {
        a.frame[f].box = r.atk[No][f];
        read_timing(r.idx[No], offset, a.frame[f]);
        offset += r.size[No][f];
      }
    }
  }
  pc::cpu = registers;
  z20::xms_error = error;
}

Body body_of(Side side) {
  const bool is_A = side == Side::A;
  const std::array<z20::player_type, 2>& records = is_A ? z20::A : z20::B;
  Body b;
  b.x = is_A ? z20::A_x : z20::B_x;
  b.y = is_A ? z20::A_y : z20::B_y;
  b.dir = (is_A ? z20::A_dir : z20::B_dir) & 1;
  b.pwr = is_A ? z20::A_pwr : z20::B_pwr;
  b.No = records[b.dir].No;
  b.Frm = records[b.dir].Frm;
  for (std::size_t d = 0; d < 2; ++d) {
    b.Rcnt[d] = records[d].Rcnt;
    b.Rpt[d] = records[d].Rpt;
  }
  return b;
}

void foresee(const Moves& moves, Body b, std::int16_t other_x, const Plan& plan, Timeline& out) {
  // The fighter in locals, its facing's counts apart from the other
  // facing's (a start may turn it, and each facing keeps its own), and the
  // frame it shows looked up again only when it changes.
  std::int16_t x = b.x, y = b.y;
  std::uint8_t dir = b.dir, No = b.No, Frm = b.Frm;
  std::uint8_t Rcnt = b.Rcnt[dir], Rpt = b.Rpt[dir];
  const FrameTiming* shown = frame_of(moves, dir, No, Frm);
  const auto start = [&](std::uint8_t action) {
    const std::uint8_t was = dir;
    if (x > add(other_x, facing_band_px)) dir = 1;
    else if (x < add(other_x, -facing_band_px)) dir = 0;
    if (dir != was) {
      b.Rcnt[was] = Rcnt;
      b.Rpt[was] = Rpt;
      Rcnt = b.Rcnt[dir];
      Rpt = b.Rpt[dir];
    }
    No = action;
    Frm = 0;
  };
  bool ended = false, started = false;
  out.striking = 0;
  for (int t = 0; t < horizon_ticks; ++t) {
    // The pass's keys, then its animation tick.
    if ((t == 0 || plan.when_free) && !started && plan.start >= 0 && No == idle) {
      start(static_cast<std::uint8_t>(plan.start));
      shown = frame_of(moves, dir, No, Frm);
      started = true;
    }
    x = std::clamp<std::int16_t>(add(x, plan.walk_px), x_min, x_max);
    if (plan.chain && No == jab && Frm == chain_frame) {
      start(chained);
      shown = frame_of(moves, dir, No, Frm);
    }
    --Rcnt;
    const FrameTiming* f = ended ? nullptr : shown;
    if (f && Rcnt < pair_count) {
      x = add(x, f->pairs[2 * std::size_t{Rcnt}]);
      y = add(y, f->pairs[2 * std::size_t{Rcnt} + 1]);
    }
    const bool strikes = f && Rcnt == 0 && f->box.atck == 1;
    out.at[static_cast<std::size_t>(t)] = {x, y, dir, No, Frm, strikes, shown};
    out.striking |= std::uint64_t{strikes} << t;
    ++Rcnt;
    if (!ended && Rcnt >= Rpt) {
      Rcnt = 0;
      const std::size_t frames = dir < 2 && No < action_count ? moves[dir][No].frames : 0;
      if (std::size_t{Frm} + 1 < frames) {
        ++Frm;
      } else if (No == hold || No == hold_kept) {
        start(plan.hold ? hold_kept : hold_released);
      } else if (b.pwr == 0 && No == knock_down) {
        ended = true;  // the match is over
      } else {
        start(b.pwr == 0 ? knock_down : idle);
        y = standing_y;
      }
      shown = frame_of(moves, dir, No, Frm);
      Rpt = shown ? shown->repeat : 0;
    }
    ++Rcnt;
  }
}

Exchange exchange(const Timeline& me, const Timeline& them) {
  Exchange e;
  // The ticks in which neither strikes change neither figure.
  for (std::uint64_t ticks = me.striking | them.striking; ticks != 0 && (e.on_them == never || e.on_me == never);
       ticks &= ticks - 1) {
    const int t = std::countr_zero(ticks);
    const Moment& m = me.at[static_cast<std::size_t>(t)];
    const Moment& o = them.at[static_cast<std::size_t>(t)];
    if (e.on_them == never && m.strikes && lands(m, o)) e.on_them = t;
    if (e.on_me == never && o.strikes && lands(o, m)) e.on_me = t;
  }
  return e;
}

}  // namespace z20cpu
