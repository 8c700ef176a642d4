// The lobby under a load of rooms: starts the real z20-lobby, opens ROOMS
// rooms of two players each on loopback, and has every player send a game
// packet 18 times a second (the match's rate) through the relay for SECONDS;
// the lobby's processor share and memory are read from /proc. Prints
// key=value lines for scripts/bench-lobby.
//
//   z20_bench_lobby LOBBY [ROOMS [SECONDS [PAYLOAD]]]
#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iostream>
#include <memory>
#include <random>
#include <sstream>
#include <string>
#include <thread>
#include <utility>  // before Asio 1.74
#include <vector>

#include <boost/asio.hpp>
#include <boost/beast.hpp>
#include <nlohmann/json.hpp>

#include "bench/percentile.h"

namespace {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace websocket = beast::websocket;
using tcp = asio::ip::tcp;
using Clock = std::chrono::steady_clock;
using json = nlohmann::json;

// The lobby's processor time (all threads, ns) and resident memory (kB).
std::uint64_t cpu_ns(pid_t pid) {
  std::uint64_t total = 0;
  // The first number in schedstat is the time spent running on a processor, in nanoseconds. If the
  // file cannot be read, total stays 0.
  std::ifstream in("/proc/" + std::to_string(pid) + "/schedstat");
  in >> total;
  return total;
}

long rss_kb(pid_t pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/status");
  // A line such as "VmRSS:    5120 kB" is cut after its six-character label; stol skips the blanks
  // and stops at the unit, giving 5120. No such line, or no such process, gives 0.
  for (std::string line; std::getline(in, line);)
    if (line.starts_with("VmRSS:")) return std::stol(line.substr(6));
  return 0;
}

// One end of a room. The stream and timer run on one shard's io_context, which a single thread
// runs, so the fields need no lock. Pending handlers hold references to the Player, so it must
// stay at one address; main keeps it behind a unique_ptr while its vector grows.
struct Player {
  explicit Player(asio::io_context& io) : ws(io), timer(io) {}
  websocket::stream<tcp::socket> ws;
  asio::steady_timer timer;
  beast::flat_buffer in;
  std::string code;
  std::vector<std::uint8_t> frame;
  // True from the start of an async_write until its handler runs. Beast allows one such write at a
  // time on a stream.
  bool writing = false;
  std::uint64_t sent = 0, received = 0, skipped = 0;
};

// Blocking, so for set-up alone, before the shards run. The buffer is cleared first because a read
// appends to what it holds. Read and parse errors throw.
json read_json(Player& p) {
  p.in.clear();
  p.ws.read(p.in);
  return json::parse(beast::buffers_to_string(p.in.data()));
}

std::unique_ptr<Player> connect(asio::io_context& io, std::uint16_t port) {
  auto p = std::make_unique<Player>(io);
  p->ws.next_layer().connect({asio::ip::make_address("127.0.0.1"), port});
  // Without this, Nagle's algorithm could hold back small packets and add its delay to the
  // latencies.
  p->ws.next_layer().set_option(tcp::no_delay(true));
  p->ws.handshake("127.0.0.1", "/lobby");
  read_json(*p);  // welcome
  p->ws.binary(true);
  return p;
}

// Work for one thread: its io_context and the latencies its players' handlers append. The vector
// needs no lock, as main merges it after the thread is joined.
struct Shard {
  asio::io_context io{1};
  std::vector<double> latencies_us;
};

// Starts one read and re-arms itself from the handler, so one read at a time is pending for each
// player. An error ends the chain.
void read_loop(Player& p, std::vector<double>& latencies_us) {
  p.ws.async_read(p.in, [&p, &latencies_us](beast::error_code ec, std::size_t) {
    if (ec) return;
    const auto data = p.in.cdata();
    // The sender's time lies at byte 9, as send_loop put it there. Text messages and shorter ones
    // are neither counted nor timed.
    if (!p.ws.got_text() && data.size() >= 9 + 8) {
      std::int64_t sent_ns = 0;
      std::memcpy(&sent_ns, static_cast<const char*>(data.data()) + 9, 8);
      // Sender and receiver are in this process and read the same steady clock, so the difference
      // is the whole way through the lobby.
      const auto now = std::chrono::duration_cast<std::chrono::nanoseconds>(Clock::now().time_since_epoch()).count();
      // One packet in 16 is kept: 32 seconds at 18.2 Hz is about 582 packets to a player, so about
      // 36 samples, the warm-up included.
      if (++p.received % 16 == 0) latencies_us.push_back(static_cast<double>(now - sent_ns) / 1000.0);
    }
    // async_read appends, so without this the next message would land behind this one and byte 9
    // would be the old packet's.
    p.in.consume(p.in.size());
    read_loop(p, latencies_us);
  });
}

// Each wait is for an absolute time, and the next is due one period after this one was due, not
// after it ran. A late handler therefore does not slow the rate.
void send_loop(Player& p, Clock::time_point due, Clock::time_point end) {
  // Multiplied by 10000 to stay in integers: 54,925,438 ns.
  const auto period = std::chrono::nanoseconds(1'000'000'000LL * 10000 / 182065);  // 18.2065 Hz
  p.timer.expires_at(due);
  p.timer.async_wait([&p, due, end, period](beast::error_code ec) {
    if (ec || due >= end) return;
    // A write still under way costs this tick its packet instead of queueing one, so a slow lobby
    // shows up in the skipped count.
    if (p.writing) {
      ++p.skipped;
    } else {
      const auto now = std::chrono::duration_cast<std::chrono::nanoseconds>(Clock::now().time_since_epoch()).count();
      // Written in place, which is allowed because no write is using the frame: async_write reads
      // the caller's memory until it completes.
      std::memcpy(p.frame.data() + 9, &now, 8);
      p.writing = true;
      p.ws.async_write(asio::buffer(p.frame), [&p](beast::error_code, std::size_t) { p.writing = false; });
      ++p.sent;
    }
    send_loop(p, due + period, end);
  });
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::cerr << "usage: z20_bench_lobby LOBBY [ROOMS [SECONDS [PAYLOAD]]]\n";
    return 2;
  }
  const int rooms = argc > 2 ? std::stoi(argv[2]) : 1000;
  const int seconds = argc > 3 ? std::stoi(argv[3]) : 30;
  const std::size_t payload = argc > 4 ? std::stoul(argv[4]) : 48;
  rlimit files{};
  getrlimit(RLIMIT_NOFILE, &files);
  // Each room takes two sockets here, 2000 for 1000 rooms. Raised before the fork so that the
  // lobby inherits the limit too.
  files.rlim_cur = files.rlim_max;
  setrlimit(RLIMIT_NOFILE, &files);

  char out_name[] = "/tmp/z20-bench-lobby-XXXXXX";
  const int out_fd = mkstemp(out_name);
  const pid_t lobby = fork();
  if (lobby == 0) {
    dup2(out_fd, 1);
    const int null = ::open("/dev/null", O_WRONLY);
    dup2(null, 2);  // one line a room: not measured
    // Port 0 lets the system choose a free port; the loop below learns it from the lobby's first
    // line of output.
    execl(argv[1], argv[1], "--port", "0", "--bind", "127.0.0.1", "--max-rooms", std::to_string(rooms + 10).c_str(),
          static_cast<char*>(nullptr));
    // Reached if exec fails. The parent then finds no port and gives up after its wait.
    _exit(127);
  }
  std::uint16_t port = 0;
  // Polls for at least 5 seconds, 500 times 10 ms. The port is what follows the last colon, so a
  // line ending in ":40123" gives 40123.
  for (int i = 0; i < 500 && port == 0; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
    std::ifstream in(out_name);
    std::string line;
    if (std::getline(in, line) && line.starts_with("listening on ")) port = std::stoi(line.substr(line.rfind(':') + 1));
  }
  // The name goes, but the lobby's open descriptor keeps the file usable.
  unlink(out_name);
  if (port == 0) {
    std::cerr << "the lobby did not start\n";
    kill(lobby, SIGKILL);
    return 1;
  }
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  const long rss_idle = rss_kb(lobby);

  // The players on a few threads, so that the lobby, not this program, is
  // what the figures measure.
  constexpr int shards = 4;
  std::vector<std::unique_ptr<Shard>> shard;
  for (int i = 0; i < shards; ++i) shard.push_back(std::make_unique<Shard>());
  // Declared after the shards so that it is destroyed before them: the sockets and timers must go
  // before the io_contexts they belong to.
  std::vector<std::unique_ptr<Player>> players;
  const auto setup_start = Clock::now();
  for (int r = 0; r < rooms; ++r) {
    // Both players of a room share a shard. Room 5 goes to shard 1 and its players are numbers 10
    // and 11, which the (i / 2) % shards below maps to 1 again.
    asio::io_context& io = shard[static_cast<std::size_t>(r % shards)]->io;
    auto a = connect(io, port), b = connect(io, port);
    a->ws.text(true);
    a->ws.write(asio::buffer(json{{"type", "create"}}.dump()));
    const std::string code = read_json(*a).at("code");
    b->ws.text(true);
    b->ws.write(asio::buffer(json{{"type", "join"}, {"code", code}}.dump()));
    read_json(*a);
    read_json(*b);
    for (Player* p : {a.get(), b.get()}) {
      p->code = code;
      p->ws.binary(true);
      // Byte 0 is 1, the room's code starts at byte 1 and the payload at byte 9, its first 8 bytes
      // overwritten by the time of sending. The default payload of 48 makes 57 bytes.
      p->frame.assign(9 + payload, 0x5a);
      p->frame[0] = 1;
      std::copy(code.begin(), code.end(), p->frame.begin() + 1);
    }
    players.push_back(std::move(a));
    players.push_back(std::move(b));
  }
  const double setup_s = std::chrono::duration<double>(Clock::now() - setup_start).count();
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  const long rss_rooms = rss_kb(lobby);

  // Every player at its own phase of the 18.2 Hz period; measured after a
  // warm-up of two seconds.
  std::mt19937 rng(1);
  const auto start = Clock::now() + std::chrono::milliseconds(100);
  const auto end = start + std::chrono::seconds(seconds + 2);
  // This only queues the first operations; no handler runs until the runners below start.
  for (std::size_t i = 0; i < players.size(); ++i) {
    read_loop(*players[i], shard[(i / 2) % shards]->latencies_us);
    send_loop(*players[i], start + std::chrono::microseconds(rng() % 55000), end);
  }
  std::uint64_t cpu0 = 0, cpu1 = 0;
  long rss_relaying = 0;
  Clock::time_point t0, t1;
  // Its own thread, so that the samples do not wait on the players' handlers. Main reads the
  // results after the join.
  std::thread sampler([&] {
    std::this_thread::sleep_until(start + std::chrono::seconds(2));
    t0 = Clock::now();
    cpu0 = cpu_ns(lobby);
    std::this_thread::sleep_until(end);
    t1 = Clock::now();
    cpu1 = cpu_ns(lobby);
    rss_relaying = rss_kb(lobby);
  });
  std::vector<std::thread> runners;
  // The reads would keep run() going, so the time ends it. The extra 500 ms lets packets still on
  // their way arrive.
  for (auto& sh : shard) runners.emplace_back([&sh, end] { sh->io.run_until(end + std::chrono::milliseconds(500)); });
  for (auto& t : runners) t.join();
  sampler.join();
  std::vector<double> latencies_us;
  for (auto& sh : shard) latencies_us.insert(latencies_us.end(), sh->latencies_us.begin(), sh->latencies_us.end());
  std::uint64_t sent = 0, received = 0, skipped = 0;
  for (const auto& p : players) {
    sent += p->sent;
    received += p->received;
    skipped += p->skipped;
  }
  const double span = std::chrono::duration<double>(t1 - t0).count();
  // The share is in processors: 15 s of processor time over a 30 s span prints 0.5. The packet
  // counts include the warm-up, hence the division by seconds + 2.
  std::cout << "rooms=" << rooms << "\nseconds=" << seconds << "\npayload=" << payload << "\nsetup_s=" << setup_s
            << "\ncpu_share=" << static_cast<double>(cpu1 - cpu0) / 1e9 / span << "\nrss_idle_kb=" << rss_idle
            << "\nrss_rooms_kb=" << rss_rooms << "\nrss_relaying_kb=" << rss_relaying
            << "\nkb_per_room=" << static_cast<double>(rss_relaying - rss_idle) / rooms << "\nsent=" << sent
            << "\nreceived=" << received << "\nskipped=" << skipped
            << "\npackets_per_s=" << static_cast<double>(sent) / (seconds + 2)
            << "\nlatency_p50_us=" << bench::percentile(latencies_us, 0.5)
            << "\nlatency_p99_us=" << bench::percentile(latencies_us, 0.99) << "\n";
  kill(lobby, SIGTERM);
  int st = 0;
  waitpid(lobby, &st, 0);
  return 0;
}
