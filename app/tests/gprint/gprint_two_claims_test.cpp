// Two claims open side by side in one program, each under its own data folder, each
// with the program's own Global Print Screen: every entry prints from the claim of the
// screen it was chosen on, whichever claim was opened last.
#include <gtest/gtest.h>

#include <QApplication>

#include <set>
#include <string>
#include <vector>

#include "gprint_fixture.h"
#include "qx/app/gprint/gprint_window.h"
#include "qx/app/program.h"
#include "qx/base/ui.h"
#include "qx/paradox/dataset.h"
#include "qx/sample/datafolder.h"

namespace {

using namespace qx::app;
using namespace qx::app::testing;

// The second claim: the sample with other numbers and more lines per room, so that its
// claims row and its claim folder's tables both print differently.
constexpr const char* kOtherNumber = "CL-7730-554";
constexpr const char* kOtherPolicy = "POL-0091-88";

void buildOtherClaim(const fs::path& archive) {
  qx::sample::BuildArchiveFromFolder(archive, [](const fs::path& folder) {
    qx::sample::SampleClaimOptions options;
    options.photos = 2;
    options.linesPerRoom = 7;
    qx::sample::SampleClaimInfo info = qx::sample::BuildSampleClaimFolder(folder, options);
    qx::paradox::Table claims;
    claims.setDatabaseName(folder.string());
    claims.setTableName("CLAIMS.DB");
    claims.open();
    claims.first();
    claims.edit();
    claims.fieldByName("ClaimNumber").setAsString(kOtherNumber);
    claims.fieldByName("PolicyNumber").setAsString(kOtherPolicy);
    claims.post();
    claims.close();
    info.claimNumber = kOtherNumber;
    return info;
  });
}

// A data folder of its own: the shared one's tables without its open claim (the work
// folder and the claims register at the root).
void copyDataFolder(const fs::path& from, const fs::path& to) {
  fs::create_directories(to);
  for (const auto& e : fs::directory_iterator(from)) {
    std::string name = e.path().filename().string();
    for (char& c : name) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    if (name == "CLAIM.QXE" || name.rfind("CLAIMS.", 0) == 0) continue;
    fs::copy(e.path(), to / e.path().filename(), fs::copy_options::recursive);
  }
}

class TwoClaims : public SampleClaimSuite {};

// The first entry of every kind but the chosen-only ones (photo sheets, scanned
// document) on a screen's list (put there on the first call), printed to the preview:
// each entry's pages.
std::vector<std::string> printEveryKind(TForm_GPrint& screen, ScreenRig& rig) {
  GPrintScreen& s = screen.model();
  if (s.printList().empty()) {
    std::set<int> kinds;
    for (std::size_t i = 0; i < s.sources().size(); ++i) {
      const SourceNode& node = s.sources()[i];
      if (!node.ident || kinds.count(node.ident->Kind) || node.ident->Kind == kPrintPhotos ||
          node.ident->Kind == kPrintScannedDocument)
        continue;
      kinds.insert(node.ident->Kind);
      s.AddToPrintList(static_cast<int>(i), -1);
    }
    screen.refresh();
  }
  rig.previewed.clear();
  rig.preview();
  screen.BitBtn_Print->click();
  std::vector<std::string> entries(s.printList().size());
  if (rig.previewed.size() != 1) return {};
  const std::vector<std::string> pages = pageTexts(rig.previewed.front());
  for (std::size_t p = 0; p < pages.size(); ++p) {
    const int entry = s.printRun().EntryOfPage(p);
    if (entry >= 0 && entry < static_cast<int>(entries.size())) entries[entry] += pages[p];
  }
  return entries;
}

int count(const std::string& text, const std::string& needle) {
  int n = 0;
  for (std::size_t at = text.find(needle); at != std::string::npos; at = text.find(needle, at + needle.size())) ++n;
  return n;
}

TEST_F(TwoClaims, EachScreenPrintsItsOwnClaimWhicheverWasOpenedLast) {
  InstallProgramHooks();
  qx::base::ScriptedUi ui;
  ui.install();
  const std::string number = session().ClaimsTable->fieldByName("ClaimNumber").asString();
  const std::string policy = session().ClaimsTable->fieldByName("PolicyNumber").asString();
  ASSERT_NE(number, kOtherNumber);

  // The first claim printed while it is the only one open.
  ScreenRig firstRig;
  const auto first = MakePrintScreen(run_->outline(), firstRig.rs);
  first->show();
  QApplication::processEvents();
  const std::vector<std::string> alone = printEveryKind(*first, firstRig);
  ASSERT_GE(alone.size(), 10u) << ::testing::PrintToString(ui.texts());

  // The second claim, opened by the program's opening into a data folder of its own.
  qx::test::TempDir dir;
  const fs::path otherData = dir.path() / "data";
  copyDataFolder(dataFolder(), otherData);
  qx::sample::WritePrinterIni(dir.path() / "QXRCMD.ini", otherData);
  buildOtherClaim(dir.path() / "Other.QXR");
  auto other = OpenClaimRun(dir.path() / "QXRCMD.ini", dir.path() / "Other.QXR");
  struct Close {
    std::unique_ptr<qx::claimrun::ClaimRun>& run;
    ~Close() {
      run->CloseClaim();
      run.reset();
      // The shared claim's folder is the program's data folder again.
      qx::paradox::Session::instance().setAlias(qx::db::kClaimsAlias, SampleClaimSuite::session().DataFolderPath);
      qx::db::ResetAliasPathCache();
    }
  } close{other};
  ScreenRig otherRig;
  const auto second = MakePrintScreen(other->outline(), otherRig.rs);
  second->show();
  QApplication::processEvents();

  // The first claim again, the second one open and opened last: the same pages.
  const std::vector<std::string> beside = printEveryKind(*first, firstRig);
  ASSERT_EQ(beside.size(), alone.size());
  for (std::size_t e = 0; e < alone.size(); ++e) {
    SCOPED_TRACE(first->model().printList()[e].text);
    EXPECT_EQ(firstDifference({beside[e]}, {alone[e]}), "");
    EXPECT_EQ(count(beside[e], kOtherNumber) + count(beside[e], kOtherPolicy), 0);
  }

  // The second claim's entries carry its own numbers, never the first claim's.
  const std::vector<std::string> theirs = printEveryKind(*second, otherRig);
  ASSERT_EQ(theirs.size(), alone.size()) << ::testing::PrintToString(ui.texts());
  for (std::size_t e = 0; e < theirs.size(); ++e) {
    SCOPED_TRACE(second->model().printList()[e].text);
    EXPECT_GT(count(theirs[e], kOtherNumber) + count(theirs[e], kOtherPolicy), 0);
    EXPECT_EQ(count(theirs[e], number) + count(theirs[e], policy), 0);
  }
  EXPECT_EQ(ui.texts(), std::vector<std::string>{});
}

}  // namespace
