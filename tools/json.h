// A small JSON reader that keeps the line of every value, for error messages
// that point into the file, and the quoting the writers need.
//
// Numbers are whole numbers only (the tools' text forms hold nothing else);
// strings come back as UTF-8.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace z20::tools {

struct Json {
  enum class Kind { null, boolean, number, string, array, object };
  Kind kind = Kind::null;
  int line = 0;                 // line of the value's first character, from 1
  bool boolean = false;
  std::int64_t number = 0;
  std::string text;             // a string's contents
  std::vector<Json> items;      // an array's elements
  std::vector<std::pair<std::string, Json>> members;  // an object's members, in order; keys unique
  std::vector<int> key_lines;   // the line of each member's key
};

// Parses a whole document (a UTF-8 byte-order mark at its start is skipped).
// `file` names it in errors: a ToolError
// "file:line: what is wrong".
Json parse_json(std::string_view text, const std::string& file);

// A JSON string literal for `text` (UTF-8 passed through; control characters
// escaped).
std::string json_quote(std::string_view text);

// The name of a kind for messages: "a number", "an array", ...
std::string kind_name(Json::Kind kind);

}  // namespace z20::tools
