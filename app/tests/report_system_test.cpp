#include "qx/base/paths.h"
#include "qx/db/claimsession.h"
#include "qx/paradox/dataset.h"
#include "qx/paradox/testing/memory_tables.h"
#include "qx/report/snapshot.h"
#include "output_fixture.h"

using namespace qx::app;
using namespace qx::print;
using namespace qx::app::testing;
using qx::paradox::FieldType;
using qx::paradox::Session;
using qx::paradox::Table;
using qx::paradox::testing::MemoryTables;
namespace fs = std::filesystem;

namespace {

class ReportSystemTest : public OutputTest {
 protected:
  ReportSystemTest() {
    queue_ = tables_.add("QUEUE.DB", qx::paradox::makeSchema({{"MTKey", FieldType::AutoInc, 0},
                                                               {"MTName", FieldType::Alpha, 100},
                                                               {"MTFile", FieldType::Binary, 1},
                                                               {"MTDate", FieldType::Date, 0},
                                                               {"MTTime", FieldType::Time, 0},
                                                               {"UserID", FieldType::Long, 0}},
                                                              1));
    session_.DataFolderPath = "/mem";
    session_.CurrentUserName = "jane";
    session_.CurrentUserID = 7;
    rs.Job.onPrint = [this](qx::report::Canvas& c) {
      ++prints_;
      c.printXY(1, 1, "First page");
      c.newPage();
      c.printXY(1, 1, "Second page");
    };
    rs.PreviewWindow = [this](const qx::report::PageList& pages) { previewed_.push_back(pages); };
  }

  // The set-up dialog answered by a script on its model.
  void choose(std::function<void(SetupModel&)> script, bool ok = true) {
    rs.SetupDialog = [script, ok, this](SetupModel& m) {
      ++dialogs_;
      seenJobName_ = m.FileNameED.text;
      script(m);
      return ok && m.OKBBClick();
    };
  }
  static void queue(SetupModel& m, const std::string& name) {
    m.checkRadio(m.FileRB);
    m.FileRBClick();
    m.setFileNameED(name);
  }
  qx::report::PageList expectedPages() {
    qx::report::PageList pages;
    qx::report::ReportSystem job;
    job.onPrint = rs.Job.onPrint;
    job.generate(pages);
    --prints_;
    return pages;
  }
  int queueRows() {
    Table t;
    t.setDatabaseName("/mem");
    t.setTableName("Queue.db");
    t.open();
    return t.recordCount();
  }

