// pxdump TABLE.DB: the fields and records of a Paradox table as text.
#include <iostream>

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
    // Lines go out as they are made; the table is checked before the first one.
    std::ios::sync_with_stdio(false);
    static char buffer[1 << 16];
    std::cout.rdbuf()->pubsetbuf(buffer, sizeof buffer);
    qx::paradox::dumpTable(std::filesystem::path(line.operands[0]), std::cout);
    std::cout.flush();
    return std::cout ? 0 : 1;
  } catch (const std::exception& e) {
    std::cerr << "pxdump: " << e.what() << '\n';
    return 1;
  }
}
