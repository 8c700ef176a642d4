// A match as a link: SITE/#replay=DATA, DATA being the match's key record
// (the --record format, hosts/common/record.h) deflated with zlib and
// written in base64url without padding. The fragment never reaches a server.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace hosts {

constexpr std::string_view replay_key = "#replay=";
// The longest record a link unpacks to: far beyond any match's.
constexpr std::size_t link_record_max = 16u << 20;

std::string base64url(std::span<const std::uint8_t> bytes);
// False for a character outside base64url, a length no base64url has, or
// bits after the last byte that are not zero.
bool from_base64url(std::string_view text, std::vector<std::uint8_t>& out);

// DATA for a record; empty where the build has no zlib (the page's, whose
// browser deflates).
std::string link_data(std::string_view record);

struct OpenedLink {
  std::string record;
  std::string error;  // empty on success: one line saying what is wrong with the link
};

// The record in a whole link, in "#replay=DATA", or in DATA alone.
OpenedLink open_link(std::string_view link);

}  // namespace hosts
