// Reading the text form of action files, with errors that give the line.
#include <algorithm>
#include <cstdio>
#include <set>

#include "tools/action_text.h"
#include "tools/json.h"

namespace z20::tools {

namespace {

// Turns a parsed JSON tree into an ActionFile, stopping at the first problem with a ToolError.
// Control runs from document to frame and on to boxes, pixels or picture; these draw their values
// through find, whole, numbers and hex_bytes, which check kind and range before anything is
// narrowed to a byte or word. Errors in the text carry its file and line, while errors about a
// picture's contents name the picture instead. The object keeps only references to the file name
// and the input, so both must outlive it.
class Builder {
 public:
  Builder(const std::string& file, const TextInput& input) : file_(file), input_(input) {}

  // The frame count is checked against the limit before any frame is read, and the room
  // calculations further down depend on that. Without a "header" key the default header stands.
  ActionFile document(const Json& doc) {
    if (doc.kind != Json::Kind::object) fail(doc, "the text form is an object { ... }, not " + kind_name(doc.kind));
    // Runs before any lookup, so a misspelled optional key is reported instead of being silently
    // ignored.
    check_keys(doc, {"header", "frames", "spare_boxes", "spare_sizes", "last_frame", "trailing"});
    ActionFile act;
    act.header = default_header();
    if (const Json* h = find(doc, "header")) act.header = header(*h);
    const Json* frames = find(doc, "frames");
    if (!frames) fail(doc, "no \"frames\"");
    if (frames->kind != Json::Kind::array) fail(*frames, "\"frames\" must be an array");
    if (frames->items.size() > length_words)
      fail(*frames, std::to_string(frames->items.size()) + " frames, more than the 63 an action file can hold");
    // An empty frame list passes only when "last_frame" is given explicitly.
    if (frames->items.empty() && !find(doc, "last_frame")) fail(*frames, "an action needs at least one frame");
    for (std::size_t k = 0; k < frames->items.size(); ++k) act.frames.push_back(frame(frames->items[k], k));
    const std::size_t n = act.frames.size();
    if (const Json* b = find(doc, "spare_boxes")) {
      if (b->kind != Json::Kind::array) fail(*b, "\"spare_boxes\" must be an array of hex strings");
      // Frames and spare records share the 20 box records, so 18 frames leave room for 2. The
      // std::min keeps the unsigned subtraction from wrapping: 25 frames give 0, not a huge
      // number.
      const std::size_t room = box_records - std::min(n, box_records);
      if (b->items.size() > room)
        fail(*b, std::to_string(b->items.size()) + " spare box records, but only " + std::to_string(room) +
                     " follow the last frame's");
      for (const Json& item : b->items) {
        const Bytes bytes = hex_bytes(item, "a spare box record");
        // Must come before the conversion below, since building a fixed-size span from a different
        // number of bytes is undefined behaviour.
        if (bytes.size() != box_record_bytes) fail(item, "a spare box record is 16 bytes (32 hex digits)");
        act.spare_boxes.push_back(atack_from(std::span<const std::uint8_t, box_record_bytes>(bytes.data(), box_record_bytes)));
      }
    }
    if (const Json* z = find(doc, "spare_sizes")) {
      if (z->kind != Json::Kind::array) fail(*z, "\"spare_sizes\" must be an array of numbers");
      // The subtraction cannot wrap, because more than length_words frames has already been
      // refused; 60 frames leave 3 words.
      if (z->items.size() > length_words - n)
        fail(*z, std::to_string(z->items.size()) + " spare size words, but only " + std::to_string(length_words - n) +
                     " follow the last frame's");
      for (const Json& item : z->items)
        act.spare_sizes.push_back(static_cast<std::uint16_t>(whole(item, 0, 0xFFFF, "a size word")));
    }
    if (const Json* l = find(doc, "last_frame"))
      act.last_frame = static_cast<std::uint16_t>(whole(*l, 0, 0xFFFF, "\"last_frame\""));
    if (const Json* t = find(doc, "trailing")) act.trailing = hex_bytes(*t, "\"trailing\"");
    return act;
  }

 private:
  [[noreturn]] void fail(const Json& at, const std::string& what) const { fail(at.line, what); }
  [[noreturn]] void fail(int line, const std::string& what) const {
    throw ToolError(file_ + ":" + std::to_string(line) + ": " + what);
  }

  // Returns the first member with this key, or null if there is none, which is how callers detect
  // an absent optional value. The pointer leads into the parsed document and is valid only while
  // that lives.
  static const Json* find(const Json& obj, std::string_view key) {
    for (const auto& m : obj.members)
      if (m.first == key) return &m.second;
    return nullptr;
  }

