#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>

#include "output_fixture.h"
#include "qx/app/setup_form.h"

using namespace qx::app;
using namespace qx::print;
using namespace qx::app::testing;
namespace fs = std::filesystem;

using SetupModelTest = OutputTest;

TEST_F(SetupModelTest, FirstUseShowsTheSystemDefaults) {
  SetupModel m = shownModel();
  EXPECT_TRUE(m.PreviewRB.checked);
  EXPECT_FALSE(m.PrinterRB.checked || m.FileRB.checked || m.RB_PDF.checked || m.RadioButton1.checked);
  EXPECT_EQ(m.PrinterLabel.text, "Laser on /dev/lp0");
  EXPECT_EQ(m.FileNameED.text, "Weekly claims");
  EXPECT_EQ(m.Edit_PDF.text, "");
  EXPECT_FALSE(m.editFileName.text.empty());
  EXPECT_EQ(m.editFileName.text.back(), '/');
  EXPECT_EQ(m.formatIndex, 0);
  const std::vector<std::string> formats = {"Varnok Format (QXV)", "Native Printer Output (PRN)",
                                            "HTML Document (*.htm)", "RTF Document (*.rtf)",
                                            "JPEG Image File (*.jpg)", "TIFF File (*.tif)"};
  EXPECT_EQ(m.formats, formats);
  EXPECT_TRUE(m.RB_PDF.enabled);
  EXPECT_EQ(m.pdfRenderer(), &pdf);
  EXPECT_FALSE(m.RangeGroup.visible);
  EXPECT_TRUE(m.DestinationGroup.visible);
  EXPECT_TRUE(m.OKBB.enabled);
  EXPECT_FALSE(m.FileNameED.enabled);
  EXPECT_FALSE(m.editFileName.enabled);
  EXPECT_EQ(m.CopiesED.text, "1");
}

