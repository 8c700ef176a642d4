// What a host says about the game's files when the game stopped at start-up.
#pragma once

#include <string>

namespace hosts {

// "no back.pcx in FOLDER" when the game's picture does not open in the
// current directory (`folder` names it for the reader); empty when it does.
// The game's own message names no file.
std::string no_back_pcx(const std::string& folder);

}  // namespace hosts
