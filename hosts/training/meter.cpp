// The frame meter: cells from the tick the hit probe sees, exchanges and
// keys from the state at the end of each match pass.
#include "hosts/training/meter.h"

#include <cstdlib>

#include "fighters/act.h"
#include "toolkit/daru20.h"

namespace z20train {

namespace {

// The action numbers with cells of their own; tick_side sorts every other number into startup,
// active or recovery by its attack frames.
constexpr std::uint8_t idle = 0, hold = 4, hold_released = 8, hold_kept = 9, hit_reaction = 10, knock_down = 11;
constexpr std::size_t walk_left = 6, walk_right = 7;

const z20::player_type& current(int side) { return side == 0 ? z20::A[z20::A_dir & 1] : z20::B[z20::B_dir & 1]; }

bool attack_frame(const z20::player_type& r, int frame) {
  return frame < z20::max_frames && r.atk[r.No][static_cast<std::size_t>(frame)].atck == 1;
}

// An attack frame still ahead in the action: every frame after the current
// one is entered through its frame end, and so tested on its first tick.
bool test_to_come(const z20::player_type& r) {
  for (int f = r.Frm + 1; f < r.Fcnt[r.No]; ++f)
    if (attack_frame(r, f)) return true;
  return false;
}

std::uint8_t held_roles(int side) {
  const auto& keys = side == 0 ? keys_A : keys_B;
  std::uint8_t held = 0;
  for (std::size_t k = 0; k < key_count; ++k)
    if (z20::_KEY[keys[k]] == 1) held = static_cast<std::uint8_t>(held | (1u << k));
  return held;
}

// Turns the fighter's record into this tick's cell. The record does not tell what came earlier in
// the action, so tested_in_action carries that from tick to tick.
void tick_side(SideMeter& s, const z20::player_type& r) {
  // A new action shows as another number or a lower frame. A single-frame action begun again shows
  // neither, so the end noted on the tick before counts too.
  const bool fresh = r.No != s.No || r.Frm < s.Frm || s.ends_after;
  if (fresh) s.tested_in_action = false;
  s.No = r.No;
  s.Frm = r.Frm;
  s.tested = attack_frame(r, r.Frm) && r.Rcnt == 0;
  // The counter is still lowered here: the frame ends when it is raised to Rpt.
  s.ends_after = static_cast<std::uint8_t>(r.Rcnt + 1) >= r.Rpt && r.Frm + 1 >= r.Fcnt[r.No];
  if (r.No == hit_reaction) {
    s.tick_cell = Cell::hit;
  } else if (r.No == knock_down) {
    s.tick_cell = Cell::knock_down;
  } else if (r.No == hold || r.No == hold_released || r.No == hold_kept) {
    s.tick_cell = Cell::guard;
  } else if (r.No == idle) {
    s.tick_cell = Cell::free;  // walking is told at the pass's end, from the keys
  } else {
    // With attack frames 2 and 4, frames 0 and 1 are startup, frame 2 up to the first tick of
    // frame 4 is active, the gap included, and the rest is recovery. An action with no attack
    // frame is recovery from its first tick.
    const bool ahead = test_to_come(r);
    if (s.tested || (s.tested_in_action && ahead))
      s.tick_cell = Cell::active;
    else
      s.tick_cell = s.tested_in_action || !ahead ? Cell::recovery : Cell::startup;
  }
  s.tested_in_action = s.tested_in_action || s.tested;
}

// An exchange runs from a pass that leaves a fighter busy until both are
// back in the idle action; when both were busy in it, the advantage is the
// difference between the passes from which each was free again.
void exchange(Meter& m, std::uint64_t pass) {
  // True for one pass only, so meter_line reports an advantage once, while m.last stays for the
  // panel.
  m.decided = false;
  const bool ready[2] = {current(0).No == idle, current(1).No == idle};
  if (!m.in_exchange) {
    if (ready[0] && ready[1]) return;
    m.in_exchange = true;
    for (int i = 0; i < 2; ++i) {
      m.side[static_cast<std::size_t>(i)].busy = false;
      m.side[static_cast<std::size_t>(i)].ready_since.reset();
    }
  }
  for (int i = 0; i < 2; ++i) {
    SideMeter& s = m.side[static_cast<std::size_t>(i)];
    // A fighter busy again before the exchange ends loses its earlier free pass; only the start of
    // its last free stretch counts.
    if (!ready[i]) {
      s.busy = true;
      s.ready_since.reset();
    } else if (!s.ready_since) {
      s.ready_since = pass;
    }
  }
  if (!(ready[0] && ready[1])) return;
  m.in_exchange = false;
  // When one fighter stayed idle throughout there is no advantage to tell, and m.last keeps the
  // one before.
  if (!m.side[0].busy || !m.side[1].busy) return;
  // With A free from pass 120 and B from 125, a is 125 - 120 = 5. The signed casts let it fall
  // below zero when B is free first.
  m.last = Advantage{pass, static_cast<int>(static_cast<std::int64_t>(*m.side[1].ready_since) -
                                            static_cast<std::int64_t>(*m.side[0].ready_since))};
  m.decided = true;
}

std::string roles_json(int side, std::uint8_t bits) {
  std::string out = "[";
  for (std::size_t k = 0; k < key_count; ++k)
    if (bits & (1u << k)) out += std::string(out.size() > 1 ? "," : "") + "\"" + key_name(side, k) + "\"";
  return out + "]";
}

std::string side_json(const Meter& m, int side) {
  const SideMeter& s = m.side[static_cast<std::size_t>(side)];
  std::uint8_t pressed = 0;
  // Searches the ring for this pass's presses. meter_pass adds at most eight a side in a pass, so
  // the sixteen kept hold them all.
  for (std::uint64_t n = s.press_count > presses_kept ? s.press_count - presses_kept : 0; n < s.press_count; ++n) {
    const Press& p = s.presses[n % presses_kept];
    if (p.pass == m.pass) pressed = static_cast<std::uint8_t>(pressed | (1u << p.role));
  }
  return std::string("{\"cell\":\"") + cell_name(cell_at(m, side, m.pass)) + "\",\"No\":" + std::to_string(s.No) +
         ",\"Frm\":" + std::to_string(s.Frm) + ",\"tested\":" + (s.tested ? "true" : "false") +
         ",\"held\":" + roles_json(side, s.held) + ",\"pressed\":" + roles_json(side, pressed) + "}";
}

}  // namespace

// The place in the table is the role. walk_left, walk_right and the lists in key_name rely on the
// same order.
const std::array<std::uint8_t, key_count> keys_A{0x13, 0x21, 0x12, 0x20, 0x2E, 0x1F, 0x2D, 0x2F};
const std::array<std::uint8_t, key_count> keys_B{0x47, 0x4B, 0x48, 0x4C, 0x50, 0x4D, 0x4F, 0x51};

const char* key_name(int side, std::size_t role) {
  static const char* const a[key_count] = {"R", "F", "E", "D", "C", "S", "X", "V"};
  static const char* const b[key_count] = {"7", "4", "8", "5", "2", "6", "1", "3"};
  return role < key_count ? (side == 0 ? a : b)[role] : "";
}

const char* cell_name(Cell c) {
  switch (c) {
    case Cell::free: return "free";
    case Cell::startup: return "startup";
    case Cell::active: return "active";
    case Cell::recovery: return "recovery";
    case Cell::hit: return "hit";
    case Cell::knock_down: return "down";
    case Cell::walking: return "walk";
    case Cell::guard: return "guard";
    case Cell::none: break;
  }
  return "";
}

void meter_tick(Meter& m) {
  tick_side(m.side[0], current(0));
  tick_side(m.side[1], current(1));
}

void meter_pass(Meter& m, std::uint64_t pass) {
  // Zero stands for nothing metered yet, so passes must count from 1.
  if (m.first == 0) m.first = pass;
  m.pass = pass;
  for (int i = 0; i < 2; ++i) {
    SideMeter& s = m.side[static_cast<std::size_t>(i)];
    const std::uint8_t held = held_roles(i);
    // A press is a key down now and up at the pass before, so s.held must keep the old mask until
    // this loop is done.
    for (std::size_t k = 0; k < key_count; ++k)
      if ((held & (1u << k)) && !(s.held & (1u << k)))
        s.presses[s.press_count++ % presses_kept] = {pass, static_cast<std::uint8_t>(k)};
    s.held = held;
    Cell c = s.tick_cell;
    // Left and right held together cancel out, and the cell stays free.
    const bool walks = ((held >> walk_left) & 1u) != ((held >> walk_right) & 1u);
    if (c == Cell::free && walks) c = Cell::walking;
    s.cells[pass % meter_passes] = c;
    // A pass without a tick of its own then gets no cell instead of repeating the last one.
    s.tick_cell = Cell::none;
  }
  m.distance = std::abs(z20::B_x - z20::A_x);
  m.power = {z20::A_pwr, z20::B_pwr};
  exchange(m, pass);
}

void meter_clear(Meter& m) { m = Meter{}; }

Cell cell_at(const Meter& m, int side, std::uint64_t pass) {
  // At pass 130 the oldest pass kept is 67, since 130 took the place of 66 (both give 2 modulo
  // 64). Later passes are turned away before the subtraction, which would wrap for them.
  if (m.first == 0 || pass < m.first || pass > m.pass || m.pass - pass >= meter_passes) return Cell::none;
  return m.side[static_cast<std::size_t>(side)].cells[pass % meter_passes];
}

std::string meter_line(const Meter& m) {
  std::string adv = "null";
  if (m.decided && m.last)
    adv = "{\"A\":" + std::to_string(m.last->a) + ",\"B\":" + std::to_string(-m.last->a) + "}";
  return "{\"pass\":" + std::to_string(m.pass) + ",\"A\":" + side_json(m, 0) + ",\"B\":" + side_json(m, 1) +
         ",\"distance\":" + std::to_string(m.distance) + ",\"power\":[" + std::to_string(m.power[0]) + "," +
         std::to_string(m.power[1]) + "],\"advantage\":" + adv + "}";
}

}  // namespace z20train
