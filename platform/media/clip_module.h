// The functions of the clip module, the one that links FFmpeg's libraries.
// The command loads it only when a clip is asked for, so that a run without
// one maps none of those libraries (and their many dependencies).
#pragma once

#include <cstddef>
#include <cstdint>

extern "C" {

struct z20_clip;

struct z20_clip_format {
  const char* container;
  const char* video_encoder;
  const char* video_codec;
  const char* audio_encoder;  // empty: no sound
  const char* audio_codec;
};

// Creates `path` at `width` x `height`; null with `error` filled.
typedef z20_clip* (*z20_clip_open_fn)(const char* path, const z20_clip_format* format, int width, int height,
                                      float amplitude, char* error, std::size_t error_size);
// A new source picture (palette indices, `w` x `h`, 256 0xAARRGGBB colours)
// shown from `time` (the clip's time, in the machine's units).
typedef void (*z20_clip_picture_fn)(z20_clip* clip, std::uint64_t time, const std::uint8_t* pixels, int w, int h,
                                    const std::uint32_t* palette);
// The sound up to `time`; then the speaker's frequency from `time` on (0: off).
typedef void (*z20_clip_advance_fn)(z20_clip* clip, std::uint64_t time);
typedef void (*z20_clip_speaker_fn)(z20_clip* clip, std::uint64_t time, unsigned hz);
// Ends and closes the file at `time`; 0 with `error` filled when anything
// could not be written. Frees the clip.
typedef int (*z20_clip_finish_fn)(z20_clip* clip, std::uint64_t time, char* error, std::size_t error_size);

z20_clip* z20_clip_open(const char* path, const z20_clip_format* format, int width, int height, float amplitude,
                        char* error, std::size_t error_size);
void z20_clip_picture(z20_clip* clip, std::uint64_t time, const std::uint8_t* pixels, int w, int h,
                      const std::uint32_t* palette);
void z20_clip_advance(z20_clip* clip, std::uint64_t time);
void z20_clip_speaker(z20_clip* clip, std::uint64_t time, unsigned hz);
int z20_clip_finish(z20_clip* clip, std::uint64_t time, char* error, std::size_t error_size);
}