  // key_lines runs parallel to members, so the error gives the line of the key itself, not of the
  // object around it.
  void check_keys(const Json& obj, std::initializer_list<std::string_view> known) const {
    for (std::size_t k = 0; k < obj.members.size(); ++k)
      if (std::find(known.begin(), known.end(), obj.members[k].first) == known.end())
        fail(obj.key_lines[k], "unknown key \"" + obj.members[k].first + "\"");
  }

  // Both ends are inclusive. The casts at the call sites lose nothing because the range passed
  // here fits their target type: 0..255 for a byte, 0..0xFFFF for a size word.
  std::int64_t whole(const Json& v, std::int64_t lo, std::int64_t hi, const std::string& what) const {
    if (v.kind != Json::Kind::number) fail(v, what + " must be a number, not " + kind_name(v.kind));
    if (v.number < lo || v.number > hi)
      fail(v, what + " must be " + std::to_string(lo) + ".." + std::to_string(hi) + ", not " + std::to_string(v.number));
    return v.number;
  }

  // Demands exactly `count` items, so callers can index the result without checking its size. A
  // bad item is reported at its own line.
  std::vector<std::int64_t> numbers(const Json& v, std::size_t count, std::int64_t lo, std::int64_t hi,
                                    const std::string& what) const {
    if (v.kind != Json::Kind::array || v.items.size() != count)
      fail(v, what + " must be an array of " + std::to_string(count) + " numbers");
    std::vector<std::int64_t> out;
    for (const Json& item : v.items) out.push_back(whole(item, lo, hi, what + " values"));
    return out;
  }

  static int hex_digit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
  }

  void append_hex(const Json& v, Bytes& out, const std::string& what) const {
    if (v.kind != Json::Kind::string) fail(v, what + " must be hex digits in a string or an array of strings");
    // Holds the first digit of a pair, or -1 between pairs. For "1f" it becomes 1, then 1 << 4 |
    // 15 gives 31. Spaces are skipped even between the two digits of one byte.
    int high = -1;
    for (const char c : v.text) {
      if (c == ' ') continue;
      const int d = hex_digit(c);
      if (d < 0) fail(v, what + ": '" + std::string(1, c) + "' is not a hex digit");
      if (high < 0) {
        high = d;
      } else {
        out.push_back(static_cast<std::uint8_t>(high << 4 | d));
        high = -1;
      }
    }
    // A byte cannot be split over two strings of an array, since each string is decoded by its own
    // call and must end on a full pair.
    if (high >= 0) fail(v, what + ": odd number of hex digits");
  }

  Bytes hex_bytes(const Json& v, const std::string& what) const {
    Bytes out;
    if (v.kind == Json::Kind::array) {
      for (const Json& item : v.items) append_hex(item, out, what);
    } else {
      append_hex(v, out, what);
    }
    return out;
  }

  std::array<std::uint8_t, act_header_text_bytes> header(const Json& v) const {
    if (v.kind != Json::Kind::string) fail(v, "\"header\" must be a string");
    // Decodes UTF-8 into one number per character, because the length is counted in characters,
    // not in encoded bytes. The bytes C3 A9 give 3 << 6 | 0x29 = 0xE9, a single header byte.
    std::vector<unsigned> chars;
    const std::string& s = v.text;
    for (std::size_t i = 0; i < s.size();) {
      const auto c = static_cast<unsigned char>(s[i]);
      if (c < 0x80) {
        chars.push_back(c);
        ++i;
      } else if ((c & 0xE0) == 0xC0 && i + 1 < s.size()) {
        chars.push_back(((c & 0x1Fu) << 6) | (static_cast<unsigned char>(s[i + 1]) & 0x3Fu));
        i += 2;
      } else {
        fail(v, "\"header\" holds a character above \\u00FF; it is 16 bytes, one a character");
      }
    }
    if (chars.size() != act_header_text_bytes)
      fail(v, "\"header\" must be 16 characters, not " + std::to_string(chars.size()));
    std::array<std::uint8_t, act_header_text_bytes> h{};
    for (std::size_t k = 0; k < h.size(); ++k) {
      // Two-byte sequences reach up to 0x7FF, so a value such as 0x100 passes the decoding and is
      // caught here, before the cast would drop its high bits.
      if (chars[k] > 0xFF) fail(v, "\"header\" holds a character above \\u00FF; it is 16 bytes, one a character");
      h[k] = static_cast<std::uint8_t>(chars[k]);
    }
    return h;
  }

  Edges edges(const Json& v, const std::string& what) const {
    const auto n = numbers(v, 4, -128, 127, what);
    return {static_cast<int>(n[0]), static_cast<int>(n[1]), static_cast<int>(n[2]), static_cast<int>(n[3])};
  }

