// The tools on the bundled set, when it has been made: every file survives
// dump and build, dump with pictures and import, and actool's mirror of each
// a-file is its b-file.
#include <gtest/gtest.h>

#include <sstream>

#include "tests/support/fixtures.h"
#include "tools/action.h"
#include "tools/commands.h"

namespace {

namespace t = z20::tools;

const std::filesystem::path set_dir = std::filesystem::path(Z20_BINARY_DIR) / "assets" / "set";

int actool(const std::vector<std::string>& args, std::string* err = nullptr) {
  std::ostringstream out, e;
  const int status = t::actool_main(args, out, e);
  if (err) *err = e.str();
  return status;
}

TEST(BundledSet, ToolsKeepEveryFileAndMirrorAsTheSetDoes) {
  if (!std::filesystem::exists(set_dir / "b01.act")) GTEST_SKIP() << "the bundled set is not made in " << set_dir;
  fixture::ScratchDir dir;
  const std::string palette = (set_dir / "back.pcx").string();
  for (const std::string& name : fixture::act_names()) {
    SCOPED_TRACE(name);
    const std::string file = (set_dir / name).string();
    const t::Bytes bytes = t::read_file(file);
    std::string err;
    ASSERT_EQ(actool({"info", file}), 0);
    ASSERT_EQ(actool({"dump", file, "-o", "x.json"}), 0);
    ASSERT_EQ(actool({"build", "x.json", "-o", "x.act"}, &err), 0) << err;
    EXPECT_EQ(t::read_file("x.act"), bytes);
    ASSERT_EQ(actool({"dump", file, "-o", "p.json", "--images", "img", "--palette", palette}), 0);
    ASSERT_EQ(actool({"import", "p.json", "-o", "p.act", "--palette", palette}, &err), 0) << err;
    EXPECT_EQ(t::read_file("p.act"), bytes);
    if (name[0] == 'a') {
      ASSERT_EQ(actool({"mirror", file, "-o", "m.act", "--by-steps"}, &err), 0) << err;
      EXPECT_EQ(t::read_file("m.act"), t::read_file(set_dir / ("b" + name.substr(1))));
    }
  }
}

}  // namespace
