// The checks of the real-window test on what a run left behind:
//
//   z20_window_xcheck keys TRACE RECORD   the keys typed into the window acted
//   z20_window_xcheck sound TRACE RAW     the tones written by SDL's disk driver
//   z20_window_xcheck sides TRACE         in netplay: the keys typed into each
//                                         side's window acted on both machines
//   z20_window_xcheck clip TRACE CLIP     F9's clip of the run: the window's
//                                         size, pictures, the run's hit tones
//   z20_window_xcheck clips               whether this build reads clips
//
// Prints one line per check ("ok ..." or "FAIL ..."); exit status 1 when any
// check fails.
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#ifdef Z20_CLIP_TESTS
#include "tests/support/reader.h"
#endif

namespace {

struct Fighter {
  long x = 0, pwr = 0, No = 0;
};

struct Pass {
  bool match = false;
  long tick = 0, tone = 0;
  Fighter A, B;
};

// The number after "name": in `text`, from position `from` on.
long field(const std::string& text, const std::string& name, std::size_t from = 0) {
  const std::size_t at = text.find("\"" + name + "\":", from);
  if (at == std::string::npos) return -1;
  return std::strtol(text.c_str() + at + name.size() + 3, nullptr, 10);
}

Fighter fighter(const std::string& line, const char* name) {
  const std::size_t at = line.find(std::string("\"") + name + "\":{");
  Fighter f;
  if (at == std::string::npos) return f;
  f.x = field(line, "x", at);
  f.pwr = field(line, "pwr", at);
  f.No = field(line, "No", at);
  return f;
}

std::vector<Pass> read_trace(const char* path) {
  std::vector<Pass> passes;
  std::ifstream in(path);
  for (std::string line; std::getline(in, line);) {
    Pass p;
    p.match = line.find("\"loop\":\"match\"") != std::string::npos;
    p.tick = field(line, "tick");
    p.tone = field(line, "tone");
    p.A = fighter(line, "A");
    p.B = fighter(line, "B");
    passes.push_back(p);
  }
  return passes;
}

struct Keys {
  long tick;
  std::vector<std::string> bytes;
};

std::vector<Keys> read_record(const char* path) {
  std::vector<Keys> record;
  std::ifstream in(path);
  for (std::string line; std::getline(in, line);) {
    if (line.empty() || line[0] == '#') continue;
    std::istringstream words(line);
    Keys k{};
    words >> k.tick;
    for (std::string b; words >> b;) k.bytes.push_back(b);
    record.push_back(k);
  }
  return record;
}

// The ticks at which `byte` reached the machine, once per time.
std::vector<long> ticks_of(const std::vector<Keys>& record, const std::string& byte) {
  std::vector<long> ticks;
  for (const Keys& k : record)
    for (const std::string& b : k.bytes)
      if (b == byte) ticks.push_back(k.tick);
  return ticks;
}

bool report(bool ok, const std::string& what) {
  std::printf("%s %s\n", ok ? "ok  " : "FAIL", what.c_str());
  return ok;
}

template <class T, class F>
bool any(const std::vector<T>& v, F f) {
  for (const T& x : v)
    if (f(x)) return true;
  return false;
}

int keys(const char* trace, const char* record_file) {
  const std::vector<Pass> passes = read_trace(trace);
  std::vector<Pass> match;
  for (const Pass& p : passes)
    if (p.match) match.push_back(p);
  const std::vector<Keys> record = read_record(record_file);
  const std::vector<long> esc = ticks_of(record, "01"), v_down = ticks_of(record, "2f"), v_up = ticks_of(record, "af");
  bool ok = true;
  ok &= report(!match.empty(), "the match started (Space)");
  ok &= report(any(match, [](const Pass& p) { return p.A.No == 2; }), "A started action 2 (R)");
  ok &= report(any(match, [](const Pass& p) { return p.B.pwr < 100; }), "B was hit and lost power");
  ok &= report(any(match, [](const Pass& p) { return p.tone == 1000; }), "the hit sounded the speaker");
  ok &= report(any(match, [](const Pass& p) { return p.A.x > 20; }), "A walked right (V)");
  // V went down about 0.5 s (9 ticks) before the focus went, 1.5 s before
  // the key came up; nothing of V reached the window after the focus went.
  bool released = v_down.size() >= 1 && v_up.size() == 1 && v_up[0] > v_down[0] && v_up[0] - v_down[0] < 18;
  for (long t : v_down) released = released && t < v_up[0];
  ok &= report(released, "losing the focus released V");
  ok &= report(any(match, [](const Pass& p) { return p.B.x < 250; }), "B walked left (keypad 1)");
  ok &= report(ticks_of(record, "4f").size() == 2, "keypad 1 sent 4Fh alike with NumLock off and on");
  // The last pass waits for the tick that brings Esc; the loop then ends.
  ok &= report(!match.empty() && !esc.empty() && passes.back().match && esc[0] == match.back().tick + 1,
               "Esc ended the match");
  return ok ? 0 : 1;
}

// The host's window played A (R, then V), the joiner's B (keypad 1 and 4),
// Space and Esc from either side.
int sides(const char* trace) {
  std::vector<Pass> match;
  for (const Pass& p : read_trace(trace))
    if (p.match) match.push_back(p);
  bool ok = true;
  ok &= report(!match.empty(), "the match started (Space from the host)");
  ok &= report(any(match, [](const Pass& p) { return p.A.No == 2; }), "A started action 2 (R in the host's window)");
  ok &= report(any(match, [](const Pass& p) { return p.B.pwr < 100; }), "B was hit and lost power");
  ok &= report(any(match, [](const Pass& p) { return p.A.x > 20; }), "A walked right (V in the host's window)");
  ok &= report(any(match, [](const Pass& p) { return p.B.x < 250; }),
               "B walked left (keypad 1 in the joiner's window)");
  ok &= report(any(match, [](const Pass& p) { return p.B.No == 1; }), "B started action 1 (keypad 4 in the joiner's window)");
  return ok ? 0 : 1;
}

int sound(const char* trace, const char* raw_file) {
  long tones = 0;
  for (const Pass& p : read_trace(trace)) tones += p.tone == 1000;
  std::ifstream in(raw_file, std::ios::binary);
  std::vector<float> samples;  // 48 kHz mono
  for (float v; in.read(reinterpret_cast<char*>(&v), sizeof v);) samples.push_back(v);
  // Bursts of sound: runs of samples apart from stretches of silence.
  std::vector<std::pair<std::size_t, std::size_t>> bursts;
  std::size_t start = 0, last = 0;
  bool in_burst = false;
  for (std::size_t i = 0; i < samples.size(); ++i) {
    if (samples[i] == 0) continue;
    if (!in_burst) {
      start = i;
      in_burst = true;
    } else if (i - last > 100) {
      bursts.push_back({start, last});
      start = i;
    }
    last = i;
  }
  if (in_burst) bursts.push_back({start, last});
  bool ok = report(!bursts.empty() && static_cast<long>(bursts.size()) <= tones,
                   std::to_string(bursts.size()) + " tones heard for " + std::to_string(tones) +
                       " passes with the speaker on");
  for (const auto& [a, b] : bursts) {
    const double ms = static_cast<double>(b + 1 - a) / 48.0;
    int crossings = 0;
    float peak = 0;
    for (std::size_t i = a; i <= b; ++i) {
      if (i > a && (samples[i] > 0) != (samples[i - 1] > 0)) ++crossings;
      peak = std::fmax(peak, std::fabs(samples[i]));
    }
    const double hz = crossings / ms * 500;
    const bool good = std::fabs(hz - 1000) < 50 && std::fabs(samples[a]) < 0.05f * peak &&
                      std::fabs(samples[b]) < 0.05f * peak && peak > 0.01f && peak < 0.5f;
    char line[160];
    std::snprintf(line, sizeof line, "%.0f ms at %.0f Hz, peak %.3f, first %.4f, last %.4f", ms, hz, peak, samples[a],
                  samples[b]);
    ok &= report(good, line);
  }
  return ok ? 0 : 1;
}

#ifdef Z20_CLIP_TESTS
// The clip F9 recorded from before the match to after its hits: the default
// clip size, 960x720, in H.264 with AAC, a picture for the passes, sound as long
// as the pictures, and in the sound the hit's 1000 Hz tone, nothing else.
int clip(const char* trace, const char* file) {
  long tones = 0;
  for (const Pass& p : read_trace(trace)) tones += p.tone == 1000;
  pc::clips::ReadClip c;
  std::string error;
  if (!pc::clips::read_clip(file, {}, c, error)) {
    report(false, std::string(file) + ": " + error);
    return 1;
  }
  bool ok = report(c.video_codec == "h264" && c.audio_codec == "aac", "H.264 and AAC (" + c.video_codec + ", " + c.audio_codec + ")");
  ok &= report(c.width == 960 && c.height == 720, "960x720 (" + std::to_string(c.width) + "x" + std::to_string(c.height) + ")");
  ok &= report(c.times.size() > 20, std::to_string(c.times.size()) + " pictures");
  const double seconds = c.times.empty() ? 0 : static_cast<double>(c.times.back()) / 1193182;
  ok &= report(seconds > 2 && std::fabs(static_cast<double>(c.sound.size()) / 48000 - seconds) < 0.2,
               std::to_string(c.sound.size() / 48) + " ms of sound for " + std::to_string(seconds) + " s of pictures");
  // Bursts of sound: runs of loud milliseconds. Each is a tone of a tick or
  // more, at 1000 Hz between its ramps.
  constexpr std::size_t ms = 48;
  std::vector<std::pair<std::size_t, std::size_t>> bursts;  // first and last millisecond
  for (std::size_t m = 0; (m + 1) * ms <= c.sound.size(); ++m) {
    double all = 0;
    for (std::size_t i = m * ms; i < (m + 1) * ms; ++i) all += double{c.sound[i]} * c.sound[i];
    if (std::sqrt(all / ms) < 0.01) continue;
    if (!bursts.empty() && m - bursts.back().second <= 3) bursts.back().second = m;
    else bursts.push_back({m, m});
  }
  ok &= report(!bursts.empty() && static_cast<long>(bursts.size()) <= tones,
               std::to_string(bursts.size()) + " tones heard for " + std::to_string(tones) + " passes with the speaker on");
  for (const auto& [a, b] : bursts) {
    const std::size_t from = (a + 5) * ms, n = b > a + 10 ? (b - a - 10) * ms : 0;
    double re = 0, im = 0, all = 0;
    for (std::size_t i = 0; i < n; ++i) {
      const double v = c.sound[from + i], angle = 2 * M_PI * 1000 * static_cast<double>(i) / 48000;
      re += v * std::cos(angle);
      im += v * std::sin(angle);
      all += v * v;
    }
    const double share = all > 0 ? 2 * (re * re + im * im) / (static_cast<double>(n) * all) : 0;
    ok &= report(b - a + 1 >= 40 && share > 0.7,
                 std::to_string(b - a + 1) + " ms, " + std::to_string(static_cast<int>(100 * share)) + "% at 1000 Hz");
  }
  return ok ? 0 : 1;
}
#endif

}  // namespace

int main(int argc, char** argv) {
  const std::string what = argc > 1 ? argv[1] : "";
  if (argc == 4 && what == "keys") return keys(argv[2], argv[3]);
  if (argc == 4 && what == "sound") return sound(argv[2], argv[3]);
  if (argc == 3 && what == "sides") return sides(argv[2]);
#ifdef Z20_CLIP_TESTS
  if (argc == 4 && what == "clip") return clip(argv[2], argv[3]);
  if (argc == 2 && what == "clips") return 0;
#else
  if (argc == 2 && what == "clips") return 1;
#endif
  std::fprintf(stderr, "usage: %s keys TRACE RECORD | sound TRACE RAW | sides TRACE | clip TRACE CLIP | clips\n",
               argv[0]);
  return 2;
}
