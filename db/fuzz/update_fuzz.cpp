// Fuzzes the Update pass (printer mode) over a claim folder with one file changed: a
// small claim in an older layout, whose tables the pass restructures and re-totals, so
// that each input takes a moment (or, with QX_FUZZ_UPDATE_CLAIM set, the files of that
// folder: the sample claim in the longer run that scripts/fuzz makes with
// QX_FUZZ_SAMPLE_CLAIM=1).  The pass may log failures or stop with an error; it must not
// crash or hang.
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "../tests/update_fixture.h"
#include "qx/base/ui.h"
#include "qx/db/updatepass.h"
#include "qx/test/fuzzfiles.h"

namespace fs = std::filesystem;
using namespace qx::db;

namespace {

const qx::test::FolderTemplate& baseClaim(const fs::path& dir) {
  static const qx::test::FolderTemplate claim = [&] {
    fs::path from;
    if (const char* given = std::getenv("QX_FUZZ_UPDATE_CLAIM"); given && *given) {
      from = given;
    } else {
      from = dir;
      testing::makeOldClaim(dir);
      testing::appendRows(dir, "CLAIMS.DB",
                          {{{"ClaimId", 1}, {"Est_LastName", std::string("Gone")}, {"ClaimNumber", std::string("C-1")}}});
      testing::appendRows(dir, "ESTIMATE.DB",
                          {{{"UniqueTransaction", 1}, {"LFBasis", std::string("basis text")}},
                           {{"UniqueTransaction", 2}, {"LFBasis", std::string("more")}}});
    }
    std::vector<fs::path> files;
    for (const auto& e : fs::directory_iterator(from))
      if (e.is_regular_file() && e.file_size() <= (4u << 20)) files.push_back(e.path());
    return qx::test::FolderTemplate::read(files);
  }();
  return claim;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static qx::test::FuzzFolder folder("qxfuzzupdate");
  const fs::path base = folder.path() / "base", work = folder.path() / "claim.qxn";
  fs::create_directories(base);
  baseClaim(base).writeChanged(work, data, size);
  // Boxes are recorded, questions fail: nothing waits for a user.
  qx::base::ScriptedUi ui;
  ui.install();
  RecordingUpdateWindow window;
  UpdatePass pass(window);
  pass.SetClock(testing::fixedNow);
  try {
    pass.Run(work, true, [](const fs::path&) {});
  } catch (const std::exception&) {
  }
  return 0;
}