TEST_F(SetupModelTest, EachDestinationEnablesItsOwnControls) {
  struct Case {
    const char* name;
    void (*click)(SetupModel&);
    bool jobName, pdfEdit, fileEdit, setup;
  };
  const Case cases[] = {
      {"printer", [](SetupModel& m) { m.checkRadio(m.PrinterRB); m.PrinterRBClick(true); }, false, false, false, true},
      {"queue", [](SetupModel& m) { m.checkRadio(m.FileRB); m.FileRBClick(); }, true, false, false, false},
      {"pdf", [](SetupModel& m) { m.checkRadio(m.RB_PDF); m.RB_PDFClick(); }, false, true, false, false},
      {"file", [](SetupModel& m) { m.checkRadio(m.RadioButton1); m.RadioButton1Click(); }, false, false, true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SetupModel m = shownModel();
    c.click(m);
    EXPECT_EQ(m.FileNameED.enabled, c.jobName);
    EXPECT_EQ(m.Edit_PDF.enabled, c.pdfEdit);
    EXPECT_EQ(m.SB_PDF.enabled, c.pdfEdit);
    EXPECT_EQ(m.editFileName.enabled, c.fileEdit);
    EXPECT_EQ(m.SpeedButton1.enabled, c.fileEdit);
    EXPECT_EQ(m.cboxFormat.enabled, c.fileEdit);
    EXPECT_EQ(m.SetupBB.enabled, c.setup);
  }
}

TEST_F(SetupModelTest, OkNeedsANameForQueuePdfAndFile) {
  SetupModel m = shownModel();
  m.checkRadio(m.FileRB);
  m.FileRBClick();
  EXPECT_TRUE(m.OKBB.enabled);
  m.setFileNameED("   ");
  EXPECT_FALSE(m.OKBB.enabled);

  const struct {
    const char* text;
    bool ok;
  } names[] = {{"", false}, {"  ", false}, {"/tmp/", false}, {"/tmp/claim", true}, {"claim.pdf", true}};
  for (const auto& n : names) {
    SCOPED_TRACE(n.text);
    m.checkRadio(m.RB_PDF);
    m.RB_PDFClick();
    m.setEdit_PDF(n.text);
    EXPECT_EQ(m.OKBB.enabled, n.ok);
    m.checkRadio(m.RadioButton1);
    m.RadioButton1Click();
    m.setEditFileName(n.text);
    EXPECT_EQ(m.OKBB.enabled, n.ok);
  }
}

TEST_F(SetupModelTest, QueueTakesTheJobNameWithoutCopiesOrCollate) {
  printer.settings.copies = 3;
  printer.settings.collate = true;
  SetupModel m = shownModel();
  m.checkRadio(m.FileRB);
  m.FileRBClick();
  m.setFileNameED("Monday batch");
  m.CollateCK.checked = true;
  ASSERT_TRUE(m.OKBBClick());
  EXPECT_TRUE(m.queueFlag());
  EXPECT_EQ(rs.ReportDestination, ReportDest::File);
  EXPECT_EQ(rs.OutputFileName, "Monday batch");
  EXPECT_EQ(rs.Renderer, nullptr);
  EXPECT_FALSE(rs.NativeOutput);
  EXPECT_EQ(printer.settings.copies, 0);
  EXPECT_FALSE(printer.settings.collate);
  EXPECT_EQ(ini().readInteger("jane", prtkey::Output, 0), 5);
}

TEST_F(SetupModelTest, TheFirstDefaultsKeptMakeTheirFolder) {
  rs.DefaultsPath = dir / "config" / "qxrcmd" / "PrtDeflts.ini";
  SetupModel m = shownModel();
  EXPECT_FALSE(fs::exists(dir / "config"));
  m.checkRadio(m.FileRB);
  m.FileRBClick();
  m.setFileNameED("Monday batch");
  ASSERT_TRUE(m.OKBBClick());
  EXPECT_EQ(qx::base::IniFile(rs.DefaultsPath).readInteger("jane", prtkey::Output, 0), 5);
}

TEST_F(SetupModelTest, PdfNameGetsItsExtensionAndAsksBeforeOverwriting) {
  qx::test::writeFile(dir / "claim.PDF", "old");
  SetupModel m = shownModel();
  m.checkRadio(m.RB_PDF);
  m.RB_PDFClick();
  m.setEdit_PDF((dir / "claim.txt").string());
  scriptedUi().answer(qx::base::MsgResult::No);
  EXPECT_FALSE(m.OKBBClick());
  ASSERT_EQ(scriptedUi().texts().size(), 1u);
  EXPECT_EQ(scriptedUi().texts()[0],
            "File " + (dir / "claim.PDF").string() + "  exists,\r\nDo you want to overwrite the file?");
  scriptedUi().answer(qx::base::MsgResult::Yes);
  ASSERT_TRUE(m.OKBBClick());
  EXPECT_EQ(rs.OutputFileName, (dir / "claim.PDF").string());
  EXPECT_EQ(rs.Renderer, &pdf);
  EXPECT_EQ(ini().readInteger("jane", prtkey::Output, 0), 3);
  EXPECT_EQ(ini().readString("jane", prtkey::PdfFile, ""), dir.path().string() + "/");
}

// A name that already ends in .pdf, in any letter case, is kept as typed: on Linux
// "report.pdf" and "report.PDF" are two files, and the existing one is the one asked about.
TEST_F(SetupModelTest, PdfNameKeepsItsTypedExtension) {
  qx::test::writeFile(dir / "report.pdf", "old");
  const struct {
    const char* typed;
    const char* written;
    bool asked;
  } cases[] = {
      {"report.pdf", "report.pdf", true},
      {"Report.Pdf", "Report.Pdf", false},
      {"report", "report.PDF", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.typed);
    scriptedUi().clear();
    SetupModel m = shownModel();
    m.checkRadio(m.RB_PDF);
    m.RB_PDFClick();
    m.setEdit_PDF((dir / c.typed).string());
    if (c.asked) scriptedUi().answer(qx::base::MsgResult::Yes);
    ASSERT_TRUE(m.OKBBClick());
    EXPECT_EQ(rs.OutputFileName, (dir / c.written).string());
    EXPECT_EQ(scriptedUi().texts().size(), c.asked ? 1u : 0u);
  }
}

TEST_F(SetupModelTest, FileFormatsNameTheirFiles) {
  const struct {
    int format;
    const char* typed;
    const char* expected;
    bool native;
    qx::report::Renderer* renderer;
  } cases[] = {
      {0, "job", "job.QXV", false, nullptr},
      {0, "job.pdf", "job.QXV", false, nullptr},
      {1, "job", "job.PRN", true, nullptr},
      {1, "job.out", "job.out", true, nullptr},
      {2, "page.htm", "page.htm", false, &html},
      {2, "page", "page", false, &html},
      {3, "claim.pdf", "claim.rtf", false, &rtf},  // never a PDF name on another format
      {5, "scan.TIF", "scan.TIF", false, &tif},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.typed);
    SetupModel m = shownModel();
    m.checkRadio(m.RadioButton1);
    m.RadioButton1Click();
    m.formatIndex = c.format;
    m.setEditFileName((dir / c.typed).string());
    ASSERT_TRUE(m.OKBBClick());
    EXPECT_EQ(rs.OutputFileName, (dir / c.expected).string());
    EXPECT_EQ(rs.NativeOutput, c.native);
    EXPECT_EQ(rs.Renderer, c.renderer);
    EXPECT_FALSE(m.queueFlag());
    EXPECT_EQ(ini().readInteger("jane", prtkey::Output, 0), 4);
    EXPECT_EQ(ini().readInteger("jane", prtkey::FormatIndex, -1), c.format);
    EXPECT_EQ(ini().readString("jane", prtkey::OutFile, ""), dir.path().string() + "/");
  }
}

