#pragma once
// The rows of the framed totals block that closes the body of an estimate print, and
// the break-out and non-break-out variants, figured from the amounts of an estimate
// row (or a sub-estimate row) without a canvas.  The print form prints these rows and
// reserves exactly their number of lines, so what is counted is what is printed.
#include <optional>
#include <string>
#include <vector>

#include "qx/reports/estimate/estimateoptions.h"

namespace qx::reports::estimate {

// One group of four amounts: RCV, recoverable and non-recoverable depreciation, ACV.
struct TotalsGroup {
  double rcv = 0, rec = 0, non = 0, acv = 0;
  double dep() const { return rec + non; }
  bool anyNonZero() const { return rcv != 0 || rec != 0 || non != 0 || acv != 0; }
};

// What a block is figured from.
struct TotalsFigures {
  TotalsGroup items;      // RCV, Recoverable, Nonrecoverable, ACV
  TotalsGroup overhead;   // O_
  TotalsGroup profit;     // P_
  TotalsGroup addons;     // ADD_
  TotalsGroup salesTax;   // ST_
  TotalsGroup excluded;   // trades left out of overhead and profit
  bool opVariable = false;
  double overheadPercent = 0, profitPercent = 0;
  // The normal block only.
  double salvage = 0, deductible = 0, removalProtection = 0;
};

enum class TotalsPass { Normal, BreakOut, NonBreakOut };

struct TotalsStyle {
  EstimateKind kind = EstimateKind::Building;
  TotalsPass pass = TotalsPass::Normal;
  bool floodPolicy = false;
  bool showRecoverable = false;  // Show Non-recoverable Depreciation
  bool fmv = false;              // Sub FMV for ACV
  std::string breakOutName;      // the estimate's ClmBrkOut
};

// Rule drawn across the row's cells.
enum class RowBorder { Top = 0, None = 1, Bottom = 2 };

struct TotalsRow {
  std::string label;
  std::optional<double> rcv, dep, acv;  // empty: the cell stays empty
  bool bold = false;
  RowBorder border = RowBorder::None;
  bool blankZeros = false;
  bool parentheses = false;
};

// The excluded totals count when any of their amounts is not zero.
inline bool ExcludedTotalsCount(const TotalsGroup& g) { return g.rcv != 0 || g.acv != 0 || g.dep() != 0; }

std::vector<TotalsRow> BuildTotalsRows(const TotalsFigures& f, const TotalsStyle& style);

// The printed texts of a row's RCV, DEP and ACV cells ("%m"; DEP empty at zero, RCV
// and ACV empty at zero only with blank zeros; parentheses around when asked).
struct TotalsRowTexts {
  std::string rcv, dep, acv;
};
TotalsRowTexts TotalsCellTexts(const TotalsRow& row);

// Lines the sign-off block takes with its reserve, and the reserve without it.
inline constexpr int kSignOffLines = 12;
inline constexpr int kNoSignOffLines = 1;

}  // namespace qx::reports::estimate
