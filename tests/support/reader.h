// A clip read back by the FFmpeg libraries: when each picture is shown, the
// pictures at chosen times as RGB, and the sound as mono samples. For
// checking what a clip holds.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace pc::clips {

struct ReadClip {
  std::string container;                // libavformat's name of what was found
  std::string video_codec, audio_codec;  // libavcodec's names; empty when there is none
  int width = 0, height = 0;
  std::vector<std::int64_t> times;      // of every picture, in clocks of the timer chip (1193182 a second)
  std::int64_t end = 0;                 // when the last picture ends, as the file says, in the same clocks
  std::vector<std::vector<std::uint8_t>> pictures;  // RGB of the pictures asked for, in their order
  std::vector<float> sound;             // mono, 48 kHz, from time 0
};

// Reads `path`, keeping the pictures shown at each of `wanted` (timer
// clocks; the picture shown then, which may have started earlier); false
// with `error` set when it cannot be read.
bool read_clip(const std::string& path, std::span<const std::int64_t> wanted, ReadClip& clip, std::string& error);

}  // namespace pc::clips
