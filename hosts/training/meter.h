// The frame meter of training mode, read from the game's fighters: what each
// fighter did in each pass (one cell a pass), the advantage after each
// exchange from each side's view, and the keys each fighter held and
// pressed. Every host shares it: it reads the fighter records, the positions
// and the key table, and changes nothing.
//
// A host calls meter_tick() from the game's hit probe (the tick's frames and
// counters as the hit tests read them) and meter_pass() from the pass probe
// of each match pass (after the hit consequences).
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>

namespace z20train {

enum class Cell : std::uint8_t { none, free, startup, active, recovery, hit, knock_down, walking, guard };
// "free", "startup", ... ("" for none): the names the meter's lines use.
const char* cell_name(Cell c);

constexpr std::size_t meter_passes = 64;  // the cells kept for each fighter
constexpr std::size_t key_count = 8;      // a fighter's eight keys
constexpr std::size_t presses_kept = 16;

// A fighter's keys by role, in the order of the controls' table: the second
// strike, the first, the jump kick, the guard, the sweep, the kick, walk left,
// walk right. The scan codes of fighter A's and fighter B's.
extern const std::array<std::uint8_t, key_count> keys_A, keys_B;
// "R", "F", "E", "D", "C", "S", "X", "V" for A; "7", "4", "8", "5", "2", "6", "1", "3" for B.
const char* key_name(int side, std::size_t role);

struct Press {
  std::uint64_t pass = 0;
  std::uint8_t role = 0;
};

// One fighter's side of the meter.
struct SideMeter {
  std::array<Cell, meter_passes> cells{};  // cells[pass % meter_passes]
  std::uint8_t held = 0;                   // the roles held in the last pass, a bit each
  std::array<Press, presses_kept> presses{};  // the last presses, presses[n % presses_kept]
  std::uint64_t press_count = 0;
  // The tick seen by meter_tick().
  Cell tick_cell = Cell::none;
  std::uint8_t No = 0, Frm = 0;
  bool tested = false;
  // The action under way.
  bool tested_in_action = false;
  bool ends_after = false;  // the last tick ended its action
  // The exchange under way.
  bool busy = false;
  std::optional<std::uint64_t> ready_since;
};

struct Advantage {
  std::uint64_t pass = 0;  // the pass that ended the exchange
  int a = 0;               // fighter A's view: passes A was free before B; B's view is -a
};

struct Meter {
  std::array<SideMeter, 2> side{};
  std::uint64_t pass = 0;  // the last pass metered
  std::uint64_t first = 0; // the first pass metered (0: none yet)
  bool in_exchange = false;
  std::optional<Advantage> last;  // the last advantage shown
  bool decided = false;           // the last pass ended an exchange
  int distance = 0;
  std::array<int, 2> power{};
};

// The tick: what each fighter's current record shows and whether its attack
// point is tested.
void meter_tick(Meter& m);
// The end of match pass `pass`: the cells, the keys, the exchanges.
void meter_pass(Meter& m, std::uint64_t pass);
// Back to nothing metered (a reset, a state loaded).
void meter_clear(Meter& m);
// The cell of `pass` for fighter `side` (none when not kept).
Cell cell_at(const Meter& m, int side, std::uint64_t pass);

// {"pass":N,"A":{"cell":..,"No":..,"Frm":..,"held":[..],"pressed":[..]},"B":{..},
//  "distance":D,"power":[PA,PB],"advantage":{"A":+n,"B":-n} or null}
std::string meter_line(const Meter& m);

}  // namespace z20train
