// The computer player's decisions: once a pass it looks at both fighters
// (the opponent as it stood some passes ago, by its level), foresees the next
// ticks of each choice with the loaded moves, and holds the keys of the best.
#include "players/cpu.h"

#include <algorithm>
#include <bit>

#include "platform/machine.h"

namespace z20cpu {

namespace {

constexpr std::uint8_t space_key = 0x39;
constexpr std::int16_t walk_step_px = 10;
// A strike coming in later than this is not yet worth guarding or leaving.
constexpr int threat_window_ticks = 14;
constexpr int max_guard_passes = 40;
// A wary player takes a strike it held back from after this many passes.
constexpr int max_held_back_passes = 20;
// How far a misjudged distance is off, in pixels.
constexpr int misjudge_min_px = 8, misjudge_max_px = 28;

constexpr std::array<std::int8_t, 5> strikes{1, 2, 5, 6, 7};

constexpr std::array<Level, level_max> levels{{
    //  reaction, misjudge, eager, guard, wary, walks into, punishes, walks away
    {7, 50, 10, 0, 0, 100, false, false},
    {4, 30, 28, 20, 0, 70, false, false},
    {2, 18, 70, 55, 30, 40, true, false},
    {1, 10, 85, 70, 70, 15, true, true},
    {0, 0, 100, 100, 100, 0, true, true},
}};

// A fighter's keys: the action each key starts, and the two walks.
struct KeyMap {
  std::array<std::uint8_t, action_count> start;  // by action; 0 for none
  std::uint8_t walk_left, walk_right;
};
constexpr KeyMap A_keys{{0, 0x21, 0x13, 0, 0x20, 0x1F, 0x2E, 0x12, 0, 0, 0, 0}, 0x2D, 0x2F};
constexpr KeyMap B_keys{{0, 0x4B, 0x47, 0, 0x4C, 0x4D, 0x50, 0x48, 0, 0, 0, 0}, 0x4F, 0x51};
constexpr std::array<std::uint8_t, 9> A_pressable{0x21, 0x13, 0x20, 0x1F, 0x2E, 0x12, 0x2D, 0x2F, space_key};
constexpr std::array<std::uint8_t, 9> B_pressable{0x4B, 0x47, 0x4C, 0x4D, 0x50, 0x48, 0x4F, 0x51, space_key};

const KeyMap& keys_for(Side side) { return side == Side::A ? A_keys : B_keys; }

// splitmix64: small, and the same on every machine.
std::uint64_t next_random(std::uint64_t& state) {
  std::uint64_t z = (state += 0x9E3779B97F4A7C15ull);
  z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
  z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
  return z ^ (z >> 31);
}
int below(Player& p, int n) { return static_cast<int>(next_random(p.rng) % static_cast<std::uint64_t>(n)); }
bool chance(Player& p, int percent) { return below(p, 100) < percent; }

bool is_strike(std::uint8_t No) { return No == 1 || No == 2 || No == 3 || No == 5 || No == 6 || No == 7; }

// The opponent as this player's level lets it see: some passes late.
const Body& seen_opponent(const Player& p) {
  const std::size_t late = std::min<std::size_t>(level_of(p.level).reaction_passes, p.seen_count - 1);
  return p.seen[late];
}

Exchange try_plan(const Player& p, const Body& me, const Body& them, const Timeline& theirs, const Plan& plan) {
  Timeline mine;
  foresee(p.own, me, them.x, plan, mine);
  return exchange(mine, theirs);
}

// Its strikes, each started by its key in the next pass (the first strike
// also kept down into the chain when its action is long enough for one).
struct Tries {
  std::array<Plan, strikes.size() + 1> plans;
  std::array<Timeline, strikes.size() + 1> lines;  // the first `count` foreseen
  std::size_t count = 0;
};

void try_strikes(const Player& p, const Body& me, const Body& them, Tries& tries) {
  const bool chains = p.own[me.dir][jab].frames > chain_frame;
  tries.count = 0;
  for (const std::int8_t s : strikes) {
    for (const bool chain : {false, true}) {
      if (chain && (s != jab || !chains)) continue;
      tries.plans[tries.count] = {s, false, chain, 0};
      foresee(p.own, me, them.x, tries.plans[tries.count], tries.lines[tries.count]);
      ++tries.count;
    }
  }
}

// The distance, in pixels along x, that this player's nearest strike needs:
// 0 when one lands from here, never when none lands from anywhere near.
int needed_shift(const Tries& tries, const Timeline& theirs) {
  int best = never;
  for (std::size_t i = 0; i < tries.count; ++i) {
    const Timeline& mine = tries.lines[i];
    for (std::uint64_t ticks = mine.striking; ticks != 0; ticks &= ticks - 1) {
      const auto t = static_cast<std::size_t>(std::countr_zero(ticks));
      const Moment& m = mine.at[t];
      const Moment& o = theirs.at[t];
      const FrameTiming* mf = m.frame;
      const FrameTiming* of = o.frame;
      if (!mf || !of) continue;
      const z20::Atack& a = mf->box;
      const z20::Atack& d = of->box;
      const int px = m.x + a.xa, py = m.y + a.ya;
      const auto consider = [&](std::uint8_t x1, std::uint8_t y1, std::uint8_t x2, std::uint8_t y2) {
        const int l = o.x + static_cast<std::int8_t>(x1), r = o.x + static_cast<std::int8_t>(x2);
        const int top = o.y + static_cast<std::int8_t>(y1), bottom = o.y + static_cast<std::int8_t>(y2);
        if (!(py > top && py < bottom) || r - l < 2) return;
        // The shifts that put the point strictly inside: l - px + 1 .. r - px - 1.
        const int lo = l - px + 1, hi = r - px - 1;
        const int shift = lo > 0 ? lo : (hi < 0 ? hi : 0);
        if (std::abs(shift) < std::abs(best)) best = shift;
      };
      consider(d.x1, d.y1, d.x2, d.y2);
      consider(d.x5, d.y5, d.x6, d.y6);
    }
  }
  return best;
}

// The strike that lands first, and whether one that would land first was
// held back for fear of a counter.
struct Choice {
  Plan best{};
  int tick = never;
  bool held_back = false;
};

Choice choose_strike(const Player& p, const Body& me, const Body& them, const Timeline& theirs, const Tries& tries,
                     bool wary) {
  std::array<Timeline, strikes.size()> counters;
  bool counters_foreseen = false;
  Choice c;
  for (std::size_t i = 0; i < tries.count; ++i) {
    const Exchange e = exchange(tries.lines[i], theirs);
    // A strike struck first, or one no sooner than the best so far once
    // one was held back, would change neither.
    if (e.on_them >= e.on_me || (c.held_back && e.on_them >= c.tick)) continue;
    // Against each counter it lands first, or together (a trade); the
    // counters foreseen once a strike needs them.
    bool countered = false;
    if (wary && !counters_foreseen) {
      for (std::size_t s = 0; s < strikes.size(); ++s)
        foresee(p.other, them, me.x, {strikes[s], false, false, 0, true}, counters[s]);
      counters_foreseen = true;
    }
    if (wary)
      for (std::size_t k = 0; k < counters.size() && !countered; ++k) {
        const Exchange ec = exchange(tries.lines[i], counters[k]);
        countered = ec.on_them > ec.on_me;
      }
    c.held_back = c.held_back || countered;
    if (!countered && e.on_them < c.tick) {
      c.best = tries.plans[i];
      c.tick = e.on_them;
    }
  }
  return c;
}

// A plan for a fighter that is free to start an action.
Plan decide_idle(Player& p, const Level& L, const Body& me, const Body& them, const Timeline& theirs) {
  // Knocked out: it falls, and the match ends, unless struck again.
  if (them.pwr == 0) return {};
  Timeline stay;
  foresee(p.own, me, them.x, {}, stay);
  const int threat = exchange(stay, theirs).on_me;
  const std::int16_t away = me.x < them.x ? -walk_step_px : walk_step_px;

  // The strike that lands first, before anything lands on it; a wary
  // player also no later than any strike the opponent may start as soon as
  // it is free.
  Tries tries;
  try_strikes(p, me, them, tries);
  // Wary until it has held back for a while (two wary players would wait
  // for each other for ever).
  const bool wary = p.held_back < max_held_back_passes && chance(p, L.wary_percent);
  const Choice choice = choose_strike(p, me, them, theirs, tries, wary);
  const Plan& best = choice.best;
  const int best_tick = choice.tick;
  const bool held_back = choice.held_back;
  p.held_back = best_tick == never && held_back ? p.held_back + 1 : 0;
  const bool opening = best_tick != never && (!is_strike(them.No) || L.punishes);
  if (opening && chance(p, L.eager_percent)) {
    if (chance(p, L.misjudge_percent)) return {strikes[static_cast<std::size_t>(below(p, strikes.size()))]};
    return best;
  }
  if (threat <= threat_window_ticks) {
    const Plan guard{hold, true, false, 0};
    if (L.guard_percent > 0 && try_plan(p, me, them, theirs, guard).on_me == never && chance(p, L.guard_percent))
      return guard;
    const Plan leave{-1, false, false, away};
    if (L.walks_away && try_plan(p, me, them, theirs, leave).on_me == never) return leave;
    return {};
  }
  // Nothing lands from here: walk to where the nearest strike would.
  if (threat != never) return {};
  const int shift = needed_shift(tries, theirs);
  if (shift == 0) return {};
  const Plan walk{-1, false, false,
                  static_cast<std::int16_t>(shift == never ? -away : shift > 0 ? walk_step_px : -walk_step_px)};
  // A careful player does not walk into a strike on its way.
  if (try_plan(p, me, them, theirs, walk).on_me != never && !chance(p, L.walks_into_percent)) return {};
  return walk;
}

// A plan for a fighter in the middle of an action.
Plan decide_busy(Player& p, const Level& L, const Body& me, const Body& them, const Timeline& theirs) {
  Plan plan = p.plan;
  plan.walk_px = 0;
  if (me.No == hold || me.No == hold_kept) {
    ++p.guard_passes;
    const Plan rise{-1, false, false, 0};
    const bool needed = try_plan(p, me, them, theirs, rise).on_me <= threat_window_ticks;
    plan.hold = needed && p.guard_passes < max_guard_passes;
    return plan;
  }
  p.guard_passes = 0;
  plan.hold = false;
  if ((me.No == hit_reaction || me.No == knock_down) && L.walks_away) {
    const std::int16_t away = me.x < them.x ? -walk_step_px : walk_step_px;
    if (try_plan(p, me, them, theirs, {}).on_me != never) plan.walk_px = away;
  }
  return plan;
}

// Holds the wanted keys: the changes typed now, each key let go for a pass
// once it has been down for max_hold_passes.
void press(Player& p, std::array<bool, 128> want) {
  // Only a key wanted or down may change: those first, in order.
  std::array<std::uint8_t, 128> keys;
  std::size_t k = 0;
  for (std::size_t code = 0; code < want.size(); ++code) {
    keys[k] = static_cast<std::uint8_t>(code);
    k += want[code] || p.held[code] != 0;
  }
  std::array<std::uint8_t, 2 * 128> bytes;
  std::size_t n = 0;
  for (std::size_t i = 0; i < k; ++i) {
    const std::uint8_t code = keys[i];
    if (want[code] && p.held[code] >= max_hold_passes) want[code] = false;
    if (p.held[code] > 0 && !want[code]) bytes[n++] = static_cast<std::uint8_t>(code | 0x80);
  }
  for (std::size_t i = 0; i < k; ++i) {
    const std::uint8_t code = keys[i];
    if (p.held[code] == 0 && want[code]) bytes[n++] = code;
    p.held[code] = want[code] ? p.held[code] + 1 : 0;
  }
  if (n > 0) pc::type_keys(std::span<const std::uint8_t>(bytes.data(), n));
}

}  // namespace

const Level& level_of(int level) {
  return levels[static_cast<std::size_t>(std::clamp(level, level_min, level_max) - level_min)];
}

std::span<const std::uint8_t> keys_of(Side side) {
  return side == Side::A ? std::span<const std::uint8_t>(A_pressable) : std::span<const std::uint8_t>(B_pressable);
}

char side_letter(Side side) { return side == Side::A ? 'A' : 'B'; }

std::string describe(std::span<const Player> players) {
  std::string text;
  for (const Player& p : players) {
    text += text.empty() ? "computer plays " : " and ";
    text += side_letter(p.side);
    text += " at level " + std::to_string(p.level);
  }
  return text;
}

void start(Player& p, Side side, int level, std::uint64_t seed) {
  p = Player{};
  p.side = side;
  p.level = std::clamp(level, level_min, level_max);
  p.rng = seed ^ (side == Side::A ? 0x243F6A8885A308D3ull : 0x13198A2E03707344ull);
}

void on_pass(Player& p, bool in_match) {
  const Side other = p.side == Side::A ? Side::B : Side::A;
  if (!p.ready) {
    read_moves(p.side == Side::A ? z20::A : z20::B, p.own);
    read_moves(other == Side::A ? z20::A : z20::B, p.other);
    p.ready = true;
  }
  std::array<bool, 128> want{};
  if (!in_match) {
    want[space_key] = p.presses_space;
    press(p, want);
    return;
  }
  std::copy_backward(p.seen.begin(), p.seen.end() - 1, p.seen.end());
  p.seen[0] = body_of(other);
  p.seen_count = std::min(p.seen_count + 1, p.seen.size());

  const Level& L = level_of(p.level);
  const Body me = body_of(p.side);
  Body them = seen_opponent(p);
  if (chance(p, L.misjudge_percent)) {
    const int off = misjudge_min_px + below(p, misjudge_max_px - misjudge_min_px + 1);
    them.x = static_cast<std::int16_t>(them.x + (chance(p, 50) ? off : -off));
  }
  Timeline theirs;
  foresee(p.other, them, me.x, {}, theirs);
  p.plan = me.No == idle ? decide_idle(p, L, me, them, theirs) : decide_busy(p, L, me, them, theirs);

  const KeyMap& keys = keys_for(p.side);
  const Plan& plan = p.plan;
  if (me.No == idle && plan.start > 0) want[keys.start[static_cast<std::size_t>(plan.start)]] = true;
  if (plan.hold && (me.No == idle || me.No == hold || me.No == hold_kept)) want[keys.start[hold]] = true;
  if (plan.chain && me.No == jab && me.Frm <= chain_frame) want[keys.start[jab]] = true;
  if (plan.walk_px < 0) want[keys.walk_left] = true;
  if (plan.walk_px > 0) want[keys.walk_right] = true;
  press(p, want);
}

}  // namespace z20cpu
