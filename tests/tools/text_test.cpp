// The text form: what a modder writes by hand, and the errors that point at
// the file and line where it is wrong.
#include <gtest/gtest.h>

#include "tests/support/fixtures.h"
#include "tools/action.h"
#include "tools/action_text.h"

namespace {

namespace t = z20::tools;

// Returns the message of the ToolError that parsing raises, or a fixed text when parsing succeeds,
// so a case that wrongly parses shows up as a plain mismatch. Other exception types pass through.
// The name given here is the prefix that the expected messages start with.
std::string error_of(const std::string& text) {
  try {
    t::from_text(text, "walk.json");
  } catch (const t::ToolError& e) {
    return e.what();
  }
  return "(no error)";
}

// A minimal frame, with `extra` members put in front of it.
std::string doc(const std::string& extra) {
  return "{\n"
         "  \"frames\": [\n"
         "    {\n" +
         extra +
         "      \"repeat\": 2,\n"
         "      \"width\": 2, \"height\": 1,\n"
         "      \"pixels\": [\"..0a\"]\n"
         "    }\n"
         "  ]\n"
         "}\n";
}

TEST(TextForm, AHandWrittenActionBuilds) {
  const std::string text = R"({
  "frames": [
    {
      "repeat": 3,
      "moves": [[2, 0], [3, -1]],
      "attack": true,
      "point": [52, 20],
      "box1": [4, -6, 40, 50],
      "box2": [4, 50, 40, 100],
      "width": 3, "height": 2,
      "pixels": ["..1a1b",
                 "0a 00 FF"]
    }
  ]
})";
  const t::ActionFile act = t::from_text(text, "punch.json");
  ASSERT_EQ(act.frames.size(), 1u);
  const t::Frame& f = act.frames[0];
  // The text has no "header", so the default one is filled in.
  EXPECT_EQ(act.header, t::default_header());
  EXPECT_EQ(f.repeat, 3);
  EXPECT_EQ(f.moves[1], (t::Move{3, -1}));
  // Only two moves are written; the slots after them read as zero.
  EXPECT_EQ(f.moves[2], (t::Move{0, 0}));
  EXPECT_EQ(f.box.atck, 1);
  EXPECT_EQ(f.box.xa, 52);
  // The edge -6 is stored as an unsigned byte: 256 - 6 = 250, or FAh.
  EXPECT_EQ(f.box.y1, 0xFA);
  EXPECT_EQ(t::box_edges(f.box, 2), (t::Edges{4, 50, 40, 100}));
  // Rows follow one another, 3 x 2 = 6 bytes. ".." gives 0, the spaces in the second row are
  // skipped, and hex digits may be in either case.
  EXPECT_EQ(f.sprite.pixels, (t::Bytes{0, 0x1a, 0x1b, 0x0a, 0, 0xff}));
  EXPECT_EQ(z20::act_file_problem(t::encode(act)), "");
  // The same text as an editor may save it: a byte-order mark, CRLF line ends.
  std::string saved = "\xEF\xBB\xBF";
  for (const char c : text) saved += c == '\n' ? std::string("\r\n") : std::string(1, c);
  EXPECT_TRUE(t::from_text(saved, "punch.json") == act);
}

