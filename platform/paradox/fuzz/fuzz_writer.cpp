// Feeds arbitrary bytes to the table writer as a .DB (in a folder of its own) and to the
// journal replay: loading, reading every record and changing the first must fail cleanly.
#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <fstream>

#include "../src/journal.h"
#include "qx/paradox/writer.h"

using namespace qx::paradox;

namespace {
// A folder of the run's own, removed when the run ends.
struct Folder {
  std::filesystem::path dir;
  Folder() {
    dir = std::filesystem::temp_directory_path() / ("qxfuzzwriter-" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
  }
  ~Folder() {
    std::error_code ec;
    std::filesystem::remove_all(dir, ec);
  }
};

const std::filesystem::path& folder() {
  static Folder f;
  return f.dir;
}

void put(const std::filesystem::path& p, const uint8_t* data, size_t size) {
  std::ofstream out(p, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const auto db = folder() / "F.DB";
  std::error_code ec;
  for (const auto& e : std::filesystem::directory_iterator(folder(), ec)) std::filesystem::remove(e.path(), ec);
  put(db, data, size);
  try {
    auto w = TableWriter::open(db);
    auto ids = w->recordIds();
    for (auto id : ids) (void)w->record(id);
    if (!ids.empty()) {
      auto v = w->record(ids.front());
      w->update(ids.front(), v);
      w->remove(ids.front());
    }
  } catch (const ParadoxError&) {
  }
  // The same bytes as a journal left beside a table: replayed or dropped, never followed
  // outside the folder.
  put(folder() / "F.DB-journal", data, size);
  try {
    recoverTable(db);
  } catch (const ParadoxError&) {
  }
  return 0;
}
