// Command lines of the tools: positional arguments and options that take a
// value ("-o FILE", "--palette=FILE" or "--palette FILE").
#pragma once

#include <map>
#include <set>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace z20::tools {

// A wrong command line; the text says what is wrong.
struct UsageError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

struct Arguments {
  std::vector<std::string> positional;
  std::map<std::string, std::string> options;
  std::set<std::string> switches;  // the options without a value that were given
  bool help = false;  // -h or --help anywhere

  std::optional<std::string> option(const std::string& name) const;
  bool has(const std::string& name) const { return switches.count(name) != 0; }
};

// Reads `args` from `from` on. Options in neither `valued` nor `switches`
// (which take no value) are usage errors, as are a valued option without its
// value, a switch with one and any option given twice; "--" ends the options.
Arguments parse_arguments(const std::vector<std::string>& args, std::size_t from,
                          const std::vector<std::string_view>& valued,
                          const std::vector<std::string_view>& switches = {});

// Exactly `count` positional arguments, or a usage error naming what is wanted.
void want_positional(const Arguments& a, std::size_t count, const std::string& what);

}  // namespace z20::tools
