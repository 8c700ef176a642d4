// The rewind buffer gives back, newest first, exactly the states it was
// given, whatever their lengths, and keeps within its limits.
#include <gtest/gtest.h>

#include <random>

#include "rewind.h"

namespace {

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
  for (std::size_t i = given.size() - 1; i-- > 0;) {
    ASSERT_TRUE(rewind.back(s));
    EXPECT_EQ(s.ticks, given[i].ticks);
    EXPECT_EQ(s.body, given[i].body);
    EXPECT_EQ(s.store, given[i].store);
  }
  EXPECT_FALSE(rewind.back(s));
  EXPECT_EQ(rewind.size(), 1u);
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
  EXPECT_EQ(s.ticks, 20u);

  pc::Rewind by_bytes(1000, 20000);
  for (std::uint64_t t = 0; t < 200; ++t) {
    pc::State given = made(rng, 4000, t);
    by_bytes.push(given);
  }
  EXPECT_LE(by_bytes.bytes(), 20000u);
  EXPECT_GT(by_bytes.size(), 2u);
}

}  // namespace
