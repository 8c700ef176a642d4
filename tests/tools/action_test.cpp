// The action-file model: every file comes apart and goes back together byte
// for byte, through the model and through the text form.
#include <gtest/gtest.h>

#include <random>

#include "tests/support/fixtures.h"
#include "tools/action.h"
#include "tools/action_text.h"

namespace {

using fixture::Bytes;
using fixture::Frame;
namespace t = z20::tools;

// Words in an action file are stored low byte first. It overwrites two bytes in place, so both
// must already exist.
void put16(Bytes& b, std::size_t at, std::uint16_t v) {
  b[at] = static_cast<std::uint8_t>(v);
  b[at + 1] = static_cast<std::uint8_t>(v >> 8);
}

Frame frame(std::uint8_t w, std::uint8_t h, std::uint8_t repeat = 1) {
  Frame f;
  f.w = w;
  f.h = h;
  f.repeat = repeat;
  // 37 is odd, so the values do not repeat within 256 pixels and a shifted sprite cannot pass for
  // the right one. A width or height of 0 gives no pixels.
  for (std::size_t p = 0; p < std::size_t{w} * h; ++p) f.pixels.push_back(static_cast<std::uint8_t>(p * 37 % 256));
  return f;
}

struct OddFile {
  const char* name;
  Bytes bytes;
};

// Files a tool may meet: ordinary ones and every kind of oddity the game
// passes over.
std::vector<OddFile> odd_files() {
  std::vector<OddFile> files;
  Frame attack = frame(5, 3, 3);
  // The pairs and boxes include both ends of the signed byte range, -128 and 127.
  attack.pairs = {{2, 0}, {-1, 1}, {-128, 127}};
  attack.box = z20::Atack{1, 9, 250, 3, 250, 251, 5, 6, 7, 8, 9, 10, 0x80, 0x7F, 1, 2};
  files.push_back({"one frame", fixture::simple_act()});
  files.push_back({"attack frame with signed moves and boxes", fixture::make_act({frame(2, 2), attack, frame(1, 1)})});
  Frame padded = frame(3, 3);
  padded.extra = 17;
  files.push_back({"padding after a sprite", fixture::make_act({padded, frame(2, 1)})});
  files.push_back({"sprite of width 0", fixture::make_act({frame(0, 7), frame(1, 1)})});
  files.push_back({"sprite of height 0", fixture::make_act({frame(9, 0)})});
  // The box table has room for 20 records, so the last five frames have none of their own there.
  std::vector<Frame> twenty_five(25, frame(2, 2));
  files.push_back({"25 frames, more than the box table holds", fixture::make_act(twenty_five)});
  // 63 is the most the size table can describe: it has 64 words, and the last one holds the number
  // of the last frame.
  files.push_back({"63 frames", fixture::make_act(std::vector<Frame>(63, frame(1, 1)))});

  Bytes header_bytes = fixture::simple_act();
  for (std::size_t i = 0; i < 16; ++i) header_bytes[i] = static_cast<std::uint8_t>(0xF0 + i);
  // A quote, a backslash and a zero byte are the characters a text form is most likely to damage.
  header_bytes[3] = '"';
  header_bytes[4] = '\\';
  header_bytes[5] = 0;
  files.push_back({"header of any bytes", header_bytes});

  Bytes trailing = fixture::make_act({frame(4, 4)});
  for (int i = 0; i < 100; ++i) trailing.push_back(static_cast<std::uint8_t>(i));
  files.push_back({"bytes after the last block", trailing});

  Bytes spare = fixture::make_act({frame(2, 2), frame(2, 2)});
  // The file starts with 16 header bytes and 20 box records of 16 bytes, so the size table begins
  // at 336 and the blocks at 464. Two frames use records 0 and 1; this scatters values over
  // records 2 to 19.
  for (std::size_t k = 16 + 16 * 2; k < 16 + 16 * 20; k += 7) spare[k] = static_cast<std::uint8_t>(k);
  put16(spare, 336 + 2 * 10, 1234);
  put16(spare, 336 + 2 * 62, 65535);
  files.push_back({"spare box records and size words", spare});

  Bytes declared_more = fixture::make_act({frame(2, 2), frame(2, 2)});
  // Word 63 numbers the last frame from 0, so 5 announces six frames where only two exist.
  put16(declared_more, 336 + 2 * 63, 5);
  files.push_back({"size table announces more frames than there are", declared_more});
  Bytes declared_huge = fixture::make_act({frame(2, 2)});
  put16(declared_huge, 336 + 2 * 63, 65535);
  files.push_back({"last-frame word 65535", declared_huge});
  Bytes too_long = fixture::make_act({frame(2, 2), frame(3, 3)});
  put16(too_long, 336 + 2, 60000);
  files.push_back({"block longer than the file", too_long});

  Bytes zero_block = fixture::make_act({frame(2, 2), frame(2, 2)});
  put16(zero_block, 336, 0);
  files.push_back({"block of length 0", zero_block});
  Bytes short_block = fixture::make_act({frame(10, 10), frame(2, 2)});
  put16(short_block, 336, 90);  // the 10x10 sprite needs 171
  // The second word takes up all that is left, so the two lengths still add up to the whole data
  // area although the border between the blocks has moved.
  put16(short_block, 338, static_cast<std::uint16_t>(short_block.size() - 464 - 90));
  files.push_back({"block shorter than its sprite", short_block});
  Bytes tiny_block = fixture::make_act({frame(2, 2)});
  put16(tiny_block, 336, 30);
  files.push_back({"block shorter than its movement pairs", tiny_block});

  // 464 bytes are the header and tables alone, the shortest file that decode accepts.
  files.push_back({"no frame data at all", Bytes(464, 0)});
  Bytes all_ff(464 + 300, 0xFF);
  files.push_back({"every byte FFh", all_ff});
  return files;
}

TEST(ActionFile, OddFilesComeBackByteForByte) {
  for (const OddFile& f : odd_files()) {
    SCOPED_TRACE(f.name);
    const t::ActionFile act = t::decode(f.bytes);
    EXPECT_EQ(t::encode(act), f.bytes);
    const std::string text = t::to_text(act);
    const t::ActionFile back = t::from_text(text, "dump.json");
    // The models are compared as well as the bytes, so a field lost in the text form is noticed
    // even if encoding happens to hide it.
    EXPECT_TRUE(back == act);
    EXPECT_EQ(t::encode(back), f.bytes);
  }
}

TEST(ActionFile, RandomFilesComeBackByteForByte) {
  // The fixed seed gives the same files on every run, so the round number in a failure message is
  // enough to find the file again.
  std::mt19937 rng(20);
  for (int round = 0; round < 300; ++round) {
    SCOPED_TRACE(round);
    // Mostly well-formed blocks with random contents and random lengths.
    Bytes b(464 + rng() % 3000);
    for (auto& v : b) v = static_cast<std::uint8_t>(rng());
    // Purely random words would nearly always point past the end of the file. Every odd round
    // therefore gets a last frame of 0 to 7, block lengths below 400 and small sprite sizes
    // planted at intervals; the even rounds stay fully random.
    if (round % 2) {
      put16(b, 336 + 2 * 63, static_cast<std::uint16_t>(rng() % 8));
      for (std::size_t f = 0; f < 63; ++f) put16(b, 336 + 2 * f, static_cast<std::uint16_t>(rng() % 400));
      // Width and height lie at bytes 61 and 62 of a block. The bound on at + 63 keeps both writes
      // inside the file.
      for (std::size_t at = 464; at + 63 < b.size(); at += 97) b[at + 61] = b[at + 62] = static_cast<std::uint8_t>(rng() % 6);
    }
    const t::ActionFile act = t::decode(b);
    ASSERT_EQ(t::encode(act), b);
    ASSERT_EQ(t::encode(t::from_text(t::to_text(act), "random.json")), b);
  }
}

TEST(ActionFile, DecodesTheFieldsAsTheGameReadsThem) {
  Frame attack = frame(5, 3, 3);
  attack.pairs = {{2, 0}, {-1, 1}, {-128, 127}};
  attack.box = z20::Atack{1, 0, 250, 3, 250, 251, 5, 6, 0, 0, 0, 0, 0x80, 0x7F, 1, 2};
  const t::ActionFile act = t::decode(fixture::make_act({frame(2, 2), attack}));
  ASSERT_EQ(act.frames.size(), 2u);
  const t::Frame& f = act.frames[1];
  EXPECT_EQ(f.repeat, 3);
  EXPECT_EQ(f.moves[1], (t::Move{-1, 1}));
  EXPECT_EQ(f.moves[2], (t::Move{-128, 127}));
  // The sums are 2 - 1 - 128 = -127 and 0 + 1 + 127 = 128. The second does not fit in a signed
  // byte, so the total needs a wider type than the moves.
  EXPECT_EQ(t::frame_motion(f), (t::Motion{-127, 128}));
  // Box bytes are signed: 250 and 251 read as 250 - 256 = -6 and -5.
  EXPECT_EQ(t::box_edges(f.box, 1), (t::Edges{-6, -5, 5, 6}));
  EXPECT_EQ(t::box_edges(f.box, 2), (t::Edges{-128, 127, 1, 2}));
  EXPECT_EQ(f.box.xa, 250);  // the attack point is unsigned
  EXPECT_TRUE(t::is_attack(f.box));
  EXPECT_EQ(f.sprite.width, 5);
  EXPECT_EQ(f.sprite.pixels.size(), 15u);
  EXPECT_EQ(t::block_length(f), 61u + 10 + 15);
  // Empty because the table's last word agrees with the two frames found; it is filled when the
  // word says something else, as in the next test.
  EXPECT_FALSE(act.last_frame);
  EXPECT_TRUE(act.trailing.empty());
}

TEST(ActionFile, KeepsWhatDoesNotFitAsItStands) {
  Bytes b = fixture::make_act({frame(10, 10), frame(2, 2)});
  put16(b, 336, 90);  // shorter than the 10x10 sprite record
  put16(b, 338, static_cast<std::uint16_t>(b.size() - 464 - 90));
  const t::ActionFile act = t::decode(b);
  ASSERT_EQ(act.frames.size(), 2u);
  // The 10x10 frame needs 61 + 10 + 100 = 171 bytes but its block has 90, so the block is kept as
  // plain bytes. The next frame can still be read, because its start depends only on the block
  // length.
  ASSERT_TRUE(act.frames[0].raw);
  EXPECT_EQ(act.frames[0].raw->size(), 90u);

  Bytes more = fixture::make_act({frame(2, 2)});
  put16(more, 336 + 2 * 63, 3);
  put16(more, 336 + 2, 5000);  // frame 1 would end past the file
  const t::ActionFile announced = t::decode(more);
  // Decoding stops at the first block that does not fit, while the announced number 3 is kept so
  // that encoding can write it back.
  EXPECT_EQ(announced.frames.size(), 1u);
  EXPECT_EQ(announced.last_frame, 3);
}

TEST(ActionFile, RefusesWhatCannotBeAnActionFile) {
  try {
    t::decode(Bytes(463, 0));
    // Reached only if decode returned without throwing.
    FAIL() << "no error";
  } catch (const t::ToolError& e) {
    EXPECT_STREQ(e.what(), "file of 463 bytes is shorter than the 464 bytes of header and tables");
  }
  t::ActionFile act;
  act.frames.resize(1);
  act.frames[0].sprite.width = 3;
  act.frames[0].sprite.height = 2;
  // A 3x2 sprite needs six pixels and gets five.
  act.frames[0].sprite.pixels.assign(5, 1);
  EXPECT_THROW(t::encode(act), t::ToolError);
  // One frame more than the 63 length words can hold. Fresh frames replace the faulty sprite, so
  // the count alone has to cause the error.
  act.frames.assign(64, t::Frame{});
  EXPECT_THROW(t::encode(act), t::ToolError);
  act.frames.clear();
  EXPECT_THROW(t::encode(act), t::ToolError);
}

TEST(ActionFile, ANewActionPassesTheLoadersCheck) {
  t::ActionFile act;
  act.header = t::default_header();
  for (int k = 0; k < 5; ++k) {
    t::Frame f;
    // The repeat count is 2 but only the first pair is set, leaving the second at its default.
    f.repeat = 2;
    f.moves[0] = {3, 0};
    t::set_box(f.box, 1, {4, 0, 40, 50});
    t::set_box(f.box, 2, {-4, 50, 40, 100});
    f.sprite = {44, 100, {}, Bytes(44 * 100, 7)};
    act.frames.push_back(f);
  }
  const Bytes file = t::encode(act);
  EXPECT_EQ(z20::act_file_problem(file), "");
  // Each block takes 61 + 10 + 44 * 100 = 4471 bytes, so the whole file has 464 + 22355 = 22819.
  EXPECT_EQ(file.size(), 464u + 5 * (61 + 10 + 4400));
  // Within a box record the first box starts at byte 4 and the second at byte 12, so these are the
  // first edges passed to set_box for frame 0.
  EXPECT_EQ(file[16 + 4], 4);
  EXPECT_EQ(file[16 + 12], 0xFC);  // -4
}

}  // namespace
