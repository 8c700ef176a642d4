// The rewind buffer's packers compared on the same bytes: the differences it
// packs, between the whole states the window's rewinder keeps (one every
// few ticks) over the scripted match, each packed and unpacked by zlib at
// its fastest level with runs only (what the buffer used first), LZ4's fast
// mode at two accelerations, and zstd's fastest levels.
#include <benchmark/benchmark.h>
#include <lz4.h>
#include <zlib.h>
#include <zstd.h>

#include <chrono>
#include <string>
#include <vector>

#include "bench/common.h"
#include "match/z20.h"
#include "platform/host.h"
#include "platform/machine.h"
#include "platform/rewind.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

// One row of the comparison. Both functions share a signature so that the timing loop can treat
// the libraries alike.
struct Packer {
  std::string name;
  // Handed to pack as it stands: a compression level for zlib and zstd, but an acceleration for
  // LZ4, where a larger number is faster and packs less.
  int level;
  // Returns the packed length, or 0 on failure. It leaves out at its worst-case size, so the
  // caller must cut it to that length before unpacking.
  std::size_t (*pack)(const Bytes& in, std::size_t n, Bytes& out, int level);
  // Takes the whole of in as packed data and writes through out.data(), so out must already hold n
  // bytes. True only if exactly n bytes come back.
  bool (*unpack)(const Bytes& in, std::size_t n, Bytes& out);
};

std::size_t zlib_pack(const Bytes& in, std::size_t n, Bytes& out, int level) {
  static z_stream z{};
  // Set up once, with the level of the first call, which suffices for the table's single zlib row.
  // Keeping the stream leaves its allocation out of all later timings.
  static const bool made = deflateInit2(&z, level, Z_DEFLATED, 15, 8, Z_RLE) == Z_OK;
  // The reset keeps the stream's memory and settings but zeroes total_out, so the length returned
  // below belongs to this call alone.
  if (!made || deflateReset(&z) != Z_OK) return 0;
  // With room for the worst case, a single deflate call with Z_FINISH can reach the end of the
  // stream.
  out.resize(deflateBound(&z, static_cast<uLong>(n)));
  z.next_in = const_cast<Bytef*>(in.data());
  z.avail_in = static_cast<uInt>(n);
  z.next_out = out.data();
  z.avail_out = static_cast<uInt>(out.size());
  return deflate(&z, Z_FINISH) == Z_STREAM_END ? z.total_out : 0;
}
bool zlib_unpack(const Bytes& in, std::size_t n, Bytes& out) {
  uLongf got = static_cast<uLongf>(n);
  return uncompress(out.data(), &got, in.data(), static_cast<uLong>(in.size())) == Z_OK && got == n;
}

std::size_t lz4_pack(const Bytes& in, std::size_t n, Bytes& out, int acceleration) {
  // Counted in 64-bit words because LZ4 needs its state aligned to 8 bytes; adding 7 rounds up, so
  // 17 bytes would take 3 words.
  static std::vector<std::uint64_t> state((static_cast<std::size_t>(LZ4_sizeofState()) + 7) / 8);
  out.resize(static_cast<std::size_t>(LZ4_compressBound(static_cast<int>(n))));
  const int got = LZ4_compress_fast_extState(state.data(), reinterpret_cast<const char*>(in.data()),
                                             reinterpret_cast<char*>(out.data()), static_cast<int>(n),
                                             static_cast<int>(out.size()), acceleration);
  return got > 0 ? static_cast<std::size_t>(got) : 0;
}
bool lz4_unpack(const Bytes& in, std::size_t n, Bytes& out) {
  // A malformed block gives a negative result, so the one comparison catches both errors and a
  // wrong length.
  return LZ4_decompress_safe(reinterpret_cast<const char*>(in.data()), reinterpret_cast<char*>(out.data()),
                             static_cast<int>(in.size()), static_cast<int>(n)) == static_cast<int>(n);
}

