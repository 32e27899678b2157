#include "qx/print/printrun.h"

#include "qx/print/printform.h"
#include "qx/report/canvas.h"

namespace qx::print {

PrintRun::PrintRun(qx::report::ReportSystem& job) : job_(job) {
  job_.onPrint = [this](qx::report::Canvas& c) { Print(c); };
  job_.onNewPage = [this](qx::report::Canvas& c) { NewPage(c); };
  job_.onPrintHeader = [this](qx::report::Canvas& c) { PrintHeader(c); };
  job_.onPrintFooter = [this](qx::report::Canvas& c) { PrintFooter(c); };
}

PrintRun::~PrintRun() { job_.onPrint = job_.onNewPage = job_.onPrintHeader = job_.onPrintFooter = nullptr; }

void PrintRun::makeCurrent(int index) {
  CurrentIndex = index;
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
  for (std::size_t i = 0; i < Entries.size(); ++i) {
    if (!Entries[i]) continue;
    makeCurrent(static_cast<int>(i));
    return true;
  }
  return false;
}

void PrintRun::End() {
  TForm_VKRPrint* item = CurrentItem;
  CurrentItem = nullptr;
  ItemFinished = false;
  if (item) item->EndPrint();
}

qx::report::JobResult PrintRun::Generate(qx::report::PageList& pages) {
  if (!Begin()) return qx::report::JobResult::Completed;
  qx::report::JobResult result;
  try {
    result = job_.generate(pages);
  } catch (...) {
    // The entry that was being printed still gives back what it holds.
    try {
      End();
    } catch (...) {
    }
    throw;
  }
  End();
  return result;
}

qx::report::JobResult PrintRun::Run(const std::vector<TForm_VKRPrint*>& forms, qx::report::PageList& pages,
                                    const qx::report::PageSetup& setup) {
  qx::report::ReportSystem job;
  job.setup = setup;
  PrintRun run(job);
  run.Entries = forms;
  return run.Generate(pages);
}

void PrintRun::Print(qx::report::Canvas& report) {
  bool first = true;
  for (std::size_t i = 0; i < Entries.size(); ++i) {
    if (!Entries[i]) continue;
    CurrentIndex = static_cast<int>(i);
    // The new page ends the finished entry's last page and makes this one current.
    if (!first) report.newPage();
    first = false;
    if (CurrentItem) CurrentItem->PrintBody(report);
    ItemFinished = true;
  }
}

void PrintRun::NewPage(qx::report::Canvas& report) {
  if (ItemFinished) {
    ItemFinished = false;
    if (CurrentItem) CurrentItem->EndPrint();
    makeCurrent(CurrentIndex);
  }
  if (CurrentItem) CurrentItem->NewPage(report);
}

void PrintRun::PrintHeader(qx::report::Canvas& report) {
  if (CurrentItem) CurrentItem->PrintHeader(report);
}

void PrintRun::PrintFooter(qx::report::Canvas& report) {
  if (!CurrentItem) return;
  CurrentItem->PrintFooter(report);
  CurrentItem->PageNumber += 1;
}

}  // namespace qx::print
