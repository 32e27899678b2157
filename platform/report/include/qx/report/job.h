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
  int page = 0;          // the page that has just started; while the output is written, the pages written
  std::string status;    // the status text with "%p" replaced by the page number
  int total = 0;         // while the output is written: the pages it writes; 0 while the pages are made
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
  // While the made pages go to the printer or into a file; " of " and the count follow.
  std::string printerStatusFormat = "Printing page %p";
  std::string writerStatusFormat = "Writing page %p";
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

// Keeps a job's print, new-page, header and footer events while another report borrows
// the job, and gives them back when it goes (also when the borrowed job raised).
class SavedEvents {
 public:
  explicit SavedEvents(ReportSystem& job)
      : job_(job), print_(job.onPrint), newPage_(job.onNewPage), header_(job.onPrintHeader),
        footer_(job.onPrintFooter) {}
  ~SavedEvents() {
    job_.onPrint = std::move(print_);
    job_.onNewPage = std::move(newPage_);
    job_.onPrintHeader = std::move(header_);
    job_.onPrintFooter = std::move(footer_);
  }
  SavedEvents(const SavedEvents&) = delete;
  SavedEvents& operator=(const SavedEvents&) = delete;

 private:
  ReportSystem& job_;
  ReportSystem::Event print_, newPage_, header_, footer_;
};

// "%p" replaced by the page number.
std::string formatStatus(const std::string& format, int page);

}  // namespace qx::report
