// The command's way to netplay: hosts/netplay where the build has it (it
// needs ENet); elsewhere (the page's build) a netplay that is never active
// and refuses --host and --join.
#pragma once

#ifdef Z20_HAVE_NETPLAY
#include "play.h"
#else
#include <cstdint>
#include <functional>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "machine.h"

namespace netplay {

using Keys = std::vector<std::uint8_t>;

struct Settings {
  bool hosting = false;
  std::string address;
  std::uint16_t port = 0;
  int input_delay = 0;
  int rollback = 8;
  std::string version;
  std::vector<std::pair<std::uint64_t, Keys>> schedule;
};

struct Outputs {
  std::ostream* err = nullptr;
  std::function<void(const std::string&)> trace;
  std::function<void(const std::string& text, bool is_error)> terminal;
  std::function<void(std::uint64_t tick, std::uint8_t byte)> key;
};

inline int play(const Settings&, Outputs&, pc::Backend*) { return 2; }
inline void hold_line(std::string) {}
inline void hold_text(std::string, bool) {}
inline bool active() { return false; }
inline bool parse_endpoint(const std::string&, bool, std::string&, std::uint16_t&, std::string& why) {
  why = "this z20 was built without netplay";
  return false;
}

}  // namespace netplay
#endif