  // The queue table is in the session's data folder.
  qx::db::ClaimSession session_;
  MemoryTables tables_;
  std::shared_ptr<qx::paradox::MemoryStore> queue_;
  int prints_ = 0;
  int dialogs_ = 0;
  std::string seenJobName_;
  std::vector<qx::report::PageList> previewed_;
};

// A job of `count` pages, each with its number on it.
qx::report::ReportSystem::Event numberedPages(int count) {
  return [count](qx::report::Canvas& c) {
    for (int page = 1; page <= count; ++page) {
      if (page > 1) c.newPage();
      c.printXY(1, 1, "Page " + std::to_string(page));
    }
  };
}

TEST_F(ReportSystemTest, QueuedJobRoundTripsThroughTheQueueTable) {
  choose([](SetupModel& m) { queue(m, "Monday batch"); });
  EXPECT_EQ(rs.ExecuteForUser(session_), 1);
  EXPECT_TRUE(rs.queueChosen());
  EXPECT_EQ(prints_, 1);
  EXPECT_EQ(seenJobName_, "XXXXXXXXXXXXXXXX");

  Table t;
  t.setDatabaseName("/mem");
  t.setTableName("Queue.db");
  t.open();
  ASSERT_EQ(t.recordCount(), 1);
  EXPECT_EQ(t.fieldByName("MTName").asString(), "Monday batch");
  EXPECT_EQ(t.fieldByName("UserID").asInteger(), 7);
  EXPECT_DOUBLE_EQ(t.fieldByName("MTDate").asDateTime(), qx::base::Date());
  EXPECT_FALSE(t.fieldByName("MTTime").isNull());
  const auto blob = t.fieldByName("MTFile").asBytes();
  const qx::report::PageList expected = expectedPages();
  EXPECT_EQ(std::string(blob.begin(), blob.end()), qx::report::saveSnapshot(expected));

  // Preview and re-print read the row back; the job is not generated again.
  ASSERT_TRUE(PreviewQueuedJob(rs, t));
  ASSERT_EQ(previewed_.size(), 1u);
  EXPECT_TRUE(previewed_[0] == expected);
  ASSERT_TRUE(PrintQueuedJob(rs, t));
  ASSERT_EQ(printer.printed.size(), 1u);
  EXPECT_TRUE(printer.printed[0] == expected);
  EXPECT_EQ(prints_, 1);
}

TEST_F(ReportSystemTest, CancelLeavesNoRowAndRaisesNoEvents) {
  choose([](SetupModel& m) { queue(m, "x"); }, false);
  EXPECT_EQ(rs.ExecuteForUser(session_), 2);
  EXPECT_TRUE(rs.Cancelled);
  EXPECT_EQ(prints_, 0);
  EXPECT_EQ(queueRows(), 0);
}

TEST_F(ReportSystemTest, CancelledGenerationLeavesNoRow) {
  choose([](SetupModel& m) { queue(m, "x"); });
  rs.StatusWindow = [this](const qx::report::JobProgress& p) {
    if (p.page == 2) rs.Job.cancel();
  };
  EXPECT_EQ(rs.ExecuteForUser(session_), 2);
  EXPECT_EQ(queueRows(), 0);
}

TEST_F(ReportSystemTest, PreviewShowsTheGeneratedPagesAndPrintsThemAgain) {
  choose([](SetupModel&) {});  // the default destination: preview
  rs.PreviewWindow = [this](const qx::report::PageList& pages) {
    previewed_.push_back(pages);
    rs.PrintPages(pages);  // the preview's Print button
  };
  EXPECT_EQ(rs.ExecuteForUser(session_), 2);
  ASSERT_EQ(previewed_.size(), 1u);
  EXPECT_EQ(previewed_[0].pageCount(), 2u);
  ASSERT_EQ(printer.printed.size(), 1u);
  EXPECT_TRUE(printer.printed[0] == previewed_[0]);
  EXPECT_EQ(prints_, 1);
  EXPECT_EQ(queueRows(), 0);
  EXPECT_EQ(ini().readInteger("jane", prtkey::Output, 0), 2);
}

TEST_F(ReportSystemTest, PrinterJobAndEmulatedCopies) {
  printer.copies = false;
  choose([](SetupModel& m) {
    m.checkRadio(m.PrinterRB);
    m.PrinterRBClick(true);
    m.CopiesED.text = "3";
  });
  EXPECT_EQ(rs.ExecuteForUser(session_), 2);
  EXPECT_TRUE(rs.emulateCopies());
  ASSERT_EQ(printer.printed.size(), 1u);
  EXPECT_EQ(printer.printed[0].pageCount(), 2u);
  EXPECT_EQ(printer.settings.copies, 3);
}

TEST_F(ReportSystemTest, FileDestinations) {
  const struct {
    const char* name;
    int format;  // -1: the PDF radio
    const char* written;
    const char* magic;
  } cases[] = {
      {"job", 0, "job.QXV", "QXVS"},
      {"claim.pdf", -1, "claim.pdf", "%PDF"},
      {"claim", -1, "claim.PDF", "%PDF"},
      {"claim.htm", 2, "claim.htm", "<!DOCTYPE html>"},
      {"claim.rtf", 3, "claim.rtf", "{\\rtf1"},
      {"scan.tif", 5, "scan.tif", "II*"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string typed = (dir / c.name).string();
    choose([&](SetupModel& m) {
      if (c.format < 0) {
        m.checkRadio(m.RB_PDF);
        m.RB_PDFClick();
        m.setEdit_PDF(typed);
      } else {
        m.checkRadio(m.RadioButton1);
        m.RadioButton1Click();
        m.formatIndex = c.format;
        m.setEditFileName(typed);
      }
    });
    EXPECT_EQ(rs.ExecuteForUser(session_), 2);
    const std::string bytes = qx::base::readFile(dir / c.written);
    EXPECT_EQ(bytes.rfind(c.magic, 0), 0u);
  }
  EXPECT_EQ(queueRows(), 0);
  EXPECT_TRUE(scriptedUi().texts().empty());
}

// Cancel while the made pages are written: the status window follows the pages
// written (how many of how many) and the output stops there, leaving nothing.
TEST_F(ReportSystemTest, CancelWhileTheOutputIsWrittenLeavesNothing) {
  rs.Job.onPrint = numberedPages(5);
  const struct {
    const char* name;
    int format;  // -1: the PDF radio, -2: the printer
    const char* status;
  } cases[] = {
      {"claim.pdf", -1, "Writing page "}, {"job", 0, nullptr},           {"out", 1, "Writing page "},
      {"claim.htm", 2, "Writing page "},  {"claim.rtf", 3, "Writing page "}, {"shot.jpg", 4, "Writing page "},
      {"scan.tif", 5, "Writing page "},   {"printer", -2, "Printing page "},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string typed = (dir / c.name).string();
    choose([&](SetupModel& m) {
      if (c.format == -2) {
        m.checkRadio(m.PrinterRB);
        m.PrinterRBClick(true);
      } else if (c.format < 0) {
        m.checkRadio(m.RB_PDF);
        m.RB_PDFClick();
        m.setEdit_PDF(typed);
      } else {
        m.checkRadio(m.RadioButton1);
        m.RadioButton1Click();
        m.formatIndex = c.format;
        m.setEditFileName(typed);
      }
    });
    std::vector<std::string> statuses;
    rs.StatusWindow = [&](const qx::report::JobProgress& p) {
      if (p.total == 0) return;
      statuses.push_back(p.status);
      EXPECT_EQ(p.total, 5);
      if (p.page == 2) rs.Job.cancel();
    };
    scriptedUi().clear();
    printer.printed.clear();
    EXPECT_EQ(rs.ExecuteForUser(session_), 2);
    if (!c.status) {
      // A snapshot file is written in one piece: the job is done before a click can come.
      EXPECT_TRUE(statuses.empty());
      EXPECT_FALSE(rs.Cancelled);
      EXPECT_TRUE(fs::remove(dir / "job.QXV"));
      continue;
    }
    EXPECT_EQ(statuses, (std::vector<std::string>{c.status + std::string("1 of 5"), c.status + std::string("2 of 5")}));
    EXPECT_TRUE(rs.Cancelled);
    EXPECT_FALSE(rs.OutputFailed);
    EXPECT_TRUE(printer.printed.empty());
    EXPECT_EQ(scriptedUi().texts(), std::vector<std::string>{"The print job was cancelled: nothing was printed or written."});
    std::vector<fs::path> left;
    for (const auto& e : fs::directory_iterator(dir.path()))
      if (e.path().filename() != "PrtDeflts.ini") left.push_back(e.path());
    EXPECT_TRUE(left.empty()) << ::testing::PrintToString(left);
  }
  EXPECT_EQ(queueRows(), 0);
}

// A cancel whose pages reached the printer all the same says how many, and where.
TEST_F(ReportSystemTest, CancelAfterPagesReachedThePrinterSaysHowMany) {
  rs.Job.onPrint = numberedPages(5);
  choose([](SetupModel& m) {
    m.checkRadio(m.PrinterRB);
    m.PrinterRBClick(true);
  });
  printer.printsBeforeWithdrawal = true;
  for (const int at : {1, 3}) {
    rs.StatusWindow = [&](const qx::report::JobProgress& p) {
      if (p.total > 0 && p.page == at) rs.Job.cancel();
    };
    scriptedUi().clear();
    EXPECT_EQ(rs.ExecuteForUser(session_), 2);
    EXPECT_TRUE(rs.Cancelled);
    EXPECT_FALSE(rs.OutputFailed);
    EXPECT_EQ(scriptedUi().texts(), std::vector<std::string>{"The print job was cancelled after " + std::to_string(at) +
                                                             (at == 1 ? " page had" : " pages had") +
                                                             " been sent to Laser."});
  }
}

TEST_F(ReportSystemTest, PrinterFileGoesThroughThePrinterDevice) {
  choose([this](SetupModel& m) {
    m.checkRadio(m.RadioButton1);
    m.RadioButton1Click();
    m.formatIndex = 1;
    m.setEditFileName((dir / "out").string());
  });
  rs.ExecuteForUser(session_);
  ASSERT_EQ(printer.files.size(), 1u);
  EXPECT_EQ(printer.files[0], dir / "out.PRN");
}

TEST_F(ReportSystemTest, FailedExportIsReportedToTheUser) {
  const std::string typed = (dir / "missing" / "claim.htm").string();
  choose([&](SetupModel& m) {
    m.checkRadio(m.RadioButton1);
    m.RadioButton1Click();
    m.formatIndex = 2;
    m.setEditFileName(typed);
  });
  EXPECT_EQ(rs.ExecuteForUser(session_), 2);
  const auto texts = scriptedUi().texts();
  ASSERT_EQ(texts.size(), 1u);
  EXPECT_EQ(texts[0].rfind("The report could not be written to " + typed, 0), 0u) << texts[0];
}

TEST_F(ReportSystemTest, ConfigurationErrors) {
  qx::paradox::Table t;
  t.setDatabaseName("/mem");
  t.setTableName("Queue.db");
  rs.SetupDialog = [this](SetupModel&) { ++dialogs_; return true; };
  EXPECT_EQ(rs.Execute(), 2);
  t.open();
  rs.DataSource = &t;
  rs.BLOBDataField = "MTName";
  EXPECT_EQ(rs.Execute(), 2);
  rs.BLOBDataField = "NoSuchField";
  EXPECT_EQ(rs.Execute(), 2);
  const std::vector<std::string> expected = {"Must have a valid DataSource.", "BlobDataField must have a valid BlobField.",
                                             "BlobDataField must have a valid BlobField."};
  EXPECT_EQ(scriptedUi().texts(), expected);
  EXPECT_EQ(dialogs_, 0);
  EXPECT_EQ(prints_, 0);
}

TEST(ReportSystemQueue, MissingQueueTableEndsTheJobBeforeTheDialog) {
  qx::test::TempDir dir;
  qx::db::ClaimSession session;
  session.DataFolderPath = dir.path().string();
  FakePrinter printer;
  TDBReportSystem rs(printer);
  rs.DefaultsPath = dir / "PrtDeflts.ini";
  int dialogs = 0;
  rs.SetupDialog = [&](SetupModel&) { ++dialogs; return true; };
  EXPECT_THROW(rs.ExecuteForUser(session), qx::paradox::DatabaseError);
  EXPECT_EQ(dialogs, 0);
  EXPECT_EQ(rs.DataSource, nullptr);
}

TEST_F(ReportSystemTest, SetupNotAllowedUsesTheDefaultDestination) {
  rs.AllowSetup = false;
  rs.SetupDialog = [this](SetupModel&) { ++dialogs_; return true; };
  EXPECT_EQ(rs.ExecuteForUser(session_), 2);
  EXPECT_EQ(dialogs_, 0);
  EXPECT_EQ(previewed_.size(), 1u);
}

TEST_F(ReportSystemTest, DamagedQueuedJobIsReported) {
  Table t;
  t.setDatabaseName("/mem");
  t.setTableName("Queue.db");
  t.open();
  t.append();
  t.fieldByName("MTName").setAsString("broken");
  t.fieldByName("MTFile").setAsBytes({'Q', 'X', 'V', 'S', 1, 0, 99});
  t.post();
  t.first();
  qx::report::PageList pages;
  EXPECT_FALSE(LoadQueuedJob(t, pages));
  EXPECT_FALSE(PreviewQueuedJob(rs, t));
  EXPECT_TRUE(previewed_.empty());
  const auto texts = scriptedUi().texts();
  ASSERT_EQ(texts.size(), 2u);
  EXPECT_EQ(texts[0].rfind("The queued report cannot be read.", 0), 0u);
}

TEST_F(ReportSystemTest, TempFileNames) {
  fs::path name;
  TDBReportSystem::GetReportTempFileName(name);
  EXPECT_TRUE(fs::exists(name));
  EXPECT_EQ(name.filename().string().rfind("QXN", 0), 0u);
  EXPECT_EQ(fs::file_size(name), 0u);
  fs::remove(name);
}

}  // namespace

#include <QApplication>
#include <QProgressDialog>
#include <QTimer>

#include "qx/app/print_windows.h"

namespace {

// The installed "Report Status" window paints the page being made while the job runs,
// and its Cancel stops the job: nothing is printed.
TEST_F(ReportSystemTest, StatusWindowShowsTheJobAndItsCancelStopsIt) {
  InstallPrintWindows();
  rs.ShowStatus = true;
  rs.StatusWindow = nullptr;
  rs.Job.onPrint = numberedPages(50);
  choose([](SetupModel& m) {
    m.checkRadio(m.PrinterRB);
    m.PrinterRBClick(true);
  });
  QString seenLabel;
  bool painted = false;
  int pagesSeen = 0;
  // Runs inside the status window's own event processing, as a user's click would.
  std::function<void()> watch = [&] {
    for (QWidget* w : QApplication::topLevelWidgets()) {
      auto* status = qobject_cast<QProgressDialog*>(w);
      if (!status || !status->isVisible()) continue;
      seenLabel = status->labelText();
      const QImage shot = status->grab().toImage();
      painted = !shot.isNull() && shot.pixelColor(shot.width() / 2, shot.height() / 2) != QColor(Qt::black);
      if (++pagesSeen == 3) {
        status->cancel();
        return;
      }
    }
    QTimer::singleShot(0, watch);
  };
  QTimer::singleShot(0, watch);
  rs.ExecuteForUser(session_);
  EXPECT_TRUE(rs.Cancelled);
  EXPECT_TRUE(printer.printed.empty());
  EXPECT_TRUE(seenLabel.startsWith("Generating page")) << seenLabel.toStdString();
  EXPECT_TRUE(painted);
  qx::print::SetReportWindows({});
}

}  // namespace
