// The two commands as functions, so that the programs are one line each and
// the tests run the very same code: arguments without the program's name,
// output and error streams; the result is the exit status (0 done, 1 a file
// is wrong or cannot be read or written, 2 the command line is wrong).
#pragma once

#include <functional>
#include <ostream>
#include <string>
#include <vector>

namespace z20::tools {

constexpr int exit_ok = 0;
constexpr int exit_failure = 1;
constexpr int exit_usage = 2;

// The frame both programs share: the usage for -h, --help or help in the
// command's place, and every error turned into its message and status.
// `dispatch` runs the command args[0]; it returns its status or throws.
int run_tool(const char* tool, const char* usage, const std::vector<std::string>& args, std::ostream& out,
             std::ostream& err, const std::function<int(const std::string& command)>& dispatch);

int actool_main(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);
int pcxtool_main(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);

}  // namespace z20::tools
