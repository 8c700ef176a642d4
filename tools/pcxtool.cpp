// pcxtool: topng and frompng.
#include <set>

#include "tools/args.h"
#include "tools/commands.h"
#include "tools/image.h"
#include "tools/pcx_file.h"

namespace z20::tools {

namespace {

// Converts between 256-colour PCX and paletted PNG in two commands, topng and frompng.
// pcxtool_main runs inside run_tool, checks the command name, parses the remaining arguments and
// passes them to one of the two. Each reads and checks its whole input before it writes, so an
// input that is refused leaves the output file untouched. Failures travel as exceptions, and the
// commands themselves return only exit_ok.
const char* const usage_text =
    "usage: pcxtool COMMAND IN OUT\n"
    "\n"
    "  pcxtool topng IN.pcx OUT.png     the picture as the game decodes it, as an 8-bit paletted PNG\n"
    "                                   with the file's 256 colours; what the game would pass over\n"
    "                                   in the file is reported as a warning\n"
    "  pcxtool frompng IN.png OUT.pcx   a 320x200 8-bit paletted PNG as a 256-colour PCX, pixels\n"
    "                                   and palette kept (a shorter palette is filled up with black)\n"
    "\n"
    "Status: 0 done, 1 a file is wrong or cannot be read or written, 2 a wrong command line.\n";

int topng(const Arguments& a, std::ostream& err) {
  want_positional(a, 2, "IN.pcx and OUT.png");
  const std::string in = a.positional[0];
  const Picture256 pic = read_pcx(in);
  // Warnings do not change the status: the PNG is still written and the command returns exit_ok.
  for (const std::string& w : pic.warnings) err << "pcxtool: warning: " << in << ": " << w << "\n";
  Image img;
  img.kind = Image::Kind::paletted;
  img.width = picture_width;
  img.height = picture_height;
  img.pixels = pic.pixels;
  // Takes all 256 colours, used or not, so that pixel indexes keep their meaning.
  img.palette.assign(pic.colours.begin(), pic.colours.end());
  write_png(a.positional[1], img);
  return exit_ok;
}

int frompng(const Arguments& a) {
  want_positional(a, 2, "IN.png and OUT.pcx");
  const std::string in = a.positional[0];
  const Image img = read_png(in);
  if (img.kind != Image::Kind::paletted)
    throw ToolError(in + ": an RGB picture; the arena must be a paletted PNG (256 colours at most)");
  if (img.width != picture_width || img.height != picture_height)
    throw ToolError(in + ": " + std::to_string(img.width) + "x" + std::to_string(img.height) +
                    ", the arena is 320x200");
  // The set is sorted, so its last element is the highest index in use.
  const std::set<std::uint8_t> used(img.pixels.begin(), img.pixels.end());
  // Indexes count from 0, so a palette of 16 colours allows 0 to 15 and index 16 is refused.
  // Without this check such a pixel would silently turn black in the padded palette.
  if (!used.empty() && *used.rbegin() >= img.palette.size())
    throw ToolError(in + ": colour " + std::to_string(*used.rbegin()) + " is used but the palette has only " +
                    std::to_string(img.palette.size()) + " colours");
  // Zeroed first, which makes the entries past the end of a shorter PNG palette black.
  Colours colours{};
  std::copy(img.palette.begin(), img.palette.end(), colours.begin());
  // encode_pcx finishes before write_file is called, so an error from it comes before the output
  // file is touched.
  write_file(a.positional[1], encode_pcx(img.pixels, colours));
  return exit_ok;
}

}  // namespace

int pcxtool_main(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
  return run_tool("pcxtool", usage_text, args, out, err, [&](const std::string& command) {
    // Tested before the arguments are parsed, so an unknown command is reported even when its
    // arguments are wrong too.
    if (command != "topng" && command != "frompng") throw UsageError("unknown command " + command);
    // Starts at index 1 because index 0 is the command, and the empty list is passed as no options
    // are declared.
    const Arguments a = parse_arguments(args, 1, {});
    if (a.help) {
      out << usage_text;
      return exit_ok;
    }
    return command == "topng" ? topng(a, err) : frompng(a);
  });
}

}  // namespace z20::tools
