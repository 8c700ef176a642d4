// A recursive-descent JSON reader with line numbers.
#include "tools/json.h"

#include <cstdio>

#include "tools/error.h"

namespace z20::tools {

namespace {

// Parses JSON text into a tree of Json values and quotes strings for output. The Reader moves one
// cursor forward over the text, with value, object and array calling each other for nested data,
// and counts lines as it skips white space. An error anywhere goes through fail, which throws a
// ToolError with the file and the current line, so no partial tree is returned. The limit here
// bounds the recursion: the outermost value has depth 0, and a value at depth 65 is refused.
constexpr int max_depth = 64;

// Holds a view of the text and a reference to the file name, not copies, so both must outlive it.
// It serves for one document, as the cursor is never reset.
class Reader {
 public:
  Reader(std::string_view text, const std::string& file) : s_(text), file_(file) {}

  Json document() {
    // A byte-order mark, as some editors write at the start of UTF-8 text.
    if (s_.substr(0, 3) == "\xEF\xBB\xBF") at_ = 3;
    skip_space();
    Json v = value(0);
    skip_space();
    // Text left after the first value is an error, so "1 2" is refused and not read as 1.
    if (at_ < s_.size()) fail("unexpected " + describe_here() + " after the end of the document");
    return v;
  }

 private:
  [[noreturn]] void fail(const std::string& what) const {
    throw ToolError(file_ + ":" + std::to_string(line_) + ": " + what);
  }

  // Shows printable ASCII as itself and other bytes in hex, so that a stray UTF-8 or control byte
  // does not garble the message.
  std::string describe_here() const {
    if (at_ >= s_.size()) return "end of file";
    const unsigned char c = static_cast<unsigned char>(s_[at_]);
    if (c >= 0x20 && c < 0x7F) return std::string("'") + static_cast<char>(c) + "'";
    char buf[16];
    std::snprintf(buf, sizeof buf, "byte 0x%02X", c);
    return buf;
  }

  // The only place where lines are counted. That is enough because strings may not contain a raw
  // newline, and a CR LF pair counts once since only the LF adds a line.
  void skip_space() {
    while (at_ < s_.size()) {
      const char c = s_[at_];
      if (c == '\n') {
        ++line_;
      } else if (c != ' ' && c != '\t' && c != '\r') {
        return;
      }
      ++at_;
    }
  }

  // Moves the cursor only on a match, so callers can try one character after another.
  bool take(char c) {
    if (at_ < s_.size() && s_[at_] == c) {
      ++at_;
      return true;
    }
    return false;
  }

  void expect(char c, const char* where) {
    skip_space();
    if (!take(c)) fail(std::string("expected '") + c + "' " + where + ", found " + describe_here());
  }

  // Expects the cursor on the value's first character, so callers skip white space first. The line
  // is stored before the contents are read, which gives a multi-line object the line of its
  // opening brace.
  Json value(int depth) {
    if (depth > max_depth) fail("values nested too deeply");
    Json v;
    v.line = line_;
    if (at_ >= s_.size()) fail("expected a value, found end of file");
    const char c = s_[at_];
    if (c == '{') {
      object(v, depth);
    } else if (c == '[') {
      array(v, depth);
    } else if (c == '"') {
      v.kind = Json::Kind::string;
      v.text = string();
    } else if (c == '-' || (c >= '0' && c <= '9')) {
      v.kind = Json::Kind::number;
      v.number = number();
    } else if (word("true")) {
      v.kind = Json::Kind::boolean;
      v.boolean = true;
    } else if (word("false")) {
      // The boolean member already starts as false.
      v.kind = Json::Kind::boolean;
    } else if (word("null")) {
      v.kind = Json::Kind::null;
    } else {
      fail("expected a value, found " + describe_here());
    }
    return v;
  }

  // Consumes the whole word or nothing. It does not look at what follows, so "truex" reads as true
  // and the caller then stops at the 'x'.
  bool word(std::string_view w) {
    if (s_.substr(at_, w.size()) != w) return false;
    at_ += w.size();
    return true;
  }

  void object(Json& v, int depth) {
    v.kind = Json::Kind::object;
    ++at_;
    skip_space();
    if (take('}')) return;
    for (;;) {
      skip_space();
      // Also refuses a trailing comma: after the ',' in {"a": 1,} the loop comes back here and
      // finds '}' where a key must be.
      if (at_ >= s_.size() || s_[at_] != '"') fail("expected a key in quotes, found " + describe_here());
      const int key_line = line_;
      std::string key = string();
      // Compares with every earlier key of this object, so the time grows with the square of the
      // member count.
      for (const auto& m : v.members)
        if (m.first == key) fail("key \"" + key + "\" appears twice in one object");
      expect(':', "after a key");
      skip_space();
      Json member = value(depth + 1);
      v.members.emplace_back(std::move(key), std::move(member));
      // Kept in step with members: entry k is the line of the key of member k.
      v.key_lines.push_back(key_line);
      skip_space();
      if (take('}')) return;
      if (!take(',')) fail("expected ',' or '}' in an object, found " + describe_here());
    }
  }

  void array(Json& v, int depth) {
    v.kind = Json::Kind::array;
    ++at_;
    skip_space();
    if (take(']')) return;
    for (;;) {
      skip_space();
      // An array refuses a trailing comma too, since value finds ']' where a value must start.
      v.items.push_back(value(depth + 1));
      skip_space();
      if (take(']')) return;
      if (!take(',')) fail("expected ',' or ']' in an array, found " + describe_here());
    }
  }

