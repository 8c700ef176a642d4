// actool as a modder uses it: info and its verdict, dump and build, import
// from PNG frames, the contact sheet, and the errors of each.
#include <gtest/gtest.h>

#include <sstream>

#include "tests/support/fixtures.h"
#include "tools/action.h"
#include "tools/commands.h"
#include "tools/image.h"
#include "tools/pcx_file.h"
#include "tools/sheet.h"

namespace {

namespace t = z20::tools;
using fixture::Bytes;
using fixture::Frame;

// Runs actool inside the test process and checks its status, its two output streams and the files
// it leaves. Most tests build action files in memory with frame() and fixture::make_act, write
// them to a ScratchDir, call actool() with the arguments a shell would pass, then decode the
// result or compare it byte for byte. The ScratchDir has to exist before a file is named, since
// the names are relative and must mean the same file to the test and to the tool. Status 0 stands
// for done, 1 for a file that is refused or cannot be used, 2 for a wrong command line.
struct Ran {
  int status;
  std::string out, err;
};

// The arguments begin with the command itself, with no program name in front. Both streams are
// passed in, so errors and normal output are checked apart and no child process is needed.
Ran actool(const std::vector<std::string>& args) {
  std::ostringstream out, err;
  const int status = t::actool_main(args, out, err);
  return {status, out.str(), err.str()};
}

bool contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

// Pixel p gets colour p % 5, so only colours 0 to 4 occur: a 4 wide frame has the rows 0 1 2 3,
// then 4 0 1 2. The repeat is stored as given, even above the 30 that the game accepts, which is
// how tests make files that are refused. Pairs and box keep the fixture's defaults until a test
// sets them.
Frame frame(std::uint8_t w, std::uint8_t h, std::uint8_t repeat = 1) {
  Frame f;
  f.w = w;
  f.h = h;
  f.repeat = repeat;
  for (std::size_t p = 0; p < std::size_t{w} * h; ++p) f.pixels.push_back(static_cast<std::uint8_t>(p % 5));
  return f;
}

// Two frames, the second an attack that steps forward.
Bytes punch() {
  // The repeat says how many pairs are played, one a tick. Here 2 ticks of +1 give dx +2; the
  // frame below plays 3, giving 2 + 2 - 1 = +3 across and 0 - 1 + 1 = 0 down. The info test counts
  // on these sums.
  Frame a = frame(4, 4, 2);
  a.pairs = {{1, 0}, {1, 0}};
  // The record begins with the attack flag, has the attack point third and fourth, box 1 in values
  // five to eight and box 2 in the last four. Box edges are signed bytes, so 250 is -6 and box 1
  // begins left of the frame's position.
  a.box = z20::Atack{0, 0, 0, 0, 250, 0, 20, 20, 0, 0, 0, 0, 0, 20, 20, 40};
  Frame b = frame(6, 3, 3);
  b.pairs = {{2, 0}, {2, -1}, {-1, 1}, {9, 9}};  // the fourth pair is never played
  // The attack point 30,10 lies to the right of both boxes, which end at x 20, so the sheet test
  // can find its colour with nothing else drawn there.
  b.box = z20::Atack{1, 0, 30, 10, 0, 0, 20, 20, 0, 0, 0, 0, 0, 20, 20, 40};
  return fixture::make_act({a, b});
}

// The arena's colours: a ramp that no default palette has.
t::Colours arena_colours() {
  // Red equals the index, so no two entries are alike and a colour taken from the wrong index
  // shows. Entry 18 works out as 18, 9, 237, the #1209ed that the import error test expects.
  t::Colours c{};
  for (std::size_t k = 0; k < 256; ++k)
    c[k] = {static_cast<std::uint8_t>(k), static_cast<std::uint8_t>(k / 2), static_cast<std::uint8_t>(255 - k)};
  return c;
}

void write_arena(const fixture::ScratchDir& dir) {
  // 64000 pixels are one 320x200 screen. Only the palette matters to the tests that pass back.pcx
  // to actool; the picture is a single colour.
  dir.write("back.pcx", t::encode_pcx(std::vector<std::uint8_t>(64000, 3), arena_colours()));
}

// Pixels 0, 3, 6 and so on are the transparent colour 0 and the others are `colour`, so a picture
// uses just two entries although all 256 are stored with it. The name is relative, so the
// ScratchDir must be there first.
void write_frame_png(const std::string& name, int w, int h, std::uint8_t colour, const t::Colours& colours) {
  t::Image img;
  img.width = w;
  img.height = h;
  for (int p = 0; p < w * h; ++p) img.pixels.push_back(p % 3 == 0 ? 0 : colour);
  img.palette.assign(colours.begin(), colours.end());
  t::write_png(name, img);
}

// The numbers follow from punch(): a change to its frames has to be carried into the expected
// lines here, and into the sheet test as well.
TEST(Actool, InfoReportsTheFramesAndTheVerdict) {
  fixture::ScratchDir dir;
  dir.write("a1.act", punch());
  const Ran r = actool({"info", "a1.act"});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.err, "");
  // 640 bytes are 464 of header and tables plus 176 of frame data. The blocks of 87 and 89 bytes
  // are the 16 and 18 pixels with 71 further bytes each.
  EXPECT_TRUE(contains(r.out, "a1.act: 2 frames, 640 bytes (frame data 176)\n")) << r.out;
  // block, repeat, sprite, dx, dy, attack, point, boxes
  EXPECT_TRUE(contains(r.out, "    0     87       2     4x4   +2    0       -              "
                              "-6    0   20   20     0   20   20   40\n")) << r.out;
  EXPECT_TRUE(contains(r.out, "    1     89       3     6x3   +3    0     yes   30,10")) << r.out;
  // Ticks are the repeats added up, 2 + 3, and the movement is the sum of the frames' own, 2 + 3.
  // The unplayed pair 9,9 would make it 14 across if it were counted.
  EXPECT_TRUE(contains(r.out, "ticks 5, movement over the action dx +5 dy 0\n")) << r.out;
  EXPECT_TRUE(contains(r.out, "attack frames: 1\n")) << r.out;
  EXPECT_TRUE(contains(r.out, "limits: frames 2 of 20, frame data 176 of 63999 bytes, largest block 89 of 20010 "
                              "bytes, highest repeat 3 of 30\n")) << r.out;
  EXPECT_TRUE(contains(r.out, "verdict: OK, the game loads this file")) << r.out;
}