std::size_t zstd_pack(const Bytes& in, std::size_t n, Bytes& out, int level) {
  static ZSTD_CCtx* c = ZSTD_createCCtx();
  out.resize(ZSTD_compressBound(n));
  const std::size_t got = ZSTD_compressCCtx(c, out.data(), out.size(), in.data(), n, level);
  return ZSTD_isError(got) ? 0 : got;
}
bool zstd_unpack(const Bytes& in, std::size_t n, Bytes& out) {
  static ZSTD_DCtx* d = ZSTD_createDCtx();
  // An error code is a huge size_t, so it can't equal n and needs no separate check.
  return ZSTD_decompressDCtx(d, out.data(), n, in.data(), in.size()) == n;
}

const Packer packers[] = {
    {"zlib_1_rle", 1, zlib_pack, zlib_unpack},   {"lz4_fast_1", 1, lz4_pack, lz4_unpack},
    {"lz4_fast_8", 8, lz4_pack, lz4_unpack},     {"zstd_1", 1, zstd_pack, zstd_unpack},
    {"zstd_minus_1", -1, zstd_pack, zstd_unpack}, {"zstd_minus_5", -5, zstd_pack, zstd_unpack},
};

// Every packer over the differences between whole states `range(0)` ticks
// apart over the scripted match, from its first pass to its end: the mean
// time to pack and to unpack one state's differences, and the mean packed
// bytes of one.
void rewind_packers(benchmark::State& state) {
  const bench::Set* set = bench::game_set();
  if (!set) return state.SkipWithError("no game files");
  const auto keys = bench::parse_script(bench::match_script(400));
  using clock = std::chrono::steady_clock;
  const auto ns = [](clock::duration d) { return std::chrono::duration<double, std::nano>(d).count(); };
  constexpr std::size_t count = std::size(packers);
  double pack_ns[count] = {}, unpack_ns[count] = {}, packed[count] = {}, states = 0, raw = 0;
  for (auto _ : state) {
    if (!bench::start_match(*set, keys)) return state.SkipWithError("the game never reached the match");
    const auto apart = static_cast<std::uint64_t>(state.range(0));
    pc::State older, newer;
    // The first difference starts from the match's opening state, so it may span fewer ticks: with
    // 4 apart and a start at tick 10, it covers 10 to 12, the next 12 to 16.
    pc::save(older);
    Bytes base, diff, out, back;
    for (pc::advance(); pc::running(); pc::advance()) {
      if (pc::ticks() % apart != 0) continue;
      pc::save(newer);
      const std::size_t n = pc::Rewind::differences(older.body, newer.body, base, diff);
      raw += static_cast<double>(n);
      // Sized before any clock is read, so growing the buffer isn't charged to the first unpacker.
      back.resize(n);
      for (std::size_t i = 0; i < count; ++i) {
        const Packer& p = packers[i];
        const auto t0 = clock::now();
        const std::size_t got = p.pack(diff, n, out, p.level);
        const auto t1 = clock::now();
        out.resize(got);
        // An empty difference is no failure: it skips the unpacking and still counts as a state.
        if (n > 0 && (got == 0 || !p.unpack(out, n, back))) return state.SkipWithError((p.name + " failed").c_str());
        pack_ns[i] += ns(t1 - t0);
        unpack_ns[i] += ns(clock::now() - t1);
        packed[i] += static_cast<double>(got);
      }
      // The newer state becomes the base of the next difference without copying its bytes; only
      // the bodies are compared, so only they change places.
      std::swap(older.body, newer.body);
      ++states;
    }
    pc::finish();
  }
  z20::pass_probe = nullptr;
  for (std::size_t i = 0; i < count; ++i) {
    // The sums run over all iterations, as does states, so each quotient is a mean per state
    // however many matches were played.
    state.counters[packers[i].name + "_pack_ns"] = pack_ns[i] / states;
    state.counters[packers[i].name + "_unpack_ns"] = unpack_ns[i] / states;
    state.counters[packers[i].name + "_bytes"] = packed[i] / states;
  }
  state.counters["states"] = states / static_cast<double>(state.iterations());
  state.counters["apart"] = static_cast<double>(state.range(0));
  state.counters["diff_bytes"] = raw / states;
}

}  // namespace

// One iteration plays a whole match and already averages over its states, so the library is kept
// from repeating it.
BENCHMARK(rewind_packers)->Arg(pc::Rewinder::default_whole_every)->Iterations(1);
BENCHMARK_MAIN();
