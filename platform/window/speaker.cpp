#include "speaker.h"

#include <algorithm>

namespace pc::window {

Speaker::~Speaker() {
  if (device_ != 0) SDL_CloseAudioDevice(device_);
}

bool Speaker::open(int volume_percent, std::string& error) {
  SDL_AudioSpec want{};
  want.freq = 48000;
  want.format = AUDIO_F32SYS;
  want.channels = 1;
  // About 5 ms a buffer: the tone follows the call within a few buffers.
  want.samples = 256;
  want.callback = &Speaker::fill;
  want.userdata = this;
  SDL_AudioSpec have{};
  pending_.reserve(256);
  changes_.reserve(256);
  device_ = SDL_OpenAudioDevice(nullptr, 0, &want, &have,
                                SDL_AUDIO_ALLOW_FREQUENCY_CHANGE | SDL_AUDIO_ALLOW_SAMPLES_CHANGE);
  if (device_ == 0) {
    error = SDL_GetError();
    return false;
  }
  // Loudness grows about with the square of the setting; a full square wave
  // is harsh, so 100% peaks at 0.3 of full scale.
  const float v = std::clamp(volume_percent, 0, 100) / 100.0f;
  wave_ = std::make_unique<SquareWave>(have.freq, 0.3f * v * v);
  SDL_PauseAudioDevice(device_, 0);
  return true;
}

void Speaker::set_hz(unsigned hz) {
  if (device_ == 0 || hz == last_hz_) return;
  last_hz_ = hz;
  SDL_LockAudioDevice(device_);
  if (pending_.size() < pending_.capacity()) pending_.push_back({SDL_GetPerformanceCounter(), hz});
  else pending_.back().hz = hz;  // a flood: keep the latest state
  SDL_UnlockAudioDevice(device_);
}

void SDLCALL Speaker::fill(void* self, Uint8* stream, int len) {
  static_cast<Speaker*>(self)->fill(reinterpret_cast<float*>(stream),
                                    len / static_cast<int>(sizeof(float)));
}

// Runs on the audio thread with the device locked. The changes that arrived
// since the previous buffer are spread over this one as they were spaced.
void Speaker::fill(float* out, int samples) {
  const Uint64 now = SDL_GetPerformanceCounter();
  const Uint64 since = last_fill_ == 0 ? now : last_fill_;
  last_fill_ = now;
  changes_.clear();
  for (const Change& c : pending_) {
    std::size_t offset = 0;
    if (now > since && c.time > since) {
      const Uint64 t = std::min(c.time, now) - since;
      offset = static_cast<std::size_t>(t * static_cast<Uint64>(samples) / (now - since));
    }
    changes_.push_back({offset, c.hz});
  }
  pending_.clear();
  render_with_changes(*wave_, {out, static_cast<std::size_t>(samples)}, changes_);
}

}  // namespace pc::window
