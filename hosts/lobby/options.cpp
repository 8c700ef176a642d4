/*
 * Reads the command line into Options in one pass from left to right. parse_options handles the
 * flags without a value itself and hands other arguments, each with the one after it, to take,
 * which checks and stores the value. The first error ends the pass with its text in `why`, and
 * `out` keeps what was read before it. A repeated option replaces its earlier value, except --ice,
 * which adds an address each time.
 */
#include "hosts/lobby/options.h"

#include <charconv>
#include <filesystem>

namespace lobby {

const char* const usage =
    "usage: z20-lobby --port N [--bind ADDR] [--site DIR] [--public-url URL] [--ice URL]...\n"
    "                 [--ice-policy all|relay] [--turn-secret S] [--max-rooms N] [--idle-seconds N]\n"
    "The lobby of z20's online rooms: GET /status, the WebSocket /lobby, the files of DIR at /.\n";

namespace {

bool number(const std::string& text, long lo, long hi, long& out) {
  const char* end = text.data() + text.size();
  // from_chars stops at the first character that is no digit, so `at == end` is what refuses
  // "80x". It takes no leading space or '+'; a minus is read, and `lo` refuses the result.
  const auto [at, ec] = std::from_chars(text.data(), end, out);
  return !text.empty() && ec == std::errc{} && at == end && out >= lo && out <= hi;
}

bool url_ok(const std::string& url) {
  if (!(url.starts_with("http://") || url.starts_with("https://")) || url.size() > 200) return false;
  for (const char c : url)
    if (c <= ' ' || c > '~' || c == '"' || c == '\\' || c == '#') return false;
  return true;
}

// One option with its value; false with `why`.
bool take(const std::string& name, const std::string& value, Options& out, std::string& why) {
  long n = 0;
  if (name == "--port") {
    // The comma operator sets `why` first and then returns false; the lines below do the same.
    if (!number(value, 0, 65535, n)) return why = "--port: '" + value + "' is not a port (0 to 65535)", false;
    out.port = static_cast<std::uint16_t>(n);
    // Kept apart from the number because 0 is a valid port, so `--port 0` must differ from no
    // --port.
    out.port_given = true;
  } else if (name == "--bind") {
    out.bind = value;
  } else if (name == "--site") {
    if (!std::filesystem::is_directory(value)) return why = "--site: '" + value + "' is not a folder", false;
    out.site = value;
  } else if (name == "--public-url") {
    if (!url_ok(value)) return why = "--public-url: '" + value + "' is not an http:// or https:// address", false;
    out.public_url = value.ends_with('/') ? value.substr(0, value.size() - 1) : value;
  } else if (name == "--ice") {
    if (!ice_url_ok(value)) return why = "--ice: '" + value + "' is not a stun:, stuns:, turn: or turns: address", false;
    out.ice.urls.push_back(value);
  } else if (name == "--ice-policy") {
    if (value != "all" && value != "relay") return why = "--ice-policy: 'all' or 'relay', not '" + value + "'", false;
    out.ice.relay_only = value == "relay";
  } else if (name == "--turn-secret") {
    if (value.empty()) return why = "--turn-secret: empty", false;
    out.ice.turn_secret = value;
  } else if (name == "--max-rooms") {
    if (!number(value, 1, 1000000, n)) return why = "--max-rooms: '" + value + "' is not 1 to 1000000", false;
    out.max_rooms = static_cast<std::size_t>(n);
  } else if (name == "--idle-seconds") {
    if (!number(value, 1, 86400, n)) return why = "--idle-seconds: '" + value + "' is not 1 to 86400", false;
    out.idle_seconds = static_cast<int>(n);
  } else {
    return why = "unknown option '" + name + "'", false;
  }
  return true;
}

}  // namespace

bool parse_options(const std::vector<std::string>& args, Options& out, std::string& why) {
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    if (a == "--help" || a == "-h") {
      out.help = true;
      continue;
    }
    if (a == "--version") {
      out.version = true;
      continue;
    }
    // Comes before the name is looked at, so an unknown "--foo" in last place is reported as
    // lacking a value.
    if (i + 1 >= args.size()) {
      why = a.starts_with("--") ? a + ": a value is missing" : "unknown argument '" + a + "'";
      return false;
    }
    // The next argument is the value even if it looks like an option: `--port --help` fails
    // because '--help' is not a port.
    if (!take(a, args[++i], out, why)) return false;
  }
  if (!out.port_given && !out.help && !out.version) {
    why = "--port is missing";
    return false;
  }
  return true;
}

}  // namespace lobby
