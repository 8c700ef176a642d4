// What a host writes of the ticks a netplay session runs (the pass probe's
// trace lines, the console's text) while the session may still run a tick
// again after a correction: each waits here with its tick until that tick
// is confirmed, then goes on in order; those of ticks gone back over are
// dropped. The host writes here instead of to its outputs while a session
// is under way, and hands this to the session (play.h), which moves it on.
// Apart from the session, so that a build without netplay names it too.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace netplay {

class Held {
 public:
  // Where the confirmed outputs go: a trace line; the console's text.
  struct Sink {
    std::function<void(const std::string& line)> trace;
    std::function<void(const std::string& text, bool is_error)> terminal;
  };
  explicit Held(Sink to) : to_(std::move(to)) {}

  void trace(std::uint64_t tick, std::string line) { held_.push_back({tick, channel_trace, std::move(line)}); }
  void text(std::uint64_t tick, std::string text, bool is_error) {
    held_.push_back({tick, is_error ? channel_error : channel_text, std::move(text)});
  }
  // The machine went back to `tick`: what came after it is dropped.
  void rewind(std::uint64_t tick) {
    std::erase_if(held_, [tick](const Line& l) { return l.tick > tick; });
  }
  // Every tick up to `tick` confirmed: what they wrote goes on.
  void confirm(std::uint64_t tick) {
    std::size_t n = 0;
    for (; n < held_.size() && held_[n].tick <= tick; ++n) hand_on(held_[n]);
    held_.erase(held_.begin(), held_.begin() + static_cast<std::ptrdiff_t>(n));
  }

 private:
  enum Channel { channel_trace, channel_text, channel_error };
  struct Line {
    std::uint64_t tick;
    Channel channel;
    std::string text;
  };
  void hand_on(const Line& l) const {
    if (l.channel == channel_trace) {
      if (to_.trace) to_.trace(l.text);
    } else if (to_.terminal) {
      to_.terminal(l.text, l.channel == channel_error);
    }
  }

  Sink to_;
  std::vector<Line> held_;
};

}  // namespace netplay