TEST(Actool, InfoGivesTheLoadersVerdictOnFilesBeyondTheLimits) {
  struct Case {
    const char* name;
    Bytes file;
  };
  Bytes long_data = fixture::make_act({frame(200, 100), frame(200, 100), frame(200, 100), frame(200, 100)});
  // The first two cases go one past a limit, 21 frames against 20 and repeat 31 against 30. In the
  // third the 150x150 = 22500 pixels alone are more than a block may hold.
  const std::vector<Case> cases = {
      {"21 frames", fixture::make_act(std::vector<Frame>(21, frame(2, 2)))},
      {"repeat 31", fixture::make_act({frame(2, 2), frame(2, 2, 31)})},
      {"block over 20010 bytes", fixture::make_act({frame(150, 150)})},
      {"frame data over 63999 bytes", long_data},
  };
  fixture::ScratchDir dir;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The expected reason comes from the game's own check and not from a text written here, so
    // info cannot drift away from what the loader says. The assertion after it makes sure that the
    // case really is one the game refuses.
    const std::string why = z20::act_file_problem(c.file);
    ASSERT_NE(why, "");
    dir.write("x.act", c.file);
    const Ran r = actool({"info", "x.act"});
    // The verdict is part of the report, so it goes to normal output, yet the status is 1 and a
    // script can act on it without reading the text.
    EXPECT_EQ(r.status, 1);
    EXPECT_TRUE(contains(r.out, "verdict: REFUSED, the game will not load this file: " + why + "\n")) << r.out;
  }
}