TEST_F(SetupModelTest, RemembersEachUsersDestination) {
  auto file = ini();
  file.writeInteger("jane", prtkey::Output, 4);
  file.writeString("jane", prtkey::OutFile, "/data/out");
  file.writeString("jane", prtkey::OutFileName, "Claim_1");
  file.writeString("jane", prtkey::PdfFile, "/data/pdf/");
  file.writeInteger("jane", prtkey::FormatIndex, 3);
  file.writeInteger("bob", prtkey::Output, 1);
  SetupModel m = shownModel("jane");
  EXPECT_TRUE(m.RadioButton1.checked);
  EXPECT_TRUE(m.editFileName.enabled);
  EXPECT_EQ(m.editFileName.text, "/data/out/Claim_1");
  EXPECT_EQ(m.Edit_PDF.text, "/data/pdf/");  // the proposed name is for the file edit only
  EXPECT_EQ(m.formatIndex, 3);
  EXPECT_EQ(m.FocusControl, "editFileName");
  SetupModel b = shownModel("bob");
  EXPECT_TRUE(b.PrinterRB.checked);
  EXPECT_TRUE(b.SetupBB.enabled);
}

TEST_F(SetupModelTest, RememberedPdfWithoutAPdfWriterKeepsTheDefault) {
  registry.remove(&pdf);
  ini().writeInteger("jane", prtkey::Output, 3);
  SetupModel m = shownModel();
  EXPECT_FALSE(m.RB_PDF.enabled);
  EXPECT_FALSE(m.RB_PDF.checked);
  EXPECT_TRUE(m.PreviewRB.checked);
  EXPECT_EQ(m.formats.size(), 6u);
}

TEST_F(SetupModelTest, FormatIndexOutsideTheListStartsAtTheSnapshot) {
  ini().writeInteger("jane", prtkey::FormatIndex, 42);
  EXPECT_EQ(shownModel().formatIndex, 0);
}

TEST_F(SetupModelTest, WithoutPrintersOnlyThePreviewIsOffered) {
  printer.hasPrinters = false;
  SetupModel m = shownModel();
  EXPECT_EQ(m.PrinterLabel.text, "No printers installed!");
  EXPECT_FALSE(m.PrinterRB.enabled);
  EXPECT_FALSE(m.FileRB.enabled);
  EXPECT_TRUE(m.PreviewRB.checked);
  EXPECT_FALSE(m.CopiesED.enabled || m.CollateCK.enabled || m.DuplexCK.enabled || m.SetupBB.enabled);
  EXPECT_EQ(m.CopiesED.text, "1");
}

