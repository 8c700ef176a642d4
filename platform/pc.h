// The PC as the game sees it: registers and interrupt vectors, I/O ports,
// conventional memory addressed by segment:offset, and the run-time library
// of the DOS compiler the game was written for (console, files, pauses,
// speaker, far copies, exit).
//
// Everything here runs on one thread. Interrupts from the devices (the timer
// chip and the keyboard) are delivered only while the program waits: inside
// delay() and inside halt(). The host side of the machine is in machine.h.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <span>

namespace pc {

// ---- CPU registers ---------------------------------------------------------

// The register file that interrupt routines and far driver entries work on.
struct REGS {
  std::uint16_t ax = 0, bx = 0, cx = 0, dx = 0, si = 0, di = 0, ds = 0, es = 0;

  std::uint8_t ah() const { return static_cast<std::uint8_t>(ax >> 8); }
  std::uint8_t al() const { return static_cast<std::uint8_t>(ax); }
  std::uint8_t bh() const { return static_cast<std::uint8_t>(bx >> 8); }
  std::uint8_t bl() const { return static_cast<std::uint8_t>(bx); }
  void set_ah(std::uint8_t v) { ax = static_cast<std::uint16_t>((ax & 0x00FF) | (v << 8)); }
  void set_al(std::uint8_t v) { ax = static_cast<std::uint16_t>((ax & 0xFF00) | v); }
  void set_bl(std::uint8_t v) { bx = static_cast<std::uint16_t>((bx & 0xFF00) | v); }
};

// The CPU's registers as they stand. A far call into a driver entry passes and
// returns its values here; int86() loads and stores them around the call.
extern REGS cpu;

// ---- interrupt vectors -----------------------------------------------------

using isr = void (*)();

isr getvect(int n);
void setvect(int n, isr routine);

// Software interrupt: loads r into the CPU, runs vector n, stores the CPU in r.
void int86(int n, REGS& r);

// Calls a saved routine as an interrupt routine ("pushf; call far"), so that
// its return from interrupt comes back to the caller. Registers are kept.
void call_isr(isr routine);

// The interrupt flag. Devices interrupt only inside waits, so these guard
// nothing in practice; they mark the critical stores as on the original.
void disable();
void enable();

// The processor waits for the next interrupt (HLT): the clock moves to the
// next tick, which is delivered (its keyboard bytes, then INT 8).
void halt();

// I/O ports: 60h is the keyboard controller's data port.
std::uint8_t inportb(std::uint16_t port);

// A far code address handed out by a driver (ES:BX of INT 2Fh AX=4310h)
// turned into the routine it designates; null when none lives there.
isr far_routine(std::uint16_t seg, std::uint16_t off);

// ---- conventional memory ---------------------------------------------------

// A real-mode far address: segment in the high word, offset in the low word.
using far_t = std::uint32_t;

constexpr far_t MK_FP(std::uint16_t seg, std::uint16_t off) {
  return (static_cast<far_t>(seg) << 16) | off;
}
constexpr std::uint16_t FP_SEG(far_t p) { return static_cast<std::uint16_t>(p >> 16); }
constexpr std::uint16_t FP_OFF(far_t p) { return static_cast<std::uint16_t>(p); }

// The far address of a buffer of the program's conventional memory. A buffer
// lying inside one already known gets an address inside that one; any other
// buffer is laid out in conventional memory as a buffer of its own.
far_t far_ptr(void* buffer, std::size_t size);
inline far_t far_ptr(std::span<std::uint8_t> buffer) { return far_ptr(buffer.data(), buffer.size()); }

// The bytes that a far address and a length name: empty unless the whole
// range lies inside one buffer. Nothing outside a buffer can be reached.
std::span<std::uint8_t> conventional(far_t address, std::uint32_t length);

// Words of memory by segment and offset (the BIOS data area lives at 0040h).
std::uint16_t peek(std::uint16_t seg, std::uint16_t off);
void poke(std::uint16_t seg, std::uint16_t off, std::uint16_t value);

// The frame memory of mode 13h at A000:0000, as a pointer the game can copy to.
std::uint8_t* video_memory();

// ---- run-time library ------------------------------------------------------

// Console: 1-based column and row. In mode 13h, 40x25 cells of 8x8 pixels
// drawn into the frame memory; in mode 3, the 80x25 text screen.
void gotoxy(int x, int y);
int printf(const char* format, ...) __attribute__((format(printf, 1, 2)));

// Files, found as DOS finds them: without regard to case; a directory in a
// file's place does not open. The stream is the C library's own.
std::FILE* fopen(const char* name, const char* mode);
std::int32_t filelength(int handle);
using std::fclose;
using std::fread;
using std::fseek;
using std::getc;
int fileno(std::FILE* stream);

// Pauses and the PC speaker.
void delay(unsigned ms);
void sound(unsigned hz);
void nosound();

// Far memory copy; source and destination do not overlap.
void _fmemcpy(void* dest, const void* src, std::size_t n);

// Ends the program at once with status & 0xFF (exit(-1) gives 255). What the
// program left installed is restored by the machine when the program ends.
[[noreturn]] void exit(int status);

}  // namespace pc
