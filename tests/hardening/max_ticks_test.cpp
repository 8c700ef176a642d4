// A fault the hardening work found: a far --max-ticks once wrapped the
// clock's units and stopped the machine before its first pass.
#include <gtest/gtest.h>

#include <fstream>

#include "tests/hardening/match_runs.h"
#include "tests/support/fixtures.h"

namespace {

// --max-ticks N is compared with the clock in whole ticks: N times the units
// of a tick would wrap past 2^64 for N above about 2.8e11, and
// N = 281474976711 (allowed, up to 10^12) must let the match run to its end.
TEST(MaxTicks, BeyondTheClocksRangeLetsTheMatchEnd) {
  fixture::ScratchDir dir;
  fixture::write_set(dir);
  std::ofstream("keys.txt") << "1 39\n20 01\n";
  const hardening::Outcome o = hardening::run_z20({"--headless", "--keys", "keys.txt", "--max-ticks", "281474976711"});
  EXPECT_EQ(o.status, 0) << o.err;
  EXPECT_EQ(o.err, "");
}

}  // namespace
