// What a user types and gives: keyboard bytes through the keyboard handler,
// key schedules through their parser, arguments through the option parser.
#include <array>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz/common.h"
#include "hosts/command/options.h"
#include "hosts/common/keys.h"
#include "match/z20.h"
#include "toolkit/keyboard.h"

namespace z20fuzz {

namespace {

Input stream;

// What the bytes make of the table: a make code sets its entry, any byte of
// 80h and above clears the entry 80h below it.
void apply(std::array<std::uint8_t, 128>& table, Input bytes) {
  for (const std::uint8_t b : bytes) table[b & 0x7F] = b < 0x80 ? 1 : 0;
}

// The bytes arrive in bursts, one burst a tick; the table is checked after each.
void keyboard_program() {
  z20::SET_KEY();
  constexpr std::size_t burst = 7;
  std::array<std::uint8_t, 128> want{};
  for (std::size_t from = 0; from < stream.size(); from += burst) {
    const Input bytes = stream.subspan(from, std::min(burst, stream.size() - from));
    pc::type_keys(bytes);
    pc::halt();
    apply(want, bytes);
    expect(z20::_KEY == want,
           "key-state table differs after byte " + std::to_string(from + bytes.size()));
  }
  z20::RESET_KEY();
}

std::vector<hosts::KeyEvent> flat(const std::vector<hosts::KeyLine>& lines) {
  std::vector<hosts::KeyEvent> out;
  for (const hosts::KeyLine& l : lines)
    for (const std::uint8_t b : l.bytes) out.push_back({l.tick, b});
  return out;
}

void schedule(std::string_view text) {
  const hosts::ParsedKeys parsed = hosts::parse_keys(text, "keys.txt");
  if (!parsed.error.empty()) {
    expect(parsed.lines.empty(), "a refused schedule kept lines");
    expect(parsed.error.starts_with("keys.txt:"), "the error does not name the file: " + parsed.error);
    expect(parsed.error.find('\n') == std::string::npos, "the error is more than one line");
    return;
  }
  std::uint64_t last = 1;
  for (const hosts::KeyLine& l : parsed.lines) {
    expect(l.tick >= last, "ticks decrease");
    expect(!l.bytes.empty(), "a line without bytes");
    last = l.tick;
  }
  // What --record writes of these keys reads back as the same keys.
  const std::vector<hosts::KeyEvent> events = flat(parsed.lines);
  const hosts::ParsedKeys again = hosts::parse_keys(hosts::format_keys(events), "record");
  expect(again.error.empty(), "a written record does not read back: " + again.error);
  const std::vector<hosts::KeyEvent> back = flat(again.lines);
  expect(back.size() == events.size(), "a written record reads back other keys");
  for (std::size_t i = 0; i < back.size(); ++i)
    expect(back[i].tick == events[i].tick && back[i].byte == events[i].byte, "a written record reads back other keys");
}

void options(std::string_view text) {
  std::vector<std::string_view> args;
  for (std::size_t at = 0; at <= text.size();) {
    std::size_t end = text.find('\0', at);
    if (end == std::string_view::npos) end = text.size();
    args.push_back(text.substr(at, end - at));
    at = end + 1;
  }
  const z20cmd::ParsedOptions parsed = z20cmd::parse_options(args);
  // An error quotes the argument as given, whatever it holds.
  if (!parsed.error.empty()) return;
  const z20cmd::Options& o = parsed.options;
  if (o.help || o.version) return;
  expect(!o.xms_kb || *o.xms_kb <= z20cmd::xms_kb_max, "--xms-kb beyond the driver's count");
  expect(!o.max_ticks || *o.max_ticks >= 1, "--max-ticks of 0");
  expect(o.scale >= 0 && o.scale <= 16, "--scale out of range");
  expect(o.volume_percent >= 0 && o.volume_percent <= 100, "--volume out of range");
  for (const z20cmd::Shot& s : o.shots) expect(s.pass >= 1 && !s.file.empty(), "a shot without pass or file");
}

}  // namespace

void input_input(Input data) {
  stream = data;
  z20::reset_game();
  pc::boot();
  Terminal terminal;
  const int status = pc::run(keyboard_program);
  expect(status == 0, "the keyboard program ended with status " + std::to_string(status));

  const std::string_view text(reinterpret_cast<const char*>(data.data()), data.size());
  schedule(text);
  options(text);
}

}  // namespace z20fuzz
