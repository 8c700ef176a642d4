// The bad inputs of docs/ROBUSTNESS.md: the table there states, for each, the
// message on the terminal and the exit status; each row is run here through
// the z20 command on a set that is sound apart from that one input, and must
// get exactly what the row states. Every case here has its row there.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "fuzz/targets.h"
#include "tests/hardening/match_runs.h"
#include "tests/support/fixtures.h"

namespace {

namespace fs = std::filesystem;
using fixture::Bytes;
using fixture::Frame;

void put(const fs::path& file, const Bytes& b) {
  std::ofstream(file, std::ios::binary).write(reinterpret_cast<const char*>(b.data()), static_cast<std::streamsize>(b.size()));
}

void put16(Bytes& b, std::size_t at, std::uint16_t v) {
  b[at] = static_cast<std::uint8_t>(v);
  b[at + 1] = static_cast<std::uint8_t>(v >> 8);
}

constexpr std::size_t size_word(std::size_t f) { return 336 + 2 * f; }

// A valid picture of one colour: few bytes of picture data, so that its
// prefixes are quick to try.
Bytes plain_pcx(std::uint8_t colour = 7) {
  std::array<std::uint8_t, 768> palette{};
  for (std::size_t k = 0; k < 768; ++k) palette[k] = static_cast<std::uint8_t>(k / 3);
  return fixture::make_pcx(std::vector<std::uint8_t>(64000, colour), palette);
}

// The picture data of a valid file: pixels coded one by one (all below C0h).
Bytes pcx_of_codes(const Bytes& codes) {
  Bytes file(128 + codes.size() + 769, 0);
  file[0] = 0x0A;
  file[1] = 5;
  file[2] = 1;
  file[3] = 8;
  for (std::size_t i = 0; i < codes.size(); ++i) file[128 + i] = codes[i];
  std::size_t at = 128 + codes.size();
  file[at++] = 0x0C;
  for (int k = 0; k < 768; ++k) file[at++] = static_cast<std::uint8_t>(k % 64);
  return file;
}

Bytes four_by_four() { return fixture::simple_act(4, 4, 1); }

Bytes act_with(std::uint8_t w, std::uint8_t h, std::uint8_t repeat) {
  Frame f;
  f.w = w;
  f.h = h;
  f.repeat = repeat;
  f.pixels.assign(std::size_t{w} * h, 9);
  return fixture::make_act({f});
}

// Alters a sound set; a case of several variants is called with each number.
using Make = std::function<void(const fs::path& set, std::size_t variant)>;

// Prefixes of a valid picture tried through the command: every 97th length.
constexpr std::size_t prefix_step = 97;
std::size_t prefix_variants() { return plain_pcx().size() / prefix_step + 1; }

void pcx(const fs::path& set, const Bytes& b) { put(set / "back.pcx", b); }
void a0(const fs::path& set, const Bytes& b) { put(set / "a0.act", b); }

// A named pipe in a file's place: no one ever writes to it.
void fifo(const fs::path& file) {
  fs::remove(file);
  if (mkfifo(file.c_str(), 0600) != 0) throw std::runtime_error("mkfifo " + file.string());
}

Bytes prefix(const Bytes& b, std::size_t n) { return Bytes(b.begin(), b.begin() + static_cast<std::ptrdiff_t>(n)); }

// Each case alters a sound set; the names are the rows' first column.
const std::map<std::string, Make>& cases() {
  static const std::map<std::string, Make> table{
      {"back.pcx of 0 bytes", [](const fs::path& s, std::size_t) { pcx(s, {}); }},
      {"back.pcx of 12 bytes", [](const fs::path& s, std::size_t) { pcx(s, prefix(plain_pcx(), 12)); }},
      {"back.pcx of 127 bytes", [](const fs::path& s, std::size_t) { pcx(s, prefix(plain_pcx(), 127)); }},
      {"back.pcx of 600 bytes (shorter than 128 + 769)", [](const fs::path& s, std::size_t) { pcx(s, prefix(plain_pcx(), 600)); }},
      {"back.pcx cut short inside its picture data", [](const fs::path& s, std::size_t) { pcx(s, prefix(plain_pcx(), 1500)); }},
      {"every prefix of a valid back.pcx",
       [](const fs::path& s, std::size_t k) { pcx(s, prefix(plain_pcx(), k * prefix_step)); }},
      {"back.pcx without its last byte", [](const fs::path& s, std::size_t) { const Bytes b = plain_pcx(); pcx(s, prefix(b, b.size() - 1)); }},
      {"a last run reaching past pixel 64000",
       [](const fs::path& s, std::size_t) {
         Bytes codes(63999, 5);
         codes.push_back(0xFF);  // 63 pixels with one place left
         codes.push_back(9);
         pcx(s, pcx_of_codes(codes));
       }},
      {"a zero-length run C0h",
       [](const fs::path& s, std::size_t) {
         Bytes codes{0xC0, 0x33};
         codes.resize(2 + 64000, 5);
         pcx(s, pcx_of_codes(codes));
       }},
      {"a run across a row end",
       [](const fs::path& s, std::size_t) {
         Bytes codes(319, 5);
         codes.push_back(0xC3);  // pixels 319, 320, 321
         codes.push_back(9);
         codes.resize(codes.size() + 64000 - 322, 5);
         pcx(s, pcx_of_codes(codes));
       }},
      {"picture data running into the palette tail",
       [](const fs::path& s, std::size_t) {
         Bytes codes(60000, 5);  // 4000 pixels short: they come from the palette tail
         pcx(s, pcx_of_codes(codes));
       }},
      {"junk appended after the palette",
       [](const fs::path& s, std::size_t) {
         Bytes b = plain_pcx();
         for (int k = 0; k < 1000; ++k) b.push_back(static_cast<std::uint8_t>(k * 13));
         pcx(s, b);
       }},
      {"a header announcing 640x480 in 4 planes",
       [](const fs::path& s, std::size_t) {
         Bytes b = plain_pcx();
         b[3] = 1;
         put16(b, 8, 639);
         put16(b, 10, 479);
         b[65] = 4;
         put16(b, 66, 80);
         pcx(s, b);
       }},
      {"a directory named back.pcx",
       [](const fs::path& s, std::size_t) {
         fs::remove(s / "back.pcx");
         fs::create_directory(s / "back.pcx");
       }},
      {"no back.pcx", [](const fs::path& s, std::size_t) { fs::remove(s / "back.pcx"); }},
      {"a named pipe as back.pcx", [](const fs::path& s, std::size_t) { fifo(s / "back.pcx"); }},
      {"back.pcx of 5 MB",
       [](const fs::path& s, std::size_t) {
         Bytes b = plain_pcx();
         b.insert(b.end() - 769, 5u << 20, std::uint8_t{0x11});
         pcx(s, b);
       }},
      {"a0.act of 15 bytes", [](const fs::path& s, std::size_t) { a0(s, prefix(four_by_four(), 15)); }},
      {"a0.act of 335 bytes", [](const fs::path& s, std::size_t) { a0(s, prefix(four_by_four(), 335)); }},
      {"a0.act of 463 bytes", [](const fs::path& s, std::size_t) { a0(s, prefix(four_by_four(), 463)); }},
      {"a0.act of 401 bytes (ending inside the size table)", [](const fs::path& s, std::size_t) { a0(s, prefix(four_by_four(), 401)); }},
      {"a size word of 0",
       [](const fs::path& s, std::size_t) {
         Bytes b = four_by_four();
         put16(b, size_word(0), 0);
         a0(s, b);
       }},
      {"a size word of FFFFh",
       [](const fs::path& s, std::size_t) {
         Bytes b = four_by_four();
         put16(b, size_word(0), 0xFFFF);
         a0(s, b);
       }},
      {"a size word larger than the file",
       [](const fs::path& s, std::size_t) {
         Bytes b = four_by_four();
         put16(b, size_word(0), 1000);
         a0(s, b);
       }},
      {"a frame count of 21",
       [](const fs::path& s, std::size_t) {
         Bytes b = fixture::make_act(std::vector<Frame>(21));
         a0(s, b);
       }},
      {"a last-frame word of FFFFh",
       [](const fs::path& s, std::size_t) {
         Bytes b = four_by_four();
         put16(b, size_word(63), 0xFFFF);
         a0(s, b);
       }},
      {"a block shorter than its sprite",
       [](const fs::path& s, std::size_t) {
         Bytes b = four_by_four();
         put16(b, size_word(0), 61 + 10 + 15);
         a0(s, b);
       }},
      {"a sprite of 0 x 0", [](const fs::path& s, std::size_t) { a0(s, act_with(0, 0, 1)); }},
      {"a sprite of 255 x 255 in a small block",
       [](const fs::path& s, std::size_t) {
         Bytes b = four_by_four();
         b[464 + 61] = 255;
         b[464 + 62] = 255;
         a0(s, b);
       }},
      {"a sprite of 255 x 255 with all its pixels", [](const fs::path& s, std::size_t) { a0(s, act_with(255, 255, 1)); }},
      {"a repeat count of 0", [](const fs::path& s, std::size_t) { a0(s, act_with(4, 4, 0)); }},
      {"a repeat count of 255", [](const fs::path& s, std::size_t) { a0(s, act_with(4, 4, 255)); }},
      {"movement pairs that drive the fighters far off the screen",
       [](const fs::path& s, std::size_t) {
         Frame f;
         f.w = f.h = 8;
         f.repeat = 30;
         f.pairs.assign(30, {127, -128});
         const Bytes b = fixture::make_act({f, f});
         for (const std::string& name : fixture::act_names()) put(s / name, b);
       }},
      {"degenerate, negative and inside-out boxes",
       [](const fs::path& s, std::size_t) {
         Frame f;
         f.w = f.h = 8;
         f.box = {1, 0, 255, 255, 10, 10, 10, 10, 0, 0, 0, 0, 0x7F, 0x7F, 0x80, 0x80};
         Frame g = f;
         g.box = {1, 0, 0, 0, 0x80, 0x80, 0x80, 0x80, 0, 0, 0, 0, 0x7F, 0x80, 0x80, 0x7F};
         Frame h = f;  // boxes wholly left of and above the fighter's position
         h.box = {1, 0, 0, 0, 0x80, 0x80, 0xF0, 0xF0, 0, 0, 0, 0, 0xD8, 0xC0, 0xFF, 0xFF};
         const Bytes b = fixture::make_act({f, g, h});
         for (const std::string& name : fixture::act_names()) put(s / name, b);
       }},
      {"a0.act of 1000 bytes all FFh", [](const fs::path& s, std::size_t) { a0(s, Bytes(1000, 0xFF)); }},
      {"a0.act of 5 MB",
       [](const fs::path& s, std::size_t) {
         Bytes b = four_by_four();
         b.resize(5u << 20, 0x22);
         a0(s, b);
       }},
      {"no a41.act", [](const fs::path& s, std::size_t) { fs::remove(s / "a41.act"); }},
      {"a directory named a41.act",
       [](const fs::path& s, std::size_t) {
         fs::remove(s / "a41.act");
         fs::create_directory(s / "a41.act");
       }},
      {"a named pipe as a41.act", [](const fs::path& s, std::size_t) { fifo(s / "a41.act"); }},
      {"A41.ACT in upper case",
       [](const fs::path& s, std::size_t) { fs::rename(s / "a41.act", s / "A41.ACT"); }},
  };
  return table;
}

struct Row {
  std::string input, message;
  int status;
};

std::string trim(std::string s) {
  const auto b = s.find_first_not_of(' ');
  const auto e = s.find_last_not_of(' ');
  return b == std::string::npos ? "" : s.substr(b, e - b + 1);
}

// The rows of the table of bad inputs: | Input | What happens | Message | Status |
std::vector<Row> rows() {
  std::ifstream in(fs::path(Z20_SOURCE_DIR) / "docs" / "ROBUSTNESS.md");
  std::vector<Row> out;
  bool in_table = false;
  for (std::string line; std::getline(in, line);) {
    if (line.starts_with("| Input |")) {
      in_table = true;
      continue;
    }
    if (!in_table || line.starts_with("|---")) continue;
    if (!line.starts_with("|")) {
      in_table = false;
      continue;
    }
    std::vector<std::string> cells;
    for (std::size_t at = 1; at < line.size();) {
      const std::size_t bar = line.find(" |", at);
      if (bar == std::string::npos) break;
      cells.push_back(trim(line.substr(at, bar - at)));
      at = bar + 2;
    }
    if (cells.size() != 4) {
      ADD_FAILURE() << "a row without four cells: " << line;
      continue;
    }
    std::string message = cells[2];
    if (message == "none")
      message.clear();
    else if (message.size() >= 2 && message.front() == '`' && message.back() == '`')
      message = message.substr(1, message.size() - 2);
    else
      ADD_FAILURE() << "the message is neither `text` nor none: " << line;
    out.push_back({cells[0], message, std::stoi(cells[3])});
  }
  return out;
}

Bytes bytes_of(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void check_row(const Row& row, const Make& make, std::size_t variant) {
  fixture::ScratchDir dir;
  const fs::path set = dir.path() / "set";
  fs::create_directory(set);
  fixture::write_set(dir, four_by_four(), plain_pcx());
  for (const std::string& name : fixture::act_names()) fs::rename(dir.path() / name, set / name);
  fs::rename(dir.path() / "back.pcx", set / "back.pcx");
  make(set, variant);
  std::ofstream(dir.path() / "keys.txt") << "1 39\n200 01\n";
  const hardening::Outcome o = hardening::run_z20(
      {"--headless", "--data", set.string(), "--keys", (dir.path() / "keys.txt").string(), "--max-ticks", "100000"});
  EXPECT_EQ(o.status, row.status) << o.err;
  // The picture and the first action file go through the fuzz targets' checks
  // too: the picture decodes as the format defines, the file loads exactly
  // when its limits hold.
  try {
    if (fs::is_regular_file(set / "back.pcx")) z20fuzz::pcx_input(bytes_of(set / "back.pcx"));
    if (fs::is_regular_file(set / "a0.act")) z20fuzz::act_input(bytes_of(set / "a0.act"));
  } catch (const z20fuzz::Broken& e) {
    ADD_FAILURE() << e.what();
  }
  // The game's message is the first line on the terminal, without the blanks
  // it starts with on the screen; lines of the command's own ("z20: ...")
  // may follow it.
  if (row.message.empty()) {
    EXPECT_EQ(o.err, "");
    return;
  }
  std::istringstream lines(o.err);
  std::string first;
  std::getline(lines, first);
  EXPECT_EQ(trim(first), row.message) << o.err;
  for (std::string more; std::getline(lines, more);) EXPECT_TRUE(more.starts_with("z20: ")) << o.err;
  EXPECT_TRUE(o.err.ends_with("\n")) << o.err;
}

TEST(Robustness, EveryRowOfTheTableHolds) {
  const std::vector<Row> table = rows();
  ASSERT_FALSE(table.empty()) << "no table of bad inputs in docs/ROBUSTNESS.md";
  std::map<std::string, int> seen;
  for (const Row& row : table) {
    SCOPED_TRACE(row.input);
    ++seen[row.input];
    const auto c = cases().find(row.input);
    if (c == cases().end()) {
      ADD_FAILURE() << "no case for this row";
      continue;
    }
    const std::size_t variants = row.input.starts_with("every prefix") ? prefix_variants() : 1;
    for (std::size_t k = 0; k < variants; ++k) {
      SCOPED_TRACE("variant " + std::to_string(k));
      check_row(row, c->second, k);
    }
  }
  for (const auto& [name, make] : cases()) EXPECT_EQ(seen[name], 1) << "case '" << name << "' has no single row";
}

// Every prefix of a valid picture decodes as the format defines, with the
// fades after it (the fuzz target's own checks).
TEST(Robustness, EveryPrefixOfAPicture) {
  fixture::ScratchDir dir;
  const Bytes whole = plain_pcx(200);
  for (std::size_t n = 0; n <= whole.size(); ++n) {
    try {
      z20fuzz::pcx_input(z20fuzz::Input(whole.data(), n));
    } catch (const z20fuzz::Broken& e) {
      ADD_FAILURE() << "prefix of " << n << " bytes: " << e.what();
      break;
    }
  }
}

// Every prefix of a valid action file is loaded or refused as its limits say.
TEST(Robustness, EveryPrefixOfAnActionFile) {
  fixture::ScratchDir dir;
  Frame f;
  f.w = 6;
  f.h = 5;
  f.repeat = 3;
  const Bytes whole = fixture::make_act({f, f});
  for (std::size_t n = 0; n <= whole.size(); ++n) {
    try {
      z20fuzz::act_input(z20fuzz::Input(whole.data(), n));
    } catch (const z20fuzz::Broken& e) {
      ADD_FAILURE() << "prefix of " << n << " bytes: " << e.what();
      break;
    }
  }
}

}  // namespace
