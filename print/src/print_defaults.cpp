#include "qx/print/print_defaults.h"

#include <unistd.h>

#include <QStandardPaths>

#include "qx/base/paths.h"

namespace qx::print {

bool folderWritable(const std::filesystem::path& dir) {
  std::error_code ec;
  return !dir.empty() && std::filesystem::is_directory(dir, ec) && ::access(dir.c_str(), W_OK | X_OK) == 0;
}

std::filesystem::path choosePrintDefaultsPath(const std::filesystem::path& programDir,
                                              const std::filesystem::path& userConfigDir) {
  if (folderWritable(programDir)) return programDir / kPrintDefaultsFile;
  return userConfigDir / kPrintDefaultsFile;
}

void makePrintDefaultsFolder(const std::filesystem::path& file) {
  std::error_code ec;
  if (file.has_parent_path()) std::filesystem::create_directories(file.parent_path(), ec);
}

std::filesystem::path printDefaultsPath() {
  const std::filesystem::path config =
      std::filesystem::path(QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation).toStdString()) /
      "qxrcmd";
  return choosePrintDefaultsPath(qx::base::executableDir(), config);
}

}  // namespace qx::print
