// pxdump TABLE.DB: the fields and records of a Paradox table as text.
#include <iostream>
#include <sstream>

#include "qx/base/cmdline.h"
#include "qx/paradox/dump.h"

int main(int argc, char** argv) {
  constexpr const char* kUsage = "usage: pxdump TABLE.DB";
  const auto line = qx::base::ParseCommandLine(argc, argv, kUsage, "1.0");
  if (line.exitCode >= 0) return line.exitCode;
  if (line.operands.size() != 1) {
    std::cerr << kUsage << '\n';
    return 1;
  }
  try {
    // Build the whole text first so that a failure part-way prints no partial table.
    std::ostringstream text;
    qx::paradox::dumpTable(std::filesystem::path(line.operands[0]), text);
    std::cout << text.str();
    std::cout.flush();
    return std::cout ? 0 : 1;
  } catch (const std::exception& e) {
    std::cerr << "pxdump: " << e.what() << '\n';
    return 1;
  }
}
