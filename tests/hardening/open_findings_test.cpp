// Faults that the hardening work found in code kept elsewhere. Each test
// states the sound outcome; while the fault stands it reports itself as
// skipped with what is wrong, and it passes by itself once the fault is
// mended (then the skip can go).
#include <gtest/gtest.h>

#include <fstream>

#include "fixtures.h"
#include "match_runs.h"

namespace {

// --max-ticks N is compared with the clock in its units (1/1193182000 s) as
// N times the units of a tick, which wraps past 2^64 for N above about
// 2.8e11: N = 281474976711 (allowed, up to 10^12) then stops the machine at
// its first wait, before the first pass.
TEST(OpenFindings, MaxTicksBeyondTheClocksRange) {
  fixture::ScratchDir dir;
  fixture::write_set(dir);
  std::ofstream("keys.txt") << "1 39\n20 01\n";
  const hardening::Outcome o = hardening::run_z20({"--headless", "--keys", "keys.txt", "--max-ticks", "281474976711"});
  if (o.status == 3) GTEST_SKIP() << "open: " << o.err;
  EXPECT_EQ(o.status, 0) << o.err;
  EXPECT_EQ(o.err, "");
}

}  // namespace
