// PCX pictures: the run-length code, the palette tail, the store, a missing
// file, and pictures written by ImageMagick.
#include <gtest/gtest.h>

#include <cstdio>
#include <sstream>
#include <string>
#include <vector>

#include "platform/machine.h"
#include "tests/support/fixtures.h"
#include "toolkit/graphics.h"
#include "toolkit/pcx.h"
#include "toolkit/xms.h"

namespace {

using fixture::Bytes;
using z20::ScrBuf;

// It lies below C0h, so it would also be a plain pixel, and it differs from the EEh that ScrBuf is
// filled with, so a pixel the decoder never wrote cannot pass for filler.
constexpr std::uint8_t filler = 0x33;

// Keeps only the 128 header bytes of a ready-made picture, so that a test can put its own picture
// data behind them.
Bytes header() {
  const Bytes any = fixture::simple_pcx();
  return Bytes(any.begin(), any.begin() + 128);
}

// A tail is the mark byte 0Ch followed by 256 entries of three bytes: 1 + 768 = 769.
Bytes palette_tail(std::uint8_t value) {
  Bytes t(769, value);
  t[0] = 0x0C;
  return t;
}

// Codes that make `count` pixels of the filler colour.
Bytes fill_codes(std::size_t count) {
  Bytes b;
  // FFh is C0h with the longest count, 63, in its low six bits. For 64000 pixels the loop writes
  // 1015 such runs, which make 63945.
  for (; count >= 63; count -= 63) b.insert(b.end(), {0xFF, filler});
  // Fewer than 63 pixels are left here, so the count fits in six bits: the 55 left over from 64000
  // give F7h. With nothing left no code is written, because a run of zero would only add two
  // bytes.
  if (count > 0) b.insert(b.end(), {static_cast<std::uint8_t>(0xC0 | count), filler});
  return b;
}

// The left side is taken by value, so the caller's bytes stay as they were and several pieces can
// be chained in one expression.
Bytes operator+(Bytes a, const Bytes& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

// Gives each test a booted machine, marked buffers and a claimed block of 4000 KB in the store.
// The setup uses fatal assertions because the slot checks mean nothing without a valid handle.
class Pcx : public ::testing::Test {
 protected:
  void SetUp() override {
    pc::boot();
    // EEh marks pixels that nothing has written since.
    ScrBuf.fill(0xEE);
    z20::p256 = {};
    // The driver has to be found before a block can be claimed; until then an allocation returns
    // 0.
    ASSERT_EQ(z20::xms_init(), 1);
    z20::XMS_xp = z20::xms_alloc_ext(4000);
    ASSERT_NE(z20::XMS_xp, 0);
  }

  // Decodes the picture data `data` (after a header, before a palette tail)
  // and says where in the file the decoder stopped reading.
  long decode(const Bytes& data, const Bytes& tail = palette_tail(0x11)) {
    dir.write("pic.pcx", header() + data + tail);
    std::FILE* fp = pc::fopen("pic.pcx", "rb");
    // A fatal assertion cannot be used in a function that returns a value, so the failure is
    // recorded here and the next line leaves with -1.
    EXPECT_NE(fp, nullptr);
    if (fp == nullptr) return -1;
    // expand_pcx reads from the current position, so the header must be skipped first. ftell
    // counts from the start of the file, which is why callers add 128 to the length of their data.
    std::fseek(fp, 128, SEEK_SET);
    z20::expand_pcx(fp);
    const long at = std::ftell(fp);
    std::fclose(fp);
    return at;
  }

  // Picture n lies at offset n * 64000 of the block. The destination handle 0 stands for ordinary
  // memory, and its offset is then the far address of p.
  z20::Picture slot(int n) {
    z20::Picture p{};
    z20::xms_move(64000, static_cast<std::int16_t>(z20::XMS_xp), static_cast<std::uint32_t>(n) * 64000, 0,
                  pc::far_ptr(p));
    return p;
  }

  fixture::ScratchDir dir;
};

TEST_F(Pcx, RunLengthCodes) {
  struct Case {
    const char* name;
    Bytes codes;
    Bytes pixels;  // what the codes make; the rest of the picture is filler
  };
  std::vector<Case> cases;
  {
    Bytes all;
    // The top value is BFh, the last one that stands for itself; from C0h on a byte is a run code.
    for (int v = 0; v < 0xC0; ++v) all.push_back(static_cast<std::uint8_t>(v));
    cases.push_back({"bytes below C0h are pixels", all, all});
  }
  // A colour of C0h or more would be taken for a code if written plainly, so it needs a run of
  // one: C1h C0h makes a single pixel C0h.
  cases.push_back({"runs of one carry C0h..FFh", {0xC1, 0xC0, 0xC1, 0xFF, 0xC1, 0xD5}, {0xC0, 0xFF, 0xD5}});
  // If the byte after C0h were not consumed, 77h would appear as the second pixel.
  cases.push_back({"C0h makes no pixel and eats its value", {0x05, 0xC0, 0x77, 0x06}, {0x05, 0x06}});
  cases.push_back({"FFh is a run of 63", {0xFF, 0x09, 0x01}, Bytes(63, 0x09) + Bytes{0x01}});
  cases.push_back({"short runs", {0xC2, 0xAA, 0xC3, 0x00}, {0xAA, 0xAA, 0x00, 0x00, 0x00}});
  {
    // 319 pixels, then a run of 5 that goes on into the second row.
    const Bytes codes = Bytes{0xFF, 1, 0xFF, 1, 0xFF, 1, 0xFF, 1, 0xFF, 1, 0xC4, 1, 0xC5, 7};
    // Five runs of 63 and one of 4 make 319 pixels, so the run of 5 covers pixels 319 to 323: one
    // in the first row and four in the second.
    cases.push_back({"a run across a row end", codes, Bytes(319, 1) + Bytes(5, 7)});
  }
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Filler brings every case to exactly 64000 pixels, the point at which the decoder should
    // stop.
    const Bytes data = c.codes + fill_codes(64000 - c.pixels.size());
    ScrBuf.fill(0xEE);
    // The two bytes added behind the data must stay unread, so the position has to be the end of
    // the data and not just somewhere near it.
    EXPECT_EQ(decode(data + Bytes{0x01, 0x02}), static_cast<long>(128 + data.size())) << "reads no further";
    const Bytes want = c.pixels + Bytes(64000 - c.pixels.size(), filler);
    // A fatal assertion ends the test at the first wrong pixel instead of printing thousands of
    // failures.
    for (std::size_t k = 0; k < 64000; ++k) ASSERT_EQ(ScrBuf[k], want[k]) << "pixel " << k;
  }
  // These look at what the last case left in ScrBuf, so the case with the run across a row end has
  // to stay last in the list.
  EXPECT_EQ(ScrBuf[319], 7);
  EXPECT_EQ(ScrBuf[320 + 3], 7);
}

TEST_F(Pcx, ARunPastTheLastPixelStopsThere) {
  // The final run asks for 63 pixels where only 10 are left, so 53 are dropped. Both of its bytes
  // are consumed all the same, and the run behind it is not touched.
  const Bytes data = fill_codes(63990) + Bytes{0xFF, 0x07};
  EXPECT_EQ(decode(data + Bytes{0xC5, 0x08}), static_cast<long>(128 + data.size()));
  for (std::size_t k = 0; k < 63990; ++k) ASSERT_EQ(ScrBuf[k], filler) << "pixel " << k;
  for (std::size_t k = 63990; k < 64000; ++k) ASSERT_EQ(ScrBuf[k], 0x07) << "pixel " << k;
}

// The decoder runs on into the palette tail and then past the end of the
// file, where each end-of-file reads as FFh: runs of 63 of colour 255.
TEST_F(Pcx, AShortFileEndsInColour255) {
  // The data and the tail give 100 + 769 = 869 pixels before the file ends. The tail's bytes, 0Ch
  // and 11h, are below C0h, so each one turns into a single pixel.
  dir.write("pic.pcx", header() + Bytes(100, 0x05) + palette_tail(0x11));
  z20::pcx2buf("pic.pcx");
  for (std::size_t k = 0; k < 100; ++k) ASSERT_EQ(ScrBuf[k], 0x05) << "pixel " << k;
  EXPECT_EQ(ScrBuf[100], 0x0C);
  for (std::size_t k = 101; k < 869; ++k) ASSERT_EQ(ScrBuf[k], 0x11) << "pixel " << k;
  for (std::size_t k = 869; k < 64000; ++k) ASSERT_EQ(ScrBuf[k], 0xFF) << "pixel " << k;
  // The palette still comes from the tail, although the decoder has already run through those
  // bytes as pixels.
  EXPECT_EQ(z20::p256.ExtendPalette, 0x0C);
  EXPECT_EQ(z20::p256.Palette[255].blue, 0x11);
}

TEST_F(Pcx, HeaderFieldsAreLittleEndian) {
  std::array<std::uint8_t, 128> b{};
  // Each byte holds its own offset, so an expected value tells where a field lies: x1 sits at
  // bytes 4 and 5 and reads 0504h with the low byte first.
  for (std::size_t k = 0; k < b.size(); ++k) b[k] = static_cast<std::uint8_t>(k);
  const z20::PCX_File h = z20::parse_pcx_header(b);
  EXPECT_EQ(h.PCXHeader.header, 0);
  EXPECT_EQ(h.PCXHeader.version, 1);
  EXPECT_EQ(h.PCXHeader.encode, 2);
  EXPECT_EQ(h.PCXHeader.bit_pix, 3);
  EXPECT_EQ(h.PCXHeader.x1, 0x0504);
  EXPECT_EQ(h.PCXHeader.y1, 0x0706);
  EXPECT_EQ(h.PCXHeader.x2, 0x0908);
  EXPECT_EQ(h.PCXHeader.y2, 0x0B0A);
  EXPECT_EQ(h.PCXHeader.hres, 0x0D0C);
  EXPECT_EQ(h.PCXHeader.vres, 0x0F0E);
  EXPECT_EQ(h.Palette[0].red, 16);
  EXPECT_EQ(h.Palette[15].blue, 63);
  EXPECT_EQ(h.Info.Vmode, 64);
  EXPECT_EQ(h.Info.Num_plane, 65);
  EXPECT_EQ(h.Info.Byte_line, 0x4342);
  EXPECT_EQ(h.Info.Un_used[0], 68);
  EXPECT_EQ(h.Info.Un_used[59], 127);
}

TEST_F(Pcx, Pcx2xmsFillsTheSlotThePaletteAndTheHeader) {
  std::vector<std::uint8_t> pixels(64000);
  // The colour changes every seven pixels and moves on by one more with each row, so a shifted row
  // shows. It also passes through the values from C0h up, which need run codes.
  for (std::size_t k = 0; k < pixels.size(); ++k) pixels[k] = static_cast<std::uint8_t>((k / 7 + k / 320) % 256);
  std::array<std::uint8_t, 768> pal{};
  // The three components of an entry differ (entry 0 is 255, 254, 253), which catches swapped
  // colours. They must come back in eight bits, since loading a picture does not scale its
  // palette.
  for (std::size_t k = 0; k < pal.size(); ++k) pal[k] = static_cast<std::uint8_t>(255 - k % 256);
  const Bytes file = fixture::make_pcx(pixels, pal);
  dir.write("pic.pcx", file);

  z20::pcx2xms("pic.pcx", 2);
  EXPECT_TRUE(std::equal(pixels.begin(), pixels.end(), ScrBuf.begin()));
  EXPECT_TRUE(slot(2) == ScrBuf);
  // A fresh block reads as zeros, so a wrong offset or too long a move would leave traces in the
  // neighbouring slots.
  EXPECT_TRUE(slot(1) == z20::Picture{}) << "no other slot";
  EXPECT_TRUE(slot(3) == z20::Picture{}) << "no other slot";
  EXPECT_EQ(z20::p256.ExtendPalette, 0x0C);
  for (std::size_t k = 0; k < 256; ++k) {
    ASSERT_EQ(z20::p256.Palette[k].red, pal[3 * k]);
    ASSERT_EQ(z20::p256.Palette[k].green, pal[3 * k + 1]);
    ASSERT_EQ(z20::p256.Palette[k].blue, pal[3 * k + 2]);
  }
  EXPECT_EQ(z20::PCX.PCXHeader.header, 0x0A);
  EXPECT_EQ(z20::PCX.PCXHeader.bit_pix, 8);
  EXPECT_EQ(z20::PCX.PCXHeader.x2, 319);
  EXPECT_EQ(z20::PCX.PCXHeader.y2, 199);
  EXPECT_EQ(z20::PCX.Info.Num_plane, 1);
  EXPECT_EQ(z20::PCX.Info.Byte_line, 320);
}

TEST_F(Pcx, Pcx2bufLeavesTheStoreAlone) {
  dir.write("pic.pcx", fixture::simple_pcx());
  z20::pcx2buf("pic.pcx");
  EXPECT_EQ(ScrBuf[0], 16);
  EXPECT_EQ(ScrBuf[319], 31);
  EXPECT_TRUE(slot(0) == z20::Picture{});
}

// A header that announces another picture changes nothing.
TEST_F(Pcx, TheHeaderIsNotConsulted) {
  // Apart from the bytes set below, the header is all zero, including the first byte, where an
  // ordinary picture has 0Ah.
  Bytes head(128, 0);
  head[3] = 4;       // four bits a pixel
  head[8] = 0x7F;    // x2 = 639
  head[65] = 4;      // four planes
  dir.write("pic.pcx", head + fill_codes(64000) + palette_tail(2));
  z20::pcx2buf("pic.pcx");
  for (std::size_t k = 0; k < 64000; ++k) ASSERT_EQ(ScrBuf[k], filler) << "pixel " << k;
}

// It lives outside the test so that the lambda without captures can reach it.
std::string terminal_text;

TEST_F(Pcx, AMissingFileEndsTheProgram) {
  struct Case {
    const char* name;
    void (*program)();
  };
  const Case cases[] = {
      {"pcx2xms", [] { z20::pcx2xms("nothere.pcx", 0); }},
      {"pcx2buf", [] { z20::pcx2buf("nothere.pcx"); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    terminal_text.clear();
    pc::set_terminal([](const std::string& text, bool) { terminal_text += text; });
    // pc::run hands back the exit status of the program it runs, so the test itself goes on after
    // the program has ended.
    EXPECT_EQ(pc::run(c.program), 255);
    pc::set_terminal(nullptr);
    EXPECT_EQ(terminal_text, "\n       File Not Find File !!\n");
    // Still the mark from SetUp, so the missing file is noticed before the picture buffer is
    // touched.
    EXPECT_EQ(ScrBuf[0], 0xEE);
  }
}

// ---- pictures written by ImageMagick ----------------------------------------

bool have_convert() { return std::system("command -v convert >/dev/null 2>&1") == 0; }

// Appends by length, so zero bytes in raw picture output survive. The result is empty when the
// command cannot be started.
std::string output_of(const std::string& command) {
  std::string out;
  std::FILE* p = popen(command.c_str(), "r");
  if (p == nullptr) return out;
  char buf[65536];
  for (std::size_t n; (n = std::fread(buf, 1, sizeof buf, p)) > 0;) out.append(buf, n);
  pclose(p);
  return out;
}

// ImageMagick's colour map of a picture, from its verbose description.
std::vector<std::array<int, 3>> colormap_of(const std::string& file) {
  std::istringstream in(output_of("convert " + file + " -verbose info:-"));
  std::vector<std::array<int, 3>> map;
  std::string line;
  bool inside = false;
  while (std::getline(in, line)) {
    if (line.find("Colormap:") != std::string::npos) {
      inside = true;
      continue;
    }
    if (!inside) continue;
    int k, r, g, b;
    // The first line that does not look like "0: (1,2,3)" ends the map. Only the four converted
    // numbers are counted, so whatever follows the third component does not matter.
    if (std::sscanf(line.c_str(), " %d: (%d,%d,%d)", &k, &r, &g, &b) != 4) break;
    // Entries must arrive numbered 0, 1, 2 and so on, because the position in the vector serves as
    // the colour number.
    if (k != static_cast<int>(map.size())) break;
    map.push_back({r, g, b});
  }
  return map;
}

TEST_F(Pcx, PicturesWrittenByImageMagick) {
  if (!have_convert()) GTEST_SKIP() << "ImageMagick's convert is not installed";
  struct Case {
    const char* name;
    std::string make;  // convert's arguments before the output file
  };
  const Case cases[] = {
      {"flat areas and soft edges",
       "-size 320x200 xc:navy -fill yellow -draw 'rectangle 10,10 200,120' -fill red "
       "-draw 'circle 250,150 290,150' -fill '#C0C0C0' -draw 'rectangle 0,190 319,199'"},
      {"plasma of 256 colours", "-seed 7 -size 320x200 plasma: -colors 256"},
      {"gradient of 200 colours", "-size 320x200 gradient:yellow-navy -colors 200"},
  };
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string file = (dir.path() / ("im" + std::to_string(n++) + ".pcx")).string();
    ASSERT_EQ(std::system(("convert " + c.make + " -type Palette PCX:" + file).c_str()), 0);

    ScrBuf.fill(0xEE);
    z20::pcx2xms(file.c_str(), 1);
    // The decoder does not look at these fields, so they are checked here: with another depth,
    // plane count or row length the pixel comparison below would fail without saying why.
    ASSERT_EQ(z20::PCX.PCXHeader.bit_pix, 8) << "ImageMagick wrote another kind of PCX";
    ASSERT_EQ(z20::PCX.Info.Num_plane, 1);
    ASSERT_EQ(z20::PCX.Info.Byte_line, 320);

    // convert reads its own file back as three bytes a pixel, which gives a second decoding to
    // compare with.
    const std::string rgb = output_of("convert " + file + " -depth 8 rgb:-");
    ASSERT_EQ(rgb.size(), 64000u * 3);
    for (std::size_t k = 0; k < 64000; ++k) {
      // Colours are compared through the palette, not as index numbers, because the RGB output
      // holds no indexes.
      const z20::ColorRegister& col = z20::p256.Palette[ScrBuf[k]];
      ASSERT_EQ(col.red, static_cast<std::uint8_t>(rgb[3 * k])) << "pixel " << k;
      ASSERT_EQ(col.green, static_cast<std::uint8_t>(rgb[3 * k + 1])) << "pixel " << k;
      ASSERT_EQ(col.blue, static_cast<std::uint8_t>(rgb[3 * k + 2])) << "pixel " << k;
    }
    const auto map = colormap_of(file);
    ASSERT_FALSE(map.empty());
    // The map may be shorter than 256 entries, as with the gradient of at most 200 colours;
    // palette entries beyond it are not compared.
    for (std::size_t k = 0; k < map.size(); ++k) {
      ASSERT_EQ(z20::p256.Palette[k].red, map[k][0]) << "colour " << k;
      ASSERT_EQ(z20::p256.Palette[k].green, map[k][1]) << "colour " << k;
      ASSERT_EQ(z20::p256.Palette[k].blue, map[k][2]) << "colour " << k;
    }
    EXPECT_TRUE(slot(1) == ScrBuf);
  }
}

}  // namespace
