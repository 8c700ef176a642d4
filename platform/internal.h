// The machine's state, shared by the files of the platform and by nothing else.
#pragma once

#include <array>
#include <cstdint>
#include <cstdlib>
#include <functional>
#include <span>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/host.h"
#include "platform/machine.h"

namespace pc::detail {

// A buffer of the program's conventional memory and where it lies in the
// 1 MB real-mode address space.
struct Region {
  std::uint8_t* host;
  std::uint32_t size;
  std::uint32_t linear;
};

// n bytes from src to dest, as memmove moves them (the two may overlap).
void move_bytes(void* dest, const void* src, std::size_t n);

// Extended memory's bytes, calloc'd so that untouched pages stay unmapped.
std::shared_ptr<std::uint8_t> allocate_store(std::size_t bytes);

struct XmsBlock {
  std::uint16_t handle;
  std::uint32_t bytes;
  std::shared_ptr<std::uint8_t> data;  // shared with the states that hold these contents
  std::uint64_t generation;  // new for every write; equal generations hold equal bytes
  std::shared_ptr<const StoreCopy> copy;  // the last copy taken for a state, if any
};

// A number no block's contents have had before, in this process.
std::uint64_t new_generation();
// Before the block is written: its bytes its own, not a state's too.
void own_contents(XmsBlock& b);

constexpr std::uint16_t bda_segment = 0x0040;
constexpr std::uint16_t vga_segment = 0xA000;
constexpr std::uint32_t program_linear_start = 0x10000;  // where the program's buffers are laid out
constexpr std::uint32_t program_linear_end = 0xA0000;    // 640 KB
constexpr std::uint16_t xms_entry_segment = 0xC800;
constexpr std::uint16_t xms_entry_offset = 0x0010;

struct Machine {
  Config config;
  std::array<isr, 256> vectors{};
  bool interrupts_enabled = true;

  std::vector<Region> regions;
  std::uint32_t next_linear = program_linear_start;
  std::array<std::uint8_t, 256> bda{};
  // From the start of a cache line, as the game's off-screen frame is: the
  // frame copied into it every pass is a copy between aligned buffers.
  alignas(64) std::array<std::uint8_t, 65536> vga{};
  Video video;

  std::uint64_t time = 0;
  std::uint64_t ticks = 0;
  std::map<std::uint64_t, std::vector<std::uint8_t>> schedule;
  std::vector<std::uint8_t> typed;
  std::uint8_t port60 = 0;
  std::function<void(std::uint64_t, std::uint8_t)> recorder;

  unsigned speaker_hz = 0;
  std::vector<ToneChange> speaker_log;

  int mouse_x = 0, mouse_y = 0;
  std::uint16_t mouse_buttons = 0;
  int mouse_min_x = 0, mouse_max_x = 639, mouse_min_y = 0, mouse_max_y = 199;
  int mouse_cursor = -1;  // shown while 0 or above

  std::vector<XmsBlock> xms_blocks;
  std::uint32_t xms_free_kb = 0;

  std::string graphics_text;  // the last text printed in mode 13h

  std::array<std::uint8_t, 128> held{};  // make codes sent and not let go
  std::vector<std::string> opened;       // names of the files the program opened, once each
};

// Where the program stands, as its host and its states see it.
struct Run {
  Program program;
  bool alive = false;          // started, not ended
  bool replaying = false;
  int status = 0;
  std::uint64_t awaited = 0;   // the time the program waits for
  std::uint64_t waits = 0;     // waits since the start
  std::uint64_t loads = 0;     // states loaded, ever
  int stop_status = -1;        // >= 0: the wait raises ProgramExit with it
  bool discard = false;        // the wait unwinds the program silently
  // The last mark: its point, kind, and the wait count when it was set.
  std::uint8_t point = 0;
  Mark kind = Mark::at_wait;
  bool marked = false;
  std::uint64_t waits_at_mark = 0;
  // For a kept copy: the machine at the mark, and every key byte since.
  State copy;
  std::vector<std::pair<std::uint64_t, std::uint8_t>> keys_since;
  // What reached the machine since a host last took it, while it keeps them.
  bool keep_inputs = false;
  Inputs inputs;
};

extern Run run_state;

// Raised inside the program's wait when a load replaces the program.
struct ContextDiscarded {};
// From the program's wait: its frames unwound (their cleanups run) and its
// context returned from, as ContextDiscarded caught at its entry would.
[[noreturn]] void unwind_discarded();

// Waits for machine time `time`: the program's context gives the control to
// its host; code outside one (a test driving a routine directly) waits in
// the backend.
void wait(std::uint64_t time);

// The machine and the program's globals as a state's keyframe, and back.
void write_machine(StateWriter& w, std::vector<std::shared_ptr<const StoreCopy>>& store);
// Returns the tick count read.
std::uint64_t read_machine(StateReader& r, std::span<const std::shared_ptr<const StoreCopy>> store);
// The fingerprint of a loaded state's files stands for the files it read.
void adopt_fingerprint(std::uint32_t fingerprint);
// What a program's end leaves for the next one.
void give_back();

extern Machine m;

// Pieces that boot() puts together.
void reset_memory();
void reset_bios();
void reset_clock();
void reset_devices();
void reset_xms();
isr default_vector(int n);

// Console output, shared with the BIOS's mode set.
void clear_text_screen();
void terminal_write(const std::string& text, bool is_error);

// Hardware interrupts from the devices: registers saved around the routine.
void hardware_interrupt(int n);

// The routines of the BIOS and the drivers that live in the machine.
void bios_video();      // INT 10h
void xms_multiplex();   // INT 2Fh
void mouse_driver();    // INT 33h
void xms_entry();       // the XMS driver's far entry

}  // namespace pc::detail
