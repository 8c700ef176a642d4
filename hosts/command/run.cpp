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
#include "hosts/command/controls_file.h"
#include "hosts/command/drill.h"
#include "hosts/command/network.h"
#include "hosts/command/options.h"
#include "hosts/common/computer.h"
#include "hosts/common/files.h"
#include "hosts/common/keys.h"
#include "hosts/common/overlay.h"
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

// Saves the states due at this wait, stops the machine when it would move
// its clock past the last tick asked for, and otherwise hands every call on
// to the backend it wraps (none: headless).
struct TickLimit : pc::Backend {
  pc::Backend* inner = nullptr;
  std::optional<std::uint64_t> last_tick;
  bool stopped = false;
  std::function<void()> at_wait;
  std::function<void()> after_load;  // the window went back to a state
  std::uint64_t loads_seen = 0;

  void wait_until(std::uint64_t time) override {
    if (at_wait) at_wait();
    if (inner) {
      inner->wait_until(time);
      if (pc::loads() != loads_seen && after_load) after_load();
      loads_seen = pc::loads();
      if (pc::waiting_for() != time) return;  // the wait of another moment now
    }
    // Compared in ticks: the time of a far tick would not fit the clock's units.
    if (last_tick && time / pc::units_per_tick >= *last_tick + (time % pc::units_per_tick != 0 ? 0 : 1)) {
      stopped = true;
      throw pc::ProgramExit{stopped_status};
    }
  }
  void speaker(unsigned hz) override {
    if (inner) inner->speaker(hz);
  }
  void program_ended(int status) override {
    if (inner) inner->program_ended(status);
  }
};

// Gives a clip the screen before every wait and every change of the speaker,
// at the machine's time, and hands every call on.
struct Recording : pc::Backend {
  pc::Backend* inner = nullptr;
  pc::clips::Clip* clip = nullptr;
  std::uint64_t end = 0;
  std::uint64_t shift = 0, last = 0;  // a state loaded in the window goes on later in the clip

  std::uint64_t clip_time() {
    const std::uint64_t t = pc::now() + shift;
    if (t < last) shift += last - t;
    return last = pc::now() + shift;
  }
  void wait_until(std::uint64_t time) override {
    clip->screen(clip_time());
    if (inner) inner->wait_until(time);
  }
  void speaker(unsigned hz) override {
    clip->speaker(clip_time(), hz);
    if (inner) inner->speaker(hz);
  }
  void program_ended(int status) override {
    end = clip_time();
    clip->screen(end);
    if (inner) inner->program_ended(status);
  }
};

// What one run of the game writes as it goes; the pass probe reaches it here.
struct Run {
  std::ostream* err = nullptr;
  std::FILE* trace = nullptr;
  std::string trace_name;
  bool trace_failed = false;
  std::vector<Shot> shots;
  std::vector<std::string> shot_names;  // as given, for messages
  std::vector<bool> shot_done;
  bool shot_failed = false;
  std::vector<Shot> saves;
  std::vector<std::string> save_names;
  std::vector<bool> save_done;
  bool save_due = false;
  bool save_failed = false;
  std::uint64_t pass = 0;
  std::vector<hosts::KeyEvent> keys;
  std::vector<z20cpu::Player> players;  // the computer's, by --cpu
  Drill drill;                          // training mode
  bool boxes = false;                   // a window draws the hit boxes
  netplay::Held* held = nullptr;        // over the network: the lines and text of ticks not yet confirmed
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
  for (const Shot& s : r.saves) r.save_due = r.save_due || s.pass == r.pass;
  if (r.trace && !r.trace_failed) {
    std::string line = hosts::trace_line(hosts::snapshot(r.pass, loop)) + "\n";
    // Over the network a pass may be run again: its line waits for its keys.
    if (r.held) r.held->trace(pc::ticks(), std::move(line));
    else write_trace(r, line);
  }
  for (std::size_t i = 0; i < r.shots.size(); ++i) {
    if (r.shots[i].pass != r.pass) continue;
    std::string error;
    if (pc::save_png(r.shots[i].file, &error)) {
      r.shot_done[i] = true;
    } else {
      *r.err << "z20: cannot write shot " << r.shot_names[i] << ": " << error << "\n";
      r.shot_failed = true;
    }
  }
  for (z20cpu::Player& p : r.players) z20cpu::on_pass(p, loop == z20::Loop::match);
}

