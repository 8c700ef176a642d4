// The rollback engine on the bundled set, without a network: keys of the
// remote player handed in late must bring the machine to exactly the state
// of a run that knew them all along.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>

#include "host.h"
#include "rollback.h"
#include "z20.h"

namespace {

namespace fs = std::filesystem;

struct InSet {
  fs::path was = fs::current_path();
  InSet() { fs::current_path(fs::path(Z20_BINARY_DIR) / "assets" / "set"); }
  ~InSet() { fs::current_path(was); }
};

// Each player's key bytes by tick: Space, walks, strikes, a guard, Esc.
const std::map<std::uint64_t, netplay::Keys> a_keys = {
    {2, {0x39}}, {4, {0xB9}}, {6, {0x2F}}, {15, {0xAF}}, {17, {0x1F}}, {19, {0x9F}}, {90, {0x01}}, {92, {0x81}}};
const std::map<std::uint64_t, netplay::Keys> b_keys = {
    {6, {0x4F}}, {14, {0xCF}}, {21, {0x4B}}, {23, {0xCB}}, {30, {0x4C}}, {34, {0xCC}}, {91, {0x48}}, {93, {0xC8}}};

netplay::Keys at(const std::map<std::uint64_t, netplay::Keys>& keys, std::uint64_t tick) {
  const auto it = keys.find(tick);
  return it == keys.end() ? netplay::Keys{} : it->second;
}

// Runs to the end as fighter A, the remote B's keys arriving `late` ticks
// after they act; the hash of every tick's state.
std::map<std::uint64_t, std::uint64_t> play(int late, std::uint64_t& rollbacks) {
  z20::reset_game();
  pc::boot();
  if (!netplay::start_to_first_state(z20::program())) return {};
  netplay::Rollback rb(0, 8, z20::program());
  std::map<std::uint64_t, std::uint64_t> hashes;
  while (pc::running() || rb.confirmed() < rb.tick()) {
    const std::uint64_t next = rb.tick() + 1;
    rb.local(next, at(a_keys, next));
    while (rb.remote_known() + late < next || (!pc::running() && rb.remote_known() < rb.tick()))
      rb.remote(at(b_keys, rb.remote_known() + 1));
    rb.correct();
    if (rb.can_advance()) rb.advance();
    for (std::uint64_t t = hashes.empty() ? rb.start_tick() + 1 : hashes.rbegin()->first + 1; t <= rb.confirmed(); ++t)
      if (const pc::State* st = rb.state_of(t)) {
        hashes[t] = netplay::state_hash(*st);
      }
    if (next > 2000) break;
  }
  rollbacks = rb.rollbacks;
  pc::finish();
  return hashes;
}

TEST(Rollback, LateKeysReachTheStateOfARunThatKnewThem) {
  InSet in;
  std::uint64_t none = 0, some = 0, deep = 0;
  const auto straight = play(0, none);
  const auto behind = play(1, some);
  const auto far = play(8, deep);
  EXPECT_EQ(none, 0u);
  EXPECT_GT(some, 3u);
  EXPECT_GT(deep, 3u);
  ASSERT_GT(straight.size(), 50u);
  for (const auto& [tick, hash] : straight) {
    if (behind.count(tick)) {
      EXPECT_EQ(behind.at(tick), hash) << "tick " << tick << ", 1 late";
    }
    if (far.count(tick)) {
      EXPECT_EQ(far.at(tick), hash) << "tick " << tick << ", 8 late";
    }
  }
}

}  // namespace
