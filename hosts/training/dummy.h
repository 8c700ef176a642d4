// The training dummy: the fighter a person does not play stands, guards, is
// the computer at a level, or plays a recording of its keys in a loop. It
// plays through the keyboard, as the computer does: keys typed at the end of
// a pass reach the game at the next tick.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "players/cpu.h"

namespace z20train {

enum class DummyMode : std::uint8_t { person, stand, guard, cpu, play };
// When a recording plays: in a loop from the match's start, or once each
// time the dummy is free again after a hit reaction (and a knock-down), or
// after a knock-down only (getting up).
enum class PlayFrom : std::uint8_t { match, hit, up };

// A recorded key byte, `offset` ticks after the recording's start (from 1).
struct DummyKey {
  std::uint64_t offset = 0;
  std::uint8_t byte = 0;
  bool operator==(const DummyKey&) const = default;
};

struct DummySettings {
  DummyMode mode = DummyMode::person;
  int side = 1;                          // 0: fighter A, 1: fighter B
  int level = z20cpu::level_default;     // cpu
  std::vector<DummyKey> recording;       // play
  PlayFrom from = PlayFrom::match;
  std::uint64_t seed = 0;
};

// "stand", "guard", "cpu:LEVEL", "play:FILE" into `into` (for play, only the
// file's name, in `file`); an error text, or empty.
std::string parse_dummy(std::string_view text, DummySettings& into, std::string& file);

// "match", "hit" or "up" into `into`; an error text, or empty.
std::string parse_play_from(std::string_view text, PlayFrom& into);

// Checks a recording: every byte a make or break code of one of the eight
// keys of either fighter (or the e0 prefix of the grey keys), which play back
// as the dummy's own keys by their role; offsets never decrease. An error
// text naming the byte, or empty.
std::string check_recording(const std::vector<DummyKey>& keys);

struct Dummy {
  DummySettings settings;
  z20cpu::Player cpu{};
  std::array<bool, 128> held{};     // the keys the dummy holds down
  std::optional<std::uint64_t> loop_start;  // the tick the running loop of the recording counts from
  std::size_t next = 0;             // the next key of the recording
  std::uint8_t last_No = 0;         // the dummy's action after the pass before
  bool waiting = false;             // played once; waits for the next hit or getting up
  // Recording: the key bytes of the dummy's side since `recording_from`.
  bool recording = false;
  std::uint64_t recording_from = 0;
  std::vector<DummyKey> recorded;
};

void dummy_start(Dummy& d, const DummySettings& s);
// The end of a pass of the attract loop (in_match false) or the match: the
// dummy types its keys for the next tick.
void dummy_pass(Dummy& d, bool in_match);
// The dummy's keys in the recording's terms: the byte with the dummy side's
// key of the same role.
std::uint8_t as_side(std::uint8_t byte, int side);

// Recording from the keyboard: every key byte that reaches the machine
// (give each to dummy_key_seen) of the dummy's side, at its offset from the
// start; the end lets every key held go and gives the recording to play.
void dummy_record_start(Dummy& d, std::uint64_t tick);
void dummy_key_seen(Dummy& d, std::uint64_t tick, std::uint8_t byte);
void dummy_record_stop(Dummy& d, std::uint64_t tick);
// While the dummy is recorded the person's keys steer it: each byte of the
// other fighter's keys becomes the dummy's key of the same role.
void dummy_steer(const Dummy& d, std::span<std::uint8_t> bytes);

}  // namespace z20train
