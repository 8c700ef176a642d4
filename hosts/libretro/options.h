// The core's options: which fighters the computer plays, at what level and
// with what seed, and training mode with its dummy, declared to the frontend by the newest interface it knows
// (version 2, version 1, or the variables of the oldest frontends).
#pragma once

#include <string>

#include "hosts/libretro/libretro.h"
#include "hosts/libretro/session.h"

namespace z20retro {

void declare_options(retro_environment_t env);
// The options as the frontend has them; the default for any it does not give
// or gives a value the core does not know.
Computer read_options(retro_environment_t env);
// As the log shows them: "z20_cpu=b z20_cpu_level=3 z20_cpu_seed=0".
std::string options_text(const Computer& c);
// Training mode's options, and as the log shows them:
// "z20_training=on z20_dummy=guard z20_dummy_side=b".
Training read_training(retro_environment_t env);
std::string training_text(const Training& t);

}  // namespace z20retro
