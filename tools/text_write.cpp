// Writing the text form of action files.
#include <algorithm>
#include <cstdio>

#include "tools/action_text.h"
#include "tools/json.h"

namespace z20::tools {

namespace {

// Builds the JSON text of an action by appending strings, in the form that from_text reads.
// to_text writes the header and the frames, then whichever optional parts are present; write_frame
// first collects a frame's entries in a list so that commas go only between them. When FrameImages
// are given, a frame's pixels go to a PNG and the text holds its path, so the call also writes to
// disk.
constexpr std::size_t hex_line_digits = 64;
constexpr std::size_t pairs_a_line = 10;

std::string hex(std::span<const std::uint8_t> bytes) {
  static constexpr char digits[] = "0123456789abcdef";
  std::string s;
  for (const std::uint8_t b : bytes) {
    s += digits[b >> 4];
    s += digits[b & 15];
  }
  return s;
}

// A hex run: one string, or an array of lines when it is long.
std::string hex_blob(std::span<const std::uint8_t> bytes, const std::string& indent) {
  // A full line is 64 digits, or 32 bytes. The even number keeps each byte whole within its
  // string, which the reader demands. 40 bytes give one line of 64 digits and one of 16.
  const std::string h = hex(bytes);
  if (h.size() <= hex_line_digits) return "\"" + h + "\"";
  std::string s = "[\n";
  for (std::size_t at = 0; at < h.size(); at += hex_line_digits) {
    s += indent + "  \"" + h.substr(at, hex_line_digits) + "\"";
    s += at + hex_line_digits < h.size() ? ",\n" : "\n";
  }
  return s + indent + "]";
}

std::string header_text(std::span<const std::uint8_t> header) {
  std::string s = "\"";
  for (const std::uint8_t b : header) {
    if (b == '"' || b == '\\') {
      s += '\\';
      s += static_cast<char>(b);
    } else if (b >= 0x20 && b < 0x7F) {
      s += static_cast<char>(b);
    } else {
      char buf[8];
      std::snprintf(buf, sizeof buf, "\\u%04X", b);
      s += buf;
    }
  }
  return s + "\"";
}

std::string four(int a, int b, int c, int d) {
  return "[" + std::to_string(a) + ", " + std::to_string(b) + ", " + std::to_string(c) + ", " + std::to_string(d) +
         "]";
}

std::string edges_text(const Edges& e) { return four(e.left, e.top, e.right, e.bottom); }

std::string moves_text(const Frame& f, const std::string& indent) {
  std::size_t n = std::clamp<std::size_t>(f.repeat, 1, move_pairs);
  // Searches back from the last pair for a non-zero move beyond the repeat count, so that it is
  // not lost from the text. With a repeat of 4 and moves[6] the last one set, n becomes 7.
  for (std::size_t k = move_pairs; k > n; --k)
    if (f.moves[k - 1] != Move{}) {
      n = k;
      break;
    }
  std::string s = "[";
  for (std::size_t k = 0; k < n; ++k) {
    if (k > 0) s += (k % pairs_a_line == 0) ? ",\n" + indent + " " : ", ";
    s += "[" + std::to_string(f.moves[k].dx) + ", " + std::to_string(f.moves[k].dy) + "]";
  }
  return s + "]";
}

// Index 0 is written as "..", as wide as two hex digits, so columns line up and the reader's count
// of two characters a pixel holds. A height of 0 gives "[]".
std::string pixel_rows(const Sprite& sp, const std::string& indent) {
  static constexpr char digits[] = "0123456789abcdef";
  std::string s = "[";
  for (std::size_t y = 0; y < sp.height; ++y) {
    s += y == 0 ? "\n" : ",\n";
    s += indent + "  \"";
    for (std::size_t x = 0; x < sp.width; ++x) {
      const std::uint8_t p = sp.pixels[y * sp.width + x];
      if (p == 0) {
        s += "..";
      } else {
        s += digits[p >> 4];
        s += digits[p & 15];
      }
    }
    s += "\"";
  }
  return s + (sp.height ? "\n" + indent + "]" : "]");
}

bool any(std::span<const std::uint8_t> b) {
  return std::any_of(b.begin(), b.end(), [](std::uint8_t v) { return v != 0; });
}

// Writes the sprite as a picture; returns the path to put in the text.
std::string write_frame_image(const Sprite& sp, std::size_t index, const FrameImages& out) {
  std::filesystem::create_directories(out.dir);
  char name[32];
  // Pads the index to at least two digits: frame 7 gets the stem followed by "07.png".
  std::snprintf(name, sizeof name, "%02zu.png", index);
  const std::filesystem::path file = out.dir / (out.stem + name);
  Image img;
  img.kind = Image::Kind::paletted;
  img.width = sp.width;
  img.height = sp.height;
  img.pixels = sp.pixels;
  img.palette.assign(out.colours.begin(), out.colours.end());
  img.clear = 0;
  write_png(file, img);
  std::filesystem::path shown = file.lexically_relative(out.text_dir.empty() ? "." : out.text_dir);
  // lexically_relative gives an empty path when no relative form exists, for instance between an
  // absolute and a relative path; the file's own path is used then.
  if (shown.empty()) shown = file;
  return shown.generic_string();
}

void write_frame(std::string& s, const Frame& f, std::size_t index, const std::optional<FrameImages>& images) {
  const std::string in = "      ";
  std::vector<std::string> lines;
  if (!f.raw) {
    lines.push_back("\"repeat\": " + std::to_string(f.repeat));
    lines.push_back("\"moves\": " + moves_text(f, in + "         "));
  }
  // The reader refuses box keys from frame 20 on, so they must not be written there. Raw frames do
  // get them, as their box data is kept outside the raw block.
  if (index < box_records) {
    const Atack& a = f.box;
    lines.push_back("\"attack\": " + std::string(a.atck == 0 ? "false" : a.atck == 1 ? "true" : std::to_string(a.atck)));
    lines.push_back("\"point\": [" + std::to_string(a.xa) + ", " + std::to_string(a.ya) + "]");
    lines.push_back("\"box1\": " + edges_text(box_edges(a, 1)));
    lines.push_back("\"box2\": " + edges_text(box_edges(a, 2)));
    if (a.dfns) lines.push_back("\"dfns\": " + std::to_string(a.dfns));
    if (a.x3 || a.y3 || a.x4 || a.y4) lines.push_back("\"box3\": " + four(a.x3, a.y3, a.x4, a.y4));
  }
  if (f.raw) {
    lines.push_back("\"raw\": " + hex_blob(*f.raw, in));
  } else {
    const Sprite& sp = f.sprite;
    // A sprite without pixels stays in the text even when images are wanted, which preserves a
    // size such as 0 by 5. The test for "pixels" below is the exact opposite of this one, so the
    // two must change together.
    if (images && !sp.pixels.empty()) {
      lines.push_back("\"image\": " + json_quote(write_frame_image(sp, index, *images)));
    } else {
      lines.push_back("\"width\": " + std::to_string(sp.width));
      lines.push_back("\"height\": " + std::to_string(sp.height));
    }
    if (any(sp.carried)) lines.push_back("\"carried\": \"" + hex(sp.carried) + "\"");
    if (!images || sp.pixels.empty()) lines.push_back("\"pixels\": " + pixel_rows(sp, in));
    if (!f.padding.empty()) lines.push_back("\"padding\": " + hex_blob(f.padding, in));
  }
  s += "    {\n";
  for (std::size_t k = 0; k < lines.size(); ++k) s += in + lines[k] + (k + 1 < lines.size() ? ",\n" : "\n");
  s += "    }";
}

}  // namespace

std::string to_text(const ActionFile& act, const std::optional<FrameImages>& images) {
  std::string s = "{\n";
  s += "  \"header\": " + header_text(act.header) + ",\n";
  s += "  \"frames\": [";
  for (std::size_t k = 0; k < act.frames.size(); ++k) {
    s += k == 0 ? "\n" : ",\n";
    write_frame(s, act.frames[k], k, images);
  }
  s += act.frames.empty() ? "]" : "\n  ]";
  // The header and frames are written unconditionally, so each optional part can open with its own
  // comma.
  if (!act.spare_boxes.empty()) {
    s += ",\n  \"spare_boxes\": [\n";
    for (std::size_t k = 0; k < act.spare_boxes.size(); ++k)
      s += "    \"" + hex(atack_bytes(act.spare_boxes[k])) + (k + 1 < act.spare_boxes.size() ? "\",\n" : "\"\n");
    s += "  ]";
  }
  if (!act.spare_sizes.empty()) {
    s += ",\n  \"spare_sizes\": [";
    for (std::size_t k = 0; k < act.spare_sizes.size(); ++k)
      s += (k ? ", " : "") + std::to_string(act.spare_sizes[k]);
    s += "]";
  }
  // Tests for presence, not value, so an explicit 0 is still written.
  if (act.last_frame) s += ",\n  \"last_frame\": " + std::to_string(*act.last_frame);
  if (!act.trailing.empty()) s += ",\n  \"trailing\": " + hex_blob(act.trailing, "  ");
  return s + "\n}\n";
}

}  // namespace z20::tools
