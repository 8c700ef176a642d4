// One pass of the match loop, headless: both fighters' keys, the animation
// tick with its two sprites and the hit tests, the power bars, the frame
// copy, the hit consequences, the tick wait and the background's restore.
// Beside it, a plain memcpy of the bytes the pass moves: the two whole
// frames, the two sprite records taken from the action buffers, the sprites
// drawn, the bars' pixels, and the actions loaded into the action buffers
// (on average over the passes run). And the same with each sprite row copied
// to where it lands in the frame, as the sprites of the timed passes landed.
// The pass and both copies are timed by turns, round by round, so that each
// ratio compares figures taken under the same conditions.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstring>
#include <vector>

#include "bench/common.h"
#include "fighters/act.h"
#include "match/z20.h"
#include "platform/machine.h"
#include "toolkit/daru20.h"

namespace {

// Pixels the power bars cover: two outlines and the fills at full power.
constexpr std::size_t sprite_head = 10;
constexpr std::size_t bar_pixels = 2 * (2 * 101 + 2 * 11) + 100 * 10 + 101 * 10;

// An action started in the pass: its frame data moved from the store into
// the fighter's action buffer. A start by a key changes the action or the
// facing; one at an action's end leaves the first frame on its first tick.
struct Seen {
  std::uint8_t dir, No;
};
std::size_t action_load(const std::array<z20::player_type, 2>& records, std::uint8_t dir, Seen& before) {
  const z20::player_type& r = records[dir];
  const bool started = (r.Frm == 0 && r.Rcnt == 1) || r.No != before.No || dir != before.dir;
  before = {dir, r.No};
  return started ? r.idx[r.No].siz : 0;
}

std::size_t sprite_pixels() {
  const auto& a = z20::A[z20::A_dir].act;
  const auto& b = z20::B[z20::B_dir].act;
  return std::size_t{a[0]} * a[1] + std::size_t{b[0]} * b[1];
}

// Where a sprite's pixels land in the frame: its rows and columns on the
// screen, as the drawing clips them.
struct Landing {
  int x, y, w, h, stride;
};
Landing landing(std::int16_t x, std::int16_t y, const std::array<std::uint8_t, z20::act_bytes>& act) {
  const int j0 = std::max(0, -int{x}), j1 = std::min(int{act[0]}, z20::screen_w - x);
  const int i0 = std::max(0, -int{y}), i1 = std::min(int{act[1]}, z20::screen_h - y);
  if (j0 >= j1 || i0 >= i1) return {0, 0, 0, 0, 0};
  return {x + j0, y + i0, j1 - j0, i1 - i0, act[0]};
}

// Both sprites' landings in each of the passes from the match's first, noted
// as the pass draws them (B's, then A's).
std::vector<Landing> noted;
void note_landings() {
  noted.push_back(landing(z20::B_x, z20::B_y, z20::B[z20::B_dir].act));
  noted.push_back(landing(z20::A_x, z20::A_y, z20::A[z20::A_dir].act));
}

// Each row of a sprite copied from `from` to where it lands in `frame`.
void copy_rows(std::uint8_t* frame, const std::uint8_t* from, const Landing& l) {
  for (int i = 0; i < l.h; ++i)
    std::memcpy(frame + (l.y + i) * z20::screen_w + l.x, from + static_cast<std::ptrdiff_t>(i) * l.stride,
                static_cast<std::size_t>(l.w));
}

// The memcpys' buffers. Each starts on a cache line, as the game's frames,
// action buffers and store do, so that the copies between them go the way
// the pass's own go, whatever the allocator would have given.
alignas(64) std::array<std::uint8_t, 64000 * 5> store{};
alignas(64) std::array<std::uint8_t, 64000> screen{}, buffer{};
alignas(64) std::array<std::uint8_t, 4 * 20010 + bar_pixels + 2 * 64000> pixels{};
// Their addresses made known outside, so that the copies into them are kept.
void escape_buffers() {
  for (std::uint8_t* p : {store.data(), screen.data(), buffer.data(), pixels.data()}) benchmark::DoNotOptimize(p);
}

void match_pass(benchmark::State& state) {
  const bench::Set* set = bench::game_set();
  if (!set) return state.SkipWithError("no game files: build the bundled set (or the tests' fixtures)");
  const auto keys = bench::parse_script(bench::match_script(3600));
  if (!bench::run_to(*set, keys, bench::Moment::first_match_pass))
    return state.SkipWithError("the game never reached the match");

  std::size_t passes = 0, sprites = 0, loads = 0, restarts = 0;
  Seen a{z20::A_dir, z20::A[z20::A_dir].No}, b{z20::B_dir, z20::B[z20::B_dir].No};
  for (auto _ : state) {
    z20::match_pass();
    sprites += sprite_pixels();
    loads += action_load(z20::A, z20::A_dir, a) + action_load(z20::B, z20::B_dir, b);
    ++passes;
    if (z20::_KEY[1] != 0) {  // the match ended: start another
      state.PauseTiming();
      bench::run_to(*set, keys, bench::Moment::first_match_pass);
      ++restarts;
      state.ResumeTiming();
    }
  }
  // The same pass timed by us, best of rounds, so that the ratio compares
  // like with like: 15 rounds of 200 passes from the match's first. The
  // sprites' landings in those passes noted first, in a run of their own.
  constexpr int reps = 200, rounds = 15;
  bench::run_to(*set, keys, bench::Moment::first_match_pass);
  noted.clear();
  z20::hit_probe = note_landings;
  for (int i = 0; i < reps * rounds; ++i) z20::match_pass();
  z20::hit_probe = nullptr;

  // Beside it, the bytes a pass moves, each copied once by memcpy in one
  // piece; and the same with the sprites' pixels copied row by row to where
  // they land in the frame. The three are timed by turns: a round of 200
  // passes, a round of 200 of each memcpy, and again, 15 times; each figure
  // is its best round.
  const std::size_t sprite_bytes = passes ? sprites / passes : 0;
  const std::size_t load_bytes = passes ? loads / passes : 0;
  const std::size_t extra = 2 * sprite_bytes + 2 * sprite_head + bar_pixels + load_bytes;
  escape_buffers();
  const auto in_one_piece = [&] {
    std::memcpy(screen.data(), buffer.data(), 64000);
    std::memcpy(buffer.data(), store.data(), 64000);
    std::memcpy(pixels.data(), store.data() + 64000, extra);
    benchmark::ClobberMemory();
  };
  std::size_t at = 0;
  const auto rows_where_they_land = [&] {
    std::memcpy(screen.data(), buffer.data(), 64000);
    std::memcpy(buffer.data(), store.data(), 64000);
    std::memcpy(pixels.data(), store.data() + 64000, extra - sprite_bytes);
    if (at + 2 > noted.size()) at = 0;
    copy_rows(buffer.data(), store.data() + 2 * 64000, noted[at]);
    copy_rows(buffer.data(), store.data() + 3 * 64000, noted[at + 1]);
    at += 2;
    benchmark::ClobberMemory();
  };
  bench::run_to(*set, keys, bench::Moment::first_match_pass);
  const auto [own_pass_ns, memcpy_ns, rows_ns] =
      bench::best_ns_by_turns(reps, rounds, [] { z20::match_pass(); }, in_one_piece, rows_where_they_land);
  state.counters["bytes"] = static_cast<double>(2 * 64000 + extra);
  state.counters["pass_ns"] = own_pass_ns;
  state.counters["memcpy_ns"] = memcpy_ns;
  state.counters["ratio"] = own_pass_ns / memcpy_ns;
  state.counters["rows_memcpy_ns"] = rows_ns;
  state.counters["rows_ratio"] = own_pass_ns / rows_ns;
  state.counters["load_bytes"] = static_cast<double>(load_bytes);
  state.counters["restarts"] = static_cast<double>(restarts);
  state.SetLabel(set->label);
}

void memcpy_of_pass_bytes(benchmark::State& state) {
  const std::size_t extra = 2 * (2 * 100 * 100 + sprite_head) + bar_pixels;
  escape_buffers();
  for (auto _ : state) {
    std::memcpy(screen.data(), buffer.data(), 64000);
    std::memcpy(buffer.data(), store.data(), 64000);
    std::memcpy(pixels.data(), store.data() + 64000, extra);
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * static_cast<std::int64_t>(2 * 64000 + extra));
}

// The pass's two whole-frame moves alone, on the game's own buffers: the
// frame copy to video memory and the background's restore from the store.
void frame_moves(benchmark::State& state) {
  const bench::Set* set = bench::game_set();
  if (!set) return state.SkipWithError("no game files");
  if (!bench::run_to(*set, {}, bench::Moment::first_attract_pass)) return state.SkipWithError("no attract pass");
  for (auto _ : state) {
    pc::_fmemcpy(z20::Scr, z20::ScrBuf.data(), z20::screen_bytes);
    z20::xms_move(static_cast<std::int32_t>(z20::screen_bytes), static_cast<std::int16_t>(z20::XMS_xp), 0, 0,
                  pc::far_ptr(z20::ScrBuf));
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * 2 * 64000);
}

}  // namespace

BENCHMARK(match_pass);
BENCHMARK(frame_moves);
BENCHMARK(memcpy_of_pass_bytes);
BENCHMARK_MAIN();
