// Running whole headless matches of the z20 command in-process, and random
// sets and key schedules to run them on.
#pragma once

#include <cstdint>
#include <filesystem>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "tests/support/fixtures.h"

namespace hardening {

struct Outcome {
  int status = -1;
  std::string out, err;
};

// z20 with these arguments, in-process; its console text and messages caught.
Outcome run_z20(const std::vector<std::string>& args);

std::string read_text(const std::filesystem::path& file);

// A random action file inside the format's limits.
fixture::Bytes random_act(std::mt19937& rng);
// A random 320x200 picture with a random palette.
fixture::Bytes random_pcx(std::mt19937& rng);
// back.pcx and the 24 action files, each drawn at random, into `dir`.
void write_random_set(const std::filesystem::path& dir, std::mt19937& rng);

// A key schedule: Space held within the first ticks, then random presses and
// releases of the players' keys (the grey cursor keys among them, and now
// and then any byte), and Esc
// at the last tick. A brawl has keys changing at every tick.
std::string random_keys(std::mt19937& rng, std::uint64_t last_tick, bool brawl);

}  // namespace hardening
