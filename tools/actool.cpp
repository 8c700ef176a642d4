// actool: info, dump, build, import, mirror, sheet and frames.
#include <algorithm>
#include <cstdio>

#include "tools/action.h"
#include "tools/action_text.h"
#include "tools/args.h"
#include "tools/commands.h"
#include "tools/frames.h"
#include "tools/image.h"
#include "tools/pcx_file.h"
#include "tools/sheet.h"

namespace z20::tools {

namespace {

// Runs the actool commands, which report on action files, convert them to and from text, mirror
// them or draw them, and print frame data for a set. actool_main() checks the command name, parses
// the options that command accepts and passes them to one function. Those that handle a single
// action share a path: read the input, turn it into an ActionFile, then report or write the
// result. Errors in a file travel as ToolError with its path put in front, and errors in the
// command line as UsageError.
const char* const usage_text =
    "usage: actool COMMAND ...\n"
    "\n"
    "  actool info FILE                 frames, block sizes, repeat counts, movement, attack frames,\n"
    "                                   and whether the game loads the file (status 1 when it does not)\n"
    "  actool dump FILE [-o TEXT] [--images DIR [--palette PCX]]\n"
    "                                   the file as text (JSON); with --images the sprites go into\n"
    "                                   DIR as paletted PNGs and the text names them\n"
    "  actool build TEXT -o FILE        the action file of a text; dump then build gives the same bytes\n"
    "  actool import TEXT -o FILE [--palette PCX]\n"
    "                                   a new action from a text whose frames name PNG pictures;\n"
    "                                   with --palette every picture must use the arena's colours,\n"
    "                                   and a file the game would refuse is not written\n"
    "  actool mirror FILE -o FILE [--width W | --by-steps]\n"
    "                                   the action for the other facing (an a-file's b-file): sprites\n"
    "                                   flipped, dx negated, boxes and attack point reflected; with\n"
    "                                   --width every sprite is first widened to W on its right, so\n"
    "                                   that frames of different widths share one axis; with\n"
    "                                   --by-steps frames keep their widths and the first step of\n"
    "                                   each frame makes up for the change of width\n"
    "  actool sheet FILE -o PNG [--palette PCX] [--scale N]\n"
    "                                   every frame on one picture with its body boxes (green, blue)\n"
    "                                   and attack point (red), enlarged N times (default 2)\n"
    "  actool frames DIR [--json]       frame data of the set in DIR: each action's passes, startup,\n"
    "                                   active and recovery in the game's own timing, with their spread,\n"
    "                                   movement, the chain window and the reach, for both facings;\n"
    "                                   --json: one object a line\n"
    "\n"
    "Status: 0 done, 1 a file is wrong or cannot be read or written, 2 a wrong command line.\n"
    "The README's section \"Making your own fighter\" tells the format and the text form.\n";

// Zero gets no sign, and a negative number brings its own.
std::string plus(int v) { return (v > 0 ? "+" : "") + std::to_string(v); }

// Text already as wide as the column is returned whole, so a long value pushes the rest of its
// line to the right rather than losing digits.
std::string pad(std::string s, std::size_t width, bool right = true) {
  if (s.size() >= width) return s;
  return right ? std::string(width - s.size(), ' ') + s : s + std::string(width - s.size(), ' ');
}

std::string edges_cell(const Edges& e) {
  char buf[48];
  // Four ints of up to 11 characters, three spaces and the closing zero come to 48 bytes, so the
  // buffer holds even values far beyond a box edge.
  std::snprintf(buf, sizeof buf, "%4d %4d %4d %4d", e.left, e.top, e.right, e.bottom);
  return buf;
}

std::string printable_header(const ActionFile& act) {
  std::string s;
  // Bytes outside printable ASCII become dots, so a strange header cannot upset the terminal.
  for (const std::uint8_t b : act.header) s += (b >= 0x20 && b < 0x7F) ? static_cast<char>(b) : '.';
  return s;
}

Colours colours_from(const Arguments& a) {
  if (const auto p = a.option("--palette")) return read_pcx_colours(*p);
  return fallback_colours();
}

// decode() knows nothing of file names, so its error text gets the path here.
ActionFile decode_named(const Bytes& bytes, const std::string& path) {
  try {
    return decode(bytes);
  } catch (const ToolError& e) {
    throw ToolError(path + ": " + e.what());
  }
}

// The path is only for the error text: build() passes the text it read, while mirror() passes the
// file it is about to write.
Bytes encode_named(const ActionFile& act, const std::string& path) {
  try {
    return encode(act);
  } catch (const ToolError& e) {
    throw ToolError(path + ": " + e.what());
  }
}

std::string read_text(const std::string& path) {
  const Bytes b = read_file(path);
  return std::string(b.begin(), b.end());
}

int info(const Arguments& a, std::ostream& out) {
  want_positional(a, 1, "the action file");
  const std::string path = a.positional[0];
  const Bytes bytes = read_file(path);
  const ActionFile act = decode_named(bytes, path);

  // decode_named() has already refused files under 464 bytes, so this subtraction cannot wrap. The
  // result also includes bytes after the last block.
  std::size_t data = bytes.size() - frame_data_offset, largest = 0;
  int ticks = 0, highest_repeat = 0;
  Motion total;
  std::vector<std::size_t> attacks;
  out << path << ": " << act.frames.size() << " frame" << (act.frames.size() == 1 ? "" : "s") << ", " << bytes.size()
      << " bytes (frame data " << data << ")\n\n";
  out << "frame  block  repeat  sprite   dx   dy  attack  point      box 1 (l t r b)      box 2 (l t r b)\n";
  for (std::size_t f = 0; f < act.frames.size(); ++f) {
    const Frame& fr = act.frames[f];
    const std::size_t length = block_length(fr);
    largest = std::max(largest, length);
    const Motion m = frame_motion(fr);
    total.dx += m.dx;
    total.dy += m.dy;
    std::string line = pad(std::to_string(f), 5) + pad(std::to_string(length), 7);
    if (fr.raw) {
      // The first byte of a raw block is its repeat count. An empty block has none: it shows as a
      // dash but still adds one tick, as a repeat of 0 does.
      const int repeat = fr.raw->empty() ? 0 : (*fr.raw)[0];
      highest_repeat = std::max(highest_repeat, repeat);
      ticks += std::max(repeat, 1);
      line += pad(fr.raw->empty() ? "-" : std::to_string(repeat), 8) + pad("(raw)", 8);
    } else {
      highest_repeat = std::max<int>(highest_repeat, fr.repeat);
      ticks += std::max<int>(fr.repeat, 1);
      line += pad(std::to_string(fr.repeat), 8) +
              pad(std::to_string(fr.sprite.width) + "x" + std::to_string(fr.sprite.height), 8);
    }
    line += pad(plus(m.dx), 5) + pad(plus(m.dy), 5);
    // The box table ends at record 19, so later frames get a note in place of the attack and box
    // columns.
    if (f < box_records) {
      const Atack& b = fr.box;
      if (is_attack(b)) attacks.push_back(f);
      // A flag of 1 prints as yes and 0 as a dash; another value, say 3, prints as 3? because
      // is_attack() accepts 1 alone.
      line += pad(is_attack(b) ? "yes" : b.atck ? std::to_string(b.atck) + "?" : "-", 8);
      line += pad(is_attack(b) ? std::to_string(b.xa) + "," + std::to_string(b.ya) : "", 8) + "  ";
      line += "  " + edges_cell(box_edges(b, 1)) + "  " + edges_cell(box_edges(b, 2));
    } else {
      line += "  (no box record)";
    }
    out << line << "\n";
  }
  out << "\nticks " << ticks << ", movement over the action dx " << plus(total.dx) << " dy " << plus(total.dy) << "\n";
  out << "attack frames:";
  if (attacks.empty()) out << " none";
  for (const std::size_t f : attacks) out << " " << f;
  out << "\n";
  out << "limits: frames " << act.frames.size() << " of " << max_frames << ", frame data " << data << " of "
      << max_frame_data_bytes << " bytes, largest block " << largest << " of " << max_block_bytes
      << " bytes, highest repeat " << highest_repeat << " of " << max_repeat << "\n";

  // Gathers what the table above does not show, so that a file with unusual contents can be told
  // from a plain one.
  std::vector<std::string> unread;
  if (act.header != default_header()) unread.push_back("header \"" + printable_header(act) + "\"");
  if (!act.spare_boxes.empty()) unread.push_back(std::to_string(act.spare_boxes.size()) + " spare box records");
  if (!act.spare_sizes.empty()) unread.push_back(std::to_string(act.spare_sizes.size()) + " spare size words");
  // The word holds an index, so 9 is reported as 10 frames. It is set only when it disagrees with
  // the number of blocks read.
  if (act.last_frame) unread.push_back("size word 63 announces " + std::to_string(*act.last_frame + 1u) + " frames");
  if (!act.trailing.empty()) unread.push_back(std::to_string(act.trailing.size()) + " bytes after the last block");
  if (!unread.empty()) {
    out << "also in the file:";
    for (std::size_t k = 0; k < unread.size(); ++k) out << (k ? "; " : " ") << unread[k];
    out << "\n";
  }

  // The verdict is based on the file's own bytes, not on the model, and an empty answer means
  // there is no objection. It also decides the exit status, so scripts can use info as a test.
  const std::string why = act_file_problem(bytes);
  if (why.empty()) {
    out << "verdict: OK, the game loads this file (it is within the limits of the action-file format)\n";
    return exit_ok;
  }
  out << "verdict: REFUSED, the game will not load this file: " << why << "\n";
  return exit_failure;
}

int dump(const Arguments& a, std::ostream& out) {
  want_positional(a, 1, "the action file");
  const std::string path = a.positional[0];
  const ActionFile act = decode_named(read_file(path), path);
  const auto target = a.option("-o");
  std::optional<FrameImages> images;
  if (const auto dir = a.option("--images")) {
    FrameImages fi;
    fi.dir = *dir;
    // For punch.act the stem is punch_, which leads to names such as punch_00.png, so several
    // actions can share one folder.
    fi.stem = std::filesystem::path(path).stem().string() + "_";
    // The text names its pictures relative to its own folder. When it goes to standard output
    // there is no such folder, and the path stays empty.
    fi.text_dir = target ? std::filesystem::path(*target).parent_path() : std::filesystem::path();
    fi.colours = colours_from(a);
    images = fi;
  } else if (a.option("--palette")) {
    // Inline pixels are palette indexes and carry no colours, so a palette would have no effect
    // without pictures.
    throw UsageError("--palette goes with --images");
  }
  const std::string text = to_text(act, images);
  if (target)
    write_file(*target, Bytes(text.begin(), text.end()));
  else
    out << text;
  return exit_ok;
}

// build and import: the text to the file.
int build(const Arguments& a, std::ostream& err, bool strict) {
  want_positional(a, 1, "the text file");
  const auto target = a.option("-o");
  if (!target) throw UsageError("missing -o FILE");
  const std::string path = a.positional[0];
  TextInput input;
  // Pictures named in the text are looked up from the text's folder, not from where the tool was
  // started.
  input.base_dir = std::filesystem::path(path).parent_path();
  if (strict) {
    // With colours left unset, from_text() does not hold the pictures to a palette.
    if (const auto p = a.option("--palette")) input.colours = read_pcx_colours(*p);
  }
  const ActionFile act = from_text(read_text(path), path, input);
  const Bytes bytes = encode_named(act, path);
  const std::string why = act_file_problem(bytes);
  // The strict form stops before anything is written. The other form writes the file and only
  // warns, so dump followed by build also works for an action the game refuses.
  if (!why.empty() && strict) throw ToolError(path + ": the game would refuse the action: " + why);
  write_file(*target, bytes);
  if (!why.empty()) err << "actool: warning: " << *target << ": the game will not load this file: " << why << "\n";
  return exit_ok;
}

// The two ways of handling unequal widths exclude each other. Without either, each frame is
// reflected within its own width.
int mirror(const Arguments& a, std::ostream& err) {
  want_positional(a, 1, "the action file");
  const auto target = a.option("-o");
  if (!target) throw UsageError("missing -o FILE");
  MirrorLayout layout;
  layout.by_steps = a.has("--by-steps");
  if (const auto w = a.option("--width")) {
    if (layout.by_steps) throw UsageError("--width and --by-steps do not go together");
    int v = 0;
    // The value sticks at 1000 after a character that is not a digit, and long numbers end there
    // too, so the int cannot overflow. "40" runs 4, 40; "4x" runs 4, 1000 and is refused below.
    for (const char c : *w) v = (c >= '0' && c <= '9' && v < 1000) ? v * 10 + (c - '0') : 1000;
    if (w->empty() || v < 1 || v > 255) throw UsageError("--width takes 1 to 255");
    layout.canvas_width = v;
  }
  const std::string path = a.positional[0];
  const ActionFile act = decode_named(read_file(path), path);
  // Declared outside the try block because the result is needed after it. Errors from mirrored()
  // name just the frame, so the input's path is added.
  ActionFile other;
  try {
    other = mirrored(act, layout);
  } catch (const ToolError& e) {
    throw ToolError(path + ": " + e.what());
  }
  const Bytes bytes = encode_named(other, *target);
  write_file(*target, bytes);
  // The file is already written at this point, and the warning does not change the exit status.
  if (const std::string why = act_file_problem(bytes); !why.empty())
    err << "actool: warning: " << *target << ": the game will not load this file: " << why << "\n";
  return exit_ok;
}

// All actions of the set are loaded before anything is printed; --json changes only the output
// format.
int frames(const Arguments& a, std::ostream& out) {
  want_positional(a, 1, "the folder of the set");
  const std::vector<ActionFacts> facts = frame_facts(load_set(a.positional[0]));
  out << (a.has("--json") ? frames_json(facts) : frames_table(facts));
  return exit_ok;
}

int sheet(const Arguments& a) {
  want_positional(a, 1, "the action file");
  const auto target = a.option("-o");
  if (!target) throw UsageError("missing -o PNG");
  int scale = 2;
  if (const auto s = a.option("--scale")) {
    // Exactly one character from 1 to 8 is accepted, which is why subtracting '0' is enough to
    // convert it.
    if (s->size() != 1 || (*s)[0] < '1' || (*s)[0] > '8') throw UsageError("--scale takes 1 to 8");
    scale = (*s)[0] - '0';
  }
  const std::string path = a.positional[0];
  const ActionFile act = decode_named(read_file(path), path);
  write_png(*target, contact_sheet(act, colours_from(a), scale));
  return exit_ok;
}

}  // namespace

int actool_main(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
  return run_tool("actool", usage_text, args, out, err, [&](const std::string& command) {
    if (command != "info" && command != "build" && command != "import" && command != "sheet" && command != "dump" &&
        command != "mirror" && command != "frames")
      throw UsageError("unknown command " + command);
    // These options take the argument after them as their value, while the switches below stand
    // alone. A new option has to be listed here for its command before the function that handles
    // it can look it up.
    std::vector<std::string_view> valued;
    if (command == "dump") valued = {"-o", "--images", "--palette"};
    if (command == "build") valued = {"-o"};
    if (command == "mirror") valued = {"-o", "--width"};
    if (command == "import") valued = {"-o", "--palette"};
    if (command == "sheet") valued = {"-o", "--palette", "--scale"};
    std::vector<std::string_view> switches;
    if (command == "mirror") switches = {"--by-steps"};
    if (command == "frames") switches = {"--json"};
    // Parsing starts at index 1 because the command itself is argument 0.
    const Arguments a = parse_arguments(args, 1, valued, switches);
    // Help is answered before the command runs, so it needs no file name.
    if (a.help) {
      out << usage_text;
      return exit_ok;
    }
    if (command == "info") return info(a, out);
    if (command == "dump") return dump(a, out);
    if (command == "build") return build(a, err, false);
    // import is build() in its strict form.
    if (command == "import") return build(a, err, true);
    if (command == "mirror") return mirror(a, err);
    if (command == "frames") return frames(a, out);
    // Only sheet can get this far, since the check at the top has turned away unknown names. A new
    // command needs an entry there and a branch above.
    return sheet(a);
  });
}

}  // namespace z20::tools
