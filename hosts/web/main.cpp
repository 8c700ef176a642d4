// The page's host of the machine: the page's script drives it tick by tick
// from its animation frames and reads the speaker's samples, the trace and
// the key record back through these calls (the screen through screen.cpp's,
// states and training through their own files'). Every call that may run
// the program (start, advance, load) returns nothing: the program's context
// is one of Emscripten's fibers, and a switch to it unwinds the call.
#include <emscripten/emscripten.h>
#include <unistd.h>

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "hosts/common/computer.h"
#include "hosts/common/keys.h"
#include "hosts/common/overlay.h"
#include "hosts/common/record.h"
#include "hosts/common/trace.h"
#include "hosts/training/training.h"
#include "hosts/web/online/session.h"
#include "hosts/web/page.h"
#include "hosts/web/replay.h"
#include "match/z20.h"
#include "platform/host.h"
#include "platform/machine.h"
#include "platform/media/bindings.h"
#include "platform/media/controls.h"
#include "platform/media/scancodes.h"
#include "platform/media/tone_track.h"
#include "platform/web/run_through.h"
#include "players/cpu.h"

namespace web_page {

Page& page() {
  static Page p;
  return p;
}

// The computer's players of the page's choice, from their beginning. Each
// takes the keys of its own that the keyboard holds (a loaded state's) as
// held, so that it lets them go when it no longer wants them.
void start_players() {
  Page& p = page();
  p.players = hosts::computer_players(web_replay::computer().value_or(p.cpu));
  const std::vector<std::uint8_t> down = pc::held_keys();
  for (z20cpu::Player& player : p.players) {
    for (const std::uint8_t code : z20cpu::keys_of(player.side)) {
      const bool own = code != 0x39 || player.presses_space;
      if (own && std::find(down.begin(), down.end(), code) != down.end()) player.held[code] = 1;
    }
  }
}

const char* hand(const std::string& s) {
  page().text_out = s;
  return page().text_out.c_str();
}

// `buffer` made `n` bytes (at most a state's largest file) for the page to
// write into.
std::uint8_t* sized(std::vector<std::uint8_t>& buffer, int n) {
  constexpr int most_bytes = 96 << 20;
  buffer.assign(n > 0 && n <= most_bytes ? static_cast<std::size_t>(n) : 0, 0);
  return buffer.data();
}

}  // namespace web_page

