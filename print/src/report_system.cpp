#include "qx/print/report_system.h"

#include "qx/print/print_defaults.h"
#include "qx/print/setup_model.h"
#include "qx/base/format.h"
#include "qx/base/tempfile.h"
#include "qx/base/ui.h"
#include "qx/db/claimsession.h"
#include "qx/db/common.h"
#include "qx/paradox/dataset.h"
#include "qx/report/snapshot.h"

namespace qx::print {

using qx::base::ui;

namespace {
ReportWindows& installedWindows() {
  static ReportWindows windows;
  return windows;
}
}  // namespace

void SetReportWindows(ReportWindows windows) { installedWindows() = std::move(windows); }
const ReportWindows& reportWindows() { return installedWindows(); }

namespace {
PrinterMaker& installedPrinter() {
  static PrinterMaker maker;
  return maker;
}

// No printer output installed: the set-up offers no printer, and a print sent all the
// same fails with a box instead of going nowhere.
class NoPrinterDevice : public qx::report::PrinterDevice {
 public:
  bool installed() const override { return false; }
  std::string deviceName() const override { return {}; }
  std::string port() const override { return {}; }
  bool canCopy() const override { return false; }
  bool setupDialog() override { return false; }
  void print(const qx::report::PageList&, const std::string&) override { throw qx::report::RenderError(kNoPrinter); }
  void printToFile(const qx::report::PageList&, const std::string&, const std::filesystem::path&) override {
    throw qx::report::RenderError(kNoPrinter);
  }

 private:
  static constexpr const char* kNoPrinter = "There is no printer.";
};
}  // namespace

void SetReportPrinter(PrinterMaker maker) { installedPrinter() = std::move(maker); }

std::unique_ptr<qx::report::PrinterDevice> MakeReportPrinter() {
  if (const PrinterMaker& maker = installedPrinter())
    if (auto device = maker()) return device;
  return std::make_unique<NoPrinterDevice>();
}

TDBReportSystem::TDBReportSystem(qx::report::PrinterDevice& printer) : ReportSetupFields(printer) {
  DefaultsPath = printDefaultsPath();
  const ReportWindows& windows = reportWindows();
  SetupDialog = windows.setupDialog;
  if (windows.preview)
    PreviewWindow = [this, preview = windows.preview](const qx::report::PageList& pages) { preview(*this, pages); };
}

TDBReportSystem::~TDBReportSystem() = default;

void TDBReportSystem::GetReportTempFileName(std::filesystem::path& fileName) {
  fileName = qx::base::createTempFile(".tmp", "QXN");
}

// Opens the job's status window unless one is open, and closes what it opened when it
// goes, also on failure.
class TDBReportSystem::StatusScope {
 public:
  explicit StatusScope(TDBReportSystem& rs) : job_(rs.Job), opened_(!rs.Job.onProgress) {
    if (!opened_) return;
    if (rs.StatusWindow) job_.onProgress = rs.StatusWindow;
    else if (rs.ShowStatus && reportWindows().status) job_.onProgress = reportWindows().status(rs);
  }
  ~StatusScope() { close(); }
  void close() {
    if (opened_) job_.onProgress = nullptr;
    opened_ = false;
  }