// The states of the pass just traced, saved at its tick wait (the next wait).
void save_due_states() {
  Run& r = *current;
  if (!r.save_due) return;
  r.save_due = false;
  pc::State state;
  for (std::size_t i = 0; i < r.saves.size(); ++i) {
    if (r.saves[i].pass != r.pass || r.save_done[i]) continue;
    std::string why;
    if (state.body.empty() && !pc::save(state, &why)) {
      *r.err << "z20: cannot save the state of pass " << r.pass << ": " << why << "\n";
      r.save_failed = true;
      return;
    }
    if (pc::write_state_file(r.saves[i].file, state, &why)) {
      r.save_done[i] = true;
    } else {
      *r.err << "z20: " << r.save_names[i] << ": " << why << "\n";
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

// A match over the network in place of the local run: the schedule is the
// local player's, the trace and the record get the confirmed passes and keys.
int play_netplay(const Options& o, const std::vector<hosts::KeyLine>& schedule, Run& r, pc::SteppedWindow* window,
                 std::ostream& stdout_, std::ostream& err, const std::function<void(const std::string&, bool)>& terminal,
                 const netplay::Opener& open) {
  netplay::Settings s;
  s.hosting = !o.host.empty() || o.host_room;
  std::string why;
  if (o.lobby.empty()) netplay::parse_endpoint(s.hosting ? o.host : o.join, s.hosting, s.address, s.port, why);
  s.input_delay = o.input_delay;
  s.rollback = o.rollback;
  s.version = Z20_VERSION;
  if (open) {
    s.open = open;
  } else if (!o.lobby.empty()) {
    // The host's first line of output is its room's code, for the one who joins.
    s.open = netplay::lobby_opener({o.lobby, o.host_room, o.join_room, "z20 " Z20_VERSION,
                                    [&stdout_](const std::string& code) { stdout_ << "room " << code << std::endl; }});
  } else {
    s.open = netplay::enet_opener(s);
  }
  for (const hosts::KeyLine& line : schedule) s.schedule.emplace_back(line.tick, line.bytes);
  netplay::Outputs out;
  out.err = &err;
  out.key = [&r](std::uint64_t tick, std::uint8_t byte) { r.keys.push_back({tick, byte}); };
  pc::set_key_recorder(nullptr);
  netplay::Held held({[&r](const std::string& line) { write_trace(r, line); }, terminal});
  struct Unhold {
    Run& r;
    ~Unhold() { r.held = nullptr; }
  } unhold{r};
  r.held = &held;
  return netplay::play(s, out, held, window);
}

}  // namespace

int run(std::span<const std::string_view> args, std::ostream& out, std::ostream& err) { return run(args, out, err, {}); }

int run(std::span<const std::string_view> args, std::ostream& out, std::ostream& err, const netplay::Opener& open) {
  ParsedOptions parsed = parse_options(args);
  if (!parsed.error.empty()) {
    err << "z20: " << parsed.error << " (try --help)\n";
    return usage_status;
  }
  Options& o = parsed.options;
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

  KeepDirectory keep;
  const auto resolve = [&](const std::string& name) { return name.empty() ? name : (keep.start / name).string(); };
  const std::string keys_file = resolve(o.keys), record_file = resolve(o.record), trace_file = resolve(o.trace);
  const std::vector<Shot> shots_given = o.shots, saves_given = o.save_states;
  for (Shot& s : o.shots) s.file = resolve(s.file);
  for (Shot& s : o.save_states) s.file = resolve(s.file);

  // A state to start from is read whole before anything else happens.
  std::optional<pc::State> loaded;
  if (!o.load_state.empty()) {
    loaded.emplace();
    std::string why;
    if (!pc::read_state_file(resolve(o.load_state), *loaded, &why)) {
      err << "z20: " << o.load_state << ": " << why << "\n";
      return usage_status;
    }
  }

  std::vector<hosts::KeyLine> schedule;
  if (!o.keys.empty()) {
    std::string text;
    if (!read_file(keys_file, text)) {
      err << "z20: " << o.keys << ": cannot read the key schedule: " << why() << "\n";
      return usage_status;
    }
    hosts::ParsedKeys keys = hosts::parse_keys(text, o.keys);
    if (!keys.error.empty()) {
      err << "z20: " << keys.error << "\n";
      return usage_status;
    }
    schedule = std::move(keys.lines);
  }

  if (const std::string why = load_controls(resolve(o.controls), o.controls, !o.headless); !why.empty()) {
    err << "z20: " << why << "\n";
    return usage_status;
  }

  Run r;
  r.err = &err;
  {
    std::string recording;
    if (const auto at = o.dummy.find("play:"); at == 0) recording = resolve(o.dummy.substr(5));
    if (!drill_start(r.drill, o, resolve(o.meter), recording, err)) return usage_status;
  }
  r.players = hosts::computer_players({o.cpu, o.cpu_seed});
  r.shots = o.shots;
  for (const Shot& s : shots_given) r.shot_names.push_back(s.file);
  r.shot_done.assign(o.shots.size(), false);
  r.saves = o.save_states;
  for (const Shot& s : saves_given) r.save_names.push_back(s.file);
  r.save_done.assign(o.save_states.size(), false);
  std::unique_ptr<std::FILE, int (*)(std::FILE*)> trace(nullptr, std::fclose);
  if (!o.trace.empty()) {
    trace.reset(std::fopen(trace_file.c_str(), "wb"));
    if (!trace) {
      err << "z20: " << o.trace << ": cannot create the trace: " << why() << "\n";
      return usage_status;
    }
    r.trace = trace.get();
    r.trace_name = o.trace;
  }
  if (!o.record.empty()) {
    // Made now, so that a name that cannot be written is found before the run.
    std::ofstream probe(record_file, std::ios::binary | std::ios::trunc);
    if (!probe) {
      err << "z20: " << o.record << ": cannot create the key record: " << why() << "\n";
      return usage_status;
    }
  }
  if (!o.data.empty()) {
    std::error_code ec;
    fs::current_path(o.data, ec);
    if (ec) {
      err << "z20: --data " << o.data << ": " << ec.message() << "\n";
      return usage_status;
    }
  }

  std::unique_ptr<pc::clips::Clip> clip;
  if (!o.video.empty()) {
    std::string error;
    pc::clips::Settings settings;
    settings.scale = o.video_scale;
    settings.amplitude = pc::media::tone_amplitude(o.mute ? 0 : o.volume_percent);  // as loud as the window's speaker
    clip = pc::clips::Clip::create(resolve(o.video), settings, error);
    if (!clip) {
      err << "z20: " << o.video << ": " << error << "\n";
      return usage_status;
    }
  }

  std::unique_ptr<pc::SteppedWindow> window;
  if (!o.headless) {
#ifdef Z20_HAVE_WINDOW
    pc::window::Options w;
    w.scale = o.scale;
    w.fullscreen = o.fullscreen;
    w.square_pixels = o.square_pixels;
    w.mute = o.mute;
    w.rewind = o.rewind;
    w.volume_percent = o.volume_percent;
    w.shot_directory = keep.start.string();  // F12 and F9 save where z20 was started, not in --data
    w.clip_scale = o.video_scale;
    if (!r.players.empty()) w.title = "z20 - " + z20cpu::describe(r.players);
    for (std::size_t i = 0; i < o.cpu.size(); ++i) w.pad_players[i] = !o.cpu[i];  // pads play the others
    if (r.drill.window) {
      w.host_key = [&r](int f_key, int modifier) { return drill_key(r.drill, f_key, modifier); };
      w.key_filter = [&r](std::vector<std::uint8_t>& bytes) { drill_filter(r.drill, bytes); };
    }
    std::string error;
    window = pc::window::open(w, error);
    if (!window) {
      err << "z20: cannot open the window: " << error << " (--headless runs without one)\n";
      return 1;
    }
#else
    err << "z20: this z20 was built without a window; running headless\n";
#endif
  }

  pc::Config config;
  config.xms_present = o.xms_present;
  if (o.xms_kb) config.xms_kb = *o.xms_kb;
  z20::reset_game();
  pc::boot(config);

  TickLimit limit;
  limit.inner = window.get();
  Recording recording;
  if (clip) {
    recording.inner = window.get();
    recording.clip = clip.get();
    limit.inner = &recording;
  }
  limit.last_tick = o.max_ticks;
  limit.at_wait = [&r] {
    save_due_states();
    if (r.drill.on || r.drill.window) z20train::at_wait(r.drill.session);
  };
  // Keys undone by a rewind or a load leave the record: it holds the run
  // that was played to its end (with --load-state of a slot, from that slot).
  limit.after_load = [&r] { std::erase_if(r.keys, [](const hosts::KeyEvent& k) { return k.tick > pc::ticks(); }); };
  pc::attach(&limit);
  const bool keys_recorded = !o.record.empty();
  if (keys_recorded || r.drill.window)
    pc::set_key_recorder([&r, keys_recorded](std::uint64_t tick, std::uint8_t byte) {
      if (keys_recorded) r.keys.push_back({tick, byte});
      drill_key_seen(r.drill, tick, byte);
    });
  const auto to_terminal = [&out, &err](const std::string& text, bool is_error) {
    std::ostream& to = is_error ? err : out;
    to << text;
    to.flush();
  };
  pc::set_terminal([&r, &to_terminal, &limit](const std::string& text, bool is_error) {
    // A stop by --max-ticks is no fatal message of the game's.
    if (is_error && limit.stopped) return;
    // Over the network the text of a tick waits for its keys.
    if (r.held) r.held->text(pc::ticks(), text, is_error);
    else to_terminal(text, is_error);
  });
  current = &r;
  z20::pass_probe = on_pass;
  r.boxes = window != nullptr;  // only a window draws the boxes
  if (r.boxes || r.drill.on || r.drill.window) z20::hit_probe = on_tick;

  int status = 0;
  {
    Detach detach;
    if (loaded) {
      std::string why;
      if (!pc::load(*loaded, z20::program(), &why)) {
        err << "z20: " << o.load_state << ": not a state of this game: " << why << "\n";
        return usage_status;
      }
      r.pass = z20::pass_count;
      const std::uint32_t here = o.data.empty() ? 0 : pc::files_fingerprint_here();
      if (here != 0 && loaded->fingerprint != 0 && here != loaded->fingerprint)
        err << "z20: " << o.load_state << " was saved with other game files than those in " << o.data
            << "; the state plays with its own\n";
    }
    if (netplay) {
      status = play_netplay(o, schedule, r, window.get(), out, err, to_terminal, open);
    } else {
      for (const hosts::KeyLine& line : schedule)
        if (line.tick > pc::ticks()) pc::schedule_keys(line.tick, line.bytes);
      status = loaded ? pc::run_on() : pc::run(z20::program());
    }
  }
  window.reset();
  if (status == 255 && o.xms_present) {
    // The game's own message names no file; say which folder lacked the picture.
    const std::string missing = hosts::no_back_pcx(std::filesystem::current_path().string());
    if (!missing.empty()) err << "z20: " << missing << " (--data DIR names the folder of the game's files)\n";
  }

  bool failed = r.trace_failed || r.shot_failed || r.save_failed || !drill_finish(r.drill, err);
  if (clip) {
    std::string error;
    if (!clip->finish(recording.end, error)) {
      err << "z20: " << o.video << ": " << error << "\n";
      failed = true;
    }
  }
  if (limit.stopped) err << "z20: stopped after tick " << *limit.last_tick << " (--max-ticks)\n";
  if (trace && std::fclose(trace.release()) != 0 && !r.trace_failed) {
    err << "z20: cannot write trace " << o.trace << ": " << why() << "\n";
    failed = true;
  }
  for (std::size_t i = 0; i < r.shots.size(); ++i) {
    if (r.shot_done[i] || r.shots[i].pass <= r.pass) continue;
    err << "z20: the run ended after pass " << r.pass << "; no shot of pass " << r.shots[i].pass << " in "
        << r.shot_names[i] << "\n";
    failed = true;
  }
  for (std::size_t i = 0; i < r.saves.size(); ++i) {
    if (r.save_done[i] || r.save_failed || r.saves[i].pass <= r.pass) continue;
    err << "z20: the run ended after pass " << r.pass << "; no state of pass " << r.saves[i].pass << " in "
        << r.save_names[i] << "\n";
    failed = true;
  }
  if (!o.record.empty()) {
    const std::string text = hosts::format_keys(r.keys);
    std::ofstream rec(record_file, std::ios::binary | std::ios::trunc);
    rec << text;
    rec.close();
    if (!rec) {
      err << "z20: " << o.record << ": cannot write the key record\n";
      failed = true;
    }
  }
  if (failed && status == 0) status = 1;
  return status;
}

}  // namespace z20cmd
