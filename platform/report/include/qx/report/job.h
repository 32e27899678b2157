#pragma once
// The job driver: generates one report job onto a canvas by raising the print,
// new-page, header and footer events.  A page starts with the new-page event and then
// the header event; it ends with the footer event, the last page included.  The print
// event runs once; the pages it breaks give footer, new page and header in turn.
#include <atomic>
#include <functional>
#include <string>

#include "qx/report/canvas.h"

namespace qx::report {

struct JobProgress {
  int page = 0;          // the page that has just started
  std::string status;    // the status text with "%p" replaced by the page number
};

enum class JobResult { Completed, Cancelled };

class ReportSystem {
 public:
  using Event = std::function<void(Canvas&)>;

  Event onPrint;
  Event onNewPage;
  Event onPrintHeader;
  Event onPrintFooter;
  // Called when each page has started (after its header); a status window shows it
  // and may call cancel().
  std::function<void(const JobProgress&)> onProgress;

  std::string statusFormat = "Generating page %p";
  PageSetup setup;

  // Asks the running job to stop at its next page change.  Safe from any thread.
  void cancel() { cancelRequested_ = true; }
  bool cancelRequested() const { return cancelRequested_; }

  // Runs the job on the canvas.  Cancelled when cancel() was called; the pages made so
  // far stay in the canvas's page list.  Exceptions of the events pass to the caller
  // after the canvas has left the job.
  JobResult generate(Canvas& canvas);
  // Runs the job into a page list with the reference metric on `setup`.
  JobResult generate(PageList& out);

 private:
  class Events;
  std::atomic<bool> cancelRequested_{false};
};

// "%p" replaced by the page number.
std::string formatStatus(const std::string& format, int page);

}  // namespace qx::report