 private:
  qx::report::ReportSystem& job_;
  bool opened_;
};

int TDBReportSystem::ExecuteForUser(const qx::db::ClaimSession& session) {
  userName_ = session.CurrentUserName;
  userId_ = session.CurrentUserID;
  qx::paradox::Table table;
  table.setDatabaseName(qx::db::RequireDataFolder(session).string());
  table.setTableName("Queue.db");
  struct Reset {
    TDBReportSystem& rs;
    qx::paradox::Table& table;
    ~Reset() {
      rs.DataSource = nullptr;
      try {
        if (table.state() == qx::paradox::DataSetState::Insert) table.cancel();
        table.close();
      } catch (...) {
      }
    }
  } reset{*this, table};
  DataSource = &table;
  table.open();
  table.append();
  if (DefaultName.empty()) DefaultName = std::string(16, 'X');

  const int result = Execute();
  if (result == 1 && queueChosen_) {
    try {
      const double now = qx::base::Now();
      table.fieldByName("MTDate").setAsDateTime(qx::base::Date());
      table.fieldByName("MTTime").setAsDateTime(now - static_cast<double>(static_cast<long long>(now)));
      table.fieldByName("UserID").setAsInteger(userId_);
      table.post();
    } catch (const qx::paradox::DatabaseError& e) {
      // The job is lost when its row cannot be kept: the user must know.
      if (!e.silent()) ui().showError(e.what());
      return 2;
    }
  } else {
    table.cancel();
  }
  table.close();
  return result;
}

int TDBReportSystem::Execute() {
  if (!DataSource || !DataSource->active()) {
    ui().showError("Must have a valid DataSource.");
    return 2;
  }
  const auto blob = DataSource->findField(BLOBDataField);
  if (!blob || !qx::paradox::isBlobType(blob->dataType())) {
    ui().showError("BlobDataField must have a valid BlobField.");
    return 2;
  }
  OutputFailed = false;
  ImageFailures.clear();
  RunSetup();
  if (Cancelled) return 2;

  emulateCopies_ = !Printer.canCopy() && Printer.settings.copies > 1;
  if (ReportDestination == ReportDest::File && queueChosen_) return GenerateToQueue() ? 1 : 2;

  // The status window stays from the first page made to the last page written.
  StatusScope status(*this);
  qx::report::PageList pages;
  if (!generate(pages)) return 2;
  // The preview takes over from the status window.
  if (ReportDestination == ReportDest::Preview) status.close();
  if (writeOutput(pages)) ImageFailures = pages.imageFailures();
  else if (!Cancelled) OutputFailed = true;
  return 2;
}

namespace {
constexpr const char* kCancelledText = "The print job was cancelled: nothing was printed or written.";
}

bool TDBReportSystem::generate(qx::report::PageList& pages) {
  StatusScope status(*this);
  const auto result = Job.generate(pages);
  if (result == qx::report::JobResult::Cancelled) {
    Cancelled = true;
    ui().showMessage(kCancelledText);
    return false;
  }
  if (DropBlankEnd) {
    std::size_t kept = pages.pageCount();
    while (kept > 1 && pages.opCount(kept - 1) == 0) --kept;
    pages.erasePages(kept, pages.pageCount());
  }
  return true;
}

bool TDBReportSystem::writeOutput(const qx::report::PageList& pages) {
  std::string target;
  // The status window follows the pages written and its Cancel stops the output.
  const auto written = [this](const std::string& format) -> qx::report::PageWritten {
    return [this, format](int page, int total) {
      if (Job.onProgress)
        Job.onProgress({page, qx::report::formatStatus(format, page) + " of " + std::to_string(total), total});
      if (Job.cancelRequested()) throw qx::report::JobCancelled();
    };
  };
  struct Unhook {
    qx::report::PrinterDevice& printer;
    qx::report::Renderer* renderer;
    ~Unhook() {
      printer.onPageWritten = nullptr;
      if (renderer) renderer->onPageWritten = nullptr;
    }
  } unhook{Printer, Renderer};
  if (ReportDestination != ReportDest::Preview) {
    Printer.onPageWritten = written(ReportDestination == ReportDest::Printer ? Job.printerStatusFormat
                                                                             : Job.writerStatusFormat);
    if (Renderer) Renderer->onPageWritten = written(Job.writerStatusFormat);
  }
  try {
    switch (ReportDestination) {
      case ReportDest::Printer:
        target = "the printer";
        Printer.print(pages, PrintTitle);
        break;
      case ReportDest::Preview:
        PreviewPages(pages);
        break;
      case ReportDest::File:
        target = OutputPath().string();
        if (NativeOutput) {
          Printer.printToFile(pages, PrintTitle, OutputFileName);
        } else if (Renderer) {
          // A document carries the job's title, as the printer's queue shows it.
          Renderer->title = PrintTitle;
          Renderer->renderToFile(pages, OutputFileName);
        } else {
          qx::report::saveSnapshotFile(OutputFileName, pages);
        }
        break;
    }
  } catch (const qx::report::CancelledAfterSending& e) {
    // The print service printed what it had before the job could be taken back.
    Cancelled = true;
    ui().showMessage("The print job was cancelled after " + std::to_string(e.pages()) +
                     (e.pages() == 1 ? " page had" : " pages had") + " been sent to " + e.printer() + ".");
    return false;
  } catch (const qx::report::JobCancelled&) {
    Cancelled = true;
    ui().showMessage(kCancelledText);
    return false;
  } catch (const std::exception& e) {
    ui().showError("The report could not be written to " + target + ".\r\n" + e.what());
    return false;
  }
  return true;
}

bool TDBReportSystem::GenerateToQueue() {
  Cancelled = true;
  qx::report::PageList pages;
  if (!generate(pages)) return false;
  const std::string bytes = qx::report::saveSnapshot(pages);
  DataSource->fieldByName(BLOBDataField).setAsBytes(std::vector<std::uint8_t>(bytes.begin(), bytes.end()));
  if (auto job = DataSource->findField(JobDataField); job && job->dataType() == qx::paradox::FieldType::Alpha) {
    std::string name = OutputFileName;
    if (job->size() > 0 && name.size() > static_cast<std::size_t>(job->size())) name.resize(static_cast<std::size_t>(job->size()));
    job->setAsString(name);
  }
  Cancelled = false;
  return true;
}

void TDBReportSystem::RunSetup() {
  ReportDestination = DefaultDest;
  Cancelled = false;
  queueChosen_ = false;
  if (!AllowSetup) return;
  ShowSetupForm(SetupMode::Create);
  try {
    ShowSetupForm(SetupMode::Show);
    ShowSetupForm(SetupMode::Read);
  } catch (...) {
    ShowSetupForm(SetupMode::Free);
    throw;
  }
  ShowSetupForm(SetupMode::Free);
}

void TDBReportSystem::ShowSetupForm(SetupMode mode) {
  switch (mode) {
    case SetupMode::Create:
      setup_ = std::make_unique<SetupModel>(*this, userName_, userId_, DefaultName);
      setup_->Caption = SetupTitle;
      setup_->FormCreate();
      break;
    case SetupMode::Show:
      if (!setup_) return;
      setup_->FormShow();
      if (!SetupDialog || !SetupDialog(*setup_)) Cancelled = true;
      break;
    case SetupMode::Read:
      if (setup_) queueChosen_ = setup_->queueFlag();
      break;
    case SetupMode::Free:
      setup_.reset();
      break;
  }
}

std::filesystem::path TDBReportSystem::OutputPath() const {
  if (!NativeOutput && Renderer) return Renderer->outputPath(OutputFileName);
  return OutputFileName;
}

void TDBReportSystem::PreviewPages(const qx::report::PageList& pages) {
  if (PreviewWindow) PreviewWindow(pages);
}

void TDBReportSystem::PrintPages(const qx::report::PageList& pages) { Printer.print(pages, PrintTitle); }

bool LoadQueuedJob(qx::paradox::Dataset& queue, qx::report::PageList& pages, const std::string& blobField) {
  try {
    const auto field = queue.findField(blobField);
    if (!field || !qx::paradox::isBlobType(field->dataType()) || queue.isEmpty()) {
      ui().showError("There is no queued report to read.");
      return false;
    }
    const std::vector<std::uint8_t> bytes = field->asBytes();
    if (bytes.empty()) {
      ui().showError("The queued report is empty.");
      return false;
    }
    pages = qx::report::loadSnapshot(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
    return true;
  } catch (const std::exception& e) {
    ui().showError(std::string("The queued report cannot be read.\r\n") + e.what());
    return false;
  }
}

bool PreviewQueuedJob(TDBReportSystem& system, qx::paradox::Dataset& queue) {
  qx::report::PageList pages;
  if (!LoadQueuedJob(queue, pages, system.BLOBDataField)) return false;
  system.PreviewPages(pages);
  return true;
}

bool PrintQueuedJob(TDBReportSystem& system, qx::paradox::Dataset& queue) {
  qx::report::PageList pages;
  if (!LoadQueuedJob(queue, pages, system.BLOBDataField)) return false;
  try {
    system.PrintPages(pages);
  } catch (const std::exception& e) {
    ui().showError(std::string("The report could not be written to the printer.\r\n") + e.what());
    return false;
  }
  return true;
}

}  // namespace qx::print