  std::int64_t number() {
    const bool negative = take('-');
    // Reached only after a '-', because value calls this function for a '-' or a digit and nothing
    // else.
    if (at_ >= s_.size() || s_[at_] < '0' || s_[at_] > '9') fail("expected digits after '-'");
    if (s_[at_] == '0' && at_ + 1 < s_.size() && s_[at_ + 1] >= '0' && s_[at_ + 1] <= '9')
      fail("a number may not start with 0");
    std::int64_t n = 0;
    while (at_ < s_.size() && s_[at_] >= '0' && s_[at_] <= '9') {
      // Tested before the multiplication, so n can be at most 1,000,000,000,000 here and the
      // result at most 10,000,000,000,009, far inside the 64-bit range.
      if (n > 1'000'000'000'000) fail("number too large");
      n = n * 10 + (s_[at_] - '0');
      ++at_;
    }
    if (at_ < s_.size() && (s_[at_] == '.' || s_[at_] == 'e' || s_[at_] == 'E'))
      fail("only whole numbers are used here");
    return negative ? -n : n;
  }

  // Reads exactly four digits, most significant first, by shifting four bits for each: "00E9"
  // gives 233.
  unsigned hex4() {
    unsigned v = 0;
    for (int k = 0; k < 4; ++k) {
      if (at_ >= s_.size()) fail("unfinished \\u escape");
      const char c = s_[at_++];
      v <<= 4;
      if (c >= '0' && c <= '9')
        v |= static_cast<unsigned>(c - '0');
      else if (c >= 'a' && c <= 'f')
        v |= static_cast<unsigned>(c - 'a' + 10);
      else if (c >= 'A' && c <= 'F')
        v |= static_cast<unsigned>(c - 'A' + 10);
      else
        fail("bad hex digit in a \\u escape");
    }
    return v;
  }

  // Puts the high bits in a lead byte that tells the length, then six bits in each following byte.
  // 0xE9 becomes C3 A9, and 0x20AC becomes E2 82 AC.
  static void put_utf8(std::string& out, unsigned cp) {
    if (cp < 0x80) {
      out += static_cast<char>(cp);
    } else if (cp < 0x800) {
      out += static_cast<char>(0xC0 | (cp >> 6));
      out += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
      out += static_cast<char>(0xE0 | (cp >> 12));
      out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
      out += static_cast<char>(0xF0 | (cp >> 18));
      out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
      out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (cp & 0x3F));
    }
  }

  std::string string() {
    ++at_;  // the opening quote
    std::string out;
    for (;;) {
      if (at_ >= s_.size()) fail("string not closed before the end of the file");
      const char c = s_[at_++];
      if (c == '"') return out;
      // Tested before the general control character check, which would also catch a newline, to
      // give a clearer message. The line count has not moved, so the error names the line where
      // the string began.
      if (c == '\n') fail("string not closed on its line");
      if (static_cast<unsigned char>(c) < 0x20) fail("control character in a string");
      if (c != '\\') {
        out += c;
        continue;
      }
      if (at_ >= s_.size()) fail("string not closed before the end of the file");
      const char e = s_[at_++];
      switch (e) {
        case '"': out += '"'; break;
        case '\\': out += '\\'; break;
        case '/': out += '/'; break;
        case 'b': out += '\b'; break;
        case 'f': out += '\f'; break;
        case 'n': out += '\n'; break;
        case 'r': out += '\r'; break;
        case 't': out += '\t'; break;
        case 'u': {
          unsigned cp = hex4();
          if (cp >= 0xD800 && cp < 0xDC00) {
            if (!word("\\u")) fail("lone surrogate in a \\u escape");
            const unsigned low = hex4();
            if (low < 0xDC00 || low >= 0xE000) fail("lone surrogate in a \\u escape");
            cp = 0x10000 + ((cp - 0xD800) << 10) + (low - 0xDC00);
          } else if (cp >= 0xDC00 && cp < 0xE000) {
            fail("lone surrogate in a \\u escape");
          }
          put_utf8(out, cp);
          break;
        }
        default: fail(std::string("unknown escape \\") + e + " in a string");
      }
    }
  }

  std::string_view s_;
  const std::string& file_;
  std::size_t at_ = 0;
  int line_ = 1;
};

}  // namespace

Json parse_json(std::string_view text, const std::string& file) { return Reader(text, file).document(); }

std::string json_quote(std::string_view text) {
  std::string out = "\"";
  for (const char c : text) {
    // Where char is signed, UTF-8 bytes from 0x80 up are negative and would pass for control
    // characters in the comparison below.
    const auto u = static_cast<unsigned char>(c);
    if (c == '"' || c == '\\') {
      out += '\\';
      out += c;
    } else if (u < 0x20 || u == 0x7F) {
      char buf[8];
      std::snprintf(buf, sizeof buf, "\\u%04X", u);
      out += buf;
    } else {
      out += c;
    }
  }
  return out + "\"";
}

std::string kind_name(Json::Kind kind) {
  switch (kind) {
    case Json::Kind::null: return "null";
    case Json::Kind::boolean: return "true or false";
    case Json::Kind::number: return "a number";
    case Json::Kind::string: return "a string";
    case Json::Kind::array: return "an array";
    case Json::Kind::object: return "an object";
  }
  // Reached only for a value outside the enumeration.
  return "a value";
}

}  // namespace z20::tools
