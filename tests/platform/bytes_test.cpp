// The byte codec: every width read from a buffer that holds it exactly, one
// byte short and with a byte to spare; a failure that sticks; a writer's
// output read back field for field.
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <limits>
#include <vector>

#include "platform/bytes.h"

namespace {

using pc::bytes::Reader;
using pc::bytes::Writer;

struct Width {
  const char* name;
  std::size_t bytes;
  std::uint64_t (*read)(Reader&);
};

const std::array<Width, 8> widths = {{
    {"u8", 1, [](Reader& r) -> std::uint64_t { return r.u8(); }},
    {"u16", 2, [](Reader& r) -> std::uint64_t { return r.u16(); }},
    {"u32", 4, [](Reader& r) -> std::uint64_t { return r.u32(); }},
    {"u64", 8, [](Reader& r) -> std::uint64_t { return r.u64(); }},
    {"i16", 2, [](Reader& r) -> std::uint64_t { return static_cast<std::uint16_t>(r.i16()); }},
    {"i32", 4, [](Reader& r) -> std::uint64_t { return static_cast<std::uint32_t>(r.i32()); }},
    {"f32", 4, [](Reader& r) -> std::uint64_t { return std::bit_cast<std::uint32_t>(r.f32()); }},
    {"f64", 8, [](Reader& r) -> std::uint64_t { return std::bit_cast<std::uint64_t>(r.f64()); }},
}};

// 01 02 03 ... : read little-endian, the first n of them are 0x..0302 01.
std::vector<std::uint8_t> counting(std::size_t n) {
  std::vector<std::uint8_t> b(n);
  for (std::size_t i = 0; i < n; ++i) b[i] = static_cast<std::uint8_t>(i + 1);
  return b;
}

std::uint64_t counting_value(std::size_t n) {
  std::uint64_t v = 0;
  for (std::size_t i = 0; i < n; ++i) v |= std::uint64_t{i + 1} << (8 * i);
  return v;
}

TEST(Bytes, EachWidthReadsLittleEndianAtTheEndAndFailsPastIt) {
  for (const Width& w : widths) {
    SCOPED_TRACE(w.name);
    // Exactly the bytes of one value: read, and the reader is done.
    const auto exact = counting(w.bytes);
    Reader at_end(exact);
    EXPECT_EQ(w.read(at_end), counting_value(w.bytes));
    EXPECT_TRUE(at_end.ok());
    EXPECT_TRUE(at_end.done());
    EXPECT_EQ(at_end.left(), 0u);
    // A byte to spare: read, one left.
    const auto more = counting(w.bytes + 1);
    Reader spare(more);
    EXPECT_EQ(w.read(spare), counting_value(w.bytes));
    EXPECT_EQ(spare.left(), 1u);
    EXPECT_FALSE(spare.done());
    // One byte short: zero, failed, nothing consumed, and so it stays: even
    // a byte that is there reads as zero after.
    const auto short_by_one = counting(w.bytes - 1);
    Reader past(short_by_one);
    EXPECT_EQ(w.read(past), 0u);
    EXPECT_FALSE(past.ok());
    EXPECT_EQ(past.position(), 0u);
    EXPECT_EQ(past.left(), 0u);
    if (w.bytes > 1) {
      EXPECT_EQ(past.u8(), 0u);
    }
    EXPECT_FALSE(past.ok());
    EXPECT_FALSE(past.done());
    // Past the end of a buffer read to its end.
    Reader after(exact);
    w.read(after);
    EXPECT_EQ(after.u8(), 0u);
    EXPECT_FALSE(after.ok());
  }
}

TEST(Bytes, TakeAndWordsCheckTheirLengthAndFailStickily) {
  const auto b = counting(6);
  Reader r(b);
  EXPECT_EQ(r.take(0).size(), 0u);
  EXPECT_TRUE(r.ok());
  const auto two = r.take(2);
  ASSERT_EQ(two.size(), 2u);
  EXPECT_EQ(two[0], 1);
  std::array<std::uint16_t, 2> words{};
  r.words(words);
  EXPECT_EQ(words[0], 0x0403);
  EXPECT_EQ(words[1], 0x0605);
  EXPECT_TRUE(r.done());

  // A length beyond what is there (even a huge one) fails and leaves the
  // destination alone.
  Reader big(b);
  EXPECT_TRUE(big.take(std::numeric_limits<std::size_t>::max()).empty());
  EXPECT_FALSE(big.ok());
  EXPECT_TRUE(big.take(1).empty());
  Reader odd(b);
  std::array<std::uint16_t, 4> too_many = {7, 7, 7, 7};
  odd.words(too_many);
  EXPECT_FALSE(odd.ok());
  EXPECT_EQ(too_many[0], 7);

  // A failure of the reader's own judgment sticks too.
  Reader judged(b);
  judged.fail();
  EXPECT_EQ(judged.u8(), 0u);
  EXPECT_EQ(judged.left(), 0u);
}

TEST(Bytes, WhatAWriterWritesReadsBack) {
  std::vector<std::uint8_t> out = {0xAA};  // a writer appends after what is there
  Writer w(out);
  w.u8(0x81);
  w.u16(0xBEEF);
  w.u32(0);
  w.u64(0x0123456789ABCDEFull);
  w.i16(-2);
  w.i32(-70000);
  w.f32(1.5f);
  w.f64(-0.25);
  const std::array<std::uint16_t, 2> words = {0x1234, 0xFFFF};
  w.words(words);
  const std::array<std::uint8_t, 3> raw = {9, 8, 7};
  w.bytes(raw);
  w.patch_u32(4, 0xCAFEF00D);
  EXPECT_TRUE(w.ok());
  EXPECT_EQ(w.size(), out.size());
  ASSERT_EQ(out.size(), 1u + 1 + 2 + 4 + 8 + 2 + 4 + 4 + 8 + 4 + 3);
  EXPECT_EQ(out[2], 0xEF);  // low byte first
  EXPECT_EQ(out[3], 0xBE);

  Reader r(out);
  EXPECT_EQ(r.u8(), 0xAA);
  EXPECT_EQ(r.u8(), 0x81);
  EXPECT_EQ(r.u16(), 0xBEEF);
  EXPECT_EQ(r.u32(), 0xCAFEF00Du);
  EXPECT_EQ(r.u64(), 0x0123456789ABCDEFull);
  EXPECT_EQ(r.i16(), -2);
  EXPECT_EQ(r.i32(), -70000);
  EXPECT_EQ(r.f32(), 1.5f);
  EXPECT_EQ(r.f64(), -0.25);
  std::array<std::uint16_t, 2> back{};
  r.words(back);
  EXPECT_EQ(back, words);
  const auto b = r.take(3);
  EXPECT_TRUE(std::equal(b.begin(), b.end(), raw.begin(), raw.end()));
  EXPECT_TRUE(r.done());
}

TEST(Bytes, AWriterOfFixedSizeFailsWhenFullAndWritesNothingPastIt) {
  std::array<std::uint8_t, 6> buffer{};
  buffer.fill(0x55);
  Writer w{std::span<std::uint8_t>(buffer.data(), 5)};
  w.u32(0x04030201);
  EXPECT_TRUE(w.ok());
  w.u16(0xFFFF);  // one byte too many
  EXPECT_FALSE(w.ok());
  w.u8(0xFF);  // failed: not even a byte that would fit
  EXPECT_EQ(w.size(), 4u);
  EXPECT_EQ(buffer[4], 0x55);
  EXPECT_EQ(buffer[5], 0x55);
  EXPECT_TRUE(w.room_for(1).empty());

  // A patch must lie within what was written.
  std::vector<std::uint8_t> out;
  Writer p(out);
  p.u16(0);
  p.patch_u32(0, 1);
  EXPECT_FALSE(p.ok());
  EXPECT_EQ(out.size(), 2u);
}

}  // namespace
