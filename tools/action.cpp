// Taking action files apart and putting them back together, byte for byte.
#include "tools/action.h"

#include <algorithm>
#include <cstdlib>

namespace z20::tools {

namespace {

// Splits an action file into a model and writes the model back to the same bytes. decode() follows
// the size table to cut the frame data into blocks and gives each to parse_block(); encode() goes
// the other way through append_block() and fills in the size words as the blocks are written.
// Bytes that do not fit the model are kept in raw, spare, padding or trailing fields, so they
// survive the round trip. mirrored() changes a copy of the model, and the record helpers convert
// between bytes, signed edges and Atack.
std::uint16_t word_at(std::span<const std::uint8_t> b, std::size_t at) {
  return static_cast<std::uint16_t>(b[at] | (b[at + 1] << 8));
}

void put_word(Bytes& b, std::size_t at, std::uint16_t v) {
  b[at] = static_cast<std::uint8_t>(v);
  b[at + 1] = static_cast<std::uint8_t>(v >> 8);
}

bool zero_record(const Atack& a) { return same_atack(a, Atack{}); }

// A block laid out as repeat count, movement pairs and a sprite record that
// fits inside it; any other block stays raw.
Frame parse_block(std::span<const std::uint8_t> block) {
  Frame f;
  // The sprite's width and height can be read only when the block has at least 61 + 10 = 71 bytes.
  if (block.size() < sprite_offset + sprite_header_bytes) {
    f.raw = Bytes(block.begin(), block.end());
    return f;
  }
  const std::uint8_t w = block[sprite_offset], h = block[sprite_offset + 1];
  const std::size_t pixels_at = sprite_offset + sprite_header_bytes;
  // A 4x2 sprite ends at 71 + 8 = 79: a block of 78 bytes stays raw, and one of 80 leaves one byte
  // of padding.
  const std::size_t pixels_end = pixels_at + std::size_t{w} * h;
  if (block.size() < pixels_end) {
    f.raw = Bytes(block.begin(), block.end());
    return f;
  }
  f.repeat = block[0];
  // Pair k lies at bytes 1 + 2k and 2 + 2k, so the last one, pair 29, fills bytes 59 and 60, right
  // before the sprite record at 61.
  for (std::size_t k = 0; k < move_pairs; ++k)
    f.moves[k] = {static_cast<std::int8_t>(block[1 + 2 * k]), static_cast<std::int8_t>(block[2 + 2 * k])};
  f.sprite.width = w;
  f.sprite.height = h;
  std::copy_n(block.begin() + sprite_offset + 2, carried_bytes, f.sprite.carried.begin());
  f.sprite.pixels.assign(block.begin() + static_cast<std::ptrdiff_t>(pixels_at),
                         block.begin() + static_cast<std::ptrdiff_t>(pixels_end));
  f.padding.assign(block.begin() + static_cast<std::ptrdiff_t>(pixels_end), block.end());
  return f;
}

void append_block(Bytes& out, const Frame& f, std::size_t index) {
  // A raw block overrides the other fields, which parse_block() leaves at their defaults when it
  // sets raw.
  if (f.raw) {
    out.insert(out.end(), f.raw->begin(), f.raw->end());
    return;
  }
  const Sprite& s = f.sprite;
  // parse_block() cannot produce a mismatch, but a frame filled by hand can. Written out, it would
  // make the next decode() take pixels for padding, or padding for pixels.
  if (s.pixels.size() != std::size_t{s.width} * s.height)
    throw ToolError("frame " + std::to_string(index) + ": sprite of " + std::to_string(s.width) + "x" +
                    std::to_string(s.height) + " has " + std::to_string(s.pixels.size()) + " pixels, not " +
                    std::to_string(std::size_t{s.width} * s.height));
  out.push_back(f.repeat);
  for (const Move& m : f.moves) {
    out.push_back(static_cast<std::uint8_t>(m.dx));
    out.push_back(static_cast<std::uint8_t>(m.dy));
  }
  out.push_back(s.width);
  out.push_back(s.height);
  out.insert(out.end(), s.carried.begin(), s.carried.end());
  out.insert(out.end(), s.pixels.begin(), s.pixels.end());
  out.insert(out.end(), f.padding.begin(), f.padding.end());
}

// Widens the sprite to `width` with transparent columns on its right.
void widen(Sprite& sp, int width, const std::string& name) {
  if (width < sp.width || width > 255)
    throw ToolError(name + "the sprite is " + std::to_string(sp.width) + " wide, wider than the canvas of " +
                    std::to_string(width));
  const std::size_t wide = static_cast<std::size_t>(width);
  // Index 0 is transparent, so the new columns are finished once the buffer is zeroed, and only
  // the old pixels are copied.
  Bytes pixels(wide * sp.height, 0);
  for (std::size_t y = 0; y < sp.height; ++y)
    std::copy_n(sp.pixels.begin() + static_cast<std::ptrdiff_t>(y * sp.width), sp.width,
                pixels.begin() + static_cast<std::ptrdiff_t>(y * wide));
  // The width changes last, because the copy above still needs the old one as the row length of
  // the source.
  sp.pixels = std::move(pixels);
  sp.width = static_cast<std::uint8_t>(wide);
}

// Negates every dx of frame f; its first step also moves by -shift, `shift`
// being the width the sprite has gained over frame f - 1's.
void mirror_moves(Frame& fr, std::size_t f, int shift, const std::string& name) {
  // Goes over all 30 pairs, including those the repeat count does not reach, so that a second
  // mirroring restores them too.
  for (std::size_t k = 0; k < move_pairs; ++k) {
    Move& m = fr.moves[k];
    const int first = k == 0 ? shift : 0;
    // For a sprite 40 wide after one 36 wide, shift is 4 and a first dx of 3 becomes -7. Mirrored
    // again, -7 becomes 7 - 4 = 3.
    const int dx = -m.dx - first;
    if (dx < -128 || dx > 127) {
      if (first == 0) throw ToolError(name + "dx -128 has no mirror in a signed byte");
      throw ToolError(name + "dx " + std::to_string(m.dx) + " of the first step mirrors to " + std::to_string(dx) +
                      " (the sprite is " + std::to_string(std::abs(first)) + (first > 0 ? " wider" : " narrower") +
                      " than frame " + std::to_string(f - 1) + "'s), outside -128..127");
    }
    m.dx = static_cast<std::int8_t>(dx);
  }
}

}  // namespace

// The box goes through same_atack(), which compares the record's 16 bytes.
bool operator==(const Frame& a, const Frame& b) {
  return a.repeat == b.repeat && a.moves == b.moves && same_atack(a.box, b.box) && a.sprite == b.sprite &&
         a.padding == b.padding && a.raw == b.raw;
}

bool operator==(const ActionFile& a, const ActionFile& b) {
  return a.header == b.header && a.frames == b.frames &&
         std::equal(a.spare_boxes.begin(), a.spare_boxes.end(), b.spare_boxes.begin(), b.spare_boxes.end(),
                    same_atack) &&
         a.spare_sizes == b.spare_sizes && a.last_frame == b.last_frame && a.trailing == b.trailing;
}

// The text has 15 characters, so the sixteenth byte keeps its zero.
std::array<std::uint8_t, act_header_text_bytes> default_header() {
  std::array<std::uint8_t, act_header_text_bytes> h{};
  const std::string text = "z20 action file";
  std::copy(text.begin(), text.end(), h.begin());
  return h;
}

ActionFile decode(std::span<const std::uint8_t> file) {
  // Past this check the header, the 20 box records and the 64 size words can be read without
  // further bounds tests.
  if (file.size() < frame_data_offset)
    throw ToolError("file of " + std::to_string(file.size()) + " bytes is shorter than the " +
                    std::to_string(frame_data_offset) + " bytes of header and tables");
  ActionFile act;
  std::copy_n(file.begin(), act_header_text_bytes, act.header.begin());

  const std::uint16_t last = word_at(file, size_table_offset + 2 * last_frame_word);
  const std::size_t declared = std::size_t{last} + 1;
  const std::span<const std::uint8_t> data = file.subspan(frame_data_offset);
  std::size_t at = 0;
  // A block starts where the one before it ends, so the loop stops at the first length that runs
  // past the data. It also stops after 63 blocks, whatever word 63 declares.
  for (std::size_t f = 0; f < std::min(declared, length_words); ++f) {
    const std::size_t length = word_at(file, size_table_offset + 2 * f);
    if (at + length > data.size()) break;
    act.frames.push_back(parse_block(data.subspan(at, length)));
    at += length;
  }
  const std::size_t n = act.frames.size();
  // If word 63 is 9 and ten blocks were read, nothing is stored, since encode() gets 9 again from
  // n - 1. If only seven were whole, the 9 is kept here.
  if (n != declared) act.last_frame = last;

  // With 3 frames, records 0 to 2 go to the frames and 3 to 19 to the spares. Zero records at the
  // end are then dropped, as encode() fills that space with zeros; a zero record between others
  // stays to hold its place.
  for (std::size_t f = 0; f < box_records; ++f) {
    const Atack a = atack_from(file.subspan(box_table_offset + box_record_bytes * f).first<box_record_bytes>());
    if (f < n)
      act.frames[f].box = a;
    else
      act.spare_boxes.push_back(a);
  }
  while (!act.spare_boxes.empty() && zero_record(act.spare_boxes.back())) act.spare_boxes.pop_back();

  for (std::size_t f = n; f < length_words; ++f) act.spare_sizes.push_back(word_at(file, size_table_offset + 2 * f));
  while (!act.spare_sizes.empty() && act.spare_sizes.back() == 0) act.spare_sizes.pop_back();

  // When the loop above stopped early, the bytes of the block that did not fit land here as well.
  act.trailing.assign(data.begin() + static_cast<std::ptrdiff_t>(at), data.end());
  return act;
}

Bytes encode(const ActionFile& act) {
  const std::size_t n = act.frames.size();
  if (n > length_words)
    throw ToolError(std::to_string(n) + " frames, more than the 63 the size table can hold");
  // An empty model can be written only when last_frame supplies word 63, since n - 1 means nothing
  // with no frames.
  if (n == 0 && !act.last_frame) throw ToolError("no frames");
  // Frames from 20 on have no box record: 25 frames give a boxed count of 20 and leave no room for
  // spares.
  const std::size_t boxed = std::min(n, box_records);
  if (act.spare_boxes.size() > box_records - boxed)
    throw ToolError(std::to_string(act.spare_boxes.size()) + " spare box records, but only " +
                    std::to_string(box_records - boxed) + " records follow the last frame's");
  if (act.spare_sizes.size() > length_words - n)
    throw ToolError(std::to_string(act.spare_sizes.size()) + " spare size words, but only " +
                    std::to_string(length_words - n) + " words follow the last frame's");

  // The zero fill supplies the records and size words that decode() trimmed off.
  Bytes out(frame_data_offset, 0);
  std::copy(act.header.begin(), act.header.end(), out.begin());
  for (std::size_t f = 0; f < box_records; ++f) {
    Atack a{};
    if (f < boxed)
      a = act.frames[f].box;
    else if (f - boxed < act.spare_boxes.size())
      a = act.spare_boxes[f - boxed];
    const auto b = atack_bytes(a);
    std::copy(b.begin(), b.end(), out.begin() + static_cast<std::ptrdiff_t>(box_table_offset + box_record_bytes * f));
  }
  for (std::size_t f = 0; f < n; ++f) {
    const std::size_t before = out.size();
    append_block(out, act.frames[f], f);
    const std::size_t length = out.size() - before;
    if (length > 0xFFFF)
      throw ToolError("frame " + std::to_string(f) + ": block of " + std::to_string(length) +
                      " bytes does not fit its 16-bit size word");
    // The length is known only after the block is appended. The word is reached by index because
    // appending may have moved the buffer.
    put_word(out, size_table_offset + 2 * f, static_cast<std::uint16_t>(length));
  }
  for (std::size_t k = 0; k < act.spare_sizes.size(); ++k)
    put_word(out, size_table_offset + 2 * (n + k), act.spare_sizes[k]);
  put_word(out, size_table_offset + 2 * last_frame_word,
           act.last_frame ? *act.last_frame : static_cast<std::uint16_t>(n - 1));
  out.insert(out.end(), act.trailing.begin(), act.trailing.end());
  return out;
}

// Has to agree with what append_block() writes: 61 bytes of repeat and moves, 10 of sprite header,
// then pixels and padding.
std::size_t block_length(const Frame& frame) {
  if (frame.raw) return frame.raw->size();
  return sprite_offset + sprite_header_bytes + frame.sprite.pixels.size() + frame.padding.size();
}

Motion frame_motion(const Frame& frame) {
  if (frame.raw) {
    // The pairs the block holds, read as the tick reads them.
    const Bytes& b = *frame.raw;
    if (b.empty()) return {};
    const std::size_t ticks = std::max<std::size_t>(b[0], 1);
    int dx = 0, dy = 0;
    for (std::size_t k = 0; k < std::min(ticks, move_pairs); ++k) {
      // A pair counts only when both its bytes are present: a block of 4 bytes holds pair 0 but
      // just half of pair 1.
      if (2 + 2 * k < b.size()) {
        dx += static_cast<std::int8_t>(b[1 + 2 * k]);
        dy += static_cast<std::int8_t>(b[2 + 2 * k]);
      }
    }
    return {dx, dy};
  }
  // A repeat of 0 counts as one tick, and a repeat of 40 is cut to the 30 pairs held.
  const std::size_t ticks = std::min<std::size_t>(std::max<std::size_t>(frame.repeat, 1), move_pairs);
  int dx = 0, dy = 0;
  for (std::size_t k = 0; k < ticks; ++k) {
    dx += frame.moves[k].dx;
    dy += frame.moves[k].dy;
  }
  return {dx, dy};
}

ActionFile mirrored(const ActionFile& act, const MirrorLayout& layout) {
  // The work is done on a copy, so an error partway leaves the caller's action as it was.
  ActionFile out = act;
  for (std::size_t f = 0; f < out.frames.size(); ++f) {
    Frame& fr = out.frames[f];
    const std::string name = "frame " + std::to_string(f) + ": ";
    if (fr.raw) throw ToolError(name + "a raw block cannot be mirrored");
    Sprite& sp = fr.sprite;
    // Widening comes before the flip, so the transparent columns added on the right end up on the
    // left.
    if (layout.canvas_width && *layout.canvas_width != sp.width) widen(sp, *layout.canvas_width, name);
    for (std::size_t y = 0; y < sp.height; ++y) {
      const auto row = sp.pixels.begin() + static_cast<std::ptrdiff_t>(y * sp.width);
      std::reverse(row, row + sp.width);
    }
    const int w = sp.width;
    // Frames before this one are mirrored already: out.frames[f - 1] has its final width.
    const int shift = layout.by_steps && f > 0 ? w - out.frames[f - 1].sprite.width : 0;
    mirror_moves(fr, f, shift, name);
    if (f >= box_records) continue;
    // In a sprite 48 wide, x = 4 becomes 47 - 4 = 43. The result is checked against the range of
    // its byte, since a plain cast would wrap it.
    const auto reflect = [&](int x, int lo, int hi, const char* what) {
      const int r = w - 1 - x;
      if (r < lo || r > hi)
        throw ToolError(name + what + " " + std::to_string(x) + " mirrors to " + std::to_string(r) + ", outside " +
                        std::to_string(lo) + ".." + std::to_string(hi));
      return r;
    };
    for (const int which : {1, 2}) {
      const Edges e = box_edges(fr.box, which);
      // An all-zero box would otherwise turn into one at x = 47 in a sprite 48 wide.
      if (e == Edges{}) continue;
      // The new left edge comes from the old right one, which keeps left and right in order: 4..40
      // in width 48 becomes 7..43.
      set_box(fr.box, which, {reflect(e.right, -128, 127, "box edge"), e.top, reflect(e.left, -128, 127, "box edge"), e.bottom});
    }
    // Only attack frames have their point reflected; in others the byte is kept. The y value is
    // the same in both facings.
    if (is_attack(fr.box)) fr.box.xa = static_cast<std::uint8_t>(reflect(fr.box.xa, 0, 255, "attack point x"));
  }
  return out;
}

Edges box_edges(const Atack& a, int which) {
  const auto s = [](std::uint8_t v) { return int{static_cast<std::int8_t>(v)}; };
  if (which == 1) return {s(a.x1), s(a.y1), s(a.x2), s(a.y2)};
  return {s(a.x5), s(a.y5), s(a.x6), s(a.y6)};
}

void set_box(Atack& a, int which, const Edges& e) {
  // A value of -1 is stored as 0xFF, which box_edges() reads back as -1. The range is not checked
  // here, so callers must keep to -128..127.
  const auto u = [](int v) { return static_cast<std::uint8_t>(static_cast<std::int8_t>(v)); };
  if (which == 1) {
    a.x1 = u(e.left), a.y1 = u(e.top), a.x2 = u(e.right), a.y2 = u(e.bottom);
  } else {
    a.x5 = u(e.left), a.y5 = u(e.top), a.x6 = u(e.right), a.y6 = u(e.bottom);
  }
}

bool is_attack(const Atack& a) { return a.atck == 1; }

std::array<std::uint8_t, box_record_bytes> atack_bytes(const Atack& a) {
  return {a.atck, a.dfns, a.xa, a.ya, a.x1, a.y1, a.x2, a.y2, a.x3, a.y3, a.x4, a.y4, a.x5, a.y5, a.x6, a.y6};
}

// The order must match atack_bytes() field by field, or a record would change on its way through
// the model.
Atack atack_from(std::span<const std::uint8_t, box_record_bytes> b) {
  return {b[0], b[1], b[2], b[3], b[4], b[5], b[6], b[7], b[8], b[9], b[10], b[11], b[12], b[13], b[14], b[15]};
}

bool same_atack(const Atack& a, const Atack& b) { return atack_bytes(a) == atack_bytes(b); }

}  // namespace z20::tools
