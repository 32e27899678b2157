#pragma once
// One print run: the print forms of a print list printed as one report job.  Every
// entry starts on a new page; each form gets BeginPrint and EndPrint exactly once per
// job, its PageNumber counts its own pages from 1 (one more after each footer), and
// header, footer and new-page events go to the entry being printed.  Entries without
// a print form are skipped.
//
// An entry whose form fails (raises out of BeginPrint, PrintBody or one of its page
// events) ends there: its EndPrint still runs, the pages it made give way to one page
// with the line "<entry text> cannot be printed: <reason>", and the job goes on with
// the next entry.  Cancelling the job still ends it, and so does a failing EndPrint of
// an entry that printed whole.
#include <exception>
#include <functional>
#include <cstddef>
#include <string>
#include <utility>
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
  // Told once the last entry's body is complete: the job's pages are made (its last
  // page still to be ended) and go out next.
  std::function<void()> onPagesMade;
  // The text of each entry (as Entries), for the line that stands in for an entry that
  // cannot be printed; an entry without one is named by its form's caption.
  std::vector<std::string> EntryTexts;
  // An entry that draws nothing at all (a form with nothing chosen to print, a skipped
  // valuation) leaves no blank sheet before the next entry.  Off, the page the run
  // began for it stays empty, as a job on paper has it.
  bool DropBlankEntries = false;

  // An entry of the last job that could not be printed.
  struct Failure {
    int index = 0;
    std::string text;    // the entry's text
    std::string reason;  // one line
    std::exception_ptr error;
    // Not a failed entry: its pages are in the output, but a picture on them could not
    // be decoded and shows its failure marks.
    bool pictureLost = false;
    // "<text> cannot be printed: <reason>"; for a picture "<text>: <reason>"
    std::string line() const;
  };
  // Of the last job, in list order; cleared by Begin.
  std::vector<Failure> Failures;
  // The pictures of the last job that could not be decoded (pictureLost), each with its
  // entry, in list order; the entries count as printed.  Cleared by Begin.
  std::vector<Failure> PicturesNotDrawn;
  // The one message that names every failed entry and every entry with a picture that
  // could not be decoded of the last job; empty when none.
  std::string FailureSummary() const;
  // The entry whose pages hold page (from 0) of the last job; -1 for none.
  int EntryOfPage(std::size_t page) const;
  // After the job's output was made: a picture first drawn on page could not be
  // decoded.  It is noted in PicturesNotDrawn with its entry.
  void PictureLost(std::size_t page, const std::string& reason);

  // Before the job: the first entry with a form becomes current, its BeginPrint, its
  // PageNumber 1 (a failing BeginPrint: the entry's line goes on the first page).
  // False (nothing to print) when no entry has a form.
  bool Begin();
  // After the job, also after a failed or cancelled one: EndPrint of the current
  // entry.  Does nothing when there is none or it has ended already.
  void End();
  // After Begin: runs the job however it is driven (the output set-up, a text export),
  // then End, also when the job raises (the exception passes on, StoppedAt names the
  // entry that was being printed).
  void EndAfter(const std::function<void()>& job);
  // The entry being printed when the last job raised out of EndAfter; -1 when none was.
  int StoppedAt = -1;
  // Begin, the job's pages, End (also when a form raises; the pages made so far stay
  // in pages and the exception passes on).
  qx::report::JobResult Generate(qx::report::PageList& pages);
  // The forms printed as one job of a report system of their own with the page set-up.
  // The first failed entry's error is raised again once the job has ended (the pages
  // hold every entry, the failed ones as their line).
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
  void printBody(qx::report::Canvas& report);
  // Runs one call of the current entry's form; a failure ends the entry.
  template <class Call>
  void guarded(qx::report::Canvas& report, Call&& call);
  // Ends the current entry as failed; its line goes on the open page of `report`, or on
  // the first page when there is none yet.
  void failCurrent(qx::report::Canvas* report, std::exception_ptr error);
  void putFailureLine(qx::report::Canvas& report);
  // True when the pages from `first` up to the open one hold nothing at all.
  static bool blankSince(qx::report::Canvas& report, std::size_t first);
  std::string entryText(int index) const;

  int itemIndex_ = -1;          // the entry of CurrentItem
  std::size_t firstPage_ = 0;   // the current entry's first page in the page list
  bool firstPageKnown_ = false;
  bool inBody_ = false;         // the current entry's PrintBody is running
  bool linePending_ = false;    // the first entry failed before the job's first page
  // Each entry's first page in the page list, in job order.
  std::vector<std::pair<std::size_t, int>> entryStarts_;

  qx::report::ReportSystem& job_;
};

}  // namespace qx::print
