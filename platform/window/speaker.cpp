#include "platform/window/speaker.h"

#include <algorithm>

namespace pc::window {

ToneProbe tone_probe = nullptr;

namespace {

// Buffers of silence after a tone's end before the sound thread may rest:
// the end and its fade are then in the device's hands.
constexpr unsigned rest_after_buffers = 2;

}  // namespace

Speaker::~Speaker() {
  if (device_ == 0) return;
  // Closing waits for the sound thread, which must not be left waiting for
  // the lock.
  if (resting_) SDL_UnlockAudioDevice(device_);
  SDL_CloseAudioDevice(device_);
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
  wave_ = std::make_unique<SquareWave>(have.freq, media::tone_amplitude(volume_percent));
  rate_ = have.freq;
  SDL_PauseAudioDevice(device_, 0);
  return true;
}

void Speaker::rest() {
  if (device_ == 0 || resting_ || last_hz_ != 0) return;
  SDL_LockAudioDevice(device_);
  if (pending_.empty() && silent_buffers_ >= rest_after_buffers) {
    resting_ = true;  // the lock stays taken
    return;
  }
  SDL_UnlockAudioDevice(device_);
}

unsigned long Speaker::buffers() const {
  if (device_ == 0) return 0;
  SDL_LockAudioDevice(device_);
  const unsigned long n = buffers_;
  SDL_UnlockAudioDevice(device_);
  return n;
}

void Speaker::set_hz(unsigned hz) {
  if (device_ == 0 || hz == last_hz_) return;
  last_hz_ = hz;
  const Uint64 now = SDL_GetPerformanceCounter();
  SDL_LockAudioDevice(device_);
  if (pending_.size() < pending_.capacity()) pending_.push_back({now, hz});
  else pending_.back().hz = hz;  // a flood: keep the latest state
  if (resting_) {
    // Woken from its rest, the sound thread puts the tone at the head of
    // its next buffer, not where the time since its last buffer would.
    last_fill_ = 0;
    resting_ = false;
    SDL_UnlockAudioDevice(device_);
  }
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
  ++buffers_;
  changes_.clear();
  for (const Change& c : pending_) {
    std::size_t offset = 0;
    if (now > since && c.time > since) {
      const Uint64 t = std::min(c.time, now) - since;
      offset = static_cast<std::size_t>(t * static_cast<Uint64>(samples) / (now - since));
    }
    changes_.push_back({offset, c.hz});
    playing_hz_ = c.hz;
    if (tone_probe && c.hz != 0) {
      const double waited = static_cast<double>(now - std::min(c.time, now)) /
                            static_cast<double>(SDL_GetPerformanceFrequency());
      tone_probe(waited + static_cast<double>(offset) / static_cast<double>(rate_));
    }
  }
  silent_buffers_ = !pending_.empty() || playing_hz_ != 0 ? 0 : silent_buffers_ + 1;
  pending_.clear();
  media::render_with_changes(*wave_, {out, static_cast<std::size_t>(samples)}, changes_);
}

}  // namespace pc::window
