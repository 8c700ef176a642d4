// The z20 command: options checked and files opened before the machine
// starts, then the game run on it with the keyboard fed, keys recorded, and
// each pass traced and shot as asked.
#include "hosts/command/run.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <system_error>
#include <vector>

#include "fighters/act.h"
#include "hosts/command/chain.h"
#include "hosts/command/controls_file.h"
#include "hosts/command/drill.h"
#include "hosts/command/network.h"
#include "hosts/command/options.h"
#include "hosts/command/replay.h"
#include "hosts/common/computer.h"
#include "hosts/common/files.h"
#include "hosts/common/keys.h"
#include "hosts/common/overlay.h"
#include "hosts/common/record.h"
#include "hosts/common/trace.h"
#include "match/z20.h"
#include "platform/host.h"
#include "platform/machine.h"
#include "platform/media/clips.h"
#include "platform/media/synth.h"
#include "players/cpu.h"

#ifdef Z20_HAVE_WINDOW
#include "platform/window/window.h"
#endif

namespace z20cmd {

namespace fs = std::filesystem;

namespace {

// One shot or one state asked for: the pass it is of, its file (from where
// z20 was started), its name as given (for messages), and whether it was
// written.
struct Output {
  std::uint64_t pass = 0;
  std::string file;
  std::string name;
  bool done = false;
};

// What one run of the game writes as it goes; the pass probe reaches it here.
struct Run {
  std::ostream* err = nullptr;
  std::FILE* trace = nullptr;
  std::string trace_name;
  bool trace_failed = false;
  std::vector<Output> shots;
  bool shot_failed = false;
  std::vector<Output> saves;
  bool save_due = false;
  bool save_failed = false;
  std::uint64_t pass = 0;
  std::vector<hosts::KeyEvent> keys;
  std::vector<z20cpu::Player> players;  // the computer's, by --cpu
  Drill drill;                          // training mode
  bool boxes = false;                   // a window draws the hit boxes
  netplay::Held* held = nullptr;        // over the network: the lines and text of ticks not yet confirmed
  std::uint64_t players_from = 0;       // --take-over: the computer plays from this tick
};

Run* current = nullptr;

void write_trace(Run& r, const std::string& line) {
  if (r.trace && !r.trace_failed && std::fwrite(line.data(), 1, line.size(), r.trace) != line.size()) {
    *r.err << "z20: cannot write trace " << r.trace_name << ": " << std::strerror(errno) << "\n";
    r.trace_failed = true;
  }
}

void on_tick() {
  Run& r = *current;
  if (r.boxes) hosts::overlay_from_fighters();
  if (r.drill.on) z20train::on_tick(r.drill.session);  // F1 may turn it on at any pass
}

void on_pass(z20::Loop loop) {
  Run& r = *current;
  drill_pass(r.drill, loop, *r.err);
  if (pc::replaying()) return;
  r.pass = z20::pass_count;
  for (const Output& s : r.saves) r.save_due = r.save_due || s.pass == r.pass;
  if (r.trace && !r.trace_failed) {
    std::string line = hosts::trace_line(hosts::snapshot(r.pass, loop)) + "\n";
    // Over the network a pass may be run again: its line waits for its keys.
    if (r.held) r.held->trace(pc::ticks(), std::move(line));
    else write_trace(r, line);
  }
  for (Output& shot : r.shots) {
    if (shot.pass != r.pass) continue;
    std::string error;
    if (pc::save_png(shot.file, &error)) {
      shot.done = true;
    } else {
      *r.err << "z20: cannot write shot " << shot.name << ": " << error << "\n";
      r.shot_failed = true;
    }
  }
  if (pc::ticks() >= r.players_from)
    for (z20cpu::Player& p : r.players) z20cpu::on_pass(p, loop == z20::Loop::match);
}

// The states of the pass just traced, saved at its tick wait (the next wait).
void save_due_states() {
  Run& r = *current;
  if (!r.save_due) return;
  r.save_due = false;
  pc::State state;
  for (Output& save : r.saves) {
    if (save.pass != r.pass || save.done) continue;
    std::string why;
    if (state.body.empty() && !pc::save(state, &why)) {
      *r.err << "z20: cannot save the state of pass " << r.pass << ": " << why << "\n";
      r.save_failed = true;
      return;
    }
    if (pc::write_state_file(save.file, state, &why)) {
      save.done = true;
    } else {
      *r.err << "z20: " << save.name << ": " << why << "\n";
      r.save_failed = true;
    }
  }
}

// Takes the command's hooks off the machine and the game, whatever happens.
struct Detach {
  ~Detach() {
    z20::pass_probe = nullptr;
    z20::hit_probe = nullptr;
    pc::set_overlay({});
    current = nullptr;
    pc::set_key_recorder(nullptr);
    pc::set_terminal(nullptr);
    pc::attach(nullptr);
  }
};

// Back to the directory the command started in, whatever happens.
struct KeepDirectory {
  fs::path start = fs::current_path();
  ~KeepDirectory() {
    std::error_code ec;
    fs::current_path(start, ec);
  }
};

bool read_file(const std::string& path, std::string& text) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  std::ostringstream s;
  s << in.rdbuf();
  if (in.bad()) return false;
  text = s.str();
  return true;
}

std::string why() { return std::strerror(errno); }

// Everything one run of the command holds, from its options to its report,
// in the order it is made (and taken down in the reverse order).
struct Command {
  Command(Options options, std::ostream& out_, std::ostream& err_, const netplay::Opener& open_)
      : o(std::move(options)), out(out_), err(err_), open(open_) {}