namespace {

using web_page::hand;
using web_page::page;
using web_page::Page;
using web_page::PageBackend;
using web_page::start_players;

void on_pass(z20::Loop loop) {
  if (pc::replaying()) return;
  const hosts::PassState s = hosts::snapshot(z20::pass_count, loop);
  if (netplay::Held* held = web_online::held()) {
    // Online, a pass may be run again: its line waits for its tick's keys.
    held->trace(pc::ticks(), hosts::trace_line(s));
  } else {
    std::vector<std::string>& t = page().trace;
    t.resize(static_cast<std::size_t>(z20::pass_count - 1));
    t.push_back(hosts::trace_line(s));
  }
  page().power = {s.A.pwr, s.B.pwr};
  for (z20cpu::Player& p : page().players) z20cpu::on_pass(p, loop == z20::Loop::match);
}

// Training's part of a pass: the refill (also while a state's ticks run
// again), the meter and its line, the dummy; the match's first pass kept.
void training_pass(z20::Loop loop) {
  Page& p = page();
  if (!p.training) {
    if (!pc::replaying() && loop == z20::Loop::match && !p.trainer.start) p.trainer.start_due = true;
    return;
  }
  z20train::on_pass(p.trainer, loop, z20::pass_count, pc::replaying());
  if (!pc::replaying() && loop == z20::Loop::match) p.meter = z20train::meter_line(p.trainer.meter);
}

void pass_probe(z20::Loop loop) {
  training_pass(loop);
  on_pass(loop);
}

void tick_probe() {
  hosts::overlay_from_fighters();
  if (page().training) z20train::on_tick(page().trainer);
}

// The match run headless to its end over the game files in `data` and the
// key schedule in `keys`, as the z20 command runs it: 2 when the schedule or
// the folder cannot be read, else the game's exit status.
int run_headless(const char* data, const char* keys) {
  // Read in blocks: a stream's copy into another goes a character at a time.
  std::string text;
  std::FILE* in = std::fopen(keys, "rb");
  if (!in) return 2;
  char block[4096];
  for (std::size_t n; (n = std::fread(block, 1, sizeof block, in)) > 0;) text.append(block, n);
  const bool read = !std::ferror(in);
  std::fclose(in);
  const hosts::ParsedKeys schedule = hosts::parse_keys(text, keys);
  if (!read || !schedule.error.empty()) return 2;
  char start[4096];
  if (!getcwd(start, sizeof start) || chdir(data) != 0) return 2;
  if (pc::running()) {
    pc::stop(0);
    pc::finish();
  }
  z20::pass_probe = nullptr;
  z20::hit_probe = nullptr;
  pc::set_key_recorder(nullptr);
  pc::set_terminal(nullptr);
  z20::reset_game();
  pc::boot({});
  pc::attach(nullptr);
  for (const hosts::KeyLine& line : schedule.lines) pc::schedule_keys(line.tick, line.bytes);
  // Nothing runs between its waits: the program runs to its end in one go.
  const pc::web::RunThrough through(pc::web::RunThrough::to_end);
  const int status = pc::run(z20::program());
  if (chdir(start) != 0) return 1;
  return status;
}

// Powers the machine on with the game files in `folder` (the page wrote
// them there), its outputs the page's; the program not started yet.
void boot(const char* folder) {
  web_replay::stop();  // a new start ends a replay
  Page& p = page();
  if (pc::running()) {
    pc::stop(0);
    pc::finish();
  }
  p.keys.clear();
  p.trace.clear();
  p.power = {};
  p.terminal.clear();
  p.errors.clear();
  if (chdir(folder) != 0) p.errors += std::string("z20: no folder ") + folder + "\n";
  z20::reset_game();
  pc::boot({});
  pc::attach(&p.backend);
  if (p.backend.track) p.backend.track->restart(0, 0);
  pc::set_key_recorder([](std::uint64_t tick, std::uint8_t byte) {
    page().keys.push_back({tick, byte});
    if (page().training) z20train::dummy_key_seen(page().trainer.dummy, tick, byte);
  });
  pc::set_terminal([](const std::string& text, bool is_error) {
    if (netplay::Held* held = web_online::held()) held->text(pc::ticks(), text, is_error);
    else (is_error ? page().errors : page().terminal) += text;
  });
  z20::pass_probe = pass_probe;
  z20::hit_probe = tick_probe;
  z20train::start(p.trainer, p.trainer.settings);
  p.meter.clear();
}

// Bytes typed on the machine's keyboard now (the game's own keys, or the
// keyboard's through the bindings); they reach the game at the next tick. A
// replay's fighters are the record's; while the dummy is recorded, the
// person's keys steer it; online, the session takes them.
void type_in(std::vector<std::uint8_t> out) {
  if (out.empty()) return;
  web_replay::filter(out);
  if (page().training) z20train::dummy_steer(page().trainer.dummy, out);
  if (!out.empty() && !web_online::divert(out)) pc::type_keys(out);
}

// The keyboard's bytes for its physical keys: through the bindings to the
// game's keys, then typed.
void key_in(std::span<const std::uint8_t> bytes) {
  if (!bytes.empty()) type_in(page().router.route(bytes));
}

// The PC's key of a kind (pc::media::KeyKind) and make code from the page;
// no key for anything else.
pc::media::PcKey pc_key(int kind, int code) {
  using pc::media::KeyKind;
  if (kind < static_cast<int>(KeyKind::plain) || kind > static_cast<int>(KeyKind::pause) || code <= 0 || code >= 0x80)
    return {};
  return {static_cast<KeyKind>(kind), static_cast<std::uint8_t>(code)};
}

}  // namespace

