// Fuzzes the Update pass (printer mode) over a claim folder with one file changed: a
// small claim in an older layout, whose tables the pass restructures and re-totals (or,
// with QX_FUZZ_UPDATE_CLAIM set, the files of that folder: the sample claim in the
// longer run that scripts/fuzz makes with QX_FUZZ_SAMPLE_CLAIM=1).  The pass may log
// failures or stop with an error; it must not crash or hang.
//
// The input picks one file of the claim as it was before any pass and changes it.  That
// file's table (every file of its name) comes as it was; the other tables come as one
// pass at start-up left them, so that each input pays for restructuring only the table
// it changed while the pass still walks every step over the whole folder.
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "../tests/update_fixture.h"
#include "qx/base/format.h"
#include "qx/base/scratch.h"
#include "qx/base/ui.h"
#include "qx/db/updatepass.h"
#include "qx/test/fuzzfiles.h"

namespace fs = std::filesystem;
using namespace qx::db;

namespace {

// The files of a table share the name before the extension.
std::string tableOf(const std::string& fileName) {
  return qx::base::UpperCase(fileName.substr(0, fileName.find('.')));
}

void runPass(const fs::path& folder) {
  // Boxes are recorded, questions fail: nothing waits for a user.
  qx::base::ScriptedUi ui;
  ui.install();
  RecordingUpdateWindow window;
  UpdatePass pass(window);
  pass.SetClock(testing::fixedNow);
  try {
    pass.Run(folder, true, [](const fs::path&) {});
  } catch (const std::exception&) {
  }
}

// The pass's log and the lock files of its tables are no part of a claim.
bool skipped(const std::string& name) {
  return name.empty() || name.front() == '.' || qx::base::SameText(name, "errorlog.txt");
}

std::vector<fs::path> claimFiles(const fs::path& folder) {
  std::vector<fs::path> files;
  for (const auto& e : fs::directory_iterator(folder))
    if (e.is_regular_file() && e.file_size() <= (4u << 20) && !skipped(e.path().filename().string()))
      files.push_back(e.path());
  return files;
}

struct Claim {
  qx::test::FolderTemplate before;  // what an input picks from and changes
  qx::test::FolderTemplate after;   // the same claim after one pass
  std::vector<std::string> tableBefore, tableAfter;

  // The folder of an input: its table as it was, with the change; the rest as updated.
  void write(const fs::path& dir, const std::uint8_t* data, std::size_t size) const {
    std::error_code ec;
    fs::remove_all(dir, ec);
    fs::create_directories(dir);
    const qx::test::FileChange change = qx::test::parseFileChange(data, size, before.names.size());
    const std::string table = before.names.empty() ? std::string() : tableBefore[change.file];
    for (std::size_t i = 0; i < before.names.size(); ++i)
      if (tableBefore[i] == table)
        qx::test::writeBytes(dir / before.names[i],
                             i == change.file ? qx::test::applyFileChange(before.bytes[i], change) : before.bytes[i]);
    for (std::size_t i = 0; i < after.names.size(); ++i)
      if (tableAfter[i] != table) qx::test::writeBytes(dir / after.names[i], after.bytes[i]);
  }
};

const Claim& baseClaim(const fs::path& dir) {
  static const Claim claim = [&] {
    fs::path from;
    if (const char* given = std::getenv("QX_FUZZ_UPDATE_CLAIM"); given && *given) {
      from = given;
    } else {
      from = dir / "old";
      testing::makeOldClaim(from);
      testing::appendRows(from, "CLAIMS.DB",
                          {{{"ClaimId", 1}, {"Est_LastName", std::string("Gone")}, {"ClaimNumber", std::string("C-1")}}});
      testing::appendRows(from, "ESTIMATE.DB",
                          {{{"UniqueTransaction", 1}, {"LFBasis", std::string("basis text")}},
                           {{"UniqueTransaction", 2}, {"LFBasis", std::string("more")}}});
    }
    Claim c;
    c.before = qx::test::FolderTemplate::read(claimFiles(from));
    const fs::path updated = dir / "updated";
    c.before.writeChanged(updated, nullptr, 0);
    runPass(updated);
    c.after = qx::test::FolderTemplate::read(claimFiles(updated));
    for (const auto& n : c.before.names) c.tableBefore.push_back(tableOf(n));
    for (const auto& n : c.after.names) c.tableAfter.push_back(tableOf(n));
    return c;
  }();
  return claim;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static qx::test::FuzzFolder folder("qxfuzzupdate");
  // The program runs the pass in its work folder, whose files need no device flushes.
  static qx::base::ScratchFolder scratch(folder.path());
  const fs::path work = folder.path() / "claim.qxn";
  baseClaim(folder.path()).write(work, data, size);
  runPass(work);
  return 0;
}
