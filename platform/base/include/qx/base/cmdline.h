#pragma once
// The command line of the program and its tools.
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

namespace qx::base {

struct CommandLine {
  std::vector<std::string> operands;
  // -1: go on with the operands; otherwise the program ends with this code.
  int exitCode = -1;
};

// "--help" or "-h" print the usage, "--version" the version (both to out, exit 0); any
// other argument starting with "-" is refused on err with the usage (exit 2), so that a
// mistyped option never becomes a file or folder name.  "--" ends the options.
CommandLine ParseCommandLine(int argc, const char* const* argv, std::string_view usage, std::string_view version,
                             std::FILE* out = stdout, std::FILE* err = stderr);

}  // namespace qx::base
