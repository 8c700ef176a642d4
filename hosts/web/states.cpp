// The page's states: saved and loaded in the browser, and state files of the
// z20 command made and loaded, their payload packed and unpacked by the
// browser's zlib (the module has none).
#include <emscripten/emscripten.h>

#include <algorithm>

#include "hosts/web/page.h"
#include "match/z20.h"

namespace web_page {

void load_decoded(const pc::State& s) {
  Page& p = page();
  if (!pc::load(s, z20::program(), &p.why)) {
    if (p.why.empty()) p.why = "not a state of this game";
    return;
  }
  // The record and the trace go on from the state's moment.
  const std::uint64_t now = pc::ticks();
  std::erase_if(p.keys, [now](const hosts::KeyEvent& k) { return k.tick > now; });
  if (p.trace.size() > z20::pass_count) p.trace.resize(static_cast<std::size_t>(z20::pass_count));
  start_players();
  if (p.backend.track) p.backend.track->restart(pc::now(), pc::speaker_hz());
}

}  // namespace web_page

using web_page::page;
using web_page::sized;
using web_page::load_decoded;
using web_page::Page;

extern "C" {

// The machine's state as the state file's bytes; null with z20_web_why().
EMSCRIPTEN_KEEPALIVE const std::uint8_t* z20_web_save() {
  Page& p = page();
  pc::State s;
  p.state_bytes.clear();
  if (!pc::save(s, &p.why)) return nullptr;
  p.state_bytes = pc::encode_state(s);
  if (p.state_bytes.empty()) {
    p.why = "cannot encode the state";
    return nullptr;
  }
  return p.state_bytes.data();
}
EMSCRIPTEN_KEEPALIVE int z20_web_state_size() { return static_cast<int>(page().state_bytes.size()); }
// A buffer of `n` bytes for the page to write a state into, and one for a
// state file's payload; null when `n` is out of range.
EMSCRIPTEN_KEEPALIVE std::uint8_t* z20_web_state_buffer(int n) { return sized(page().state_bytes, n); }
EMSCRIPTEN_KEEPALIVE std::uint8_t* z20_web_payload_buffer(int n) { return sized(page().payload_bytes, n); }
// The state just saved as the file the z20 command reads: its payload packed
// by the browser's zlib (in the payload buffer). Null with z20_web_why().
EMSCRIPTEN_KEEPALIVE const std::uint8_t* z20_web_seal() {
  Page& p = page();
  p.state_bytes = pc::repack_state(p.state_bytes, p.payload_bytes);
  if (p.state_bytes.empty()) p.why = "cannot seal the state file";
  return p.state_bytes.empty() ? nullptr : p.state_bytes.data();
}

// Loads the state in the buffer; z20_web_why() is empty when it went well.
EMSCRIPTEN_KEEPALIVE void z20_web_load() {
  Page& p = page();
  pc::State s;
  p.why.clear();
  if (pc::decode_state(p.state_bytes, s, &p.why)) load_decoded(s);
}
// Loads a state file of the z20 command (in the state buffer) whose payload
// the browser has unpacked (in the payload buffer).
EMSCRIPTEN_KEEPALIVE void z20_web_load_file() {
  Page& p = page();
  pc::State s;
  p.why.clear();
  if (pc::decode_state_unpacked(p.state_bytes, p.payload_bytes, s, &p.why)) load_decoded(s);
}
EMSCRIPTEN_KEEPALIVE const char* z20_web_why() { return page().why.c_str(); }

}  // extern "C"