TEST_F(SetupModelTest, TheSystemsPermissionsDisableControls) {
  rs.AllowPrinter = false;
  rs.AllowFile = false;
  rs.AllowCopies = false;
  rs.AllowPrinterSetup = false;
  rs.DefaultDest = ReportDest::File;
  SetupModel m = shownModel();
  EXPECT_FALSE(m.PrinterRB.enabled);
  EXPECT_FALSE(m.FileRB.enabled);
  EXPECT_TRUE(m.PreviewRB.enabled);
  EXPECT_FALSE(m.CopiesED.enabled);
  EXPECT_FALSE(m.CopiesLabel.enabled);
  EXPECT_FALSE(m.SetupBB.enabled);
  EXPECT_TRUE(m.CollateCK.enabled);
}

TEST_F(SetupModelTest, CopiesCollateAndDuplexGoToThePrinter) {
  using qx::report::DuplexMode;
  const struct {
    const char* copies;
    bool duplex;
    DuplexMode before, after;
    int expectedCopies;
  } cases[] = {
      {"2", false, DuplexMode::Horizontal, DuplexMode::Simplex, 2},
      {"4", true, DuplexMode::Horizontal, DuplexMode::Horizontal, 4},
      {"1", true, DuplexMode::Simplex, DuplexMode::Vertical, 1},
      {"abc", false, DuplexMode::Simplex, DuplexMode::Simplex, 5},
      {"-3", false, DuplexMode::Simplex, DuplexMode::Simplex, 5},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.copies);
    printer.settings.copies = 5;
    printer.settings.duplex = c.before;
    SetupModel m = shownModel();
    m.checkRadio(m.PrinterRB);
    m.PrinterRBClick(true);
    m.CopiesED.text = c.copies;
    m.CollateCK.checked = true;
    m.DuplexCK.checked = c.duplex;
    ASSERT_TRUE(m.OKBBClick());
    EXPECT_EQ(rs.ReportDestination, ReportDest::Printer);
    EXPECT_EQ(printer.settings.copies, c.expectedCopies);
    EXPECT_TRUE(printer.settings.collate);
    EXPECT_EQ(printer.settings.duplex, c.after);
    EXPECT_EQ(ini().readInteger("jane", prtkey::Output, 0), 1);
  }
}

TEST_F(SetupModelTest, BrowseAndPrinterSetup) {
  SetupModel m = shownModel();
  m.checkRadio(m.RB_PDF);
  m.RB_PDFClick();
  scriptedUi().answerFile(dir / "chosen.pdf");
  m.SB_PDFClick();
  EXPECT_EQ(m.Edit_PDF.text, (dir / "chosen.pdf").string());
  EXPECT_TRUE(m.OKBB.enabled);
  scriptedUi().answerFile(std::nullopt);
  m.FileNameSBClick();
  EXPECT_EQ(m.editFileName.text.back(), '/');
  m.SetupBBClick();
  EXPECT_EQ(printer.setups, 1);
}

