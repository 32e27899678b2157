#include "qx/reports/claim/notebookprint.h"

#include "qx/base/format.h"
#include "qx/db/common.h"
#include "qx/db/guarded.h"
#include "qx/db/pagefurniture.h"
#include "qx/paradox/dataset.h"
#include "qx/paradox/dberror.h"
#include "qx/report/canvas.h"
#include "qx/report/memo.h"

namespace qx::reports::claim {

using qx::db::kGeneralDbError;
using qx::report::Canvas;

TForm_NoteBookPrint::TForm_NoteBookPrint() : TblNotebooks_(std::make_unique<qx::paradox::Table>()) {}

TForm_NoteBookPrint::~TForm_NoteBookPrint() = default;

void TForm_NoteBookPrint::BeginPrint() {
  // A form can take part in several jobs; a table left open by an aborted one goes first.
  if (TblNotebooks_->active()) TblNotebooks_->close();
  found_ = false;
  TblNotebooks_->setDatabaseName(qx::db::GetClaimDir(Session()).string());
  TblNotebooks_->setTableName("Books.DB");
  qx::paradox::abortSilentlyIf(qx::db::GuardedOpen(TblNotebooks_.get(), kGeneralDbError));
  found_ = TblNotebooks_->findKey({qx::paradox::Scalar::ofNumber(ItemID)});
}

void TForm_NoteBookPrint::EndPrint() {
  found_ = false;
  qx::paradox::abortSilentlyIf(qx::db::GuardedClose(TblNotebooks_.get(), kGeneralDbError));
}

// A notebook whose row has gone prints its page furniture without description or
// text rather than whatever row the table happens to stand on.
std::string TForm_NoteBookPrint::description() const {
  if (!found_ || !TblNotebooks_->active()) return {};
  return TblNotebooks_->fieldByName("Description").asString();
}

std::string TForm_NoteBookPrint::bookText() const {
  if (!found_ || !TblNotebooks_->active()) return {};
  return qx::db::GetMemoText(*TblNotebooks_, "BookData");
}

void TForm_NoteBookPrint::PrintHeader(Canvas& report) {
  qx::db::SetReportMargins(report, 0.5, 0.5, 0.5, 0.5);
  std::string dateText;
  qx::db::GetEstimateDateText(nullptr, dateText);
  qx::db::PrintPageHeader(Session(), report, dateText);
  report.newLine();
  report.pushFont();
  report.setFont("Arial", 20);
  report.setBold(true);
  report.printCenter("CLAIM NOTEBOOK", report.pageWidth() / 2);
  report.setFont("Arial", 16);
  report.newLine();
  report.newLine();
  report.printLeft(description(), report.marginLeft());
  report.newLine();
  report.popFont();
  report.newLine();
}

void TForm_NoteBookPrint::PrintBody(Canvas& report) {
  qx::report::MemoBuf memo(bookText());
  memo.printStart = report.marginLeft();
  memo.printEnd = report.pageWidth() - report.marginRight();
  int n = memo.lineCount(report);
  bool pageBroken = false;
  while (report.linesLeft() < n) {
    const int k = report.linesLeft();
    // A header that leaves no line free on a fresh page would break pages for ever:
    // the rest then flows one line per page.
    if (k <= 0 && pageBroken) break;
    memo.printLines(report, k);
    report.newPage();
    pageBroken = true;
    n -= k;
  }
  memo.printLines(report, -1);
}

void TForm_NoteBookPrint::PrintFooter(Canvas& report) {
  qx::db::PrintPageFooter(Session(), report, "Page: " + qx::base::IntToStr(PageNumber),
                          "NBK-1/" + qx::db::GetVersionText());
}

}  // namespace qx::reports::claim