TEST(TextForm, ErrorsNameTheFileAndLine) {
  struct Case {
    const char* name;
    std::string text;
    std::string error;
  };
  const std::vector<Case> cases = {
      {"not JSON", "{\n  \"frames\": [\n    {,\n", "walk.json:3: expected a key in quotes, found ','"},
      {"unclosed", doc("").substr(0, 40), "walk.json:4: expected a key in quotes, found end of file"},
      {"trailing comma", "{\"frames\": [],\n}", "walk.json:2: expected a key in quotes, found '}'"},
      {"fraction", doc("      \"attack\": 1.5,\n"), "walk.json:4: only whole numbers are used here"},
      {"unknown key", doc("      \"repaet\": 2,\n"), "walk.json:4: unknown key \"repaet\""},
      {"twice", doc("      \"repeat\": 1,\n"), "walk.json:5: key \"repeat\" appears twice in one object"},
      {"box edge out of range", doc("      \"box1\": [0, 0, 200, 10],\n"),
       "walk.json:4: \"box1\" values must be -128..127, not 200"},
      {"point negative", doc("      \"point\": [-1, 0],\n"), "walk.json:4: \"point\" values must be 0..255, not -1"},
      {"point short", doc("      \"point\": [3],\n"), "walk.json:4: \"point\" must be an array of 2 numbers"},
      {"too many moves",
       doc("      \"moves\": [" + [] {
         std::string s;
         // 31 pairs, one more than a frame holds; the comma leads each pair but the first.
         for (int k = 0; k < 31; ++k) s += k ? ", [0, 0]" : "[0, 0]";
         return s;
       }() + "],\n"),
       "walk.json:4: 31 moves, but a frame holds 30"},
      {"move out of range", doc("      \"moves\": [[0, 0],\n [300, 0]],\n"),
       "walk.json:5: a move [dx, dy] values must be -128..127, not 300"},
      {"no frames", "{\n  \"frames\": []\n}", "walk.json:2: an action needs at least one frame"},
      {"no repeat", "{\"frames\": [\n{\"width\": 1, \"height\": 1, \"pixels\": [\"01\"]}]}",
       "walk.json:2: frame 0 has no \"repeat\""},
      {"row too short", "{\"frames\": [{\"repeat\": 1, \"width\": 2, \"height\": 2,\n \"pixels\": [\"0101\",\n \"01\"]}]}",
       "walk.json:3: a row of pixels has 1 pixels (2 characters), but \"width\" is 2"},
      {"rows missing", "{\"frames\": [{\"repeat\": 1, \"width\": 2, \"height\": 2,\n \"pixels\": [\"0101\"]}]}",
       "walk.json:2: \"pixels\" has 1 rows, but \"height\" is 2"},
      {"bad pixel", "{\"frames\": [{\"repeat\": 1, \"width\": 2, \"height\": 1,\n\n \"pixels\": [\"01g1\"]}]}",
       "walk.json:3: pixel 1 is \"g1\": two hex digits or \"..\" for transparent"},
      {"header length", "{\"header\": \"short\",\n \"frames\": []}", "walk.json:1: \"header\" must be 16 characters, not 5"},
      {"image and pixels", doc("      \"image\": \"a.png\",\n"),
       "walk.json:6: frame 0 names an \"image\": \"width\" does not go with it"},
      {"raw and repeat", doc("      \"raw\": \"00\",\n"),
       "walk.json:5: frame 0 is a raw block: \"repeat\" does not go with \"raw\""},
      {"odd hex", doc("      \"padding\": \"abc\",\n"), "walk.json:4: \"padding\": odd number of hex digits"},
      {"string across lines", "{\"header\": \"ab\ncd\"}", "walk.json:1: string not closed on its line"},
  };
  // EXPECT lets the remaining cases run after a failure, and the name tells which one failed.
  for (const Case& c : cases) EXPECT_EQ(error_of(c.text), c.error) << c.name;
}

TEST(TextForm, BoxFieldsOfFramesPastTwentyAreRefused) {
  std::string frames;
  for (int k = 0; k < 21; ++k)
    frames += std::string(k ? ",\n" : "") + "{\"repeat\": 1, \"width\": 0, \"height\": 0, \"pixels\": []" +
              (k == 20 ? ", \"attack\": true" : "") + "}";
  EXPECT_EQ(error_of("{\"frames\": [\n" + frames + "]}"),
            "walk.json:22: frame 20 has no box record (the box table holds frames 0..19): remove \"attack\"");
}

TEST(TextForm, HeaderKeepsEveryByte) {
  t::ActionFile act = t::decode(fixture::simple_act());
  // The largest value is 15 * 17 = 255, so each fits a byte, and the upper eight lie beyond ASCII.
  for (std::size_t k = 0; k < 16; ++k) act.header[k] = static_cast<std::uint8_t>(k * 17);  // 00h, 11h, ... FFh
  // The quote and the backslash need escaping in JSON. Placed right after the zero byte, they let
  // one search below check three escapes in a row.
  act.header[1] = '"';
  act.header[2] = '\\';
  const std::string text = t::to_text(act);
  EXPECT_NE(text.find("\"\\u0000\\\"\\\\"), std::string::npos) << text;
  EXPECT_EQ(t::from_text(text, "h.json").header, act.header);
}

}  // namespace
