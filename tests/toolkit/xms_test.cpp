// The store on the machine's XMS driver: finding it, claiming and freeing
// blocks, and moves that the driver checks before a byte moves.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "platform/machine.h"
#include "toolkit/daru20.h"

namespace {

using namespace z20;

// Boots a machine, clears the toolkit's state and collects what the program prints. The terminal
// callback holds a pointer to the fixture, so TearDown has to detach it before the object goes
// away.
struct Store : ::testing::Test {
  std::string terminal;
  void SetUp() override {
    pc::boot();
    reset_toolkit();
    pc::set_terminal([this](const std::string& t, bool) { terminal += t; });
  }
  void TearDown() override { pc::set_terminal(nullptr); }
};

TEST_F(Store, OperationsBeforeTheDriverIsFoundFailWithoutReachingIt) {
  EXPECT_EQ(xms_function, null_func);
  EXPECT_EQ(xms_alloc_ext(16), 0);
  // The driver reports its error code in BL. With nothing behind the entry, BL keeps the value set
  // here, and that value ends up in xms_error.
  pc::cpu.set_bl(0x5A);
  EXPECT_EQ(xms_free_ext(1), 0);
  EXPECT_EQ(xms_error, 0x5A) << "the empty routine leaves BL as the caller left it";
  std::array<std::uint8_t, 16> buf{};
  EXPECT_EQ(xms_move(16, 0, pc::far_ptr(buf), 1, 0), 0);
}

TEST_F(Store, FindsTheDriverAndClaimsAndFreesABlock) {
  ASSERT_EQ(xms_init(), 1);
  EXPECT_NE(xms_function, null_func);
  const std::uint16_t h = xms_alloc_ext(4000);
  ASSERT_NE(h, 0);
  EXPECT_EQ(xms_free_ext(static_cast<std::int16_t>(h)), 1);
  EXPECT_EQ(xms_error, 0);
  // The handle is passed a second time on purpose: the driver has to recognise it as stale and
  // answer A2h.
  EXPECT_EQ(xms_free_ext(static_cast<std::int16_t>(h)), 0) << "a freed handle is no longer valid";
  EXPECT_EQ(xms_error, 0xA2);
}

TEST_F(Store, RefusesAnAllocationLargerThanTheFreeMemory) {
  // Boots again over the machine from SetUp, with 1 KB less than is asked for. The refused request
  // must take nothing, or the exact fit of 3999 KB after it would fail too.
  pc::boot({.xms_present = true, .xms_kb = 3999});
  ASSERT_EQ(xms_init(), 1);
  EXPECT_EQ(xms_alloc_ext(4000), 0);
  EXPECT_NE(xms_alloc_ext(3999), 0);
  EXPECT_EQ(xms_alloc_ext(1), 0) << "nothing is left";
}

TEST_F(Store, WithoutADriverInitFailsAndTheEntryStays) {
  // The entry still points to null_func from the reset in SetUp, and a failed search must not
  // replace it.
  pc::boot({.xms_present = false});
  EXPECT_EQ(xms_init(), 0);
  EXPECT_EQ(xms_function, null_func);
}

TEST_F(Store, MovesBothWaysBetweenTheBlockAndOrdinaryMemory) {
  ASSERT_EQ(xms_init(), 1);
  XMS_xp = xms_alloc_ext(4000);
  for (std::size_t i = 0; i < ScrBuf.size(); ++i) ScrBuf[i] = static_cast<std::uint8_t>(i * 7);
  // Handle 0 means ordinary memory, and the offset beside it is then a far address. The picture
  // goes to slot 6, at offset 384000.
  ASSERT_EQ(xms_move(64000, 0, pc::far_ptr(ScrBuf), static_cast<std::int16_t>(XMS_xp), 6 * 64000), 1);
  std::array<std::uint8_t, 320> row{};
  // Row 5 of that picture starts at 384000 + 1600 = 385600, so this reads from inside the block
  // and not from a slot's start.
  ASSERT_EQ(xms_move(320, static_cast<std::int16_t>(XMS_xp), 6 * 64000 + 320 * 5, 0, pc::far_ptr(row)), 1);
  EXPECT_TRUE(std::equal(row.begin(), row.end(), ScrBuf.begin() + 320 * 5));
  // Into the middle of a buffer: the far address of Buf2nd + 100 lies inside Buf2nd.
  ASSERT_EQ(xms_move(320, 0, pc::far_ptr(row), 0, pc::far_ptr(Buf2nd.data() + 100, 320)), 1);
  EXPECT_TRUE(std::equal(row.begin(), row.end(), Buf2nd.begin() + 100));
}

TEST_F(Store, TheMoveRecordIsLaidOutLittleEndianInFieldOrder) {
  // The five fields take 4 + 2 + 4 + 2 + 4 = 16 bytes with no gaps. All sixteen byte values
  // differ, so any swap shows.
  const auto b = encode_move({0x11223344, 0x5566, 0x778899AA, 0xBBCC, 0xDDEEFF01});
  const std::array<std::uint8_t, 16> want = {0x44, 0x33, 0x22, 0x11, 0x66, 0x55, 0xAA, 0x99,
                                             0x88, 0x77, 0xCC, 0xBB, 0x01, 0xFF, 0xEE, 0xDD};
  EXPECT_EQ(b, want);
}

TEST_F(Store, BadMovesMoveNothingAndReportTheirCode) {
  ASSERT_EQ(xms_init(), 1);
  XMS_xp = xms_alloc_ext(64);  // 65536 bytes
  const auto h = static_cast<std::int16_t>(XMS_xp);
  std::array<std::uint8_t, 64> buf;
  buf.fill(0xAB);
  const pc::far_t far_buf = pc::far_ptr(buf);
  // The block holds zeros; each bad move must leave both sides as they are.
  struct Case {
    const char* name;
    std::int32_t length;
    std::int16_t srch;
    std::uint32_t srcoff;
    std::int16_t desth;
    std::uint32_t destoff;
    // A7h is for the length, A3h and A4h for the source's handle and offset, A5h and A6h for the
    // destination's. At 65536 - 32, a move of 64 bytes runs 32 past the end. FFFFFFF0h plus 16
    // wraps to 0 in 32 bits, so a check on the bare sum would let it through.
    std::uint16_t code;
  } cases[] = {
      {"odd length", 33, 0, far_buf, h, 0, 0xA7},
      {"source handle unknown", 16, 77, 0, 0, far_buf, 0xA3},
      {"destination handle unknown", 16, 0, far_buf, 78, 0, 0xA5},
      {"past the block's end", 64, 0, far_buf, h, 65536 - 32, 0xA6},
      {"offset far past the end", 16, h, 0xFFFFFFF0u, 0, far_buf, 0xA4},
      {"more than the buffer holds", 66, 0, far_buf, h, 0, 0xA4},
      {"into more than the buffer holds", 80, h, 0, 0, far_buf, 0xA6},
      {"far address naming no buffer", 16, h, 0, 0, pc::MK_FP(0x9000, 0), 0xA6},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(xms_move(c.length, c.srch, c.srcoff, c.desth, c.destoff), 0);
    EXPECT_EQ(xms_error, c.code);
    EXPECT_TRUE(std::all_of(buf.begin(), buf.end(), [](std::uint8_t v) { return v == 0xAB; }));
    std::array<std::uint8_t, 64> probe;
    // Filled with ones first, so that the zeros found afterwards can only have come from the
    // block.
    probe.fill(1);
    // Looks at the last 64 bytes of the block and then at the first 64, the two places the bad
    // moves into it were aimed at.
    ASSERT_EQ(xms_move(64, h, 65536 - 64, 0, pc::far_ptr(probe)), 1);
    EXPECT_TRUE(std::all_of(probe.begin(), probe.end(), [](std::uint8_t v) { return v == 0; }));
    ASSERT_EQ(xms_move(64, h, 0, 0, pc::far_ptr(probe)), 1);
    EXPECT_TRUE(std::all_of(probe.begin(), probe.end(), [](std::uint8_t v) { return v == 0; }));
  }
}

TEST_F(Store, GameXmsReportsAndEndsWith255UnderEachMachine) {
  struct Case {
    const char* name;
    pc::Config config;
    int status;
    const char* message;
  } cases[] = {
      {"no driver", {.xms_present = false}, 255, "       Error! in EMS ! \n"},
      {"too little memory", {.xms_present = true, .xms_kb = 3000}, 255, "       Error! in XMS ! \n"},
      {"enough memory", {.xms_present = true, .xms_kb = 4000}, 0, "       OK!  XMS ! \n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    pc::boot(c.config);
    // Without this the driver entry found on one case's machine would still be set on the next.
    reset_toolkit();
    terminal.clear();
    const int status = pc::run([] { game_xms(4000); });
    EXPECT_EQ(status, c.status);
    EXPECT_EQ(terminal, c.message);
    EXPECT_EQ(pc::video().mode, 0x03) << "the screen is still in text mode";
    // The messages begin with seven spaces, so cell 7 of the first row holds the first visible
    // letter, 'E' or 'O'.
    EXPECT_EQ(pc::video().text[7].ch, static_cast<std::uint8_t>(c.message[7]));
  }
}

}  // namespace
