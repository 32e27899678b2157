// Loaded into qxprint by the exit-code test (LD_PRELOAD): the moment the PDF is moved
// onto QX_SHIM_OUTPUT, every file and folder under QX_SHIM_READONLY loses its write
// permission, as when a user turns the data folder read-only while a job runs.  qxprint
// runs unprivileged then, so that the folder's permissions hold for it.
#include <dlfcn.h>
#include <ftw.h>
#include <sys/stat.h>

#include <cstdlib>
#include <cstring>

namespace {
int dropWrite(const char* path, const struct stat* st, int, struct FTW*) {
  ::chmod(path, st->st_mode & ~static_cast<mode_t>(S_IWUSR | S_IWGRP | S_IWOTH));
  return 0;
}
}  // namespace

extern "C" __attribute__((visibility("default"))) int rename(const char* from, const char* to) {
  using Rename = int (*)(const char*, const char*);
  static const auto real = reinterpret_cast<Rename>(::dlsym(RTLD_NEXT, "rename"));
  const int result = real(from, to);
  const char* output = std::getenv("QX_SHIM_OUTPUT");
  const char* folder = std::getenv("QX_SHIM_READONLY");
  if (result == 0 && output && folder && std::strcmp(to, output) == 0) ::nftw(folder, dropWrite, 16, FTW_PHYS);
  return result;
}
