// Whole matches: the bytes as key events through the z20 command, headless,
// on a small set whose fighters walk and strike, up to a limit of ticks.
#include <filesystem>
#include <sstream>
#include <vector>

#include "fuzz/common.h"
#include "fuzz/trace_check.h"
#include "hosts/command/run.h"
#include "match/z20.h"
#include "tests/support/fixtures.h"

namespace z20fuzz {

namespace {

namespace fs = std::filesystem;
using fixture::Bytes;
using fixture::Frame;

constexpr const char* tick_limit = "600";

// A frame with a body box from (-10, -10) to (40, 80) around the position.
Frame body(std::uint8_t repeat, std::uint8_t colour, std::int8_t dx) {
  Frame f;
  f.repeat = repeat;
  f.w = 6;
  f.h = 10;
  f.pixels.assign(60, colour);
  f.pairs.assign(30, {dx, 0});
  f.box.x1 = f.box.y1 = static_cast<std::uint8_t>(-10);
  f.box.x2 = 40;
  f.box.y2 = 80;
  return f;
}

// Each action walks a little and strikes at a reach of its own, so that hits
// land at many distances; the hit reaction and the knock-down move up and down.
void write_set(const fs::path& dir) {
  fs::create_directories(dir);
  const auto put = [&](const std::string& name, const Bytes& b) {
    std::ofstream(dir / name, std::ios::binary)
        .write(reinterpret_cast<const char*>(b.data()), static_cast<std::streamsize>(b.size()));
  };
  put("back.pcx", fixture::simple_pcx());
  const std::vector<std::string>& names = fixture::act_names();
  for (std::size_t i = 0; i < names.size(); ++i) {
    const bool facing_right = names[i][0] == 'a';
    const auto action = static_cast<std::uint8_t>(i % 12);
    const auto step = static_cast<std::int8_t>(facing_right ? 1 : -1);
    Frame strike = body(1, static_cast<std::uint8_t>(action + 2), 0);
    strike.box.atck = action == 0 ? 0 : 1;
    strike.box.xa = static_cast<std::uint8_t>(20 + 22 * action);
    strike.box.ya = 30;
    std::vector<Frame> frames{body(2, 1, step), strike, body(static_cast<std::uint8_t>(action % 4), 9, step)};
    if (action >= 10) frames.back().pairs.assign(30, {0, static_cast<std::int8_t>(action == 10 ? -2 : 3)});
    put(names[i], fixture::make_act(frames));
  }
}

// Pairs of bytes: how many ticks after the one before (0..3), then the byte
// the keyboard sends. Space is held from the first tick.
std::string schedule(Input data) {
  std::ostringstream s;
  s << "1 39\n";
  std::uint64_t tick = 1;
  static constexpr char hex[] = "0123456789abcdef";
  for (std::size_t i = 0; i + 1 < data.size(); i += 2) {
    tick += data[i] & 3;
    s << tick << ' ' << hex[data[i + 1] >> 4] << hex[data[i + 1] & 15] << '\n';
  }
  return s.str();
}

std::string read_all(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

}  // namespace

void match_input(Input data) {
  const fs::path here = fs::current_path();
  write_set(here / "set");
  const std::string keys = schedule(data);
  std::ofstream(here / "keys.txt", std::ios::binary | std::ios::trunc) << keys;
  const std::vector<std::string> args{"--headless", "--data", (here / "set").string(), "--keys",
                                      (here / "keys.txt").string(), "--trace", (here / "trace.jsonl").string(),
                                      "--max-ticks", tick_limit};
  const std::vector<std::string_view> views(args.begin(), args.end());
  std::ostringstream out, err;
  const int status = z20cmd::run(views, out, err);
  if (status == z20cmd::stopped_status) {
    expect(err.str() == "z20: stopped after tick " + std::string(tick_limit) + " (--max-ticks)\n",
           "a stop by the tick limit with other messages: " + err.str());
  } else {
    expect(status == 0, "the match ended with status " + std::to_string(status) + ": " + err.str());
    expect(err.str().empty(), "a match that ended well with messages: " + err.str());
    expect(out.str().ends_with(std::string(z20::credit_lines[2]) + "\n\n\n"), "no credits at the end");
  }
  const TraceSummary trace = check_trace(read_all(here / "trace.jsonl"));
  expect(trace.problem.empty(), trace.problem);
  expect(trace.match_passes >= 1 || status == z20cmd::stopped_status, "no pass of the match loop");
}

}  // namespace z20fuzz
