// Opening the sample claim end to end, its outline, and the safe forms of the opening
// with crafted archives.
#include <gtest/gtest.h>

#include <QBuffer>
#include <QImage>

#include <algorithm>
#include <bit>
#include <cerrno>
#include <cstring>
#include <limits>
#include <optional>
#include <sstream>

#include "entry_fixture.h"
#include "qx/claimrun/claimrun.h"
#include "qx/app/entry/mainwindow.h"
#include "qx/base/ini.h"
#include "qx/base/paths.h"
#include "qx/base/ui.h"
#include "qx/base/unzip.h"
#include "qx/db/claimsession.h"
#include "qx/db/common.h"
#include "qx/db/updatepass.h"
#include "qx/estimate/registry.h"
#include "qx/estimate/session.h"
#include "qx/paradox/writer.h"
#include "qx/sample/sampleclaim.h"
#include "qx/sample/testing/samplefiles.h"

namespace {

using namespace qx::app;
using namespace qx::claimrun;
using namespace qx::app::testing;
using qx::base::ScriptedUi;

// Logs of the Update pass that would have been shown; no viewer starts in the tests.
std::vector<fs::path> shownLogs;
const bool kViewerInstalled = (qx::db::SetUpdateLogViewer([](const fs::path& log) { shownLogs.push_back(log); }), true);

// Level, text and code of every item, one a line.
std::string dump(const ClaimOutlineTree& outline) {
  std::ostringstream out;
  for (int i = 1; i <= outline.itemCount(); ++i) {
    const auto& n = outline.item(i);
    out << std::string(static_cast<std::size_t>(n.level - 1), ' ');
    for (char c : n.text) out << (c == '\x01' ? std::string("^A") : std::string(1, c));
    if (n.block) out << " [" << n.code() << "]";
    if (n.level == 2 && n.table) out << " <" << n.tag << ">";
    out << "\n";
  }
  return out.str();
}

// A data folder made by the data-folder tool and the sample claim, shared by the suite.
class SampleClaim : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    qx::sample::SampleClaimOptions options;
    options.photos = 3;
    options.photoCases = false;
    const auto& files = qx::sample::testing::SharedSampleClaimFiles(options);
    data_ = files.data;
    ini_ = files.ini;
    archive_ = files.archive;
    info_ = files.info;
  }

  static fs::path data_, ini_, archive_;
  static qx::sample::SampleClaimInfo info_;
};
fs::path SampleClaim::data_, SampleClaim::ini_, SampleClaim::archive_;
qx::sample::SampleClaimInfo SampleClaim::info_;

TEST_F(SampleClaim, OpensEndToEndAndLeavesTheDataFolderAsItWas) {
  ScriptedUi ui;
  ui.install();
  const auto registerBefore = snapshot(data_, "claims.*");
  const std::size_t blocksBefore = qx::db::TrackedBlockCount();
  shownLogs.clear();
  ClaimRun run(ini_);
  bool shown = false;
  const bool ok = run.Run(archive_, [&](ClaimOutlineTree& outline) {
    shown = true;
    const fs::path work = data_ / "claim.qxe" / "claim.qxn";
    EXPECT_EQ(qx::db::GetClaimDir(run.session()), work);
    EXPECT_EQ(run.session().DataFolderPath, data_.string());
    EXPECT_EQ(run.session().EditionCode, 1);
    EXPECT_EQ(run.session().CurrentUserName, "MANAGER");
    ASSERT_NE(run.session().ClaimsTable, nullptr);
    EXPECT_EQ(run.session().ClaimsTable->state(), qx::paradox::DataSetState::Edit);
    EXPECT_EQ(run.session().ClaimsTable->fieldByName("ClaimNumber").asString(), info_.claimNumber);
    ASSERT_NE(run.session().EstimateTable, nullptr);
    EXPECT_TRUE(run.session().EstimateTable->active());
    ASSERT_NE(run.session().RepairsTable, nullptr);
    EXPECT_FALSE(run.session().RepairsTable->active());
    EXPECT_NE(run.session().ValueTable, nullptr);
    ASSERT_NE(qx::estimate::EstimateState(run.session()).DBRegistry, nullptr);
    EXPECT_EQ(qx::estimate::EstimateState(run.session()).DBRegistry->BuildingList().size(), 1u);
    EXPECT_TRUE(fs::is_directory(data_ / "Network"));
    // The claim's own claims table stands at the root; its row on disk keeps its folders.
    qx::paradox::Table onDisk;
    onDisk.setDatabaseName(data_.string());
    onDisk.setTableName("claims.db");
    onDisk.open();
    EXPECT_EQ(onDisk.fieldByName("ClaimNumber").asString(), info_.claimNumber);
    EXPECT_EQ(onDisk.fieldByName("Claimdir").asString(), "C0000001");
    EXPECT_GT(snapshot(work).size(), 100u);
  });
  EXPECT_TRUE(ok);
  EXPECT_TRUE(shown);
  EXPECT_TRUE(shownLogs.empty()) << "the Update pass found fault with the sample claim";
  EXPECT_TRUE(ui.events().empty()) << ui.texts().front();
  EXPECT_TRUE(folderEmpty(data_ / "claim.qxe" / "claim.qxn"));
  EXPECT_EQ(snapshot(data_, "claims.*"), registerBefore);
  EXPECT_FALSE(fs::exists(RegisterAsideFolder(data_)));
  EXPECT_EQ(run.session().ClaimsTable, nullptr);
  EXPECT_EQ(run.session().EstimateTable, nullptr);
  EXPECT_EQ(qx::estimate::EstimateState(run.session()).DBRegistry, nullptr);
  EXPECT_EQ(qx::db::TrackedBlockCount(), blocksBefore);
}

