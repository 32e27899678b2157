#include "qx/print/printrun.h"

#include <algorithm>
#include <exception>
#include <stdexcept>

#include "qx/print/printform.h"
#include "qx/report/canvas.h"

namespace qx::print {

namespace {

// Unwinds the body of an entry whose failure in a page event has been dealt with.
struct EntryFailed {};

// The failure as one line of text.
std::string reasonOf(std::exception_ptr failure) {
  std::string reason;
  try {
    std::rethrow_exception(failure);
  } catch (const std::exception& e) {
    reason = e.what();
    // The silent abort: the form has shown its own box about a table already.
    if (reason.empty()) reason = "a table could not be used";
  } catch (...) {
    reason = "an unknown error";
  }
  for (char& c : reason)
    if (c == '\r' || c == '\n' || c == '\t') c = ' ';
  reason.erase(std::unique(reason.begin(), reason.end(), [](char a, char b) { return a == ' ' && b == ' '; }),
               reason.end());
  while (!reason.empty() && reason.back() == ' ') reason.pop_back();
  return reason;
}

}  // namespace

std::string PrintRun::Failure::line() const {
  return pictureLost ? text + ": " + reason : text + " cannot be printed: " + reason;
}

std::string PrintRun::FailureSummary() const {
  std::string text;
  if (!Failures.empty()) {
    text = Failures.size() == 1 ? "One entry could not be printed; a line in the output stands in for it:"
                                : "Some entries could not be printed; a line in the output stands in for each:";
    for (const Failure& f : Failures) text += "\r\n" + f.line();
  }
  if (!PicturesNotDrawn.empty()) {
    if (!text.empty()) text += "\r\n\r\n";
    text += PicturesNotDrawn.size() == 1
                ? "A picture could not be drawn; corner marks stand in its place, and its entry is printed:"
                : "Some pictures could not be drawn; corner marks stand in their places, and their entries are printed:";
    for (const Failure& f : PicturesNotDrawn) text += "\r\n" + f.line();
  }
  return text;
}

int PrintRun::EntryOfPage(std::size_t page) const {
  int entry = -1;
  for (const auto& [first, index] : entryStarts_)
    if (first <= page) entry = index;
  return entry;
}

void PrintRun::PictureLost(std::size_t page, const std::string& reason) {
  const int index = EntryOfPage(page);
  const auto error = std::make_exception_ptr(
      std::runtime_error("a picture on page " + std::to_string(page + 1) + " could not be drawn: " + reason));
  Failure failure{index, index >= 0 ? entryText(index) : std::string("The print job"), reasonOf(error), error};
  failure.pictureLost = true;
  // In list order, as the entries' own failures.
  const auto at = std::find_if(PicturesNotDrawn.begin(), PicturesNotDrawn.end(),
                               [&](const Failure& f) { return f.index > index; });
  PicturesNotDrawn.insert(at, std::move(failure));
}

std::string PrintRun::entryText(int index) const {
  const auto i = static_cast<std::size_t>(index);
  if (i < EntryTexts.size() && !EntryTexts[i].empty()) return EntryTexts[i];
  if (i < Entries.size() && Entries[i]) return Entries[i]->Caption;
  return "Entry " + std::to_string(index + 1);
}

PrintRun::PrintRun(qx::report::ReportSystem& job) : job_(job) {
  job_.onPrint = [this](qx::report::Canvas& c) { Print(c); };
  job_.onNewPage = [this](qx::report::Canvas& c) { NewPage(c); };
  job_.onPrintHeader = [this](qx::report::Canvas& c) { PrintHeader(c); };
  job_.onPrintFooter = [this](qx::report::Canvas& c) { PrintFooter(c); };
}

PrintRun::~PrintRun() { job_.onPrint = job_.onNewPage = job_.onPrintHeader = job_.onPrintFooter = nullptr; }

void PrintRun::makeCurrent(int index) {
  CurrentIndex = index;
  itemIndex_ = index;
  CurrentItem = Entries[static_cast<std::size_t>(index)];
  if (onItemSwitch) onItemSwitch(index);
  if (ExportMode)
    if (auto* exporting = dynamic_cast<TextExportForm*>(CurrentItem)) exporting->TextExport = true;
  CurrentItem->BeginPrint();
  CurrentItem->PageNumber = 1;
}

bool PrintRun::Begin() {
  CurrentIndex = 0;
  CurrentItem = nullptr;
  ItemFinished = false;
  Failures.clear();
  PicturesNotDrawn.clear();
  entryStarts_.clear();
  firstPageKnown_ = false;
  inBody_ = false;
  linePending_ = false;
  for (std::size_t i = 0; i < Entries.size(); ++i) {
    if (!Entries[i]) continue;
    try {
      makeCurrent(static_cast<int>(i));
    } catch (...) {
      failCurrent(nullptr, std::current_exception());
    }
    return true;
  }
  return false;
}

template <class Call>
void PrintRun::guarded(qx::report::Canvas& report, Call&& call) {
  try {
    call();
  } catch (const qx::report::JobCancelled&) {
    throw;
  } catch (const EntryFailed&) {
    throw;
  } catch (...) {
    failCurrent(&report, std::current_exception());
    // A page event inside the body: the body must not go on drawing.
    if (inBody_) throw EntryFailed{};
  }
}

void PrintRun::failCurrent(qx::report::Canvas* report, std::exception_ptr error) {
  TForm_VKRPrint* item = CurrentItem;
  CurrentItem = nullptr;
  if (item) {
    try {
      item->EndPrint();
    } catch (...) {
      // The entry has failed already; its first reason is the one told.
    }
  }
  Failures.push_back({itemIndex_, entryText(itemIndex_), reasonOf(error), error});
  if (report) {
    // The next new page goes on with the next entry.
    ItemFinished = true;
    putFailureLine(*report);
  } else {
    linePending_ = true;
  }
}

void PrintRun::putFailureLine(qx::report::Canvas& report) {
  report.discardPagesFrom(std::min(firstPage_, report.pageIndex()));
  const qx::report::Font saved = report.font();
  constexpr double kInset = 1.0;
  const double room = std::max(1.0, report.pageWidth() - 2 * kInset);
  const std::string& line = Failures.back().line();
  // A long reason is told in smaller type, down to 6 points, before it is cut.
  qx::report::Font font;
  report.setFont(font);
  if (const double width = report.textWidth(line); width > room) {
    font.size = std::max(6.0, font.size * room / width);
    report.setFont(font);
  }
  report.printXY(kInset, kInset, report.fitText(line, room));
  report.setFont(saved);
}

void PrintRun::printBody(qx::report::Canvas& report) {
  struct InBody {
    bool& flag;
    explicit InBody(bool& f) : flag(f) { flag = true; }
    ~InBody() { flag = false; }
  };
  try {
    InBody body(inBody_);
    CurrentItem->PrintBody(report);
  } catch (const qx::report::JobCancelled&) {
    throw;
  } catch (const EntryFailed&) {
    // Dealt with where it happened.
  } catch (...) {
    failCurrent(&report, std::current_exception());
  }
}

void PrintRun::End() {
  TForm_VKRPrint* item = CurrentItem;
  CurrentItem = nullptr;
  ItemFinished = false;
  if (item) item->EndPrint();
}

void PrintRun::EndAfter(const std::function<void()>& job) {
  StoppedAt = -1;
  try {
    job();
  } catch (...) {
    if (CurrentItem) StoppedAt = itemIndex_;
    // The entry that was being printed still gives back what it holds.
    try {
      End();
    } catch (...) {
    }
    throw;
  }
  End();
}

qx::report::JobResult PrintRun::Generate(qx::report::PageList& pages) {
  if (!Begin()) return qx::report::JobResult::Completed;
  qx::report::JobResult result = qx::report::JobResult::Completed;
  EndAfter([&] { result = job_.generate(pages); });
  return result;
}

qx::report::JobResult PrintRun::Run(const std::vector<TForm_VKRPrint*>& forms, qx::report::PageList& pages,
                                    const qx::report::PageSetup& setup) {
  qx::report::ReportSystem job;
  job.setup = setup;
  PrintRun run(job);
  run.Entries = forms;
  const qx::report::JobResult result = run.Generate(pages);
  if (!run.Failures.empty()) std::rethrow_exception(run.Failures.front().error);
  return result;
}

void PrintRun::Print(qx::report::Canvas& report) {
  bool first = true;
  for (std::size_t i = 0; i < Entries.size(); ++i) {
    if (!Entries[i]) continue;
    CurrentIndex = static_cast<int>(i);
    // The new page ends the finished entry's last page and makes this one current.
    if (!first) report.newPage();
    first = false;
    if (CurrentItem) printBody(report);
    ItemFinished = true;
  }
  if (onPagesMade) onPagesMade();
}

void PrintRun::NewPage(qx::report::Canvas& report) {
  if (!firstPageKnown_) {
    firstPageKnown_ = true;
    firstPage_ = report.pageIndex();
    entryStarts_.emplace_back(firstPage_, itemIndex_);
  }
  if (linePending_) {
    // The first entry failed in its BeginPrint: its line is the first page.
    linePending_ = false;
    putFailureLine(report);
    return;
  }
  if (ItemFinished) {
    ItemFinished = false;
    if (CurrentItem) CurrentItem->EndPrint();
    // An entry that drew nothing at all (nothing chosen to print) leaves no blank sheet
    // when so asked: the next entry starts where it did.
    if (DropBlankEntries && blankSince(report, firstPage_)) report.discardPagesFrom(firstPage_);
    firstPage_ = report.pageIndex();
    entryStarts_.emplace_back(firstPage_, CurrentIndex);
    guarded(report, [&] { makeCurrent(CurrentIndex); });
  }
  if (CurrentItem) guarded(report, [&] { CurrentItem->NewPage(report); });
}

bool PrintRun::blankSince(qx::report::Canvas& report, std::size_t first) {
  const qx::report::PageList& pages = report.output();
  if (first >= report.pageIndex()) return false;
  for (std::size_t i = first; i < report.pageIndex(); ++i)
    if (pages.opCount(i) > 0) return false;
  return true;
}

void PrintRun::PrintHeader(qx::report::Canvas& report) {
  if (CurrentItem) guarded(report, [&] { CurrentItem->PrintHeader(report); });
}

void PrintRun::PrintFooter(qx::report::Canvas& report) {
  if (!CurrentItem) return;
  guarded(report, [&] {
    CurrentItem->PrintFooter(report);
    CurrentItem->PageNumber += 1;
  });
}

}  // namespace qx::print
