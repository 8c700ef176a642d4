// Action files as the game reads them, made from frames in memory: the
// encoder and the mirror that turns a facing-0 action into its facing-1 twin.
#pragma once

#include <array>
#include <cstdint>
#include <utility>
#include <vector>

#include "assets/gen/bytes.h"

namespace z20::assetgen {

constexpr int pairs_per_frame = 30;
constexpr int max_frames_per_action = 20;
constexpr int max_block_bytes = 20010;
constexpr int action_buffer_bytes = 64000;
constexpr int block_head_bytes = 61;   // repeat count and the movement pairs
constexpr int sprite_head_bytes = 10;  // width, height and eight carried bytes

// A sprite: w * h palette indexes, row by row, 0 transparent.
struct Sprite {
  int w = 0, h = 0;
  std::vector<std::uint8_t> pixels;

  std::uint8_t at(int x, int y) const { return pixels[static_cast<std::size_t>(y * w + x)]; }
};

// A body box as the file stores it: edges as signed offsets from the
// fighter's position; a point strictly between the edges is inside.
struct Box {
  int x1 = 0, y1 = 0, x2 = 0, y2 = 0;
  bool operator==(const Box&) const = default;
};

struct Step {
  int dx = 0, dy = 0;
  bool operator==(const Step&) const = default;
};

struct ActFrame {
  int repeat = 1;
  std::array<Step, pairs_per_frame> steps{};  // step k moves the frame's (k+1)-th tick
  Sprite sprite;
  bool attack = false;
  int xa = 0, ya = 0;  // attack point from the sprite's top-left (attack frames only)
  Box body;            // head and torso
  Box legs;
  int window_at = 0;   // the sprite's column at the fighter's window's left edge (not in the file)
};

struct Action {
  std::vector<ActFrame> frames;
};

// The bytes of the file: 16-byte header, 20 box records, 64 size words, blocks.
Bytes encode_act(const Action& action);

// The same action for the other facing: sprites flipped left to right, x
// steps negated, the attack point and the boxes reflected about the sprite.
// A frame wider or narrower than the one before it moves by the difference as
// it begins, so that the mirror image stays where the facing-0 figure stays.
Action mirrored(const Action& action);

// Bytes of all frame blocks together.
std::size_t frame_data_bytes(const Action& action);

}  // namespace z20::assetgen
