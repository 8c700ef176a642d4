// Parsing the tools' command lines.
#include "tools/args.h"

#include "tools/commands.h"

#include <algorithm>

namespace z20::tools {

// Turns a tool's argument words into Arguments and failures into exit statuses. parse_arguments
// sorts the words and want_positional checks how many are positional; both report a wrong line by
// throwing UsageError. run_tool wraps the call to dispatch, so that a UsageError or other
// std::exception thrown there ends as a message and a status.
std::optional<std::string> Arguments::option(const std::string& name) const {
  const auto it = options.find(name);
  if (it == options.end()) return std::nullopt;
  return it->second;
}

Arguments parse_arguments(const std::vector<std::string>& args, std::size_t from,
                          const std::vector<std::string_view>& valued, const std::vector<std::string_view>& switches) {
  Arguments a;
  bool options_end = false;
  for (std::size_t i = from; i < args.size(); ++i) {
    const std::string& s = args[i];
    // A lone "-" is one character and so positional; a word such as -5 counts as an option until
    // "--" has been seen.
    if (options_end || s.size() < 2 || s[0] != '-') {
      a.positional.push_back(s);
      continue;
    }
    if (s == "--") {
      options_end = true;
      continue;
    }
    if (s == "-h" || s == "--help") {
      a.help = true;
      continue;
    }
    std::string name = s, value;
    bool has_value = false;
    // Only long names are split, at the first "=": --a=b=c gives the value b=c, while -o=x stays
    // whole and is looked up under that name.
    if (const auto eq = s.find('='); s.rfind("--", 0) == 0 && eq != std::string::npos) {
      name = s.substr(0, eq);
      value = s.substr(eq + 1);
      has_value = true;
    }
    const auto given_twice = [&] { return a.options.count(name) || a.switches.count(name); };
    if (std::find(switches.begin(), switches.end(), name) != switches.end()) {
      if (has_value) throw UsageError(name + " takes no value");
      if (given_twice()) throw UsageError(name + " given twice");
      a.switches.insert(name);
      continue;
    }
    if (std::find(valued.begin(), valued.end(), name) == valued.end())
      throw UsageError("unknown option " + name);
    if (!has_value) {
      if (i + 1 >= args.size()) throw UsageError(name + " needs a value");
      // Takes the next word as it stands, even one that begins with "-", and moves i past it so
      // that the loop does not read it again.
      value = args[++i];
    }
    if (given_twice()) throw UsageError(name + " given twice");
    a.options[name] = value;
  }
  return a;
}

void want_positional(const Arguments& a, std::size_t count, const std::string& what) {
  if (a.positional.size() < count) throw UsageError("missing " + what);
  if (a.positional.size() > count) throw UsageError("unexpected argument " + a.positional[count]);
}

int run_tool(const char* tool, const char* usage, const std::vector<std::string>& args, std::ostream& out,
             std::ostream& err, const std::function<int(const std::string& command)>& dispatch) {
  try {
    if (args.empty()) throw UsageError("missing command");
    const std::string& command = args[0];
    if (command == "-h" || command == "--help" || command == "help") {
      out << usage;
      return exit_ok;
    }
    return dispatch(command);
  } catch (const UsageError& e) {
    // UsageError is itself a std::exception, so its handler has to stand before the general one to
    // give status 2.
    err << tool << ": " << e.what() << "\n" << "Try '" << tool << " --help'.\n";
    return exit_usage;
  } catch (const std::exception& e) {
    err << tool << ": " << e.what() << "\n";
    return exit_failure;
  }
}

}  // namespace z20::tools
