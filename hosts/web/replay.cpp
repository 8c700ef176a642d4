#include "hosts/web/replay.h"

#include <emscripten/emscripten.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <map>
#include <string>

#include "hosts/common/keys.h"
#include "hosts/common/record.h"
#include "match/z20.h"
#include "platform/machine.h"

extern "C" {
void z20_web_start(const char* folder);
void z20_web_advance();
}

namespace web_replay {

namespace {

struct Replay {
  bool on = false;
  std::string folder;                       // the game files it plays on
  std::vector<hosts::KeyLine> lines;        // the record's
  std::map<std::uint64_t, pc::State> states;  // kept every keep_every ticks, by tick
  std::vector<std::string> trace;           // the furthest it was played to
  // Taken over at `tick`: the fighters the record's keys no longer play,
  // those of them the viewer plays, and the computer's part for the others.
  std::optional<std::uint64_t> taken;
  hosts::Owners record_plays{true, true, true};
  hosts::Owners viewer_plays{false, false, false};
  hosts::Computer computer;
};

Replay r;
bool restarting = false;
std::string why;

const char* said(std::string s) {
  why = std::move(s);
  return why.c_str();
}

// Power-on with the record, the replay kept.
void restart() {
  restarting = true;
  z20_web_start(r.folder.c_str());
  restarting = false;
}

// A kept state loaded, with the trace and the record it stands at: those of
// the replay up to there.
void loaded(const pc::State& s) {
  load_state(s);
  const std::uint64_t now = pc::ticks();
  std::vector<std::string>& t = trace();
  t.assign(r.trace.begin(), r.trace.begin() + static_cast<std::ptrdiff_t>(std::min<std::uint64_t>(z20::pass_count, r.trace.size())));
  std::vector<hosts::KeyEvent>& k = keys();
  k.clear();
  for (const hosts::KeyLine& l : r.lines) {
    if (l.tick > now) break;
    for (const std::uint8_t b : l.bytes) k.push_back({l.tick, b});
  }
}

}  // namespace

void stop() {
  if (!restarting) r = {};
}

void feed() {
  if (!r.on) return;
  const std::uint64_t tick = pc::ticks() + 1;
  auto at = std::lower_bound(r.lines.begin(), r.lines.end(), tick,
                             [](const hosts::KeyLine& l, std::uint64_t t) { return l.tick < t; });
  for (; at != r.lines.end() && at->tick == tick; ++at) {
    const bool after = r.taken && tick > *r.taken;
    const std::vector<std::uint8_t> bytes = after ? hosts::bytes_of(at->bytes, r.record_plays) : at->bytes;
    if (!bytes.empty()) pc::schedule_keys(tick, bytes);
  }
}

void kept() {
  if (!r.on || r.taken) return;
  const std::vector<std::string>& t = trace();
  if (t.size() > r.trace.size()) r.trace.insert(r.trace.end(), t.begin() + static_cast<std::ptrdiff_t>(r.trace.size()), t.end());
  if (!pc::running() || pc::ticks() % keep_every != 0 || r.states.contains(pc::ticks())) return;
  pc::State s;
  if (pc::save(s)) r.states.emplace(pc::ticks(), std::move(s));
}

void filter(std::vector<std::uint8_t>& keys) {
  if (!r.on) return;
  keys = r.taken ? hosts::bytes_of(keys, r.viewer_plays) : std::vector<std::uint8_t>{};
}

std::optional<hosts::Computer> computer() {
  if (!r.on) return std::nullopt;
  return r.taken ? r.computer : hosts::Computer{};
}

}  // namespace web_replay

using web_replay::r;