// The claim's own figures and dates are on every print: one that no page can show is
// refused as the claim opens, in words naming table, field and row, and the data folder
// is left as it was; the calendar's first and last days open.
TEST_F(SampleClaim, FiguresAndDatesNoPageCanShowAreRefusedAsTheClaimOpens) {
  using qx::paradox::Value;
  using qx::paradox::FieldType;
  constexpr double kNoNumber = 12345.678;  // written, then made a NaN in the file's bytes
  struct Case {
    const char* what;
    const char* field;
    Value value;
    std::string refused;  // empty: the claim opens
  };
  const auto date = [](std::int32_t days) { return Value(FieldType::Date, qx::paradox::Date{days}); };
  const std::string out = "CLAIMS.DB, row 1: field \"DateOfLoss\" holds a date out of the calendar's range.";
  const Case cases[] = {
      {"a date before the calendar", "DateOfLoss", date(-800000), out},
      {"the highest day number", "DateOfLoss", date(2147483647), out},
      {"the day after the calendar", "DateOfLoss", date(qx::paradox::daysFromCivil(10000, 1, 1)), out},
      {"the calendar's last day", "DateOfLoss", date(qx::paradox::daysFromCivil(9999, 12, 31)), ""},
      {"the calendar's first day", "DateOfLoss", date(qx::paradox::daysFromCivil(1, 1, 1)), ""},
      {"a time past the day", "TimeOfLoss", Value(FieldType::Time, qx::paradox::Time{86400000}),
       "CLAIMS.DB, row 1: field \"TimeOfLoss\" holds a time outside the day."},
      {"a figure too large", "Building_RCV", Value(FieldType::Money, 1e300),
       "CLAIMS.DB, row 1: field \"Building_RCV\" holds 1E300, a number too large to print."},
      {"a figure that is no number", "PLoss", Value(FieldType::Money, kNoNumber),
       "CLAIMS.DB, row 1: field \"PLoss\" holds a value that is not a number."},
  };
  // A double as the table file stores it: big-endian, sign flipped (all bits of a negative).
  auto stored = [](double v) {
    std::uint64_t bits = std::bit_cast<std::uint64_t>(v);
    bits = (bits >> 63) ? ~bits : bits ^ (std::uint64_t{1} << 63);
    std::string b(8, '\0');
    for (int i = 0; i < 8; ++i) b[static_cast<std::size_t>(i)] = static_cast<char>(bits >> (8 * (7 - i)));
    return b;
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    qx::test::TempDir dir;
    const fs::path files = dir.path() / "files";
    fs::create_directories(files);
    qx::base::extractArchive(archive_, files);
    {
      auto claims = qx::paradox::TableWriter::open(qx::base::findCaseInsensitive(files, "CLAIMS.DB"));
      const auto id = claims->recordIds().at(0);
      std::vector<Value> row = claims->record(id);
      row.at(static_cast<std::size_t>(claims->schema().fieldIndex(c.field))) = c.value;
      claims->update(id, row);
    }
    if (std::holds_alternative<double>(c.value.data()) && c.value.number() == kNoNumber) {
      const fs::path db = qx::base::findCaseInsensitive(files, "CLAIMS.DB");
      std::string bytes = qx::base::readFile(db);
      const std::size_t at = bytes.find(stored(kNoNumber));
      ASSERT_NE(at, std::string::npos);
      bytes.replace(at, 8, stored(std::numeric_limits<double>::quiet_NaN()));
      qx::test::writeFile(db, bytes);
    }
    std::vector<ZipItem> items;
    for (const auto& [name, bytes] : snapshot(files)) items.push_back({name, bytes});
    const fs::path crafted = dir.path() / "claim.qxr";
    makeZip(crafted, items);

    const auto registerBefore = snapshot(data_, "claims.*");
    ScriptedUi ui;
    ui.install();
    ClaimRun run(ini_);
    bool shown = false;
    const bool opened = run.Run(crafted, [&](ClaimOutlineTree&) { shown = true; });
    EXPECT_EQ(opened, c.refused.empty());
    EXPECT_EQ(shown, c.refused.empty());
    if (c.refused.empty()) {
      EXPECT_EQ(ui.texts(), std::vector<std::string>{});
    } else {
      EXPECT_EQ(ui.texts().size(), 1u);
      for (const std::string& box : ui.texts()) EXPECT_NE(box.find(c.refused), std::string::npos) << box;
    }
    EXPECT_EQ(snapshot(data_, "claims.*"), registerBefore);
    EXPECT_TRUE(folderEmpty(data_ / "claim.qxe" / "claim.qxn"));
  }
}

