/*
 * Declares the core's options to the frontend and reads their values back. One table holds keys,
 * texts, values and defaults; it is turned into whichever of three interfaces the frontend takes,
 * newest first. Reading checks each answer against the same table, so the Computer and Training
 * built from it hold known values only. The two readers pick options by position, which ties them
 * to the table's order.
 */
#include "hosts/libretro/options.h"

#include <array>
#include <charconv>
#include <cstring>
#include <vector>

#include "players/cpu.h"

namespace z20retro {

namespace {

// A null label makes the frontend show the value itself.
struct Value {
  const char* value;
  const char* label;
};
struct Option {
  const char* key;
  const char* desc;
  const char* info;
  std::vector<Value> values;
  const char* default_value;
};

// Begins with a space because it is appended to finished sentences.
const char* const takes_effect =
    " A change takes effect when the next match starts (on the title screen, or after Restart). In netplay both "
    "sides need the same options.";

// The one table every interface is made from.
constexpr std::size_t option_count = 6;

// Built on the first call and kept for good. The info strings are static and come before the
// table, because the table stores their c_str() pointers. Positions 0 to 2 are read by
// read_options and 3 to 5 by read_training, so a new or moved option means changing those indexes
// and option_count.
const std::array<Option, option_count>& options() {
  static const std::string cpu_info = std::string(
      "The fighters the computer plays, through the keyboard as a person would; the pads play the others.") +
      takes_effect;
  static const std::string level_info =
      std::string("How well the computer plays: 1 reacts late and never guards, 5 at once and well.") + takes_effect;
  static const std::string seed_info =
      std::string("The seed of the computer's random choices: the same seed and keys give the same match.") +
      takes_effect;
  static const char* const training_info =
      "The frame meter over the picture: each fighter's cell a pass (free, walking, startup, active, recovery, hit, "
      "down, guard), the advantage after each exchange, the keys, the distance and the power; power refills when an "
      "exchange ends. F10 or the RetroPad's L2 goes back to the match's start, Ctrl+F10 or R3 saves the position, "
      "Shift+F10 or R2 goes back to it. Takes effect at once.";
  static const char* const dummy_info =
      "In training mode, the fighter the dummy plays stands or guards each strike (its pad unheard); the computer "
      "opponent above plays it at a level.";
  static const char* const side_info = "The fighter the training dummy plays.";
  static const std::array<Option, option_count> table{{
      {"z20_cpu", "Computer opponent", cpu_info.c_str(),
       {{"none", "None (two players)"}, {"a", "Fighter A"}, {"b", "Fighter B"}, {"both", "Both (the match plays itself)"}},
       "none"},
      {"z20_cpu_level", "Computer level", level_info.c_str(),
       {{"1", "1 (easy)"}, {"2", "2"}, {"3", "3"}, {"4", "4"}, {"5", "5 (hard)"}},
       "3"},
      {"z20_cpu_seed", "Computer seed", seed_info.c_str(),
       {{"0", nullptr}, {"1", nullptr}, {"2", nullptr}, {"3", nullptr}, {"4", nullptr},
        {"5", nullptr}, {"6", nullptr}, {"7", nullptr}, {"8", nullptr}, {"9", nullptr}},
       "0"},
      {"z20_training", "Training mode", training_info,
       {{"off", "Off"}, {"on", "On"}},
       "off"},
      {"z20_dummy", "Training dummy", dummy_info,
       {{"person", "A person (its pad)"}, {"stand", "Stands"}, {"guard", "Guards each strike"}},
       "person"},
      {"z20_dummy_side", "Training dummy's fighter", side_info,
       {{"b", "Fighter B"}, {"a", "Fighter A"}},
       "b"},
  }};
  return table;
}

// The table as one interface's definitions (v1 and v2 name the same fields).
template <typename Definition>
void fill(Definition (&defs)[option_count + 1]) {
  // Stops one short of the array. The extra entry stays zero, and its null key ends the list;
  // unused value slots end each value list the same way.
  for (std::size_t i = 0; i < option_count; ++i) {
    const Option& o = options()[i];
    defs[i].key = o.key;
    defs[i].desc = o.desc;
    defs[i].info = o.info;
    for (std::size_t v = 0; v < o.values.size(); ++v) defs[i].values[v] = {o.values[v].value, o.values[v].label};
    defs[i].default_value = o.default_value;
  }
}

bool declare_v2(retro_environment_t env) {
  // Static, so the pointers handed over stay valid after the call. The single empty category means
  // there are none.
  static retro_core_option_v2_definition defs[option_count + 1]{};
  static retro_core_option_v2_category categories[1]{};
  fill(defs);
  static retro_core_options_v2 v2{categories, defs};
  return env(RETRO_ENVIRONMENT_SET_CORE_OPTIONS_V2, &v2);
}

bool declare_v1(retro_environment_t env) {
  static retro_core_option_definition defs[option_count + 1]{};
  fill(defs);
  return env(RETRO_ENVIRONMENT_SET_CORE_OPTIONS, defs);
}

// "Description; default|other|...": the first value is the default.
void declare_variables(retro_environment_t env) {
  // The variables point into these strings, so they are static too and are not resized once built.
  static std::array<std::string, option_count> texts;
  static retro_variable vars[option_count + 1]{};
  for (std::size_t i = 0; i < option_count; ++i) {
    const Option& o = options()[i];
    // The oldest interface has no field for a default and takes the first value, so the default is
    // put in front and skipped in the loop: "Computer level; 3|1|2|4|5".
    texts[i] = std::string(o.desc) + "; " + o.default_value;
    for (const Value& v : o.values)
      if (std::strcmp(v.value, o.default_value) != 0) texts[i] += std::string("|") + v.value;
    vars[i] = {o.key, texts[i].c_str()};
  }
  env(RETRO_ENVIRONMENT_SET_VARIABLES, vars);
}

// The frontend's value of an option when the core knows it, else its default.
std::string value_of(retro_environment_t env, const Option& o) {
  retro_variable v{o.key, nullptr};
  // A value the table does not list, such as one left in an old configuration, falls through to
  // the default just like a missing answer.
  if (env(RETRO_ENVIRONMENT_GET_VARIABLE, &v) && v.value)
    for (const Value& known : o.values)
      if (std::strcmp(v.value, known.value) == 0) return known.value;
  return o.default_value;
}

}  // namespace

// Tries the newest interface the frontend claims to know and steps down if the call is refused. A
// frontend that does not answer the version query counts as version 0 and gets plain variables.
void declare_options(retro_environment_t env) {
  unsigned version = 0;
  if (!env(RETRO_ENVIRONMENT_GET_CORE_OPTIONS_VERSION, &version)) version = 0;
  if (version >= 2 && declare_v2(env)) return;
  if (version >= 1 && declare_v1(env)) return;
  declare_variables(env);
}

Computer read_options(retro_environment_t env) {
  const std::string cpu = value_of(env, options()[0]);
  const std::string level = value_of(env, options()[1]);
  const std::string seed = value_of(env, options()[2]);
  Computer c;
  // Index 0 is fighter A and 1 is fighter B; "both" sets the two.
  c.plays = {cpu == "a" || cpu == "both", cpu == "b" || cpu == "both"};
  // value_of returns only listed values, here single digits, so the result of the parse needs no
  // check.
  std::from_chars(level.data(), level.data() + level.size(), c.level);
  std::from_chars(seed.data(), seed.data() + seed.size(), c.seed);
  return c;
}

Training read_training(retro_environment_t env) {
  Training t;
  t.on = value_of(env, options()[3]) == "on";
  const std::string dummy = value_of(env, options()[4]);
  // Whatever is neither "stand" nor "guard" means a person.
  t.dummy = dummy == "stand"   ? z20train::DummyMode::stand
            : dummy == "guard" ? z20train::DummyMode::guard
                               : z20train::DummyMode::person;
  // 0 is fighter A and 1 fighter B, as in Computer::plays.
  t.side = value_of(env, options()[5]) == "a" ? 0 : 1;
  return t;
}

// Uses the option keys and values as the table spells them, so a log line can be compared with the
// frontend's settings.
std::string training_text(const Training& t) {
  const char* dummy = t.dummy == z20train::DummyMode::stand   ? "stand"
                      : t.dummy == z20train::DummyMode::guard ? "guard"
                                                              : "person";
  return std::string("z20_training=") + (t.on ? "on" : "off") + " z20_dummy=" + dummy +
         " z20_dummy_side=" + (t.side == 0 ? "a" : "b");
}

std::string options_text(const Computer& c) {
  // Turns the two flags back into the one option value, the reverse of read_options; "both" has to
  // be tested first, as either flag alone would also match.
  const char* cpu = c.plays[0] && c.plays[1] ? "both" : c.plays[0] ? "a" : c.plays[1] ? "b" : "none";
  return std::string("z20_cpu=") + cpu + " z20_cpu_level=" + std::to_string(c.level) +
         " z20_cpu_seed=" + std::to_string(c.seed);
}

}  // namespace z20retro