extern "C" {

// The replay of `record` (the --record format) on the game files in
// `folder`, from power-on: refused, with nothing changed, when it does not
// read or was made by another version or on other files
// (z20_web_replay_why()).
EMSCRIPTEN_KEEPALIVE void z20_web_replay_open(const char* record, const char* folder) {
  web_replay::why.clear();
  hosts::ParsedKeys keys = hosts::parse_keys(record, "the replay's record");
  if (!keys.error.empty()) return (void)web_replay::said(keys.error);
  char start[4096];
  if (!getcwd(start, sizeof start) || chdir(folder) != 0) return (void)web_replay::said(std::string("no folder ") + folder);
  const std::string refusal = hosts::origin_refusal(hosts::origin_of(record), hosts::origin_here());
  if (chdir(start) != 0) return (void)web_replay::said("cannot go back to the page's folder");
  if (!refusal.empty()) return (void)web_replay::said("this replay does not play: " + refusal);
  r = {};
  r.on = true;
  r.folder = folder;
  r.lines = std::move(keys.lines);
  web_replay::restart();
}
EMSCRIPTEN_KEEPALIVE const char* z20_web_replay_why() { return web_replay::why.c_str(); }

// 0: no replay; 1: a replay watched; 2: one taken over.
EMSCRIPTEN_KEEPALIVE int z20_web_replay_mode() { return !r.on ? 0 : r.taken ? 2 : 1; }
// The record's last tick, where its keys end.
EMSCRIPTEN_KEEPALIVE double z20_web_replay_end() {
  return r.lines.empty() ? 0 : static_cast<double>(r.lines.back().tick);
}
// The tick the replay was taken over at (0: not taken).
EMSCRIPTEN_KEEPALIVE double z20_web_replay_taken() { return static_cast<double>(r.taken.value_or(0)); }

// The replay at tick `tick`: from the state kept last before it (or
// power-on), the ticks after it run; at the end when the match ends first.
EMSCRIPTEN_KEEPALIVE void z20_web_replay_seek(double tick) {
  web_replay::why.clear();
  if (!r.on || r.taken) return (void)web_replay::said(r.on ? "the replay was taken over" : "no replay is open");
  const auto target = static_cast<std::uint64_t>(std::max(0.0, tick));
  auto best = r.states.upper_bound(target);
  const bool from_state = best != r.states.begin();
  const std::uint64_t from = from_state ? std::prev(best)->first : 0;
  if (!pc::running()) web_replay::restart();
  if (target < pc::ticks() || from > pc::ticks()) {
    if (from_state) web_replay::loaded(std::prev(best)->second);
    else web_replay::restart();
  }
  while (pc::running() && pc::ticks() < target) z20_web_advance();
}

// Takes the replay over at its tick now: fighter A (`a`) and B (`b`) each
// -1 left to the record's keys, 0 to the viewer's keys, 1 to 5 to the
// computer at that level with `seed`. The keys the record holds down for a
// fighter taken are let go at the next tick (all it holds when both are
// taken, as z20 --take-over does).
EMSCRIPTEN_KEEPALIVE void z20_web_replay_take(int a, int b, const char* seed) {
  web_replay::why.clear();
  if (!r.on || r.taken) return (void)web_replay::said(r.on ? "the replay was taken over already" : "no replay is open");
  const auto valid = [](int who) { return who >= -1 && who <= z20cpu::level_max; };
  if (!valid(a) || !valid(b) || (a < 0 && b < 0) || !seed) return (void)web_replay::said("no fighter to take over");
  const std::uint64_t now = pc::ticks();
  r.taken = now;
  // Both taken: the record has no say any more (its Space and Esc neither).
  r.record_plays = {a < 0, b < 0, a < 0 || b < 0};
  r.viewer_plays = {a == 0, b == 0, true};
  r.computer = {};
  if (a > 0) r.computer.level[0] = a;
  if (b > 0) r.computer.level[1] = b;
  r.computer.seed = std::strtoull(seed, nullptr, 10);
  r.states.clear();
  std::vector<hosts::KeyLine> played;
  for (const hosts::KeyLine& l : r.lines)
    if (l.tick <= now) played.push_back(l);
  const std::vector<std::uint8_t> held = hosts::releases_of_held(played);
  const std::vector<std::uint8_t> releases = hosts::bytes_of(held, {a >= 0, b >= 0, !r.record_plays.other});
  if (!releases.empty()) pc::schedule_keys(now + 1, releases);
  web_replay::restart_players();
}

// The page leaves the replay: the game plays on from here as a live match.
EMSCRIPTEN_KEEPALIVE void z20_web_replay_close() { r = {}; }

}  // extern "C"
