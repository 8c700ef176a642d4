// A libretro frontend of the tests' own: it loads a core with dlopen and
// drives it through the API as RetroArch does, with the frontend's side of
// the API declared here (the types it hands over and the calls it answers).
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <vector>

namespace retro_test {

// The RetroPad buttons by their API numbers.
enum Pad : unsigned { B = 0, Y = 1, Select = 2, Start = 3, Up = 4, Down = 5, Left = 6, Right = 7, A = 8, X = 9, L = 10, R = 11,
                      L2 = 12, R2 = 13, L3 = 14, R3 = 15 };

struct Descriptor {
  unsigned port, device, index, id;
  std::string description;
};

struct Geometry {
  unsigned base_width, base_height, max_width, max_height;
  float aspect;
};

// An option as the core declared it.
struct DeclaredOption {
  std::string key, desc, info, default_value;
  std::vector<std::string> values;
};

// The frontend's view of one core, loaded once per process (a core is a set
// of globals).
class Frontend {
 public:
  // The core's system and AV information.
  struct SystemInfo {
    std::string name, version, extensions;
    bool need_fullpath = false;
  };
  struct AvInfo {
    Geometry geometry;
    double fps, sample_rate;
  };

  static Frontend& get();

  unsigned api_version();
  SystemInfo system_info();
  AvInfo av_info();

  // retro_init, then retro_load_game with `content` (empty: no content).
  bool load(const std::filesystem::path& content);
  bool load_no_game();
  void unload();  // retro_unload_game and retro_deinit
  void unload_game_only();  // retro_unload_game, the core left initialised
  void reset();

  // The pads held in the next frames: buttons as bits (1 << Pad) per port.
  void hold(unsigned port, std::uint16_t bits) { pads_[port & 1] = bits; }
  // A keyboard event through the core's keyboard callback (RETROK codes,
  // RETROKMOD modifiers).
  void key(unsigned retrok, bool down, std::uint16_t modifiers = 0);
  void run();

  // What the core gave: the frame on show (XRGB8888 rows), how many frames
  // came as duplicates, the samples of the last run (stereo), messages,
  // log lines, the shutdown call.
  const std::vector<std::uint32_t>& pixels() const { return pixels_; }
  unsigned width() const { return width_; }
  unsigned height() const { return height_; }
  unsigned duplicates() const { return duplicates_; }
  const std::vector<std::int16_t>& samples() const { return samples_; }
  const std::vector<std::string>& messages() const { return messages_; }
  const std::vector<std::string>& log() const { return log_; }
  bool shutdown() const { return shutdown_; }
  bool keyboard() const { return keyboard_ != nullptr; }
  const std::vector<Descriptor>& descriptors() const { return descriptors_; }
  const std::vector<Geometry>& geometries() const { return geometries_; }

  // Core options. The newest interface the frontend says it knows (2, 1, or
  // 0: only the variables), told to the core with retro_set_environment
  // again, and what the core declared with it; the values the frontend
  // holds, a change raised as an update at the next frame.
  void offer_options_version(unsigned version);
  unsigned declared_version() const { return declared_version_; }
  const std::vector<DeclaredOption>& declared() const { return declared_; }
  void set_option(const std::string& key, const std::string& value);
  void clear_options() { options_.clear(); }

  std::size_t serialize_size();
  bool serialize(std::vector<std::uint8_t>& out);
  bool unserialize(const void* data, std::size_t size);
  // Raw calls, for the checks of what the core refuses.
  bool serialize_into(void* data, std::size_t size);

 private:
  Frontend();
  static bool environment(unsigned cmd, void* data);
  static void video(const void* data, unsigned width, unsigned height, std::size_t pitch);
  static std::size_t audio(const std::int16_t* data, std::size_t frames);
  static void poll();
  static std::int16_t input(unsigned port, unsigned device, unsigned index, unsigned id);
  static void log_printf(int level, const char* fmt, ...);

  void* handle_ = nullptr;
  std::string core_path_;
  bool initialised_ = false;
  std::uint16_t pads_[2] = {0, 0};
  void (*keyboard_)(bool, unsigned, std::uint32_t, std::uint16_t) = nullptr;
  std::vector<std::uint32_t> pixels_;
  unsigned width_ = 0, height_ = 0, duplicates_ = 0;
  std::vector<std::int16_t> samples_;
  std::vector<std::string> messages_, log_;
  std::vector<Descriptor> descriptors_;
  std::vector<Geometry> geometries_;
  bool shutdown_ = false;
  unsigned options_version_ = 2, declared_version_ = 0;
  std::vector<DeclaredOption> declared_;
  std::map<std::string, std::string> options_;
  bool options_updated_ = false;
};

// The headless command's shots of the same key schedule: the screen at the
// end of each tick asked for (the last pass of that tick), as XRGB8888; the
// command's `options` added (" --cpu b"). Empty when z20 failed.
std::vector<std::vector<std::uint32_t>> headless_shots(const std::string& keys, const std::vector<int>& ticks,
                                                       const std::filesystem::path& work,
                                                       const std::string& options = "");

std::filesystem::path set_dir();  // the bundled set of the build

}  // namespace retro_test
