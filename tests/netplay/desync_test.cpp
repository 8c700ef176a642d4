// The desync check on the bundled set: the hashes a side sends are those of
// its confirmed states, each once; the other side's equal hashes pass, one
// that differs names its tick, and one that comes before this side's own
// waits for it.
#include <gtest/gtest.h>

#include <filesystem>
#include <vector>

#include "desync.h"
#include "host.h"
#include "z20.h"

namespace {

namespace fs = std::filesystem;

struct InSet {
  fs::path was = fs::current_path();
  InSet() { fs::current_path(fs::path(Z20_BINARY_DIR) / "assets" / "set"); }
  ~InSet() { fs::current_path(was); }
};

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
