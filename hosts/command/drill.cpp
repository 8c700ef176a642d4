/*
 * Ties the command to one training session held in a Drill. drill_start turns the options into
 * settings and opens the meter's file, drill_pass hands each pass to the session while training is
 * on and writes the meter's line, and the key functions change the session from the window.
 * drill_finish comes last, because closing the file can still reveal a failed write.
 */
#include "hosts/command/drill.h"

#include <cerrno>
#include <cstring>
#include <fstream>
#include <sstream>

#include "hosts/common/keys.h"
#include "hosts/training/panel.h"

namespace z20cmd {

namespace {

bool read_recording(const std::string& path, const std::string& name, z20train::DummySettings& s,
                    std::ostream& err) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  // An empty file sets the fail bit on `text`, not on `in`, so it goes on to parse_keys as empty
  // text instead of being reported as unreadable.
  if (in) text << in.rdbuf();
  if (!in || in.bad()) {
    err << "z20: --dummy play:" << name << ": cannot read the recording: " << std::strerror(errno) << "\n";
    return false;
  }
  const hosts::ParsedKeys keys = hosts::parse_keys(text.str(), name);
  if (!keys.error.empty()) {
    err << "z20: " << keys.error << "\n";
    return false;
  }
  s.recording.clear();
  // A line with several bytes becomes one entry for each byte, all at the line's tick: tick 40
  // with two bytes gives two entries at 40, in the same order.
  for (const hosts::KeyLine& line : keys.lines)
    for (const std::uint8_t b : line.bytes) s.recording.push_back({line.tick, b});
  if (const std::string why = z20train::check_recording(s.recording); !why.empty()) {
    err << "z20: " << name << ": " << why << "\n";
    return false;
  }
  return true;
}

// Changes only the panel in a copy of the current overlay, so its other parts stay. With training
// off the panel is set empty, which takes the last meter off the picture.
void show_panel(const Drill& d) {
  if (!d.window && !d.clip_panel) return;
  pc::Overlay o = pc::overlay();
  o.panel = d.on ? z20train::meter_panel(d.session.meter) : std::vector<pc::OverlayFill>{};
  pc::set_overlay(o);
}

std::string reset_key(Drill& d, int modifier) {
  std::string why;
  if (modifier == 2) return z20train::save_position(d.session, &why) ? "position saved" : "cannot save: " + why;
  if (!z20train::reset(d.session, modifier == 1, &why)) return why;
  show_panel(d);
  return modifier == 1 ? "back to the saved position" : "back to the match's start";
}

std::string dummy_key(Drill& d, int modifier) {
  if (modifier == 1) return z20train::record_dummy(d.session, pc::ticks());
  return z20train::play_dummy(d.session, "Shift+F1 records one");
}

}  // namespace

// A modifier of 0 is the plain key, 1 is Shift and 2 is Ctrl. Any f_key other than 10 is handled
// as F1.
std::string drill_key(Drill& d, int f_key, int modifier) {
  if (f_key == 10) return d.on ? reset_key(d, modifier) : "training is off (F1)";
  if (modifier == 0) {
    d.on = !d.on;
    show_panel(d);
    return d.on ? "training" : "training off";
  }
  return d.on ? dummy_key(d, modifier) : "training is off (F1)";
}

void drill_filter(Drill& d, std::vector<std::uint8_t>& bytes) {
  if (d.on) z20train::dummy_steer(d.session.dummy, bytes);
}

void drill_key_seen(Drill& d, std::uint64_t tick, std::uint8_t byte) {
  if (d.on) z20train::dummy_key_seen(d.session.dummy, tick, byte);
}

bool drill_start(Drill& d, const Options& o, const std::string& meter_path, const std::string& recording_path,
                 std::ostream& err) {
  d.on = o.training;
  d.window = !o.headless && o.host.empty() && o.join.empty();  // netplay keeps its hotkeys off
  d.clip_panel = o.clip_overlay && !o.video.empty();
  // With a window the session is set up even while training is off, because F1 can turn it on
  // later.
  if (!d.on && !d.window) return true;
  z20train::Settings s;
  s.refill = o.refill;
  s.dummy.side = o.dummy_side;
  s.dummy.seed = o.cpu_seed;
  z20train::parse_play_from(o.dummy_start, s.dummy.from);
  if (!o.dummy.empty()) {
    std::string file;
    if (const std::string why = z20train::parse_dummy(o.dummy, s.dummy, file); !why.empty()) {
      err << "z20: " << why << " (try --help)\n";
      return false;
    }
    if (s.dummy.mode == z20train::DummyMode::play && !read_recording(recording_path, file, s.dummy, err)) return false;
  }
  if (!o.meter.empty()) {
    // Opening empties an existing file, so it waits until the dummy and its recording have been
    // accepted.
    d.meter.reset(std::fopen(meter_path.c_str(), "wb"));
    if (!d.meter) {
      err << "z20: " << o.meter << ": cannot create the meter's file: " << std::strerror(errno) << "\n";
      return false;
    }
    d.meter_name = o.meter;
  }
  z20train::start(d.session, s);
  return true;
}

void drill_pass(Drill& d, z20::Loop loop, std::ostream& err) {
  const bool replaying = pc::replaying();
  if (!d.on) {
    // The match's start is kept for F1 and F10 later on.
    if (d.window && !replaying && loop == z20::Loop::match && !d.session.start) d.session.start_due = true;
    return;
  }
  // The session sees replayed passes too, but the panel and the file skip them, so a pass run
  // again adds no second line.
  z20train::on_pass(d.session, loop, z20::pass_count, replaying);
  if (!replaying && loop == z20::Loop::match) show_panel(d);
  if (replaying || loop != z20::Loop::match || !d.meter || d.meter_failed) return;
  const std::string line = z20train::meter_line(d.session.meter) + "\n";
  if (std::fwrite(line.data(), 1, line.size(), d.meter.get()) != line.size()) {
    err << "z20: cannot write the meter's file " << d.meter_name << ": " << std::strerror(errno) << "\n";
    // Stops further writes, so the message appears once, and makes drill_finish return false.
    d.meter_failed = true;
  }
}

bool drill_finish(Drill& d, std::ostream& err) {
  // release() gives up ownership before the close, so the Drill's own deleter cannot close the
  // file again. fclose flushes what is still buffered.
  if (d.meter && std::fclose(d.meter.release()) != 0 && !d.meter_failed) {
    err << "z20: cannot write the meter's file " << d.meter_name << ": " << std::strerror(errno) << "\n";
    d.meter_failed = true;
  }
  return !d.meter_failed;
}

}  // namespace z20cmd