  // Touches only the box data, which is allowed beside "raw", so frame calls it before its early
  // return for raw blocks. Keys left out keep the defaults of a fresh Frame. From index 20 on
  // there is no record to hold the values, so even the presence of one of these keys is an error.
  void boxes(const Json& f, Frame& out, std::size_t index) const {
    const std::string name = "frame " + std::to_string(index);
    for (const char* key : {"attack", "point", "box1", "box2", "dfns", "box3"})
      if (index >= box_records && find(f, key))
        fail(*find(f, key), name + " has no box record (the box table holds frames 0..19): remove \"" + key + "\"");
    Atack& a = out.box;
    if (const Json* v = find(f, "attack")) {
      if (v->kind == Json::Kind::boolean)
        a.atck = v->boolean ? 1 : 0;
      else
        a.atck = static_cast<std::uint8_t>(whole(*v, 0, 255, "\"attack\""));
    }
    if (const Json* v = find(f, "point")) {
      const auto p = numbers(*v, 2, 0, 255, "\"point\"");
      a.xa = static_cast<std::uint8_t>(p[0]);
      a.ya = static_cast<std::uint8_t>(p[1]);
    }
    if (const Json* v = find(f, "box1")) set_box(a, 1, edges(*v, "\"box1\""));
    if (const Json* v = find(f, "box2")) set_box(a, 2, edges(*v, "\"box2\""));
    if (const Json* v = find(f, "dfns")) a.dfns = static_cast<std::uint8_t>(whole(*v, 0, 255, "\"dfns\""));
    if (const Json* v = find(f, "box3")) {
      const auto b = numbers(*v, 4, 0, 255, "\"box3\"");
      a.x3 = static_cast<std::uint8_t>(b[0]), a.y3 = static_cast<std::uint8_t>(b[1]);
      a.x4 = static_cast<std::uint8_t>(b[2]), a.y4 = static_cast<std::uint8_t>(b[3]);
    }
  }

  // Needs sp.width and sp.height set first, since the row count and row lengths are checked
  // against them. With a width of 3, the row ".. 1f 0a" shrinks to six characters and appends the
  // pixels 0, 31 and 10.
  void pixels(const Json& v, Sprite& sp) const {
    if (v.kind != Json::Kind::array) fail(v, "\"pixels\" must be an array of rows");
    if (v.items.size() != sp.height)
      fail(v, "\"pixels\" has " + std::to_string(v.items.size()) + " rows, but \"height\" is " +
                  std::to_string(sp.height));
    for (const Json& row : v.items) {
      if (row.kind != Json::Kind::string) fail(row, "a row of pixels must be a string");
      std::string digits;
      for (const char c : row.text)
        if (c != ' ') digits += c;
      if (digits.size() != 2u * sp.width)
        fail(row, "a row of pixels has " + std::to_string(digits.size() / 2) + " pixels (" +
                      std::to_string(digits.size()) + " characters), but \"width\" is " + std::to_string(sp.width));
      for (std::size_t i = 0; i < digits.size(); i += 2) {
        if (digits[i] == '.' && digits[i + 1] == '.') {
          sp.pixels.push_back(0);
          continue;
        }
        const int hi = hex_digit(digits[i]), lo = hex_digit(digits[i + 1]);
        if (hi < 0 || lo < 0)
          fail(row, "pixel " + std::to_string(i / 2) + " is \"" + digits.substr(i, 2) +
                        "\": two hex digits or \"..\" for transparent");
        sp.pixels.push_back(static_cast<std::uint8_t>(hi << 4 | lo));
      }
    }
  }

