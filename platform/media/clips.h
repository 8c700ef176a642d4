// A clip of a run: the machine's screen and its speaker written as a video
// file by the FFmpeg libraries. The host tells it when the screen may have
// changed and when the speaker did, each at the machine's time; the clip
// keeps the picture a window would show (the frame through the DAC or the
// text screen, nearest-neighbour scaled to 4:3) and the window's tone.
// The encoding lives in a module (video/) loaded with the first clip.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>

namespace pc::clips {

// A kind of file and the encoders that write it; the extension chooses it.
struct Format {
  std::string_view extension;      // ".mp4"
  std::string_view container;      // libavformat's name
  std::string_view video_encoder;  // libavcodec's name
  std::string_view video_codec;    // for messages: "H.264"
  std::string_view audio_encoder;  // empty: no sound
  std::string_view audio_codec;
};

// .mp4 (H.264 and AAC), .webm (VP9 and Opus), .gif (no sound).
std::span<const Format> formats();

struct Settings {
  int scale = 3;           // the picture is 320*scale x 240*scale
  float amplitude = 0.075f;  // the tone's peak, 0..1 (pc::media::tone_amplitude)
  std::uint64_t start = 0;  // the machine's time at the clip's beginning (pc:: units)
  // The host's panel (pc::overlay().panel: training mode's meter) painted
  // over the game's pictures, as the window shows it; off, the clip holds
  // the game's frames alone.
  bool panel = false;
};

constexpr int sample_rate_hz = 48000;

class Clip {
 public:
  // Creates `path` and readies its encoders; null with `error` set (one
  // line, without the file's name) when the extension is unknown, an
  // encoder is missing, the file cannot be written or this build has no
  // clip module. `known` is the list of kinds to choose from.
  static std::unique_ptr<Clip> create(const std::string& path, const Settings& settings, std::string& error,
                                      std::span<const Format> known = formats());
  ~Clip();
  Clip(const Clip&) = delete;
  Clip& operator=(const Clip&) = delete;

  // The screen as it stands at machine time `time` (in pc:: units) is shown
  // from then on; nothing is written when it equals the last one.
  void screen(std::uint64_t time);
  // The speaker's frequency from `time` on (0: off).
  void speaker(std::uint64_t time, unsigned hz);
  // Ends the clip at `time`: the last screen given lasts until then, the encoders
  // are drained and the file closed. False with `error` set when anything
  // could not be written; what was written before stays a playable file.
  bool finish(std::uint64_t time, std::string& error);

  struct Impl;

 private:
  explicit Clip(std::unique_ptr<Impl> impl);
  std::unique_ptr<Impl> impl_;
};

}  // namespace pc::clips
