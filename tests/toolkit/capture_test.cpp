// Sprites cut out of picture slots, a slot shown whole, and the stretch table.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/machine.h"
#include "toolkit/capture.h"
#include "toolkit/graphics.h"
#include "toolkit/xms.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

constexpr std::uint8_t untouched = 0xEE;

// The byte that the test pictures hold at store offset `offset`.
std::uint8_t store_byte(std::uint32_t offset) { return static_cast<std::uint8_t>((offset * 7 + offset / 320) % 251); }

class Capture : public ::testing::Test {
 protected:
  void SetUp() override {
    pc::boot();
    ASSERT_EQ(z20::xms_init(), 1);
    z20::XMS_xp = z20::xms_alloc_ext(4000);
    ASSERT_NE(z20::XMS_xp, 0);
  }

  // Fills picture slot `slot` with the test pattern.
  void fill_slot(int slot) {
    z20::Picture pic{};
    const auto base = static_cast<std::uint32_t>(slot) * 64000;
    for (std::uint32_t k = 0; k < pic.size(); ++k) pic[k] = store_byte(base + k);
    ASSERT_EQ(z20::xms_move(64000, 0, pc::far_ptr(pic), static_cast<std::int16_t>(z20::XMS_xp), base), 1);
  }
};

// The record is as large as the moves need: its pixels and the row length's
// excess past the last row. Each row's move is told by what it leaves there.
TEST_F(Capture, GetImgMovesRowsRoundedPastTheNextMultipleOf16) {
  struct Case {
    int x, y, xs, ys, slot;
    int row_bytes;
  };
  const Case cases[] = {
      {10, 20, 32, 3, 0, 48}, {0, 0, 16, 2, 1, 32}, {5, 199, 15, 1, 2, 16}, {100, 7, 1, 4, 0, 16},
      {0, 0, 239, 2, 5, 240}, {300, 100, 20, 5, 3, 32},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("xs " + std::to_string(c.xs) + " ys " + std::to_string(c.ys));
    fill_slot(c.slot);
    const std::size_t pixels = std::size_t(c.xs) * c.ys;
    const std::size_t excess = std::size_t(c.row_bytes - c.xs);
    Bytes rec(10 + pixels + excess, untouched);
    z20::get_img(static_cast<std::int16_t>(c.x), static_cast<std::int16_t>(c.y), static_cast<std::uint8_t>(c.xs),
                 static_cast<std::uint8_t>(c.ys), rec, static_cast<std::int16_t>(c.slot));
    EXPECT_EQ(rec[0], c.xs);
    EXPECT_EQ(rec[1], c.ys);
    for (std::size_t k = 2; k < 10; ++k) EXPECT_EQ(rec[k], untouched) << "carried byte " << k;
    const auto slot = static_cast<std::uint32_t>(c.slot) * 64000;
    for (int i = 0; i < c.ys; ++i)
      for (int j = 0; j < c.xs; ++j)
        ASSERT_EQ(rec[10 + std::size_t(i * c.xs + j)], store_byte(slot + std::uint32_t((c.y + i) * 320 + c.x + j)))
            << "pixel " << j << ", " << i;
    // The last row's move runs on past the record's pixels.
    const std::uint32_t last_row = slot + std::uint32_t((c.y + c.ys - 1) * 320 + c.x);
    for (std::size_t k = 0; k < excess; ++k)
      EXPECT_EQ(rec[10 + pixels + k], store_byte(last_row + std::uint32_t(c.xs) + std::uint32_t(k)))
          << "byte " << k << " past the pixels";
  }
}

TEST_F(Capture, GetImgOfNoRowsWritesOnlyTheSize) {
  fill_slot(0);
  Bytes rec(64, untouched);
  z20::get_img(0, 0, 40, 0, rec, 0);
  EXPECT_EQ(rec[0], 40);
  EXPECT_EQ(rec[1], 0);
  for (std::size_t k = 2; k < rec.size(); ++k) ASSERT_EQ(rec[k], untouched) << "byte " << k;
}