// The text has to carry each byte of the file, also those that mean nothing to the game: a changed
// header byte, a box record no frame owns, bytes after the last block and padding inside a block.
// The file of 25 frames shows that dump and build also work beyond the game's limit of 20.
TEST(Actool, DumpThenBuildGivesTheSameBytes) {
  fixture::ScratchDir dir;
  Bytes odd = punch();
  odd[3] = 0xE9;                       // header byte
  // The box records are 16 bytes each and start after 16 header bytes. Record 7 has no frame here,
  // since punch() has only two.
  odd[16 + 16 * 7] = 5;                // a spare box record
  odd.insert(odd.end(), {1, 2, 3, 4}); // bytes past the last block
  Frame padded = frame(3, 2);
  padded.extra = 9;
  const std::vector<std::pair<std::string, Bytes>> files = {
      {"punch", punch()}, {"odd", odd}, {"padded", fixture::make_act({padded})},
      {"25 frames", fixture::make_act(std::vector<Frame>(25, frame(1, 2)))}};
  for (const auto& [name, bytes] : files) {
    SCOPED_TRACE(name);
    dir.write("in.act", bytes);
    const Ran to_file = actool({"dump", "in.act", "-o", "in.json"});
    ASSERT_EQ(to_file.status, 0) << to_file.err;
    // Without -o the same text goes to normal output, so it is compared with the file just
    // written.
    const Ran to_stdout = actool({"dump", "in.act"});
    EXPECT_EQ(to_stdout.status, 0);
    const Bytes json = t::read_file("in.json");
    EXPECT_EQ(to_stdout.out, std::string(json.begin(), json.end()));
    const Ran built = actool({"build", "in.json", "-o", "out.act"});
    ASSERT_EQ(built.status, 0) << built.err;
    EXPECT_EQ(t::read_file("out.act"), bytes);
  }
}

// Build puts back whatever the text says, so a file over the limits is a warning and status 0, and
// the warning names the output file. Import is stricter: it fails and writes nothing for the same
// kind of fault.
TEST(Actool, BuildWritesWhatTheGameRefusesButSaysSo) {
  fixture::ScratchDir dir;
  dir.write("x.act", fixture::make_act({frame(2, 2, 40)}));
  ASSERT_EQ(actool({"dump", "x.act", "-o", "x.json"}).status, 0);
  const Ran r = actool({"build", "x.json", "-o", "y.act"});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.err, "actool: warning: y.act: the game will not load this file: frame 0: repeat count 40 is more than 30\n");
  EXPECT_EQ(t::read_file("y.act"), t::read_file("x.act"));
}

// Describes an action by hand, with only the fields a modder would set, and checks that the game's
// own check accepts the result. The sprite sizes are not in the text; they come from the pictures,
// as the width of 60 shows.
TEST(Actool, ImportMakesAnActionFromPngFrames) {
  fixture::ScratchDir dir;
  write_arena(dir);
  std::filesystem::create_directory("frames");
  write_frame_png("frames/stand.png", 44, 100, 17, arena_colours());
  write_frame_png("frames/punch.png", 60, 98, 18, arena_colours());
  dir.write("punch.json", [] {
    const std::string s = R"({
  "frames": [
    {"repeat": 3, "moves": [[0, 0]], "box1": [4, 0, 40, 50], "box2": [4, 50, 40, 100],
     "image": "frames/stand.png"},
    {"repeat": 2, "moves": [[4, 0], [2, 0]], "attack": true, "point": [58, 20],
     "box1": [4, 0, 40, 50], "box2": [4, 50, 40, 100], "image": "frames/punch.png"}
  ]
})";
    return Bytes(s.begin(), s.end());
  }());
  const Ran r = actool({"import", "punch.json", "-o", "a1.act", "--palette", "back.pcx"});
  ASSERT_EQ(r.status, 0) << r.err;
  const Bytes file = t::read_file("a1.act");
  EXPECT_EQ(z20::act_file_problem(file), "");
  const t::ActionFile act = t::decode(file);
  ASSERT_EQ(act.frames.size(), 2u);
  EXPECT_EQ(act.frames[1].sprite.width, 60);
  // Import must copy the palette indices as they are. Comparing indices and not colours would
  // catch a sprite whose pixels were renumbered on the way.
  EXPECT_EQ(act.frames[1].sprite.pixels, t::read_png("frames/punch.png").pixels);
  EXPECT_EQ(act.frames[1].moves[1], (t::Move{2, 0}));
  EXPECT_TRUE(t::is_attack(act.frames[1].box));
  EXPECT_EQ(act.frames[1].box.xa, 58);
  EXPECT_EQ(actool({"info", "a1.act"}).status, 0);
}

