/*
 * Opens a claim archive for a test by unpacking it into a work folder, updating it there and
 * lending the tables and registry to a claim session as raw pointers. The destructor undoes this
 * in a fixed order: estimate state, tables, session, then the folder's files. The rest reads
 * printed pages back as text, either through a rendered PDF and the pdftotext command, which must
 * be installed, or straight from the recorded text runs.
 */
#include "qx/reports/testing/opened_claim.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <sstream>
#include <stdexcept>

#include "qx/base/paths.h"
#include "qx/base/scratch.h"
#include "qx/base/unzip.h"
#include "qx/db/claimsession.h"
#include "qx/db/common.h"
#include "qx/db/estimatechain.h"
#include "qx/db/guarded.h"
#include "qx/db/updatepass.h"
#include "qx/estimate/estimate.h"
#include "qx/estimate/registry.h"
#include "qx/estimate/session.h"
#include "qx/paradox/dataset.h"
#include "qx/report/query.h"
#include "qx/report/render_pdf.h"
#include "qx/test/support.h"

namespace qx::reports::testing {

// Owns what the session merely points to. Members are destroyed in reverse order, so the tables go
// before the registry.
struct OpenedClaim::Owned {
  std::unique_ptr<qx::estimate::TQXNDBRegistry> registry;
  std::unique_ptr<qx::paradox::Table> claims, estimate, repairs, value;
};

namespace {

// Names the table without opening it; opening is left to the caller.
std::unique_ptr<qx::paradox::Table> boundTable(const fs::path& folder, const std::string& name) {
  auto t = std::make_unique<qx::paradox::Table>();
  t->setDatabaseName(folder.string());
  t->setTableName(name);
  return t;
}

// Removes the contents and keeps the folder. Errors are swallowed: a missing folder ends the loop
// at once, and an entry that cannot be removed is left behind.
void emptyFolder(const fs::path& folder) {
  std::error_code ec;
  for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
    std::error_code rm;
    fs::remove_all(it->path(), rm);
  }
}

}  // namespace

OpenedClaim::OpenedClaim(const fs::path& dataFolder, const fs::path& archive)
    : session_(std::make_unique<qx::db::ClaimSession>()), owned_(std::make_unique<Owned>()) {
  // The alias and network directory are set on the shared paradox session, not on this object, so
  // opening another claim over a different folder redirects them.
  qx::paradox::Session::instance().setAlias(qx::db::kClaimsAlias, dataFolder);
  qx::db::ResetAliasPathCache();
  const fs::path net = qx::base::resolveUnder(dataFolder, "Network");
  fs::create_directories(net);
  qx::paradox::Session::instance().setNetworkDirectory(net);
  work_ = qx::base::resolveUnder(dataFolder, "claim.qxe\\claim.qxn");
  fs::create_directories(work_);
  // As in the program: the work folder's files are written without device flushes.
  qx::base::addScratchFolder(work_);
  // Cleared before unpacking, so files of an earlier claim do not mix with this archive's.
  emptyFolder(work_);
  qx::base::extractArchive(archive, work_);
  qx::db::CopyEmptyClaimComponent(work_, "*.*");
  qx::db::RunUpdate(work_, true);
  // Follows the Update pass, so the copy in the data folder root is the updated one.
  qx::db::CopyClaimComponent(work_, dataFolder, "Claims.*");
  qx::db::ClaimSession& s = *session_;
  s.ArchiveFileName = archive.string();
  s.DataFolderPath = dataFolder.string();

  const std::string maker = "Varnok";
  owned_->registry = std::make_unique<qx::estimate::TQXNDBRegistry>(dataFolder, maker, maker, maker, maker);
  qx::estimate::EstimateState(s).DBRegistry = owned_->registry.get();
  owned_->claims = boundTable(dataFolder, "claims.db");
  owned_->claims->open();
  owned_->claims->first();
  // A true result means the edit failed. The row has to be in edit before the two fields below can
  // be set.
  if (qx::db::GuardedEdit(owned_->claims.get(), qx::db::kGeneralDbError))
    throw std::runtime_error("The claims row cannot be edited");
  // These two names are the parts of the work folder path above and must change with it. The row
  // is not posted here.
  owned_->claims->fieldByName("Claimdir").setAsString("claim.qxe");
  owned_->claims->fieldByName("ClaimSubdir").setAsString("claim.qxn");
  s.ClaimsTable = owned_->claims.get();
  // A claim may have no estimate; the session's EstimateTable is then not set here.
  if (qx::base::fileExistsCI(work_ / "estimate.db")) {
    qx::db::CheckEstimateChain(work_);
    owned_->estimate = boundTable(work_, "estimate.db");
    owned_->estimate->open();
    owned_->estimate->first();
    s.EstimateTable = owned_->estimate.get();
  }
  // Repairs and value are bound but not opened, unlike claims and estimate.
  owned_->repairs = boundTable(work_, "repairs.db");
  s.RepairsTable = owned_->repairs.get();
  owned_->value = boundTable(work_, "Value.db");
  s.ValueTable = owned_->value.get();
}

