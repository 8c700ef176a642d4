// The core's states as RetroArch's rewind, run-ahead and netplay use them:
// taken at any frame, loaded, and the frames and sound played from there the
// same as the first time; buffers that are not states refused, with the
// game going on untouched; reset back to power-on.
#include <gtest/gtest.h>
#include <xxhash.h>

#include <fstream>
#include <iterator>
#include <random>

#include "tests/libretro/frontend.h"
#include "tests/libretro/schedule.h"
#include "tests/support/state_body.h"

namespace retro_test {
namespace {

// What frame n showed and sounded, as hashes.
struct Seen {
  std::uint64_t picture, sound;
  bool operator==(const Seen&) const = default;
};

Seen seen(const Frontend& f) {
  return {XXH3_64bits(f.pixels().data(), f.pixels().size() * 4), XXH3_64bits(f.samples().data(), f.samples().size() * 2)};
}

// A fight with hits (tones across frames), then Esc and the ending's fades
// and the first credits (the states there hold a copy and the keys since).
const std::vector<PadChange> fight_and_end = [] {
  std::vector<PadChange> c = fight;
  c.push_back({100, 0, bit(Y)});
  c.push_back({103, 0, 0});
  c.push_back({130, 1, bit(Select)});
  c.push_back({132, 1, 0});
  c.push_back({140, 0, bit(B)});  // pressed in the ending: a key since its copy
  c.push_back({142, 0, 0});
  return c;
}();
constexpr int frames = 220;

TEST(States, LoadedAtRandomFramesTheRunPlaysTheSame) {
  Frontend& f = Frontend::get();
  ASSERT_TRUE(f.load_no_game());
  const std::size_t size = f.serialize_size();
  ASSERT_GT(size, 0u);
  std::map<int, std::vector<std::uint8_t>> states;
  ASSERT_TRUE(f.serialize(states[0])) << "a state before the first frame (netplay's first)";

  std::mt19937 random(20);
  std::vector<int> picks = {1, 2, 99, 100, 101, 131, 133, 141};
  for (int i = 0; i < 12; ++i) picks.push_back(std::uniform_int_distribution<int>(1, frames - 30)(random));
  std::vector<Seen> first(frames + 1);
  std::map<int, std::array<std::uint16_t, 2>> pads_after{{0, {0, 0}}};
  std::array<std::uint16_t, 2> held{};
  play(f, fight_and_end, frames, [&](int frame) {
    first[frame] = seen(f);
    for (const PadChange& c : fight_and_end)
      if (c.frame == frame) held[c.port] = c.bits;
    pads_after[frame] = held;
    EXPECT_EQ(f.serialize_size(), size) << "the size stays at frame " << frame;
    if (std::find(picks.begin(), picks.end(), frame) != picks.end()) {
      ASSERT_TRUE(f.serialize(states[frame])) << "frame " << frame;
    }
  });

  for (const auto& [at, state] : states) {
    SCOPED_TRACE("state of frame " + std::to_string(at));
    ASSERT_TRUE(f.unserialize(state.data(), state.size())) << (f.log().empty() ? "" : f.log().back());
    f.hold(0, pads_after[at][0]);
    f.hold(1, pads_after[at][1]);
    for (int frame = at + 1; frame <= std::min(frames, at + 40); ++frame) {
      for (const PadChange& c : fight_and_end)
        if (c.frame == frame) f.hold(c.port, c.bits);
      f.run();
      ASSERT_EQ(seen(f), first[frame]) << "frame " << frame << " differs after the load";
    }
    // The same state taken again after the load is the same buffer.
    ASSERT_TRUE(f.unserialize(state.data(), state.size()));
    std::vector<std::uint8_t> again;
    ASSERT_TRUE(f.serialize(again));
    EXPECT_EQ(again, state);
  }
  f.unload();
}

TEST(States, WhatIsNoStateIsRefusedAndTheGamePlaysOn) {
  Frontend& f = Frontend::get();
  ASSERT_TRUE(f.load_no_game());
  for (int i = 0; i < 30; ++i) f.run();
  std::vector<std::uint8_t> state;
  ASSERT_TRUE(f.serialize(state));
  const std::size_t n = state.size();

  std::vector<std::uint8_t> garbage(n);
  std::mt19937 random(7);
  for (auto& b : garbage) b = static_cast<std::uint8_t>(random());
  const auto flipped = [&](std::size_t at) {
    auto s = state;
    s[at] ^= 0x10;
    return s;
  };
  struct Case {
    const char* name;
    std::vector<std::uint8_t> bytes;
  };
  const Case cases[] = {
      {"one byte", {state[0]}},
      {"the header only", std::vector<std::uint8_t>(state.begin(), state.begin() + 24)},
      {"cut in half", std::vector<std::uint8_t>(state.begin(), state.begin() + static_cast<long>(n / 2))},
      {"zeros", std::vector<std::uint8_t>(n, 0)},
      {"random bytes", garbage},
      {"a byte of the header changed", flipped(13)},
      {"a byte of the tick changed", flipped(17)},
      {"a byte of the body changed", flipped(n / 3)},
  };
  // Where the game stands, to see that nothing changed.
  std::vector<std::uint8_t> before;
  ASSERT_TRUE(f.serialize(before));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_FALSE(f.unserialize(c.bytes.data(), c.bytes.size()));
    std::vector<std::uint8_t> after;
    ASSERT_TRUE(f.serialize(after));
    EXPECT_EQ(after, before) << "a refused buffer changed the game";
  }
  EXPECT_FALSE(f.unserialize(state.data(), 0));
  // The true state still loads, and the game goes on.
  EXPECT_TRUE(f.unserialize(state.data(), state.size()));
  f.run();