TEST(Actool, DumpWithImagesThenImportGivesTheSameBytes) {
  fixture::ScratchDir dir;
  write_arena(dir);
  Bytes bytes = punch();
  // The first block starts right after the 464 bytes of header and tables, and its sprite record
  // 61 bytes into the block. The picture cannot hold this byte, so the final comparison passes
  // only if the text carries it.
  bytes[464 + 61 + 2] = 0x7F;  // a carried byte of frame 0's sprite record
  dir.write("a1.act", bytes);
  std::filesystem::create_directory("work");
  const Ran d = actool({"dump", "a1.act", "-o", "work/a1.json", "--images", "work/img", "--palette", "back.pcx"});
  ASSERT_EQ(d.status, 0) << d.err;
  const Bytes text = t::read_file("work/a1.json");
  // The picture is written to work/img but named as img/a1_01.png, that is, relative to the text
  // file and not to the current directory. Import is run from one level above and must resolve the
  // name the same way.
  EXPECT_TRUE(contains(std::string(text.begin(), text.end()), "\"image\": \"img/a1_01.png\"")) << std::string(text.begin(), text.end());
  const t::Image png = t::read_png("work/img/a1_01.png");
  // Colour 4 is 4, 2, 251 in the arena's ramp, so the PNG shows the sprite in the colours given by
  // --palette.
  EXPECT_EQ(png.palette[4], arena_colours()[4]);
  const Ran i = actool({"import", "work/a1.json", "-o", "back.act", "--palette", "back.pcx"});
  ASSERT_EQ(i.status, 0) << i.err;
  EXPECT_EQ(t::read_file("back.act"), bytes);
}