extern "C" {

// Powers the machine on with the game files in `folder` and runs the game
// to its first wait.
EMSCRIPTEN_KEEPALIVE void z20_web_start(const char* folder) {
  web_online::stop();
  boot(folder);
  start_players();
  pc::start(z20::program());
}

// An online match from power-on with the game files in `folder`: this page
// plays fighter A when `hosting`, else B, the session's keys and trace
// confirmed as they come (online/session.h). "" once started, else why not.
EMSCRIPTEN_KEEPALIVE const char* z20_web_online_start(const char* folder, int hosting, int input_delay, int rollback,
                                                     const char* code, const char* keys) {
  web_online::stop();
  boot(folder);
  page().players.clear();  // people play online: no computer
  web_online::Start s;
  s.hosting = hosting != 0;
  s.input_delay = std::clamp(input_delay, 0, 8);
  s.rollback = std::clamp(rollback, 1, 30);
  s.code = code ? code : "";
  s.version = Z20_VERSION;
  s.schedule = keys ? keys : "";
  web_online::Outputs out;
  out.trace = [](const std::string& line) { page().trace.push_back(line); };
  out.terminal = [](const std::string& text, bool is_error) { (is_error ? page().errors : page().terminal) += text; };
  out.key = [](std::uint64_t tick, std::uint8_t byte) { page().keys.push_back({tick, byte}); };
  out.speaker = &page().backend;
  pc::set_key_recorder(nullptr);  // the session records the confirmed keys
  std::string why;
  return hand(web_online::start(s, std::move(out), why) ? "" : why);
}

// Watches the lobby's room `code` from power-on with the game files in
// `folder` (online/session.h); its passes traced and its keys recorded as
// any run's.
EMSCRIPTEN_KEEPALIVE void z20_web_watch_start(const char* folder, const char* code) {
  web_online::stop();
  boot(folder);
  page().players.clear();
  web_online::start_watch(code ? code : "", &page().backend);
}

// Delivers the next tick and runs the program to its wait for the one after.
EMSCRIPTEN_KEEPALIVE void z20_web_advance() {
  if (!pc::running()) return;
  web_replay::feed();
  {
    const pc::web::RunThrough through(pc::ticks() + 1);
    pc::advance();
  }
  web_replay::kept();
  if (pc::running()) z20train::at_wait(page().trainer);
  if (!pc::running()) pc::finish();  // the program's leftovers undone, the text screen shown
}

EMSCRIPTEN_KEEPALIVE int z20_web_running() { return pc::running() ? 1 : 0; }
EMSCRIPTEN_KEEPALIVE int z20_web_status() { return pc::running() ? -1 : pc::exit_status(); }
EMSCRIPTEN_KEEPALIVE double z20_web_ticks() { return static_cast<double>(pc::ticks()); }
EMSCRIPTEN_KEEPALIVE double z20_web_pass() { return static_cast<double>(z20::pass_count); }
EMSCRIPTEN_KEEPALIVE int z20_web_power(int side) { return page().power[side == 0 ? 0 : 1]; }

// Bytes the keyboard sends now as they are (the pads' game keys); they
// reach the game at the next tick.
EMSCRIPTEN_KEEPALIVE void z20_web_type(const std::uint8_t* bytes, int n) {
  if (n <= 0 || n > 64) return;
  type_in(std::vector<std::uint8_t>(bytes, bytes + n));
}

// A key of the keyboard (its kind and make code, as the page's key table
// gives them) pressed, again on each repeat, or let go: held until let go
// once, its bytes through the bindings. While another hand holds it
// (`elsewhere`: a touch), a press sends nothing and a release only ends the
// keyboard's hold; the other hand lets it go.
EMSCRIPTEN_KEEPALIVE void z20_web_pc_key(int kind, int code, int down, int elsewhere) {
  const pc::media::PcKey key = pc_key(kind, code);
  if (!key || (down && elsewhere)) return;
  const pc::media::KeyBytes bytes = down ? page().held.press(key) : page().held.release(key);
  if (!elsewhere) key_in(bytes.bytes());
}

// A key held by another hand than the keyboard (a touch), down with its
// first holder and up with its last: its own bytes typed as they are (a
// game key), unless the keyboard holds it too.
EMSCRIPTEN_KEEPALIVE void z20_web_hand_key(int kind, int code, int down) {
  const pc::media::PcKey key = pc_key(kind, code);
  if (!key || page().held.holds(key)) return;
  const pc::media::KeyBytes bytes = down ? pc::media::make_bytes(key) : pc::media::break_bytes(key);
  type_in({bytes.bytes().begin(), bytes.bytes().end()});
}

// The keyboard lets go of every key it holds (the page lost the focus).
EMSCRIPTEN_KEEPALIVE void z20_web_let_go() { key_in(page().held.release_all()); }

// The players' bindings from a controls file's text (the page let go of
// every key first): "" once taken, else "line N: what is wrong" and nothing
// changed.
EMSCRIPTEN_KEEPALIVE const char* z20_web_controls(const char* text) {
  const pc::media::BindingsRead read = pc::media::read_bindings(text);
  if (!read.error.empty()) return hand("line " + std::to_string(read.line) + ": " + read.error);
  pc::media::set_bindings(read.bindings);
  page().router = {};
  return hand("");
}
EMSCRIPTEN_KEEPALIVE const char* z20_web_controls_text() { return hand(pc::media::write_bindings(pc::media::bindings())); }

EMSCRIPTEN_KEEPALIVE int z20_web_pad_code(int player, int button) {
  if (button < 0 || button >= pc::media::pad_buttons) return 0;
  return pc::media::pad_code(player, static_cast<pc::media::PadButton>(button));
}

EMSCRIPTEN_KEEPALIVE const char* z20_web_trace() {
  std::string s;
  for (const std::string& line : page().trace) s += line + "\n";
  return hand(s);
}
// The key record so far, with the version and game files it was made with.
EMSCRIPTEN_KEEPALIVE const char* z20_web_record() { return hand(hosts::format_record(page().keys, hosts::origin_here())); }
EMSCRIPTEN_KEEPALIVE const char* z20_web_take_terminal(int errors) {
  std::string& text = errors ? page().errors : page().terminal;
  const char* s = hand(text);
  text.clear();
  return s;
}

// Sound from now on at `rate` samples a second, as the speaker stands.
EMSCRIPTEN_KEEPALIVE void z20_web_sound(int rate) {
  if (rate < 8000 || rate > 192000) return;
  PageBackend& b = page().backend;
  b.track.emplace(rate, 0.25f);
  b.track->restart(pc::now(), pc::speaker_hz());
}
// The samples up to the machine's present; their count in z20_web_sample_count().
EMSCRIPTEN_KEEPALIVE const float* z20_web_samples() {
  Page& p = page();
  p.samples.clear();
  if (p.backend.track) p.backend.track->render_until(pc::now(), p.samples);
  return p.samples.data();
}
EMSCRIPTEN_KEEPALIVE int z20_web_sample_count() { return static_cast<int>(page().samples.size()); }
// After a pause: the speaker goes on from now with no samples for the time between.
EMSCRIPTEN_KEEPALIVE void z20_web_sound_resync() {
  PageBackend& b = page().backend;
  if (b.track) b.track->restart(pc::now(), pc::speaker_hz());
}

// The key schedule in `text` (the --keys format) fed to the running game;
// 0 when it does not parse.
EMSCRIPTEN_KEEPALIVE int z20_web_schedule(const char* text) {
  const hosts::ParsedKeys keys = hosts::parse_keys(text, "schedule");
  if (!keys.error.empty()) return 0;
  for (const hosts::KeyLine& line : keys.lines)
    if (line.tick > pc::ticks()) pc::schedule_keys(line.tick, line.bytes);
  return 1;
}

// The computer's part from the next start: the level at which it plays
// fighter A and B (0: a person does) and the seed of its random choices, in
// decimal. 0, with nothing changed, for a level or a seed out of range.
EMSCRIPTEN_KEEPALIVE int z20_web_cpu(int a, int b, const char* seed) {
  const auto level_ok = [](int l) { return l == 0 || (l >= z20cpu::level_min && l <= z20cpu::level_max); };
  if (!level_ok(a) || !level_ok(b) || !seed) return 0;
  const std::string_view text(seed);
  std::uint64_t n = 0;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), n);
  if (text.empty() || ec != std::errc{} || end != text.data() + text.size()) return 0;
  hosts::Computer& c = page().cpu;
  c.level[0] = a ? std::optional<int>(a) : std::nullopt;
  c.level[1] = b ? std::optional<int>(b) : std::nullopt;
  c.seed = n;
  return 1;
}
// What the computer plays in this run, as the window's title says it
// ("computer plays B at level 3"); empty when people play both fighters.
EMSCRIPTEN_KEEPALIVE const char* z20_web_cpu_shown() { return hand(z20cpu::describe(page().players)); }

// For the benchmarks: the match as the z20 command plays it headless
// (--headless --data DATA --keys KEYS), in the page's module, with the
// command's exit status in z20_web_why(). It takes the machine over: the
// page's game is gone after it.
EMSCRIPTEN_KEEPALIVE void z20_web_run_command(const char* data, const char* keys) {
  page().why = std::to_string(run_headless(data, keys));
}

}  // extern "C"

namespace web_replay {
void load_state(const pc::State& s) { web_page::load_decoded(s); }
void restart_players() { start_players(); }
std::vector<std::string>& trace() { return page().trace; }
std::vector<hosts::KeyEvent>& keys() { return page().keys; }
}  // namespace web_replay

int main() { return 0; }
