// The libretro API over the session: what the frontend calls, checked call
// by call (null pointers, sizes, order), and what the core tells it.
#include <cstdarg>
#include <cstdio>
#include <filesystem>
#include <string>
#include <system_error>

#include "hosts/libretro/keys.h"
#include "hosts/libretro/libretro.h"
#include "hosts/libretro/options.h"
#include "hosts/libretro/session.h"

namespace {

namespace fs = std::filesystem;
using z20retro::Session;

// What the frontend handed over through the retro_set_* calls, plus what its environment answered.
// Each pointer stays null until its setter runs, so the code that uses one tests it first.
struct Frontend {
  retro_environment_t environment = nullptr;
  retro_video_refresh_t video = nullptr;
  retro_audio_sample_t sample = nullptr;
  retro_audio_sample_batch_t batch = nullptr;
  retro_input_poll_t poll = nullptr;
  retro_input_state_t input = nullptr;
  retro_log_printf_t log = nullptr;
  bool can_dupe = false;
};

Frontend fe;
// Set and cleared together with session, so that a second retro_init keeps the running session.
bool initialised = false;
// Owned here: made by retro_init, deleted by retro_deinit. The frontend may call in any order, so
// the entry points test it for null and most also ask loaded().
Session* session = nullptr;
// The picture size the frontend was last told, which send_frame compares with each frame and
// retro_get_system_av_info reads back.
unsigned shown_width = 0, shown_height = 0;
// Keeps the shutdown request to one per ending. Whatever can set the game going again (load,
// reset, a restored state, a training position) must clear it, or the next ending would go
// unreported.
bool told_end = false;
z20retro::Computer logged_computer;  // what the log last said the computer plays

// False without an environment callback, so callers treat a missing frontend like one that does
// not know the command.
bool env(unsigned cmd, void* data) { return fe.environment && fe.environment(cmd, data); }

void log_line(retro_log_level level, const std::string& text) {
  // The text goes in as an argument, not as the format, so a percent sign in a directory name is
  // printed as it stands.
  if (fe.log) fe.log(level, "%s\n", text.c_str());
  else std::fprintf(stderr, "%s\n", text.c_str());
}

// A fault the player should see: on screen and in the frontend's log.
void refuse(const std::string& text) {
  // Only points into text, which outlives the env call below; 300 is the time on screen in frames.
  retro_message m{text.c_str(), 300};
  env(RETRO_ENVIRONMENT_SET_MESSAGE, &m);
  log_line(RETRO_LOG_ERROR, text);
}

// The options as the frontend has them now, for the session to take up.
void take_options() {
  // Runs at load and again whenever the frontend reports a change. Both sets are read afresh each
  // time, whichever option changed.
  if (!fe.environment || !session) return;
  const z20retro::Computer c = z20retro::read_options(fe.environment);
  session->choose_computer(c);
  log_line(RETRO_LOG_INFO, "z20: core options " + z20retro::options_text(c) +
                               " (the computer takes them up when the next match starts; in netplay both sides need the same)");
  const z20retro::Training t = z20retro::read_training(fe.environment);
  session->choose_training(t);
  log_line(RETRO_LOG_INFO, "z20: core options " + z20retro::training_text(t) + " (from the next pass on)");
}

// Says in the log what the computer plays whenever that changes.
void log_computer() {
  const z20retro::Computer& c = session->computer();
  // The comparison covers the whole Computer, so a new level or seed is logged too, even when the
  // fighters stay the same.
  if (c == logged_computer) return;
  logged_computer = c;
  std::string text = "z20: the computer plays ";
  if (!c.plays[0] && !c.plays[1]) text += "no fighter";
  else text += c.plays[0] && c.plays[1] ? "both fighters" : c.plays[0] ? "fighter A" : "fighter B";
  log_line(RETRO_LOG_INFO, text + " (" + z20retro::options_text(c) + ")");
}

// Training's positions by the window's keys and by the RetroPad's L2, R2
// and R3: what the player is told, on screen and in the log.
void go_to(Session::Position p) {
  std::string said;
  const bool done = session->training_position(p, said);
  retro_message m{said.c_str(), 120};
  env(RETRO_ENVIRONMENT_SET_MESSAGE, &m);
  log_line(done ? RETRO_LOG_INFO : RETRO_LOG_WARN, said);
  // A move to another position can bring an ended game back to life, so its next ending has to be
  // told again.
  if (done) told_end = false;
}

constexpr unsigned f10 = RETROK_F1 + 9;
bool f10_down = false;  // F10 acts when it goes down, not again while held

// Called by the frontend for each key event. In training F10 is kept from the game both going down
// and coming up; outside training it is typed like any other key. With Shift and Ctrl both held,
// Shift wins and the saved position is restored, not overwritten.
void on_key(bool down, unsigned keycode, std::uint32_t, std::uint16_t modifiers) {
  if (!session || !session->loaded()) return;
  if (keycode == f10 && session->training()) {
    if (down && !f10_down)
      go_to((modifiers & RETROKMOD_SHIFT)  ? Session::Position::saved
            : (modifiers & RETROKMOD_CTRL) ? Session::Position::save
                                           : Session::Position::start);
    f10_down = down;
    return;
  }
  session->type(z20retro::key_bytes(keycode, down).bytes());
}

// The RetroPad's buttons for each of the pads' buttons (PadButton's order).
constexpr unsigned pad_ids[] = {
    RETRO_DEVICE_ID_JOYPAD_LEFT, RETRO_DEVICE_ID_JOYPAD_RIGHT, RETRO_DEVICE_ID_JOYPAD_B, RETRO_DEVICE_ID_JOYPAD_Y,
    RETRO_DEVICE_ID_JOYPAD_A,    RETRO_DEVICE_ID_JOYPAD_X,     RETRO_DEVICE_ID_JOYPAD_L, RETRO_DEVICE_ID_JOYPAD_R,
    RETRO_DEVICE_ID_JOYPAD_START, RETRO_DEVICE_ID_JOYPAD_SELECT,
};

// Ten descriptors for one port, separated by commas and without a trailing one, so uses can stand
// side by side in an initialiser. The fighter argument must be a string literal, since it is
// joined to its neighbours at compile time.
#define Z20_PAD(port, fighter)                                                                            \
  {port, RETRO_DEVICE_JOYPAD, 0, RETRO_DEVICE_ID_JOYPAD_LEFT, "Fighter " fighter ": walk left"},           \
      {port, RETRO_DEVICE_JOYPAD, 0, RETRO_DEVICE_ID_JOYPAD_RIGHT, "Fighter " fighter ": walk right"},     \
      {port, RETRO_DEVICE_JOYPAD, 0, RETRO_DEVICE_ID_JOYPAD_B, "Fighter " fighter ": first strike"},       \
      {port, RETRO_DEVICE_JOYPAD, 0, RETRO_DEVICE_ID_JOYPAD_Y, "Fighter " fighter ": second strike"},      \
      {port, RETRO_DEVICE_JOYPAD, 0, RETRO_DEVICE_ID_JOYPAD_A, "Fighter " fighter ": kick"},               \
      {port, RETRO_DEVICE_JOYPAD, 0, RETRO_DEVICE_ID_JOYPAD_X, "Fighter " fighter ": jump kick"},          \
      {port, RETRO_DEVICE_JOYPAD, 0, RETRO_DEVICE_ID_JOYPAD_L, "Fighter " fighter ": guard"},              \
      {port, RETRO_DEVICE_JOYPAD, 0, RETRO_DEVICE_ID_JOYPAD_R, "Fighter " fighter ": low sweep"},          \
      {port, RETRO_DEVICE_JOYPAD, 0, RETRO_DEVICE_ID_JOYPAD_START, "Start the match (Space)"},             \
      {port, RETRO_DEVICE_JOYPAD, 0, RETRO_DEVICE_ID_JOYPAD_SELECT, "End the match (Esc)"}

// Training's positions, on either pad.
constexpr unsigned position_ids[] = {RETRO_DEVICE_ID_JOYPAD_L2, RETRO_DEVICE_ID_JOYPAD_R2, RETRO_DEVICE_ID_JOYPAD_R3};
// Matched by index with position_ids: L2 start, R2 saved, R3 save. Reorder both or neither.
constexpr Session::Position positions[] = {Session::Position::start, Session::Position::saved, Session::Position::save};
// Whether each position button was down at the last frame, by port and then by index in
// position_ids.
std::array<std::array<bool, 3>, 2> position_held{};

#define Z20_POSITIONS(port)                                                                                 \
  {port, RETRO_DEVICE_JOYPAD, 0, RETRO_DEVICE_ID_JOYPAD_L2, "Training: back to the match's start"},         \
      {port, RETRO_DEVICE_JOYPAD, 0, RETRO_DEVICE_ID_JOYPAD_R2, "Training: back to the saved position"},    \
      {port, RETRO_DEVICE_JOYPAD, 0, RETRO_DEVICE_ID_JOYPAD_R3, "Training: save the position"}

// Port 0 is fighter A and port 1 fighter B; the entry with a null description ends the list.
const retro_input_descriptor descriptors[] = {Z20_PAD(0, "A"), Z20_POSITIONS(0), Z20_PAD(1, "B"), Z20_POSITIONS(1),
                                              {0, 0, 0, 0, nullptr}};

// A position button that went down this frame, in training mode.
void read_positions() {
  for (unsigned port = 0; port < 2; ++port)
    for (std::size_t b = 0; b < std::size(position_ids); ++b) {
      // Without an input callback each button reads as up.
      const bool now = fe.input && fe.input(port, RETRO_DEVICE_JOYPAD, 0, position_ids[b]) != 0;
      const bool went_down = now && !position_held[port][b];
      // Kept up to date outside training too, so a button already held when training is switched
      // on does not count as a fresh press.
      position_held[port][b] = now;
      if (went_down && session->training()) go_to(positions[b]);
    }
}

const retro_controller_description pads[] = {{"RetroPad", RETRO_DEVICE_JOYPAD}};
// One entry for each of the two ports, then the entry of zero types that ends the array.
const retro_controller_info controllers[] = {{pads, 1}, {pads, 1}, {nullptr, 0}};

// An empty path means the frontend could not say where the core lies; bundled_set then goes
// straight to its fixed directories.
fs::path core_file() {
  const char* path = nullptr;
  if (env(RETRO_ENVIRONMENT_GET_LIBRETRO_PATH, &path) && path && *path) return path;
  return {};
}

// One file stands for the whole set here; Session::load can still refuse the directory. The
// error_code form makes an unreadable path count as no set instead of throwing.
bool has_set(const fs::path& dir) {
  std::error_code ec;
  return !dir.empty() && fs::is_regular_file(dir / "back.pcx", ec);
}

// The bundled set: installed beside the core (PREFIX/lib/libretro ->
// PREFIX/share/z20), at the prefix it was built for, or in the build.
fs::path bundled_set() {
  const fs::path core = core_file();
  if (!core.empty()) {
    // Normalising works on the text alone, folding any ".." steps so that the log shows a plain
    // path.
    const fs::path beside = (core.parent_path() / Z20_CORE_TO_SET).lexically_normal();
    if (has_set(beside)) return beside;
  }
  // The installed set is tried before the one in the build directory.
  for (const char* dir : {Z20_INSTALLED_SET, Z20_BUILD_SET})
    if (has_set(dir)) return dir;
  return {};
}

// The frontend has to learn of a new size before it gets a picture of that size, so the geometry
// goes first.
void send_frame() {
  const Session::Frame f = session->frame();
  if (f.width != shown_width || f.height != shown_height) {
    retro_game_geometry g{f.width, f.height, z20retro::max_width, z20retro::max_height, 4.0f / 3.0f};
    env(RETRO_ENVIRONMENT_SET_GEOMETRY, &g);
    shown_width = f.width;
    shown_height = f.height;
  }
  if (!fe.video) return;
  // A null picture means "same as before" and is allowed only if the frontend said it can repeat
  // frames. The pitch is in bytes at four a pixel: 320 wide gives 1280.
  if (!f.changed && fe.can_dupe) fe.video(nullptr, f.width, f.height, std::size_t{f.width} * 4);
  else fe.video(f.pixels, f.width, f.height, std::size_t{f.width} * 4);
}

void send_audio() {
  const auto a = session->audio();
  // The samples are interleaved left and right, so 1600 values are 800 frames.
  const std::size_t frames = a.size() / 2;
  if (fe.batch) {
    std::size_t done = 0;
    // A frontend that takes nothing gets no more tries this frame.
    while (done < frames) {
      // The callback may take only part. With 300 of 800 frames done, the next call starts at
      // value 600 and offers 500.
      const std::size_t n = fe.batch(a.data() + 2 * done, frames - done);
      // A count above what was offered would carry done past frames, so it ends the loop as a zero
      // does.
      if (n == 0 || n > frames - done) break;
      done += n;
    }
  } else if (fe.sample) {
    for (std::size_t i = 0; i < frames; ++i) fe.sample(a[2 * i], a[2 * i + 1]);
  }
}

}  // namespace