  void picture(const Json& v, Sprite& sp) const {
    if (v.kind != Json::Kind::string || v.text.empty()) fail(v, "\"image\" must name a PNG file");
    // A relative name is resolved against base_dir; an absolute one replaces it, as
    // std::filesystem's operator/ does.
    const std::filesystem::path path = input_.base_dir / v.text;
    const std::string name = path.string();
    Image img = read_png(path);
    if (img.kind != Image::Kind::paletted)
      throw ToolError(name + ": an RGB picture; a frame must be a paletted PNG in the arena's palette (colour 0 transparent)");
    // The sprite keeps its width and height in one byte each, so this has to come before the casts
    // at the end.
    if (img.width > 255 || img.height > 255)
      throw ToolError(name + ": " + std::to_string(img.width) + "x" + std::to_string(img.height) +
                      ", larger than a sprite's 255x255");
    // The sprite stores bare colour indexes, so a picture made with another palette would change
    // colours unnoticed. With no colours to compare against, the check is skipped.
    if (input_.colours) {
      // Reduces the pixels to distinct indexes in ascending order, so each colour is compared once
      // and the lowest offending index is the one reported.
      std::set<std::uint8_t> used(img.pixels.begin(), img.pixels.end());
      for (const std::uint8_t k : used) {
        if (k == 0) continue;
        if (k >= img.palette.size())
          throw ToolError(name + ": colour " + std::to_string(k) + " is used but the picture's palette has only " +
                          std::to_string(img.palette.size()) + " colours");
        const Rgb want = (*input_.colours)[k], got = img.palette[k];
        if (want != got) {
          char buf[160];
          std::snprintf(buf, sizeof buf, ": colour %u is #%02x%02x%02x in the picture but #%02x%02x%02x in the arena's palette",
                        k, got.r, got.g, got.b, want.r, want.g, want.b);
          throw ToolError(name + buf);
        }
      }
    }
    sp.width = static_cast<std::uint8_t>(img.width);
    sp.height = static_cast<std::uint8_t>(img.height);
    sp.pixels = std::move(img.pixels);
  }

  Frame frame(const Json& f, std::size_t index) const {
    const std::string name = "frame " + std::to_string(index);
    if (f.kind != Json::Kind::object) fail(f, name + " must be an object { ... }");
    check_keys(f, {"repeat", "moves", "attack", "point", "box1", "box2", "dfns", "box3", "width", "height",
                   "pixels", "image", "carried", "padding", "raw"});
    Frame out;
    boxes(f, out, index);
    if (const Json* raw = find(f, "raw")) {
      // The raw bytes stand for the whole frame block, so keys describing its parts could
      // contradict them.
      for (const char* key : {"repeat", "moves", "width", "height", "pixels", "image", "carried", "padding"})
        if (find(f, key)) fail(*find(f, key), name + " is a raw block: \"" + key + "\" does not go with \"raw\"");
      out.raw = hex_bytes(*raw, "\"raw\"");
      return out;
    }
    const Json* repeat = find(f, "repeat");
    if (!repeat) fail(f, name + " has no \"repeat\"");
    out.repeat = static_cast<std::uint8_t>(whole(*repeat, 0, 255, "\"repeat\""));
    if (const Json* moves = find(f, "moves")) {
      if (moves->kind != Json::Kind::array) fail(*moves, "\"moves\" must be an array of [dx, dy] pairs");
      if (moves->items.size() > move_pairs)
        fail(*moves, std::to_string(moves->items.size()) + " moves, but a frame holds 30");
      // The limit above keeps k inside the moves array. Pairs that are not listed keep their
      // defaults.
      for (std::size_t k = 0; k < moves->items.size(); ++k) {
        const auto p = numbers(moves->items[k], 2, -128, 127, "a move [dx, dy]");
        out.moves[k] = {static_cast<std::int8_t>(p[0]), static_cast<std::int8_t>(p[1])};
      }
    }
    Sprite& sp = out.sprite;
    if (const Json* image = find(f, "image")) {
      for (const char* key : {"width", "height", "pixels"})
        if (find(f, key)) fail(*find(f, key), name + " names an \"image\": \"" + key + "\" does not go with it");
      picture(*image, sp);
    } else {
      const Json* w = find(f, "width");
      const Json* h = find(f, "height");
      const Json* px = find(f, "pixels");
      if (!w || !h || !px) fail(f, name + " needs \"width\", \"height\" and \"pixels\", or an \"image\"");
      sp.width = static_cast<std::uint8_t>(whole(*w, 0, 255, "\"width\""));
      sp.height = static_cast<std::uint8_t>(whole(*h, 0, 255, "\"height\""));
      pixels(*px, sp);
    }
    if (const Json* c = find(f, "carried")) {
      const Bytes b = hex_bytes(*c, "\"carried\"");
      // Guards the copy below, which writes as many bytes as were given into a fixed array.
      if (b.size() != carried_bytes) fail(*c, "\"carried\" is 8 bytes (16 hex digits)");
      std::copy(b.begin(), b.end(), sp.carried.begin());
    }
    if (const Json* p = find(f, "padding")) out.padding = hex_bytes(*p, "\"padding\"");
    return out;
  }

  const std::string& file_;
  const TextInput& input_;
};

}  // namespace

// Syntax errors come from parse_json, before the Builder exists. The Builder is a temporary, so
// its references to file and input are needed only during this call.
ActionFile from_text(std::string_view text, const std::string& file, const TextInput& input) {
  const Json doc = parse_json(text, file);
  return Builder(file, input).document(doc);
}

}  // namespace z20::tools
