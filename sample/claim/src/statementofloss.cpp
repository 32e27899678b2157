/*
 * Writes the statement of loss from fixed figures: kSections holds one entry per section, and
 * FillStatementOfLoss turns each into a table row in the same order. Nothing is calculated here,
 * so payables and the recapitulation must be brought in step by hand when a figure changes.
 */
#include "statementofloss.h"

#include <string>

#include "qx/base/paths.h"
#include "rows.h"

namespace qx::sample::detail {

namespace {

// Entries are filled by position, so a member added or moved here shifts the figures after it in
// kSections. For the dwelling, acv is rcv less dep, 38,420.55 - 6,915.70 = 31,504.85; dep splits
// into rec 5,400 and non 1,515.70.
struct Section {
  int type;
  double coverage, deductible;
  const char* replacement;
  double vrcv, vdep, vacv, rcv, dep, acv, rec, non, salvage, remprot, payable, excess, advance1, advance2;
  int advanceDay;  // of June 2024, for the first advance
  // Payable less the advances, 30,854.85 - 10,000 = 20,854.85 for the dwelling; entries without an
  // advance hold 0.
  double payableNow;
  const char *cnotes, *vnotes, *enotes;
};

// Each payable is A.C.V. less salvage less deductible plus non-deductible items; the
// recapitulation adds up the four sections.
const Section kSections[] = {
    {2, 285000, 1000, "YES", 254560, 56003.20, 198556.80, 38420.55, 6915.70, 31504.85, 5400, 1515.70, 0, 350,
     30854.85, 0, 10000, 0, 25, 20854.85, "Dwelling coverage as declared; wind and hail covered perils.",
     "Valuation by square foot cost data for a two-story average quality dwelling.",
     "Roof replacement, interior ceiling repairs and painting per the adjuster's estimate.\r\n"
     "Recoverable depreciation is paid on completion of the repairs."},
    {8, 28500, 0, "Not Applicable", 0, 0, 0, 6240, 1248, 4992, 0, 0, 0, 0, 4992, 0, 0, 0, 0, 0, "", "",
     "Detached garage roof replaced on actual cash value."},
    {9, 199500, 0, "No", 0, 0, 0, 4210.40, 1263.12, 2947.28, 0, 0, 150, 0, 2797.28, 0, 0, 0, 0, 0,
     "Personal property at actual cash value.", "", ""},
    {10, 0, 0, "", 0, 0, 0, 1850, 0, 1850, 0, 0, 0, 0, 1850, 0, 500, 0, 16, 1350, "",
     "", "Two nights' hotel and meals while the roof was tarped."},
    {100, 513000, 1000, "YES", 0, 0, 0, 50720.95, 9426.82, 41294.13, 5400, 4026.82, 150, 350, 40494.13, 0, 10500,
     0, 0, 29994.13, "", "", "All coverages of the policy recapitulated."},
};

}  // namespace

void FillStatementOfLoss(const std::filesystem::path& folder) {
  Rows sol(qx::base::findCaseInsensitive(folder, "SOL.DB"));
  for (const Section& s : kSections) {
    sol.add().num("EstimateType", s.type).num("CoverageAmount", s.coverage).num("CoverageDeductible", s.deductible)
        .text("Replacement", s.replacement).num("Vrcv", s.vrcv).num("Vdep", s.vdep).num("Vacv", s.vacv)
        .num("Rcv", s.rcv).num("Dep", s.dep).num("Acv", s.acv).num("Rec", s.rec).num("Non", s.non)
        .num("Salvage", s.salvage).num("Remprot", s.remprot).num("Payable", s.payable).num("Excess", s.excess)
        .num("Advance1", s.advance1).num("Advance2", s.advance2).num("PayableNow", s.payableNow)
        .flag("PrintThisPage", true).text("CNotes", s.cnotes).text("VNotes", s.vnotes).text("ENotes", s.enotes);
    // Acts on the row just added, so it must follow add() inside the loop. The recapitulation's
    // 10,500 sums advances of two different days; its day is 0 and it gets no date.
    if (s.advanceDay > 0) sol.date("AdvanceD1", 2024, 6, s.advanceDay);
  }
  sol.flush();
}

}  // namespace qx::sample::detail
