// PNG and PCX pictures: the tools' files against the game's decoder and
// against ImageMagick, a real reader and writer of both formats.
#include <gtest/gtest.h>

#include <cstdlib>
#include <sstream>

#include "platform/machine.h"
#include "tests/support/fixtures.h"
#include "toolkit/graphics.h"
#include "toolkit/pcx.h"
#include "tools/commands.h"
#include "tools/image.h"
#include "tools/pcx_file.h"

namespace {

namespace t = z20::tools;

// Checks the PNG and PCX code from three sides: pictures written and read back by the tools, PCX
// files handed to the game's own decoder, and files exchanged with ImageMagick's convert.
// pattern() supplies the picture for most round trips, pcxtool() runs the tool in this process and
// keeps its status and streams, and rgb_of() turns indices into colours so that two programs can
// be compared whatever order their palettes have. Tests that need convert ask for it first and are
// skipped without it. The ScratchDir must exist before files are named, since all names are
// relative.
bool have_imagemagick() { return std::system("convert -version >/dev/null 2>&1") == 0; }

// ASSERT_EQ needs a function that returns void, and on failure it leaves only this function. The
// calling test is marked as failed but goes on, so a later read of a file that convert did not
// make may fail as well.
void shell(const std::string& command) { ASSERT_EQ(std::system(command.c_str()), 0) << command; }

struct Ran {
  int status;
  std::string out, err;
};

// The arguments begin with the command, with no program name. Warnings and errors both arrive in
// err; the status tells them apart, since a warning leaves it at 0.
Ran pcxtool(const std::vector<std::string>& args) {
  std::ostringstream out, err;
  const int status = t::pcxtool_main(args, out, err);
  return {status, out.str(), err.str()};
}

// The picture through its palette, as 8-bit RGB triples.
t::Bytes rgb_of(const t::Image& img) {
  t::Bytes out;
  for (const std::uint8_t p : img.pixels) {
    // at() throws for an index beyond the palette, so a picture with such a pixel fails the test
    // and is not read out of bounds.
    const t::Rgb c = img.palette.at(p);
    out.insert(out.end(), {c.r, c.g, c.b});
  }
  return out;
}

// A 320x200 picture that exercises the run-length coder: long runs across
// the 63-pixel limit, single pixels of C0h..FFh, runs that reach the end of
// a row, and every colour.
t::Image pattern() {
  t::Image img;
  img.width = 320;
  img.height = 200;
  // Red is the index itself and green runs against it, so a shifted palette or swapped channels
  // show up. Blue wraps at 256: entry 37 has 259 - 256 = 3.
  for (int k = 0; k < 256; ++k)
    img.palette.push_back({static_cast<std::uint8_t>(k), static_cast<std::uint8_t>(255 - k),
                           static_cast<std::uint8_t>(k * 7)});
  for (int y = 0; y < 200; ++y)
    for (int x = 0; x < 320; ++x) {
      // The four kinds of row take turns. A PCX run holds at most 63 pixels, so a row of 320 needs
      // five full runs and one of 5, and the run of 250 three full ones and one of 61. A byte from
      // C0h up is read as a count, so even a single pixel of such a colour has to be written as a
      // run of one.
      std::uint8_t v;
      if (y % 4 == 0)
        v = static_cast<std::uint8_t>(y);               // a whole row of one colour
      else if (y % 4 == 1)
        v = static_cast<std::uint8_t>(0xC0 + x % 64);   // single high pixels
      else if (y % 4 == 2)
        v = static_cast<std::uint8_t>(x < 250 ? 0xC5 : x);  // a run of 250 then singles
      else
        v = static_cast<std::uint8_t>((x * 13 + y) % 256);
      img.pixels.push_back(v);
    }
  return img;
}

TEST(Png, PalettedAndRgbPicturesComeBackUnchanged) {
  fixture::ScratchDir dir;
  const t::Image pal = pattern();
  t::write_png("p.png", pal);
  const t::Image p = t::read_png("p.png");
  EXPECT_EQ(p.kind, t::Image::Kind::paletted);
  EXPECT_EQ(p.width, 320);
  EXPECT_EQ(p.pixels, pal.pixels);
  EXPECT_EQ(p.palette, pal.palette);

  t::Image rgb;
  rgb.kind = t::Image::Kind::rgb;
  rgb.width = 3;
  rgb.height = 2;
  rgb.pixels = {1, 2, 3, 4, 5, 6, 7, 8, 9, 250, 251, 252, 0, 0, 0, 255, 255, 255};
  t::write_png("r.png", rgb);
  const t::Image r = t::read_png("r.png");
  EXPECT_EQ(r.kind, t::Image::Kind::rgb);
  EXPECT_EQ(r.pixels, rgb.pixels);
}

TEST(Png, ReadsPicturesThatImageMagickWrote) {
  if (!have_imagemagick()) GTEST_SKIP() << "ImageMagick's convert is not installed";
  fixture::ScratchDir dir;
  shell("convert -size 40x30 gradient:red-blue -colors 37 -type Palette PNG8:pal.png");
  shell("convert -size 40x30 gradient:yellow-green -depth 8 PNG24:rgb.png");
  shell("convert -size 40x30 gradient: -depth 16 PNG48:rgb16.png");
  shell("convert -size 40x30 gradient:white-black -colors 4 -define png:color-type=3 -define png:bit-depth=2 "
        "png:pal2.png");
  // The first letter carries meaning: names with p must be read as paletted and the others as RGB,
  // which the check below relies on. pal2.png packs four pixels into a byte and has to come back
  // as one index each.
  for (const char* name : {"pal.png", "rgb.png", "rgb16.png", "pal2.png"}) {
    SCOPED_TRACE(name);
    // convert also turns its own picture into bare RGB bytes, which serve as the reference: 40 *
    // 30 * 3 = 3600 of them.
    shell(std::string("convert ") + name + " -depth 8 rgb:" + name + ".rgb");
    const t::Image img = t::read_png(name);
    EXPECT_EQ(img.width, 40);
    EXPECT_EQ(img.height, 30);
    EXPECT_EQ(img.kind == t::Image::Kind::paletted, name[0] == 'p');
    const t::Bytes ours = img.kind == t::Image::Kind::paletted ? rgb_of(img) : img.pixels;
    const t::Bytes theirs = t::read_file(std::string(name) + ".rgb");
    ASSERT_EQ(ours.size(), theirs.size());
    // Sixteen bits to eight may round either way.
    const int slack = std::string(name) == "rgb16.png" ? 1 : 0;
    // The bytes widen to int before the subtraction, so a negative difference is handled properly.
    // The size check before the loop keeps both indices in range.
    for (std::size_t i = 0; i < ours.size(); ++i) ASSERT_LE(std::abs(ours[i] - theirs[i]), slack) << "byte " << i;
  }
}

TEST(Pcx, PngToPcxToPngKeepsPixelsAndPalette) {
  fixture::ScratchDir dir;
  t::Image img = pattern();
  img.palette.resize(200);  // a shorter palette is filled up with black
  // The palette now ends at 199, so the indices are folded into 0..199. Otherwise pixels would
  // point at colours that are gone.
  for (std::uint8_t& p : img.pixels) p = static_cast<std::uint8_t>(p % 200);
  t::write_png("in.png", img);
  ASSERT_EQ(pcxtool({"frompng", "in.png", "mid.pcx"}).status, 0);
  const Ran back = pcxtool({"topng", "mid.pcx", "out.png"});
  ASSERT_EQ(back.status, 0);
  EXPECT_EQ(back.err, "");  // nothing odd in a file pcxtool wrote
  const t::Image out = t::read_png("out.png");
  EXPECT_EQ(out.kind, t::Image::Kind::paletted);
  EXPECT_EQ(out.pixels, img.pixels);
  ASSERT_EQ(out.palette.size(), 256u);
  // Compares the first 200 entries only; the PCX palette has 256, and the rest is the black
  // filling.
  EXPECT_TRUE(std::equal(img.palette.begin(), img.palette.end(), out.palette.begin()));
  EXPECT_EQ(out.palette[255], (t::Rgb{0, 0, 0}));
}

TEST(Pcx, WhatPcxtoolWritesTheGameDecodesToTheSamePicture) {
  fixture::ScratchDir dir;
  const t::Image img = pattern();
  t::write_png("in.png", img);
  ASSERT_EQ(pcxtool({"frompng", "in.png", "back.pcx"}).status, 0);
  // The machine is booted first, then the game's decoder fills ScrBuf with the pixels and p256
  // with the palette and the mark before it.
  pc::boot();
  z20::pcx2buf("back.pcx");
  EXPECT_TRUE(std::equal(z20::ScrBuf.begin(), z20::ScrBuf.end(), img.pixels.begin()));
  EXPECT_EQ(z20::p256.ExtendPalette, 0x0C);
  // The game's palette is compared at full 8 bits for each channel, so a file with values scaled
  // down to fewer bits would fail here.
  for (std::size_t k = 0; k < 256; ++k) {
    const z20::ColorRegister c = z20::p256.Palette[k];
    ASSERT_EQ((t::Rgb{c.red, c.green, c.blue}), img.palette[k]) << "colour " << k;
  }
}

TEST(Pcx, ImageMagickAgreesWithBothDirections) {
  if (!have_imagemagick()) GTEST_SKIP() << "ImageMagick's convert is not installed";
  fixture::ScratchDir dir;
  // pcxtool's PCX read by ImageMagick.
  t::write_png("ours.png", pattern());
  ASSERT_EQ(pcxtool({"frompng", "ours.png", "ours.pcx"}).status, 0);
  shell("convert ours.pcx -depth 8 rgb:ours.rgb");
  // pattern() gives the same picture on each call, so it can be built anew for the comparison.
  EXPECT_EQ(t::read_file("ours.rgb"), rgb_of(pattern()));
  // ImageMagick's PCX read by pcxtool, through the game's decoder.
  shell("convert -size 320x200 plasma:fractal -seed 7 -colors 230 -type Palette PNG8:theirs.png");
  // Both the PCX and the reference bytes are made from the same PNG, so it does not matter which
  // picture convert drew. Colours are compared, not indices, as convert may order the palette its
  // own way.
  shell("convert theirs.png theirs.pcx");
  shell("convert theirs.png -depth 8 rgb:theirs.rgb");
  ASSERT_EQ(pcxtool({"topng", "theirs.pcx", "theirs_back.png"}).status, 0);
  EXPECT_EQ(rgb_of(t::read_png("theirs_back.png")), t::read_file("theirs.rgb"));
}

TEST(Pcx, OdditiesThatTheGamePassesOverAreWarnedAbout) {
  fixture::ScratchDir dir;
  t::Bytes good = fixture::simple_pcx();
  t::Bytes big_header = good;
  // The field is stored low byte first, so 7Fh, 02h is 27Fh = 639, the last column of a picture
  // 640 wide.
  big_header[8] = 0x7F;  // x2 = 639
  big_header[9] = 0x02;
  dir.write("big.pcx", big_header);
  t::Bytes no_mark = good;
  // The palette is the last 256 * 3 = 768 bytes, so the mark sits 769 from the end.
  no_mark[no_mark.size() - 769] = 0x0B;
  dir.write("nomark.pcx", no_mark);
  // Picture data that stops after the first row: the decoder runs on into the
  // palette and then past the end of the file, as the game's does.
  t::Bytes cut(128 + 10 + 769);
  // After the 128 header bytes only 779 are left. Two bytes give 63 pixels at the most, so they
  // make fewer than 25000 of the 64000, and the decoder is bound to reach the end of the file.
  std::copy_n(good.begin(), 128 + 10, cut.begin());
  std::copy_n(good.end() - 769, 769, cut.begin() + 128 + 10);
  dir.write("cut.pcx", cut);

  const Ran big = pcxtool({"topng", "big.pcx", "big.png"});
  EXPECT_EQ(big.status, 0);
  EXPECT_EQ(big.err, "pcxtool: warning: big.pcx: header announces 640x200, the game takes the first 64000 pixels as 320x200\n");
  EXPECT_EQ(pcxtool({"topng", "nomark.pcx", "nomark.png"}).err,
            "pcxtool: warning: nomark.pcx: no palette mark (0Ch) before the palette\n");
  const Ran c = pcxtool({"topng", "cut.pcx", "cut.png"});
  EXPECT_EQ(c.status, 0);
  EXPECT_EQ(c.err, "pcxtool: warning: cut.pcx: picture data ends before 64000 pixels; the game fills the rest with colour 255\n");
  EXPECT_EQ(t::read_png("cut.png").pixels.back(), 255);
}

TEST(Pcxtool, ErrorsNameTheFileAndWhatIsWrong) {
  fixture::ScratchDir dir;
  t::Image rgb;
  rgb.kind = t::Image::Kind::rgb;
  rgb.width = 320;
  rgb.height = 200;
  rgb.pixels.assign(320 * 200 * 3, 9);
  t::write_png("rgb.png", rgb);
  t::Image small = pattern();
  // 160 * 400 is again 64000, so the pixel count is right and only the shape is wrong. A check of
  // the count alone would let this picture through.
  small.width = 160;
  small.height = 400;
  t::write_png("small.png", small);
  dir.write("text.png", {'h', 'e', 'l', 'l', 'o'});
  // 897 bytes are the least: 128 of header, the palette mark and 768 of palette.
  dir.write("short.pcx", t::Bytes(500, 0));

  struct Case {
    std::vector<std::string> args;
    int status;
    std::string err;
  };
  const std::vector<Case> cases = {
      {{"frompng", "rgb.png", "o.pcx"}, 1,
       "pcxtool: rgb.png: an RGB picture; the arena must be a paletted PNG (256 colours at most)\n"},
      {{"frompng", "small.png", "o.pcx"}, 1, "pcxtool: small.png: 160x400, the arena is 320x200\n"},
      {{"frompng", "text.png", "o.pcx"}, 1, "pcxtool: text.png: not a PNG file\n"},
      {{"frompng", "none.png", "o.pcx"}, 1, "pcxtool: none.png: cannot be read: No such file or directory\n"},
      {{"topng", "short.pcx", "o.png"}, 1,
       "pcxtool: short.pcx: 500 bytes, too short for a PCX header and a 256-colour palette (897 bytes at least)\n"},
      {{"topng", "none.pcx", "o.png"}, 1, "pcxtool: none.pcx: cannot be read: No such file or directory\n"},
      {{"topng", "short.pcx"}, 2, "pcxtool: missing IN.pcx and OUT.png\nTry 'pcxtool --help'.\n"},
      {{"topng", "a", "b", "c"}, 2, "pcxtool: unexpected argument c\nTry 'pcxtool --help'.\n"},
      {{"topng", "-x", "a", "b"}, 2, "pcxtool: unknown option -x\nTry 'pcxtool --help'.\n"},
      {{"convert"}, 2, "pcxtool: unknown command convert\nTry 'pcxtool --help'.\n"},
      {{}, 2, "pcxtool: missing command\nTry 'pcxtool --help'.\n"},
  };
  for (const Case& c : cases) {
    const Ran r = pcxtool(c.args);
    EXPECT_EQ(r.status, c.status) << c.err;
    EXPECT_EQ(r.err, c.err);
  }
  // The cases share one directory and nothing is removed between them, so this one check covers
  // all the failed conversions to o.pcx.
  EXPECT_FALSE(std::filesystem::exists("o.pcx"));
  const Ran help = pcxtool({"--help"});
  EXPECT_EQ(help.status, 0);
  EXPECT_NE(help.out.find("pcxtool frompng IN.png OUT.pcx"), std::string::npos);
}

}  // namespace
