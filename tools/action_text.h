// The text form of an action file: JSON that a modder can read and edit, and
// that turns back into the same bytes.
//
//   {
//     "header": "z20 action file\u0000",     16 bytes, as characters 0..255
//     "frames": [
//       {
//         "repeat": 2,                       ticks the frame is shown
//         "moves": [[2, 0], [3, -1]],        (dx, dy) of tick 1, 2, ...; up to 30, the rest 0
//         "attack": true,                    the attack flag (true is 1; any number 0..255)
//         "point": [52, 20],                 attack point, 0..255 right of and below the position
//         "box1": [4, 0, 40, 50],            body box: left, top, right, bottom, -128..127
//         "box2": [4, 50, 40, 100],          second body box
//         "width": 4, "height": 2,           the sprite, and its rows as two hex digits a pixel,
//         "pixels": ["....1a1a",             ".." (or "00") transparent
//                    "1a1a1a1a"]
//       }
//     ]
//   }
//
// Instead of width, height and pixels a frame may name a PNG: "image":
// "punch0.png" (relative to the text file's folder; 8-bit paletted, colour 0
// transparent). What the game never reads is written only when it is not
// zero: per frame "dfns" and "box3" (the record's unread fields), "carried"
// (sprite bytes 2..9, 16 hex digits), "padding" (bytes after the sprite),
// "raw" (a block that does not hold its own sprite, in hex, in place of
// repeat, moves and sprite); at the top "spare_boxes" (records after the last
// frame's, 32 hex digits each), "spare_sizes" (size words after the last
// frame's), "last_frame" (word 63 when it does not name the last frame) and
// "trailing" (bytes after the last block). Long hex runs may be split into an
// array of strings. Unknown keys are errors.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "tools/action.h"
#include "tools/pcx_file.h"

namespace z20::tools {

// Where dump puts the frames as PNG pictures instead of inline pixels.
struct FrameImages {
  std::filesystem::path dir;       // folder the pictures go into (made when missing)
  std::string stem = "frame";      // names: stem00.png, stem01.png, ...
  std::filesystem::path text_dir;  // folder of the text file, for the paths written in it
  Colours colours{};               // the pictures' palette (the arena's)
};

// The text form; with `images`, every frame with a sprite of at least one
// pixel is written as a picture and named in the text.
std::string to_text(const ActionFile& act, const std::optional<FrameImages>& images = std::nullopt);

// How from_text treats frames that name pictures.
struct TextInput {
  std::filesystem::path base_dir;  // pictures are found relative to this folder
  std::optional<Colours> colours;  // when set, the colours a picture uses must be these
};

// Reads the text form. `file` names the text in errors ("file:line: ...");
// errors about a picture name the picture's file.
ActionFile from_text(std::string_view text, const std::string& file, const TextInput& input = {});

}  // namespace z20::tools
