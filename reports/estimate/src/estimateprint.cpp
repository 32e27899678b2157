#include "qx/reports/estimate/estimateprint.h"

#include <cmath>

#include "qx/base/format.h"
#include "qx/base/ui.h"
#include "qx/db/common.h"
#include "qx/db/guarded.h"
#include "qx/db/helpers.h"
#include "qx/db/pagefurniture.h"
#include "qx/db/settings.h"
#include "qx/estimate/costdb.h"
#include "qx/estimate/engine.h"
#include "qx/estimate/recalc.h"
#include "qx/estimate/registry.h"
#include "qx/paradox/dataset.h"
#include "qx/paradox/dberror.h"
#include "qx/print/headertemplate.h"
#include "qx/print/transitional/runglobals.h"
#include "qx/report/canvas.h"
#include "fields.h"

namespace qx::reports::estimate {

using qx::db::kGeneralDbError;
using qx::paradox::Scalar;
using qx::paradox::Table;
using qx::report::Canvas;
namespace est = qx::estimate;

namespace {

using detail::flag;
using detail::guard;
using detail::num;
using detail::text;

std::unique_ptr<Table> claimTable(std::string_view name) {
  auto t = std::make_unique<Table>();
  t->setDatabaseName(qx::db::GetClaimDir().string());
  t->setTableName(name);
  return t;
}

// A table made for a count or a lookup; true when it has a row under the filter.
bool hasRows(std::string_view table, const std::string& filter) {
  auto t = claimTable(table);
  if (!t->exists()) return false;
  guard(qx::db::GuardedOpen(t.get(), kGeneralDbError));
  t->setFilter(filter);
  t->setFiltered(true);
  t->first();
  const bool any = !t->eof();
  guard(qx::db::GuardedClose(t.get(), kGeneralDbError));
  return any;
}

EstimateKind kindOfRow(Table& estimate) {
  switch (static_cast<int>(num(estimate, "OrigEstType"))) {
    case est::kContentsEstimate: return EstimateKind::Contents;
    case est::kAPSEstimate: return EstimateKind::APS;
    default: return EstimateKind::Building;
  }
}

}  // namespace

TForm_EstimatePrint::TForm_EstimatePrint(bool groupAreaMode, int groupAreaId)
    : GroupAreaMode(groupAreaMode),
      GroupAreaId(groupAreaId),
      FBreakOutColor(qx::report::colors::Green),
      FNonBreakOutColor(qx::report::colors::Aqua),
      options_(qx::db::ReadUserInt("Est_Print_Shading", 2), qx::db::ReadUserBool("Est-DisclaimerDefault", true)),
      TblDiagram_(std::make_unique<Table>()) {
  Caption = options_.Caption;
  options_.GroupAreaMode = groupAreaMode;
}

TForm_EstimatePrint::~TForm_EstimatePrint() {
  qx::db::WriteUserString("Est_Print_Shading", qx::base::IntToStr(options_.RGShading.itemIndex));
  try {
    if (TblDiagram_->active()) qx::db::GuardedClose(TblDiagram_.get(), kGeneralDbError);
  } catch (...) {
  }
}

bool TForm_EstimatePrint::contentsEstimate() const { return options_.contents(); }

// --- Options --------------------------------------------------------------------------

bool TForm_EstimatePrint::CheckReplacementCostCoverage() {
  Table* e = qx::db::EstimateTable;
  if (!e || !e->active()) return false;
  bool met = false, rccApplies = false;
  if (flag(*e, "ApplyCoverage")) {
    auto cov = claimTable("Coverage.db");
    if (cov->exists()) {
      guard(qx::db::GuardedOpen(cov.get(), kGeneralDbError));
      if (cov->findKey({Scalar::ofNumber(num(*e, "Coverage"))})) {
        rccApplies = flag(*e, "RCCApplies");
        const double threshold = qx::db::RoundToDecimals(2, num(*e, "VRCV") * num(*e, "Coinsurance") / 100);
        met = (num(*cov, "ActualLimit") >= threshold && threshold > 0) ? true : flag(*e, "ForceRCC");
      }
      guard(qx::db::GuardedClose(cov.get(), kGeneralDbError));
    }
  }
  if (est::IsAPSEstimate() && qx::db::IsFloodPolicy()) return false;
  return met && rccApplies;
}

bool TForm_EstimatePrint::HasAdditionalItems(Table& estimateTable) {
  if (num(estimateTable, "ADD_RCV") != 0) return true;
  auto t = std::make_unique<Table>();
  t->setDatabaseName(estimateTable.databaseName());
  t->setTableName("addons.db");
  if (!t->exists()) return false;
  guard(qx::db::GuardedOpen(t.get(), kGeneralDbError));
  t->setFilter("(EstimateID = " + qx::base::IntToStr(static_cast<int>(num(estimateTable, "UniqueTransaction"))) +
               ") and (remprot = false)");
  t->setFiltered(true);
  t->first();
  const bool has = !t->eof() && num(*t, "RCV") != 0;
  guard(qx::db::GuardedClose(t.get(), kGeneralDbError));
  return has;
}

void TForm_EstimatePrint::PrepareOptions() {
  EstimateFacts f;
  f.brenmoorBranding = qx::db::EditionCode == 4;
  Table* e = qx::db::EstimateTable;
  if (!GroupAreaMode && e && e->active()) {
    e->findKey({Scalar::ofNumber(ItemID)});
    est::EstimateTotals.reset();
    // An estimate whose areas cannot be totalled still gets its options; its print
    // reports the fault again when it begins.
    try {
      est::EstimateTotals = std::make_unique<est::TQXNEstimate>(e);
    } catch (const qx::paradox::DatabaseError& error) {
      if (*error.what()) qx::base::ui().showError(error.what());
    } catch (const std::exception& error) {
      qx::base::ui().showError(error.what());
    }
    if (est::DBRegistry) est::DBRegistry->Select(text(*e, "DatabaseName"), text(*e, "GMTName"));
  }
  if (!e || !e->active()) {
    options_.Prepare(f);
    return;
  }
  const std::string id = qx::base::IntToStr(static_cast<int>(num(*e, "UniqueTransaction")));
  f.kind = kindOfRow(*e);
  f.offerRecoverableSplit = CheckReplacementCostCoverage();
  FFloodPolicy = f.floodPolicy = qx::db::IsFloodPolicy();
  f.floodShade0 = qx::db::ReadUserBool("FloodShade0", false);

  // The claim's diagrams for the cover page; the table stays open with the form.
  if (TblDiagram_->active()) TblDiagram_->close();
  TblDiagram_->setDatabaseName(e->databaseName());
  TblDiagram_->setTableName("diags.db");
  if (TblDiagram_->exists()) {
    guard(qx::db::GuardedOpen(TblDiagram_.get(), kGeneralDbError));
    TblDiagram_->setFilter("UniqueTransaction > 0");
    TblDiagram_->setFiltered(true);
    for (TblDiagram_->first(); !TblDiagram_->eof(); TblDiagram_->next())
      f.diagrams.push_back({text(*TblDiagram_, "Description"), static_cast<int>(num(*TblDiagram_, "UniqueTransaction"))});
  }

  // The totals go into the row; the row is not left in edit, so the next item's
  // positioning is never held up by it.
  if (est::EstimateTotals) est::RecalculateEstimate();

  f.hasAddons = hasRows("addons.db", "(EstimateID = " + id + ") and (remprot = false)");
  f.hasRemovalItems = hasRows("addons.db", "(EstimateID = " + id + ") and (remprot = true)");

  std::string dbPath;
  if (est::DBRegistry) est::DBRegistry->GetDatabasePath(dbPath);
  const est::TQXNEstimate* totals = est::EstimateTotals.get();
  if (totals && std::fabs(num(*e, "RCV")) >= 0.001 && !dbPath.empty()) {
    auto sub = std::make_unique<Table>();
    sub->setDatabaseName(dbPath);
    sub->setTableName("subtrade.db");
    if (sub->exists()) {
      guard(qx::db::GuardedOpen(sub.get(), kGeneralDbError));
      for (sub->first(); !sub->eof() && !f.hasTradeTotals; sub->next())
        f.hasTradeTotals = std::fabs(totals->GetCellRCV(0, static_cast<int>(num(*sub, "Trade")),
                                                        static_cast<int>(num(*sub, "SubTrade")))) >= 0.001;
      guard(qx::db::GuardedClose(sub.get(), kGeneralDbError));
    }
    if (!f.hasTradeTotals) f.hasTradeTotals = std::fabs(totals->GetTradeRCV(0, 0)) >= 0.001;
  }
  f.hasAreas = hasRows("Areas.db", "EstimateID = " + id);
  f.trackMold = flag(*e, "TrackMold");
  f.clmBrkOut = text(*e, "ClmBrkOut");
  FGroupNames.fill({});

  if (f.kind != EstimateKind::Contents) {
    if (!dbPath.empty() && totals) {
      auto trades = claimTable("trades.db");
      if (trades->exists()) {
        guard(qx::db::GuardedOpen(trades.get(), kGeneralDbError));
        trades->setFilter("(EstimateID = " + id + ") and (IsExcluded = True)");
        trades->setFiltered(true);
        for (trades->first(); !trades->eof() && !f.lessTradesAvailable; trades->next())
          f.lessTradesAvailable = totals->GetCellRCV(0, static_cast<int>(num(*trades, "Trade")),
                                                     static_cast<int>(num(*trades, "Subtrade"))) != 0;
        guard(qx::db::GuardedClose(trades.get(), kGeneralDbError));
      }
    }
  } else {
    f.salvageItems = hasRows("repairs.db", "(Estimate = " + id + ") and (Salvage > 0.0)");
  }
  f.databaseName = text(*e, "DatabaseName");
  f.gmtName = text(*e, "GMTName");
  if (est::DBRegistry) est::DBRegistry->GetGMTNames(f.gmtNames, f.databaseName);
  options_.Prepare(f);
  Caption = options_.Caption;
}

void TForm_EstimatePrint::SaveOptions(qx::paradox::Field& field) {
  qx::base::IniDocument ini = qx::print::ReadStoredOptions(field);
  ini.eraseSection(kOptionsSection);
  options_.SaveOptions(ini);
  qx::print::WriteStoredOptions(field, ini);
}

void TForm_EstimatePrint::LoadOptions(qx::paradox::Field& field) {
  options_.LoadOptions(qx::print::ReadStoredOptions(field));
}

// --- The print ------------------------------------------------------------------------

void TForm_EstimatePrint::resetCounters() {
  FBodyPage = FPageA = FPageB = FPageD = FPageE = FSalvagePage = FSummaryPage = 1;
  FLineNumber = FRowNumber = 1;
  FLastPagePrefix = -1;
}

void TForm_EstimatePrint::BeginPrint() {
  Table* e = qx::db::EstimateTable;
  if (!GroupAreaMode && e && e->active()) {
    e->findKey({Scalar::ofNumber(ItemID)});
    est::EstimateTotals.reset();
    est::EstimateTotals = std::make_unique<est::TQXNEstimate>(e);
    if (est::DBRegistry) est::DBRegistry->Select(text(*e, "DatabaseName"), text(*e, "GMTName"));
  }
  resetCounters();
  EstPageKind = options_.CBCover.checked ? kEstPageCover : kEstPagePlain;
  if (TextExport) options_.ForTextExport();
}

void TForm_EstimatePrint::EndPrint() {
  if (!GroupAreaMode) est::EstimateTotals.reset();
}

EstFooter TForm_EstimatePrint::FooterFor(int kind) {
  const std::string est1 = "Form EST-1/";
  auto body = [&](const std::string& lead, const std::string& code) {
    std::string page = "Page: " + lead;
    if (options_.CBBreak.checked) page += qx::base::IntToStr(FPagePrefix) + ".";
    page += qx::base::IntToStr(FBodyPage++);
    return EstFooter{page, code};
  };
  auto counted = [&](const std::string& lead, int& counter, const std::string& code) {
    return EstFooter{"Page: " + lead + qx::base::IntToStr(counter++), code};
  };
  switch (kind) {
    case kEstPageCover: return {"Cover Page", est1};
    case kEstPageFormal: return body("", est1);
    case kEstPageTotal: return {contentsEstimate() ? "Summary" : "Total Page", est1};
    case kEstPageAdditional: return counted("A.", FPageA, est1);
    case kEstPageLessTrades: return counted("B.", FPageB, est1);
    case kEstPageTradeBreakdown: return counted("D.", FPageD, est1);
    case kEstPageSalvage: return counted("B.", FSalvagePage, est1);
    case kEstPageRemovalItems: return counted("E.", FPageE, est1);
    case kEstPageCondensed: return body("", "Form CEST-1/");
    case kEstPageAreaSummary: return counted("", FSummaryPage, "EST. Summary/");
    case kEstPageBreakOut: return body("BrkOut.", "Form BRKOUTEST-1/");
    case kEstPageNonBreakOut: return body("N.", "Form NEST-1/");
    default: return {"", est1};
  }
}

void TForm_EstimatePrint::PrintFooter(Canvas& report) {
  const EstFooter f = FooterFor(EstPageKind);
  qx::db::PrintPageFooter(report, f.pageText, f.formCode + qx::db::GetVersionText());
  if (EstPageKind == kEstPageCover) EstPageKind = kEstPagePlain;
  if (options_.CBDisclaimer.checked) PrintDisclaimer(report);
}

void TForm_EstimatePrint::PrintHeader(Canvas& report) {
  if (TextExport) qx::db::SetReportMargins(report, 0.5, 0.5, 0, 1.0);
  else qx::db::SetReportMargins(report, 0.5, 0.65, 0.5, 0.5);
  if (EstPageKind == kEstPageCover && qx::db::ReadUserInt("Header-Choice", 0) != 0) {
    qx::print::PrintCustomPageHeader(report);
  } else {
    std::string date;
    qx::db::GetEstimateDateText(qx::db::EstimateTable, date);
    qx::db::PrintPageHeader(report, date);
  }
  report.setMarginTop(report.marginTop() + 0.25);
  FBodyOnPage = false;
  FPageFresh = true;
  FRowOnPage = false;
}

void TForm_EstimatePrint::PrintDisclaimer(Canvas& report) {
  const std::string disclaimer = qx::db::ReadUserString("Est-Disclaimer", "");
  if (qx::db::TrimBlanks(disclaimer).empty()) return;
  report.pushFont();
  report.pushTabs();
  report.pushPos();
  report.setFontSize(9);
  report.setBold(true);
  report.setItalic(true);
  const qx::report::LineMetrics m = report.lineMetrics();
  report.gotoXY(report.marginLeft(), report.pageHeight() - report.marginBottom() + 0.1 + m.ascent + m.leading);
  report.clearTabs();
  report.setTab(report.marginLeft(), qx::report::Justify::Center, report.printableWidth(), 0.02, qx::report::box::All);
  report.printTab(disclaimer);
  report.popPos();
  report.popTabs();
  report.popFont();
}

void TForm_EstimatePrint::loadCostDatabase() {
  auditOn_ = options_.CBGMT.checked;
  auditCancelled_ = false;
  if (!auditOn_) return;
  const std::string gmt = options_.EGMTIndex >= 0 && options_.EGMTIndex < static_cast<int>(options_.EGMTItems.size())
                              ? options_.EGMTItems[static_cast<std::size_t>(options_.EGMTIndex)]
                              : std::string();
  if (!est::DBRegistry || !est::DBRegistry->Select(options_.EDB, gmt)) {
    qx::base::ui().showError("DB/GMT Not Found, Audit Cancelled");
    auditCancelled_ = true;
    return;
  }
  const est::TDBHeader* h = est::CostDatabase().Header();
  std::string db, list;
  est::DBRegistry->GetDatabaseName(db);
  est::DBRegistry->GetGMTName(list);
  if (est::CostDatabase().CostItemCount() == 0 || !h || h->DatabaseName != db || h->GMTName != list)
    est::LoadDatabase(1);
}

void TForm_EstimatePrint::PrintBody(Canvas& report) {
  Table* e = qx::db::EstimateTable;
  if (!e || !e->active()) return;
  if (options_.LUCBIndex <= 0) options_.FDiagramId = -1;
  loadCostDatabase();
  const std::string estimateId = qx::base::IntToStr(static_cast<int>(num(*e, "UniqueTransaction")));

  // What the steps change, put back on every way out.
  struct Restore {
    TForm_EstimatePrint& f;
    std::string areaIndex, repairIndex;
    std::optional<qx::paradox::Bookmark> areaMark, repairMark;
    ~Restore() {
      try {
        if (f.RoofTable_ && f.RoofTable_->active()) f.RoofTable_->close();
        if (Table* r = f.repairs_) {
          r->cancelRange();
          if (f.ownRepairs_) {
            r->close();
            r->setIndexName("");
          } else {
            r->setIndexName(repairIndex);
            if (repairMark && r->bookmarkValid(*repairMark)) r->gotoBookmark(*repairMark);
          }
        }
        if (Table* a = f.areas_) {
          a->setFiltered(false);
          a->setFilter("");
          if (f.ownAreas_) {
            a->close();
            est::SharedAreaTable = nullptr;
            f.madeAreas_.reset();
          } else {
            a->setIndexName(areaIndex);
            if (areaMark && a->bookmarkValid(*areaMark)) a->gotoBookmark(*areaMark);
          }
        }
      } catch (...) {
      }
      f.repairs_ = f.areas_ = nullptr;
      f.ownRepairs_ = f.ownAreas_ = false;
      f.FBreakOutPass = f.FNonBreakOutPass = false;
      f.run_ = Run::Normal;
    }
  } restore{*this, {}, {}, {}, {}};

  // Areas of this estimate in user order.
  if (est::SharedAreaTable) {
    areas_ = est::SharedAreaTable;
    restore.areaIndex = areas_->indexName();
    if (areas_->active() && !areas_->eof()) restore.areaMark = areas_->bookmark();
    areas_->setIndexName("UserOrder");
  } else {
    madeAreas_ = claimTable("Areas.db");
    madeAreas_->setIndexName("UserOrder");
    guard(qx::db::GuardedOpen(madeAreas_.get(), kGeneralDbError));
    areas_ = madeAreas_.get();
    ownAreas_ = true;
    est::SharedAreaTable = areas_;
  }
  areas_->setFilter("EstimateID = " + estimateId);
  areas_->setFiltered(true);
  areas_->first();
  const bool hasAreas = !areas_->eof();
  if (!hasAreas) options_.CBEst.checked = false;

  // Line items of every estimate, in the order chosen.
  Table* r = qx::db::RepairsTable;
  std::unique_ptr<Table> madeRepairs;
  if (!r) {
    madeRepairs = claimTable("repairs.db");
    r = madeRepairs.get();
  }
  const std::string lineIndex = options_.CBOrder.checked ? "UserOrder" : "ScreenOrder";
  repairs_ = r;
  if (r->active()) {
    restore.repairIndex = r->indexName();
    if (!r->eof()) restore.repairMark = r->bookmark();
    guard(qx::db::GuardedSetIndex(r, lineIndex, kGeneralDbError));
  } else {
    r->setDatabaseName(qx::db::GetClaimDir().string());
    r->setTableName("repairs.db");
    r->setIndexName(lineIndex);
    ownRepairs_ = true;
    guard(qx::db::GuardedOpen(r, kGeneralDbError));
  }

  RoofTable_ = claimTable("roofs.db");
  RoofTable_->setIndexName("ByOrder");
  if (RoofTable_->exists()) guard(qx::db::GuardedOpen(RoofTable_.get(), kGeneralDbError));

  run_ = Run::Normal;
  FBreakOutPass = FNonBreakOutPass = false;
  runMaster(report);

  for (Run extra : {Run::BreakOut, Run::NonBreakOut}) {
    const bool wanted = extra == Run::BreakOut ? options_.CBMold.checked : options_.CBNonmold.checked;
    // The run prints its body by its own flag; the user's Estimate choice stays as set.
    if (!hasAreas || !wanted) continue;
    areas_->first();
    r->first();
    if (RoofTable_->active()) RoofTable_->first();
    run_ = extra;
    FBreakOutPass = extra == Run::BreakOut;
    FNonBreakOutPass = extra == Run::NonBreakOut;
    auto sub = std::make_unique<est::TQXNEstimate>(e, true, &Session());
    FSubEstimate = sub.get();
    std::unique_ptr<est::TQXNNonMoldTotals> pair;
    if (FNonBreakOutPass) {
      pair = std::make_unique<est::TQXNNonMoldTotals>(est::EstimateTotals.get(), FSubEstimate);
      FNonBreakOutTotals = pair.get();
    }
    struct Clear {
      TForm_EstimatePrint& f;
      ~Clear() { f.FSubEstimate = nullptr, f.FNonBreakOutTotals = nullptr; }
    } clear{*this};
    est::RecalculateSubEstimate(est::kSubEstimateMold, FSubEstimate);
    if (FNonBreakOutPass) est::RecalculateSubEstimate(est::kSubEstimateRemainder, nullptr);
    if (!FPageFresh) report.newPage();
    resetCounters();
    runMaster(report);
  }
}

bool TForm_EstimatePrint::lineInRun(double eps) const {
  Table& r = *repairs_;
  switch (run_) {
    case Run::BreakOut: return num(r, "MQuantity") > 0;
    case Run::NonBreakOut: return std::fabs(num(r, "Quantity") - num(r, "MQuantity")) >= eps;
    case Run::Normal: break;
  }
  return true;
}

// A line takes part in the non-break-out run when some of its quantity is left after
// the break-out part; the first line of an area and the next ones use the same test.
constexpr double kRemainderTolerance = 0.001;

void TForm_EstimatePrint::firstLineOfRun() {
  repairs_->first();
  while (!repairs_->eof() && !lineInRun(kRemainderTolerance)) repairs_->next();
}

void TForm_EstimatePrint::nextLineOfRun() {
  repairs_->next();
  while (!repairs_->eof() && !lineInRun(kRemainderTolerance)) repairs_->next();
}

void TForm_EstimatePrint::runMaster(Canvas& report) {
  qx::report::ReportShell& master = MasterShell1_;
  qx::report::ReportShell& detail = DetailShell2_;
  master = qx::report::ReportShell();
  detail = qx::report::ReportShell();
  master.detail = &detail;
  master.reprint = true;
  master.rowSection = {1, 2, 1};
  master.groupFooterSection = {3, 4, 1};
  detail.rowSection = {2, 2, 2};

  master.onBodyBefore = [this](Canvas& c, qx::report::ReportShell&) {
    EstShadePercent = options_.shadePercent();
    DefineLayouts(c);
    if (run_ == Run::Normal && options_.CBCover.checked) {
      PrintCoverPage(c);
      const auto& o = options_;
      if (o.CBEst.checked || o.CBTPage.checked || o.CBAddons.checked || o.CBRemprot.checked || o.CBLessTrades.checked ||
          o.CBTrades.checked || o.CBAST.checked || o.CBMold.checked || o.CBNonmold.checked)
        c.newPage();
    }
    areas_->first();
    if (GroupAreaMode) {
      for (; !areas_->eof() && static_cast<int>(num(*areas_, "UniqueTransaction")) != GroupAreaId; areas_->next()) {
        if (!flag(*areas_, "IsGroup")) continue;
        const int level = static_cast<int>(num(*areas_, "Level"));
        if (!ValidGroupLevel(level)) continue;
        const std::string d = text(*areas_, "Description");
        FGroupNames[static_cast<std::size_t>(level)] = d.substr(0, std::min<std::size_t>(24, d.size()));
        qx::report::MemoBuf& notes = FGroupNotes[static_cast<std::size_t>(level)];
        notes.setText(qx::db::GetMemoText(*areas_, "Notes"));
        notes.printStart = c.marginLeft() + 0.2;
        notes.printEnd = c.pageWidth() - c.marginRight() - 0.05;
      }
      FChosenIsArea = areas_->eof() || !flag(*areas_, "IsGroup");
      if (!FChosenIsArea) FGroupLevel = static_cast<int>(num(*areas_, "Level"));
    }
  };
  master.onRowBefore = [this](Canvas&, qx::report::ReportShell& s) { s.valid = !areas_->eof(); };
  master.onRowPrint = [this](Canvas& c, qx::report::ReportShell& s) { MasterShell1RowPrint(c, s); };
  master.onGroupFooter = [this](Canvas& c, qx::report::ReportShell&) { DetailShell1BodyFooter(c); };
  master.onGroupAfter = [this](Canvas&, qx::report::ReportShell& s) {
    areas_->next();
    if (!GroupAreaMode) {
      s.more = !areas_->eof() && (options_.CBEst.checked || run_ != Run::Normal);
    } else {
      s.more = !FChosenIsArea && !areas_->eof() && static_cast<int>(num(*areas_, "Level")) > FGroupLevel;
    }
  };
  master.onGroupAfterLast = [this](Canvas& c, qx::report::ReportShell&) { MasterShell1GroupAfterLast(c); };
  master.onBodyAfter = [this](Canvas& c, qx::report::ReportShell&) {
    if (run_ == Run::Normal) appendixPages(c);
  };

  detail.onBodyBefore = [this](Canvas&, qx::report::ReportShell&) {
    const Scalar area = Scalar::ofNumber(areaId_);
    repairs_->setRange({area}, {area});
    firstLineOfRun();
    FHeadsDue = true;
  };
  detail.onRowBefore = [this](Canvas&, qx::report::ReportShell& s) { s.valid = !repairs_->eof(); };
  detail.onRowPrint = [this](Canvas& c, qx::report::ReportShell&) { DetailShell1RowPrint(c); };
  detail.onRowAfter = [this](Canvas&, qx::report::ReportShell& s) {
    if (FRepeatRow) FRepeatRow = false;
    else nextLineOfRun();
    s.more = !repairs_->eof();
  };
  master.execute(report);
}

void TForm_EstimatePrint::appendixPages(Canvas& report) {
  EstShadePercent = options_.shadePercent();
  const int shade = EstShadePercent;
  const auto& o = options_;
  Table* e = qx::db::EstimateTable;
  if (o.CBTPage.checked) PrintTotalPage(report, shade, FFloodPolicy);
  if (o.CBAddons.checked && e && HasAdditionalItems(*e)) PrintAdditionalItemsReport(report, shade, false, FFloodPolicy);
  if (o.CBRemprot.checked && e && num(*e, "RemovalProtection") > 0)
    PrintAdditionalItemsReport(report, shade, true, FFloodPolicy);
  if (o.CBLessTrades.checked) {
    if (!contentsEstimate())
      PrintLessTradesReport(report, "TRADES NOT INCLUDED IN CONTRACTOR", "OVERHEAD AND PROFIT CALCULATIONS", shade);
    else
      PrintSalvageReport(report, shade);
  }
  if (o.CBTrades.checked) {
    if (o.RBDetailed.checked)
      PrintTradeBreakdown(report, contentsEstimate() ? "DETAILED CONTENTS SUMMARY" : "DETAILED TRADE BREAKDOWN", "",
                          true, shade);
    else
      PrintTradeBreakdown(report, contentsEstimate() ? "CONTENTS SUMMARY" : "TRADE BREAKDOWN SUMMARY", "", false,
                          shade);
  }
  if (o.CBAST.checked) PrintAreaSummary(report, shade);
}

}  // namespace qx::reports::estimate
