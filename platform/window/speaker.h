// The speaker on the host's sound output: the machine's frequency changes are
// timed on arrival and played one audio buffer later at the same spacing, so
// that every tone keeps its length, however short.
//
// SDL's sound thread wakes for every buffer, silent or not, and the speaker
// is silent most of the time. Once a tone's end has gone out with two
// buffers of silence after it, the machine's thread takes the device's lock
// and keeps it: the sound thread then sleeps on it instead of waking for
// buffers of nothing, and the next tone lets it go and starts at the head
// of the next buffer.
#pragma once

#include <SDL.h>

#include <memory>
#include <string>
#include <vector>

#include "platform/media/synth.h"

namespace pc::window {

using media::SquareWave;
using media::ToneAt;

// Told on the sound thread for every tone the speaker starts: how long after
// the call its first sample was handed to the device, counting its place in
// the buffer (seconds). For measurements; null when nobody listens.
using ToneProbe = void (*)(double seconds);
extern ToneProbe tone_probe;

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
  // From the machine's thread when it is about to sleep: once the speaker's
  // last tone has gone out, the sound thread is made to rest.
  void rest();
  bool resting() const { return resting_; }
  // Buffers filled so far (read from the machine's thread; for tests).
  unsigned long buffers() const;

 private:
  struct Change {
    Uint64 time;  // performance counter
    unsigned hz;
  };

  static void SDLCALL fill(void* self, Uint8* stream, int len);
  void fill(float* out, int samples);

  SDL_AudioDeviceID device_ = 0;
  std::unique_ptr<SquareWave> wave_;
  int rate_ = 1;  // samples a second
  unsigned last_hz_ = 0;
  bool resting_ = false;  // the machine's thread holds the device's lock
  // Guarded by the device's lock.
  std::vector<Change> pending_;
  unsigned silent_buffers_ = 0;  // filled since the last change, all silent
  // The callback's own.
  std::vector<ToneAt> changes_;
  Uint64 last_fill_ = 0;
  unsigned playing_hz_ = 0;
  unsigned long buffers_ = 0;
};

}  // namespace pc::window
