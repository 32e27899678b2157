#pragma once
// What an estimate print works on: the claim run's tables and totals it reads
// (EstimateRun), the options of the print and the state of the pages as they are
// printed.  The form owns one context; its page pieces (cover page, area header, line
// rows, totals, appendices) are classes over it.
#include <array>
#include <memory>
#include <string>

#include "qx/report/canvas.h"
#include "qx/report/memo.h"
#include "qx/reports/estimate/estimateoptions.h"

namespace qx::db {
class ClaimSession;
}
namespace qx::paradox {
class Table;
}
namespace qx::estimate {
class TQXNEstimate;
class TQXNNonMoldTotals;
class TQXNDBRegistry;
}  // namespace qx::estimate

namespace qx::reports::estimate {

// The footer kind of the page being printed.
enum EstPageKindCode : int {
  kEstPagePlain = 0,
  kEstPageCover = 1,
  kEstPageFormal = 2,
  kEstPageTotal = 3,
  kEstPageAdditional = 4,
  kEstPageLessTrades = 5,
  kEstPageTradeBreakdown = 6,
  kEstPageSalvage = 8,
  kEstPageRemovalItems = 9,
  kEstPageCondensed = 10,
  kEstPageAreaSummary = 11,
  kEstPageBreakOut = 12,
  kEstPageNonBreakOut = 13,
};

// Group levels run from 1 to this.
inline constexpr int kMaxGroupLevel = 15;

// What the estimate prints read of the claim session.  Not owned here.
struct EstimateRun {
  // The session the run was read from; null before the first read.
  qx::db::ClaimSession* session = nullptr;
  // "estimate.db" of the claim, or null when the claim has none.
  qx::paradox::Table* estimate = nullptr;
  // "claims.db", its current row the claim's.
  qx::paradox::Table* claims = nullptr;
  // "repairs.db" of the claim, bound (maybe closed), or null.
  qx::paradox::Table* repairs = nullptr;
  // The claim's work folder; empty when no claim is open.
  std::string claimFolder;
  // Branding: 4 is the carrier branding of the cover and the totals.
  int editionCode = 1;
  // The run's totals of the estimate being printed, which the engine's recalculation
  // also uses, and the areas table the run's estimate pieces share.
  std::unique_ptr<qx::estimate::TQXNEstimate>* totals = nullptr;
  qx::paradox::Table** sharedAreas = nullptr;
  // The price databases, or null.
  qx::estimate::TQXNDBRegistry* registry = nullptr;

  // The one place that reads the session's run inputs.
  static EstimateRun FromRun(qx::db::ClaimSession& session);

  // The session; raises when the run was never read.
  qx::db::ClaimSession& Session() const;

  qx::estimate::TQXNEstimate* Totals() const { return totals ? totals->get() : nullptr; }
  // The estimate table when it is open.
  qx::paradox::Table* OpenEstimate() const;
};

// What one job of an estimate print changes as it prints: page kind, counters, the
// row asked for again, the area sums, the pass and area being printed.  A job begins
// with all of it as a new form has it (EstimatePrintContext::StartJob), so a job that
// stopped anywhere (cancelled, or a failure in one of its page events) leaves nothing
// behind for the next job of the same form.
struct EstimateJobState {
  // Page kind of the footer and header shading in percent.
  int pageKind = kEstPagePlain;
  int shadePercent = 0;

  // Sums of the current area's printed lines.
  double FAreaRCV = 0, FAreaDEP = 0, FAreaACV = 0;
  bool FRepeatRow = false;
  bool FBodyOnPage = false;
  int FLastPagePrefix = -1;
  int FPagePrefix = 0;
  int FBodyPage = 1;
  int FPageA = 1, FPageB = 1, FPageD = 1, FPageE = 1, FSalvagePage = 1, FSummaryPage = 1;
  int FLineNumber = 1;
  int FRowNumber = 1;
  int FGroupLevel = 0;
  bool FChosenIsArea = false;
  std::array<std::string, kMaxGroupLevel + 1> FGroupNames;          // 1..15
  std::array<qx::report::MemoBuf, kMaxGroupLevel + 1> FGroupNotes;  // 1..15
  bool FBreakOutPass = false, FNonBreakOutPass = false;
  qx::estimate::TQXNEstimate* FSubEstimate = nullptr;
  qx::estimate::TQXNNonMoldTotals* FNonBreakOutTotals = nullptr;
  bool FPageFresh = false;
  bool FRowOnPage = false;
  // True from the first column-head line of an area until the area ends.
  bool FHeadsDue = true;

  // The pass of the body, the price audit and the area being printed.
  enum class Run { Normal, BreakOut, NonBreakOut };
  Run run_ = Run::Normal;
  bool auditOn_ = false;
  bool auditCancelled_ = false;
  bool areaValid_ = false;
  bool areaIsGroup_ = true;
  bool areaIsElevation_ = false;
  std::string areaDescription_;
  int areaId_ = 0;
  bool areaMismatchShown_ = false;
};

// The estimate print's context: the run, the options, what the form keeps from job to
// job and the state of the job being printed.
struct EstimatePrintContext : EstimateJobState {
  EstimatePrintContext(EstimatePrintOptions& options, const bool& textExport);
  ~EstimatePrintContext();
  EstimatePrintContext(const EstimatePrintContext&) = delete;
  EstimatePrintContext& operator=(const EstimatePrintContext&) = delete;

  // Every field of the job state as a new form has it.
  void StartJob() { static_cast<EstimateJobState&>(*this) = EstimateJobState{}; }

  EstimateRun run;
  EstimatePrintOptions& options_;
  // The form's text-export switch, as the form holds it.
  const bool& TextExport;

  // Kept from job to job: the mode chosen when the form was made, the claim's policy
  // and the run colours.
  bool GroupAreaMode = false;
  int GroupAreaId = 0;
  bool FFloodPolicy = false;
  qx::report::Color FBreakOutColor = qx::report::colors::Green, FNonBreakOutColor = qx::report::colors::Aqua;

  // The tables while the body prints.
  bool ownAreas_ = false, ownRepairs_ = false;
  qx::paradox::Table* areas_ = nullptr;
  qx::paradox::Table* repairs_ = nullptr;
  std::unique_ptr<qx::paradox::Table> madeAreas_;
  std::unique_ptr<qx::paradox::Table> RoofTable_;
  // The claim's diagrams for the cover page, open with the form.
  std::unique_ptr<qx::paradox::Table> TblDiagram_;

  bool contentsEstimate() const { return options_.contents(); }
};

}  // namespace qx::reports::estimate
