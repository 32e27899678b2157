#include "qx/base/cmdline.h"

#include <filesystem>

namespace qx::base {

CommandLine ParseCommandLine(int argc, const char* const* argv, std::string_view usage, std::string_view version,
                             std::FILE* out, std::FILE* err) {
  CommandLine result;
  const std::string program =
      argc > 0 && argv[0] ? std::filesystem::path(argv[0]).filename().string() : std::string("program");
  bool options = true;
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg = argv[i] ? argv[i] : "";
    if (options && arg == "--") {
      options = false;
      continue;
    }
    if (options && (arg == "--help" || arg == "-h")) {
      std::fprintf(out, "%.*s\n", static_cast<int>(usage.size()), usage.data());
      result.exitCode = 0;
      return result;
    }
    if (options && arg == "--version") {
      std::fprintf(out, "%s %.*s\n", program.c_str(), static_cast<int>(version.size()), version.data());
      result.exitCode = 0;
      return result;
    }
    if (options && arg.size() > 1 && arg.front() == '-') {
      std::fprintf(err, "%s: unknown option \"%.*s\"\n%.*s\n", program.c_str(), static_cast<int>(arg.size()),
                   arg.data(), static_cast<int>(usage.size()), usage.data());
      result.exitCode = 2;
      return result;
    }
    result.operands.emplace_back(arg);
  }
  return result;
}

}  // namespace qx::base
