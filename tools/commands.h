// The two commands as functions, so that the programs are one line each and
// the tests run the very same code: arguments without the program's name,
// output and error streams; the result is the exit status (0 done, 1 a file
// is wrong or cannot be read or written, 2 the command line is wrong).
#pragma once

#include <ostream>
#include <string>
#include <vector>

namespace z20::tools {

constexpr int exit_ok = 0;
constexpr int exit_failure = 1;
constexpr int exit_usage = 2;

int actool_main(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);
int pcxtool_main(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);

}  // namespace z20::tools
