// The program's context on one of Emscripten's fibers (the build links with
// -sASYNCIFY): a switch unwinds the running stack into its fiber's buffer
// and rewinds the other's. The stacks are made once and reused by each
// context in turn, as natively.
#include "platform/context.h"

#include <emscripten/fiber.h>

#include "platform/host.h"
#include "platform/web/run_through.h"

#include <cstddef>
#include <cstdlib>
#include <vector>

namespace pc::detail {

namespace {

// Deep enough for the game and the C library's formatting.
constexpr std::size_t stack_bytes = 512u << 10;
// The frames a switch unwinds: the call chain down to a wait.
constexpr std::size_t unwind_bytes = 64u << 10;

struct Fibers {
  std::vector<std::byte> stack = std::vector<std::byte>(stack_bytes);
  std::vector<std::byte> program_unwind = std::vector<std::byte>(unwind_bytes);
  std::vector<std::byte> host_unwind = std::vector<std::byte>(unwind_bytes);
  emscripten_fiber_t program{};
  emscripten_fiber_t host{};
};

Fibers& fibers() {
  static Fibers f;
  return f;
}

void (*program_entry)() = nullptr;
bool inside = false;
bool alive = false;

// The host's loop that resumes the program at once at every wait before
// this one (platform/web/run_through.h).
bool through = false;
std::uint64_t through_tick = 0;

bool host_wants_this_wait() { return !through || (pc::ticks() >= through_tick && pc::at_tick()); }

// A fiber's entry must never return: once the program's has, its fiber
// hands control back for good and is made afresh for the next context.
void run_entry(void*) {
  program_entry();
  alive = false;
  inside = false;
  Fibers& f = fibers();
  emscripten_fiber_swap(&f.program, &f.host);
  std::abort();  // never resumed
}

}  // namespace

void context_create(void (*entry)()) {
  Fibers& f = fibers();
  program_entry = entry;
  emscripten_fiber_init(&f.program, run_entry, nullptr, f.stack.data(), f.stack.size(), f.program_unwind.data(),
                        f.program_unwind.size());
  alive = true;
}

bool context_resume() {
  if (!alive || inside) return false;
  Fibers& f = fibers();
  inside = true;
  emscripten_fiber_init_from_current_context(&f.host, f.host_unwind.data(), f.host_unwind.size());
  emscripten_fiber_swap(&f.host, &f.program);
  inside = false;
  return alive;
}

void context_suspend() {
  if (!inside || !host_wants_this_wait()) return;
  Fibers& f = fibers();
  emscripten_fiber_swap(&f.program, &f.host);
  inside = true;
}

bool in_context() { return inside; }
bool context_alive() { return alive; }

}  // namespace pc::detail

namespace pc::web {

RunThrough::RunThrough(std::uint64_t tick) : before_(detail::through_tick), active_before_(detail::through) {
  detail::through = true;
  detail::through_tick = tick;
}

RunThrough::~RunThrough() {
  detail::through = active_before_;
  detail::through_tick = before_;
}

}  // namespace pc::web
