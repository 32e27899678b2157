#pragma once
// One print run: the print forms of a print list printed as one report job.  Every
// entry starts on a new page; each form gets BeginPrint and EndPrint exactly once per
// job, its PageNumber counts its own pages from 1 (one more after each footer), and
// header, footer and new-page events go to the entry being printed.  Entries without
// a print form are skipped.
#include <functional>
#include <vector>

#include "qx/report/job.h"

namespace qx::report {
class Canvas;
}

namespace qx::print {

class TForm_VKRPrint;

class PrintRun {
 public:
  // Takes over the job's print, new-page, header and footer events for as long as the
  // run exists.
  explicit PrintRun(qx::report::ReportSystem& job);
  ~PrintRun();
  PrintRun(const PrintRun&) = delete;
  PrintRun& operator=(const PrintRun&) = delete;

  // The print list in order (null: an entry without a print form).
  std::vector<TForm_VKRPrint*> Entries;
  // The job is the estimate data export: each form that can print the text-export
  // layout (TextExportForm) prints it.
  bool ExportMode = false;
  // Told with the entry's index whenever an entry becomes the one being printed.
  std::function<void(int index)> onItemSwitch;

  // Before the job: the first entry with a form becomes current, its BeginPrint, its
  // PageNumber 1.  False (nothing to print) when no entry has a form.
  bool Begin();
  // After the job, also after a failed or cancelled one: EndPrint of the current
  // entry.  Does nothing when there is none or it has ended already.
  void End();
  // Begin, the job's pages, End (also when a form raises; the pages made so far stay
  // in pages and the exception passes on).
  qx::report::JobResult Generate(qx::report::PageList& pages);
  // The forms printed as one job of a report system of their own with the page set-up.
  static qx::report::JobResult Run(const std::vector<TForm_VKRPrint*>& forms, qx::report::PageList& pages,
                                   const qx::report::PageSetup& setup = {});

  // The job's events.
  void Print(qx::report::Canvas& report);
  void NewPage(qx::report::Canvas& report);
  void PrintHeader(qx::report::Canvas& report);
  void PrintFooter(qx::report::Canvas& report);

  int CurrentIndex = 0;
  TForm_VKRPrint* CurrentItem = nullptr;
  // The current entry's body is complete: the next new page switches entries.
  bool ItemFinished = false;

 private:
  void makeCurrent(int index);

  qx::report::ReportSystem& job_;
};

}  // namespace qx::print
