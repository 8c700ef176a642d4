// Datagrams from the other machine: each read for both fighters, every one
// that reads written back to exactly its bytes, its fields in their ranges;
// then the bytes cut at each 7Fh 7Fh into a run of datagrams through one
// receiver, which takes or drops each, never both. The bytes read too as
// a room's hello for its watchers, written back to them when they read.
#include <algorithm>
#include <string>

#include "fuzz/common.h"
#include "hosts/netplay/frames.h"
#include "hosts/netplay/protocol.h"

namespace z20fuzz {

namespace {

void check_fields(const netplay::Packet& p, int player) {
  if (p.sequence == 0) throw Broken("sequence 0 taken");
  if (p.type == netplay::Type::input) {
    const auto& in = p.input;
    if (in.ticks.empty() || in.ticks.size() > netplay::max_ticks_per_input) throw Broken("tick count out of range");
    for (const auto& keys : in.ticks) {
      if (keys.size() > netplay::max_keys_per_tick) throw Broken("too many keys in a tick");
      for (const std::uint8_t b : keys)
        if (!netplay::own_key(player, b)) throw Broken("a key of the other fighter taken");
    }
  }
  if (p.type == netplay::Type::hello) {
    const std::string& v = p.hello.version;
    if (v.empty() || v.size() > netplay::max_version) throw Broken("version length out of range");
    if (!std::all_of(v.begin(), v.end(), [](char c) { return c > 0x20 && c < 0x7F; }))
      throw Broken("unprintable version taken");
  }
}

}  // namespace

void packet_input(Input data) {
  for (int player = 0; player < 2; ++player) {
    netplay::Packet p;
    if (netplay::read_packet(data, player, p) != netplay::Drop::none) continue;
    check_fields(p, player);
    const std::vector<std::uint8_t> back = netplay::write_packet(p);
    if (!std::equal(back.begin(), back.end(), data.begin(), data.end())) throw Broken("written back differently");
  }
  if (netplay::Packet p; netplay::read_hello_frame(data, p.hello)) {
    p.type = netplay::Type::hello;
    p.sequence = 1;
    check_fields(p, 0);
    const std::vector<std::uint8_t> back = netplay::hello_frame("", p.hello);  // its kind, no code, its fields
    if (!std::equal(back.begin() + 1, back.end(), data.begin(), data.end())) throw Broken("hello written back differently");
  }
  netplay::Receiver r(1);
  std::uint64_t taken = 0, total = 0;
  std::size_t from = 0, i = 0;
  while (from <= data.size()) {
    while (i < data.size() && !(i + 1 < data.size() && data[i] == 0x7F && data[i + 1] == 0x7F)) ++i;
    ++total;
    if (auto p = r.take(data.subspan(from, i - from))) {
      check_fields(*p, 1);
      ++taken;
    }
    from = i + 2;
    i = from;
  }
  if (taken + r.dropped() != total) throw Broken("a datagram both taken and dropped, or neither");
}

}  // namespace z20fuzz
