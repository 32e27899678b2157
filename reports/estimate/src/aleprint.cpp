#include "qx/reports/estimate/aleprint.h"

#include <algorithm>

#include "qx/base/format.h"
#include "qx/base/ui.h"
#include "qx/db/common.h"
#include "qx/db/guarded.h"
#include "qx/db/helpers.h"
#include "qx/db/pagefurniture.h"
#include "qx/estimate/coverage.h"
#include "qx/paradox/dberror.h"
#include "qx/db/claimsession.h"
#include "qx/db/pagefurniture.h"
#include "qx/db/settings.h"
#include "qx/estimate/costdb.h"
#include "qx/estimate/coverage.h"
#include "qx/estimate/engine.h"
#include "qx/estimate/recalc.h"
#include "qx/estimate/session.h"
#include "qx/print/headertemplate.h"
#include "qx/report/canvas.h"
#include "qx/report/memo.h"
#include "fields.h"

namespace qx::reports::estimate {

using qx::db::kGeneralDbError;
using qx::paradox::Scalar;
using qx::paradox::Table;
using qx::report::Canvas;
using qx::report::Justify;
namespace box = qx::report::box;
using detail::flag;
using qx::paradox::abortSilentlyIf;
using detail::num;
using detail::text;

namespace {

constexpr const char* kArial = "Arial";

std::string money(double v) { return qx::base::Format("%m", {v}); }
std::string intText(int v) { return qx::base::IntToStr(v); }

bool inEdit(const Table* t) {
  return t && (t->state() == qx::paradox::DataSetState::Edit || t->state() == qx::paradox::DataSetState::Insert);
}

}  // namespace

AleSummary ComputeAleSummary(double nonrecoverable, double rcv, double deductible, bool applyCoverage, double limit,
                             double payment) {
  AleSummary s;
  s.normal = nonrecoverable;
  s.actual = rcv;
  s.aleTotal = std::max(0.0, rcv - nonrecoverable);
  double total = s.aleTotal;
  if (deductible > 0) {
    s.deductible = deductible;
    total -= deductible;
  }
  if (applyCoverage && limit > 0 && total > limit) {
    s.excess = total - limit;
    total = limit;
  }
  if (payment > 0) {
    s.advances = payment;
    total -= payment;
  }
  s.claimAmount = std::max(0.0, total);
  return s;
}

TForm_ALEPrint::TForm_ALEPrint() { Caption = "A.L.E.Worksheet"; }

TForm_ALEPrint::~TForm_ALEPrint() {
  try {
    closeAll();
  } catch (...) {
  }
}

// --- Begin and end ---------------------------------------------------------------------------

void TForm_ALEPrint::BeginPrint() {
  FPageNo = 1;
  aleFound_ = false;
  FExcess = 0;
  run_ = EstimateRun::FromRun(Session());
  Table* global = run_.estimate;
  if (global && global->active()) global->findKey({Scalar::ofNumber(ItemID)});
  FClaimDir = run_.claimFolder;
  FAleId = ItemID;
  TblALE = detail::folderTable(FClaimDir, "Estimate.db");
  TblAleCats = detail::folderTable(FClaimDir, "ALECATS.DB");
  TblAleItems = detail::folderTable(FClaimDir, "ALEITEMS.DB");

  Table* claims = run_.claims;
  abortSilentlyIf(qx::db::GuardedEdit(claims, kGeneralDbError));
  claimsInEdit_ = inEdit(claims);
  abortSilentlyIf(qx::db::GuardedOpen(TblALE.get(), kGeneralDbError));
  abortSilentlyIf(qx::db::GuardedOpen(TblAleCats.get(), kGeneralDbError));
  abortSilentlyIf(qx::db::GuardedOpen(TblAleItems.get(), kGeneralDbError));
  wwCoverageTable = detail::folderTable(global ? global->databaseName() : FClaimDir, "coverage.db");
  if (wwCoverageTable->exists()) abortSilentlyIf(qx::db::GuardedOpen(wwCoverageTable.get(), kGeneralDbError));

  if (!TblALE->findKey({Scalar::ofNumber(FAleId)})) {
    // Nothing is put in edit: the table stands on some other estimate's row.
    qx::base::ui().showError(qx::base::Format("Can not find ALE %d", {FAleId}));
    return;
  }
  aleFound_ = true;
  abortSilentlyIf(qx::db::GuardedEdit(TblALE.get(), kGeneralDbError));

  if (flag(*TblALE, "ApplyCoverage") && wwCoverageTable->active()) {
    if (wwCoverageTable->findKey({Scalar::ofNumber(num(*TblALE, "Coverage"))})) {
      abortSilentlyIf(qx::db::GuardedEdit(wwCoverageTable.get(), kGeneralDbError));
      wwCoverageTable->fieldByName("InUse").setAsBoolean(false);
      abortSilentlyIf(qx::db::GuardedPost(wwCoverageTable.get(), kGeneralDbError));
    } else {
      TblALE->fieldByName("ApplyCoverage").setAsBoolean(false);
    }
  }
  if (wwCoverageTable->active()) {
    wwCoverageTable->setFilter("inuse = false");
    wwCoverageTable->setFiltered(true);
  }
  TblAleCats->first();
  filterItems(false);
  HelpContext = qx::db::GetHelpTopic(qx::db::DataFolder(Session()), "ALE Overview");
  UpdateEstimateTotals();
}

void TForm_ALEPrint::UpdateEstimateTotals() {
  if (!aleFound_ || !inEdit(TblALE.get())) return;
  auto items = detail::folderTable(TblAleItems ? TblAleItems->databaseName() : FClaimDir, "ALEITEMS.DB");
  abortSilentlyIf(qx::db::GuardedOpen(items.get(), kGeneralDbError));
  items->setFilter("(Estid = " + intText(FAleId) + ")");
  items->setFiltered(true);
  double rcv = 0, nonrecoverable = 0;
  for (items->first(); !items->eof(); items->next()) {
    rcv += num(*items, "Actual");
    nonrecoverable += num(*items, "Normal");
  }
  abortSilentlyIf(qx::db::GuardedClose(items.get(), kGeneralDbError));
  TblALE->fieldByName("RCV").setAsFloat(rcv);
  TblALE->fieldByName("Nonrecoverable").setAsFloat(nonrecoverable);
  TblALE->fieldByName("ACV").setAsFloat(rcv - nonrecoverable);
}

void TForm_ALEPrint::TblAleItemsNewRecord() {
  if (!TblAleItems || !TblAleItems->active()) return;
  const int catId = TblAleCats && TblAleCats->active() && !TblAleCats->eof()
                        ? static_cast<int>(num(*TblAleCats, "Catid"))
                        : 0;
  TblAleItems->fieldByName("CatID").setAsInteger(catId);
  TblAleItems->fieldByName("Normal").setAsFloat(0);
  TblAleItems->fieldByName("Actual").setAsFloat(0);
  TblAleItems->fieldByName("EstID").setAsInteger(FAleId);
}

void TForm_ALEPrint::TblAleItemsAfterPost() { UpdateEstimateTotals(); }

void TForm_ALEPrint::EndPrint() {
  // Runs after a failed job too, and after a BeginPrint that stopped half-way: every row
  // still in edit is posted and every table closed.
  Table* claims = run_.claims;
  if (claimsInEdit_ && inEdit(claims)) abortSilentlyIf(qx::db::GuardedPost(claims, kGeneralDbError));
  claimsInEdit_ = false;
  if (aleFound_ && inEdit(TblALE.get())) abortSilentlyIf(qx::db::GuardedPost(TblALE.get(), kGeneralDbError));
  if (inEdit(TblAleItems.get())) abortSilentlyIf(qx::db::GuardedPost(TblAleItems.get(), kGeneralDbError));
  if (TblAleItems && TblAleItems->active()) abortSilentlyIf(qx::db::GuardedClose(TblAleItems.get(), kGeneralDbError));
  if (TblAleCats && TblAleCats->active()) abortSilentlyIf(qx::db::GuardedClose(TblAleCats.get(), kGeneralDbError));

  if (aleFound_ && TblALE && TblALE->active() && flag(*TblALE, "ApplyCoverage")) {
    if (wwCoverageTable && wwCoverageTable->active()) wwCoverageTable->setFiltered(false);
    if (wwCoverageTable && wwCoverageTable->active() && wwCoverageTable->findKey({Scalar::ofNumber(num(*TblALE, "Coverage"))})) {
      abortSilentlyIf(qx::db::GuardedEdit(wwCoverageTable.get(), kGeneralDbError));
      wwCoverageTable->fieldByName("InUse").setAsBoolean(true);
      abortSilentlyIf(qx::db::GuardedPost(wwCoverageTable.get(), kGeneralDbError));
    } else {
      abortSilentlyIf(qx::db::GuardedEdit(TblALE.get(), kGeneralDbError));
      TblALE->fieldByName("ApplyCoverage").setAsBoolean(false);
      abortSilentlyIf(qx::db::GuardedPost(TblALE.get(), kGeneralDbError));
    }
  }
  aleFound_ = false;
  closeAll();
  // The global estimate row reads the posted totals.
  if (Table* global = run_.estimate; global && global->active() && global->state() ==
                                                                               qx::paradox::DataSetState::Browse)
    global->refresh();
}

void TForm_ALEPrint::closeAll() {
  for (auto* t : {&TblALE, &wwCoverageTable, &TblAleItems, &TblAleCats}) {
    if (*t && (*t)->active()) {
      if (inEdit(t->get())) (*t)->cancel();
      abortSilentlyIf(qx::db::GuardedClose(t->get(), kGeneralDbError));
    }
    t->reset();
  }
}

// --- The worksheet -----------------------------------------------------------------------------

void TForm_ALEPrint::filterItems(bool nonZero) {
  const std::string catId =
      TblAleCats && !TblAleCats->eof() ? intText(static_cast<int>(num(*TblAleCats, "Catid"))) : std::string("0");
  std::string filter = "(catid = " + catId + ") and (Estid = " + intText(FAleId) + ")";
  if (nonZero) filter += " and ((Normal <> 0.0) or (actual <> 0.0))";
  TblAleItems->setFiltered(false);
  TblAleItems->setFilter(filter);
  TblAleItems->setFiltered(true);
  TblAleItems->first();
}

void TForm_ALEPrint::firstCategoryWithItems() {
  filterItems(true);
  while (TblAleItems->eof() && !TblAleCats->eof()) {
    TblAleCats->next();
    if (!TblAleCats->eof()) filterItems(true);
  }
}

void TForm_ALEPrint::pageBefore(Canvas& report) {
  if (TextExport) qx::db::SetReportMargins(report, 0.5, 0.5, 0, 1.0);
  else qx::db::SetReportMargins(report, 0.5, 0.5, 0.5, 0.5);
  std::string date;
  qx::db::GetEstimateDateText(run_.estimate, date);
  qx::db::PrintPageHeader(Session(), report, date);
  // The footer is drawn at the foot of the page; the body goes on below the header.
  report.pushPos();
  qx::db::PrintPageFooter(Session(), report, "Page: " + intText(FPageNo), "ALE-1/" + qx::db::GetVersionText());
  report.popPos();
  ++FPageNo;
}

void TForm_ALEPrint::householdHeader(Canvas& report) {
  Table* e = run_.estimate;
  const double top = report.marginTop();
  report.setFont(kArial, 20);
  report.setBold(true);
  report.setLineTop(top + 0.4);
  report.setXPos(report.marginLeft());
  report.printCenter(TblALE ? text(*TblALE, "Description") : std::string(), report.pageWidth() / 2);
  report.setFont(kArial, 10);
  report.setLineTop(top + 0.8);
  report.setXPos(report.marginLeft());
  const double w = report.printableWidth();
  report.clearTabs();
  report.setTab(report.marginLeft(), Justify::Left, 2.5);
  report.setTab(std::nullopt, Justify::Left, 0.1);
  report.setTab(std::nullopt, Justify::Left, TextExport ? 2.5 : w - 2.6, 0.1);
  auto row = [&](const std::string& label, const std::string& value) {
    report.resetTabs();
    report.printTab(label);
    report.printTab(":");
    report.printTab(value);
    report.newLine();
  };
  if (e && e->active()) {
    row("Insured Annual Income", money(num(*e, "InsuredIncome")));
    row("Family Members Residing at Location", text(*e, "Residents"));
    row("Estimated Cost of Repairs to Risk", money(num(*e, "CostOfRepairs")));
    row("Estimate Time to Restore Risk", text(*e, "TimeToRepair"));
    row("Time To Repair Agreed With", text(*e, "TimeAgreedWith"));
    if (num(*e, "MonthlyFRV") > 0) {
      row("Monthly Fair Rental Value", money(num(*e, "MonthlyFRV")));
      row("Basis of Fair Rental Value", text(*e, "FRVBasis"));
      row("Source of Fair Rental Value", text(*e, "FRVSource"));
    }
  }
  report.newLine();
}

void TForm_ALEPrint::categoryBand(Canvas& report, bool continued) {
  const double w = report.printableWidth();
  report.setFont(kArial, 10);
  report.newLine();
  report.clearTabs();
  if (TextExport) {
    report.setTab(report.marginLeft(), Justify::Left, 3.5, 0, box::Left | box::Top | box::Bottom, 10);
    report.setTab(std::nullopt, Justify::Right, 1.0, 0, box::Top | box::Bottom, 10);
    report.setTab(std::nullopt, Justify::Right, 1.0, 0, box::Top | box::Bottom | box::Right, 10);
  } else {
    report.setTab(report.marginLeft(), Justify::Left, w - 3, 0, box::Left | box::Top | box::Bottom, 10);
    report.setTab(std::nullopt, Justify::Center, 1.5, 0, box::Top | box::Bottom, 10);
    report.setTab(std::nullopt, Justify::Center, 1.5, 0, box::Top | box::Bottom | box::Right, 10);
  }
  std::string title = text(*TblAleCats, "Category");
  if (continued) title += " (Continued)";
  report.setBold(true);
  report.printTab(title);
  report.setBold(false);
  report.printTab("NORMAL");
  report.printTab("ACTUAL");
  report.newLine();
}

void TForm_ALEPrint::itemRow(Canvas& report) {
  const double w = report.printableWidth();
  report.clearTabs();
  if (TextExport) {
    report.setTab(report.marginLeft(), Justify::Left, 3.5, 0.02);
    report.setTab(std::nullopt, Justify::Right, 1.0);
    report.setTab(std::nullopt, Justify::Right, 1.0);
  } else {
    report.setTab(report.marginLeft(), Justify::Left, w - 3, 0.2);
    report.setTab(std::nullopt, Justify::Right, 1.5);
    report.setTab(std::nullopt, Justify::Right, 1.5);
  }
  report.printTab(text(*TblAleItems, "Title"));
  report.printTab(money(num(*TblAleItems, "Normal")));
  report.printTab(money(num(*TblAleItems, "Actual")));
  report.newLine();
}

void TForm_ALEPrint::summary(Canvas& report) {
  const qx::estimate::CoverageLimits limits = qx::estimate::GetCurrentCoverageLimits(Session());
  FApplyCoverage = limits.applyCoverage;
  FCoverageLimit = limits.limit;
  FDeductible = limits.deductible;
  const double rcv = TblALE ? num(*TblALE, "RCV") : 0;
  const double nonrecoverable = TblALE ? num(*TblALE, "Nonrecoverable") : 0;
  const double payment = TblALE ? num(*TblALE, "Payment") : 0;
  const AleSummary s = ComputeAleSummary(nonrecoverable, rcv, FDeductible, FApplyCoverage, FCoverageLimit, payment);
  FExcess = s.excess;

  report.setFont(kArial, 10);
  const double w = report.printableWidth();
  report.clearTabs();
  report.setTab(report.marginLeft(), Justify::Right, TextExport ? 3.5 : w - 3);
  report.setTab(std::nullopt, Justify::Right, TextExport ? 1.0 : 1.5);
  report.setTab(std::nullopt, Justify::Right, TextExport ? 1.0 : 1.5);
  qx::report::MemoBuf notes(TblALE ? qx::db::GetMemoText(*TblALE, "Notes") : std::string());
  notes.printStart = report.marginLeft();
  notes.printEnd = report.marginLeft() + (TextExport ? 5.5 : w);
  const int noteLines = notes.text().empty() ? 0 : notes.lineCount(report);
  const int needed = 5 + (FDeductible > 0) + (FExcess > 0) + (payment > 0) + noteLines + 9;
  if (report.linesLeft() < needed) report.newPage();

  auto row = [&](const std::string& label, const std::string& normal, const std::string& actual) {
    report.resetTabs();
    report.printTab(label);
    report.printTab(normal);
    report.printTab(actual);
    report.newLine();
  };
  report.setBold(true);
  report.newLine();
  row("Normal vs. Actual Expense Totals:", money(nonrecoverable), money(rcv));
  row("Deduct Normal Expenses:", "", money(-nonrecoverable));
  row("Additional Living Expense Total:", "", money(s.aleTotal));
  if (s.deductible > 0) row("Less Deductible:", "", money(-s.deductible));
  if (s.excess > 0) row("Less Excess Over Limit of Coverage:", "", money(-s.excess));
  if (s.advances > 0) row("Less Previously Paid Advances:", "", money(-s.advances));
  row("A.L.E. Claim Amount:", "", money(s.claimAmount));
  report.setBold(false);
  report.newLine();
  const double framed = report.lineTop();
  report.newLine();
  report.newLine();
  if (noteLines > 0) {
    notes.pageBreaks = false;
    notes.printLines(report, -1);
    report.newLine();
    report.rectangle(report.marginLeft(), framed, report.pageWidth() - report.marginRight(), report.lineTop());
  }
  while (report.linesLeft() > 2) report.newLine();
  report.printLeft("ADJUSTER: ___________________________________", report.marginLeft() + 0.01);
  report.printRight("DATE: ___________________",
                    report.pageWidth() - report.marginRight() - (TextExport ? 1.01 : 0.01));
  report.newLine();
}

void TForm_ALEPrint::PrintBody(Canvas& report) {
  if (!aleFound_ || !TblAleCats || !TblAleItems) return;
  ReportShell1 = qx::report::ReportShell();
  DetailShell1 = qx::report::ReportShell();
  ReportShell1.detail = &DetailShell1;
  ReportShell1.reprint = true;
  ReportShell1.rowSection = {0, 0, 4};
  DetailShell1.rowSection = {0, 0, 1};

  ReportShell1.onBodyBefore = [this](Canvas& c, qx::report::ReportShell&) {
    FCatBookmark.reset();
    FItemBookmark.reset();
    if (!TblAleCats->eof()) FCatBookmark = TblAleCats->bookmark();
    if (!TblAleItems->eof()) FItemBookmark = TblAleItems->bookmark();
    TblAleCats->first();
    firstCategoryWithItems();
    // The shell's page event comes with page changes only: the first page gets its
    // furniture here.
    pageBefore(c);
    if (!TblAleCats->eof()) householdHeader(c);
  };
  ReportShell1.onPageHeader = [this](Canvas& c, qx::report::ReportShell&) { pageBefore(c); };
  ReportShell1.onRowBefore = [this](Canvas&, qx::report::ReportShell& s) { s.valid = !TblAleCats->eof(); };
  ReportShell1.onRowPrint = [this](Canvas& c, qx::report::ReportShell& s) {
    if (TblAleCats->eof()) {
      s.valid = false;
      return;
    }
    categoryBand(c, s.reprinting());
  };
  ReportShell1.onGroupAfter = [this](Canvas&, qx::report::ReportShell& s) {
    TblAleCats->next();
    if (!TblAleCats->eof()) firstCategoryWithItems();
    s.more = !TblAleCats->eof();
  };
  ReportShell1.onGroupAfterLast = [this](Canvas& c, qx::report::ReportShell&) { summary(c); };
  ReportShell1.onBodyAfter = [this](Canvas&, qx::report::ReportShell&) {
    if (FCatBookmark && TblAleCats->bookmarkValid(*FCatBookmark)) TblAleCats->gotoBookmark(*FCatBookmark);
    else TblAleCats->first();
    filterItems(false);
    if (FItemBookmark && TblAleItems->bookmarkValid(*FItemBookmark)) TblAleItems->gotoBookmark(*FItemBookmark);
  };
  DetailShell1.onRowBefore = [this](Canvas&, qx::report::ReportShell& s) { s.valid = !TblAleItems->eof(); };
  DetailShell1.onRowPrint = [this](Canvas& c, qx::report::ReportShell&) { itemRow(c); };
  DetailShell1.onRowAfter = [this](Canvas&, qx::report::ReportShell& s) {
    TblAleItems->next();
    s.more = !TblAleItems->eof();
  };
  ReportShell1.execute(report);
}

}  // namespace qx::reports::estimate
