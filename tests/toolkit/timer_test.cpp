// The tick handler and Dly_time: one pass per tick, ticks not made up.
#include <gtest/gtest.h>

#include "platform/machine.h"
#include "toolkit/daru20.h"

namespace {

using namespace z20;

// reset_toolkit comes before SET_TIME, so that the handler is installed on top of a clean state.
// The tests count ticks from the boot.
struct Timer : ::testing::Test {
  void SetUp() override {
    pc::boot();
    reset_toolkit();
    SET_TIME();
  }
};

TEST_F(Timer, EachCallWaitsForTheNextTick) {
  Dly_time();
  EXPECT_EQ(pc::ticks(), 1u);
  EXPECT_EQ(pc::now(), pc::tick_time(1));
  Dly_time();
  EXPECT_EQ(pc::ticks(), 2u);
  EXPECT_EQ(Timer_OK, 0);
  EXPECT_EQ(Timer_cnt, 0);
}

TEST_F(Timer, TwoTicksBetweenCallsMakeTheNextReturnAtOnceAndTheOneAfterWait) {
  // Each halt lasts until the next tick. The flag only says that a tick has come, not how many, so
  // the second tick leaves no trace in it.
  pc::halt();
  pc::halt();
  EXPECT_EQ(Timer_OK, 1);
  const std::uint64_t before = pc::now();
  Dly_time();
  EXPECT_EQ(pc::now(), before) << "returns at once";
  Dly_time();
  EXPECT_EQ(pc::ticks(), 3u) << "waits for a fresh tick";
}

TEST_F(Timer, ADelaySpanningTicksRaisesTheFlagOnce) {
  pc::delay(300);
  // The sixth tick would come at about 329.6 ms, after the delay is over.
  EXPECT_EQ(pc::ticks(), 5u) << "300 ms hold ticks at 54.9 ms steps up to 274.6 ms";
  EXPECT_EQ(pc::now(), 300 * pc::units_per_ms);
  Dly_time();
  EXPECT_EQ(pc::now(), 300 * pc::units_per_ms) << "the flag was already up";
  Dly_time();
  EXPECT_EQ(pc::ticks(), 6u);
}

TEST_F(Timer, TickTimesFollowTheTimerChipExactly) {
  // 18.2065 ticks a second: tick 18 falls before one second, tick 19 after.
  EXPECT_LT(pc::tick_time(18), pc::units_per_second);
  EXPECT_GT(pc::tick_time(19), pc::units_per_second);
  pc::delay(1000);
  EXPECT_EQ(pc::ticks(), 18u);
  // The word at 0040:006C is the low half of the BIOS tick count.
  EXPECT_EQ(pc::peek(0x40, 0x6C), 18) << "the BIOS counts every tick";
}

TEST_F(Timer, AfterResetThePreviousRoutineIsBackAndTheFlagKeepsItsValue) {
  pc::halt();
  RESET_TIME();
  EXPECT_EQ(pc::getvect(0x1C), OLD_TIMER);
  EXPECT_EQ(Timer_OK, 1);
  // Lowered by hand, so that a tick still reaching the handler would show.
  Timer_OK = 0;
  pc::halt();
  EXPECT_EQ(Timer_OK, 0) << "nothing raises the flag any more";
}

}  // namespace