extern "C" {

RETRO_API unsigned retro_api_version(void) { return RETRO_API_VERSION; }

// libretro calls this before retro_init, so nothing here may touch the session.
RETRO_API void retro_set_environment(retro_environment_t cb) {
  fe.environment = cb;
  if (!cb) return;
  // Lets the frontend start the core without content; retro_load_game then gets no path and looks
  // for the bundled set.
  bool no_game = true;
  env(RETRO_ENVIRONMENT_SET_SUPPORT_NO_GAME, &no_game);
  env(RETRO_ENVIRONMENT_SET_CONTROLLER_INFO, const_cast<retro_controller_info*>(controllers));
  retro_log_callback log{};
  // Without a log interface log_line writes to stderr.
  fe.log = env(RETRO_ENVIRONMENT_GET_LOG_INTERFACE, &log) ? log.log : nullptr;
  z20retro::declare_options(cb);
}
RETRO_API void retro_set_video_refresh(retro_video_refresh_t cb) { fe.video = cb; }
RETRO_API void retro_set_audio_sample(retro_audio_sample_t cb) { fe.sample = cb; }
RETRO_API void retro_set_audio_sample_batch(retro_audio_sample_batch_t cb) { fe.batch = cb; }
RETRO_API void retro_set_input_poll(retro_input_poll_t cb) { fe.poll = cb; }
RETRO_API void retro_set_input_state(retro_input_state_t cb) { fe.input = cb; }

RETRO_API void retro_init(void) {
  if (initialised) return;
  session = new Session;
  initialised = true;
}

RETRO_API void retro_deinit(void) {
  delete session;
  session = nullptr;
  initialised = false;
}

RETRO_API void retro_get_system_info(retro_system_info* info) {
  if (!info) return;
  *info = {};
  info->library_name = "z20";
  info->library_version = Z20_VERSION;
  info->valid_extensions = "pcx";
  // The core needs the real path, because it loads the directory around the chosen file and not
  // just that file's bytes.
  info->need_fullpath = true;
  info->block_extract = true;
}

RETRO_API void retro_get_system_av_info(retro_system_av_info* info) {
  if (!info) return;
  *info = {};
  // Gives 640x400 only when the last size told was the widest one; before a game is loaded it is
  // 320x200. The maximum size is the same in both cases.
  const bool text = session && session->loaded() && shown_width == z20retro::max_width;
  info->geometry = {text ? 640u : 320u, text ? 400u : 200u, z20retro::max_width, z20retro::max_height, 4.0f / 3.0f};
  info->timing = {z20retro::frames_per_second, static_cast<double>(z20retro::sample_rate)};
}

RETRO_API void retro_set_controller_port_device(unsigned, unsigned) {}

// Settles the pixel format and the directory first, then loads, and only after a successful load
// registers descriptors and the keyboard. A failure returns false with the reason logged, except
// when there is no session.
RETRO_API bool retro_load_game(const retro_game_info* game) {
  if (!session) return false;
  if (session->loaded()) retro_unload_game();
  // send_frame's pitch of four bytes a pixel rests on this format, so a frontend without it is
  // turned away.
  retro_pixel_format format = RETRO_PIXEL_FORMAT_XRGB8888;
  if (!env(RETRO_ENVIRONMENT_SET_PIXEL_FORMAT, &format)) {
    log_line(RETRO_LOG_ERROR, "z20: the frontend does not take XRGB8888 pixels");
    return false;
  }
  fs::path dir;
  if (game && game->path && *game->path) {
    std::error_code ec;
    const fs::path p = game->path;
    // Both a directory and a file in it are accepted. A bare "back.pcx" has an empty parent, which
    // becomes the current directory.
    dir = fs::is_directory(p, ec) ? p : p.parent_path();
    if (dir.empty()) dir = ".";
  } else {
    dir = bundled_set();
    if (dir.empty()) {
      refuse("z20: the bundled game files are not installed beside the core; load a back.pcx");
      return false;
    }
  }
  // Before the load, so the session already has the player's choices when it starts.
  take_options();
  // Forgets the last game's entry, so log_computer compares this game with a default Computer.
  logged_computer = {};
  std::string message;
  if (!session->load(dir, message)) {
    refuse(message);
    return false;
  }
  env(RETRO_ENVIRONMENT_SET_INPUT_DESCRIPTORS, const_cast<retro_input_descriptor*>(descriptors));
  retro_keyboard_callback keys{on_key};
  env(RETRO_ENVIRONMENT_SET_KEYBOARD_CALLBACK, &keys);
  // RetroArch's netplay sizes its states before the first frame and, finding
  // none then, plays on without them (a joining player is not sent the
  // host's state); told this, it sets them up once the game runs.
  std::uint64_t quirks = RETRO_SERIALIZATION_QUIRK_MUST_INITIALIZE;
  env(RETRO_ENVIRONMENT_SET_SERIALIZATION_QUIRKS, &quirks);
  bool dupe = false;
  fe.can_dupe = env(RETRO_ENVIRONMENT_GET_CAN_DUPE, &dupe) && dupe;
  // The same size retro_get_system_av_info gives at the start; a first frame of another size makes
  // send_frame announce it.
  shown_width = 320;
  shown_height = 200;
  told_end = false;
  log_line(RETRO_LOG_INFO, "z20: playing the game files in " + dir.string());
  return true;
}

RETRO_API bool retro_load_game_special(unsigned, const retro_game_info*, size_t) { return false; }

// The session object stays, ready for another load; only retro_deinit deletes it.
RETRO_API void retro_unload_game(void) {
  if (session) session->unload();
}

RETRO_API void retro_reset(void) {
  if (!session || !session->loaded()) return;
  std::string message;
  told_end = false;
  if (!session->reset(message)) refuse(message);
}

// One frame: options, input, the game's step, then picture and sound. The order matters, as the
// step must see this frame's buttons and the output must come from this step.
RETRO_API void retro_run(void) {
  if (!session || !session->loaded()) return;
  bool updated = false;
  if (env(RETRO_ENVIRONMENT_GET_VARIABLE_UPDATE, &updated) && updated) take_options();
  if (fe.poll) fe.poll();
  // Bit b stands for pad_ids[b], so Left is 1, Right 2 and B 4; Left held with B gives 5.
  std::array<z20retro::PadBits, 2> bits{};
  if (fe.input) {
    for (unsigned port = 0; port < 2; ++port)
      for (unsigned b = 0; b < std::size(pad_ids); ++b)
        if (fe.input(port, RETRO_DEVICE_JOYPAD, 0, pad_ids[b]) != 0)
          bits[port] = static_cast<z20retro::PadBits>(bits[port] | (1u << b));
  }
  // Before run_frame, so a jump to a position already shows in this frame's picture.
  read_positions();
  session->set_pads(bits);
  session->run_frame();
  log_computer();
  send_frame();
  send_audio();
  // Checked after the output, so the last picture and sound still reach the frontend before the
  // shutdown request.
  if (!session->running() && !told_end) {
    told_end = true;
    log_line(RETRO_LOG_INFO, "z20: the game has ended");
    env(RETRO_ENVIRONMENT_SHUTDOWN, nullptr);
  }
}

// Zero tells the frontend that no state can be taken, as is the case until a game is loaded.
RETRO_API size_t retro_serialize_size(void) { return session && session->loaded() ? session->state_size() : 0; }

RETRO_API bool retro_serialize(void* data, size_t size) {
  if (!session || !session->loaded() || !data) return false;
  return session->save_state(std::span<std::uint8_t>(static_cast<std::uint8_t*>(data), size));
}

// A refused state gives its reason in the log and false to the frontend. An accepted one may come
// from before the game's end, so the ending can be told again.
RETRO_API bool retro_unserialize(const void* data, size_t size) {
  if (!session || !session->loaded() || !data) return false;
  std::string why;
  if (session->restore_state(std::span<const std::uint8_t>(static_cast<const std::uint8_t*>(data), size), &why)) {
    told_end = false;
    return true;
  }
  log_line(RETRO_LOG_WARN, "z20: state refused: " + why);
  return false;
}

RETRO_API void retro_cheat_reset(void) {}
RETRO_API void retro_cheat_set(unsigned, bool, const char*) {}
RETRO_API unsigned retro_get_region(void) { return RETRO_REGION_NTSC; }
// No memory is exposed to the frontend; saving goes through retro_serialize alone.
RETRO_API void* retro_get_memory_data(unsigned) { return nullptr; }
RETRO_API size_t retro_get_memory_size(unsigned) { return 0; }

}  // extern "C"
