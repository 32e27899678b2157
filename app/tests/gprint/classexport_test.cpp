// The estimate data export: its file name, the text-to-RTF conversion, and the export
// of the sample claim's estimates read back by our RTF reader and by unrtf.
#include "qx/app/core/classexport.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <regex>

#include "gprint_fixture.h"
#include "qx/base/ini.h"
#include "qx/base/paths.h"
#include "qx/base/ui.h"
#include "qx/db/claimsession.h"
#include "qx/db/common.h"
#include "qx/db/helpers.h"
#include "qx/richtext/rtf.h"
#include "qx/test/disk_limit.h"

namespace {

using namespace qx::app;
using namespace qx::claimrun;
using namespace qx::app::testing;

// The paragraphs' plain text of an RTF document, one per line.
std::string rtfPlainText(const std::string& rtf) {
  const qx::richtext::Document doc = qx::richtext::readRtf(rtf);
  std::string out;
  // Blocks of other kinds than paragraphs at the top level of the body are passed over.
  for (const auto& block : doc.body.blocks)
    if (const auto* p = std::get_if<qx::richtext::Paragraph>(&block)) out += qx::richtext::plainText(*p) + "\n";
  return out;
}

std::string readFile(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  // Read in binary, so the line ends stay as written. A file that cannot be opened gives an empty
  // string.
  return {std::istreambuf_iterator<char>(in), {}};
}

std::string unrtfText(const fs::path& rtf) {
  // The quotes keep a path with spaces as one argument, and error output is dropped so that it
  // does not mix with the test's own.
  const std::string cmd = "unrtf --text --nopict '" + rtf.string() + "' 2>/dev/null";
  std::string out;
  if (FILE* p = popen(cmd.c_str(), "r")) {
    char buf[4096];
    std::size_t n;
    while ((n = fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
    // A shell that cannot find unrtf ends with a non-zero status, so the caller gets an empty text
    // and takes it to mean that the tool is not installed.
    if (pclose(p) != 0) return {};
  }
  return out;
}

// Collects the dollar amounts in the order they appear, with the brackets around them if there are
// any: "($1,250.00)" is kept whole and so differs from "$1,250.00". Comparing two results
// therefore checks values, signs and order at once.
std::vector<std::string> moneyAmounts(const std::string& text) {
  static const std::regex money(R"(\(?\$[0-9,]+\.[0-9]{2}\)?)");
  std::vector<std::string> out;
  for (auto it = std::sregex_iterator(text.begin(), text.end(), money); it != std::sregex_iterator(); ++it)
    out.push_back(it->str());
  return out;
}

// The last name is cut to nine characters. A key of ten characters stays whole, while one of
// twelve gives its last six: "HO-2024-1183" becomes "4-1183". An empty name or key is replaced by
// a fixed text. "Müller-Lü" is nine characters but eleven bytes in UTF-8, so a cut by bytes would
// give a different name.
TEST(ClassExportName, FromTheLastNameAndTheClaimKey) {
  struct Case {
    const char* last;
    const char* key;
    const char* name;
  } cases[] = {
      {"Osterhout", "", "OsterhoutNoClaimKey"},
      {"Fitzgeraldson", "HO-24-1183", "FitzgeralHO-24-1183"},
      {"Fitzgeraldson", "HO-2024-1183", "Fitzgeral4-1183"},
      {"Wainwrightsx", "ABCDEFGHIJKL", "WainwrighGHIJKL"},
      {"", "", "NoLastNameOrClaimKey"},
      {"", "0123456789", "NoLastName0123456789"},
      {"", "0123456789AB", "NoLastName456789"},
      // Characters, not bytes.
      {"Müller-Lüdenscheidt", "", "Müller-LüNoClaimKey"},
  };
  for (const Case& c : cases) EXPECT_EQ(MakeClassExportName(c.last, c.key), c.name) << c.last << " / " << c.key;
}

// Slashes, backslashes and control characters such as the tab become underscores, while dots stay,
// since without a separator they are just part of a name.
TEST(ClassExportName, ClaimFieldsNeverChooseAnotherFolder) {
  EXPECT_EQ(SafeExportFileName("../../etc/x"), ".._.._etc_x");
  EXPECT_EQ(SafeExportFileName("a\\b\tc"), "a_b_c");
  // The last name ".." and the key "/x/.." join to "../x/..", which becomes ".._x_.."; the file
  // stays directly in /exp.
  EXPECT_EQ(fs::path("/exp/" + SafeExportFileName(MakeClassExportName("..", "/x/..")) + ".rtf").parent_path(),
            fs::path("/exp"));
}

TEST(ConvertTextToRtf, PrologueLinesPagesAndEscapes) {
  // One text covers the special cases: an empty line, a line of one character, a form feed alone
  // on its line, the three characters RTF reserves, and a last line without a line end.
  const std::string rtf = ConvertTextToRtf("First line\r\n\r\nx\r\n\f\r\nA \\ {b} é € Ω\r\nlast");
  // The fixed prologue: fifteen lines, the body in Courier New 8 pt.
  EXPECT_EQ(rtf.rfind("{\\rtf1\\ansi\\ansicpg1252\\uc1 \\deff0\\deflang1033\\deflangfe1033\r\n", 0), 0u);
  EXPECT_NE(rtf.find("\r\n\\margl720\\margr720\r\n"), std::string::npos);
  EXPECT_NE(rtf.find("\\fs20\\lang1033\\langfe1033\\cgrid\\langnp1033\\langfenp1033\r\n{\\f2\\fs16\r\n"
                     "\\par First line\r\n\\par \r\n\\par x\r\n\\par \\page \r\n"
                     "\\par A \\\\ \\{b\\} \\'e9 \\'80 \\u937?\r\n\\par last\r\n\\par \r\n\\par }}\r\n"),
            std::string::npos)
      << rtf;
  // Our reader gives the texts back exactly, the one-character line and the last line
  // included.
  const std::string plain = rtfPlainText(rtf);
  for (const char* t : {"First line\n", "\nx\n", "A \\ {b} é € Ω\n", "last\n"})
    EXPECT_NE(plain.find(t), std::string::npos) << t << " in " << plain;
}

// Runs the export on the claim that the suite has open. That session is shared, so a test must
// hand it back with the edition it found.
class ClassExportTest : public SampleClaimSuite {
 protected:
  void SetUp() override {
    SampleClaimSuite::SetUp();
    // The export command is visible under this edition, as the first test checks.
    run_->session().EditionCode = 4;
    // Drops messages recorded earlier, because the tests compare the full list of texts.
    scriptedUi().clear();
  }
  void TearDown() override { run_->session().EditionCode = edition_; }

  // Writes an ini file in the test's own folder that names the export folder; the test then points
  // the screen's ExportIniPath at it.
  fs::path iniWith(const std::string& folder) {
    const fs::path ini = dir_.path() / "QTWPath.ini";
    qx::base::IniFile(ini).writeString("ProgDirInfo", "PrtPath", folder);
    return ini;
  }
  // Works out the name from the open claim's own fields, with blanks trimmed, so the tests do not
  // depend on what the sample claim is called.
  static std::string expectedName() {
    auto field = [](const char* name) {
      return qx::db::TrimBlanks(run_->session().ClaimsTable->fieldByName(name).asString());
    };
    return MakeClassExportName(field("Primary Ins Last Name"), field("UsersClaimName")) + ".rtf";
  }

  qx::test::TempDir dir_;
  // Initialised when the test object is built, which is before SetUp changes the edition, so it
  // holds the value that TearDown puts back.
  int edition_ = run_->session().EditionCode;
};

TEST_F(ClassExportTest, TheSampleClaimsEstimatesExportToOneRtfFile) {
  ScreenRig rig;
  GPrintScreen s(run_->outline(), rig.rs);
  s.FormShow();
  EXPECT_TRUE(s.exportDataVisible());
  // Something else in the list goes: the list becomes the claim's estimates.
  s.AddToPrintList(s.findSource("Loss Control Sheet"), -1);
  // Neither "export" nor "new" exists yet, so the export has to create both levels.
  const fs::path folder = dir_.path() / "export" / "new";
  s.ExportIniPath = iniWith(folder.string());
  s.Btn_PrinttoFileClick();
  EXPECT_TRUE(scriptedUi().texts().empty()) << ::testing::PrintToString(scriptedUi().texts());

  std::vector<std::string> list;
  for (const PrintEntry& e : s.printList()) list.push_back(e.text);
  ASSERT_GE(list.size(), 3u);
  EXPECT_EQ(list[0], "Building Estimate");
  EXPECT_EQ(list[1], "Contents Estimate");
  EXPECT_EQ(list[2], "APS Estimate");
  EXPECT_EQ(s.labelGen(), "Class Export Complete");
  EXPECT_TRUE(s.generatingVisible());
  // The forms stay in the print list after the export, so their text mode must be off again.
  // Entries whose form is of another kind have no such flag and are passed over.
  for (const PrintEntry& e : s.printList())
    if (auto* x = dynamic_cast<qx::print::TextExportForm*>(e.form.get())) EXPECT_FALSE(x->TextExport);

  const fs::path rtf = folder / expectedName();
  ASSERT_TRUE(fs::exists(rtf)) << rtf;
  // Exactly one entry in the folder: the finished file, with no temporary file left beside it.
  EXPECT_EQ(std::distance(fs::directory_iterator(folder), fs::directory_iterator()), 1);
  // The estimates' texts and amounts, the same read back by our reader and by unrtf.
  const std::string plain = rtfPlainText(readFile(rtf));
  const std::string insured =
      qx::db::TrimBlanks(run_->session().ClaimsTable->fieldByName("Primary Ins Last Name").asString());
  for (const std::string& t : {insured, std::string("Totals For Kitchen"), std::string("Living Room")})
    EXPECT_NE(plain.find(t), std::string::npos) << t;
  const std::vector<std::string> amounts = moneyAmounts(plain);
  // Makes sure there is something to compare; two empty lists would also be equal further down.
  EXPECT_GT(amounts.size(), 20u);
  const std::string other = unrtfText(rtf);
  // Skips just the second opinion: the checks with our own reader have already run by this point.
  if (other.empty()) GTEST_SKIP() << "unrtf is not installed";
  EXPECT_EQ(moneyAmounts(other), amounts);
  EXPECT_NE(other.find("Totals For Kitchen"), std::string::npos);
}

TEST_F(ClassExportTest, AFolderThatCannotBeMadeEndsTheExportBeforeAnythingChanges) {
  ScreenRig rig;
  GPrintScreen s(run_->outline(), rig.rs);
  s.FormShow();
  s.AddToPrintList(s.findSource("Loss Control Sheet"), -1);
  // An ordinary file stands where a parent folder is needed, so "file/sub" cannot be created,
  // whatever rights the test runs with.
  const fs::path blocker = dir_.path() / "file";
  qx::base::writeFileAtomic(blocker, "x");
  s.ExportIniPath = iniWith((blocker / "sub").string());
  s.Btn_PrinttoFileClick();
  EXPECT_EQ(scriptedUi().texts(),
            std::vector<std::string>{"Could not create Class Export Print Directory. \r\nPlease contact Technical Support."});
  // The list still holds what was added above. The folder is therefore tried before the list is
  // exchanged for the estimates, and that order must stay.
  ASSERT_EQ(s.printList().size(), 1u);
  EXPECT_EQ(s.printList()[0].text, "Loss Control Sheet");
}

TEST_F(ClassExportTest, AnUnreadableIniEndsTheExport) {
  ScreenRig rig;
  GPrintScreen s(run_->outline(), rig.rs);
  s.FormShow();
  fs::create_directories(dir_.path() / "QTWPath.ini");  // a folder where the file should be
  s.ExportIniPath = dir_.path() / "QTWPath.ini";
  s.Btn_PrinttoFileClick();
  EXPECT_EQ(scriptedUi().texts(),
            std::vector<std::string>{"Unable to read QTWPath.ini file. \r\nPlease contact Technical Support."});
}

TEST_F(ClassExportTest, AFileThatCannotBeWrittenGivesAnErrorAndNoPartialFile) {
  ScreenRig rig;
  GPrintScreen s(run_->outline(), rig.rs);
  s.FormShow();
  const fs::path folder = dir_.path() / "taken";
  // A folder stands where the export file would go.
  fs::create_directories(folder / expectedName() / "inside");
  s.ExportIniPath = iniWith(folder.string());
  s.Btn_PrinttoFileClick();
  // An assertion that stops the test, because the next line reads the first text.
  ASSERT_EQ(scriptedUi().texts().size(), 1u);
  // Only the opening sentence is compared here; the full text with the system's reason is checked
  // in the disk space test.
  EXPECT_EQ(scriptedUi().texts()[0].rfind("The estimate data was not exported.", 0), 0u) << scriptedUi().texts()[0];
  // The folder put there beforehand is still the one entry, so the failed export left no temporary
  // file next to it.
  EXPECT_EQ(std::distance(fs::directory_iterator(folder), fs::directory_iterator()), 1);
  EXPECT_TRUE(fs::is_directory(folder / expectedName() / "inside"));
  EXPECT_NE(s.labelGen(), "Class Export Complete");
  // After a failure the progress display is taken down, whereas a successful export leaves it up
  // with its closing text.
  EXPECT_FALSE(s.generatingVisible());
}

// A disk with room for part of the export: the system's reason, and no file.
TEST_F(ClassExportTest, AFullDiskGivesTheSystemsReasonAndNoFile) {
  ScreenRig rig;
  GPrintScreen s(run_->outline(), rig.rs);
  s.FormShow();
  const fs::path folder = dir_.path() / "full";
  fs::create_directories(folder);
  s.ExportIniPath = iniWith(folder.string());
  {
    // The limit lasts until the end of this block, so it covers the export alone and is gone
    // before the checks below.
    qx::test::DiskSpaceLimit disk(folder, 4000);
    s.Btn_PrinttoFileClick();
  }
  // The message names the full path of the target file and ends with the system's own text for a
  // full disk.
  EXPECT_EQ(scriptedUi().texts(), std::vector<std::string>{"The estimate data was not exported.\r\nCannot write \"" +
                                                           (folder / expectedName()).string() +
                                                           "\": No space left on device"});
  // Neither the export file nor a partly written temporary one may remain.
  EXPECT_TRUE(fs::is_empty(folder));
  EXPECT_NE(s.labelGen(), "Class Export Complete");
}

// The export takes the A.L.E. worksheet after the other estimates.
TEST_F(ClassExportTest, TheExportHoldsTheAleWorksheet) {
  ScreenRig rig;
  GPrintScreen s(run_->outline(), rig.rs);
  s.FormShow();
  const fs::path folder = dir_.path() / "export";
  s.ExportIniPath = iniWith(folder.string());
  s.Btn_PrinttoFileClick();
  EXPECT_TRUE(scriptedUi().texts().empty()) << ::testing::PrintToString(scriptedUi().texts());
  // Must stop the test when the list is empty, since back() on the next line needs an entry.
  ASSERT_FALSE(s.printList().empty());
  EXPECT_EQ(s.printList().back().form->PrintKind, qx::print::kPrintAleEstimate);
  const std::string plain = rtfPlainText(readFile(folder / expectedName()));
  // Texts from the worksheet's heading, its entries, its totals and its closing lines, so that a
  // worksheet cut short in the file would be noticed.
  for (const char* t : {"Hotel and Meals", "Insured Annual Income", "Housing", "Lakeside Inn - 2 rooms, 21 nights",
                        "Additional Living Expense Total:", "A.L.E. Claim Amount:", "ADJUSTER:"})
    EXPECT_NE(plain.find(t), std::string::npos) << t;
}

}  // namespace