OpenedClaim::~OpenedClaim() {
  // The estimate state stands on the tables: it goes first.
  session_->EstimatePart.reset();
  // An exception must not leave a destructor. The state is checked because a test may already have
  // posted or cancelled the row.
  try {
    if (owned_->claims->state() == qx::paradox::DataSetState::Edit) owned_->claims->cancel();
    owned_->claims->close();
  } catch (...) {
  }
  owned_.reset();
  session_.reset();
  // Last, once the tables that use these files are gone.
  emptyFolder(work_);
}

// The exit status is dropped, so a command that fails partway returns what it had written so far.
std::string CommandOutput(const std::string& command) {
  std::string out;
  FILE* p = ::popen(command.c_str(), "r");
  if (!p) return out;
  char buf[4096];
  std::size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
  ::pclose(p);
  return out;
}

std::vector<std::string> PdfPageTexts(const qx::report::PageList& pages) {
  qx::test::TempDir dir;
  const fs::path pdf = dir.path() / "job.pdf";
  qx::report::PdfRenderer renderer;
  renderer.renderToFile(pages, pdf);
  // pdftotext ends every page with a form feed.
  const std::string text = CommandOutput("pdftotext -layout '" + pdf.string() + "' -");
  std::vector<std::string> out;
  std::string::size_type start = 0, ff;
  // Cuts at form feeds: "A\fB\f" gives "A" and "B". A blank page keeps its place as an empty
  // string, and empty output gives no pages.
  while ((ff = text.find('\f', start)) != std::string::npos) {
    out.push_back(text.substr(start, ff - start));
    start = ff + 1;
  }
  return out;
}

std::vector<std::vector<std::string>> PageLines(const qx::report::PageList& pages, std::size_t page) {
  auto runs = qx::report::textRuns(pages, page);
  std::stable_sort(runs.begin(), runs.end(), [](const auto& a, const auto& b) {
    // Baselines within 1e-4 count as one line, so rounding in the coordinates does not split a
    // row; x then decides.
    if (std::abs(a.y - b.y) > 1e-4) return a.y < b.y;
    return a.x < b.x;
  });
  std::vector<std::vector<std::string>> lines;
  double y = -1;
  for (const auto& r : runs) {
    // Compares with the first run of the current line. Runs at 1.0 and 1.00005 share a line; one
    // at 1.2 starts the next.
    if (lines.empty() || std::abs(r.y - y) > 1e-4) lines.emplace_back(), y = r.y;
    lines.back().push_back(r.text);
  }
  return lines;
}

// Matches a whole run, not part of one, and returns the topmost such line.
std::vector<std::string> LineWith(const qx::report::PageList& pages, std::size_t page, const std::string& text) {
  for (auto& line : PageLines(pages, page))
    if (std::find(line.begin(), line.end(), text) != line.end()) return line;
  return {};
}

int CountOf(const std::string& text, const std::string& needle) {
  int n = 0;
  // Steps past the whole match, so "aa" is counted twice in "aaaa", not three times.
  for (auto p = text.find(needle); p != std::string::npos; p = text.find(needle, p + needle.size())) ++n;
  return n;
}

}  // namespace qx::reports::testing
