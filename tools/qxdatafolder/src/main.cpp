// qxdatafolder DIR [INI]: makes a data folder skeleton in DIR and points "QXRCMD.ini"
// beside the programs (or the settings file INI) at it.
#include <cstdio>
#include <exception>

#include "qx/base/cmdline.h"
#include "qx/base/paths.h"
#include "qx/sample/datafolder.h"

int main(int argc, char** argv) {
  constexpr const char* kUsage = "usage: qxdatafolder DIR [INI]\n"
                                 "Makes a data folder in DIR and points QXRCMD.ini beside the programs\n"
                                 "(or the settings file INI) at it.";
  const auto line = qx::base::ParseCommandLine(argc, argv, kUsage, "1.0");
  if (line.exitCode >= 0) return line.exitCode;
  if (line.operands.size() != 1 && line.operands.size() != 2) {
    std::fprintf(stderr, "%s\n", kUsage);
    return 2;
  }
  try {
    const std::filesystem::path folder = std::filesystem::absolute(line.operands[0]);
    qx::sample::MakeDataFolder(folder);
    const auto ini = line.operands.size() == 2 ? std::filesystem::path(line.operands[1])
                                               : qx::base::executableDir() / "QXRCMD.ini";
    qx::sample::WritePrinterIni(ini, folder);
    std::printf("data folder %s made; %s points at it\n", folder.string().c_str(), ini.string().c_str());
    return 0;
  } catch (const std::exception& e) {
    std::fprintf(stderr, "qxdatafolder: %s\n", e.what());
    return 1;
  }
}
