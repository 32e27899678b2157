#pragma once
// The report system of every print job: the engine's job driver with the print queue
// as a fifth destination, the "Report Setup" rules, and the output (printer, preview,
// PDF, file formats, printer-file output, snapshot) of the recorded pages.  Its
// windows (set-up dialog, preview, status) come from the window layer: ReportWindows.
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "qx/print/report_setup.h"
#include "qx/report/job.h"
#include "qx/report/page.h"
#include "qx/report/render.h"
#include "qx/report/printer_device.h"

namespace qx::paradox {
class Dataset;
}
namespace qx::db {
class ClaimSession;
}

namespace qx::print {

class SetupModel;

class TDBReportSystem;

// The windows of a report job, given by the window layer (app/ installs them at
// start-up); a report system takes them over when it is made.  Without them a job
// runs headless: no set-up dialog (the job is cancelled), no preview, no status.
struct ReportWindows {
  // Runs the set-up dialog modally; true for OK.
  std::function<bool(SetupModel&)> setupDialog;
  // Shows the preview modally.
  std::function<void(TDBReportSystem&, const qx::report::PageList&)> preview;
  // Opens the status window of one job; the handler it gives is told of every page
  // (it may cancel the job) and closes the window when it goes.
  std::function<std::function<void(const qx::report::JobProgress&)>(TDBReportSystem&)> status;
};
void SetReportWindows(ReportWindows windows);
const ReportWindows& reportWindows();

// The program's printer output (the system's printers through Qt), given by the window
// layer at start-up: a form that runs a report job of its own prints through a device
// made here, so that no layer below the program links Qt's print support.  Without one
// installed, the device made has no printer: it is not installed and sends nothing.
using PrinterMaker = std::function<std::unique_ptr<qx::report::PrinterDevice>()>;
void SetReportPrinter(PrinterMaker maker);
std::unique_ptr<qx::report::PrinterDevice> MakeReportPrinter();

enum class SetupMode { Create, Show, Read, Free };

// The destinations as "PrintDefault_Output" numbers them.
enum class DefaultOutput { None = 0, Printer = 1, Preview = 2, Pdf = 3, File = 4, Queue = 5 };

class TDBReportSystem : public ReportSetupFields {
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
  // The sheets a job ends with that hold nothing at all (its last entries had nothing
  // to print) are left out of its output; a job of nothing but blank sheets keeps its
  // first.  Off, the job goes out as it was made, as a job on paper has it.
  bool DropBlankEnd = false;
  // The destinations, the options and what the set-up chose: ReportSetupFields.
  bool Cancelled = false;
  // Of the last Execute: the output could not be written (its box has been shown; the
  // job is over and nothing it made is out), and the pictures that could not be drawn
  // into an output that was made (their places are empty).
  bool OutputFailed = false;
  std::vector<qx::report::ImageFailure> ImageFailures;

  // --- The queue ----------------------------------------------------------------
  std::string BLOBDataField = "MTFile";
  std::string JobDataField = "MTName";
  qx::paradox::Dataset* DataSource = nullptr;
  std::string DefaultName;
  const std::string& userName() const { return userName_; }
  int userId() const { return userId_; }
  bool queueChosen() const { return queueChosen_; }
  bool emulateCopies() const { return emulateCopies_; }

  // Runs one job for the session's user with "Queue.db" of the session's data folder
  // prepared; Execute's result.  An unknown data folder raises DataFolderError.
  int ExecuteForUser(const qx::db::ClaimSession& session);
  // 1 when the job went to the queue, 2 otherwise (failures and cancel included).
  int Execute();
  // Generates the job into the current queue row; false when cancelled.
  bool GenerateToQueue();
  void RunSetup();
  void ShowSetupForm(SetupMode mode);
  // A new empty "QXN" file in the temporary folder.
  static void GetReportTempFileName(std::filesystem::path& fileName);

  // The file that the file destination writes: the output file name as the chosen
  // format's renderer names it.
  std::filesystem::path OutputPath() const;

  // Output of finished pages (the preview prints through PrintPages).
  void PreviewPages(const qx::report::PageList& pages);
  void PrintPages(const qx::report::PageList& pages);

  // --- Hooks: the front end's windows; tests replace them -----------------------
  // Runs the set-up dialog modally; true for OK.  Default: the installed set-up dialog.
  std::function<bool(SetupModel&)> SetupDialog;
  // Shows the preview modally.  Default: the installed preview window.
  std::function<void(const qx::report::PageList&)> PreviewWindow;
  // The status window: told of every page made and written; may call Job.cancel().
  // Empty: the installed "Report Status" window when ShowStatus is on.
  std::function<void(const qx::report::JobProgress&)> StatusWindow;
  bool ShowStatus = true;

 private:
  class StatusScope;
  bool generate(qx::report::PageList& pages);
  // False when the output failed (its box shown) or was cancelled (Cancelled set).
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

}  // namespace qx::print
