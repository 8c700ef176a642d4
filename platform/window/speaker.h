// The speaker on the host's sound output: the machine's frequency changes are
// timed on arrival and played one audio buffer later at the same spacing, so
// that every tone keeps its length, however short.
#pragma once

#include <SDL.h>

#include <memory>
#include <string>
#include <vector>

#include "synth.h"

namespace pc::window {

class Speaker {
 public:
  Speaker() = default;
  ~Speaker();
  Speaker(const Speaker&) = delete;
  Speaker& operator=(const Speaker&) = delete;

  // Opens the default output at `volume_percent` (0..100); false with
  // `error` set when there is none. Needs SDL's audio initialised.
  bool open(int volume_percent, std::string& error);
  // The speaker's new frequency (0: off), from the machine's thread.
  void set_hz(unsigned hz);

 private:
  struct Change {
    Uint64 time;  // performance counter
    unsigned hz;
  };

  static void SDLCALL fill(void* self, Uint8* stream, int len);
  void fill(float* out, int samples);

  SDL_AudioDeviceID device_ = 0;
  std::unique_ptr<SquareWave> wave_;
  unsigned last_hz_ = 0;
  // Guarded by the device's lock.
  std::vector<Change> pending_;
  // The callback's own.
  std::vector<ToneAt> changes_;
  Uint64 last_fill_ = 0;
};

}  // namespace pc::window
