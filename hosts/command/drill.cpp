#include "drill.h"

#include <cerrno>
#include <cstring>
#include <fstream>
#include <sstream>

#include "keys.h"

namespace z20cmd {

namespace {

bool read_recording(const std::string& path, const std::string& name, z20train::DummySettings& s,
                    std::ostream& err) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  if (in) text << in.rdbuf();
  if (!in || in.bad()) {
    err << "z20: --dummy play:" << name << ": cannot read the recording: " << std::strerror(errno) << "\n";
    return false;
  }
  const ParsedKeys keys = parse_keys(text.str(), name);
  if (!keys.error.empty()) {
    err << "z20: " << keys.error << "\n";
    return false;
  }
  s.recording.clear();
  for (const KeyLine& line : keys.lines)
    for (const std::uint8_t b : line.bytes) s.recording.push_back({line.tick, b});
  if (const std::string why = z20train::check_recording(s.recording); !why.empty()) {
    err << "z20: " << name << ": " << why << "\n";
    return false;
  }
  return true;
}

}  // namespace

bool drill_start(Drill& d, const Options& o, const std::string& meter_path, const std::string& recording_path,
                 std::ostream& err) {
  d.on = o.training;
  if (!d.on) return true;
  z20train::Settings s;
  s.refill = o.refill;
  s.dummy.side = o.dummy_side;
  s.dummy.seed = o.cpu_seed;
  if (!o.dummy.empty()) {
    std::string file;
    if (const std::string why = z20train::parse_dummy(o.dummy, s.dummy, file); !why.empty()) {
      err << "z20: " << why << " (try --help)\n";
      return false;
    }
    if (s.dummy.mode == z20train::DummyMode::play && !read_recording(recording_path, file, s.dummy, err)) return false;
  }
  if (!o.meter.empty()) {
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
  if (!d.on) return;
  const bool replaying = pc::replaying();
  z20train::on_pass(d.session, loop, z20::pass_count, replaying);
  if (replaying || loop != z20::Loop::match || !d.meter || d.meter_failed) return;
  const std::string line = z20train::meter_line(d.session.meter) + "\n";
  if (std::fwrite(line.data(), 1, line.size(), d.meter.get()) != line.size()) {
    err << "z20: cannot write the meter's file " << d.meter_name << ": " << std::strerror(errno) << "\n";
    d.meter_failed = true;
  }
}

bool drill_finish(Drill& d, std::ostream& err) {
  if (d.meter && std::fclose(d.meter.release()) != 0 && !d.meter_failed) {
    err << "z20: cannot write the meter's file " << d.meter_name << ": " << std::strerror(errno) << "\n";
    d.meter_failed = true;
  }
  return !d.meter_failed;
}

}  // namespace z20cmd
