// The controls file: its bad lines each refused with the line's number, a
// file binding only what it names (what it takes from the defaults
// included), the bindings written and read back; and the keyboard's bytes
// routed through them as the keyboard would send the game's keys.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/media/bindings.h"
#include "platform/media/controls.h"

namespace {

using pc::media::Bindings;
using pc::media::GameKey;
using pc::media::KeyPlace;
using pc::media::KeyRouter;
using pc::media::read_bindings;

// One bad line refuses the whole file: even where good lines come before it, as with KeyJ and KeyK
// ahead of the second kick key, the result is the plain defaults. Lines count from 1 with comments
// and blank ones included, names are case-sensitive, and a carriage return before the newline is
// not part of the name.
TEST(Bindings, BadLinesAreRefusedWithTheirLine) {
  struct Case {
    const char* text;
    int line;
    const char* says;
  };
  const Case cases[] = {
      {"a kick key KeyQQ\n", 1, "no key 'KeyQQ'"},
      {"# mine\n\na kick key F\n", 3, "no key 'F'"},
      {"a kick pad z\n", 1, "no pad button 'z'"},
      {"c kick key KeyF\n", 1, "no fighter 'c'"},
      {"a punch key KeyF\n", 1, "no game key 'punch'"},
      {"a kick button KeyF\n", 1, "is not key, pad or touch"},
      {"a kick touch button-7\n", 1, "no touch button 'button-7'"},
      {"b guard touch KeyD\n", 1, "no touch button 'KeyD'"},
      {"a kick touch\n", 1, "FIGHTER GAME-KEY touch NAME"},
      {"a kick key\n", 1, "FIGHTER GAME-KEY key CODE"},
      {"a kick key KeyF KeyG\n", 1, "FIGHTER GAME-KEY key CODE"},
      {"A kick key KeyF\n", 1, "no fighter 'A'"},
      {"a kick key keyf\n", 1, "no key 'keyf'"},
      {"a kick key KeyJ\nb kick key KeyK\na kick key KeyL\n", 3, "a kick has a key already (line 1)"},
      {"a kick pad a\r\na kick pad b\r\n", 2, "a kick has a pad button already (line 1)"},
      {"a kick touch button-1\na kick key KeyJ\na kick touch top-left\n", 3, "a kick has a touch button already (line 1)"},
  };
  for (const Case& c : cases) {
    const auto r = read_bindings(c.text);
    EXPECT_EQ(r.line, c.line) << c.text;
    EXPECT_NE(r.error.find(c.says), std::string::npos) << c.text << " -> " << r.error;
    EXPECT_EQ(r.bindings, pc::media::default_bindings()) << c.text;
  }
}

// Reading starts from the defaults and lays the file's lines over them. An input named in the file
// is taken from the game key that held it by default, which is then left with none unless the file
// gives it another. Pads and touch groups belong to one fighter, so B taking Y or button 1 leaves
// A's alone, and the other way round.
TEST(Bindings, AFileBindsWhatItNamesAndTakesItFromTheDefaults) {
  const auto r = read_bindings(
      "# A strikes with J; R kicks instead of the second strike; B's pad kicks with Y\n"
      "a first-strike key KeyJ   # a comment after it\n"
      "\ta kick key KeyR\n"
      "b kick pad y\n"
      "a sweep key none\n"
      "a kick touch button-1\n"
      "b depth-up touch top-left\n");
  ASSERT_EQ(r.error, "");
  const Bindings& b = r.bindings;
  // Fighter 0 is a in the file and 1 is b. An empty KeyPlace means no key, and -1 means no pad or
  // touch button.
  const auto at = [&](int f, GameKey k) { return b[static_cast<std::size_t>(f)][static_cast<std::size_t>(k)]; };
  EXPECT_EQ(at(0, GameKey::first_strike).key, pc::media::key_place("KeyJ"));
  EXPECT_EQ(at(0, GameKey::kick).key, pc::media::key_place("KeyR"));
  EXPECT_EQ(at(0, GameKey::second_strike).key, KeyPlace{}) << "R taken from the second strike";
  EXPECT_EQ(at(0, GameKey::sweep).key, KeyPlace{});
  EXPECT_EQ(at(0, GameKey::guard).key, pc::media::key_place("KeyD")) << "the rest keeps its default";
  EXPECT_EQ(at(1, GameKey::kick).pad, static_cast<int>(pc::media::PadButton::north));
  EXPECT_EQ(at(1, GameKey::jump_kick).pad, -1) << "Y taken from B's jump kick";
  EXPECT_EQ(at(0, GameKey::jump_kick).pad, static_cast<int>(pc::media::PadButton::north)) << "A's pad keeps its Y";
  using pc::media::TouchButton;
  const auto touch = [](TouchButton t) { return static_cast<int>(t); };
  EXPECT_EQ(at(0, GameKey::kick).touch, touch(TouchButton::button_1));
  EXPECT_EQ(at(0, GameKey::first_strike).touch, -1) << "button 1 taken from A's first strike";
  EXPECT_EQ(at(1, GameKey::first_strike).touch, touch(TouchButton::button_1)) << "B's group keeps its own";
  EXPECT_EQ(at(1, GameKey::depth_up).touch, touch(TouchButton::top_left));
  EXPECT_EQ(at(1, GameKey::end).touch, -1) << "top left taken from B's Esc";
  EXPECT_EQ(at(0, GameKey::end).touch, touch(TouchButton::top_left));
  EXPECT_EQ(at(0, GameKey::guard).touch, touch(TouchButton::button_6)) << "the rest keeps its default";
  // Written out and read back: the same.
  const auto again = read_bindings(pc::media::write_bindings(b));
  ASSERT_EQ(again.error, "");
  EXPECT_EQ(again.bindings, b);
  EXPECT_EQ(read_bindings(pc::media::write_bindings(pc::media::default_bindings())).bindings, pc::media::default_bindings());
}

TEST(Bindings, TheDefaultsAreTheTablesOfTheKeyboardAndThePads) {
  const Bindings d = pc::media::default_bindings();
  for (int f = 0; f < 2; ++f) {
    for (int k = 0; k < 8; ++k) {
      // These eight defaults are codes without the E0 prefix. The keypad's 4 and the grey Left
      // arrow share the code 4B, and only the grey flag tells them apart.
      const KeyPlace key = d[static_cast<std::size_t>(f)][static_cast<std::size_t>(k)].key;
      EXPECT_EQ(key.code, pc::media::game_code(f, static_cast<GameKey>(k))) << f << " " << k;
      EXPECT_FALSE(key.grey);
    }
  }
  // The loop compares two tables with each other, so an error common to both would pass it; these
  // literal codes pin the values down.
  EXPECT_EQ(pc::media::game_code(0, GameKey::first_strike), 0x21);  // F
  EXPECT_EQ(pc::media::game_code(1, GameKey::sweep), 0x50);         // keypad 2
  EXPECT_EQ(pc::media::game_code(1, GameKey::start), 0x39);
  EXPECT_EQ(pc::media::pad_code(1, pc::media::PadButton::right_shoulder), 0x50);
  EXPECT_EQ(pc::media::key_name(pc::media::key_place("ArrowLeft")), "ArrowLeft");
  // Touch: the d-pad walks, the six buttons strike in the game keys' order,
  // Esc and Space at the top; the depth keys have none.
  using pc::media::TouchButton;
  for (int f = 0; f < 2; ++f) {
    // The first eight touch buttons have the same numbers as the first eight game keys, so k
    // itself is the button expected.
    for (int k = 0; k < 8; ++k) EXPECT_EQ(d[static_cast<std::size_t>(f)][static_cast<std::size_t>(k)].touch, k);
    EXPECT_EQ(d[static_cast<std::size_t>(f)][static_cast<std::size_t>(GameKey::depth_down)].touch, -1);
    EXPECT_EQ(d[static_cast<std::size_t>(f)][static_cast<std::size_t>(GameKey::start)].touch, static_cast<int>(TouchButton::top_right));
    EXPECT_EQ(d[static_cast<std::size_t>(f)][static_cast<std::size_t>(GameKey::end)].touch, static_cast<int>(TouchButton::top_left));
  }
  EXPECT_EQ(pc::media::touch_name(TouchButton::button_3), "button-3");
  EXPECT_TRUE(pc::media::key_place("ArrowLeft").grey);
}

using Bytes = std::vector<std::uint8_t>;

TEST(KeyRouter, BoundKeysPressTheGameKeysAndTheOldKeysNoLonger) {
  // The bindings are shared by the whole process, so they are kept here and put back at the end.
  // The checks between are all EXPECTs, which let the test run on to that line after a failure.
  const Bindings saved = pc::media::bindings();
  KeyRouter idle;
  // With the defaults every key sends its own bytes.
  for (const Bytes& b : {Bytes{0x21}, Bytes{0xA1}, Bytes{0xE0, 0x4B}, Bytes{0xE0, 0xCB}, Bytes{0x39, 0xB9},
                         Bytes{0xE1, 0x1D, 0x45, 0xE1, 0x9D, 0xC5}, Bytes{0xE0, 0x2A, 0xE0, 0x37}})
    EXPECT_EQ(idle.route(b), b);

  // Two lines of the file may name the same key: J stays with both fighters, as taking applies to
  // the defaults and not to other lines.
  pc::media::set_bindings(read_bindings("a first-strike key KeyJ\na kick key ArrowUp\nb first-strike key KeyJ\n").bindings);
  KeyRouter r;
  // The bytes sent are those of the game keys' default places, A's first: J's 24 becomes 21 (F)
  // and 4B (keypad 4). Its break A4 becomes the same two with the high bit set, A1 and CB.
  EXPECT_EQ(r.route(Bytes{0x24}), (Bytes{0x21, 0x4B})) << "J strikes for both";
  EXPECT_EQ(r.route(Bytes{0x24}), (Bytes{0x21, 0x4B})) << "a repeat strikes again";
  EXPECT_EQ(r.route(Bytes{0xA4}), (Bytes{0xA1, 0xCB}));
  EXPECT_EQ(r.route(Bytes{0x21, 0xA1}), Bytes{}) << "F no longer strikes";
  // The E0 prefix is dropped along with the grey key's code, because A's kick has the plain code
  // 1F.
  EXPECT_EQ(r.route(Bytes{0xE0, 0x48, 0xE0, 0xC8}), (Bytes{0x1F, 0x9F})) << "grey Up kicks";
  EXPECT_EQ(r.route(Bytes{0x1F, 0x9F}), Bytes{}) << "S no longer kicks";
  EXPECT_EQ(r.route(Bytes{0x22, 0xA2}), (Bytes{0x22, 0xA2})) << "G is no game's key: its own bytes";
  EXPECT_EQ(r.route(Bytes{0xA4}), Bytes{}) << "a release of a key not held sends nothing";

  // Two keys on one game key: it goes up with the last.
  pc::media::set_bindings(read_bindings("a guard key KeyG\n").bindings);
  pc::media::Bindings both = pc::media::bindings();
  // B's guard is given G in the table itself, so that one key guards for both fighters: 22 sends
  // 20 for A and 4C for B.
  both[1][static_cast<std::size_t>(GameKey::guard)].key = pc::media::key_place("KeyG");
  pc::media::set_bindings(both);
  KeyRouter g;
  EXPECT_EQ(g.route(Bytes{0x22}), (Bytes{0x20, 0x4C}));
  EXPECT_EQ(g.route(Bytes{0xA2}), (Bytes{0xA0, 0xCC}));
  // The file names guard before kick, yet 1F for the kick must come out before 20 for the guard. A
  // new router is used for each set of bindings, so no key held under the last set carries over.
  pc::media::set_bindings(read_bindings("a guard key KeyG\na kick key KeyG\n").bindings);
  KeyRouter h;
  EXPECT_EQ(h.route(Bytes{0x22}), (Bytes{0x1F, 0x20}));  // in the game keys' order
  pc::media::set_bindings(saved);
}

}  // namespace
