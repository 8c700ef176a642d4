/*
 * Turns an action held in memory into the byte layout of an action file, and builds its mirror
 * image. encode_act writes a header, a fixed table of box records, a table of block sizes and then
 * the frame blocks, so the sizes must agree with what the block loop emits. mirrored works on a
 * copy and yields an ordinary Action that can be encoded the same way.
 */
#include "assets/gen/actfile.h"

#include <algorithm>
#include <stdexcept>
#include <string>

namespace z20::assetgen {

namespace {

constexpr std::array<std::uint8_t, 16> header_text{'Z', '2', '0', ' ', 'a', 'c', 't', 'i',
                                                   'o', 'n', ' ', 's', 'e', 't', 0, 1};

// Has to match the block loop in encode_act byte for byte: 61 + 10 + w * h, so a 40x50 sprite
// gives 2071.
std::size_t block_bytes(const ActFrame& f) {
  return static_cast<std::size_t>(block_head_bytes + sprite_head_bytes + f.sprite.w * f.sprite.h);
}

int reflect(int w, int x) { return w - 1 - x; }

// The edges swap roles so that x1 stays the left one: with w = 40, edges 5 and 30 become 9 and 34.
Box reflect_box(int w, const Box& b) { return Box{reflect(w, b.x2), b.y1, reflect(w, b.x1), b.y2}; }

}  // namespace

std::size_t frame_data_bytes(const Action& action) {
  std::size_t n = 0;
  for (const ActFrame& f : action.frames) n += block_bytes(f);
  return n;
}

Bytes encode_act(const Action& action) {
  const std::size_t frames = action.frames.size();
  if (frames == 0 || frames > max_frames_per_action)
    throw std::invalid_argument("an action has 1 to 20 frames, not " + std::to_string(frames));
  Bytes out;
  for (std::uint8_t c : header_text) put_u8(out, c);
  for (std::size_t i = 0; i < max_frames_per_action; ++i) {
    // Unused slots still take 16 bytes, which keeps the size words at offset 336 whatever the
    // frame count.
    if (i >= frames) {
      put_zeros(out, 16);
      continue;
    }
    const ActFrame& f = action.frames[i];
    put_u8(out, f.attack ? 1 : 0);
    put_u8(out, 0);  // dfns
    put_u8(out, f.attack ? static_cast<unsigned>(f.xa) : 0);
    put_u8(out, f.attack ? static_cast<unsigned>(f.ya) : 0);
    for (int v : {f.body.x1, f.body.y1, f.body.x2, f.body.y2}) put_s8(out, v);
    put_zeros(out, 4);  // x3, y3, x4, y4
    for (int v : {f.legs.x1, f.legs.y1, f.legs.x2, f.legs.y2}) put_s8(out, v);
  }
  for (std::size_t i = 0; i < 63; ++i) put_u16(out, i < frames ? static_cast<unsigned>(block_bytes(action.frames[i])) : 0);
  // The 64th word holds the last frame's index, not a size.
  put_u16(out, static_cast<unsigned>(frames - 1));
  for (const ActFrame& f : action.frames) {
    if (f.sprite.w < 1 || f.sprite.w > 255 || f.sprite.h < 1 || f.sprite.h > 255 ||
        f.sprite.pixels.size() != static_cast<std::size_t>(f.sprite.w * f.sprite.h))
      throw std::invalid_argument("a sprite of " + std::to_string(f.sprite.w) + "x" + std::to_string(f.sprite.h));
    put_u8(out, static_cast<unsigned>(f.repeat));
    for (const Step& s : f.steps) {
      put_s8(out, s.dx);
      put_s8(out, s.dy);
    }
    put_u8(out, static_cast<unsigned>(f.sprite.w));
    put_u8(out, static_cast<unsigned>(f.sprite.h));
    put_zeros(out, 8);
    for (std::uint8_t p : f.sprite.pixels) put_u8(out, p);
  }
  return out;
}

Action mirrored(const Action& action) {
  Action out = action;
  for (std::size_t i = 0; i < out.frames.size(); ++i) {
    ActFrame& f = out.frames[i];
    const int w = f.sprite.w;
    for (int y = 0; y < f.sprite.h; ++y) {
      const auto row = f.sprite.pixels.begin() + y * w;
      std::reverse(row, row + w);
    }
    // Negation comes before the width correction below: widths 40 then 46 take a further 6 off the
    // second frame's first step.
    for (Step& s : f.steps) s.dx = -s.dx;
    // The mirror image's left edge moves with the facing-0 sprite's right edge.
    if (i > 0) f.steps[0].dx -= w - action.frames[i - 1].sprite.w;
    if (f.attack) f.xa = reflect(w, f.xa);
    f.body = reflect_box(w, f.body);
    f.legs = reflect_box(w, f.legs);
  }
  return out;
}

}  // namespace z20::assetgen