TEST_F(SetupModelTest, DialogDrivesTheModel) {
  SetupModel m = shownModel();
  TMTSetupForm form(m);
  EXPECT_EQ(form.windowTitle(), "Report Setup");
  EXPECT_TRUE(form.RangeGroup->isHidden());
  EXPECT_FALSE(form.DestinationGroup->isHidden());
  EXPECT_TRUE(form.PreviewRB->isChecked());
  EXPECT_EQ(form.PrinterLabel->text(), "Laser on /dev/lp0");
  EXPECT_EQ(form.cboxFormat->count(), 6);
  EXPECT_EQ(form.OKBB->text(), "   OK   ");

  form.RB_PDF->click();
  EXPECT_TRUE(form.RB_PDF->isChecked());
  EXPECT_FALSE(form.PreviewRB->isChecked());
  EXPECT_TRUE(form.Edit_PDF->isEnabled());
  EXPECT_FALSE(form.SetupBB->isEnabled());
  EXPECT_FALSE(form.OKBB->isEnabled());
  form.Edit_PDF->setText(QString::fromStdString((dir / "out").string()));
  EXPECT_TRUE(form.OKBB->isEnabled());

  form.FileRB->click();
  EXPECT_TRUE(form.FileNameED->isEnabled());
  EXPECT_FALSE(form.Edit_PDF->isEnabled());
  form.FileNameED->setText("  ");
  EXPECT_FALSE(form.OKBB->isEnabled());
  form.FileNameED->setText("Batch 9");
  form.CopiesED->setText("3");
  form.OKBB->click();
  EXPECT_EQ(form.result(), QDialog::Accepted);
  EXPECT_TRUE(m.queueFlag());
  EXPECT_EQ(rs.OutputFileName, "Batch 9");
  EXPECT_EQ(printer.settings.copies, 0);
}

TEST_F(SetupModelTest, DialogFileFormatChoice) {
  SetupModel m = shownModel();
  TMTSetupForm form(m);
  form.RadioButton1->click();
  EXPECT_TRUE(form.cboxFormat->isEnabled());
  form.cboxFormat->setCurrentIndex(2);
  form.editFileName->setText(QString::fromStdString((dir / "claim.htm").string()));
  form.OKBB->click();
  EXPECT_EQ(form.result(), QDialog::Accepted);
  EXPECT_EQ(rs.Renderer, &html);
}

// Nothing the dialog shows is cut at its default size; the picture is saved for a look.
TEST_F(SetupModelTest, DefaultSizeShowsEveryPathAndFormatWhole) {
  SetupModel m = shownModel();
  const std::string longPath = (dir / "claims of the north-east region" / "Osterhout - Wind and Hail.pdf").string();
  m.setEdit_PDF(longPath);
  m.setEditFileName((dir / "claims of the north-east region" / "Osterhout - Wind and Hail.rtf").string());
  TMTSetupForm form(m);
  form.show();
  QApplication::processEvents();
  EXPECT_EQ(form.Edit_PDF->text().toStdString(), longPath);
  for (QLineEdit* e : {form.FileNameED, form.Edit_PDF, form.editFileName}) {
    const int room = e->contentsRect().width() - e->textMargins().left() - e->textMargins().right();
    EXPECT_LE(e->fontMetrics().horizontalAdvance(e->text()), room - 4) << e->text().toStdString();
  }
  for (int i = 0; i < form.cboxFormat->count(); ++i)
    EXPECT_LE(form.cboxFormat->fontMetrics().horizontalAdvance(form.cboxFormat->itemText(i)),
              form.cboxFormat->width() - 24)
        << form.cboxFormat->itemText(i).toStdString();
  EXPECT_FALSE(form.testAttribute(Qt::WA_WState_ExplicitShowHide) && form.minimumSize() == form.maximumSize());
  const fs::path shots = fs::path(QCoreApplication::applicationDirPath().toStdString()) / "screenshots";
  fs::create_directories(shots);
  EXPECT_TRUE(form.grab().save(QString::fromStdString((shots / "report-setup.png").string())));
}

TEST(PrintDefaults, BesideTheProgramUnlessItCannotBeWritten) {
  qx::test::TempDir dir;
  fs::create_directories(dir / "prog");
  EXPECT_EQ(choosePrintDefaultsPath(dir / "prog", dir / "config"), dir / "prog" / "PrtDeflts.ini");
  EXPECT_EQ(choosePrintDefaultsPath(dir / "missing", dir / "config"), dir / "config" / "PrtDeflts.ini");
  // The configuration folder waits for something to keep.
  EXPECT_FALSE(fs::exists(dir / "config"));
  qx::test::writeFile(dir / "file", "x");
  EXPECT_FALSE(folderWritable(dir / "file"));
}