// The Update pass runs on the window the caller passes in (the program its progress
// window): one window for the opening, shown before the first step, told the work folder,
// hidden and closed when the pass ends; without one the pass runs without a window.
TEST_F(SampleClaim, UpdatePassRunsOnTheWindowTheCallerPasses) {
  struct SeenWindow final : qx::db::UpdateWindow {
    explicit SeenWindow(std::vector<std::string>& log) : log(log) {}
    ~SeenWindow() override { log.push_back(visible ? "closed while shown" : "closed"); }
    void ShowStep(const std::string& text) override { log.push_back("step " + text); }
    void ShowWindow() override { visible = true, log.push_back("shown"); }
    void HideWindow() override {
      if (visible) log.push_back("hidden");
      visible = false;
    }
    bool WindowVisible() const override { return visible; }
    void SetFinished(bool) override {}
    void ProcessMessages() override {}
    std::vector<std::string>& log;
    bool visible = false;
  };
  ScriptedUi ui;
  ui.install();
  std::vector<std::string> log;
  int made = 0;
  {
    ClaimRun run(ini_, DefaultClaimOpenSteps([&] {
                   ++made;
                   return std::make_unique<SeenWindow>(log);
                 }));
    run.OpenClaimArchive(archive_);
    EXPECT_EQ(made, 1);
    ASSERT_GE(log.size(), 4u);
    EXPECT_EQ(log.front(), "shown");
    const std::string work = (data_ / "claim.qxe" / "claim.qxn").string();
    EXPECT_TRUE(std::any_of(log.begin(), log.end(), [&](const std::string& line) {
      return line.rfind("step ", 0) == 0 && line.find(work) != std::string::npos;
    })) << ::testing::PrintToString(log);
    EXPECT_EQ(std::vector<std::string>(log.end() - 2, log.end()), (std::vector<std::string>{"hidden", "closed"}));
  }
  // The same opening without a window brings the tables to the same state.
  ClaimRun windowless(ini_);
  windowless.OpenClaimArchive(archive_);
  windowless.OpenClaimTables();
  EXPECT_EQ(windowless.session().ClaimsTable->fieldByName("ClaimNumber").asString(), info_.claimNumber);
  EXPECT_EQ(made, 1);
  EXPECT_TRUE(ui.events().empty()) << ui.texts().front();
}

TEST_F(SampleClaim, OutlineListsEveryEnclosure) {
  ScriptedUi ui;
  ui.install();
  ClaimRun run(ini_);
  std::string items;
  ASSERT_TRUE(run.Run(archive_, [&](ClaimOutlineTree& outline) { items = dump(outline); }));
  EXPECT_EQ(items,
            "Claim Enclosures\n"
            " CLAIM DATA\n"
            "  Loss Information [-1]\n"
            "  Activity Log/Diary [-2]\n"
            "  Invoice/Billing [-3]\n"
            " NONCON BUILDING ESTIMATE <2>\n"
            "  Dwelling Repairs [1]\n"
            "   Scope of Damage [2]\n"
            "   Total Page [3]\n"
            "  Dwelling - First Report [4]\n"
            "  Water Loss Repairs [11]\n"
            "   Scope of Damage [2]\n"
            "   Total Page [3]\n"
            "  Mold Remediation [14]\n"
            "   Scope of Damage [2]\n"
            "   Total Page [3]\n"
            " A. P. S. ESTIMATE <8>\n"
            "  Detached Garage [2]\n"
            "   Scope of Damage [2]\n"
            "   Total Page [3]\n"
            "  Fence and Shed [12]\n"
            "   Scope of Damage [2]\n"
            "   Total Page [3]\n"
            " CONTENTS ESTIMATE <9>\n"
            "  Contents Inventory [3]\n"
            "   Inventory of Items [2]\n"
            "   Inventory Summary [3]\n"
            "  Water Loss Contents [13]\n"
            "   Inventory of Items [2]\n"
            "   Inventory Summary [3]\n"
            " A. L. E. ESTIMATE <10>\n"
            "  Hotel and Meals [5]\n"
            " SQFT VALUATIONS <6>\n"
            "  Dwelling Valuation [1]\n"
            " REPORTS <3>\n"
            "  Preliminary Report [1]\n"
            "  ^AFirst Status Report [2]\n"
            " FORMS <4>\n"
            "  Sworn Statement in Proof of Loss [1]\n"
            "  Proof of Loss [2]\n"
            "  Property Loss Notice [3]\n"
            "  NFIP Final Report [4]\n"
            "  NFIP Preliminary Report [5]\n"
            "  Building RC Proof of Loss [6]\n"
            "  NFIP RC Proof of Loss [7]\n"
            "  Contents RC Proof of Loss [8]\n"
            "  ICC Proof of Loss [9]\n"
            "  ICC Adjuster Report [10]\n"
            "  Sworn Proof of Loss [11]\n"
            "  Short Form Report [12]\n"
            "  Ostrel < 10 Report [13]\n"
            "  H.J.S.B. Report [14]\n"
            "  NFIP Adjuster Prelim Assessment [15]\n"
            "  Proof of Loss Part 1 [16]\n"
            " DIAGRAMS <7>\n"
            "  First Floor Plan [1]\n"
            "  Roof Plan [2]\n"
            " DIGITAL PHOTOS <1>\n"
            "  Front Elevation [1]\n"
            "  Rear Elevation [2]\n"
            "  Roof - Front Slope [3]\n"
            " SCANNED DOCUMENTS <16>\n"
            "  Signed Proof of Loss [1]\n"
            "  Roofer's Estimate [2]\n"
            " NOTEBOOKS <11>\n"
            "  Inspection Notes [1]\n"
            "  Insured's Statement [2]\n");
  EXPECT_GE(info_.lineItems, 300);
}

