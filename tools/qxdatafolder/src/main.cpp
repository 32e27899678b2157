// qxdatafolder DIR [INI]: makes a data folder skeleton in DIR and points "QXRCMD.ini"
// beside the programs (or the settings file INI) at it.
#include <cstdio>
#include <exception>

#include "qx/base/paths.h"
#include "qx/tools/datafolder.h"

int main(int argc, char** argv) {
  if (argc != 2 && argc != 3) {
    std::fprintf(stderr, "usage: qxdatafolder DIR [INI]\n");
    return 2;
  }
  try {
    const std::filesystem::path folder = std::filesystem::absolute(argv[1]);
    qx::tools::MakeDataFolder(folder);
    const auto ini = argc == 3 ? std::filesystem::path(argv[2]) : qx::base::executableDir() / "QXRCMD.ini";
    qx::tools::WritePrinterIni(ini, folder);
    std::printf("data folder %s made; %s points at it\n", folder.string().c_str(), ini.string().c_str());
    return 0;
  } catch (const std::exception& e) {
    std::fprintf(stderr, "qxdatafolder: %s\n", e.what());
    return 1;
  }
}
