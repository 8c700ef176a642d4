// Action files: what the loader puts into the records and the store, the
// order of the 48 loads, and the files it refuses.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/fighters/world.h"

namespace fighters_test {
namespace {

// Builds action files in memory, often spoiling a byte or a length, and loads them either directly
// into a chosen fighter, facing and action or by name from a scratch directory. Accepted files are
// checked in three places: the record's tables, the staging buffer and the extended memory block,
// where each load is appended at xms_ptr. Refused files end the program, so those loads run inside
// pc::run, which returns the exit status while the test inspects what was left behind. The file
// name reaches these argument-less functions through program_file.
constexpr std::size_t header = 464;

// The file with its frame data grown (by a byte pattern) or cut to `data_length` bytes.
Bytes with_data_length(Bytes file, std::size_t data_length) {
  // Only bytes beyond the old length get the pattern. Its values run from 64 to 160, so they are
  // never zero, and its period of 97 makes a shift by a multiple of 16 show up.
  const std::size_t old = file.size();
  file.resize(header + data_length);
  for (std::size_t i = old; i < file.size(); ++i) file[i] = static_cast<std::uint8_t>(0x40 + i % 97);
  return file;
}

// Low byte first, as get16 reads it back. The file is not grown, so both bytes must already exist.
void put16(Bytes& file, std::size_t at, std::uint16_t v) {
  file[at] = static_cast<std::uint8_t>(v);
  file[at + 1] = static_cast<std::uint8_t>(v >> 8);
}
std::uint16_t get16(const Bytes& file, std::size_t at) {
  return static_cast<std::uint16_t>(file[at] | (file[at + 1] << 8));
}

// The stored bytes at `offset` of the game's block.
std::vector<std::uint8_t> stored(std::uint32_t offset, std::uint16_t length) {
  // Zeroed on every call so that nothing from an earlier read can pass for stored data. A length
  // above 64000 would not fit.
  static std::array<std::uint8_t, 64000> back;
  back.fill(0);
  // The game's block is the source; handle 0 makes the destination an ordinary address, as the XMS
  // move call defines it.
  z20::xms_move(length, static_cast<std::int16_t>(z20::XMS_xp), offset, 0, pc::far_ptr(back.data(), back.size()));
  return {back.begin(), back.begin() + length};
}

// The file must be at least as long as its header.
std::vector<std::uint8_t> frame_data(const Bytes& file) { return {file.begin() + header, file.end()}; }

using Loader = World;

TEST_F(Loader, StoresTheFrameDataRoundedUpToTheNextMultipleOf16) {
  struct Case {
    std::size_t data_length;
    std::uint16_t stored;
  };
  // The stored size is the length with its low four bits cleared, plus 16. So 72 gives 64 + 16 =
  // 80, but an exact multiple still grows: 80 gives 96. The longest allowed, 63999, gives 63984 +
  // 16 = 64000.
  const Case cases[] = {{72, 80}, {79, 80}, {80, 96}, {1000, 1008}, {1008, 1024}, {63999, 64000}};
  std::uint32_t cursor = 400000;
  for (const Case& c : cases) {
    SCOPED_TRACE("frame data of " + std::to_string(c.data_length) + " bytes");
    const Bytes file = with_data_length(still_act(9), c.data_length);
    // Every round loads into the same action, yet the store does not reuse the old room: idx moves
    // on to the new place and the cursor keeps growing.
    load('A', 0, 2, file);
    const z20::index_type& idx = z20::A[0].idx[2];
    EXPECT_EQ(idx.lct, cursor);
    EXPECT_EQ(idx.siz, c.stored);
    EXPECT_EQ(z20::xms_ptr, cursor + c.stored);
    const std::vector<std::uint8_t> back = stored(idx.lct, idx.siz);
    // Compares the file's own bytes only; the rounded-up tail is left unchecked.
    EXPECT_TRUE(std::equal(file.begin() + header, file.end(), back.begin())) << "the store holds the frame data";
    EXPECT_TRUE(std::equal(file.begin() + header, file.end(), z20::Buf2nd.begin())) << "staged in Buf2nd";
    cursor += c.stored;
  }
}

TEST_F(Loader, FillsTheBoxAndSizeTablesOfTheFacingAndActionNamed) {
  Bytes file = fixture::make_act({dot(1), dot(2), dot(3), dot(4), dot(5)});
  // Gives the 20 entries of 16 bytes a changing pattern, so that a swapped field or a wrong frame
  // shows.
  for (std::size_t i = 16; i < 336; ++i) file[i] = static_cast<std::uint8_t>(i * 7 + 3);
  // Words 0 to 4 keep the true block sizes and word 63 the number of the last frame; the unused
  // words between get distinct values, to prove that all 64 are copied.
  for (std::size_t w = 5; w < 63; ++w) put16(file, 336 + 2 * w, static_cast<std::uint16_t>(60000 + w));
  ASSERT_EQ(get16(file, 336 + 126), 4);
  load('A', 1, 7, file);

  const z20::player_type& r = z20::A[1];
  for (std::size_t f = 0; f < 20; ++f) {
    SCOPED_TRACE("frame " + std::to_string(f));
    const z20::Atack& a = r.atk[7][f];
    // Lists the fields in file order, so that field i must equal byte i of the frame's entry.
    const std::uint8_t fields[16] = {a.atck, a.dfns, a.xa, a.ya, a.x1, a.y1, a.x2, a.y2,
                                     a.x3,   a.y3,   a.x4, a.y4, a.x5, a.y5, a.x6, a.y6};
    for (std::size_t i = 0; i < 16; ++i) EXPECT_EQ(fields[i], file[16 + 16 * f + i]) << "field " << i;
  }
  for (std::size_t w = 0; w < 64; ++w) EXPECT_EQ(r.size[7][w], get16(file, 336 + 2 * w)) << "size word " << w;
  EXPECT_EQ(r.Fcnt[7], 5) << "size word 63 of 4 gives five frames";

  // Nothing but action 7 of facing 1 was touched.
  EXPECT_EQ(r.Fcnt[6], 0);
  EXPECT_EQ(r.size[8][0], 0);
  EXPECT_EQ(z20::A[0].Fcnt[7], 0);
  EXPECT_EQ(z20::B[1].Fcnt[7], 0);
  EXPECT_EQ(r.Rcnt + r.Rpt + r.No + r.Frm + r.uk, 0) << "the animation state stays";
  EXPECT_EQ(r.ptr, 0u);
}

TEST_F(Loader, TheSameFileForBothFightersIsStoredTwice) {
  const Bytes file = with_data_length(fixture::make_act({dot(3, 2, {{1, 2}}), dot(4)}), 500);
  load('A', 0, 3, file);
  load('B', 0, 3, file);
  const z20::player_type& a = z20::A[0];
  const z20::player_type& b = z20::B[0];
  EXPECT_EQ(a.idx[3].lct, 400000u);
  // 500 bytes are stored as 496 + 16 = 512, which is where B's copy starts.
  EXPECT_EQ(b.idx[3].lct, 400000u + 512u);
  EXPECT_EQ(a.idx[3].siz, b.idx[3].siz);
  EXPECT_EQ(a.size[3], b.size[3]);
  EXPECT_EQ(a.Fcnt[3], b.Fcnt[3]);
  EXPECT_TRUE(std::equal(a.atk[3].begin(), a.atk[3].end(), b.atk[3].begin(), [](const auto& x, const auto& y) {
    return std::equal(&x.atck, &x.atck + 16, &y.atck);
  }));
  const std::vector<std::uint8_t> data = frame_data(file);
  const std::vector<std::uint8_t> first = stored(a.idx[3].lct, 500);
  const std::vector<std::uint8_t> second = stored(b.idx[3].lct, 500);
  EXPECT_EQ(first, data);
  EXPECT_EQ(second, data);
  EXPECT_TRUE(std::equal(data.begin(), data.end(), z20::Buf2nd.begin())) << "A stages through Buf2nd";
  EXPECT_TRUE(std::equal(data.begin(), data.end(), z20::Buf3rd.begin())) << "B stages through Buf3rd";
}

// Captures the console's terminal copy of the current test.
std::string terminal;
// The callback stays installed and appends to a variable that outlives the test, so this is called
// again before each run to start from empty text.
void capture_terminal() {
  terminal.clear();
  pc::set_terminal([](const std::string& text, bool) { terminal += text; });
}

TEST_F(Loader, LoadActionLoadsTheFilesForEachFighterAndFacingInOrder) {
  const std::vector<std::string>& names = fixture::act_names();  // a0 .. a01, then b0 .. b01
  // File i has its own length, 80 + 16 * i, and its own sprite byte, i + 1. A load that took the
  // wrong file would fail on both the stored size and the sprite.
  for (std::size_t i = 0; i < names.size(); ++i)
    scratch().write(names[i], with_data_length(still_act(static_cast<std::uint8_t>(i + 1)), 80 + 16 * i));
  capture_terminal();
  z20::load_action();
  EXPECT_EQ(terminal, "....");

  std::uint32_t cursor = 400000;
  for (const char fighter : {'A', 'B'}) {
    for (std::uint8_t dir = 0; dir < 2; ++dir) {
      const z20::player_type& r = (fighter == 'A' ? z20::A : z20::B)[dir];
      for (std::uint8_t No = 0; No < 12; ++No) {
        // The file depends on facing and action, not on the fighter, so each of the 24 files is
        // loaded twice.
        const std::size_t file = 12u * dir + No;
        SCOPED_TRACE(std::string(1, fighter) + " facing " + std::to_string(dir) + " action " + std::to_string(No) +
                     " from " + names[file]);
        // The lengths are exact multiples of 16, so each grows by a full 16: file 0 from 80 to 96,
        // file 23 from 448 to 464.
        const auto rounded = static_cast<std::uint16_t>(96 + 16 * file);
        EXPECT_EQ(r.idx[No].lct, cursor);
        EXPECT_EQ(r.idx[No].siz, rounded);
        EXPECT_EQ(r.Fcnt[No], 1);
        // Byte 71 of a block is its first sprite byte.
        EXPECT_EQ(stored(cursor, rounded)[71], file + 1) << "the sprite of the file named";
        cursor += rounded;
      }
    }
  }
  EXPECT_EQ(z20::xms_ptr, cursor);
  // Each buffer keeps the last file staged through it, number 24 in the list.
  EXPECT_EQ(z20::Buf2nd[71], 24) << "A's buffer holds b01.act";
  EXPECT_EQ(z20::Buf3rd[71], 24) << "B's buffer holds b01.act";
}

// ---- refused files -------------------------------------------------------------

const char* program_file = nullptr;
// Does nothing; it only has to differ from the handlers saved before the run, so that a vector
// left in place is noticed.
void hook() {}

// The start-up's state when the actions load: graphics mode, both hooks in.
void load_in_game() {
  // Leaves text mode first, so that finding mode 3 after the run proves that the exit restored it.
  z20::init_256();
  pc::setvect(9, hook);
  pc::setvect(0x1C, hook);
  z20::actA2xms(program_file, 3, 0);
}

// In text mode, so that the terminal shows the console's text as typed.
void load_all_hooked() {
  pc::setvect(9, hook);
  pc::setvect(0x1C, hook);
  z20::load_action();
}

// A block is 71 bytes, the sprite and any extra. A 1x1 dot takes 72, so a block of 20011 needs
// 19939 extra bytes. The length asked for must not be below 71 plus the sprite, since the unsigned
// subtraction would wrap.
Frame padded(Frame f, std::size_t block_length) {
  f.extra = block_length - (71 + std::size_t{f.w} * f.h);
  return f;
}

// The reason is the start of the message and not all of it, which is why the test below matches it
// as a prefix.
struct Refusal {
  const char* name;
  Bytes file;
  std::string reason;
};

std::vector<Refusal> refusals() {
  std::vector<Refusal> r;
  r.push_back({"header cut short", Bytes(463, 0), "file of 463 bytes is shorter than its 464-byte header"});
  r.push_back({"no frame data", fixture::make_act({}), "frame 0: block of 0 bytes ends before its sprite's size"});
  r.push_back({"21 frames", fixture::make_act(std::vector<Frame>(21, dot(1))), "21 frames, more than the 20"});
  // 64000 bytes would be stored as 64016; 63999 is the longest length whose rounded size is still
  // 64000.
  r.push_back({"frame data of 64000", with_data_length(still_act(1), 64000),
               "frame data of 64000 bytes is longer than 63999"});
  {
    Frame big = dot(1);
    big.w = big.h = 4;
    big.pixels.assign(16, 2);
    Bytes file = fixture::make_act({dot(1), big});
    // The 4x4 sprite needs 71 + 16 = 87 bytes, so a size word of 86 is one too small.
    put16(file, 336 + 2, 86);
    r.push_back({"block shorter than its sprite", file, "frame 1: block of 86 bytes is shorter than its 4x4 sprite"});
  }
  r.push_back({"block over 20010", fixture::make_act({padded(dot(1), 20011)}),
               "frame 0: block of 20011 bytes is longer than 20010"});
  {
    Bytes file = still_act(1);
    // One dot makes 72 bytes of frame data, and the size word now claims 73.
    put16(file, 336, 73);
    r.push_back({"block past the frame data", file, "frame 0: block ends at byte 73, past the 72 bytes of frame data"});
  }
  // Each block and the frame data as a whole are within their own limits; only 63960 + 61 = 64021
  // breaks this one.
  r.push_back({"no room for the bytes read past the last block",
               fixture::make_act(std::vector<Frame>(4, padded(dot(1), 15990))),
               "frame blocks of 63960 bytes and the 61 read past the last one exceed 64000"});
  r.push_back({"repeat count 31", fixture::make_act({dot(1), dot(1, 31)}), "frame 1: repeat count 31 is more than 30"});
  return r;
}

TEST_F(Loader, RefusesEachFileBeyondALimitAndChangesNothing) {
  // Taken before any run, since the loads inside replace both vectors.
  const pc::isr keyboard = pc::getvect(9), tick = pc::getvect(0x1C);
  for (const Refusal& c : refusals()) {
    SCOPED_TRACE(c.name);
    const std::string why = z20::act_file_problem(c.file);
    // True only if the message begins with the expected reason.
    EXPECT_EQ(why.rfind(c.reason, 0), 0u) << why;

    scratch().write("a3.act", c.file);
    program_file = "a3.act";
    capture_terminal();
    EXPECT_EQ(pc::run(load_in_game), 255);
    EXPECT_NE(terminal.find("ACT file error !!! a3.act: " + c.reason), std::string::npos) << terminal;
    EXPECT_EQ(pc::getvect(9), keyboard) << "no keyboard hook outlives the program";
    EXPECT_EQ(pc::getvect(0x1C), tick) << "no tick hook outlives the program";
    EXPECT_EQ(pc::video().mode, 0x03) << "the terminal user gets the text screen back";

    // Facing 0 and action 3 are the ones load_in_game names. The state is not reset between cases,
    // so a refusal that left a trace would also fail the cases after it.
    const z20::player_type& r = z20::A[0];
    EXPECT_EQ(r.Fcnt[3], 0);
    EXPECT_EQ(r.idx[3].siz, 0);
    EXPECT_TRUE(std::all_of(r.size[3].begin(), r.size[3].end(), [](std::uint16_t w) { return w == 0; }));
    EXPECT_EQ(r.atk[3][0].atck + r.atk[3][0].x1, 0);
    EXPECT_EQ(z20::xms_ptr, 400000u);
    // A buffer still all zero shows that the file was refused before anything was staged.
    EXPECT_TRUE(std::all_of(z20::Buf2nd.begin(), z20::Buf2nd.end(), [](std::uint8_t b) { return b == 0; }));
  }
}

// A file of 2 GB or more: its length does not fit the run-time library's
// 32-bit answer, and the refusal says so rather than a wrong length. The
// file is sparse: it takes no room on the disk.
TEST_F(Loader, AFileOfTwoGigabytesOrMoreIsRefusedOnItsLength) {
  // 2147483648 is one more than a signed 32-bit number can hold, and 3221225472 lies well beyond
  // it.
  for (const std::uintmax_t length : {std::uintmax_t{1} << 31, std::uintmax_t{3} << 30}) {
    SCOPED_TRACE(length);
    const std::filesystem::path path = scratch().path() / "a3.act";
    scratch().write("a3.act", {});
    std::error_code ec;
    std::filesystem::resize_file(path, length, ec);
    // Some file systems cannot make such a file; that says nothing about the loader, so the test
    // is skipped.
    if (ec) GTEST_SKIP() << "no sparse file here: " << ec.message();
    program_file = "a3.act";
    capture_terminal();
    EXPECT_EQ(pc::run(load_in_game), 255);
    EXPECT_NE(terminal.find("ACT file error !!! a3.act: frame data of 2 GB or more is longer than 63999"),
              std::string::npos)
        << terminal;
    std::filesystem::remove(path);
  }
}

// Outside the graphics mode the console's text reaches the terminal as it is typed.
void load_in_text_mode() { z20::actB2xms(program_file, 0, 1); }

TEST_F(Loader, AMissingFileEndsTheProgramWithStatus255) {
  const pc::isr keyboard = pc::getvect(9), tick = pc::getvect(0x1C);
  program_file = "nothere.act";
  capture_terminal();
  EXPECT_EQ(pc::run(load_in_game), 255);
  EXPECT_NE(terminal.find("ACT file error !!! nothere.act: cannot be opened"), std::string::npos) << terminal;
  EXPECT_EQ(pc::getvect(9), keyboard);
  EXPECT_EQ(pc::getvect(0x1C), tick);
  EXPECT_EQ(z20::xms_ptr, 400000u);

  capture_terminal();
  // Text mode allows an exact comparison, with the leading space and the line end; the graphics
  // mode run above only searches for the message.
  EXPECT_EQ(pc::run(load_in_text_mode), 255);
  EXPECT_EQ(terminal, " ACT file error !!! nothere.act: cannot be opened\n");
}

TEST_F(Loader, AMissingA41StopsRightAfterTheFirstDot) {
  // Every other file is present and valid, so the only thing that can stop the loading is a41.act.
  for (const std::string& name : fixture::act_names())
    if (name != "a41.act") scratch().write(name, still_act(1));
  capture_terminal();
  EXPECT_EQ(pc::run(load_all_hooked), 255);
  EXPECT_EQ(terminal, ". ACT file error !!! a41.act: cannot be opened\n");
  EXPECT_EQ(z20::A[0].Fcnt[7], 1) << "a7.act was loaded";
  EXPECT_EQ(z20::A[0].Fcnt[8], 0);
  // The eight files loaded before it have 72 bytes of frame data each and take 80 in the store.
  EXPECT_EQ(z20::xms_ptr, 400000u + 8 * 80);
}

TEST_F(Loader, FilesAtTheLimitsLoad) {
  Frame sprite_fits = dot(1);
  sprite_fits.w = 3;
  sprite_fits.h = 5;
  sprite_fits.pixels.assign(15, 4);
  // With no pixels the block is exactly its 71 fixed bytes, the smallest that can pass.
  Frame empty_sprite = dot(1);
  empty_sprite.w = empty_sprite.h = 0;
  empty_sprite.pixels.clear();
  Bytes unplayed = fixture::make_act({dot(1)});
  // The file has one frame, so size word 5 belongs to none and even 65535 there must not count.
  put16(unplayed, 336 + 2 * 5, 65535);
  struct Case {
    const char* name;
    Bytes file;
    std::uint16_t frames;
  };
  // Three blocks of 20010 and one of 3909 make 63939; with the 61 bytes read past the last one
  // that is exactly 64000.
  const std::vector<Frame> full{padded(dot(1), 20010), padded(dot(1), 20010), padded(dot(1), 20010),
                                padded(dot(1), 63939 - 3 * 20010)};
  const Case cases[] = {
      {"20 frames", fixture::make_act(std::vector<Frame>(20, dot(1))), 20},
      {"repeat count 30", fixture::make_act({dot(1, 30)}), 1},
      {"block of 20010", fixture::make_act({padded(dot(1), 20010)}), 1},
      {"block of exactly 71 + 3x5", fixture::make_act({sprite_fits}), 1},
      {"sprite of 0x0", fixture::make_act({empty_sprite}), 1},
      {"blocks of 63939 and the 61 after them", fixture::make_act(full), 4},
      {"frame data of 63999", with_data_length(still_act(1), 63999), 1},
      {"size words past the last frame", unplayed, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(z20::act_file_problem(c.file), "");
    load('B', 1, 4, c.file);
    EXPECT_EQ(z20::B[1].Fcnt[4], c.frames);
    EXPECT_EQ(z20::B[1].idx[4].siz, ((c.file.size() - header) & 0xFFF0) + 16);
  }
}

}  // namespace
}  // namespace fighters_test
