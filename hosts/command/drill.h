// The command's training mode: its options made into the session's
// settings, the dummy's recording read from its file, and the meter's
// lines written to --meter FILE.
#pragma once

#include <cstdio>
#include <memory>
#include <ostream>
#include <string>

#include "options.h"
#include "training.h"

namespace z20cmd {

struct Drill {
  bool on = false;
  z20train::Session session;
  std::unique_ptr<std::FILE, int (*)(std::FILE*)> meter{nullptr, std::fclose};
  std::string meter_name;
  bool meter_failed = false;
};

// Sets up `d` from the options (paths already resolved); false with a
// message on `err` (the status is then the usage status).
bool drill_start(Drill& d, const Options& o, const std::string& meter_path, const std::string& recording_path,
                 std::ostream& err);
// The pass probe's part: the session's hooks and the meter's line.
void drill_pass(Drill& d, z20::Loop loop, std::ostream& err);
// The meter file closed; false when a line could not be written.
bool drill_finish(Drill& d, std::ostream& err);

}  // namespace z20cmd
