// A replay in the command: --replay's link in place of --keys, and
// --take-over's cut of the schedule at a tick, the players' keys after it.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "hosts/command/options.h"
#include "hosts/common/keys.h"

namespace z20cmd {

// The schedule the options make of `schedule` (--keys FILE's, or none): the
// link's record for --replay, checked against this z20 and the set in the
// current directory; with --take-over only its lines up to the tick, then
// those of --keys-after (`keys_after_file`, resolved) after it, or without
// it the releases of the keys the schedule holds down there, at the next
// tick (the players' keyboard holds none of them). One line saying what is
// wrong, or empty.
std::string replay_schedule(const Options& o, const std::string& keys_after_file, std::vector<hosts::KeyLine>& schedule);

// A window's filter of the players' keys that drops them up to the
// take-over's tick (the schedule plays the fighters until then) and hands
// them on to `inner` (none: as they are) after it.
using KeyFilter = std::function<void(std::vector<std::uint8_t>&)>;
KeyFilter after_take_over(std::uint64_t tick, KeyFilter inner);

}  // namespace z20cmd