TEST_F(SampleClaim, MainWindowTakesTheArchiveFromTheCommandLine) {
  ScriptedUi ui;
  ui.install();  // an open dialog would fail the test: none is scripted
  TCmdLineQXRPrinter window({archive_.string()}, ini_);
  EXPECT_EQ(window.windowTitle().toStdString(), "Command Line Claim Printer - V1.0");
  int screens = 0;
  window.printScreen = [&](ClaimOutlineTree& outline) {
    ++screens;
    EXPECT_GT(outline.itemCount(), 20);
  };
  window.show();
  EXPECT_EQ(screens, 1);
  EXPECT_EQ(window.exitCode(), 0);
  EXPECT_TRUE(folderEmpty(data_ / "claim.qxe" / "claim.qxn"));
}

TEST(MainWindow, CancelledDialogEndsWithoutTouchingTheDataFolder) {
  SmallDataFolder folder;
  const auto before = snapshot(folder.data);
  ScriptedUi ui;
  ui.install();
  ui.answerFile(std::nullopt);
  TCmdLineQXRPrinter window({}, folder.ini);
  bool shown = false;
  window.printScreen = [&](ClaimOutlineTree&) { shown = true; };
  window.show();
  EXPECT_EQ(ui.pendingAnswers(), 0u);
  EXPECT_FALSE(shown);
  EXPECT_EQ(snapshot(folder.data), before);
  EXPECT_FALSE(fs::exists(folder.data / "claim.qxe"));
  EXPECT_FALSE(fs::exists(folder.data / "Network"));
}

// ---------------------------------------------------------------- safe forms

struct BadArchive {
  const char* label;
  std::vector<ZipItem> items;  // empty: the archive file is written from raw instead
  std::string raw;
  const char* message;         // part of the one message shown
};

class CraftedArchive : public ::testing::TestWithParam<BadArchive> {};

TEST_P(CraftedArchive, EndsWithOneMessageAnEmptiedWorkFolderAndTheRegisterKept) {
  const BadArchive& c = GetParam();
  SmallDataFolder folder;
  const fs::path archive = folder.dir.path() / "bad.qxr";
  if (!c.items.empty())
    makeZip(archive, c.items);
  else if (c.raw != "<missing>")
    qx::test::writeFile(archive, c.raw);
  const auto registerBefore = snapshot(folder.data, "claims.*");
  ScriptedUi ui;
  ui.install();
  ClaimRun run(folder.ini);
  bool shown = false;
  EXPECT_FALSE(run.Run(archive, [&](ClaimOutlineTree&) { shown = true; }));
  EXPECT_FALSE(shown);
  ASSERT_EQ(ui.events().size(), 1u);
  EXPECT_EQ(ui.events()[0].kind, qx::base::MsgKind::Error);
  EXPECT_NE(ui.events()[0].text.find(c.message), std::string::npos) << ui.events()[0].text;
  // Tables are named as the archive's, never by the work folder's path.
  EXPECT_EQ(ui.events()[0].text.find((folder.data / "claim.qxe" / "claim.qxn").string()), std::string::npos)
      << ui.events()[0].text;
  EXPECT_TRUE(folderEmpty(folder.data / "claim.qxe" / "claim.qxn"));
  EXPECT_EQ(snapshot(folder.data, "claims.*"), registerBefore);
  EXPECT_FALSE(fs::exists(folder.dir.path() / "evil.txt"));
  EXPECT_FALSE(fs::exists(folder.data / "claim.qxe" / "evil.txt"));
  EXPECT_EQ(run.session().ClaimsTable, nullptr);
}

const std::string kNotATable(4096, 'x');

