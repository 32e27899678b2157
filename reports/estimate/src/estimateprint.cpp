/*
 * Runs the estimate print: it gathers facts from the claim's tables for the options, then prints
 * header, body, footer and appendix pages. PrepareOptions comes first and keeps the totals it
 * makes, so that BeginPrint can reuse them for the same estimate. PrintBody then drives two nested
 * report shells, areas outside and line items inside, once for the normal estimate and again for
 * each break-out run chosen. Almost all methods share ctx_, which carries the open tables, page
 * counters and current run. EndPrint releases the totals.
 */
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
#include "fields.h"

namespace qx::reports::estimate {

using qx::db::kGeneralDbError;
using qx::paradox::Scalar;
using qx::paradox::Table;
using qx::report::Canvas;
namespace est = qx::estimate;

namespace {

using detail::flag;
using qx::paradox::abortSilentlyIf;
using detail::num;
using detail::text;

// A table made for a count or a lookup; true when it has a row under the filter.
bool hasRows(const std::string& folder, std::string_view table, const std::string& filter) {
  // A missing table counts as having no rows. The filter is set after opening, and first() then
  // moves to the first row that passes it, so eof() straight afterwards means none did.
  auto t = detail::folderTable(folder, table);
  if (!t->exists()) return false;
  abortSilentlyIf(qx::db::GuardedOpen(t.get(), kGeneralDbError));
  t->setFilter(filter);
  t->setFiltered(true);
  t->first();
  const bool any = !t->eof();
  abortSilentlyIf(qx::db::GuardedClose(t.get(), kGeneralDbError));
  return any;
}

// A type number that is neither contents nor APS is treated as a building estimate.
EstimateKind kindOfRow(Table& estimate) {
  switch (static_cast<int>(num(estimate, "OrigEstType"))) {
    case est::kContentsEstimate: return EstimateKind::Contents;
    case est::kAPSEstimate: return EstimateKind::APS;
    default: return EstimateKind::Building;
  }
}

}  // namespace

// The user's stored shading and disclaimer choices are passed to the options, with index 2 (10%)
// and a ticked disclaimer when nothing is stored. TblDiagram_ is created here but opened only by
// PrepareOptions.
TForm_EstimatePrint::TForm_EstimatePrint(qx::db::ClaimSession& session, bool groupAreaMode, int groupAreaId)
    : options_(qx::db::ReadUserInt(session, "Est_Print_Shading", 2),
               qx::db::ReadUserBool(session, "Est-DisclaimerDefault", true)) {
  SetSession(&session);
  ctx_.GroupAreaMode = groupAreaMode;
  ctx_.GroupAreaId = groupAreaId;
  ctx_.TblDiagram_ = std::make_unique<Table>();
  Caption = options_.Caption;
  options_.GroupAreaMode = groupAreaMode;
}

// Remembers the shading index in force when the form goes away, which the next form reads as its
// starting value. The catch stops a failed table close from leaving the destructor, which would
// end the program.
TForm_EstimatePrint::~TForm_EstimatePrint() {
  qx::db::WriteUserString(Session(), "Est_Print_Shading", qx::base::IntToStr(options_.RGShading.itemIndex));
  try {
    if (ctx_.TblDiagram_->active()) qx::db::GuardedClose(ctx_.TblDiagram_.get(), kGeneralDbError);
  } catch (...) {
  }
}

bool TForm_EstimatePrint::contentsEstimate() const { return options_.contents(); }

// Takes a new snapshot of the session's run. Methods that can be entered on their own call it
// first, so they don't work with tables from an earlier estimate.
void TForm_EstimatePrint::refreshRun() { ctx_.run = EstimateRun::FromRun(Session()); }

// --- Options --------------------------------------------------------------------------

bool TForm_EstimatePrint::CheckReplacementCostCoverage() {
  refreshRun();
  Table* e = ctx_.run.estimate;
  if (!e || !e->active()) return false;
  bool met = false, rccApplies = false;
  if (flag(*e, "ApplyCoverage")) {
    auto cov = detail::folderTable(ctx_.run.claimFolder, "Coverage.db");
    if (cov->exists()) {
      abortSilentlyIf(qx::db::GuardedOpen(cov.get(), kGeneralDbError));
      if (cov->findKey({Scalar::ofNumber(num(*e, "Coverage"))})) {
        rccApplies = flag(*e, "RCCApplies");
        const double threshold = qx::db::RoundToDecimals(2, num(*e, "VRCV") * num(*e, "Coinsurance") / 100);
        // A threshold of zero would be met by any limit, so that case is decided by ForceRCC
        // alone.
        met = (num(*cov, "ActualLimit") >= threshold && threshold > 0) ? true : flag(*e, "ForceRCC");
      }
      abortSilentlyIf(qx::db::GuardedClose(cov.get(), kGeneralDbError));
    }
  }
  if (est::IsAPSEstimate(Session()) && qx::db::IsFloodPolicy(Session())) return false;
  return met && rccApplies;
}

// A nonzero ADD_RCV answers without opening addons.db. Rows with remprot set are filtered out,
// because they are printed by a report of their own.
bool TForm_EstimatePrint::HasAdditionalItems(Table& estimateTable) {
  if (num(estimateTable, "ADD_RCV") != 0) return true;
  auto t = std::make_unique<Table>();
  t->setDatabaseName(estimateTable.databaseName());
  t->setTableName("addons.db");
  if (!t->exists()) return false;
  abortSilentlyIf(qx::db::GuardedOpen(t.get(), kGeneralDbError));
  t->setFilter("(EstimateID = " + qx::base::IntToStr(static_cast<int>(num(estimateTable, "UniqueTransaction"))) +
               ") and (remprot = false)");
  t->setFiltered(true);
  t->first();
  const bool has = !t->eof() && num(*t, "RCV") != 0;
  abortSilentlyIf(qx::db::GuardedClose(t.get(), kGeneralDbError));
  return has;
}

// Collects what the options depend on into EstimateFacts and passes it to Prepare in one go. It
// moves the estimate table to ItemID and recalculates its totals on the way, so it does more than
// read.
void TForm_EstimatePrint::PrepareOptions() {
  refreshRun();
  EstimateFacts f;
  f.brenmoorBranding = ctx_.run.editionCode == 4;
  Table* e = ctx_.run.estimate;
  if (!ctx_.GroupAreaMode && e && e->active()) {
    // Group/area mode skips this block: it keeps the row and the totals that are already in place.
    e->findKey({Scalar::ofNumber(ItemID)});
    (*ctx_.run.totals).reset();
    preparedTotals_.reset();
    // An estimate whose areas cannot be totalled still gets its options; its print
    // reports the fault again when it begins.
    try {
      (*ctx_.run.totals) = std::make_unique<est::TQXNEstimate>(e);
    } catch (const qx::paradox::DatabaseError& error) {
      // A database error with an empty message is passed over without a message box.
      if (*error.what()) qx::base::ui().showError(error.what());
    } catch (const std::exception& error) {
      qx::base::ui().showError(error.what());
    }
    // Selects the estimate's database and price list now, because GetDatabasePath further down is
    // asked for the path after this selection.
    if (ctx_.run.registry) ctx_.run.registry->Select(text(*e, "DatabaseName"), text(*e, "GMTName"));
  }
  if (!e || !e->active()) {
    // With no open estimate the options are still fitted, using the default facts.
    options_.Prepare(f);
    return;
  }
  const std::string id = qx::base::IntToStr(static_cast<int>(num(*e, "UniqueTransaction")));
  f.kind = kindOfRow(*e);
  f.offerRecoverableSplit = CheckReplacementCostCoverage();
  ctx_.FFloodPolicy = f.floodPolicy = qx::db::IsFloodPolicy(Session());
  f.floodShade0 = qx::db::ReadUserBool(Session(), "FloodShade0", false);

  // The claim's diagrams for the cover page; the table stays open with the form.
  if (ctx_.TblDiagram_->active()) ctx_.TblDiagram_->close();
  ctx_.TblDiagram_->setDatabaseName(e->databaseName());
  ctx_.TblDiagram_->setTableName("diags.db");
  if (ctx_.TblDiagram_->exists()) {
    abortSilentlyIf(qx::db::GuardedOpen(ctx_.TblDiagram_.get(), kGeneralDbError));
    // Rows without a positive id are left out. The id is what LoadOptions later uses to find a
    // stored diagram again.
    ctx_.TblDiagram_->setFilter("UniqueTransaction > 0");
    ctx_.TblDiagram_->setFiltered(true);
    for (ctx_.TblDiagram_->first(); !ctx_.TblDiagram_->eof(); ctx_.TblDiagram_->next())
      f.diagrams.push_back({text(*ctx_.TblDiagram_, "Description"), static_cast<int>(num(*ctx_.TblDiagram_, "UniqueTransaction"))});
  }

  // The totals go into the row; the row is not left in edit, so the next item's
  // positioning is never held up by it.
  if ((*ctx_.run.totals)) est::RecalculateEstimate(Session());

  f.hasAddons = hasRows(ctx_.run.claimFolder, "addons.db", "(EstimateID = " + id + ") and (remprot = false)");
  f.hasRemovalItems = hasRows(ctx_.run.claimFolder, "addons.db", "(EstimateID = " + id + ") and (remprot = true)");

  std::string dbPath;
  if (ctx_.run.registry) ctx_.run.registry->GetDatabasePath(dbPath);
  const est::TQXNEstimate* totals = (*ctx_.run.totals).get();
  // Amounts under 0.001 count as zero, and fabs lets a credit count: -50 offers the trade
  // breakdown, 0.0004 does not. The scan stops at the first subtrade with an amount, and cell (0,
  // 0) is tried only if none had one.
  if (totals && std::fabs(num(*e, "RCV")) >= 0.001 && !dbPath.empty()) {
    auto sub = std::make_unique<Table>();
    sub->setDatabaseName(dbPath);
    sub->setTableName("subtrade.db");
    if (sub->exists()) {
      abortSilentlyIf(qx::db::GuardedOpen(sub.get(), kGeneralDbError));
      for (sub->first(); !sub->eof() && !f.hasTradeTotals; sub->next())
        f.hasTradeTotals = std::fabs(totals->GetCellRCV(0, static_cast<int>(num(*sub, "Trade")),
                                                        static_cast<int>(num(*sub, "SubTrade")))) >= 0.001;
      abortSilentlyIf(qx::db::GuardedClose(sub.get(), kGeneralDbError));
    }
    if (!f.hasTradeTotals) f.hasTradeTotals = std::fabs(totals->GetTradeRCV(0, 0)) >= 0.001;
  }
  f.hasAreas = hasRows(ctx_.run.claimFolder, "Areas.db", "EstimateID = " + id);
  f.trackMold = flag(*e, "TrackMold");
  f.clmBrkOut = text(*e, "ClmBrkOut");
  ctx_.FGroupNames.fill({});

  // The same box serves two reports. For contents estimates it depends on salvage items, otherwise
  // on an excluded trade whose total is not zero, so only the matching fact is worked out.
  if (f.kind != EstimateKind::Contents) {
    if (!dbPath.empty() && totals) {
      auto trades = detail::folderTable(ctx_.run.claimFolder, "trades.db");
      if (trades->exists()) {
        abortSilentlyIf(qx::db::GuardedOpen(trades.get(), kGeneralDbError));
        trades->setFilter("(EstimateID = " + id + ") and (IsExcluded = True)");
        trades->setFiltered(true);
        for (trades->first(); !trades->eof() && !f.lessTradesAvailable; trades->next())
          f.lessTradesAvailable = totals->GetCellRCV(0, static_cast<int>(num(*trades, "Trade")),
                                                     static_cast<int>(num(*trades, "Subtrade"))) != 0;
        abortSilentlyIf(qx::db::GuardedClose(trades.get(), kGeneralDbError));
      }
    }
  } else {
    f.salvageItems = hasRows(ctx_.run.claimFolder, "repairs.db", "(Estimate = " + id + ") and (Salvage > 0.0)");
  }
  f.databaseName = text(*e, "DatabaseName");
  f.gmtName = text(*e, "GMTName");
  if (ctx_.run.registry) ctx_.run.registry->GetGMTNames(f.gmtNames, f.databaseName);
  options_.Prepare(f);
  Caption = options_.Caption;
  // The totals stay with the form for its job.
  if (!ctx_.GroupAreaMode) preparedTotals_ = std::move(*ctx_.run.totals);
}

void TForm_EstimatePrint::SaveOptions(qx::paradox::Field& field) {
  // The section is erased before writing because some keys are written only at times, such as
  // LUDiag, and an old value would otherwise survive. The document is read first so its other
  // sections are kept.
  qx::base::IniDocument ini = qx::print::ReadStoredOptions(field);
  ini.eraseSection(kOptionsSection);
  options_.SaveOptions(ini);
  qx::print::WriteStoredOptions(field, ini);
}

void TForm_EstimatePrint::LoadOptions(qx::paradox::Field& field) {
  // Call this after PrepareOptions, since what can be restored depends on the facts fitted there.
  options_.LoadOptions(qx::print::ReadStoredOptions(field));
}

// --- The print ------------------------------------------------------------------------

void TForm_EstimatePrint::resetCounters() {
  // Also called between runs, so the pages of each break-out run are numbered from 1 again.
  ctx_.FBodyPage = ctx_.FPageA = ctx_.FPageB = ctx_.FPageD = ctx_.FPageE = ctx_.FSalvagePage = ctx_.FSummaryPage = 1;
  ctx_.FLineNumber = ctx_.FRowNumber = 1;
  ctx_.FLastPagePrefix = -1;
}

// Drops the header and disclaimer texts kept from the last job, so that the next page reads them
// afresh.
void TForm_EstimatePrint::startJob() {
  ctx_.StartJob();
  pageHeader_.reset();
  disclaimer_.reset();
}

// Readies a job: clears leftovers, positions the estimate, secures its totals and chooses the
// first page's kind. In group/area mode the row and totals already in place are used.
void TForm_EstimatePrint::BeginPrint() {
  // First of all: whatever stopped the last job, this one starts as a new form would.
  startJob();
  refreshRun();
  Table* e = ctx_.run.estimate;
  if (!ctx_.GroupAreaMode && e && e->active()) {
    e->findKey({Scalar::ofNumber(ItemID)});
    // The totals made when the options were fitted serve the job while they are this
    // estimate's (the lines do not change in between); otherwise they are made again.
    std::unique_ptr<est::TQXNEstimate> prepared = std::move(preparedTotals_);
    // The kept totals are reused only when they are full totals rather than a mold subset, were
    // built on this same table object and carry the id of the current row. After the findKey
    // above, a different item fails the id test and gets new totals.
    const bool reuse = prepared && !prepared->Mold() && prepared->EstimateTable() == e &&
                       prepared->UniqueTransaction() == static_cast<int>(num(*e, "UniqueTransaction"));
    (*ctx_.run.totals).reset();
    (*ctx_.run.totals) = reuse ? std::move(prepared) : std::make_unique<est::TQXNEstimate>(e);
    if (ctx_.run.registry) ctx_.run.registry->Select(text(*e, "DatabaseName"), text(*e, "GMTName"));
  }
  preparedTotals_.reset();
  ctx_.pageKind = options_.CBCover.checked ? kEstPageCover : kEstPagePlain;
  // Applied last, so the export's own line item choices override whatever the user ticked.
  if (TextExport) options_.ForTextExport();
}

// In group/area mode the totals were there before the job and stay for whoever made them.
void TForm_EstimatePrint::EndPrint() {
  if (!ctx_.GroupAreaMode) (*ctx_.run.totals).reset();
}

// Each call for a numbered kind advances its counter, so call it exactly once per page.
EstFooter TForm_EstimatePrint::FooterFor(int kind) {
  const std::string est1 = "Form EST-1/";
  auto body = [&](const std::string& lead, const std::string& code) {
    std::string page = "Page: " + lead;
    // With page breaks by area the prefix comes first: prefix 2 and body page 3 give "Page: 2.3",
    // or "Page: BrkOut.2.3" in the break-out run. Without them it is "Page: 3".
    if (options_.CBBreak.checked) page += qx::base::IntToStr(ctx_.FPagePrefix) + ".";
    page += qx::base::IntToStr(ctx_.FBodyPage++);
    return EstFooter{page, code};
  };
  auto counted = [&](const std::string& lead, int& counter, const std::string& code) {
    return EstFooter{"Page: " + lead + qx::base::IntToStr(counter++), code};
  };
  switch (kind) {
    case kEstPageCover: return {"Cover Page", est1};
    case kEstPageFormal: return body("", est1);
    case kEstPageTotal: return {contentsEstimate() ? "Summary" : "Total Page", est1};
    case kEstPageAdditional: return counted("A.", ctx_.FPageA, est1);
    case kEstPageLessTrades: return counted("B.", ctx_.FPageB, est1);
    case kEstPageTradeBreakdown: return counted("D.", ctx_.FPageD, est1);
    // Shares the letter B with the less trades report. The two cannot meet in one job, as
    // appendixPages prints salvage for contents estimates and less trades for the others.
    case kEstPageSalvage: return counted("B.", ctx_.FSalvagePage, est1);
    case kEstPageRemovalItems: return counted("E.", ctx_.FPageE, est1);
    case kEstPageCondensed: return body("", "Form CEST-1/");
    case kEstPageAreaSummary: return counted("", ctx_.FSummaryPage, "EST. Summary/");
    case kEstPageBreakOut: return body("BrkOut.", "Form BRKOUTEST-1/");
    case kEstPageNonBreakOut: return body("N.", "Form NEST-1/");
    default: return {"", est1};
  }
}

void TForm_EstimatePrint::PrintFooter(Canvas& report) {
  const EstFooter f = FooterFor(ctx_.pageKind);
  qx::db::PrintPageFooter(Session(), report, f.pageText, f.formCode + qx::db::GetVersionText());
  // The cover kind lasts for one footer only. Without this change the following page would be
  // labelled as a cover again.
  if (ctx_.pageKind == kEstPageCover) ctx_.pageKind = kEstPagePlain;
  if (options_.CBDisclaimer.checked) PrintDisclaimer(report);
}

// The custom header is used on the cover page only, and only if the user's Header-Choice is not 0;
// all other pages get the standard one.
void TForm_EstimatePrint::PrintHeader(Canvas& report) {
  if (TextExport) qx::db::SetReportMargins(report, 0.5, 0.5, 0, 1.0);
  else qx::db::SetReportMargins(report, 0.5, 0.65, 0.5, 0.5);
  if (ctx_.pageKind == kEstPageCover && qx::db::ReadUserInt(Session(), "Header-Choice", 0) != 0) {
    qx::print::PrintCustomPageHeader(Session(), report);
  } else {
    // The header's texts are read on the first page of the job; the claim row and the
    // phone book stay as they are while the job prints.
    if (!pageHeader_) {
      std::string date;
      qx::db::GetEstimateDateText(ctx_.run.estimate, date);
      pageHeader_ = std::make_unique<qx::db::PageHeaderText>(qx::db::ReadPageHeader(Session(), date));
    }
    qx::db::PrintPageHeader(Session(), report, *pageHeader_);
  }
  report.setMarginTop(report.marginTop() + 0.25);
  // Marks the page as still empty. PrintBody checks FPageFresh so that it does not start another
  // page after one with nothing on it.
  ctx_.FBodyOnPage = false;
  ctx_.FPageFresh = true;
  ctx_.FRowOnPage = false;
}

void TForm_EstimatePrint::PrintDisclaimer(Canvas& report) {
  // Read once per job; an empty text counts as read too, so the setting is not fetched again on
  // each page.
  if (!disclaimer_) disclaimer_ = qx::db::ReadUserString(Session(), "Est-Disclaimer", "");
  const std::string& disclaimer = *disclaimer_;
  if (qx::db::TrimBlanks(disclaimer).empty()) return;
  // Font, tabs and position are saved and later restored in reverse order, so the footer leaves
  // the body's settings as they were.
  report.pushFont();
  report.pushTabs();
  report.pushPos();
  report.setFontSize(9);
  report.setBold(true);
  report.setItalic(true);
  const qx::report::LineMetrics m = report.lineMetrics();
  // Places the text inside the bottom margin. On a page 11 high with a margin of 0.5, the line
  // starts from 10.6 plus the font's ascent and leading.
  report.gotoXY(report.marginLeft(), report.pageHeight() - report.marginBottom() + 0.1 + m.ascent + m.leading);
  report.clearTabs();
  report.setTab(report.marginLeft(), qx::report::Justify::Center, report.printableWidth(), 0.02, qx::report::box::All);
  report.printTab(disclaimer);
  report.popPos();
  report.popTabs();
  report.popFont();
}

// Makes sure the cost database for the audit is in memory. If the chosen database or list cannot
// be selected, only the audit is cancelled and the estimate still prints.
void TForm_EstimatePrint::loadCostDatabase() {
  ctx_.auditOn_ = options_.CBGMT.checked;
  ctx_.auditCancelled_ = false;
  if (!ctx_.auditOn_) return;
  const std::string gmt = options_.EGMTIndex >= 0 && options_.EGMTIndex < static_cast<int>(options_.EGMTItems.size())
                              ? options_.EGMTItems[static_cast<std::size_t>(options_.EGMTIndex)]
                              : std::string();
  if (!ctx_.run.registry || !ctx_.run.registry->Select(options_.EDB, gmt)) {
    qx::base::ui().showError("DB/GMT Not Found, Audit Cancelled");
    ctx_.auditCancelled_ = true;
    return;
  }
  est::TCostDatabase& loaded = est::SessionCostDatabase(Session());
  const est::TDBHeader* h = loaded.Header();
  std::string db, list;
  ctx_.run.registry->GetDatabaseName(db);
  ctx_.run.registry->GetGMTName(list);
  // Loading is skipped when the database in memory already has items and matches both names; a
  // match on one name alone is not enough.
  if (loaded.CostItemCount() == 0 || !h || h->DatabaseName != db || h->GMTName != list) {
    if (const est::TQXNDBRegistry* registry = est::EstimateState(Session()).DBRegistry) loaded.LoadDatabase(1, *registry);
  }
}

// Sets up the area, line item and roof tables, prints the normal run, then the break-out runs
// chosen. The tables may be shared with the rest of the session, so their index and position are
// noted before they are changed.
void TForm_EstimatePrint::PrintBody(Canvas& report) {
  refreshRun();
  Table* e = ctx_.run.estimate;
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
      // Errors while putting things back are swallowed, because this may run while another
      // exception is on its way out. The plain assignments after the catch are therefore reached
      // in either case.
      try {
        if (f.ctx_.RoofTable_ && f.ctx_.RoofTable_->active()) f.ctx_.RoofTable_->close();
        if (Table* r = f.ctx_.repairs_) {
          r->cancelRange();
          // A table opened for this job is closed, while one that was already open gets back its
          // old index and, if the bookmark still holds, its old row.
          if (f.ctx_.ownRepairs_) {
            r->close();
            r->setIndexName("");
          } else {
            r->setIndexName(repairIndex);
            if (repairMark && r->bookmarkValid(*repairMark)) r->gotoBookmark(*repairMark);
          }
        }
        if (Table* a = f.ctx_.areas_) {
          a->setFiltered(false);
          a->setFilter("");
          if (f.ctx_.ownAreas_) {
            a->close();
            (*f.ctx_.run.sharedAreas) = nullptr;
            f.ctx_.madeAreas_.reset();
          } else {
            a->setIndexName(areaIndex);
            if (areaMark && a->bookmarkValid(*areaMark)) a->gotoBookmark(*areaMark);
          }
        }
      } catch (...) {
      }
      f.ctx_.repairs_ = f.ctx_.areas_ = nullptr;
      f.ctx_.ownRepairs_ = f.ctx_.ownAreas_ = false;
      f.ctx_.FBreakOutPass = f.ctx_.FNonBreakOutPass = false;
      f.ctx_.run_ = Run::Normal;
    }
  } restore{*this, {}, {}, {}, {}};

  // Areas of this estimate in user order.
  if ((*ctx_.run.sharedAreas)) {
    // Uses the session's area table when there is one. Otherwise the branch below opens one and
    // publishes it through sharedAreas for the length of the job; Restore clears that pointer
    // before the table is freed.
    ctx_.areas_ = (*ctx_.run.sharedAreas);
    restore.areaIndex = ctx_.areas_->indexName();
    if (ctx_.areas_->active() && !ctx_.areas_->eof()) restore.areaMark = ctx_.areas_->bookmark();
    ctx_.areas_->setIndexName("UserOrder");
  } else {
    ctx_.madeAreas_ = detail::folderTable(ctx_.run.claimFolder, "Areas.db");
    ctx_.madeAreas_->setIndexName("UserOrder");
    abortSilentlyIf(qx::db::GuardedOpen(ctx_.madeAreas_.get(), kGeneralDbError));
    ctx_.areas_ = ctx_.madeAreas_.get();
    ctx_.ownAreas_ = true;
    (*ctx_.run.sharedAreas) = ctx_.areas_;
  }
  ctx_.areas_->setFilter("EstimateID = " + estimateId);
  ctx_.areas_->setFiltered(true);
  ctx_.areas_->first();
  const bool hasAreas = !ctx_.areas_->eof();
  // Without areas there is no body to print. The extra runs below are skipped for the same reason.
  if (!hasAreas) options_.CBEst.checked = false;

  // Line items of every estimate, in the order chosen.
  Table* r = ctx_.run.repairs;
  std::unique_ptr<Table> madeRepairs;
  if (!r) {
    madeRepairs = detail::folderTable(ctx_.run.claimFolder, "repairs.db");
    r = madeRepairs.get();
  }
  const std::string lineIndex = options_.CBOrder.checked ? "UserOrder" : "ScreenOrder";
  ctx_.repairs_ = r;
  if (r->active()) {
    restore.repairIndex = r->indexName();
    if (!r->eof()) restore.repairMark = r->bookmark();
    abortSilentlyIf(qx::db::GuardedSetIndex(r, lineIndex, kGeneralDbError));
  } else {
    r->setDatabaseName(ctx_.run.claimFolder);
    r->setTableName("repairs.db");
    r->setIndexName(lineIndex);
    ctx_.ownRepairs_ = true;
    abortSilentlyIf(qx::db::GuardedOpen(r, kGeneralDbError));
  }

  ctx_.RoofTable_ = detail::folderTable(ctx_.run.claimFolder, "roofs.db");
  ctx_.RoofTable_->setIndexName("ByOrder");
  // The roof table is optional, which is why later steps ask active() before using it.
  if (ctx_.RoofTable_->exists()) abortSilentlyIf(qx::db::GuardedOpen(ctx_.RoofTable_.get(), kGeneralDbError));

  ctx_.run_ = Run::Normal;
  ctx_.FBreakOutPass = ctx_.FNonBreakOutPass = false;
  runMaster(report);

  for (Run extra : {Run::BreakOut, Run::NonBreakOut}) {
    const bool wanted = extra == Run::BreakOut ? options_.CBMold.checked : options_.CBNonmold.checked;
    // The run prints its body by its own flag; the user's Estimate choice stays as set.
    if (!hasAreas || !wanted) continue;
    // The normal run leaves the tables wherever its last row was, so each extra run starts by
    // rewinding them.
    ctx_.areas_->first();
    r->first();
    if (ctx_.RoofTable_->active()) ctx_.RoofTable_->first();
    ctx_.run_ = extra;
    ctx_.FBreakOutPass = extra == Run::BreakOut;
    ctx_.FNonBreakOutPass = extra == Run::NonBreakOut;
    auto sub = std::make_unique<est::TQXNEstimate>(e, true, &Session());
    ctx_.FSubEstimate = sub.get();
    std::unique_ptr<est::TQXNNonMoldTotals> pair;
    if (ctx_.FNonBreakOutPass) {
      // The remainder is worked out from the full totals and the break-out totals together, so
      // both must exist before this object is made.
      pair = std::make_unique<est::TQXNNonMoldTotals>((*ctx_.run.totals).get(), ctx_.FSubEstimate);
      ctx_.FNonBreakOutTotals = pair.get();
    }
    struct Clear {
      TForm_EstimatePrint& f;
      // Declared after sub and pair, so it is destroyed before them: the context's pointers are
      // cleared while the objects they point to still exist.
      ~Clear() { f.ctx_.FSubEstimate = nullptr, f.ctx_.FNonBreakOutTotals = nullptr; }
    } clear{*this};
    // The break-out part is calculated first in both runs, since the remainder is built from it.
    est::RecalculateSubEstimate(Session(), est::kSubEstimateMold, ctx_.FSubEstimate);
    if (ctx_.FNonBreakOutPass) est::RecalculateSubEstimate(Session(), est::kSubEstimateRemainder, nullptr);
    if (!ctx_.FPageFresh) report.newPage();
    resetCounters();
    runMaster(report);
  }
}

