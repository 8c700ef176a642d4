// Numbers as the hosts read them from options, schedules and the page.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace hosts {

// Parses a whole decimal number in [min, max]; nothing else is accepted.
std::optional<std::uint64_t> parse_decimal(std::string_view text, std::uint64_t min, std::uint64_t max);

}  // namespace hosts
