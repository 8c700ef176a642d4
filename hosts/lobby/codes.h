// Room codes: 8 symbols of an alphabet without the look-alikes 0, 1, I and
// O, 5 bits each from the operating system's random source.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace lobby {

constexpr std::string_view code_alphabet = "23456789ABCDEFGHJKLMNPQRSTUVWXYZ";
constexpr std::size_t code_length = 8;
static_assert(code_alphabet.size() == 32);

// A fresh code (40 random bits).
std::string new_code();

// The code as typed, in upper case, when it is one; nothing otherwise.
std::optional<std::string> read_code(std::string_view typed);

}  // namespace lobby
