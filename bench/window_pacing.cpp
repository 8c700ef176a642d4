// The game in the window, as `z20 --keys FILE` plays it, with the pacing timed
// from inside: every wait of the machine is handed to the window backend
// through a wrapper that notes when the wait returns, so that the start of
// every pass is known on the wall clock beside the machine time it was due.
//
//   z20_window_pacing --data DIR --keys FILE [--mute] [--scale N] [--starts FILE]
//
// Prints key=value lines: the match's passes and their rate, the delay of
// pass starts from the ideal schedule (p50, p99, max), the processor time
// over the match as a share of one core, and the peak resident memory.
#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <mutex>
#include <sstream>
#include <string>
#include <vector>

#include "bench/common.h"
#include "bench/percentile.h"
#include "match/z20.h"
#include "platform/machine.h"
#include "platform/media/pacing.h"
#include "platform/window/speaker.h"
#include "platform/window/window.h"

namespace {

using Clock = std::chrono::steady_clock;

double seconds(Clock::duration d) { return std::chrono::duration<double>(d).count(); }

double cpu_seconds() {
  rusage u{};
  getrusage(RUSAGE_SELF, &u);
  return static_cast<double>(u.ru_utime.tv_sec + u.ru_stime.tv_sec) +
         static_cast<double>(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

struct PassStart {
  Clock::time_point wall;  // when the wait before the pass returned
  std::uint64_t due;       // the machine time that wait was for
  bool match;              // a pass of the match loop
  double cpu;              // processor seconds used so far
};

struct Timing : pc::Backend {
  pc::Backend* inner = nullptr;
  Clock::time_point last_wall{};
  std::uint64_t last_due = 0;
  bool waited = false;
  std::vector<PassStart> starts;
  std::vector<Clock::time_point> tones;

  void wait_until(std::uint64_t time) override {
    if (inner) inner->wait_until(time);
    last_wall = Clock::now();
    last_due = time;
    waited = true;
  }
  void speaker(unsigned hz) override {
    if (hz != 0) tones.push_back(Clock::now());
    if (inner) inner->speaker(hz);
  }
  void program_ended(int status) override {
    if (inner) inner->program_ended(status);
  }
};

Timing timing;
bool in_match = false;

// How long each tone took to reach the sound device, told on the sound
// thread; read once the window is closed.
std::mutex tone_lock;
std::vector<double> tone_ms;
void on_tone(double seconds) {
  const std::lock_guard<std::mutex> hold(tone_lock);
  tone_ms.push_back(seconds * 1000.0);
}

// Each pass's probe runs just before its tick wait; the pass that follows
// starts when that wait (and any pause after it) has returned, which the
// next probe finds noted.
void on_pass(z20::Loop loop) {
  if (timing.waited) {
    timing.starts.push_back({timing.last_wall, timing.last_due, in_match, cpu_seconds()});
    timing.waited = false;
  }
  in_match = loop == z20::Loop::match;
}

}  // namespace

int main(int argc, char** argv) {
  std::string data, keys_file, starts_file;
  pc::window::Options w;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    if (a == "--data" && i + 1 < argc) data = argv[++i];
    else if (a == "--keys" && i + 1 < argc) keys_file = argv[++i];
    else if (a == "--starts" && i + 1 < argc) starts_file = argv[++i];
    else if (a == "--scale" && i + 1 < argc) w.scale = std::atoi(argv[++i]);
    else if (a == "--mute") w.mute = true;
    else {
      std::fprintf(stderr, "usage: z20_window_pacing --data DIR --keys FILE [--mute] [--scale N] [--starts FILE]\n");
      return 2;
    }
  }
  std::ifstream in(keys_file);
  std::stringstream text;
  text << in.rdbuf();
  const auto keys = bench::parse_script(text.str());
  if (data.empty() || keys.empty()) {
    std::fprintf(stderr, "z20_window_pacing: need --data and a non-empty --keys\n");
    return 2;
  }
  std::string error;
  auto window = pc::window::open(w, error);
  if (!window) {
    std::fprintf(stderr, "z20_window_pacing: %s\n", error.c_str());
    return 1;
  }
  std::filesystem::current_path(data);
  z20::reset_game();
  pc::boot();
  for (const auto& k : keys) pc::schedule_keys(k.tick, k.bytes);
  timing.inner = window.get();
  pc::attach(&timing);
  pc::set_terminal([](const std::string&, bool) {});
  z20::pass_probe = on_pass;
  pc::window::tone_probe = on_tone;
  const int status = pc::run(z20::main);
  z20::pass_probe = nullptr;
  pc::attach(nullptr);
  window.reset();
  pc::window::tone_probe = nullptr;

  // The match's passes; the ideal schedule is machine time on the wall clock
  // from an origin that puts the earliest pass start exactly on time.
  std::vector<PassStart> m;
  for (const PassStart& s : timing.starts)
    if (s.match) m.push_back(s);
  if (m.size() < 2) {
    std::fprintf(stderr, "z20_window_pacing: the match had %zu passes\n", m.size());
    return 1;
  }
  double origin = 1e300;
  const Clock::time_point t0 = m.front().wall;
  for (const PassStart& s : m)
    origin = std::min(origin, seconds(s.wall - t0) - seconds(pc::media::wall_duration(s.due)));
  std::vector<double> delays;
  std::size_t in_30s = 0;
  for (const PassStart& s : m) {
    delays.push_back((seconds(s.wall - t0) - seconds(pc::media::wall_duration(s.due)) - origin) * 1000.0);
    if (s.wall - t0 < std::chrono::seconds(30)) ++in_30s;
  }
  const double span = seconds(m.back().wall - t0);
  const double cpu = m.back().cpu - m.front().cpu;
  if (!starts_file.empty()) {
    std::ofstream out(starts_file);
    for (std::size_t i = 0; i < m.size(); ++i)
      out << seconds(m[i].wall - t0) << ' ' << m[i].due << ' ' << delays[i] << '\n';
  }
  rusage u{};
  getrusage(RUSAGE_SELF, &u);
  std::printf("status=%d\n", status);
  std::printf("match_passes=%zu\n", m.size());
  std::printf("match_seconds=%.3f\n", span);
  std::printf("passes_first_30s=%zu\n", in_30s);
  std::printf("rate_hz=%.4f\n", static_cast<double>(m.size() - 1) / span);
  std::printf("delay_p50_ms=%.3f\n", bench::percentile(delays, 0.50));
  std::printf("delay_p99_ms=%.3f\n", bench::percentile(delays, 0.99));
  std::printf("delay_max_ms=%.3f\n", bench::percentile(delays, 1.0));
  std::printf("cpu_share=%.4f\n", cpu / span);
  std::printf("tones=%zu\n", timing.tones.size());
  std::printf("tones_delivered=%zu\n", tone_ms.size());
  std::printf("tone_p50_ms=%.3f\n", bench::percentile(tone_ms, 0.50));
  std::printf("tone_max_ms=%.3f\n", bench::percentile(tone_ms, 1.0));
  std::printf("maxrss_kb=%ld\n", u.ru_maxrss);
  return 0;
}
