// The launcher's icon, made from the bundled set at build time: a headless
// run of the z20 command (in-process) shows fighter A standing in the arena;
// the square around him, in the shape the window shows it (pixels 1.2 times
// taller than wide), is averaged down to each icon size.
//
// Usage: z20_icon SET_DIR KEYS PASS OUT_DIR SIZE...
//   writes OUT_DIR/z20-SIZE.png for each SIZE; status 1 on any failure.
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <exception>
#include <filesystem>
#include <iostream>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "hosts/command/run.h"
#include "tools/image.h"
#include "tools/pcx_file.h"

namespace fs = std::filesystem;
using z20::tools::Image;
using z20::tools::ToolError;

namespace {

constexpr double pixel_aspect = 1.2;  // 320x200 shown at 4:3
constexpr int bars_bottom = 30;       // the power bars stand above this row

struct Box {
  int left = 0, top = 0, right = 0, bottom = 0;  // right and bottom exclusive
};

// The pixels of the left half below the bars where the shot differs from the
// bare arena: fighter A.
Box fighter_a(const Image& shot, const z20::tools::Picture256& arena) {
  Box box{shot.width, shot.height, 0, 0};
  for (int y = bars_bottom; y < shot.height; ++y) {
    for (int x = 0; x < shot.width / 2; ++x) {
      const auto* p = &shot.pixels[static_cast<std::size_t>(y * shot.width + x) * 3];
      const auto& c = arena.colours[arena.pixels[static_cast<std::size_t>(y * shot.width + x)]];
      // The shot has the DAC's 6-bit colours widened; the file has 8 bits.
      if (std::abs(p[0] - c.r) > 8 || std::abs(p[1] - c.g) > 8 || std::abs(p[2] - c.b) > 8) {
        box.left = std::min(box.left, x);
        box.top = std::min(box.top, y);
        box.right = std::max(box.right, x + 1);
        box.bottom = std::max(box.bottom, y + 1);
      }
    }
  }
  if (box.right <= box.left) throw ToolError("the shot shows no fighter A");
  return box;
}

// The mean colour of the source over each output pixel's footprint, the
// source rectangle (x0, y0, w, h) in fractional pixels mapped onto size x size.
Image average(const Image& src, double x0, double y0, double w, double h, int size) {
  Image out;
  out.kind = Image::Kind::rgb;
  out.width = out.height = size;
  out.pixels.resize(static_cast<std::size_t>(size) * size * 3);
  for (int j = 0; j < size; ++j) {
    const double ya = y0 + h * j / size, yb = y0 + h * (j + 1) / size;
    for (int i = 0; i < size; ++i) {
      const double xa = x0 + w * i / size, xb = x0 + w * (i + 1) / size;
      double sum[3] = {0, 0, 0}, weight = 0;
      for (int y = static_cast<int>(std::floor(ya)); y < static_cast<int>(std::ceil(yb)); ++y) {
        const double wy = std::min<double>(yb, y + 1) - std::max<double>(ya, y);
        for (int x = static_cast<int>(std::floor(xa)); x < static_cast<int>(std::ceil(xb)); ++x) {
          const double wx = std::min<double>(xb, x + 1) - std::max<double>(xa, x);
          const auto* p = &src.pixels[static_cast<std::size_t>(y * src.width + x) * 3];
          for (int k = 0; k < 3; ++k) sum[k] += wx * wy * p[k];
          weight += wx * wy;
        }
      }
      for (int k = 0; k < 3; ++k) {
        out.pixels[static_cast<std::size_t>(j * size + i) * 3 + static_cast<std::size_t>(k)] =
            static_cast<std::uint8_t>(std::lround(sum[k] / weight));
      }
    }
  }
  return out;
}

int make(const std::vector<std::string_view>& args) {
  if (args.size() < 5) {
    std::cerr << "usage: z20_icon SET_DIR KEYS PASS OUT_DIR SIZE...\n";
    return 1;
  }
  const fs::path set = fs::absolute(std::string(args[0]));
  const fs::path keys = fs::absolute(std::string(args[1]));
  const fs::path out_dir = fs::absolute(std::string(args[3]));
  fs::create_directories(out_dir);
  const fs::path shot_file = out_dir / "z20-shot.png";
  fs::remove(shot_file);

  const std::string keys_arg = keys.string(), set_arg = set.string();
  const std::string shot_arg = std::string(args[2]) + ":" + shot_file.string();
  const std::vector<std::string_view> run_args = {"--headless", "--data", set_arg, "--keys", keys_arg,
                                                  "--shot", shot_arg};
  std::ostringstream console, messages;
  const int status = z20cmd::run(run_args, console, messages);
  if (status != 0) {
    std::cerr << "z20_icon: the headless run ended with status " << status << "\n" << messages.str();
    return 1;
  }

  const Image shot = z20::tools::read_png(shot_file);
  if (shot.kind != Image::Kind::rgb) throw ToolError(shot_file.string() + ": not an RGB shot");
  const auto arena = z20::tools::read_pcx(set / "back.pcx");
  const Box box = fighter_a(shot, arena);

  // A square as shown, a little larger than the fighter, centred on him and
  // moved back inside the picture where it would leave it.
  const double shown_w = box.right - box.left, shown_h = (box.bottom - box.top) * pixel_aspect;
  const double side = std::min({std::max(shown_w, shown_h) * 1.08, double(shot.width),
                                shot.height * pixel_aspect});
  const double w = side, h = side / pixel_aspect;
  const double x0 = std::clamp((box.left + box.right) / 2.0 - w / 2, 0.0, shot.width - w);
  const double y0 = std::clamp((box.top + box.bottom) / 2.0 - h / 2, 0.0, shot.height - h);

  for (std::size_t i = 4; i < args.size(); ++i) {
    const int size = std::atoi(std::string(args[i]).c_str());
    if (size < 8 || size > 512) {
      std::cerr << "z20_icon: bad size " << args[i] << "\n";
      return 1;
    }
    z20::tools::write_png(out_dir / ("z20-" + std::to_string(size) + ".png"), average(shot, x0, y0, w, h, size));
  }
  fs::remove(shot_file);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  try {
    return make(std::vector<std::string_view>(argv + (argc > 0 ? 1 : 0), argv + argc));
  } catch (const std::exception& e) {
    std::cerr << "z20_icon: " << e.what() << "\n";
    return 1;
  }
}
