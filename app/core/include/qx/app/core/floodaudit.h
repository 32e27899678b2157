#pragma once
// The flood-claim audit: three checks of a flood claim's building estimate, its
// replacement-cost coverage and its two flood-program forms, and the short report that
// lists what they find.
#include <string>
#include <vector>

namespace qx::report {
class Canvas;
}

namespace qx::db {
class ClaimSession;
}

namespace qx::app {

// The finding texts; amounts in the currency format.
std::string FloodFindingOverHalfText(double estimateTotal, double replacementCost);
std::string FloodFindingDiscrepancyText(bool generalProperty, bool seasonal);
std::string FloodFindingQualifiedText();

class FloodAudit {
 public:
  // The checks read the claim of session.
  explicit FloodAudit(const qx::db::ClaimSession& session) : session_(session) {}

  // Runs the checks on the claim's tables.  A guarded operation that fails has shown
  // its box and ends the check silently (the abort passes on).
  void RunChecks();
  bool anyFinding() const { return EstimateOverHalf || CoverageDiscrepancy || RCQualified; }
  // The texts of the findings that are set, in the order 1, 2, 3.
  std::vector<std::string> FindingTexts() const;

  // The report's print, header and footer events.
  void RS_Print(qx::report::Canvas& report);
  void RS_PrintHeader(qx::report::Canvas& report);
  void RS_PrintFooter(qx::report::Canvas& report);

  double BuildingVRCV = 0;
  double BuildingEstimateTotal = 0;
  bool EstimateOverHalf = false;
  bool CoverageDiscrepancy = false;
  bool SeasonalOccupancy = false;
  bool GeneralProperty = false;
  bool RCQualified = false;
  int AuditPageNumber = 1;

 private:
  void headerRow(qx::report::Canvas& report);

  const qx::db::ClaimSession& session_;
};

}  // namespace qx::app
