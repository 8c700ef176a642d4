// Where a key record was made. A record's second line names the z20 that
// wrote it and the game files it ran on:
//
//   # z20 key record: TICK BYTE...
//   # made by z20 0.1.0 with the game files 1a2b3c4d
//
// It is a comment, so schedules read it as nothing and records written
// before it was added read as they always did. A replay (--replay, the
// page's #replay=) plays only a record of this version and these files.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "hosts/common/keys.h"

namespace hosts {

struct Origin {
  std::string version;     // "0.1.0"
  std::uint32_t files = 0;  // set_fingerprint() where it ran; 0: none of the files was there
  bool operator==(const Origin&) const = default;
};

// This z20's version.
std::string version();

// A fingerprint of the set in the current directory: the names and contents
// of back.pcx and the 24 action files, in a fixed order (one missing counts
// by its name alone); 0 when none of them is there.
std::uint32_t set_fingerprint();

// This z20 on the set in the current directory.
Origin origin_here();

// The record of `events` as format_keys writes it, with the origin line.
std::string format_record(std::span<const KeyEvent> events, const Origin& made);

// The origin line of a record; none when it has no such line (or a broken one).
std::optional<Origin> origin_of(std::string_view record);

// Why a record made at `made` does not replay `here`: one line, or empty
// when it does (the same version and files).
std::string origin_refusal(const std::optional<Origin>& made, const Origin& here);

// The key bytes that let go of every key the lines hold down at their end
// (make codes without their release, with the E0h prefix of the grey keys).
std::vector<std::uint8_t> releases_of_held(std::span<const KeyLine> lines);

// Whose key a byte is: fighter A's (its eight keys and the 1 and 2 of its
// value), fighter B's (the keypad's eight, grey keys too), or no fighter's
// (Space, Esc and the rest).
enum class KeyOwner { a, b, other };
KeyOwner owner_of(std::uint8_t code);  // the make code, without 80h

// The bytes of those owners `keep` says yes to, in their order (an E0h
// prefix goes with the key after it).
struct Owners {
  bool a = false, b = false, other = false;
};
std::vector<std::uint8_t> bytes_of(std::span<const std::uint8_t> bytes, Owners keep);

}  // namespace hosts