  Options o;
  std::ostream& out;
  std::ostream& err;
  const netplay::Opener& open;  // empty: the options' own connection
  KeepDirectory keep;
  std::optional<pc::State> loaded;     // --load-state, read whole
  std::vector<hosts::KeyLine> schedule;
  Run r;
  std::unique_ptr<std::FILE, int (*)(std::FILE*)> trace{nullptr, std::fclose};
  std::unique_ptr<pc::clips::Clip> clip;
  std::unique_ptr<pc::SteppedWindow> window;
  TickLimit limit;
  Recording recording;
  std::function<void(const std::string&, bool)> to_terminal;

  bool netplay() const { return !o.host.empty() || !o.join.empty() || !o.lobby.empty(); }
  // A file name given, from the directory z20 was started in.
  std::string resolve(const std::string& name) const { return name.empty() ? name : (keep.start / name).string(); }
};

// A match over the network in place of the local run: the schedule is the
// local player's, the trace and the record get the confirmed passes and keys.
int play_netplay(Command& c) {
  const Options& o = c.o;
  Run& r = c.r;
  netplay::Settings s;
  s.hosting = !o.host.empty() || o.host_room;
  std::string why;
  if (o.lobby.empty()) netplay::parse_endpoint(s.hosting ? o.host : o.join, s.hosting, s.address, s.port, why);
  s.input_delay = o.input_delay;
  s.rollback = o.rollback;
  s.version = Z20_VERSION;
  if (c.open) {
    s.open = c.open;
  } else if (!o.lobby.empty()) {
    s.dial_seconds = 10;  // the other side of a room may be a page on a busy machine
    // The host's first line of output is its room's code, for the one who joins.
    s.open = netplay::lobby_opener({o.lobby, o.host_room, o.join_room, "z20 " Z20_VERSION,
                                    [&c](const std::string& code) { c.out << "room " << code << std::endl; }});
  } else {
    s.open = netplay::enet_opener(s);
  }
  for (const hosts::KeyLine& line : c.schedule) s.schedule.emplace_back(line.tick, line.bytes);
  netplay::Outputs out;
  out.err = &c.err;
  out.key = [&r](std::uint64_t tick, std::uint8_t byte) { r.keys.push_back({tick, byte}); };
  pc::set_key_recorder(nullptr);
  netplay::Held held({[&r](const std::string& line) { write_trace(r, line); }, c.to_terminal});
  struct Unhold {
    Run& r;
    ~Unhold() { r.held = nullptr; }
  } unhold{r};
  r.held = &held;
  return netplay::play(s, out, held, c.window.get());
}

// A watcher of a lobby's room in place of the local run: the trace gets
// every pass it plays.
int play_watch(Command& c) {
  netplay::WatchSettings s;
  s.err = &c.err;
  s.version = Z20_VERSION;
  netplay::LobbyRoom room;
  room.url = c.o.lobby;
  room.watch = true;
  room.code = c.o.watch_room;
  s.open = c.open ? c.open : netplay::lobby_opener(room);
  return netplay::watch(s, c.window.get());
}

// What the options alone settle: an error, the help, the version, or
// options that do not go together. Nothing when the run goes on.
std::optional<int> settle(const ParsedOptions& parsed, std::ostream& out, std::ostream& err) {
  if (!parsed.error.empty()) {
    err << "z20: " << parsed.error << " (try --help)\n";
    return usage_status;
  }
  const Options& o = parsed.options;
  if (o.help) {
    out << usage();
    return 0;
  }
  if (o.version) {
    out << "z20 " << Z20_VERSION << "\n";
    return 0;
  }
  const bool netplay = !o.host.empty() || !o.join.empty() || !o.lobby.empty();
  // They belong to one machine's run: the record of a netplay match replays
  // headless to the same match, and takes them there.
  if (netplay && o.training) {
    err << "z20: training mode does not go with --host or --join (try --help)\n";
    return usage_status;
  }
  if (netplay &&
      (!o.shots.empty() || !o.save_states.empty() || !o.load_state.empty() || o.max_ticks || !o.video.empty())) {
    err << "z20: --shot, --save-state, --load-state, --max-ticks and --video do not go with --host or --join;"
           " --record the match and give them to its replay (try --help)\n";
    return usage_status;
  }
  return std::nullopt;
}

// What the run reads before the machine starts: the state to start from,
// the key schedule, the players' controls. False with a message.
bool read_inputs(Command& c) {
  const Options& o = c.o;
  if (!o.load_state.empty()) {
    c.loaded.emplace();
    std::string why;
    if (!pc::read_state_file(c.resolve(o.load_state), *c.loaded, &why)) {
      c.err << "z20: " << o.load_state << ": " << why << "\n";
      return false;
    }
  }
  if (!o.keys.empty()) {
    std::string text;
    if (!read_file(c.resolve(o.keys), text)) {
      c.err << "z20: " << o.keys << ": cannot read the key schedule: " << why() << "\n";
      return false;
    }
    hosts::ParsedKeys keys = hosts::parse_keys(text, o.keys);
    if (!keys.error.empty()) {
      c.err << "z20: " << keys.error << "\n";
      return false;
    }
    c.schedule = std::move(keys.lines);
  }
  if (const std::string why = load_controls(c.resolve(o.controls), o.controls, !o.headless); !why.empty()) {
    c.err << "z20: " << why << "\n";
    return false;
  }
  return true;
}

std::vector<Output> outputs(const Command& c, const std::vector<Shot>& asked) {
  std::vector<Output> out;
  for (const Shot& s : asked) out.push_back({s.pass, c.resolve(s.file), s.file});
  return out;
}

// The clip of --video, made before the machine starts.
bool open_clip(Command& c) {
  const Options& o = c.o;
  if (o.video.empty()) return true;
  std::string error;
  pc::clips::Settings settings;
  settings.scale = o.video_scale;
  settings.panel = o.clip_overlay;
  settings.amplitude = pc::media::tone_amplitude(o.mute ? 0 : o.volume_percent);  // as loud as the window's speaker
  c.clip = pc::clips::Clip::create(c.resolve(o.video), settings, error);
  if (!c.clip) {
    c.err << "z20: " << o.video << ": " << error << "\n";
    return false;
  }
  return true;
}

// What the run writes, opened or made before the machine starts so that a
// name that cannot be written is found first: training's files, the
// computer's players, the shots and states, the trace, the key record, the
// clip; and the folder of the game's files entered. False with a message.
bool open_outputs(Command& c) {
  const Options& o = c.o;
  Run& r = c.r;
  r.err = &c.err;
  std::string recording;
  if (const auto at = o.dummy.find("play:"); at == 0) recording = c.resolve(o.dummy.substr(5));
  if (!drill_start(r.drill, o, c.resolve(o.meter), recording, c.err)) return false;
  r.players = hosts::computer_players({o.cpu, o.cpu_seed});
  r.shots = outputs(c, o.shots);
  r.saves = outputs(c, o.save_states);
  if (!o.trace.empty()) {
    c.trace.reset(std::fopen(c.resolve(o.trace).c_str(), "wb"));
    if (!c.trace) {
      c.err << "z20: " << o.trace << ": cannot create the trace: " << why() << "\n";
      return false;
    }
    r.trace = c.trace.get();
    r.trace_name = o.trace;
  }
  if (!o.record.empty()) {
    std::ofstream probe(c.resolve(o.record), std::ios::binary | std::ios::trunc);
    if (!probe) {
      c.err << "z20: " << o.record << ": cannot create the key record: " << why() << "\n";
      return false;
    }
  }
  if (!o.data.empty()) {
    std::error_code ec;
    fs::current_path(o.data, ec);
    if (ec) {
      c.err << "z20: --data " << o.data << ": " << ec.message() << "\n";
      return false;
    }
  }
  // A replay's link is checked against the game files, here.
  if (const std::string why = replay_schedule(o, c.resolve(o.keys_after), c.schedule); !why.empty()) {
    c.err << "z20: " << why << "\n";
    return false;
  }
  r.players_from = o.take_over.value_or(0);
  return open_clip(c);
}

// The window, unless headless: its settings from the options, the
// computer's players and training's hotkeys. False with a message.
bool open_window(Command& c) {
  const Options& o = c.o;
  if (o.headless) return true;
#ifdef Z20_HAVE_WINDOW
  Run& r = c.r;
  pc::window::Options w;
  w.scale = o.scale;
  w.fullscreen = o.fullscreen;
  w.square_pixels = o.square_pixels;
  w.mute = o.mute;
  w.rewind = o.rewind;
  w.volume_percent = o.volume_percent;
  w.shot_directory = c.keep.start.string();  // F12 and F9 save where z20 was started, not in --data
  w.clip_scale = o.video_scale;
  w.clip_panel = o.clip_overlay;
  if (!r.players.empty()) w.title = "z20 - " + z20cpu::describe(r.players);
  for (std::size_t i = 0; i < o.cpu.size(); ++i) w.pad_players[i] = !o.cpu[i];  // pads play the others
  if (r.drill.window) {
    w.host_key = [&r](int f_key, int modifier) { return drill_key(r.drill, f_key, modifier); };
    w.key_filter = [&r](std::vector<std::uint8_t>& bytes) { drill_filter(r.drill, bytes); };
  }
  if (o.take_over) w.key_filter = after_take_over(*o.take_over, std::move(w.key_filter));
  std::string error;
  c.window = pc::window::open(w, error);
  if (!c.window) {
    c.err << "z20: cannot open the window: " << error << " (--headless runs without one)\n";
    return false;
  }
#else
  c.err << "z20: this z20 was built without a window; running headless\n";
#endif
  return true;
}

// The chain of backends the machine waits through: the tick limit (which
// saves the states due), the clip's recording when there is one, the window.
void chain_backends(Command& c) {
  Run& r = c.r;
  c.limit.inner = c.window.get();
  if (c.clip) {
    c.recording.inner = c.window.get();
    c.recording.clip = c.clip.get();
    c.limit.inner = &c.recording;
  }
  c.limit.last_tick = c.o.max_ticks;
  c.limit.at_wait = [&r] {
    save_due_states();
    if (r.drill.on || r.drill.window) z20train::at_wait(r.drill.session);
  };
  // Keys undone by a rewind or a load leave the record: it holds the run
  // that was played to its end (with --load-state of a slot, from that slot).
  c.limit.after_load = [&r] { std::erase_if(r.keys, [](const hosts::KeyEvent& k) { return k.tick > pc::ticks(); }); };
  pc::attach(&c.limit);
}

// The machine powered on with the run's hooks: the backends, the key
// recorder, the console's text, the probes of each pass and tick.
void start_machine(Command& c) {
  pc::Config config;
  config.xms_present = c.o.xms_present;
  if (c.o.xms_kb) config.xms_kb = *c.o.xms_kb;
  z20::reset_game();
  pc::boot(config);
  chain_backends(c);
  Run& r = c.r;
  const bool keys_recorded = !c.o.record.empty();
  if (keys_recorded || r.drill.window)
    pc::set_key_recorder([&r, keys_recorded](std::uint64_t tick, std::uint8_t byte) {
      if (keys_recorded) r.keys.push_back({tick, byte});
      drill_key_seen(r.drill, tick, byte);
    });
  c.to_terminal = [&c](const std::string& text, bool is_error) {
    std::ostream& to = is_error ? c.err : c.out;
    to << text;
    to.flush();
  };
  pc::set_terminal([&c](const std::string& text, bool is_error) {
    // A stop by --max-ticks is no fatal message of the game's.
    if (is_error && c.limit.stopped) return;
    // Over the network the text of a tick waits for its keys.
    if (c.r.held) c.r.held->text(pc::ticks(), text, is_error);
    else c.to_terminal(text, is_error);
  });
  current = &r;
  z20::pass_probe = on_pass;
  r.boxes = c.window != nullptr;  // only a window draws the boxes
  if (r.boxes || r.drill.on || r.drill.window) z20::hit_probe = on_tick;
}

// The state of --load-state put on the machine; false with a message.
bool load_state(Command& c) {
  if (!c.loaded) return true;
  const Options& o = c.o;
  std::string why;
  if (!pc::load(*c.loaded, z20::program(), &why)) {
    c.err << "z20: " << o.load_state << ": not a state of this game: " << why << "\n";
    return false;
  }
  c.r.pass = z20::pass_count;
  const std::uint32_t here = o.data.empty() ? 0 : pc::files_fingerprint_here();
  if (here != 0 && c.loaded->fingerprint != 0 && here != c.loaded->fingerprint)
    c.err << "z20: " << o.load_state << " was saved with other game files than those in " << o.data
          << "; the state plays with its own\n";
  return true;
}

// The game run to its end: over the network, or here with the schedule's
// keys still to come. The game's exit status.
int play(Command& c) {
  if (!c.o.watch_room.empty()) return play_watch(c);
  if (c.netplay()) return play_netplay(c);
  for (const hosts::KeyLine& line : c.schedule)
    if (line.tick > pc::ticks()) pc::schedule_keys(line.tick, line.bytes);
  return c.loaded ? pc::run_on() : pc::run(z20::program());
}

// Whether every shot and state asked for of a pass the run reached was
// written; says which were not.
bool outputs_written(const Command& c) {
  const Run& r = c.r;
  bool written = true;
  for (const Output& s : r.shots) {
    if (s.done || s.pass <= r.pass) continue;
    c.err << "z20: the run ended after pass " << r.pass << "; no shot of pass " << s.pass << " in " << s.name << "\n";
    written = false;
  }
  for (const Output& s : r.saves) {
    if (s.done || r.save_failed || s.pass <= r.pass) continue;
    c.err << "z20: the run ended after pass " << r.pass << "; no state of pass " << s.pass << " in " << s.name
          << "\n";
    written = false;
  }
  return written;
}

// The end of the run: the window closed, the outputs finished and the key
// record written, what went wrong said. The status: the game's, or 1 when
// the game ended well but an output failed.
int report(Command& c, int status) {
  const Options& o = c.o;
  Run& r = c.r;
  c.window.reset();
  if (status == 255 && o.xms_present) {
    // The game's own message names no file; say which folder lacked the picture.
    const std::string missing = hosts::no_back_pcx(std::filesystem::current_path().string());
    if (!missing.empty()) c.err << "z20: " << missing << " (--data DIR names the folder of the game's files)\n";
  }
  bool failed = r.trace_failed || r.shot_failed || r.save_failed || !drill_finish(r.drill, c.err);
  if (c.clip) {
    std::string error;
    if (!c.clip->finish(c.recording.end, error)) {
      c.err << "z20: " << o.video << ": " << error << "\n";
      failed = true;
    }
  }
  if (c.limit.stopped) c.err << "z20: stopped after tick " << *c.limit.last_tick << " (--max-ticks)\n";
  if (c.trace && std::fclose(c.trace.release()) != 0 && !r.trace_failed) {
    c.err << "z20: cannot write trace " << o.trace << ": " << why() << "\n";
    failed = true;
  }
  if (!outputs_written(c)) failed = true;
  if (!o.record.empty()) {
    const std::string text = hosts::format_record(r.keys, hosts::origin_here());
    std::ofstream rec(c.resolve(o.record), std::ios::binary | std::ios::trunc);
    rec << text;
    rec.close();
    if (!rec) {
      c.err << "z20: " << o.record << ": cannot write the key record\n";
      failed = true;
    }
  }
  if (failed && status == 0) status = 1;
  return status;
}

}  // namespace

int run(std::span<const std::string_view> args, std::ostream& out, std::ostream& err) { return run(args, out, err, {}); }

int run(std::span<const std::string_view> args, std::ostream& out, std::ostream& err, const netplay::Opener& open) {
  ParsedOptions parsed = parse_options(args);
  if (const std::optional<int> settled = settle(parsed, out, err)) return *settled;
  Command c(std::move(parsed.options), out, err, open);
  if (!read_inputs(c) || !open_outputs(c)) return usage_status;
  if (!open_window(c)) return 1;
  start_machine(c);
  int status = 0;
  {
    Detach detach;
    if (!load_state(c)) return usage_status;
    status = play(c);
  }
  return report(c, status);
}

}  // namespace z20cmd
