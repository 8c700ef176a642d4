// Action files: the limits check, loading one file into a fighter's record
// and the store, and loading all 48.
#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "fighters/fighter.h"
#include "platform/pc.h"
#include "toolkit/xms.h"

namespace z20 {

namespace {

// Each accepted file ends up in two places: its box and size tables go into the fighter's record
// for one facing, and its frame blocks pass through the fighter's action buffer into extended
// memory. The record keeps the offset and length that start_action later uses to bring the blocks
// back. XMS_xp and xms_ptr must be set before the first load.
constexpr std::size_t box_table_offset = 16;
constexpr std::size_t size_table_offset = 336;
constexpr std::size_t last_frame_word = 63;
constexpr std::size_t block_header_bytes = 61;   // repeat count and 30 movement pairs
constexpr std::size_t sprite_header_bytes = 10;
constexpr std::size_t action_buffer_bytes = screen_bytes;

// Low byte first. The index is unchecked, so callers make sure the header is complete before
// reading.
std::uint16_t word_at(std::span<const std::uint8_t> b, std::size_t at) {
  return static_cast<std::uint16_t>(b[at] | (b[at + 1] << 8));
}

std::string frame_text(std::size_t f) { return "frame " + std::to_string(f) + ": "; }

[[noreturn]] void refuse(const char* f_act, const std::string& why) {
  pc::printf(" ACT file error !!! %s: %s\n", f_act, why.c_str());
  pc::exit(255);
}

}  // namespace

// Walks the blocks in file order, each starting where the previous one ended, and returns at the
// first limit broken.
std::string act_file_problem(std::span<const std::uint8_t> file) {
  if (file.size() < act_header_bytes)
    return "file of " + std::to_string(file.size()) + " bytes is shorter than its 464-byte header";
  // The word holds the last frame's index, so 0 means one frame. The unsigned sum turns 65535 into
  // 65536, which is refused, instead of wrapping to 0.
  const unsigned frames = word_at(file, size_table_offset + 2 * last_frame_word) + 1u;
  if (frames > max_frames)
    return std::to_string(frames) + " frames, more than the 20 an action holds";
  const std::span<const std::uint8_t> data = file.subspan(act_header_bytes);
  if (data.size() > max_frame_data_bytes)
    return "frame data of " + std::to_string(data.size()) + " bytes is longer than 63999";
  std::size_t start = 0;
  for (std::size_t f = 0; f < frames; ++f) {
    const std::size_t length = word_at(file, size_table_offset + 2 * f);
    if (length > max_block_bytes)
      return frame_text(f) + "block of " + std::to_string(length) + " bytes is longer than 20010";
    if (start + length > data.size())
      return frame_text(f) + "block ends at byte " + std::to_string(start + length) + ", past the " +
             std::to_string(data.size()) + " bytes of frame data";
    // Bytes 61 and 62 hold the sprite's width and height, so a block needs at least 63 bytes
    // before they can be read.
    if (length < block_header_bytes + 2)
      return frame_text(f) + "block of " + std::to_string(length) + " bytes ends before its sprite's size";
    const std::span<const std::uint8_t> block = data.subspan(start, length);
    const unsigned w = block[block_header_bytes], h = block[block_header_bytes + 1];
    // A 40x50 sprite needs 61 + 10 + 2000 = 2071 bytes.
    if (length < block_header_bytes + sprite_header_bytes + std::size_t{w} * h)
      return frame_text(f) + "block of " + std::to_string(length) + " bytes is shorter than its " +
             std::to_string(w) + "x" + std::to_string(h) + " sprite";
    // With 30 ticks the last lowered counter is 29, whose pair is bytes 59 and 60, just before the
    // sprite.
    if (block[0] > max_repeat)
      return frame_text(f) + "repeat count " + std::to_string(block[0]) + " is more than 30";
    start += length;
  }
  // The tick's sprite copy reads up to 61 bytes past the end of a block.
  if (start + block_header_bytes > action_buffer_bytes)
    return "frame blocks of " + std::to_string(start) + " bytes and the 61 read past the last one exceed 64000";
  return {};
}

// Reads the whole file, checks it, and only then fills the record, the action
// buffer and the store: a refused file changes nothing.
void load_act(const Fighter& f, const char* f_act, std::int16_t No, std::uint8_t dir) {
  std::FILE* fp = pc::fopen(f_act, "rb");
  if (!fp) refuse(f_act, "cannot be opened");
  const std::int32_t file_length = pc::filelength(pc::fileno(fp));
  // A file longer than the format allows is refused before it is read.
  if (file_length > static_cast<std::int32_t>(act_header_bytes + max_frame_data_bytes)) {
    pc::fclose(fp);
    // The length is a long: a file of 2 GB or more gives its largest value.
    const std::string data = file_length == INT32_MAX ? "2 GB or more"
                                                      : std::to_string(file_length - act_header_bytes) + " bytes";
    refuse(f_act, "frame data of " + data + " is longer than 63999");
  }
  // A negative length becomes an empty file, which the header check then refuses.
  std::vector<std::uint8_t> file(static_cast<std::size_t>(file_length > 0 ? file_length : 0));
  // Shrinks to the bytes actually read, so a short read is judged by what arrived.
  file.resize(pc::fread(file.data(), 1, file.size(), fp));
  pc::fclose(fp);
  if (const std::string why = act_file_problem(file); !why.empty()) refuse(f_act, why);

  const std::uint16_t L = static_cast<std::uint16_t>(file.size() - act_header_bytes);
  player_type& r = f.records[dir];
  const auto n = static_cast<std::size_t>(No);
  for (std::size_t fr = 0; fr < max_frames; ++fr) {
    const std::uint8_t* e = &file[box_table_offset + 16 * fr];
    r.atk[n][fr] = Atack{e[0], e[1], e[2],  e[3],  e[4],  e[5],  e[6],  e[7],
                         e[8], e[9], e[10], e[11], e[12], e[13], e[14], e[15]};
  }
  for (std::size_t w = 0; w <= last_frame_word; ++w) r.size[n][w] = word_at(file, size_table_offset + 2 * w);
  std::copy(file.begin() + act_header_bytes, file.end(), f.buffer.begin());

  // Rounds up to a multiple of 16, adding a full 16 when L already is one: 100 and 96 both give
  // 112, and 63999 gives 64000, the whole buffer.
  const auto R = static_cast<std::uint16_t>((L & 0xFFF0) + 16);
  xms_move(R, 0, pc::far_ptr(f.buffer.data(), f.buffer.size()), static_cast<std::int16_t>(XMS_xp), xms_ptr);
  // Must be recorded before xms_ptr advances, since it is this action's start. Loading the same
  // action again takes new space and redirects the entry.
  r.idx[n].lct = xms_ptr;
  r.idx[n].siz = R;
  xms_ptr += R;
  // Turns the last index into the count that next_frame compares against: a stored 5 gives 6
  // frames.
  r.Fcnt[n] = static_cast<std::uint16_t>(r.size[n][last_frame_word] + 1);
}

void actA2xms(const char* f_act, std::int16_t No, std::uint8_t dir) { load_act(fighter_A(), f_act, No, dir); }
void actB2xms(const char* f_act, std::int16_t No, std::uint8_t dir) { load_act(fighter_B(), f_act, No, dir); }

// Both fighters load the same 24 files, each into its own records. The position in the list is the
// action number, so a41.act is action 8. Every load overwrites the fighter's action buffer, so
// set_A and set_B must fetch the wanted action before the tick plays it.
void load_action() {
  // Action files in the order of the action numbers, facing 0 then facing 1.
  static constexpr std::array<std::array<const char*, 12>, 2> names{{
      {"a0.act", "a1.act", "a2.act", "a3.act", "a4.act", "a5.act", "a6.act", "a7.act", "a41.act", "a42.act",
       "a00.act", "a01.act"},
      {"b0.act", "b1.act", "b2.act", "b3.act", "b4.act", "b5.act", "b6.act", "b7.act", "b41.act", "b42.act",
       "b00.act", "b01.act"},
  }};
  for (const Fighter& f : {fighter_A(), fighter_B()}) {
    for (std::uint8_t dir = 0; dir < 2; ++dir) {
      pc::printf(".");
      for (std::int16_t No = 0; No < 12; ++No) load_act(f, names[dir][static_cast<std::size_t>(No)], No, dir);
    }
  }
}

}  // namespace z20
