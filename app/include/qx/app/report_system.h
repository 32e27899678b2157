#pragma once
// The report system of every print job: the engine's job driver with the print queue
// as a fifth destination, the "Report Setup" dialog, and the output (printer,
// preview, PDF, file formats, printer-file output, snapshot) of the recorded pages.
#include <filesystem>
#include <functional>
#include <memory>
#include <string>

#include "qx/report/job.h"
#include "qx/report/page.h"
#include "qx/report/render.h"
#include "qx/report/render_printer.h"

namespace qx::paradox {
class Dataset;
}

namespace qx::app {

class SetupModel;

enum class ReportDest { Printer, Preview, File };
enum class SetupMode { Create, Show, Read, Free };

// The destinations as "PrintDefault_Output" numbers them.
enum class DefaultOutput { None = 0, Printer = 1, Preview = 2, Pdf = 3, File = 4, Queue = 5 };

class TDBReportSystem {
 public:
  explicit TDBReportSystem(qx::report::PrinterDevice& printer);
  ~TDBReportSystem();
  TDBReportSystem(const TDBReportSystem&) = delete;
  TDBReportSystem& operator=(const TDBReportSystem&) = delete;

  // --- The engine's report system ---------------------------------------------
  qx::report::ReportSystem Job;  // events, status text, page set-up
  std::string SetupTitle = "Report Setup";
  std::string StatusTitle = "Report Status";
  std::string PreviewTitle = "Report Preview";
  std::string PrintTitle = "ReportPrinter Report";
  ReportDest DefaultDest = ReportDest::Preview;
  bool AllowSetup = true;
  bool AllowPrinter = true;
  bool AllowPreview = true;
  bool AllowFile = true;
  bool AllowCopies = true;
  bool AllowCollate = true;
  bool AllowDuplex = true;
  bool AllowPrinterSetup = true;
  bool AllowPrintFromPreview = true;
  qx::report::PrinterDevice& Printer;
  qx::report::RendererRegistry* Renderers = &qx::report::rendererRegistry();
  std::filesystem::path DefaultsPath;  // "PrtDeflts.ini"; printDefaultsPath() unless set

  // What the set-up chose.
  ReportDest ReportDestination = ReportDest::Preview;
  std::string OutputFileName;
  bool NativeOutput = false;
  qx::report::Renderer* Renderer = nullptr;
  bool Cancelled = false;

  // --- The queue ----------------------------------------------------------------
  std::string BLOBDataField = "MTFile";
  std::string JobDataField = "MTName";
  qx::paradox::Dataset* DataSource = nullptr;
  std::string DefaultName;
  const std::string& userName() const { return userName_; }
  int userId() const { return userId_; }
  bool queueChosen() const { return queueChosen_; }
  bool emulateCopies() const { return emulateCopies_; }

  // Runs one job with "Queue.db" of QXNCLAIMSDB prepared; Execute's result.
  int ExecuteForUser(const std::string& userName, int userId);
  // 1 when the job went to the queue, 2 otherwise (failures and cancel included).
  int Execute();
  // Generates the job into the current queue row; false when cancelled.
  bool GenerateToQueue();
  void RunSetup();
  void ShowSetupForm(SetupMode mode);
  // A new empty "QXN" file in the temporary folder.
  static void GetReportTempFileName(std::filesystem::path& fileName);

  // Output of finished pages (the preview prints through PrintPages).
  void PreviewPages(const qx::report::PageList& pages);
  void PrintPages(const qx::report::PageList& pages);

  // --- Hooks: the front end's windows; tests replace them -----------------------
  // Runs the set-up dialog modally; true for OK.  Default: TMTSetupForm.
  std::function<bool(SetupModel&)> SetupDialog;
  // Shows the preview modally.  Default: the preview window.
  std::function<void(const qx::report::PageList&)> PreviewWindow;
  // The status window: told of every page; may call Job.cancel().  Empty: the
  // built-in "Report Status" window when ShowStatus is on.
  std::function<void(const qx::report::JobProgress&)> StatusWindow;
  bool ShowStatus = true;

 private:
  bool generate(qx::report::PageList& pages);
  bool writeOutput(const qx::report::PageList& pages);

  std::string userName_;
  int userId_ = 0;
  bool queueChosen_ = false;
  bool emulateCopies_ = false;
  std::unique_ptr<SetupModel> setup_;
};

// A queued job read back from the current row of a queue table (the snapshot BLOB).
// Reports a missing or damaged snapshot to the user and returns false.
bool LoadQueuedJob(qx::paradox::Dataset& queue, qx::report::PageList& pages,
                   const std::string& blobField = "MTFile");
// Preview and re-print of the current queue row.
bool PreviewQueuedJob(TDBReportSystem& system, qx::paradox::Dataset& queue);
bool PrintQueuedJob(TDBReportSystem& system, qx::paradox::Dataset& queue);

}  // namespace qx::app
