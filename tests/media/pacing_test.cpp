// Machine time held to the wall clock by absolute deadlines.
#include <gtest/gtest.h>

#include "platform/machine.h"
#include "platform/media/pacing.h"

namespace {

using namespace std::chrono;
using pc::media::Clock;
using pc::media::Pacer;
using pc::media::wall_duration;

TEST(Pacing, WallDurationOfMachineTimeIsExact) {
  EXPECT_EQ(wall_duration(pc::units_per_second), seconds(1));
  EXPECT_EQ(wall_duration(pc::units_per_ms * 300), milliseconds(300));
  // Tick k at k x 65536 / 1193182 s: one tick is 54925.4 us.
  EXPECT_EQ(duration_cast<microseconds>(wall_duration(pc::tick_time(1))).count(), 54925);
  // A day of ticks loses nothing to rounding (to the nanosecond).
  const std::uint64_t day = 1573040;  // ticks in 24 h
  EXPECT_EQ(duration_cast<nanoseconds>(wall_duration(pc::tick_time(day))).count(), 86399853031641);
}

TEST(Pacing, DeadlinesAreAbsoluteFromTheFirstWait) {
  Pacer pacer;
  const Clock::time_point t0{seconds(100)};
  // The first wait comes at machine time 3 ms: the clock starts there.
  const auto origin = t0 - wall_duration(3 * pc::units_per_ms);
  const auto first = pacer.deadline(pc::tick_time(1), 3 * pc::units_per_ms, t0);
  EXPECT_EQ(first, origin + wall_duration(pc::tick_time(1)));
  // A wait that wakes late by a few milliseconds does not move later ones.
  for (std::uint64_t k = 2; k < 1000; ++k) {
    const auto woke = t0 + wall_duration(pc::tick_time(k - 1)) + milliseconds(4);
    const auto due = pacer.deadline(pc::tick_time(k), pc::tick_time(k - 1), woke);
    ASSERT_EQ(due, origin + wall_duration(pc::tick_time(k))) << "tick " << k;
  }
  EXPECT_EQ(pacer.resyncs(), 0);
}

TEST(Pacing, APassOverrunningATickCatchesUpAtOnce) {
  Pacer pacer;
  const Clock::time_point t0{seconds(5)};
  pacer.deadline(pc::tick_time(1), 0, t0);
  // 80 ms of work after tick 1: tick 2 is due already, tick 3 keeps its time.
  const auto late = t0 + wall_duration(pc::tick_time(1)) + milliseconds(80);
  const auto due2 = pacer.deadline(pc::tick_time(2), pc::tick_time(1), late);
  EXPECT_EQ(due2, t0 + wall_duration(pc::tick_time(2)));
  EXPECT_LT(due2, late);
  EXPECT_EQ(pacer.deadline(pc::tick_time(3), pc::tick_time(2), late), t0 + wall_duration(pc::tick_time(3)));
  EXPECT_EQ(pacer.resyncs(), 0);
}

TEST(Pacing, AStalledMachineResynchronisesInsteadOfBursting) {
  Pacer pacer;
  const Clock::time_point t0{seconds(5)};
  pacer.deadline(pc::tick_time(1), 0, t0);
  // Two seconds lost (the host stalled): tick 2 is due now, not 36 ticks
  // in a burst; the ticks after it follow at the tick's pace from now.
  const auto stalled = t0 + seconds(2);
  EXPECT_EQ(pacer.deadline(pc::tick_time(2), pc::tick_time(1), stalled), stalled);
  EXPECT_EQ(pacer.resyncs(), 1);
  const auto due3 = pacer.deadline(pc::tick_time(3), pc::tick_time(2), stalled);
  EXPECT_NEAR(duration_cast<nanoseconds>(due3 - stalled).count(),
              duration_cast<nanoseconds>(wall_duration(pc::units_per_tick)).count(), 1);
  EXPECT_GT(due3, stalled);
  EXPECT_EQ(pacer.resyncs(), 1);
}

TEST(Pacing, AfterAPauseTheClockGoesOnFromThenWithoutABurst) {
  Pacer pacer;
  const Clock::time_point t0{seconds(5)};
  pacer.deadline(pc::tick_time(1), 0, t0);
  // Paused for a minute at 1.5 ticks: the rest of tick 2's half tick is
  // waited from the moment the clock goes on, and tick 3 a tick after that.
  const std::uint64_t stood = pc::tick_time(1) + pc::units_per_tick / 2;
  const auto resumed = t0 + minutes(1);
  pacer.restart();
  const auto due2 = pacer.deadline(pc::tick_time(2), stood, resumed);
  EXPECT_EQ(due2, resumed + wall_duration(pc::tick_time(2)) - wall_duration(stood));
  EXPECT_GT(due2, resumed);
  EXPECT_EQ(pacer.deadline(pc::tick_time(3), pc::tick_time(2), due2),
            resumed - wall_duration(stood) + wall_duration(pc::tick_time(3)));
  EXPECT_EQ(pacer.resyncs(), 0) << "not counted as a late wait";
}

TEST(Pacing, ADelayMovesEveryLaterDeadlineByItsLength) {
  // A machine ahead of its peer waits a quarter tick: from then on every
  // tick comes that much later, and the delay is no late wait.
  Pacer pacer;
  const Clock::time_point t0{seconds(5)};
  pacer.deadline(pc::tick_time(1), 0, t0);
  const auto quarter = wall_duration(pc::units_per_tick) / 4;
  pacer.delay(quarter);
  for (std::uint64_t k = 2; k < 6; ++k)
    EXPECT_EQ(pacer.deadline(pc::tick_time(k), pc::tick_time(k - 1), t0), t0 + wall_duration(pc::tick_time(k)) + quarter)
        << "tick " << k;
  EXPECT_EQ(pacer.resyncs(), 0);
}

}  // namespace
