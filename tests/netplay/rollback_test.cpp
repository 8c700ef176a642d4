// The rollback engine on the bundled set, without a network: keys of the
// remote player handed in late must bring the machine to exactly the state
// of a run that knew them all along. And the desync check over its states.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <vector>

#include "hosts/netplay/desync.h"
#include "hosts/netplay/rollback.h"
#include "match/z20.h"
#include "platform/host.h"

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

// The desync check on the same set: the hashes a side sends are those of its
// confirmed states, each once; the other side's equal hashes pass, one that
// differs names its tick, and one that comes before this side's own waits
// for it.
TEST(DesyncCheck, ComparesTheHashesOfConfirmedTicksOnce) {
  InSet in_set;
  z20::reset_game();
  pc::boot();
  ASSERT_TRUE(netplay::start_to_first_state(z20::program()));
  netplay::Rollback rb(0, 8, z20::program());
  netplay::DesyncCheck mine, other;
  std::vector<netplay::Hash> sent;
  while (sent.size() < 3 && rb.tick() < rb.start_tick() + 100) {
    rb.local(rb.tick() + 1, {});
    rb.remote({});
    rb.advance();
    for (const netplay::Hash& h : mine.hash_confirmed(rb, rb.confirmed())) {
      ASSERT_EQ(h.tick % netplay::hash_every, 0u);
      ASSERT_NE(rb.state_of(h.tick), nullptr);
      EXPECT_EQ(h.hash, netplay::state_hash(*rb.state_of(h.tick)));
      sent.push_back(h);
    }
  }
  ASSERT_EQ(sent.size(), 3u);
  EXPECT_TRUE(mine.hash_confirmed(rb, rb.confirmed()).empty());  // each tick once
  EXPECT_LT(sent[0].tick, sent[1].tick);

  // The other side's hashes: the same at the first tick, another at the second.
  mine.theirs(sent[0], rb.start_tick());
  EXPECT_EQ(mine.compare(rb.confirmed()), std::nullopt);
  mine.theirs({sent[1].tick, sent[1].hash ^ 1}, rb.start_tick());
  EXPECT_EQ(mine.compare(rb.confirmed()), std::optional<std::uint64_t>(sent[1].tick));
  EXPECT_EQ(mine.compare(rb.confirmed()), std::nullopt);  // compared: forgotten

  // A side that is behind: the other's hash comes first and waits for its
  // own, which differs.
  other.theirs({sent[2].tick, sent[2].hash ^ 1}, rb.start_tick());
  EXPECT_EQ(other.compare(sent[2].tick - 1), std::nullopt);
  for (const netplay::Hash& h : other.hash_confirmed(rb, rb.confirmed())) EXPECT_EQ(h.hash, sent[2].hash);
  EXPECT_EQ(other.compare(rb.confirmed()), std::optional<std::uint64_t>(sent[2].tick));
  pc::stop(0);
  pc::finish();
}

}  // namespace