// A line can belong to both extra runs. With Quantity 10 and MQuantity 4 it is in the break-out
// run and, with 6 left, in the other; with MQuantity 10 nothing is left and it is in the break-out
// run only.
bool TForm_EstimatePrint::lineInRun(double eps) const {
  Table& r = *ctx_.repairs_;
  switch (ctx_.run_) {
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
  // Expects the range of the current area to be set already. If no line belongs to the run, the
  // table ends at eof and the area prints no rows.
  ctx_.repairs_->first();
  while (!ctx_.repairs_->eof() && !lineInRun(kRemainderTolerance)) ctx_.repairs_->next();
}

void TForm_EstimatePrint::nextLineOfRun() {
  ctx_.repairs_->next();
  while (!ctx_.repairs_->eof() && !lineInRun(kRemainderTolerance)) ctx_.repairs_->next();
}

// Wires the two shells for one run. Both are reset first, so nothing from the previous run
// remains, and the handlers read run_ and the options when called rather than when set.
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
    ctx_.shadePercent = options_.shadePercent();
    DefineLayouts(c);
    if (ctx_.run_ == Run::Normal && options_.CBCover.checked) {
      PrintCoverPage(c);
      const auto& o = options_;
      // A new page follows the cover only if something else is to be printed; a job with just the
      // cover would otherwise end in a blank page.
      if (o.CBEst.checked || o.CBTPage.checked || o.CBAddons.checked || o.CBRemprot.checked || o.CBLessTrades.checked ||
          o.CBTrades.checked || o.CBAST.checked || o.CBMold.checked || o.CBNonmold.checked)
        c.newPage();
    }
    ctx_.areas_->first();
    if (ctx_.GroupAreaMode) {
      // Walks down to the chosen entry, remembering the latest group passed at each level. After
      // "House" at level 1, then "Floor 1" and "Floor 2" at level 2, the names kept are "House"
      // and "Floor 2".
      for (; !ctx_.areas_->eof() && static_cast<int>(num(*ctx_.areas_, "UniqueTransaction")) != ctx_.GroupAreaId; ctx_.areas_->next()) {
        if (!flag(*ctx_.areas_, "IsGroup")) continue;
        const int level = static_cast<int>(num(*ctx_.areas_, "Level"));
        // The level is used as an array index below, so a bad one from the table must be skipped
        // here.
        if (!ValidGroupLevel(level)) continue;
        const std::string d = text(*ctx_.areas_, "Description");
        ctx_.FGroupNames[static_cast<std::size_t>(level)] = d.substr(0, std::min<std::size_t>(24, d.size()));
        qx::report::MemoBuf& notes = ctx_.FGroupNotes[static_cast<std::size_t>(level)];
        notes.setText(qx::db::GetMemoText(*ctx_.areas_, "Notes"));
        notes.printStart = c.marginLeft() + 0.2;
        notes.printEnd = c.pageWidth() - c.marginRight() - 0.05;
      }
      // An id that is not found is treated as an area, which keeps FGroupLevel from being read
      // past the last row.
      ctx_.FChosenIsArea = ctx_.areas_->eof() || !flag(*ctx_.areas_, "IsGroup");
      if (!ctx_.FChosenIsArea) ctx_.FGroupLevel = static_cast<int>(num(*ctx_.areas_, "Level"));
    }
  };
  master.onRowBefore = [this](Canvas&, qx::report::ReportShell& s) { s.valid = !ctx_.areas_->eof(); };
  master.onRowPrint = [this](Canvas& c, qx::report::ReportShell& s) { MasterShell1RowPrint(c, s); };
  master.onGroupFooter = [this](Canvas& c, qx::report::ReportShell&) { DetailShell1BodyFooter(c); };
  master.onGroupAfter = [this](Canvas&, qx::report::ReportShell& s) {
    ctx_.areas_->next();
    if (!ctx_.GroupAreaMode) {
      // The extra runs go through all areas even with CBEst off, as they are chosen by their own
      // boxes.
      s.more = !ctx_.areas_->eof() && (options_.CBEst.checked || ctx_.run_ != Run::Normal);
    } else {
      // A chosen group continues while deeper entries follow. From a level 1 group followed by
      // levels 2, 3, 2 and 1, the first three are included and the next level 1 entry ends it. A
      // chosen area stops after itself.
      s.more = !ctx_.FChosenIsArea && !ctx_.areas_->eof() && static_cast<int>(num(*ctx_.areas_, "Level")) > ctx_.FGroupLevel;
    }
  };
  master.onGroupAfterLast = [this](Canvas& c, qx::report::ReportShell&) { MasterShell1GroupAfterLast(c); };
  master.onBodyAfter = [this](Canvas& c, qx::report::ReportShell&) {
    // Appendices belong to the normal run only, so they come before the break-out runs and are not
    // repeated.
    if (ctx_.run_ == Run::Normal) appendixPages(c);
  };

  detail.onBodyBefore = [this](Canvas&, qx::report::ReportShell&) {
    const Scalar area = Scalar::ofNumber(ctx_.areaId_);
    // Limits the line items to one area; areaId_ must already hold the area being printed. The
    // range has to be set before firstLineOfRun, which searches within it.
    ctx_.repairs_->setRange({area}, {area});
    firstLineOfRun();
    ctx_.FHeadsDue = true;
  };
  detail.onRowBefore = [this](Canvas&, qx::report::ReportShell& s) { s.valid = !ctx_.repairs_->eof(); };
  detail.onRowPrint = [this](Canvas& c, qx::report::ReportShell&) { DetailShell1RowPrint(c); };
  detail.onRowAfter = [this](Canvas&, qx::report::ReportShell& s) {
    // When the row printer asks for the same row again, the table stays put once and the request
    // is cleared; otherwise the row would repeat without end.
    if (ctx_.FRepeatRow) ctx_.FRepeatRow = false;
    else nextLineOfRun();
    s.more = !ctx_.repairs_->eof();
  };
  master.execute(report);
}

// Prints the closing reports in a fixed order, each by its own box.
void TForm_EstimatePrint::appendixPages(Canvas& report) {
  ctx_.shadePercent = options_.shadePercent();
  const int shade = ctx_.shadePercent;
  const auto& o = options_;
  Table* e = ctx_.run.estimate;
  if (o.CBTPage.checked) PrintTotalPage(report, shade, ctx_.FFloodPolicy);
  // The data is tested as well as the box, because LoadOptions can restore a tick for an estimate
  // that has no such items.
  if (o.CBAddons.checked && e && HasAdditionalItems(*e)) PrintAdditionalItemsReport(report, shade, false, ctx_.FFloodPolicy);
  if (o.CBRemprot.checked && e && num(*e, "RemovalProtection") > 0)
    PrintAdditionalItemsReport(report, shade, true, ctx_.FFloodPolicy);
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
