/*
 * Loads a libretro core into the test process, resolves its entry points into one global table and
 * registers callbacks that record what the core sends. The constructor does this on the first
 * Frontend::get(), so that call comes before anything else here that uses the core. load() starts
 * a session and clears the old records. Each run() lets the core call back into video(), audio(),
 * input() and environment(), which find the single Frontend through a global pointer.
 * headless_shots() takes no part in this: it runs the z20 command in separate processes and reads
 * its PNGs back as reference frames.
 */
#include "tests/libretro/frontend.h"

#include <dlfcn.h>
#include <png.h>

#include <sys/wait.h>

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <sstream>
#include <stdexcept>

namespace retro_test {

namespace fs = std::filesystem;

namespace {

// The API's types as a frontend hands them over (libretro API version 1).
struct SystemInfoC {
  // The core reads or writes these structures through raw pointers, so field order, types and
  // array sizes are a binary contract. Fields nothing here reads still have to hold their place.
  const char* name;
  const char* version;
  const char* extensions;
  bool need_fullpath;
  bool block_extract;
};
struct GeometryC {
  unsigned base_width, base_height, max_width, max_height;
  float aspect;
};
struct AvInfoC {
  GeometryC geometry;
  double fps, sample_rate;
};
struct GameInfoC {
  const char* path;
  const void* data;
  std::size_t size;
  const char* meta;
};
struct MessageC {
  const char* msg;
  unsigned frames;
};
struct InputDescriptorC {
  unsigned port, device, index, id;
  const char* description;
};
struct VariableC {
  const char* key;
  const char* value;
};
struct OptionValueC {
  const char* value;
  const char* label;
};
struct OptionV1C {
  const char* key;
  const char* desc;
  const char* info;
  // The array lies inline, so its length fixes both the offset of default_value and the step from
  // one definition to the next.
  OptionValueC values[128];
  const char* default_value;
};
struct OptionV2C {
  const char* key;
  const char* desc;
  const char* desc_categorized;
  const char* info;
  const char* info_categorized;
  const char* category_key;
  OptionValueC values[128];
  const char* default_value;
};
struct OptionsV2C {
  const void* categories;
  const OptionV2C* definitions;
};
using KeyboardEvent = void (*)(bool, unsigned, std::uint32_t, std::uint16_t);
using LogPrintf = void (*)(int, const char*, ...);

// The environment calls this frontend answers.
enum : unsigned {
  get_can_dupe = 3,
  set_message = 6,
  shutdown_call = 7,
  set_pixel_format = 10,
  set_input_descriptors = 11,
  set_keyboard_callback = 12,
  get_libretro_path = 19,
  get_log_interface = 27,
  set_geometry = 37,
  get_variable = 15,
  set_variables = 16,
  get_variable_update = 17,
  get_core_options_version = 52,
  set_core_options = 53,
  set_core_options_v2 = 67,
};

// Serves both option layouts, as it uses only the field names they share. The key must not be
// null; the callers' loops stop at a null key before getting here.
template <class Definition>
DeclaredOption declared_option(const Definition& d) {
  DeclaredOption o{d.key, d.desc ? d.desc : "", d.info ? d.info : "", d.default_value ? d.default_value : "", {}};
  // A null value ends the list early; a full array ends after 128 entries.
  for (const OptionValueC& v : d.values) {
    if (!v.value) break;
    o.values.emplace_back(v.value);
  }
  return o;
}

// "Description; first|second": the first value is the default.
DeclaredOption declared_variable(const VariableC& v) {
  // For example "CPU; none|a|b" gives the description "CPU", the values none, a and b, and the
  // default none. Without "; " only the key is filled in.
  DeclaredOption o{v.key, "", "", "", {}};
  const std::string text = v.value ? v.value : "";
  const std::size_t semi = text.find("; ");
  if (semi == std::string::npos) return o;
  o.desc = text.substr(0, semi);
  std::stringstream values(text.substr(semi + 2));
  for (std::string value; std::getline(values, value, '|');) o.values.push_back(value);
  if (!o.values.empty()) o.default_value = o.values.front();
  return o;
}
constexpr int pixel_format_xrgb8888 = 1;
constexpr unsigned device_joypad = 1;

struct Api {
  void (*set_environment)(bool (*)(unsigned, void*));
  void (*set_video_refresh)(void (*)(const void*, unsigned, unsigned, std::size_t));
  void (*set_audio_sample)(void (*)(std::int16_t, std::int16_t));
  void (*set_audio_sample_batch)(std::size_t (*)(const std::int16_t*, std::size_t));
  void (*set_input_poll)(void (*)());
  void (*set_input_state)(std::int16_t (*)(unsigned, unsigned, unsigned, unsigned));
  void (*init)();
  void (*deinit)();
  unsigned (*api_version)();
  void (*get_system_info)(SystemInfoC*);
  void (*get_system_av_info)(AvInfoC*);
  void (*reset)();
  void (*run)();
  std::size_t (*serialize_size)();
  bool (*serialize)(void*, std::size_t);
  bool (*unserialize)(const void*, std::size_t);
  bool (*load_game)(const GameInfoC*);
  void (*unload_game)();
} api;

// The API's callbacks carry no user pointer, so they reach the frontend through this. They can't
// use get(): a callback made while the constructor runs would re-enter the initialisation of its
// static.
Frontend* self = nullptr;

template <class F>
void bind(void* handle, F& f, const char* name) {
  // The pointer type comes from the table's member and nothing checks it against the core, so a
  // wrong signature there shows only when the function is called.
  void* p = dlsym(handle, name);
  if (!p) throw std::runtime_error(std::string("the core lacks ") + name);
  f = reinterpret_cast<F>(p);
}

}  // namespace

Frontend& Frontend::get() {
  static Frontend f;
  return f;
}

Frontend::Frontend() {
  // Set before any call into the core, because the core may call environment() from within
  // retro_set_environment.
  self = this;
  core_path_ = Z20_CORE;
  // RTLD_NOW makes unresolved functions fail here rather than in the middle of a test; RTLD_LOCAL
  // keeps the core's symbols out of the lookup for libraries loaded later.
  handle_ = dlopen(core_path_.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (!handle_) throw std::runtime_error(std::string("dlopen: ") + dlerror());
  bind(handle_, api.set_environment, "retro_set_environment");
  bind(handle_, api.set_video_refresh, "retro_set_video_refresh");
  bind(handle_, api.set_audio_sample, "retro_set_audio_sample");
  bind(handle_, api.set_audio_sample_batch, "retro_set_audio_sample_batch");
  bind(handle_, api.set_input_poll, "retro_set_input_poll");
  bind(handle_, api.set_input_state, "retro_set_input_state");
  bind(handle_, api.init, "retro_init");
  bind(handle_, api.deinit, "retro_deinit");
  bind(handle_, api.api_version, "retro_api_version");
  bind(handle_, api.get_system_info, "retro_get_system_info");
  bind(handle_, api.get_system_av_info, "retro_get_system_av_info");
  bind(handle_, api.reset, "retro_reset");
  bind(handle_, api.run, "retro_run");
  bind(handle_, api.serialize_size, "retro_serialize_size");
  bind(handle_, api.serialize, "retro_serialize");
  bind(handle_, api.unserialize, "retro_unserialize");
  bind(handle_, api.load_game, "retro_load_game");
  bind(handle_, api.unload_game, "retro_unload_game");
  api.set_environment(&Frontend::environment);
  api.set_video_refresh(&Frontend::video);
  // Single samples are dropped, so samples() holds only what arrives through the batch callback.
  api.set_audio_sample([](std::int16_t, std::int16_t) {});
  api.set_audio_sample_batch(&Frontend::audio);
  api.set_input_poll(&Frontend::poll);
  api.set_input_state(&Frontend::input);
}

unsigned Frontend::api_version() { return api.api_version(); }

Frontend::SystemInfo Frontend::system_info() {
  // Zeroed first, so a string the core leaves unset is null and becomes an empty one below.
  SystemInfoC c{};
  api.get_system_info(&c);
  return {c.name ? c.name : "", c.version ? c.version : "", c.extensions ? c.extensions : "", c.need_fullpath};
}

Frontend::AvInfo Frontend::av_info() {
  AvInfoC c{};
  api.get_system_av_info(&c);
  const GeometryC& g = c.geometry;
  return {{g.base_width, g.base_height, g.max_width, g.max_height, g.aspect}, c.fps, c.sample_rate};
}

bool Frontend::load(const fs::path& content) {
  // Ends a session still open, so tests may call load() repeatedly.
  unload();
  api.init();
  initialised_ = true;
  // Cleared after retro_init, so the records start with what retro_load_game reports. Options are
  // kept, which lets a test set them before loading.
  messages_.clear();
  log_.clear();
  descriptors_.clear();
  geometries_.clear();
  shutdown_ = false;
  duplicates_ = 0;
  pads_[0] = pads_[1] = 0;
  // Has to outlive the retro_load_game call, as game.path points into it. The core is given no
  // data, only the path.
  const std::string path = content.string();
  GameInfoC game{path.c_str(), nullptr, 0, nullptr};
  return api.load_game(content.empty() ? nullptr : &game);
}

bool Frontend::load_no_game() { return load({}); }

void Frontend::unload() {
  // Makes a second call, or one before the first load, do nothing.
  if (!initialised_) return;
  api.unload_game();
  api.deinit();
  initialised_ = false;
  // Until the core registers a callback again, key() drops its events.
  keyboard_ = nullptr;
}

// initialised_ stays set, so a later unload() calls retro_unload_game again before retro_deinit.
void Frontend::unload_game_only() { api.unload_game(); }

void Frontend::reset() { api.reset(); }

void Frontend::offer_options_version(unsigned version) {
  // Stored before retro_set_environment is called again, because environment() reads it when the
  // core asks for the version during that call.
  options_version_ = version;
  declared_.clear();
  declared_version_ = 0;
  api.set_environment(&Frontend::environment);
}

void Frontend::set_option(const std::string& key, const std::string& value) {
  options_[key] = value;
  // Raised even when the value is unchanged. clear_options() does not raise it.
  options_updated_ = true;
}

void Frontend::key(unsigned retrok, bool down, std::uint16_t modifiers) {
  if (keyboard_) keyboard_(down, retrok, 0, modifiers);
}

void Frontend::run() {
  // audio() appends, as a frame may send several batches; clearing here limits samples() to one
  // run.
  samples_.clear();
  api.run();
}

std::size_t Frontend::serialize_size() { return api.serialize_size(); }

bool Frontend::serialize(std::vector<std::uint8_t>& out) {
  // Overwrites the whole buffer, so a reused vector keeps nothing of an earlier state and bytes
  // the core doesn't write read as 0xAA.
  out.assign(api.serialize_size(), 0xAA);
  return api.serialize(out.data(), out.size());
}

bool Frontend::serialize_into(void* data, std::size_t size) { return api.serialize(data, size); }

bool Frontend::unserialize(const void* data, std::size_t size) { return api.unserialize(data, size); }

// The command decides what data points to. False tells the core that the call is not supported or,
// for a variable, that no value is set.
bool Frontend::environment(unsigned cmd, void* data) {
  Frontend& f = *self;
  switch (cmd) {
    case get_can_dupe:
      *static_cast<bool*>(data) = true;
      return true;
    case set_message:
      f.messages_.emplace_back(static_cast<const MessageC*>(data)->msg);
      return true;
    case shutdown_call:
      f.shutdown_ = true;
      return true;
    case set_pixel_format:
      // Other formats are refused because video() copies four bytes per pixel.
      return *static_cast<const int*>(data) == pixel_format_xrgb8888;
    case set_input_descriptors:
      // A null description ends the list. Repeated calls add to the record until the next load().
      for (auto* d = static_cast<const InputDescriptorC*>(data); d->description; ++d)
        f.descriptors_.push_back({d->port, d->device, d->index, d->id, d->description});
      return true;
    case set_keyboard_callback:
      // The API passes a structure whose one member is the callback, so it can be read as a bare
      // function pointer. The log interface below is written the same way.
      f.keyboard_ = *static_cast<const KeyboardEvent*>(data);
      return true;
    case get_libretro_path:
      *static_cast<const char**>(data) = f.core_path_.c_str();
      return true;
    case get_log_interface:
      *static_cast<LogPrintf*>(data) = &Frontend::log_printf;
      return true;
    case set_geometry: {
      const auto* g = static_cast<const GeometryC*>(data);
      f.geometries_.push_back({g->base_width, g->base_height, g->max_width, g->max_height, g->aspect});
      return true;
    }
    case get_core_options_version:
      *static_cast<unsigned*>(data) = f.options_version_;
      return true;
    case set_core_options_v2:
      // Refusing an interface newer than the one offered keeps declared_version_ from exceeding
      // what the test asked for.
      if (f.options_version_ < 2) return false;
      f.declared_.clear();
      for (const OptionV2C* d = static_cast<const OptionsV2C*>(data)->definitions; d->key; ++d)
        f.declared_.push_back(declared_option(*d));
      f.declared_version_ = 2;
      return true;
    case set_core_options:
      if (f.options_version_ < 1) return false;
      f.declared_.clear();
      for (const auto* d = static_cast<const OptionV1C*>(data); d->key; ++d) f.declared_.push_back(declared_option(*d));
      f.declared_version_ = 1;
      return true;
    case set_variables:
      f.declared_.clear();
      for (const auto* v = static_cast<const VariableC*>(data); v->key; ++v) f.declared_.push_back(declared_variable(*v));
      f.declared_version_ = 0;
      return true;
    case get_variable: {
      auto* v = static_cast<VariableC*>(data);
      // An option no test has set returns false with the value untouched, leaving the core to its
      // default.
      const auto it = f.options_.find(v->key ? v->key : "");
      if (it == f.options_.end()) return false;
      // Points into the map's own string, so it holds only until that option is set again or the
      // options are cleared.
      v->value = it->second.c_str();
      return true;
    }
    case get_variable_update:
      *static_cast<bool*>(data) = f.options_updated_;
      // Reading the flag clears it, so several set_option() calls before one query are reported as
      // a single update.
      f.options_updated_ = false;
      return true;
    default:
      return false;
  }
}

void Frontend::video(const void* data, unsigned width, unsigned height, std::size_t pitch) {
  Frontend& f = *self;
  // Null data means the last frame is repeated, which the get_can_dupe answer permits. The pixels
  // and size already held stay on show.
  if (!data) {
    ++f.duplicates_;
    return;
  }
  f.width_ = width;
  f.height_ = height;
  f.pixels_.resize(std::size_t{width} * height);
  // Rows are packed as they are copied, since pitch is in bytes and may exceed the row. With width
  // 320 and pitch 2048, row 2 is read from byte 4096 and written at pixel 640.
  for (unsigned y = 0; y < height; ++y)
    std::memcpy(f.pixels_.data() + std::size_t{y} * width, static_cast<const std::uint8_t*>(data) + y * pitch,
                std::size_t{width} * 4);
}

std::size_t Frontend::audio(const std::int16_t* data, std::size_t frames) {
  // Each frame is a left and right pair, hence two values per frame. Returning the full count
  // tells the core that everything was taken.
  self->samples_.insert(self->samples_.end(), data, data + 2 * frames);
  return frames;
}

// Nothing to fetch: hold() sets the pads before run(), and input() reads them directly.
void Frontend::poll() {}

std::int16_t Frontend::input(unsigned port, unsigned device, unsigned, unsigned id) {
  // The limits match the two entries of pads_ and their 16 bits. With Right and B held the bits
  // are 0x81, so id 7 gives 1 and id 4 gives 0.
  if (port > 1 || device != device_joypad || id > 15) return 0;
  return (self->pads_[port] >> id) & 1;
}

void Frontend::log_printf(int, const char* fmt, ...) {
  // Longer text is cut to 1023 characters; a newline at the end is kept.
  char line[1024];
  va_list args;
  va_start(args, fmt);
  std::vsnprintf(line, sizeof line, fmt, args);
  va_end(args);
  self->log_.emplace_back(line);
}

fs::path set_dir() { return Z20_SET; }

namespace {

std::vector<std::uint32_t> read_png(const fs::path& file) {
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_file(&image, file.c_str())) return {};
  // Set between the two libpng calls, so that the second converts whatever the file holds to three
  // bytes per pixel.
  image.format = PNG_FORMAT_RGB;
  std::vector<std::uint8_t> rgb(PNG_IMAGE_SIZE(image));
  if (!png_image_finish_read(&image, nullptr, rgb.data(), 0, nullptr)) return {};
  std::vector<std::uint32_t> out(rgb.size() / 3);
  // Bytes 0x12, 0x34, 0x56 become 0x00123456.
  for (std::size_t i = 0; i < out.size(); ++i)
    out[i] = (std::uint32_t{rgb[3 * i]} << 16) | (std::uint32_t{rgb[3 * i + 1]} << 8) | rgb[3 * i + 2];
  return out;
}

}  // namespace

// Runs the command twice with the same keys, since shots are asked for by pass while callers think
// in ticks. This relies on both runs having the same passes. Results follow the order of ticks.
std::vector<std::vector<std::uint32_t>> headless_shots(const std::string& keys, const std::vector<int>& ticks,
                                                       const fs::path& work, const std::string& options) {
  // The key file is written in a scope of its own, so it is closed and flushed before the command
  // reads it.
  fs::create_directories(work);
  { std::ofstream(work / "run.keys") << keys; }
  // The run stops after the last tick asked for (status 3).
  const int last = ticks.empty() ? 1 : *std::max_element(ticks.begin(), ticks.end());
  // For ticks 40, 120 and 250 the limit is 251, which lets tick 250 finish. The options are
  // appended as they stand, so they need their leading space.
  const std::string base = std::string(Z20_COMMAND) + " --headless --data '" + set_dir().string() + "' --keys '" +
                           (work / "run.keys").string() + "' --max-ticks " + std::to_string(last + 1) + options;
  // A normal exit with status 0 counts as failure too, as does death by a signal.
  const auto stopped = [](int status) { return WIFEXITED(status) && WEXITSTATUS(status) == 3; };
  // First the trace, which says which pass ends each tick.
  if (!stopped(std::system((base + " --trace '" + (work / "run.jsonl").string() + "' >/dev/null 2>&1").c_str())))
    return {};
  std::map<int, int> last_pass;
  std::ifstream trace(work / "run.jsonl");
  for (std::string line; std::getline(trace, line);) {
    int pass = 0, tick = 0;
    // Later lines overwrite earlier ones: passes 812 and 813 both at tick 40 leave 813. The loop
    // name is matched but not stored, so two conversions make a full match.
    if (std::sscanf(line.c_str(), "{\"pass\":%d,\"loop\":\"%*[a-z]\",\"tick\":%d", &pass, &tick) == 2) last_pass[tick] = pass;
  }
  std::string shots;
  for (const int t : ticks) {
    // A tick that no pass reached fails the whole request, before the second run.
    if (!last_pass.count(t)) return {};
    shots += " --shot " + std::to_string(last_pass[t]) + ":'" + (work / ("tick" + std::to_string(t) + ".png")).string() + "'";
  }
  if (!stopped(std::system((base + shots + " >/dev/null 2>&1").c_str()))) return {};
  std::vector<std::vector<std::uint32_t>> out;
  // An unreadable PNG gives an empty frame in its place, so the result still lines up with ticks.
  for (const int t : ticks) out.push_back(read_png(work / ("tick" + std::to_string(t) + ".png")));
  return out;
}

}  // namespace retro_test
