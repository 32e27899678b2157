// pxdump TABLE.DB: the fields and records of a Paradox table as text.
#include <iostream>
#include <sstream>

#include "qx/paradox/dump.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::cerr << "usage: pxdump TABLE.DB\n";
    return 1;
  }
  try {
    // Build the whole text first so that a failure part-way prints no partial table.
    std::ostringstream text;
    qx::paradox::dumpTable(std::filesystem::path(argv[1]), text);
    std::cout << text.str();
    std::cout.flush();
    return std::cout ? 0 : 1;
  } catch (const std::exception& e) {
    std::cerr << "pxdump: " << e.what() << '\n';
    return 1;
  }
}
