// The emulated PC in a state: every device's registers and memory, the
// clock, the keys that wait for the next tick, and the extended-memory
// blocks (their contents shared with the states before while unchanged).
#include <algorithm>
#include <cstddef>
#include <cstring>
#include <type_traits>

#include "platform/internal.h"
#include "platform/state_io.h"

namespace pc::detail {

namespace {

constexpr std::size_t max_pending_keys = 4096;
constexpr std::size_t max_text_bytes = 1u << 16;
constexpr std::uint32_t max_blocks = 32;
constexpr std::uint32_t max_xms_kb = 65535;  // the driver counts in 16-bit kilobytes
constexpr std::uint32_t max_names = 256;
constexpr std::uint32_t max_name_bytes = 64;
constexpr unsigned kb_head_offset = 0x1A, kb_tail_offset = 0x1C, kb_buffer_first = 0x1E, kb_buffer_end = 0x3E;

void write_regs(StateWriter& w, const REGS& r) {
  for (const std::uint16_t v : {r.ax, r.bx, r.cx, r.dx, r.si, r.di, r.ds, r.es}) w.u16(v);
}

void read_regs(StateReader& r, REGS& regs) {
  for (std::uint16_t* v : {&regs.ax, &regs.bx, &regs.cx, &regs.dx, &regs.si, &regs.di, &regs.ds, &regs.es}) r.u16(*v);
}

void read_int(StateReader& r, int& v, int lo, int hi) {
  const auto x = static_cast<std::int32_t>(r.peek_u32());
  if (x < lo || x > hi) r.fail("text cursor");
  if (r.applying() && r.ok()) v = x;
}

// The DAC and the text screen as their bytes, in order: components red,
// green, blue of each register; character, attribute of each cell.
static_assert(sizeof(Video::dac) == 256 * 3);
static_assert(sizeof(TextCell) == 2 && offsetof(TextCell, attr) == 1 && std::is_standard_layout_v<TextCell>);
std::span<std::uint8_t> dac_bytes() { return {reinterpret_cast<std::uint8_t*>(m.video.dac.data()), sizeof m.video.dac}; }
std::span<std::uint8_t> text_bytes() {
  return {reinterpret_cast<std::uint8_t*>(m.video.text.data()), sizeof m.video.text};
}

// The block's contents as a shared copy: the last one while nothing wrote it.
std::shared_ptr<const StoreCopy> copy_of(XmsBlock& b) {
  if (!b.copy || b.copy->generation != b.generation) {
    auto c = std::make_shared<StoreCopy>();
    c->generation = b.generation;
    c->data = b.data;
    c->size = b.bytes;
    b.copy = std::move(c);
  }
  return b.copy;
}

}  // namespace

void write_machine(StateWriter& w, std::vector<std::shared_ptr<const StoreCopy>>& store) {
  w.u8(m.config.xms_present ? 1 : 0);
  w.u32(m.config.xms_kb);
  w.routines(m.vectors);
  w.u8(m.interrupts_enabled ? 1 : 0);
  w.bytes(m.bda);
  w.bytes(m.vga);
  w.u8(m.video.mode);
  w.bytes(dac_bytes());
  w.bytes(text_bytes());
  w.i32(m.video.cursor_x);
  w.i32(m.video.cursor_y);
  w.u64(m.video.dac_version);
  w.u64(m.time);
  w.u64(m.ticks);
  w.u32(static_cast<std::uint32_t>(m.typed.size()));
  w.bytes(m.typed);
  w.u8(m.port60);
  w.u32(m.speaker_hz);
  for (const int v : {m.mouse_x, m.mouse_y, m.mouse_min_x, m.mouse_max_x, m.mouse_min_y, m.mouse_max_y, m.mouse_cursor})
    w.i32(v);
  w.u16(m.mouse_buttons);
  w.u32(m.xms_free_kb);
  w.u32(static_cast<std::uint32_t>(m.xms_blocks.size()));
  store.clear();
  for (XmsBlock& b : m.xms_blocks) {
    w.u16(b.handle);
    w.u32(b.bytes);
    store.push_back(copy_of(b));
  }
  w.text(m.graphics_text);
  // The register file as a state finds it is dead: a state is taken between
  // two calls, and every call sets what it reads. Its leftovers include far
  // addresses of buffers on the program's stack, which a run lays out by
  // their host addresses (another stack after a load, another process), so
  // they are written as zeros: the same moment gives the same state.
  write_regs(w, REGS{});
  w.bytes(m.held);
  w.u32(static_cast<std::uint32_t>(m.opened.size()));
  for (const std::string& name : m.opened) w.text(name);
}

namespace {

// Each vector holds the BIOS's routine for it or the program's hook there.
// The numbers are taken as one block; only a number other than the BIOS's
// own for its vector is looked up (the program's hooks, a few).
void read_vectors(StateReader& r) {
  static const std::array<isr, 256> bios = [] {
    std::array<isr, 256> v{};
    for (int n = 0; n < 256; ++n) v[static_cast<std::size_t>(n)] = default_vector(n);
    return v;
  }();
  static const std::array<std::uint16_t, 256> bios_numbers = [] {
    std::array<std::uint16_t, 256> v{};
    for (int n = 0; n < 256; ++n) v[static_cast<std::size_t>(n)] = bios_routine_number(n);
    return v;
  }();
  const std::span<const Hook> hooks = run_state.program.hooks;
  const auto numbers = r.take_bytes(2 * 256);
  if (!r.ok()) return;
  std::array<isr, 256> vectors = bios;
  for (std::size_t n = 0; n < vectors.size(); ++n) {
    const auto number = static_cast<std::uint16_t>(numbers[2 * n] | (numbers[2 * n + 1] << 8));
    if (number == bios_numbers[n]) continue;
    isr v = nullptr;
    if (!StateReader::routine_numbered(number, v)) return r.fail();
    if (v != bios[n] && std::none_of(hooks.begin(), hooks.end(), [&](const Hook& h) { return h.vector == n && h.routine == v; }))
      return r.fail("interrupt vectors");
    vectors[n] = v;
  }
  if (r.applying()) m.vectors = vectors;
}

// The keystroke buffer's pointers in the BIOS data area: where the BIOS
// keeps them, each on a word of the buffer.
void check_bios_data(StateReader& r, std::span<const std::uint8_t> bda) {
  const auto word = [&](std::size_t at) { return static_cast<unsigned>(bda[at] | (bda[at + 1] << 8)); };
  for (const std::size_t at : {std::size_t{kb_head_offset}, std::size_t{kb_tail_offset}}) {
    const unsigned p = word(at);
    if (p < kb_buffer_first || p >= kb_buffer_end || (p - kb_buffer_first) % 2 != 0) r.fail("keystroke buffer's pointers");
  }
  if (word(0x80) != kb_buffer_first || word(0x82) != kb_buffer_end) r.fail("keystroke buffer's pointers");
}

// The clock: a tick count a machine can reach, the time within its tick;
// then the key bytes waiting for the next tick.
std::uint64_t read_clock(StateReader& r) {
  const std::uint64_t time = r.peek_u64(), ticks = r.peek_u64();
  if (r.ok() && (ticks > max_ticks || time < tick_time(ticks) || time >= tick_time(ticks + 1))) r.fail("machine's clock");
  if (r.applying() && r.ok()) {
    m.time = time;
    m.ticks = ticks;
  }
  const std::uint32_t pending = r.peek_u32();
  if (pending > max_pending_keys) r.fail("key bytes waiting");
  const auto keys = r.take_bytes(r.ok() ? pending : 0);
  if (r.applying() && r.ok()) m.typed.assign(keys.begin(), keys.end());
  return ticks;
}

// The mouse: each number a 16-bit one, each travel's least below its most.
void read_mouse(StateReader& r) {
  std::array<int, 7> mouse{};
  for (int& v : mouse) {
    v = static_cast<std::int32_t>(r.peek_u32());
    if (v < -32768 || v > 32767) r.fail("mouse");
  }
  if (mouse[2] > mouse[3] || mouse[4] > mouse[5]) r.fail("mouse");
  if (r.applying() && r.ok()) {
    m.mouse_x = mouse[0];
    m.mouse_y = mouse[1];
    m.mouse_min_x = mouse[2];
    m.mouse_max_x = mouse[3];
    m.mouse_min_y = mouse[4];
    m.mouse_max_y = mouse[5];
    m.mouse_cursor = mouse[6];
  }
  r.u16(m.mouse_buttons);
}

// The extended-memory blocks: each handle once, each block whole kilobytes
// of the store's copy, and with the free memory no more than the driver has.
void read_blocks(StateReader& r, std::span<const std::shared_ptr<const StoreCopy>> store, std::uint32_t total_kb) {
  const std::uint32_t free_kb = r.peek_u32();
  if (free_kb > total_kb) r.fail("free extended memory");
  if (r.applying() && r.ok()) m.xms_free_kb = free_kb;
  const std::uint32_t blocks = r.peek_u32();
  if (blocks > max_blocks || blocks != store.size()) r.fail("extended-memory blocks");
  std::vector<XmsBlock> kept;
  std::vector<std::uint16_t> handles;
  std::uint64_t used_kb = free_kb;
  for (std::uint32_t i = 0; r.ok() && i < blocks; ++i) {
    const auto handle = static_cast<std::uint16_t>(r.peek_u8() | (r.peek_u8() << 8));
    const std::uint32_t bytes = r.peek_u32();
    const StoreCopy* c = store[i].get();
    used_kb += bytes / 1024u;
    if (handle == 0 || std::find(handles.begin(), handles.end(), handle) != handles.end() || bytes % 1024u != 0 ||
        used_kb > total_kb || !c || c->size != bytes || (bytes && !c->data))
      r.fail("extended-memory blocks");
    handles.push_back(handle);
    if (!r.applying() || !r.ok()) continue;
    // A block that still holds these very contents stays as it is.
    const auto same = std::find_if(m.xms_blocks.begin(), m.xms_blocks.end(), [&](const XmsBlock& x) {
      return x.handle == handle && x.bytes == bytes && x.generation == c->generation && x.data;
    });
    if (same != m.xms_blocks.end()) {
      kept.push_back(std::move(*same));
      continue;
    }
    // The state's bytes, shared until the block is written.
    XmsBlock b{handle, bytes, std::const_pointer_cast<std::uint8_t>(c->data), c->generation, store[i]};
    if (!b.data) b.data = allocate_store(1);
    kept.push_back(std::move(b));
  }
  if (r.applying() && r.ok()) m.xms_blocks = std::move(kept);
}

// The names of the files the program read: DOS names, in the game's folder.
void read_names(StateReader& r) {
  const std::uint32_t names = r.peek_u32();
  if (names > max_names) r.fail("names of the files read");
  if (r.applying() && r.ok()) m.opened.resize(names);
  const auto is_dot = [](std::span<const std::uint8_t> b, std::size_t dots) {
    return b.size() == dots && std::all_of(b.begin(), b.end(), [](std::uint8_t c) { return c == '.'; });
  };
  for (std::uint32_t i = 0; r.ok() && i < names; ++i) {
    const std::uint32_t n = r.peek_u32();
    const auto b = r.take_bytes(n <= max_name_bytes ? n : 0);
    const bool forbidden =
        std::any_of(b.begin(), b.end(), [](std::uint8_t c) { return c == '/' || c == '\\' || c == ':' || c == 0; });
    if (n == 0 || n > max_name_bytes || forbidden || is_dot(b, 1) || is_dot(b, 2)) r.fail("names of the files read");
    if (r.applying() && r.ok()) m.opened[i].assign(reinterpret_cast<const char*>(b.data()), b.size());
  }
}

}  // namespace

std::uint64_t read_machine(StateReader& r, std::span<const std::shared_ptr<const StoreCopy>> store) {
  const bool apply = r.applying();
  std::uint8_t flag = 0;
  r.u8_below(flag, 2, "machine's configuration");
  if (apply) m.config.xms_present = flag != 0;
  const std::uint32_t total_kb = r.peek_u32();
  if (total_kb > max_xms_kb) r.fail("machine's configuration");
  if (apply && r.ok()) m.config.xms_kb = total_kb;
  read_vectors(r);
  r.u8_below(flag, 2, "interrupt flag");
  if (apply) m.interrupts_enabled = flag != 0;
  const auto bda = r.take_bytes(m.bda.size());
  if (r.ok()) check_bios_data(r, bda);
  if (apply && r.ok()) std::copy(bda.begin(), bda.end(), m.bda.begin());
  r.bytes(m.vga);
  const std::uint8_t mode = r.peek_u8();
  if (mode != 0x03 && mode != 0x13) r.fail("video mode");
  if (apply) m.video.mode = mode;
  r.bytes(dac_bytes());
  if (apply)
    for (std::uint8_t& v : dac_bytes()) v &= 0x3F;
  r.bytes(text_bytes());
  read_int(r, m.video.cursor_x, 0, text_columns - 1);
  read_int(r, m.video.cursor_y, 0, text_rows - 1);
  r.u64(m.video.dac_version);
  const std::uint64_t ticks = read_clock(r);
  r.u8(m.port60);
  const std::uint32_t hz = r.peek_u32();
  if (hz > pit_hz) r.fail("speaker's frequency");
  if (apply && r.ok()) m.speaker_hz = hz;
  read_mouse(r);
  read_blocks(r, store, total_kb);
  r.text(m.graphics_text, max_text_bytes);
  read_regs(r, cpu);
  r.bytes(m.held);
  read_names(r);
  return ticks;
}

}  // namespace pc::detail
