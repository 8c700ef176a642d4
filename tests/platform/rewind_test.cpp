// The rewind buffer gives back, newest first, exactly the states it was
// given, whatever their lengths, and keeps within its limits.
#include <gtest/gtest.h>

#include <random>

#include "platform/rewind.h"

namespace {

// Pushes states made from fixed random seeds and walks back through them, comparing with what was
// pushed. The newest state counts as the present one, so the first step back yields the one before
// it, and the last state left cannot be stepped away from. The states built here are mostly zeros
// with random bytes 1 to 64 places apart.
pc::State made(std::mt19937& rng, std::size_t bytes, std::uint64_t ticks) {
  pc::State s;
  s.ticks = ticks;
  s.body.resize(bytes);
  for (std::size_t i = 0; i < bytes; i += 1 + rng() % 64) s.body[i] = static_cast<std::uint8_t>(rng());
  s.store.push_back(std::make_shared<pc::StoreCopy>());
  return s;
}

TEST(Rewind, GivesBackEveryStateNewestFirst) {
  std::mt19937 rng(7);
  pc::Rewind rewind(100, 1u << 30);
  std::vector<pc::State> given;
  for (std::uint64_t t = 0; t < 40; ++t) {
    given.push_back(made(rng, 1000 + rng() % 300, t));
    pc::State copy = given.back();
    rewind.push(copy);
  }
  pc::State s;
  // The test decrements before the body runs, so with 40 states the first index is 38, not 39, and
  // the last is 0.
  for (std::size_t i = given.size() - 1; i-- > 0;) {
    ASSERT_TRUE(rewind.back(s));
    EXPECT_EQ(s.ticks, given[i].ticks);
    EXPECT_EQ(s.body, given[i].body);
    EXPECT_EQ(s.store, given[i].store);
  }
  EXPECT_FALSE(rewind.back(s));
  EXPECT_EQ(rewind.size(), 1u);
}

// A field that grows or shrinks moves what follows it: the states before
// come back exact, whichever lengths meet, and one whose field moved the
// rest is kept as its few changes, not whole.
TEST(Rewind, StatesWhoseLengthsChange) {
  struct Case {
    std::size_t at, older_field, newer_field, after;
  };
  const Case cases[] = {{5000, 3, 40, 60000}, {5000, 40, 3, 60000}, {0, 0, 9, 70000}, {70000, 9, 0, 0},
                        {0, 1000, 0, 0},      {0, 0, 1000, 0},      {100, 500, 0, 30}, {30, 0, 700, 10}};
  std::mt19937 rng(9);
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "field at " << c.at << ": " << c.older_field << " -> " << c.newer_field);
    std::vector<std::uint8_t> head(c.at), tail(c.after);
    for (auto& v : head) v = static_cast<std::uint8_t>(rng());
    for (auto& v : tail) v = static_cast<std::uint8_t>(rng());
    // Field bytes are drawn afresh for each state, while head and tail are shared. The last tail
    // byte is altered by ticks, so there is also a change behind the moved field. With no tail
    // that step is skipped, as the body may be empty.
    const auto state = [&](std::size_t field, std::uint64_t ticks) {
      pc::State s;
      s.ticks = ticks;
      s.body = head;
      for (std::size_t i = 0; i < field; ++i) s.body.push_back(static_cast<std::uint8_t>(rng()));
      s.body.insert(s.body.end(), tail.begin(), tail.end());
      if (!tail.empty()) s.body.back() ^= static_cast<std::uint8_t>(ticks);
      return s;
    };
    const pc::State older = state(c.older_field, 1), newer = state(c.newer_field, 2);
    pc::Rewind rewind(10, 1u << 30);
    pc::State copy = older;
    rewind.push(copy);
    copy = newer;
    rewind.push(copy);
    // Room for one whole state, the older field and some overhead. In the first case that is 65040
    // + 3 + 1000 = 66043, where two whole states would need 130043.
    EXPECT_LT(rewind.bytes(), newer.body.size() + c.older_field + 1000);
    pc::State s;
    ASSERT_TRUE(rewind.back(s));
    EXPECT_EQ(s.ticks, 1u);
    EXPECT_EQ(s.body, older.body);
  }
}

TEST(Rewind, DropsTheOldestBeyondItsLimits) {
  std::mt19937 rng(8);
  pc::Rewind by_count(10, 1u << 30);
  for (std::uint64_t t = 0; t < 30; ++t) {
    pc::State given = made(rng, 500, t);
    by_count.push(given);
  }
  EXPECT_EQ(by_count.size(), 10u);
  pc::State s;
  int steps = 0;
  while (by_count.back(s)) ++steps;
  EXPECT_EQ(steps, 9);
  // States 20 to 29 remain, nine steps apart from end to end. The failed tenth call must leave s
  // as it was for this to hold.
  EXPECT_EQ(s.ticks, 20u);

  pc::Rewind by_bytes(1000, 20000);
  for (std::uint64_t t = 0; t < 200; ++t) {
    pc::State given = made(rng, 4000, t);
    by_bytes.push(given);
  }
  EXPECT_LE(by_bytes.bytes(), 20000u);
  // The count limit of 1000 is out of reach with 200 states, so the byte limit alone does the
  // dropping, and it must not empty the buffer.
  EXPECT_GT(by_bytes.size(), 2u);
}

}  // namespace
