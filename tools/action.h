// Action files as a model that a tool can read, change and write back.
//
// decode() takes any file of at least 464 bytes apart and encode() puts it
// back together byte for byte, including what the game never reads: the
// 16-byte header, box records after the last frame, size words between the
// last frame's and word 63, bytes after a frame's sprite record, and bytes
// after the last frame block. A block too short for the sprite record it
// announces is kept whole as a raw block.
//
// Making a new action is filling frames and calling encode():
//
//   z20::tools::ActionFile act;
//   z20::tools::Frame f;
//   f.repeat = 2;
//   f.moves[0] = {3, 0};
//   f.box.x1 = 10; ...                      // see set_box() and box_edges()
//   f.sprite = {w, h, {}, pixels};          // w * h palette indexes, 0 transparent
//   act.frames.push_back(f);
//   z20::tools::Bytes file = z20::tools::encode(act);
//   std::string why = z20::act_file_problem(file);   // empty: the game loads it
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "fighters/act.h"
#include "tools/error.h"

namespace z20::tools {

// Layout of an action file.
constexpr std::size_t act_header_text_bytes = 16;   // the header, never interpreted
constexpr std::size_t box_table_offset = 16;         // 20 box records of 16 bytes
constexpr std::size_t box_record_bytes = 16;
constexpr std::size_t box_records = 20;
constexpr std::size_t size_table_offset = 336;       // 64 little-endian words
constexpr std::size_t length_words = 63;             // words 0..62: block lengths
constexpr std::size_t last_frame_word = 63;          // word 63: index of the last frame
constexpr std::size_t frame_data_offset = 464;
static_assert(box_table_offset + box_records * box_record_bytes == size_table_offset);
static_assert(size_table_offset + 2 * (length_words + 1) == frame_data_offset);
static_assert(frame_data_offset == z20::act_header_bytes);

// Layout of a frame block.
constexpr std::size_t move_pairs = 30;
constexpr std::size_t sprite_offset = 1 + 2 * move_pairs;  // 61
constexpr std::size_t sprite_header_bytes = 10;            // width, height, 8 carried bytes
constexpr std::size_t carried_bytes = 8;

struct Move {
  std::int8_t dx = 0, dy = 0;
  friend bool operator==(const Move&, const Move&) = default;
};

// A sprite record: palette indexes row by row, 0 transparent.
struct Sprite {
  std::uint8_t width = 0, height = 0;
  std::array<std::uint8_t, carried_bytes> carried{};  // bytes 2..9, carried along unread
  Bytes pixels;                                       // width * height bytes
  friend bool operator==(const Sprite&, const Sprite&) = default;
};

struct Frame {
  std::uint8_t repeat = 1;               // ticks the frame is shown (0 shows it once)
  std::array<Move, move_pairs> moves{};  // the step of each tick of the frame
  Atack box{};                           // its box-table record; frames from 20 on have none
  Sprite sprite;
  Bytes padding;                         // block bytes after the sprite record
  std::optional<Bytes> raw;              // set: the whole block as it stands (repeat, moves,
                                         // sprite and padding are then not used)
  friend bool operator==(const Frame&, const Frame&);
};

struct ActionFile {
  std::array<std::uint8_t, act_header_text_bytes> header{};
  std::vector<Frame> frames;              // at most 63: the size table has 63 length words
  std::vector<Atack> spare_boxes;         // box records after the last frame's, in order (the rest zero)
  std::vector<std::uint16_t> spare_sizes; // size words after the last frame's, in order (the rest zero)
  std::optional<std::uint16_t> last_frame;// word 63 when it does not name the last of `frames`
  Bytes trailing;                         // bytes after the last frame block
  friend bool operator==(const ActionFile&, const ActionFile&);
};

// A new action's header: "z20 action file" and a zero byte.
std::array<std::uint8_t, act_header_text_bytes> default_header();

// Takes the file's bytes apart; a ToolError (text without a file name) when
// the file is shorter than 464 bytes.
ActionFile decode(std::span<const std::uint8_t> file);
// The file's bytes; a ToolError when the model cannot be written (more than
// 63 frames, a sprite whose pixels are not width * height, a block over 65535
// bytes, too many spare records or words).
Bytes encode(const ActionFile& act);

// Length of the frame's block in the file.
std::size_t block_length(const Frame& frame);
// The movement that a frame applies over its ticks: pairs 0 .. max(repeat, 1) - 1
// (pairs past the 30 the block holds are not counted).
struct Motion {
  int dx = 0, dy = 0;
  friend bool operator==(const Motion&, const Motion&) = default;
};
Motion frame_motion(const Frame& frame);

// How mirrored() lines up frames of different widths. By default each frame
// is reflected about itself, which keeps the body in place only when all
// frames are equally wide.
struct MirrorLayout {
  // Every sprite first widened to this width with transparent columns on its
  // right and reflected within it, so that all frames keep one axis.
  std::optional<int> canvas_width;
  // Frames keep their widths; the first step of every frame after frame 0
  // also moves by the width it loses (w[f-1] - w[f]), so that what stands
  // still in the action stands still in its mirror image. Frame 0 cannot be
  // made up for: the action starts from whatever was showing.
  bool by_steps = false;
};

// The action for the other facing: every sprite flipped left to right, every
// dx negated, and the body boxes and the attack point of attack frames
// reflected about the sprite (x becomes width - 1 - x; a box's left and right
// edges trade places). All-zero boxes stay zero; what the game does not read
// is kept. Mirrored twice without a canvas, the action comes back as it was. A
// ToolError for a raw block, a sprite wider than the canvas, or a value that
// leaves its range.
ActionFile mirrored(const ActionFile& act, const MirrorLayout& layout = {});

// Body boxes as signed edges (left, top, right, bottom), the attack point unsigned.
struct Edges {
  int left = 0, top = 0, right = 0, bottom = 0;
  friend bool operator==(const Edges&, const Edges&) = default;
};
Edges box_edges(const Atack& a, int which);        // which: 1 (x1..y2) or 2 (x5..y6)
void set_box(Atack& a, int which, const Edges& e); // edges -128..127
bool is_attack(const Atack& a);                    // atck is exactly 1

// The 16 bytes of a record, and back.
std::array<std::uint8_t, box_record_bytes> atack_bytes(const Atack& a);
Atack atack_from(std::span<const std::uint8_t, box_record_bytes> b);
bool same_atack(const Atack& a, const Atack& b);

}  // namespace z20::tools