INSTANTIATE_TEST_SUITE_P(
    Entry, CraftedArchive,
    ::testing::Values(
        BadArchive{"NotAZip", {}, "This is a text file, not an archive.", "could not be opened"},
        BadArchive{"Missing", {}, "<missing>", "could not be opened"},
        BadArchive{"ParentPath", {{"CLAIMS.DB", "x"}, {"../evil.txt", "boom"}}, "", "../evil.txt"},
        BadArchive{"DeepParentPath", {{"CLAIMS.DB", "x"}, {"a/../../../evil.txt", "boom"}}, "", "evil.txt"},
        BadArchive{"AbsolutePath", {{"/tmp/evil.txt", "boom"}}, "", "/tmp/evil.txt"},
        BadArchive{"DriveLetter", {{"C:\\evil.txt", "boom"}}, "", "evil.txt"},
        BadArchive{"NoClaimsTable", {{"readme.txt", "hello"}, {"ESTIMATE.DB", "x"}}, "", "no claims table"},
        BadArchive{"UnreadableClaimsTable", {{"Claims.db", kNotATable}}, "", "Claims.db"}),
    [](const auto& info) { return std::string(info.param.label); });

TEST(ClaimOpening, UnsetOrMissingDataFolderStopsBeforeAnythingIsWritten) {
  struct Case {
    const char* label;
    std::string iniText;  // "<none>": no settings file at all
    std::string message;
  };
  const Case cases[] = {
      {"no settings file", "<none>", "QXRCMD.ini\" is missing (" + std::string(std::strerror(ENOENT)) + ")"},
      {"empty key", "[BDEAlias]\r\nQXNCLAIMSDB=\r\n", "The data folder is not set"},
      {"blank key", "[BDEAlias]\r\nQXNCLAIMSDB=   \r\n", "The data folder is not set"},
      {"missing folder", "[BDEAlias]\r\nQXNCLAIMSDB=/nonexistent/qx-data-folder\r\n", "does not exist"},
      {"root", "[BDEAlias]\r\nQXNCLAIMSDB=/\r\n", "root"},
      // A folder that exists but was not made for this program (here: empty).
      {"not a data folder", "<empty folder>", "has no print-template tables (PGT.db, PGTI.db)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    qx::test::TempDir dir;
    const fs::path ini = dir / "QXRCMD.ini";
    if (c.iniText == "<empty folder>") {
      fs::create_directories(dir / "data");
      qx::sample::WritePrinterIni(ini, dir / "data");
    } else if (c.iniText != "<none>") {
      qx::test::writeFile(ini, c.iniText);
    }
    const fs::path archive = dir / "claim.qxr";
    makeZip(archive, {{"CLAIMS.DB", "x"}});
    const auto before = snapshot(dir.path());
    ScriptedUi ui;
    ui.install();
    ClaimRun run(ini);
    EXPECT_FALSE(run.Run(archive, nullptr));
    ASSERT_EQ(ui.events().size(), 1u);
    EXPECT_NE(ui.events()[0].text.find(c.message), std::string::npos) << ui.events()[0].text;
    EXPECT_EQ(snapshot(dir.path()), before);
    EXPECT_FALSE(fs::exists("/claim.qxe"));
    EXPECT_FALSE(fs::exists("/nonexistent"));
  }
}

TEST(ClaimOpening, EmptyClaimsTableIsNotAClaim) {
  SmallDataFolder folder;
  qx::test::TempDir claim;
  qx::db::ParadoxTableFileBuilder builder;
  qx::db::MakeEmptyTable(claim.path(), "CLAIMS", true, builder);
  const fs::path archive = folder.dir.path() / "empty.qxr";
  std::vector<ZipItem> items;
  for (const auto& [name, bytes] : snapshot(claim.path())) items.push_back({name, bytes});
  makeZip(archive, items);
  const auto registerBefore = snapshot(folder.data, "claims.*");
  ScriptedUi ui;
  ui.install();
  ClaimRun run(folder.ini);
  EXPECT_FALSE(run.Run(archive, nullptr));
  ASSERT_EQ(ui.events().size(), 1u);
  EXPECT_NE(ui.events()[0].text.find("holds no claim"), std::string::npos) << ui.events()[0].text;
  EXPECT_EQ(snapshot(folder.data, "claims.*"), registerBefore);
  EXPECT_TRUE(folderEmpty(folder.data / "claim.qxe" / "claim.qxn"));
}

// The carrier's logo bitmap of the data folder: a missing, damaged or oversized one is
// reported once and the run goes on without it.
TEST(ClaimOpening, LogoIsLoadedWithinThePictureLimitsOrReportedOnce) {
  qx::test::TempDir dir;
  const fs::path archive = dir.path() / "claim.qxr";
  qx::sample::SampleClaimOptions options;
  options.photos = 1;
  qx::sample::BuildSampleClaimArchive(archive, options);
  QImage valid(8, 4, QImage::Format_RGB32);
  valid.fill(Qt::blue);
  QByteArray bmp;
  QBuffer buffer(&bmp);
  buffer.open(QIODevice::WriteOnly);
  ASSERT_TRUE(valid.save(&buffer, "BMP"));
  // The same header declaring 70000 x 70000 pixels (19 gigabytes decoded).
  std::string forged(bmp.constData(), 54);
  for (int at : {18, 22}) forged[at] = char(0x70), forged[at + 1] = char(0x11), forged[at + 2] = char(0x01), forged[at + 3] = 0;
  const struct {
    const char* name;
    std::optional<std::string> file;
    bool loaded;
  } cases[] = {
      {"missing", std::nullopt, false},
      {"forged", forged, false},
      {"text", std::string("BM not a bitmap"), false},
      {"valid", std::string(bmp.constData(), static_cast<std::size_t>(bmp.size())), true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    SmallDataFolder folder;
    qx::base::IniDocument ini;
    ini.writeString("BDEAlias", "QXNCLAIMSDB", folder.data.string());
    ini.writeBool("BDEAlias", "BRENMOOR", true);
    qx::base::writeFileAtomic(folder.ini, ini.text());
    if (c.file) qx::test::writeFile(folder.data / "brenlogo.bmp", *c.file);
    ScriptedUi ui;
    ui.install();
    ClaimRun run(folder.ini);
    int screens = 0;
    EXPECT_TRUE(run.Run(archive, [&](ClaimOutlineTree&) {
      ++screens;
      EXPECT_EQ(run.session().EditionCode, 4);
      if (c.loaded) {
        ASSERT_NE(run.session().LogoBitmap, nullptr);
        EXPECT_EQ(run.session().LogoBitmap->size(), QSize(8, 4));
      } else {
        EXPECT_EQ(run.session().LogoBitmap, nullptr);
      }
    }));
    EXPECT_EQ(screens, 1);
    EXPECT_EQ(ui.texts(), c.loaded ? std::vector<std::string>{} : std::vector<std::string>{"Could not load Logo"});
  }
}

TEST(ClaimOpening, UpdatePassLogIsKeptWhereTheBoxSaysAfterTheClaimCloses) {
  SmallDataFolder folder;
  qx::test::TempDir claim;
  qx::db::ParadoxTableFileBuilder builder;
  qx::db::MakeEmptyTable(claim.path(), "CLAIMS", true, builder);
  {
    qx::paradox::Table t;
    t.setDatabaseName(claim.path().string());
    t.setTableName("CLAIMS.DB");
    t.open();
    t.append();
    t.fieldByName("ClaimNumber").setAsString("LOG-1");
    t.post();
  }
  const fs::path archive = folder.dir.path() / "log.qxr";
  std::vector<ZipItem> items;
  for (const auto& [name, bytes] : snapshot(claim.path())) items.push_back({name, bytes});
  // The phone book the pass extends first is no table at all.
  items.push_back({"LocalPB.db", kNotATable});
  makeZip(archive, items);
  // The program's own viewer, not the recorder of the other tests.
  qx::db::SetUpdateLogViewer({});
  struct Recorder {
    ~Recorder() { qx::db::SetUpdateLogViewer([](const fs::path& log) { shownLogs.push_back(log); }); }
  } restore;
  ScriptedUi ui;
  ui.install();
  ClaimRun run(folder.ini);
  run.Run(archive, nullptr);
  const std::string intro = "Bringing the tables up to date logged problems.\r\nThe log is kept in:\r\n";
  std::string named;
  for (const std::string& text : ui.texts())
    if (text.rfind(intro, 0) == 0) named = text.substr(intro.size());
  ASSERT_FALSE(named.empty()) << ::testing::PrintToString(ui.texts());
  EXPECT_EQ(fs::path(named), folder.data / "claim.qxe" / "errorlog.txt");
  EXPECT_TRUE(folderEmpty(folder.data / "claim.qxe" / "claim.qxn"));
  ASSERT_TRUE(fs::exists(named));
  EXPECT_NE(qx::base::readFile(named).find("LocalPB"), std::string::npos) << qx::base::readFile(named);
}

TEST(ClaimOpening, ClaimWithoutEstimatesHasNoEstimateTableAndEmptyGroups) {
  SmallDataFolder folder;
  ASSERT_GT(folder.data.string().size(), 128u);
  qx::test::TempDir claim;
  qx::db::ParadoxTableFileBuilder builder;
  qx::db::MakeEmptyTable(claim.path(), "CLAIMS", true, builder);
  {
    qx::paradox::Table t;
    t.setDatabaseName(claim.path().string());
    t.setTableName("CLAIMS.DB");
    t.open();
    t.append();
    t.fieldByName("ClaimNumber").setAsString("BARE-1");
    t.post();
  }
  const fs::path archive = folder.dir.path() / "bare.qxr";
  std::vector<ZipItem> items;
  for (const auto& [name, bytes] : snapshot(claim.path())) items.push_back({name, bytes});
  // A journal in an archive is never replayed, nor copied to the data-folder root.
  items.push_back({"CLAIMS.DB-journal", "not a journal of this table"});
  makeZip(archive, items);
  ScriptedUi ui;
  ui.install();
  ClaimRun run(folder.ini);
  int screens = 0;
  EXPECT_TRUE(run.Run(archive, [&](ClaimOutlineTree& outline) {
    ++screens;
    EXPECT_TRUE(snapshot(folder.data, "*-journal").empty());
    EXPECT_TRUE(snapshot(run.workFolder(), "*-journal").empty());
    EXPECT_EQ(run.session().EstimateTable, nullptr);
    // The whole data-folder path, however long.
    EXPECT_EQ(run.session().DataFolderPath, folder.data.string());
    ASSERT_EQ(outline.itemCount(), 2 + 3 + 11);
    for (int group : outline.children(1)) {
      if (outline.item(group).text == "CLAIM DATA") continue;
      EXPECT_EQ(outline.directChildCount(group), 0) << outline.item(group).text;
    }
  }));
  EXPECT_EQ(screens, 1);
  EXPECT_TRUE(folderEmpty(folder.data / "claim.qxe" / "claim.qxn"));
}

// ---------------------------------------------------------------- the claims register

TEST(ClaimsRegister, PutBackAfterAnAbnormalEnd) {
  SmallDataFolder folder;
  const auto original = snapshot(folder.data, "claims.*");
  // A run that ended without closing: register aside, a claim's copy at the root.
  MoveClaimsRegisterAside(folder.data);
  EXPECT_TRUE(snapshot(folder.data, "claims.*").empty());
  qx::test::writeFile(folder.data / "Claims.db", "the claim's copy");
  qx::test::writeFile(folder.data / "CLAIMS.MB", "its blobs");
  RestoreClaimsRegister(folder.data);
  EXPECT_EQ(snapshot(folder.data, "claims.*"), original);
  EXPECT_FALSE(fs::exists(RegisterAsideFolder(folder.data)));
  RestoreClaimsRegister(folder.data);  // nothing aside: nothing happens
  EXPECT_EQ(snapshot(folder.data, "claims.*"), original);
}

TEST(ClaimsRegister, CrashWhileMovingAsideKeepsTheFilesAtTheRoot) {
  SmallDataFolder folder;
  const auto original = snapshot(folder.data, "claims.*");
  ASSERT_GE(original.size(), 2u);
  // Only the first file made it aside, and the marker was never written.
  const fs::path aside = RegisterAsideFolder(folder.data);
  fs::create_directories(aside);
  const std::string first = original.begin()->first;
  fs::rename(folder.data / first, aside / first);
  RestoreClaimsRegister(folder.data);
  EXPECT_EQ(snapshot(folder.data, "claims.*"), original);
}

TEST(ClaimsRegister, NextStartAfterAnAbnormalEndRestoresItFirst) {
  SmallDataFolder folder;
  const auto original = snapshot(folder.data, "claims.*");
  MoveClaimsRegisterAside(folder.data);
  qx::test::writeFile(folder.data / "CLAIMS.DB", "left over from the crashed run");
  const fs::path archive = folder.dir.path() / "bad.qxr";
  qx::test::writeFile(archive, "not a zip");
  ScriptedUi ui;
  ui.install();
  ClaimRun run(folder.ini);
  EXPECT_FALSE(run.Run(archive, nullptr));
  EXPECT_EQ(snapshot(folder.data, "claims.*"), original);
}

TEST(WorkFolder, LinkedWorkFolderIsRefused) {
  SmallDataFolder folder;
  qx::test::TempDir elsewhere;
  qx::test::writeFile(elsewhere / "keep.txt", "precious");
  fs::create_directories(folder.data / "claim.qxe");
  fs::create_directory_symlink(elsewhere.path(), folder.data / "claim.qxe" / "claim.qxn");
  const fs::path archive = folder.dir.path() / "claim.qxr";
  makeZip(archive, {{"CLAIMS.DB", "x"}});
  ScriptedUi ui;
  ui.install();
  ClaimRun run(folder.ini);
  EXPECT_FALSE(run.Run(archive, nullptr));
  ASSERT_EQ(ui.events().size(), 1u);
  EXPECT_NE(ui.events()[0].text.find("link"), std::string::npos);
  EXPECT_EQ(qx::test::readFile(elsewhere / "keep.txt"), "precious");
}

}  // namespace

namespace {

// Each file's name, size and digest: a difference shows without every byte.
std::map<std::string, std::pair<std::size_t, std::size_t>> fingerprints(const std::map<std::string, std::string>& files) {
  std::map<std::string, std::pair<std::size_t, std::size_t>> out;
  for (const auto& [name, bytes] : files) out[name] = {bytes.size(), std::hash<std::string>{}(bytes)};
  return out;
}

// The data folder's own register, the folder it waits in and the work folder, as a run
// that ended must leave them: the register at the root as it was, nothing aside.
void expectPutBack(const fs::path& data, const std::map<std::string, std::string>& registerBefore) {
  EXPECT_EQ(fingerprints(snapshot(data, "claims.*")), fingerprints(registerBefore));
  EXPECT_FALSE(fs::exists(RegisterAsideFolder(data)));
  const fs::path work = data / "claim.qxe" / "claim.qxn";
  EXPECT_TRUE(!fs::exists(work) || folderEmpty(work));
}

}  // namespace

// Whichever step of the opening fails as a full disk or a refused folder makes it fail,
// the run ends with one message and the register where it was; the next run then opens
// the claim as a fresh one does.
TEST(ClaimsRegister, EveryFailingStepOfTheOpeningPutsItBack) {
  SmallDataFolder folder;
  const fs::path &data = folder.data, &ini = folder.ini;
  const fs::path archive = folder.dir.path() / "claim.qxr";
  makeZip(archive, {{"CLAIMS.DB", qx::base::readFile(data / "CLAIMS.DB")}});
  const auto registerBefore = snapshot(data, "claims.*");
  ASSERT_GT(registerBefore.size(), 3u);

  const auto fresh = [&] {
    ScriptedUi ui;
    ui.install();
    ClaimRun run(ini);
    std::string outline;
    EXPECT_TRUE(run.Run(archive, [&](ClaimOutlineTree& tree) { outline = dump(tree); })) << ui.texts().front();
    EXPECT_TRUE(ui.events().empty());
    return outline;
  };
  const std::string freshOutline = fresh();
  expectPutBack(data, registerBefore);

  struct Case {
    const char* step;
    int call;  // the step's call that fails (a step met once a file: its nth file)
  } cases[] = {
      {"register aside", 1}, {"register aside", 3}, {"aside marker", 1}, {"work folder", 1}, {"unpack", 1},
      {"templates", 1},      {"update", 1},         {"claims copy", 1},  {"claim tables", 1}, {"outline", 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.step) + " #" + std::to_string(c.call));
    int calls = 0;
    SetOpenStepHook([&](std::string_view step) {
      if (step == c.step && ++calls == c.call)
        throw fs::filesystem_error("cannot write", data, std::make_error_code(std::errc::no_space_on_device));
    });
    {
      ScriptedUi ui;
      ui.install();
      ClaimRun run(ini);
      bool shown = false;
      EXPECT_FALSE(run.Run(archive, [&](ClaimOutlineTree&) { shown = true; }));
      SetOpenStepHook({});
      EXPECT_EQ(calls, c.call) << "the step was not reached";
      EXPECT_FALSE(shown);
      ASSERT_EQ(ui.events().size(), 1u);
      EXPECT_NE(ui.events()[0].text.find(std::strerror(ENOSPC)), std::string::npos) << ui.events()[0].text;
    }
    expectPutBack(data, registerBefore);
    EXPECT_EQ(fresh(), freshOutline);
    expectPutBack(data, registerBefore);
  }
  // The Global Print Screen's own failure too.
  {
    ScriptedUi ui;
    ui.install();
    ClaimRun run(ini);
    EXPECT_FALSE(run.Run(archive, [](ClaimOutlineTree&) { throw std::runtime_error("the screen failed"); }));
    EXPECT_EQ(ui.events().size(), 1u);
  }
  expectPutBack(data, registerBefore);
}