TEST(Actool, ImportErrorsNameThePictureOrTheLine) {
  fixture::ScratchDir dir;
  write_arena(dir);
  t::Colours other = arena_colours();
  // Only entry 18 differs from the arena's palette, and other.png is drawn with that colour, so
  // the message can name one index and both of its values.
  other[18] = {1, 2, 3};
  write_frame_png("good.png", 10, 10, 17, arena_colours());
  write_frame_png("other.png", 10, 10, 18, other);
  // A sprite's sides go up to 255, so 256 is the smallest width that has to be refused.
  write_frame_png("wide.png", 256, 2, 17, arena_colours());
  t::Image rgb;
  rgb.kind = t::Image::Kind::rgb;
  rgb.width = rgb.height = 2;
  rgb.pixels.assign(12, 5);
  t::write_png("rgb.png", rgb);
  // The text has three lines, with the closing brackets on the third. The comma that the bad text
  // case adds after them is therefore reported at d.json:3.
  const auto desc = [](const std::string& image, int repeat = 1) {
    return "{\"frames\": [\n  {\"repeat\": " + std::to_string(repeat) + ", \"image\": \"" + image + "\"}\n]}";
  };
  struct Case {
    const char* name;
    std::string text;
    std::string err;
  };
  const std::vector<Case> cases = {
      {"colour not the arena's", desc("other.png"),
       "actool: other.png: colour 18 is #010203 in the picture but #1209ed in the arena's palette\n"},
      {"RGB picture", desc("rgb.png"),
       "actool: rgb.png: an RGB picture; a frame must be a paletted PNG in the arena's palette (colour 0 transparent)\n"},
      {"too wide", desc("wide.png"), "actool: wide.png: 256x2, larger than a sprite's 255x255\n"},
      {"missing", desc("gone.png"), "actool: gone.png: cannot be read: No such file or directory\n"},
      {"bad text", desc("good.png") + ",", "actool: d.json:3: unexpected ',' after the end of the document\n"},
      {"beyond the limits", desc("good.png", 31),
       "actool: d.json: the game would refuse the action: frame 0: repeat count 31 is more than 30\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    dir.write("d.json", Bytes(c.text.begin(), c.text.end()));
    const Ran r = actool({"import", "d.json", "-o", "new.act", "--palette", "back.pcx"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, c.err);
    // Nothing removes new.act between the cases, so a file left by one failed import would also
    // make the later cases fail.
    EXPECT_FALSE(std::filesystem::exists("new.act"));
  }
}

TEST(Actool, SheetDrawsBoxesAndPointWhereTheFrameHasThem) {
  fixture::ScratchDir dir;
  dir.write("a1.act", punch());
  // At scale 1 one sheet pixel is one unit of the frame, so the offsets below can be used as they
  // are. The second sheet has no --scale and must come out twice as large, which fixes the default
  // at 2.
  ASSERT_EQ(actool({"sheet", "a1.act", "-o", "s1.png", "--scale", "1"}).status, 0);
  ASSERT_EQ(actool({"sheet", "a1.act", "-o", "s2.png"}).status, 0);
  const t::Image one = t::read_png("s1.png"), two = t::read_png("s2.png");
  ASSERT_EQ(one.kind, t::Image::Kind::rgb);
  EXPECT_EQ(two.width, 2 * one.width);
  EXPECT_EQ(two.height, 2 * one.height);
  const auto at = [&](int x, int y) {
    // An RGB picture has three bytes a pixel, row after row, so the pixel number is multiplied by
    // 3. Coordinates are not checked against the picture's size.
    const std::size_t i = (static_cast<std::size_t>(y) * static_cast<std::size_t>(one.width) + static_cast<std::size_t>(x)) * 3;
    return t::Rgb{one.pixels[i], one.pixels[i + 1], one.pixels[i + 2]};
  };
  // Each frame's position is marked in white; the drawing is relative to it.
  std::vector<std::pair<int, int>> origins;
  // A pixel counts as an origin if it and its left and upper neighbours are white, and that must
  // hold once for each mark. The loops start at 1 because they look back by one. Rows are scanned
  // from the top and each from the left, so frame 0 has to be drawn above frame 1 or left of it in
  // the same row.
  for (int y = 1; y < one.height; ++y)
    for (int x = 1; x < one.width; ++x)
      if (at(x, y) == t::sheet_origin_colour && at(x - 1, y) == t::sheet_origin_colour &&
          at(x, y - 1) == t::sheet_origin_colour)
        origins.emplace_back(x, y);
  ASSERT_EQ(origins.size(), 2u);
  const auto [x0, y0] = origins[0];
  const auto [x1, y1] = origins[1];
  EXPECT_EQ(at(x0 - 6, y0 + 10), t::sheet_box1_colour);   // left edge of box 1 at -6
  // Box edges are inclusive: box 2 of frame 0 runs from y 20 to 40, and row 40 itself carries the
  // line.
  EXPECT_EQ(at(x0 + 10, y0 + 40), t::sheet_box2_colour);  // bottom edge of box 2 at 40
  // The sprite is 4 wide, so x 2, y 1 is pixel 1 * 4 + 2 = 6, whose colour is 6 % 5 = 1. No
  // --palette was given, hence the fallback colours.
  EXPECT_EQ(at(x0 + 2, y0 + 1), t::fallback_colours()[1]);  // sprite pixel 6 of frame 0: colour 1
  EXPECT_NE(at(x0 + 30, y0 + 10), t::sheet_point_colour); // frame 0 does not attack
  EXPECT_EQ(at(x1 + 30, y1 + 10), t::sheet_point_colour); // frame 1's attack point
  // The mark of the attack point reaches at least two pixels to the right of the point, so it is
  // more than a single dot.
  EXPECT_EQ(at(x1 + 32, y1 + 10), t::sheet_point_colour);
}

// Mirroring sends column x to width - 1 - x for pixels, boxes and attack point, and negates dx
// while dy stays. For the 10 wide frame the point 8 becomes 1.
TEST(Actool, MirrorMakesTheOtherFacing) {
  fixture::ScratchDir dir;
  Frame f = frame(10, 2, 2);
  f.pixels = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20};
  f.pairs = {{3, -1}, {-2, 0}};
  // 254 is -2 as a signed edge, so box 1 spans -2..5 and mirrors to 4..11: the edges trade places
  // to keep the left one first. The values 1, 2, 3, 4 after it belong to neither checked box and
  // must come through as they are.
  f.box = z20::Atack{1, 7, 8, 4, 254, 0, 5, 10, 1, 2, 3, 4, 0, 0, 0, 0};
  dir.write("a1.act", fixture::make_act({frame(3, 3), f}));
  const Ran r = actool({"mirror", "a1.act", "-o", "b1.act"});
  ASSERT_EQ(r.status, 0) << r.err;
  const t::ActionFile b = t::decode(t::read_file("b1.act"));
  const t::Frame& m = b.frames[1];
  EXPECT_EQ(m.sprite.pixels, (Bytes{10, 9, 8, 7, 6, 5, 4, 3, 2, 1, 20, 19, 18, 17, 16, 15, 14, 13, 12, 11}));
  EXPECT_EQ(m.moves[0], (t::Move{-3, -1}));
  EXPECT_EQ(m.moves[1], (t::Move{2, 0}));
  EXPECT_EQ(m.box.xa, 1);
  EXPECT_EQ(m.box.ya, 4);
  EXPECT_EQ(t::box_edges(m.box, 1), (t::Edges{4, 0, 11, 10}));
  EXPECT_EQ(t::box_edges(m.box, 2), (t::Edges{}));  // an empty box stays empty
  EXPECT_EQ(m.box.dfns, 7);                         // what the game does not read is kept
  EXPECT_EQ(m.box.x4, 3);
  // Mirrored twice is the file itself.
  ASSERT_EQ(actool({"mirror", "b1.act", "-o", "a1_again.act"}).status, 0);
  EXPECT_EQ(t::read_file("a1_again.act"), t::read_file("a1.act"));

  // On a common canvas frames of different widths keep one axis.
  Frame narrow = frame(2, 1);
  narrow.pixels = {1, 2};
  narrow.box = z20::Atack{0, 0, 0, 0, 0, 0, 1, 1, 0, 0, 0, 0, 0, 0, 0, 0};
  dir.write("w.act", fixture::make_act({narrow, f}));
  // With a canvas of 12 each frame turns about the same axis, x to 11 - x, whatever its own width.
  // The 2 wide sprite is filled up to 12 with colour 0 and its pixels 1, 2 end as 2, 1 at the
  // right edge; the other frame's point 8 becomes 3.
  ASSERT_EQ(actool({"mirror", "w.act", "-o", "wb.act", "--width", "12"}).status, 0);
  const t::ActionFile wb = t::decode(t::read_file("wb.act"));
  EXPECT_EQ(wb.frames[0].sprite.width, 12);
  EXPECT_EQ(wb.frames[0].sprite.pixels, (Bytes{0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 2, 1}));
  EXPECT_EQ(t::box_edges(wb.frames[0].box, 1), (t::Edges{10, 0, 11, 1}));
  EXPECT_EQ(wb.frames[1].box.xa, 3);
  EXPECT_EQ(actool({"mirror", "w.act", "-o", "x.act", "--width", "9"}).err,
            "actool: w.act: frame 1: the sprite is 10 wide, wider than the canvas of 9\n");

  Frame far = frame(4, 4);
  // On a 4 wide sprite the point 30 becomes 3 - 30 = -27. The attack point is an unsigned byte,
  // unlike the box edges, so no value can stand for it and the command has to fail.
  far.box = z20::Atack{1, 0, 30, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
  dir.write("far.act", fixture::make_act({far}));
  const Ran refused = actool({"mirror", "far.act", "-o", "x.act"});
  EXPECT_EQ(refused.status, 1);
  EXPECT_EQ(refused.err, "actool: far.act: frame 0: attack point x 30 mirrors to -27, outside 0..255\n");
  // The --width 9 call above was also to write x.act, so this covers both failures.
  EXPECT_FALSE(std::filesystem::exists("x.act"));
}

// A punch whose arm reaches out to the right: frames 40, `reach` and 40 wide,
// the body (box 1 at x 2..30, box 2 at 5..35) in the same place in each.
Bytes reaching_punch(std::uint8_t reach = 60, std::int8_t into_reach = 5, std::int8_t out_of_reach = -4) {
  const z20::Atack body{0, 0, 0, 0, 2, 0, 30, 50, 0, 0, 0, 0, 5, 50, 35, 100};
  Frame stand = frame(40, 2, 2), punch = frame(reach, 2, 2), back = frame(40, 2);
  // The first pair of each frame is the step into it, and --by-steps corrects that pair for a
  // change of width. Both parameters land in such pairs, which lets a test push one of the two
  // corrections out of range.
  stand.pairs = {{3, 0}, {1, -1}};
  punch.pairs = {{into_reach, 0}, {-2, 1}};
  back.pairs = {{out_of_reach, 0}};
  stand.box = punch.box = back.box = body;
  punch.box.atck = 1;
  punch.box.xa = static_cast<std::uint8_t>(reach - 2);  // the fist, 2 in from the right
  punch.box.ya = 20;
  return fixture::make_act({stand, punch, back});
}

// Without a common canvas each frame turns about its own middle, so the body would jump when the
// width changes. With --by-steps the first step of a frame is negated and then lowered by its
// width minus that of the frame before: -5 - 20 = -25 going in, 4 + 20 = 24 coming out.
TEST(Actool, MirrorByStepsKeepsEachFramesWidthAndTheBodyStill) {
  fixture::ScratchDir dir;
  dir.write("a1.act", reaching_punch());
  const Ran r = actool({"mirror", "a1.act", "-o", "b1.act", "--by-steps"});
  ASSERT_EQ(r.status, 0) << r.err;
  const t::ActionFile a = t::decode(t::read_file("a1.act")), b = t::decode(t::read_file("b1.act"));
  ASSERT_EQ(b.frames.size(), 3u);
  // The b-file's body stands at x 9..37 of a 40-wide frame and 29..57 of the
  // 60-wide one: the step into the wide frame goes 20 further left, the step
  // out of it 20 less far, and the body moves just as the a-file's does.
  struct Step {
    std::size_t frame, pair;
    t::Move move;
  };
  const std::vector<Step> steps = {
      {0, 0, {-3, 0}}, {0, 1, {-1, -1}},  // frame 0: only negated
      {1, 0, {-25, 0}}, {1, 1, {2, 1}},   // 60 after 40: -5, and 20 more to the left
      {2, 0, {24, 0}},  {2, 1, {0, 0}},   // 40 after 60: 4, and 20 more to the right
  };
  for (const Step& s : steps) EXPECT_EQ(b.frames[s.frame].moves[s.pair], s.move) << s.frame << "/" << s.pair;
  const std::vector<t::Edges> body = {{9, 0, 37, 50}, {29, 0, 57, 50}, {9, 0, 37, 50}};
  for (std::size_t f = 0; f < 3; ++f) {
    const t::Sprite &was = a.frames[f].sprite, &is = b.frames[f].sprite;
    ASSERT_EQ(is.width, was.width);
    const std::size_t w = is.width;
    // p % w is the column and p - p % w the start of the row, so each pixel is compared with the
    // one at column w - 1 - p % w of the same row. In a 40 wide frame pixel 41 is matched with
    // pixel 78.
    for (std::size_t p = 0; p < is.pixels.size(); ++p)
      ASSERT_EQ(is.pixels[p], was.pixels[p - p % w + w - 1 - p % w]) << "frame " << f << " pixel " << p;
    EXPECT_EQ(t::box_edges(b.frames[f].box, 1), body[f]) << "frame " << f;
  }
  EXPECT_EQ(t::box_edges(b.frames[2].box, 2), (t::Edges{4, 50, 34, 100}));
  EXPECT_EQ(b.frames[1].box.xa, 1);
  EXPECT_EQ(b.frames[1].box.ya, 20);

  // The correction undoes itself, as the widths are the same in both files: -25 becomes 25 - 20 =
  // 5 again.
  ASSERT_EQ(actool({"mirror", "b1.act", "-o", "a1_again.act", "--by-steps"}).status, 0);
  EXPECT_EQ(t::read_file("a1_again.act"), t::read_file("a1.act"));

  // Frames of one width: the plain mirror.
  dir.write("even.act", reaching_punch(40));
  // With equal widths there is nothing to make up for, so the option may not change a single byte.
  ASSERT_EQ(actool({"mirror", "even.act", "-o", "plain.act"}).status, 0);
  ASSERT_EQ(actool({"mirror", "even.act", "-o", "steps.act", "--by-steps"}).status, 0);
  EXPECT_EQ(t::read_file("steps.act"), t::read_file("plain.act"));

  // A first step must stay a signed byte once the width is made up for.
  struct Case {
    // The limit applies to the corrected step, not to the negated one: -128 gives 128 - 20 = 108
    // and passes, 110 gives -110 - 20 = -130 and fails, and -110 on the way out gives 110 + 20 =
    // 130 and fails.
    std::int8_t into_reach, out_of_reach;
    std::string err;  // empty: mirrored, the first step into the reach becoming `step`
    std::int8_t step = 0;
  };
  const std::vector<Case> cases = {
      {-128, -4, "", 108},  // 128 has no byte, 128 - 20 has
      {110, -4, "actool: x.act: frame 1: dx 110 of the first step mirrors to -130 (the sprite is 20 wider than "
                "frame 0's), outside -128..127\n"},
      {5, -110, "actool: x.act: frame 2: dx -110 of the first step mirrors to 130 (the sprite is 20 narrower than "
                "frame 1's), outside -128..127\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.err);
    // The case that succeeds leaves y.act behind. Without this the check below, that a refused
    // mirror writes nothing, would find the old file.
    std::filesystem::remove("y.act");
    dir.write("x.act", reaching_punch(60, c.into_reach, c.out_of_reach));
    const Ran m = actool({"mirror", "x.act", "-o", "y.act", "--by-steps"});
    EXPECT_EQ(m.status, c.err.empty() ? 0 : 1);
    EXPECT_EQ(m.err, c.err);
    ASSERT_EQ(std::filesystem::exists("y.act"), c.err.empty());
    if (c.err.empty()) {
      EXPECT_EQ(t::decode(t::read_file("y.act")).frames[1].moves[0], (t::Move{c.step, 0}));
    }
  }
}

TEST(Actool, CommandLineAndFileErrors) {
  fixture::ScratchDir dir;
  dir.write("short.act", Bytes(10, 0));
  dir.write("a1.act", punch());
  struct Case {
    std::vector<std::string> args;
    int status;
    std::string err;
  };
  // Status 2 comes with the hint to --help, status 1 with the file's name and no hint. Some of the
  // wrong command lines name files that do not exist, such as a.json, and still end in 2, so the
  // arguments are judged before a file is opened.
  const std::vector<Case> cases = {
      {{}, 2, "actool: missing command\nTry 'actool --help'.\n"},
      {{"show", "a1.act"}, 2, "actool: unknown command show\nTry 'actool --help'.\n"},
      {{"info"}, 2, "actool: missing the action file\nTry 'actool --help'.\n"},
      {{"info", "a1.act", "b.act"}, 2, "actool: unexpected argument b.act\nTry 'actool --help'.\n"},
      {{"build", "a.json"}, 2, "actool: missing -o FILE\nTry 'actool --help'.\n"},
      {{"build", "a.json", "-o"}, 2, "actool: -o needs a value\nTry 'actool --help'.\n"},
      {{"build", "a.json", "--palette", "p.pcx", "-o", "x"}, 2, "actool: unknown option --palette\nTry 'actool --help'.\n"},
      {{"sheet", "a1.act", "-o", "s.png", "--scale", "9"}, 2, "actool: --scale takes 1 to 8\nTry 'actool --help'.\n"},
      {{"dump", "a1.act", "--palette", "p.pcx"}, 2, "actool: --palette goes with --images\nTry 'actool --help'.\n"},
      {{"mirror", "a1.act", "-o", "b.act", "--width", "64", "--by-steps"}, 2,
       "actool: --width and --by-steps do not go together\nTry 'actool --help'.\n"},
      {{"mirror", "a1.act", "-o", "b.act", "--by-steps=yes"}, 2,
       "actool: --by-steps takes no value\nTry 'actool --help'.\n"},
      {{"mirror", "a1.act", "--by-steps", "-o", "b.act", "--by-steps"}, 2,
       "actool: --by-steps given twice\nTry 'actool --help'.\n"},
      {{"dump", "a1.act", "--by-steps"}, 2, "actool: unknown option --by-steps\nTry 'actool --help'.\n"},
      {{"info", "none.act"}, 1, "actool: none.act: cannot be read: No such file or directory\n"},
      {{"info", "short.act"}, 1, "actool: short.act: file of 10 bytes is shorter than the 464 bytes of header and tables\n"},
      {{"build", "none.json", "-o", "x.act"}, 1, "actool: none.json: cannot be read: No such file or directory\n"},
      {{"sheet", "a1.act", "-o", "s.png", "--palette", "none.pcx"}, 1,
       "actool: none.pcx: cannot be read: No such file or directory\n"},
      {{"dump", "a1.act", "-o", "no/such/dir/a.json"}, 1,
       "actool: no/such/dir/a.json: cannot be written: No such file or directory\n"},
  };
  for (const Case& c : cases) {
    const Ran r = actool(c.args);
    EXPECT_EQ(r.status, c.status) << c.err;
    EXPECT_EQ(r.err, c.err);
  }
  // Help is normal output with status 0, and asking after a command gives the import line just as
  // asking without one does.
  for (const std::vector<std::string>& help : {std::vector<std::string>{"--help"}, {"import", "--help"}}) {
    const Ran r = actool(help);
    EXPECT_EQ(r.status, 0);
    EXPECT_TRUE(contains(r.out, "actool import TEXT -o FILE [--palette PCX]"));
  }
}

}  // namespace