TEST_F(Capture, GetImgOfWidth240OrMoreMovesNothing) {
  fill_slot(0);
  Bytes rec(10 + 240 * 2 + 16, untouched);
  z20::get_img(0, 0, 240, 2, rec, 0);
  EXPECT_EQ(rec[0], 240);
  for (std::size_t k = 10; k < rec.size(); ++k) ASSERT_EQ(rec[k], untouched) << "byte " << k;
}

// A row whose move would leave the record or the block moves nothing; the
// rows before it are in place.
TEST_F(Capture, GetImgMovesNothingOutsideTheRecordOrTheBlock) {
  fill_slot(0);
  fill_slot(63);
  struct Case {
    const char* name;
    int x, y, slot;
    std::size_t record_bytes;
    int rows_moved;
  };
  // xs 16, ys 3: rows of 32 bytes; the record needs 10 + 48 + 16 bytes.
  const Case cases[] = {
      {"record one byte short", 0, 0, 0, 73, 2},
      {"record of the pixels only", 0, 0, 0, 58, 2},
      {"record of one row", 0, 0, 0, 26, 0},
      {"last slot, bottom rows", 290, 197, 63, 74, 2},
      {"slot past the block", 0, 0, 64, 74, 0},
      {"negative slot", 0, 0, -1, 74, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Bytes rec(c.record_bytes, untouched);
    z20::get_img(static_cast<std::int16_t>(c.x), static_cast<std::int16_t>(c.y), 16, 3, rec,
                 static_cast<std::int16_t>(c.slot));
    EXPECT_EQ(rec[0], 16);
    EXPECT_EQ(rec[1], 3);
    const auto slot = static_cast<std::uint32_t>(c.slot) * 64000u;
    for (int i = 0; i < c.rows_moved; ++i)
      for (int j = 0; j < 16; ++j)
        ASSERT_EQ(rec[10 + std::size_t(i * 16 + j)], store_byte(slot + std::uint32_t((c.y + i) * 320 + c.x + j)))
            << "pixel " << j << ", " << i;
    // What the refused rows would have written beyond the last moved row's spill.
    const std::size_t spilled = c.rows_moved > 0 ? 16 : 0;
    for (std::size_t k = 10 + std::size_t(c.rows_moved) * 16 + spilled; k < rec.size(); ++k)
      ASSERT_EQ(rec[k], untouched) << "byte " << k;
  }
}

TEST_F(Capture, Load320ShowsASlot) {
  fill_slot(3);
  z20::ScrBuf.fill(1);
  z20::init_256();
  z20::load_320(3);
  for (std::uint32_t k = 0; k < 64000; ++k) ASSERT_EQ(z20::ScrBuf[k], store_byte(3 * 64000 + k)) << "byte " << k;
  const auto frame = pc::frame();
  EXPECT_TRUE(std::equal(frame.begin(), frame.end(), z20::ScrBuf.begin()));
}

TEST_F(Capture, Load320OfASlotPastTheBlockMovesNothing) {
  z20::ScrBuf.fill(1);
  z20::init_256();
  z20::load_320(64);
  for (std::uint32_t k = 0; k < 64000; ++k) ASSERT_EQ(z20::ScrBuf[k], 1) << "byte " << k;
  EXPECT_EQ(pc::frame()[12345], 1);
}

// Row r marks every r-th column; row 0 is left as it stands (zero at start).
TEST(StretchTable, EveryRthEntryOfRowR) {
  for (auto& row : z20::Z_int) row.fill(7);
  z20::init_Z();
  for (std::size_t r = 0; r < 5; ++r)
    for (std::size_t c = 0; c < 130; ++c) {
      SCOPED_TRACE("row " + std::to_string(r) + " column " + std::to_string(c));
      const int want = r == 0 ? 7 : (c % r == 0);
      ASSERT_EQ(z20::Z_int[r][c], want);
    }
  EXPECT_EQ(z20::Z_int[3][129], 1);
  EXPECT_EQ(z20::Z_int[3][128], 0);
  EXPECT_EQ(z20::Z_int[4][128], 1);
}

}  // namespace
