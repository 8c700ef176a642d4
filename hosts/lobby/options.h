// z20-lobby's command line.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "hosts/lobby/ice.h"

namespace lobby {

struct Options {
  std::uint16_t port = 0;
  bool port_given = false;
  std::string bind = "127.0.0.1";
  std::string site;        // a folder served at /, or empty
  std::string public_url;  // the links' start, or empty: from each request
  Ice ice;
  std::size_t max_rooms = 4000;
  int idle_seconds = 600;
  bool help = false, version = false;
};

// Reads the arguments after the program's name; false with `why`.
bool parse_options(const std::vector<std::string>& args, Options& out, std::string& why);

extern const char* const usage;

}  // namespace lobby
