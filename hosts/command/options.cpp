/*
 * Turns the command line into an Options or one error text. parse_options splits each argument
 * into name and value with the `shapes` table, then apply offers the pair to the groups,
 * apply_machine through apply_replay, until one claims it. A group checks the value and stores it;
 * most rules between options wait until the loop is over, since options may come in any order. The
 * first error ends the loop and keeps the later checks from running, so the earliest one found is
 * reported.
 */
#include "hosts/command/options.h"

#include <algorithm>
#include <cctype>
#include <limits>

#include "hosts/command/network.h"
#include "hosts/common/numbers.h"
#include "players/cpu.h"

namespace z20cmd {

using hosts::parse_decimal;

namespace {

constexpr std::uint64_t tick_max = 1'000'000'000'000ull;  // far beyond any run
constexpr std::uint64_t pass_max = tick_max;

// With `value` a value is compulsory, written as --name=VALUE or as the next argument; with
// `nothing` even an empty one, as in --mute=, is refused.
enum class Takes { nothing, value };

struct OptionShape {
  std::string_view name;
  Takes takes;
};

// A new option needs a row here and a branch in one of the groups. Without the row it is refused
// as unknown; without the branch no group claims it, apply returns an empty text and the option is
// accepted without effect.
constexpr OptionShape shapes[] = {
    {"--data", Takes::value},     {"--headless", Takes::nothing},  {"--keys", Takes::value},
    {"--record", Takes::value},   {"--trace", Takes::value},       {"--shot", Takes::value},
    {"--no-xms", Takes::nothing}, {"--xms-kb", Takes::value},      {"--max-ticks", Takes::value},
    {"--scale", Takes::value},    {"--fullscreen", Takes::nothing}, {"--square-pixels", Takes::nothing},
    {"--mute", Takes::nothing},   {"--no-rewind", Takes::nothing}, {"--volume", Takes::value},      {"--help", Takes::nothing},
    {"--version", Takes::nothing}, {"--save-state", Takes::value}, {"--load-state", Takes::value},
    {"--cpu", Takes::value},        {"--cpu-seed", Takes::value},
    {"--video", Takes::value},      {"--video-scale", Takes::value}, {"--clip-overlay", Takes::nothing},
    {"--host", Takes::value},     {"--join", Takes::value},        {"--input-delay", Takes::value},
    {"--rollback", Takes::value},   {"--lobby", Takes::value},      {"--host-room", Takes::nothing},
    {"--join-room", Takes::value},  {"--watch-room", Takes::value},
    {"--training", Takes::nothing}, {"--meter", Takes::value},     {"--dummy", Takes::value},
    {"--dummy-side", Takes::value}, {"--no-refill", Takes::nothing}, {"--dummy-start", Takes::value}, {"--controls", Takes::value},
    {"--replay", Takes::value},     {"--take-over", Takes::value},  {"--keys-after", Takes::value},
};

// --cpu a|b[:LEVEL]
std::string apply_cpu(Options& o, std::string_view value) {
  // Without a colon find gives npos and substr takes the whole value, so `side` equals `value` and
  // the level stays at its default.
  const std::string_view side = value.substr(0, value.find(':'));
  // The index 2 stands for neither fighter and is refused before it can reach o.cpu.
  const std::size_t i = side == "a" || side == "A" ? 0 : side == "b" || side == "B" ? 1 : 2;
  if (i > 1) return "--cpu wants a or b (the fighter the computer plays), not '" + std::string(value) + "'";
  int level = z20cpu::level_default;
  // A `side` shorter than `value` means there was a colon. For "b:5", side is "b", and the text
  // from index 2, "5", is the level.
  if (side.size() < value.size()) {
    const auto n = parse_decimal(value.substr(side.size() + 1), z20cpu::level_min, z20cpu::level_max);
    if (!n) return "--cpu " + std::string(value) + ": the level is a number from 1 to 5";
    level = static_cast<int>(*n);
  }
  // Upper and lower case name the same fighter, so --cpu a:2 --cpu A:4 is refused, while --cpu a
  // --cpu b gives both to the computer.
  if (o.cpu[i]) return "--cpu " + std::string(side) + " is given twice";
  o.cpu[i] = level;
  return {};
}

// Names must match in full; shortened ones are not found. The pointer leads into the constant
// table, so it stays valid for the whole run.
const OptionShape* find_shape(std::string_view name) {
  for (const OptionShape& s : shapes)
    if (s.name == name) return &s;
  return nullptr;
}

// Each group below applies the options it knows: true when `name` is one
// of them, with `error` set when its value is wrong.
bool fail(std::string& error, std::string text) {
  // The true returned below means that the option is known, not that it went well. It lets a group
  // store the text and leave in one statement, without apply trying the next group.
  error = std::move(text);
  return true;
}

// The machine and the run's files.
bool apply_machine(Options& o, std::string_view name, std::string_view value, std::string& error) {
  // Returns true even for an empty name, since the option itself was recognised; the caller sees
  // the failure in `error`. An empty value comes from --keys= or from an empty argument.
  const auto need_file = [&](std::string& into) {
    if (value.empty()) error = std::string(name) + " needs a file name";
    else into = std::string(value);
    return true;
  };
  if (name == "--data") {
    if (value.empty()) error = "--data needs a directory";
    else o.data = std::string(value);
  } else if (name == "--headless") {
    o.headless = true;
  } else if (name == "--keys") {
    return need_file(o.keys);
  } else if (name == "--record") {
    return need_file(o.record);
  } else if (name == "--trace") {
    return need_file(o.trace);
  } else if (name == "--shot" || name == "--save-state") {
    // The first colon splits the value, so a file name may hold colons itself: 5:a:b.png is pass 5
    // and file a:b.png. Each use adds an entry to its list, where most other options overwrite the
    // earlier value.
    const std::size_t colon = value.find(':');
    const std::string n(name);
    if (colon == std::string_view::npos) return fail(error, n + " wants N:FILE, not '" + std::string(value) + "'");
    const auto pass = parse_decimal(value.substr(0, colon), 1, pass_max);
    if (!pass) return fail(error, n + ": '" + std::string(value.substr(0, colon)) + "' is not a pass number (1 or more)");
    if (colon + 1 == value.size()) return fail(error, n + " " + std::string(value) + " names no file");
    (name == "--shot" ? o.shots : o.save_states).push_back({*pass, std::string(value.substr(colon + 1))});
  } else if (name == "--load-state") {
    return need_file(o.load_state);
  } else if (name == "--no-xms") {
    o.xms_present = false;
  } else if (name == "--xms-kb") {
    // Zero is accepted and differs from --no-xms: the driver is then present but has no free
    // memory. The range is checked before the cast to 32 bits.
    const auto kb = parse_decimal(value, 0, xms_kb_max);
    if (!kb) error = "--xms-kb wants a number of KB from 0 to " + std::to_string(xms_kb_max) + ", not '" +
                     std::string(value) + "'";
    else o.xms_kb = static_cast<std::uint32_t>(*kb);
  } else if (name == "--max-ticks") {
    const auto n = parse_decimal(value, 1, tick_max);
    if (!n) error = "--max-ticks wants a number of ticks, 1 or more, not '" + std::string(value) + "'";
    else o.max_ticks = *n;
  } else if (name == "--video") {
    return need_file(o.video);
  } else if (name == "--clip-overlay") {
    o.clip_overlay = true;
  } else if (name == "--video-scale") {
    const auto n = parse_decimal(value, 1, 16);
    if (!n) error = "--video-scale wants a whole factor from 1 to 16, not '" + std::string(value) + "'";
    else o.video_scale = static_cast<int>(*n);
  } else {
    // Nothing has been stored and `error` is untouched at this point, so the next group can try
    // the name.
    return false;
  }
  return true;
}

// The window and the players' controls.
bool apply_window(Options& o, std::string_view name, std::string_view value, std::string& error) {
  if (name == "--scale") {
    const auto n = parse_decimal(value, 1, 16);
    if (!n) error = "--scale wants a whole factor from 1 to 16, not '" + std::string(value) + "'";
    else o.scale = static_cast<int>(*n);
  } else if (name == "--fullscreen") {
    o.fullscreen = true;
  } else if (name == "--square-pixels") {
    o.square_pixels = true;
  } else if (name == "--mute") {
    o.mute = true;
  } else if (name == "--controls") {
    if (value.empty()) error = "--controls needs a file name";
    else o.controls = std::string(value);
  } else if (name == "--no-rewind") {
    o.rewind = false;
  } else if (name == "--volume") {
    // Zero is a valid volume, kept apart from --mute, which sets a field of its own.
    const auto n = parse_decimal(value, 0, 100);
    if (!n) error = "--volume wants a percentage from 0 to 100, not '" + std::string(value) + "'";
    else o.volume_percent = static_cast<int>(*n);
  } else if (name == "--help") {
    // Only a flag is set, and parsing goes on; parse_options looks at it again at the end to drop
    // any error.
    o.help = true;
  } else if (name == "--version") {
    o.version = true;
  } else {
    return false;
  }
  return true;
}

// Netplay: ENet's address or a lobby's room, and the rollback's settings.
bool apply_netplay(Options& o, std::string_view name, std::string_view value, std::string& error) {
  if (name == "--host" || name == "--join") {
    std::string host, why;
    std::uint16_t port = 0;
    // The call serves as a check: the host and port it finds are thrown away, and the option's
    // text is stored whole. A build without netplay has a parse_endpoint that refuses every value,
    // so both options end here with its message.
    if (!netplay::parse_endpoint(std::string(value), name == "--host", host, port, why))
      return fail(error, std::string(name) + ": " + why);
    (name == "--host" ? o.host : o.join) = std::string(value);
    // Tested after storing, so the conflict shows whichever of the two comes first.
    if (!o.host.empty() && !o.join.empty()) error = "--host and --join exclude each other";
  } else if (name == "--lobby") {
    netplay::LobbyAddress at;
    std::string why;
    // As with --host, the parsed address is dropped and the URL is kept as text.
    if (!netplay::parse_lobby_url(std::string(value), at, why)) error = "--lobby: " + why;
    else o.lobby = std::string(value);
  } else if (name == "--host-room") {
    o.host_room = true;
  } else if (name == "--join-room" || name == "--watch-room") {
    // At most 16 characters, not empty. The cast to unsigned char is needed because isalnum is
    // undefined for a negative char other than EOF.
    const bool code = !value.empty() && value.size() <= 16 &&
                      std::all_of(value.begin(), value.end(), [](char c) { return std::isalnum(static_cast<unsigned char>(c)); });
    if (!code) error = std::string(name) + " wants a room's code (letters and digits), not '" + std::string(value) + "'";
    else (name == "--join-room" ? o.join_room : o.watch_room) = std::string(value);
  } else if (name == "--input-delay" || name == "--rollback") {
    const bool delay = name == "--input-delay";
    // A delay may be 0, but the rollback has to be at least 1; the bounds in the message below
    // repeat the same choice and must change with it.
    const auto n = parse_decimal(value, delay ? 0 : 1, delay ? input_delay_max : rollback_max);
    if (!n) error = std::string(name) + " wants a number of ticks from " + (delay ? "0" : "1") + " to " +
                    std::to_string(delay ? input_delay_max : rollback_max) + ", not '" + std::string(value) + "'";
    else (delay ? o.input_delay : o.rollback) = static_cast<int>(*n);
  } else {
    return false;
  }
  return true;
}

// The computer player and training mode.
bool apply_players(Options& o, std::string_view name, std::string_view value, std::string& error) {
  if (name == "--cpu") {
    // apply_cpu returns an empty text on success, so its result can be assigned directly.
    error = apply_cpu(o, value);
  } else if (name == "--cpu-seed") {
    // The full 64-bit range is allowed, so no seed that fits the type is turned away.
    const auto n = parse_decimal(value, 0, std::numeric_limits<std::uint64_t>::max());
    if (!n) error = "--cpu-seed wants a whole number, not '" + std::string(value) + "'";
    else o.cpu_seed = *n;
  } else if (name == "--training") {
    o.training = true;
  } else if (name == "--meter") {
    // Like the --dummy options and --no-refill below, this turns training on, so --training need
    // not be given as well.
    o.training = true;
    if (value.empty()) error = "--meter needs a file name";
    else o.meter = std::string(value);
  } else if (name == "--dummy") {
    // Only an empty value is caught here. The mode itself is parsed by drill_start, so a misspelt
    // one is reported there, after parse_options has succeeded.
    if (value.empty()) return fail(error, "--dummy wants stand, guard, cpu:LEVEL or play:FILE");
    o.training = true;
    o.dummy = std::string(value);
  } else if (name == "--dummy-side") {
    if (value != "a" && value != "b" && value != "A" && value != "B")
      return fail(error, "--dummy-side wants a or b, not '" + std::string(value) + "'");
    o.training = true;
    // 0 is fighter A and 1 is fighter B, the same numbering as the indices of o.cpu; the clash
    // test in parse_options relies on that.
    o.dummy_side = value == "a" || value == "A" ? 0 : 1;
  } else if (name == "--dummy-start") {
    // Only these three lower-case words pass, unlike the side above, which takes either case.
    if (value != "match" && value != "hit" && value != "up")
      return fail(error, "--dummy-start wants match, hit or up, not '" + std::string(value) + "'");
    o.training = true;
    o.dummy_start = std::string(value);
  } else if (name == "--no-refill") {
    o.training = true;
    o.refill = false;
  } else {
    return false;
  }
  return true;
}

// A replay: its link, and taking it over at a tick.
bool apply_replay(Options& o, std::string_view name, std::string_view value, std::string& error) {
  if (name == "--replay") {
    // The link is kept as it was typed; nothing here looks into its data.
    if (value.empty()) error = "--replay needs a link (SITE/#replay=DATA, #replay=DATA or DATA)";
    else o.replay = std::string(value);
  } else if (name == "--take-over") {
    const auto n = parse_decimal(value, 1, tick_max);
    if (!n) error = "--take-over wants a tick, 1 or more, not '" + std::string(value) + "'";
    else o.take_over = *n;
  } else if (name == "--keys-after") {
    if (value.empty()) error = "--keys-after needs a file name";
    else o.keys_after = std::string(value);
  } else {
    return false;
  }
  return true;
}

// Applies one option with its value; returns an error text or empty.
std::string apply(Options& o, std::string_view name, std::string_view value) {
  std::string error;
  // Each name belongs to one group, so the order of the groups does not affect the result. They
  // must share one signature, or the braced list would not compile.
  for (const auto group : {apply_machine, apply_window, apply_netplay, apply_players, apply_replay})
    if (group(o, name, value, error)) break;
  return error;
}

// --lobby with exactly one of --host-room, --join-room and --watch-room, and
// none with ENet's --host or --join; a watcher plays no keys of its own.
std::string check_rooms(const Options& o) {
  // Each condition adds 0 or 1: --host-room together with --join-room X gives 2 and is refused
  // below.
  const int rooms = o.host_room + !o.join_room.empty() + !o.watch_room.empty();
  // With no room option given this falls through to --watch-room, which does no harm because the
  // name is used only where `rooms` is not 0.
  const std::string name = o.host_room ? "--host-room" : !o.join_room.empty() ? "--join-room" : "--watch-room";
  // This comes first, so that from here on `name` is the single room option that was given.
  if (rooms > 1) return "--host-room, --join-room and --watch-room exclude each other";
  if (rooms && o.lobby.empty()) return name + " needs --lobby URL";
  if (!o.lobby.empty() && !rooms) return "--lobby needs --host-room, --join-room CODE or --watch-room CODE";
  if (rooms && (!o.host.empty() || !o.join.empty())) return "a lobby's room does not go with --host or --join";
  if (!o.watch_room.empty() && (!o.keys.empty() || !o.record.empty() || o.cpu[0] || o.cpu[1] || o.input_delay))
    return "--watch-room plays the players' keys: --keys, --record, --cpu and --input-delay do not go with it";
  return {};
}

// A replay's options together, and apart from netplay's.
std::string check_replay(const Options& o) {
  if (!o.replay.empty() && !o.keys.empty()) return "--replay and --keys exclude each other";
  // A take-over needs a schedule to take over from, either a file or a link. Together with the
  // next test, --keys-after thus needs both --take-over and one of those two.
  if (o.take_over && o.replay.empty() && o.keys.empty()) return "--take-over needs --keys FILE or --replay LINK";
  if (!o.keys_after.empty() && !o.take_over) return "--keys-after needs --take-over TICK";
  // --keys without --take-over does not count as a replay here, so this test leaves a plain key
  // schedule free to go with netplay.
  const bool replay = !o.replay.empty() || o.take_over;
  if (replay && (!o.host.empty() || !o.join.empty() || !o.lobby.empty()))
    return "--replay and --take-over do not go with netplay";
  return {};
}

// Ranges and defaults are written out as text, so a change to a constant such as rollback_max or
// level_default does not reach the help; it has to be edited here too. The same holds for the rows
// of `shapes`.
constexpr const char* usage_text =
    "Usage: z20 [OPTION]...\n"
    "Plays the two-fighter match from back.pcx and the 24 action files in the\n"
    "current directory, on an emulated PC.\n"
    "\n"
    "Ways to play:\n"
    "  scripts/play --cpu b   alone: you play fighter A, the computer fighter B\n"
    "  scripts/play           two players at one keyboard\n"
    "  z20 --cpu a --cpu b    the computer against itself (Esc ends it)\n"
    "\n"
    "The computer player:\n"
    "  --cpu a|b[:LEVEL]  the computer plays fighter A or B, at LEVEL 1 (easy) to 5\n"
    "                   (hard), default 3; give it twice for both fighters\n"
    "  --cpu-seed N     the seed of the computer's random choices (default 0)\n"
    "Training mode:\n"
    "  --training       the frame meter, the dummy, the refill and the reset (below)\n"
    "  --meter FILE     the meter as one JSON line per match pass: each fighter's cell,\n"
    "                   keys held and pressed, the distance, the power, the advantage\n"
    "  --dummy MODE     the dummy: stand, guard (each strike), cpu:LEVEL, or play:FILE,\n"
    "                   a key schedule of its keys played in a loop from the match's start\n"
    "  --dummy-side a|b the fighter the dummy plays (default b)\n"
    "  --dummy-start match|hit|up  play:FILE in a loop from the match's start (default),\n"
    "                   or once each time the dummy is free after a hit (hit) or gets up (up)\n"
    "  --no-refill      power does not refill when an exchange ends: the match plays out\n"
    "The machine:\n"
    "  --data DIR       change to DIR first; the game's files are read from there\n"
    "  --headless       no window and no sound; the clock runs as fast as it can\n"
    "  --no-xms         the machine has no XMS driver\n"
    "  --xms-kb N       the XMS driver has N KB of free extended memory\n"
    "  --max-ticks N    stop the machine when its clock reaches timer tick N\n"
    "Input and output:\n"
    "  --keys FILE      feed the keyboard from a key schedule (lines TICK BYTE...)\n"
    "  --record FILE    write every key byte of the run as a key schedule\n"
    "  --replay LINK    play a match's link (SITE/#replay=DATA, #replay=DATA or DATA)\n"
    "                   as --keys plays its record; refused from another z20 or set\n"
    "  --take-over TICK the schedule's keys (--keys, --replay) up to TICK only, then the\n"
    "                   players' keyboard and pads (the keys it holds let go)\n"
    "  --keys-after FILE  with --take-over: the players' keys after TICK from FILE\n"
    "  --trace FILE     one JSON line per pass of the attract and match loops\n"
    "  --shot N:FILE    save the screen of global pass N as a PNG; may repeat\n"
    "  --save-state N:FILE  save the machine's whole state at global pass N; may repeat\n"
    "  --load-state FILE    start from a saved state instead of power-on (needs no\n"
    "                   --data); the schedule's lines before its tick are skipped\n"
    "  --video FILE     write the run as a clip with its sound: .mp4 (H.264, AAC),\n"
    "                   .webm (VP9, Opus) or .gif (no sound)\n"
    "  --video-scale N  the clip is N times 320x240 (default 3: 960x720)\n"
    "  --clip-overlay   clips (--video, F9) show training mode's meter over the picture,\n"
    "                   as the window does (without it they hold the game's frames)\n"
    "Netplay (two machines, one fighter each):\n"
    "  --host [ADDR:]PORT  wait on UDP PORT for the other player; play fighter A\n"
    "  --join HOST:PORT    play fighter B against the z20 hosting at HOST:PORT\n"
    "  --lobby URL --host-room   open a room in the lobby at URL (ws://HOST:PORT/lobby)\n"
    "                   and print 'room CODE'; play fighter A against who joins it\n"
    "  --lobby URL --join-room CODE  join the room CODE there; play fighter B\n"
    "  --lobby URL --watch-room CODE  watch the match of the room CODE there, about a\n"
    "                   second behind its players (the keyboard does nothing to it)\n"
    "  --input-delay N  the local keys act N ticks late (default 0)\n"
    "  --rollback N     go back at most N ticks to correct a prediction (default 8)\n"
    "The window:\n"
    "  --scale N        window scale (default: the largest that fits)\n"
    "  --fullscreen     full screen\n"
    "  --square-pixels  no 4:3 aspect correction\n"
    "  --mute           no sound\n"
    "  --volume P       speaker volume in percent (default 50)\n"
    "  --no-rewind      keep no states for Backspace (saves its memory and time)\n"
    "  --controls FILE  the players' keys and pad buttons from FILE (default:\n"
    "                   controls.conf in $XDG_CONFIG_HOME/z20 or ~/.config/z20)\n"
    "Window hotkeys:\n"
    "  F1               training mode on or off; Shift+F1 records the dummy (your\n"
    "                   keys play it) and then plays it in a loop, Ctrl+F1 plays or stops\n"
    "  F10              training: back to the match's start; Shift+F10 to the saved\n"
    "                   position, Ctrl+F10 saves the position\n"
    "  F2               show or hide the fighters' hit boxes and attack points\n"
    "  F3               pause or go on; keys pressed meanwhile arrive afterwards\n"
    "  F4               while paused: one timer tick\n"
    "  F5, F8           save the machine to the chosen slot, load it again\n"
    "  F6, F7           choose the slot (1 to 9, z20-slotN.state where z20 was started)\n"
    "  Backspace        held: the match runs backwards, a tick at a time\n"
    "  F11, Alt+Enter   toggle full screen\n"
    "  F9               start or stop a clip, z20-NNNN.mp4 where z20 was started\n"
    "  F12              save the screen as z20-NNNN.png where z20 was started\n"
    "  after the end the last screen stays up to 3 s; any key closes it\n"
    "\n"
    "  --help           show this help and end\n"
    "  --version        show the version and end\n"
    "\n"
    "File names are taken relative to the directory z20 was started in.\n"
    "Controls: fighter A on E R S D F X C V (1 and 2 adjust a value), fighter B on\n"
    "the keypad 7 8 4 5 6 1 2 3; Space starts the match, Esc ends it.\n";

}  // namespace

// Fills the Options as it goes, so after an error they hold what was applied before it; a caller
// has to look at `error` first.
ParsedOptions parse_options(std::span<const std::string_view> args) {
  ParsedOptions result;
  Options& o = result.options;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string_view arg = args[i];
    std::string_view name = arg;
    // Being optional, it tells --mute, with no value, from --mute=, with an empty one.
    std::optional<std::string_view> value;
    if (arg.starts_with("--")) {
      // The first equals sign splits the argument, so the value may hold more of them:
      // --replay=#replay=DATA gives the name --replay and the value #replay=DATA.
      if (const std::size_t eq = arg.find('='); eq != std::string_view::npos) {
        name = arg.substr(0, eq);
        value = arg.substr(eq + 1);
      }
    }
    const OptionShape* shape = find_shape(name);
    if (!shape) {
      // The text depends only on the first dash: -x is called an unknown option, a bare word an
      // unexpected argument.
      result.error = arg.starts_with("-") ? "unknown option '" + std::string(arg) + "'"
                                          : "unexpected argument '" + std::string(arg) + "'";
      break;
    }
    if (shape->takes == Takes::nothing && value) {
      result.error = std::string(name) + " takes no value";
      break;
    }
    if (shape->takes == Takes::value && !value) {
      if (i + 1 >= args.size()) {
        result.error = std::string(name) + " needs a value";
        break;
      }
      // The next argument is taken whatever it looks like, so --keys --mute reads --mute as the
      // file's name. Moving `i` keeps the loop from reading it again as an option.
      value = args[++i];
    }
    // An option that takes nothing gets an empty view, which its branch does not read.
    result.error = apply(o, name, value.value_or(std::string_view{}));
    if (!result.error.empty()) break;
  }
  // Has to wait for the end of the loop, since --dummy-side may follow both --dummy and --cpu.
  // With the dummy on side b, --cpu b --dummy stand is refused, while --cpu a --dummy stand passes
  // and gives each fighter its own player.
  if (result.error.empty() && o.training && o.cpu[static_cast<std::size_t>(o.dummy_side)] && !o.dummy.empty())
    result.error = std::string("the dummy plays fighter ") + (o.dummy_side == 0 ? "A" : "B") + "; --cpu " +
                   (o.dummy_side == 0 ? "a" : "b") + " does not go with --dummy (--dummy cpu:LEVEL)";
  if (result.error.empty()) result.error = check_rooms(o);
  if (result.error.empty()) result.error = check_replay(o);
  // A request for help or the version wins over errors found after it: --help --bogus gives no
  // error. In --bogus --help the loop stops before --help is read, so the error stays.
  if (o.help || o.version) result.error.clear();
  return result;
}

std::string usage() { return usage_text; }

}  // namespace z20cmd
