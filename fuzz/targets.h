// The fuzz targets, one input at a time. The libFuzzer drivers call them on
// generated inputs; the regression test replays the saved findings through
// the same functions in the ordinary build.
//
// Each works in the process's current directory, where it writes the input
// as the file the game reads, and boots a fresh machine for it. A broken
// expectation throws Broken; a memory fault is left to the sanitizers.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <stdexcept>
#include <string>
#include <vector>

namespace z20fuzz {

struct Broken : std::runtime_error {
  using std::runtime_error::runtime_error;
};

using Input = std::span<const std::uint8_t>;

// The bytes as action file "a0.act" for facing 0 and "b0.act" for facing 1
// (split at the marker FEh "B0" FEh when they hold it, else the same file),
// loaded for both fighters, then every frame played through the animation
// tick and drawn. The a-file's header bytes 0..7 place the fighters, byte 8
// picks the action, byte 9 the powers, byte 10 the hold keys.
void act_input(Input data);

// The bytes as "back.pcx" through pcx2xms into slot 0, then the palette load
// and the ending's fades.
void pcx_input(Input data);

// The bytes as a keyboard byte stream through the keyboard handler, as a key
// schedule through its parser, and, split at NUL bytes, as the z20 command's
// arguments through the option parser.
void input_input(Input data);

// The bytes as key events (pairs: ticks after the one before, 0..3, then the
// byte) fed to a whole headless match of the z20 command on a small set of
// its own, Space held from the start, up to 600 ticks. The trace must read
// well, pass by pass, and the run end well or at the tick limit.
void match_input(Input data);

// The bytes as a machine state file, and as a state's body beside the
// extended memory of a real match's state; bytes that begin with
// `edit_mark` also as edits of that real state's fields, packed again into
// a file with a right checksum. What loads is played 60 ticks.
void state_input(Input data);
inline constexpr std::array<std::uint8_t, 4> edit_mark = {'E', 'D', 'I', 'T'};
// A real state of a small match: its file, or its body alone; and edits
// that change nothing, one for each of its last fields.
std::vector<std::uint8_t> state_seed(bool as_file);
std::vector<std::vector<std::uint8_t>> state_edit_seeds();

// The bytes as datagrams from the other machine of a match over the network
// (hosts/netplay): read for either fighter, written back to the same bytes;
// cut at 7Fh 7Fh into a run through one receiver.
void packet_input(Input data);

}  // namespace z20fuzz
