// The fighters' tests share this: a booted machine with the game's block
// claimed and the action area's cursor at 400000, every fighter global at its
// start value, a scratch directory for action files, and ways to load them.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "fighters/act.h"
#include "platform/machine.h"
#include "tests/support/fixtures.h"
#include "toolkit/graphics.h"
#include "toolkit/keyboard.h"
#include "toolkit/xms.h"

namespace fighters_test {

using fixture::Bytes;
using fixture::Frame;

class World : public ::testing::Test {
 protected:
  void SetUp() override {
    pc::boot();
    z20::reset_fighters();
    z20::_KEY.fill(0);
    z20::ScrBuf.fill(0);
    z20::Buf2nd.fill(0);
    z20::Buf3rd.fill(0);
    ASSERT_EQ(z20::xms_init(), 1);
    z20::XMS_xp = z20::xms_alloc_ext(4000);
    ASSERT_NE(z20::XMS_xp, 0);
    z20::xms_ptr = 400000;
  }

  // Writes `file` and loads it as action No of fighter 'A' or 'B', facing dir.
  void load(char fighter, std::uint8_t dir, std::int16_t No, const Bytes& file) {
    const std::string name = std::string(1, fighter) + "-" + std::to_string(dir) + "-" + std::to_string(No) + ".act";
    dir_.write(name, file);
    if (fighter == 'A')
      z20::actA2xms(name.c_str(), No, dir);
    else
      z20::actB2xms(name.c_str(), No, dir);
  }

  // Loads `file` as action No in both facings of the fighter.
  void load_both(char fighter, std::int16_t No, const Bytes& file) {
    load(fighter, 0, No, file);
    load(fighter, 1, No, file);
  }

  const fixture::ScratchDir& scratch() const { return dir_; }

 private:
  fixture::ScratchDir dir_;
};

// A one-frame action of a 1x1 sprite of `color`, shown `repeat` ticks, no movement.
inline Bytes still_act(std::uint8_t color, std::uint8_t repeat = 1) {
  Frame f;
  f.repeat = repeat;
  f.pixels = {color};
  return fixture::make_act({f});
}

// A frame of a 1x1 sprite of `color`.
inline Frame dot(std::uint8_t color, std::uint8_t repeat = 1,
                 std::vector<std::pair<std::int8_t, std::int8_t>> pairs = {}) {
  Frame f;
  f.repeat = repeat;
  f.pairs = std::move(pairs);
  f.pixels = {color};
  return f;
}

// One fighter's globals and twin routines, so that a case runs for A and for B.
struct Side {
  const char* name;
  char letter;
  std::array<z20::player_type, 2>& records;
  std::uint8_t& dir;
  std::int16_t& x;
  std::int16_t& y;
  std::int16_t& other_x;
  std::int16_t& other_y;
  std::uint8_t& pwr;
  z20::Picture& buffer;
  std::uint8_t hold_key, other_hold_key;
  void (*set)(std::int16_t);
  std::int16_t (*pp)(std::int16_t, std::int16_t);
  void (*state)();
  std::int8_t (*s_in)(std::int16_t, std::int16_t, std::int16_t, std::int16_t);
  std::array<z20::player_type, 2>& other_records;
  std::uint8_t& other_dir;

  z20::player_type& current() const { return records[dir]; }
  z20::player_type& other_current() const { return other_records[other_dir]; }
};

inline Side side_A() {
  return {"A",         'A',         z20::A,        z20::A_dir, z20::A_x,    z20::A_y,    z20::B_x,
          z20::B_y,    z20::A_pwr,  z20::Buf2nd,   0x20,       0x4C,        z20::set_A,  z20::Pp_A,
          z20::stateA, z20::As_in,  z20::B,        z20::B_dir};
}
inline Side side_B() {
  return {"B",         'B',         z20::B,        z20::B_dir, z20::B_x,    z20::B_y,    z20::A_x,
          z20::A_y,    z20::B_pwr,  z20::Buf3rd,   0x4C,       0x20,        z20::set_B,  z20::Pp_B,
          z20::stateB, z20::Bs_in,  z20::A,        z20::A_dir};
}

}  // namespace fighters_test