// A data folder at a path so long that the register's place aside cannot be named in
// full ("File name too long"): the run fails in words and the register stays at the root.
TEST(ClaimsRegister, DataFolderPathTooLongToMoveItAside) {
  qx::test::TempDir dir;
  fs::path data = dir.path();
  while (data.string().size() < 3900) data /= std::string(100, 'd');
  data /= std::string(4048 - data.string().size() - 1, 'e');
  ASSERT_EQ(data.string().size(), 4048u);
  fs::create_directories(data);
  qx::db::ParadoxTableFileBuilder builder;
  qx::db::MakeMainTable(data, "CLAIMS", true, builder);
  qx::sample::CreateTemplateTables(data);
  const fs::path ini = dir.path() / "QXRCMD.ini";
  qx::sample::WritePrinterIni(ini, data);
  SmallDataFolder small;
  const fs::path archive = dir.path() / "claim.qxr";
  makeZip(archive, {{"CLAIMS.DB", qx::base::readFile(small.data / "CLAIMS.DB")}});
  const auto registerBefore = snapshot(data, "claims.*");
  ASSERT_FALSE(registerBefore.empty());
  for (int run = 0; run < 2; ++run) {
    ScriptedUi ui;
    ui.install();
    ClaimRun claimRun(ini);
    EXPECT_FALSE(claimRun.Run(archive, {}));
    ASSERT_EQ(ui.events().size(), 1u);
    EXPECT_NE(ui.events()[0].text.find(std::strerror(ENAMETOOLONG)), std::string::npos) << ui.events()[0].text;
    expectPutBack(data, registerBefore);
  }
}