  // The same game with other files (one pixel of the arena changed): the
  // state is foreign there.
  const std::filesystem::path other = std::filesystem::path(Z20_WORK) / "other";
  std::filesystem::remove_all(other);
  std::filesystem::create_directories(other);
  for (const auto& e : std::filesystem::directory_iterator(set_dir()))
    std::filesystem::copy_file(e.path(), other / e.path().filename());
  std::vector<std::uint8_t> pcx;
  {
    std::ifstream in(other / "back.pcx", std::ios::binary);
    pcx.assign(std::istreambuf_iterator<char>(in), {});
  }
  ASSERT_GT(pcx.size(), 1000u);
  pcx[500] ^= 0x01;
  std::ofstream(other / "back.pcx", std::ios::binary).write(reinterpret_cast<const char*>(pcx.data()), pcx.size());
  ASSERT_TRUE(f.load(other / "back.pcx"));
  f.run();
  EXPECT_FALSE(f.unserialize(state.data(), state.size())) << "a state of other game files";
  f.unload();
}

// A core's state as a frontend, a peer or a file gives it: one field of the
// container or of the machine's body changed, the hash made right again.
// Each is refused with the game going on untouched, or plays on.
TEST(States, ForgedFieldsAreRefusedOrPlayOn) {
  Frontend& f = Frontend::get();
  ASSERT_TRUE(f.load_no_game());
  for (int i = 0; i < 30; ++i) f.run();
  std::vector<std::uint8_t> good;
  ASSERT_TRUE(f.serialize(good));
  const auto get = [&](std::size_t at, int n) {
    std::uint64_t v = 0;
    for (int i = 0; i < n; ++i) v |= std::uint64_t{good[at + static_cast<std::size_t>(i)]} << (8 * i);
    return v;
  };
  // The container's layout (hosts/libretro/state.cpp), with no computer player.
  const std::size_t tick = 16, computer = 32;
  ASSERT_EQ(get(computer + 11, 1), 0u) << "no computer player";
  const std::size_t blocks = computer + 12;
  const std::size_t tone = blocks + 4 + 12 * get(blocks, 4), next = tone + 21;
  const std::size_t pending = tone + 29, body_size = pending + 4 + 12 * get(pending, 4), body = body_size + 4;
  const std::size_t used = get(12, 4);
  ASSERT_EQ(body + get(body_size, 4) + 8, used);
  const auto at = state_body::places(std::span(good).subspan(body, get(body_size, 4)));
  ASSERT_TRUE(at);
  ASSERT_EQ(get(body + at->tick, 8), get(tick, 8)) << "the walk of the body found its tick";

  struct Case {
    std::string name;
    std::size_t where;
    int bytes;
    std::uint64_t value;
    bool plays;
  };
  const std::uint64_t far = std::uint64_t{1} << 40, ticks = get(tick, 8);
  const std::vector<Case> cases = {
      {"the header's tick one on", tick, 8, ticks + 1, false},
      {"the header's tick far on", tick, 8, far, false},
      {"the next sample far on", next, 8, get(next, 8) + 48000ull * 100000, false},
      {"the next sample far back", next, 8, 0, false},
      {"a pad's buttons no pad has", 28, 2, 0xFFFF, false},
      {"the XMS entry none", body + at->xms_entry, 2, state_body::no_routine, false},
      {"the XMS entry the BIOS's timer", body + at->xms_entry, 2, 1, false},
      {"the XMS entry the game's tick hook", body + at->xms_entry, 2, 8, false},
      {"the XMS entry the game's empty routine", body + at->xms_entry, 2, 9, true},
      {"vector 8 the game's keyboard hook", body + at->vectors + 16, 2, 7, false},
      {"the machine's ticks far on", body + at->ticks, 8, far, false},
      {"the state's tick far on", body + at->tick, 8, far, false},
      {"the speaker far above any tone", body + at->speaker_hz, 4, 0xFFFFFFFF, false},
  };
  std::vector<std::uint8_t> before;
  ASSERT_TRUE(f.serialize(before));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<std::uint8_t> forged = good;
    for (int i = 0; i < c.bytes; ++i) forged[c.where + static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(c.value >> (8 * i));
    const std::uint64_t h = XXH3_64bits(forged.data(), used - 8);
    for (int i = 0; i < 8; ++i) forged[used - 8 + static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(h >> (8 * i));
    ASSERT_EQ(f.unserialize(forged.data(), forged.size()), c.plays) << (f.log().empty() ? "" : f.log().back());
    if (c.plays) {
      for (int i = 0; i < 60; ++i) f.run();
      ASSERT_TRUE(f.unserialize(before.data(), before.size()));
      continue;
    }
    EXPECT_NE(f.log().back().find("z20: state refused: "), std::string::npos) << f.log().back();
    std::vector<std::uint8_t> after;
    ASSERT_TRUE(f.serialize(after));
    EXPECT_EQ(after, before) << "a refused state changed the game";
    // One frame's sound, whatever was refused.
    f.run();
    EXPECT_LE(f.samples().size(), 2u * 2700) << "samples of one frame";
    ASSERT_TRUE(f.unserialize(before.data(), before.size()));
  }
  f.unload();
}

TEST(States, ResetIsPowerOnAgain) {
  Frontend& f = Frontend::get();
  ASSERT_TRUE(f.load_no_game());
  std::vector<Seen> first;
  play(f, fight, 40, [&](int) { first.push_back(seen(f)); });
  f.reset();
  f.hold(0, 0);
  f.hold(1, 0);
  std::vector<Seen> again;
  play(f, fight, 40, [&](int) { again.push_back(seen(f)); });
  EXPECT_EQ(again, first);
  f.unload();
}

}  // namespace
}  // namespace retro_test
