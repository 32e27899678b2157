// The cover page of an estimate: the estimate's name and up to five framed blocks
// stacked down the page (building information with a diagram, building valuation,
// estimate recap, comments and vitals).
#include <algorithm>
#include <cmath>
#include <exception>
#include <vector>

#include "qx/base/format.h"
#include "qx/base/paths.h"
#include "qx/base/ui.h"
#include "qx/db/common.h"
#include "qx/estimate/coverage.h"
#include "qx/paradox/dataset.h"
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
#include "qx/reports/estimate/estimateprint.h"
#include "qx/sketch/diagramform.h"
#include "fields.h"
#include "pagepieces.h"
#include "pieces.h"

namespace qx::reports::estimate {

using qx::paradox::Scalar;
using qx::paradox::Table;
using qx::report::Canvas;
namespace est = qx::estimate;

enum class CoverBlockKind { Info, Valuation, Recap, Comments, Vitals };

struct CoverBlock {
  CoverBlockKind kind;
  const char* title;
  double height;
};

namespace {

using Block = CoverBlockKind;
using detail::flag;
using detail::num;
using detail::text;


constexpr double kStrip = 0.26;
constexpr double kTitleBand = 0.4;
constexpr double kInfoHeight = 2.85;
// The diagram's side when the half page is wider: the block less its strip and margins.
constexpr double kDiagramSide = kInfoHeight - kStrip - 0.2;

// Text with its bottom (not its baseline) at y.
void printBottom(Canvas& c, std::string_view s, double x, double y, qx::report::Justify j = qx::report::Justify::Left) {
  c.setYPos(y - c.lineMetrics().descent);
  switch (j) {
    case qx::report::Justify::Center: c.printCenter(s, x); break;
    case qx::report::Justify::Right: c.printRight(s, x); break;
    default: c.printLeft(s, x); break;
  }
}

// The font's height: its size in points as inches.
double textHeight(const Canvas& c) { return c.font().size / 72.0; }

std::string upper(const std::string& s) { return qx::base::UpperCase(s); }

std::string money(double v) { return TForm_EstimatePrint::MoneyText(v); }

// Rows of a block: each at its bottom position, the next one a font height and a gap
// further down.
struct RowCursor {
  Canvas& c;
  double r;
  double gap;
  RowCursor(Canvas& canvas, double top, double g) : c(canvas), r(top + kStrip + 0.05 + textHeight(canvas)), gap(g) {}
  void next() { r += textHeight(c) + gap; }
};

}  // namespace

CoverPage::CoverPage(EstimatePrintContext& ctx, Canvas& report) : ctx_(ctx), report_(report) {}

void TForm_EstimatePrint::PrintCoverPage(Canvas& report) { CoverPage(ctx_, report).Print(); }

void CoverPage::Print() {
  t_ = ctx_.run.OpenEstimate();
  if (!t_) return;
  Canvas& report = report_;
  Table& t = *t_;

  // The page leaves the text state as it found it: the next page starts plain.
  struct Restore {
    Canvas& c;
    qx::report::Font font;
    qx::report::Pen pen;
    qx::report::Brush brush;
    ~Restore() {
      c.setFont(font);
      c.setPen(pen);
      c.setBrush(brush);
    }
  } restore{report, report.font(), report.pen(), report.brush()};

  const double l = report.marginLeft(), tm = report.marginTop(), b = report.marginBottom();
  const double pw = report.pageWidth(), h = report.pageHeight() - tm - b;

  // Title.
  report.gotoXY(l, tm + 0.15);
  report.setFont("Arial", 20);
  report.setBold(true);
  report.printCenter(upper(text(t, "Description")), pw / 2);
  ctx_.pageKind = kEstPageCover;
  report.setFont("Arial", 16);
  report.setBold(true);

  const double vcost[3] = {num(t, "VCost1"), num(t, "VCost2"), num(t, "VCost3")};
  const std::vector<CoverBlock> list = blocks(h, vcost);
  frames(list, tm + kTitleBand);

  // Content pass.
  report.setFont("Arial", 10);
  report.setBold(true);
  double y = tm + kTitleBand;
  for (const CoverBlock& blk : list) {
    if (blk.height <= 0) continue;
    switch (blk.kind) {
      case Block::Info: info(y); break;
      case Block::Valuation: valuation(y, vcost); break;
      case Block::Recap: recap(y); break;
      case Block::Comments: comments(y, blk.height); break;
      case Block::Vitals: vitals(y); break;
    }
    y += blk.height;
  }
}

// Which blocks print, and their heights.
std::vector<CoverBlock> CoverPage::blocks(double h, const double vcost[3]) {
  auto& o = ctx_.options_;
  const bool anyValuation = vcost[0] > 0 || vcost[1] > 0 || vcost[2] > 0;
  if (o.CBVal.checked && !anyValuation) o.CBVal.checked = false;
  std::vector<CoverBlock> blocks;
  double others = 0;
  if (o.CBInfo.checked) blocks.push_back({Block::Info, "BUILDING INFORMATION", kInfoHeight}), others += kInfoHeight;
  if (o.CBVal.checked) blocks.push_back({Block::Valuation, "BUILDING VALUATION", 1.05}), others += 1.05;
  if (o.CBRecap.checked) blocks.push_back({Block::Recap, "ESTIMATE RECAP", 1.5}), others += 1.5;
  if (o.CBEnote.checked) blocks.push_back({Block::Comments, "ESTIMATE COMMENTS", 0});
  if (o.CBVital.checked) blocks.push_back({Block::Vitals, "ESTIMATE VITALS", 0.85}), others += 0.85;
  for (CoverBlock& blk : blocks)
    if (blk.kind == Block::Comments) blk.height = h - (others + kTitleBand) - (o.CBDisclaimer.checked ? 0.1 : 0);
  return blocks;
}

// Frame pass: each block's rectangle, shaded title strip and title.
void CoverPage::frames(const std::vector<CoverBlock>& blocks, double y) {
  Canvas& report = report_;
  const double r = report.marginRight(), pw = report.pageWidth(), l = report.marginLeft();
  report.setBrushStyle(qx::report::BrushStyle::Solid);
  report.setBrushColor(qx::report::colors::White);
  for (const CoverBlock& blk : blocks) {
    if (blk.height <= 0) continue;
    report.rectangle(l, y, pw - r, y + blk.height);
    report.setBrushStyle(qx::report::BrushStyle::Solid);
    report.setBrushColor(report.shadeOf(ctx_.shadePercent));
    report.rectangle(l, y, pw - r, y + kStrip);
    report.setBrushColor(qx::report::colors::White);
    printBottom(report, blk.title, pw / 2, y + kStrip - 0.01, qx::report::Justify::Center);
    if (blk.kind == Block::Info) report.line(pw / 2, y + kStrip, pw / 2, y + kInfoHeight);
    y += blk.height;
  }
}

void CoverPage::info(double y) {
  Canvas& report = report_;
  Table& t = *t_;
  const auto& o = ctx_.options_;
  const double l = report.marginLeft(), r = report.marginRight(), pw = report.pageWidth(), w = pw - l - r;
  RowCursor row(report, y, 0.07);
  for (const detail::CoverFact& fact : detail::kCoverFacts) {
    auto f = t.findField(fact.field);
    if (!f || f->isNull()) continue;
    qx::db::CheckPrintable(t, *f);
    printBottom(report, fact.label, l + 0.1, row.r);
    printBottom(report, fact.number ? qx::db::FormatFixed(1, 1, f->asFloat()) : f->asString(), l + 1.6, row.r);
    row.next();
  }
  double side = w / 2 - 0.2, shift = 0;
  if (kDiagramSide < side) {
    shift = (side - kDiagramSide) / 2;
    side = kDiagramSide;
  }
  const double boxLeft = pw / 2 + 0.1 + shift, boxTop = y + kStrip + 0.1;
  bool found = false;
  if (o.FDiagramId != -1 && ctx_.TblDiagram_->active())
    found = ctx_.TblDiagram_->findKey({Scalar::ofNumber(o.FDiagramId)});
  if (found) {
    // The diagram form's row logic, for this page only; its destructor closes
    // the table whatever happened while printing.
    qx::sketch::TDiagramRowEditor form(ctx_.run.Session(), t.databaseName(), "Diags.db", o.FDiagramId);
    form.FormShow();
    form.KVDraw1().PrintToReport(report, boxLeft, boxTop, side, side);
    form.FormClose();
  } else {
    const double stepX = (w / 2 - 0.2) / 29, stepY = kDiagramSide / 19;
    for (int j = 0; j < 20; ++j)
      for (int i = 0; i < 30; ++i) printBottom(report, ".", pw / 2 + 0.1 + i * stepX, boxTop + j * stepY);
  }
}

void CoverPage::valuation(double y, const double vcost[3]) {
  Canvas& report = report_;
  Table& t = *t_;
  const auto& o = ctx_.options_;
  const bool fmv = o.CB_FMV.checked;
  const double l = report.marginLeft(), r = report.marginRight(), pw = report.pageWidth();
  RowCursor row(report, y, 0.07);
  const double rightLabel = pw / 2 + 0.1, rightValue = pw - (r + 0.1);
  const double sqft = num(t, "VSQFT1") + num(t, "VSQFT2") + num(t, "VSQFT3");
  printBottom(report, "Total Square Feet:", l + 0.1, row.r);
  printBottom(report, qx::db::FormatFixed(1, 1, sqft), l + 1.6, row.r);
  printBottom(report, "Estimated Total Value:", rightLabel, row.r);
  printBottom(report, money(num(t, "VRCV")), rightValue, row.r, qx::report::Justify::Right);
  row.next();
  const int above = (vcost[0] > 0) + (vcost[1] > 0) + (vcost[2] > 0);
  printBottom(report, "Value PSF:", l + 0.1, row.r);
  printBottom(report,
              above > 1 ? std::string("N/A - Multiple Valuations")
                        : qx::db::FormatFixed(1, 2, vcost[0] + vcost[1] + vcost[2]),
              l + 1.6, row.r);
  printBottom(report, fmv ? "Adjustment:" : "Depreciation:", rightLabel, row.r);
  printBottom(report, money(num(t, "VDEP")), rightValue, row.r, qx::report::Justify::Right);
  row.next();
  const bool user[3] = {flag(t, "VUser1"), flag(t, "VUser2"), flag(t, "VUser3")};
  printBottom(report, "PSF Source:", l + 0.1, row.r);
  printBottom(report, detail::ValuationSource(user, vcost), l + 1.6, row.r);
  printBottom(report, fmv ? "Est. Fair Market Value:" : "Est. Actual Cash Value:", rightLabel, row.r);
  printBottom(report, money(num(t, "VACV")), rightValue, row.r, qx::report::Justify::Right);
}

void CoverPage::recap(double y) {
  Canvas& report = report_;
  Table& t = *t_;
  const auto& o = ctx_.options_;
  const bool fmv = o.CB_FMV.checked;
  const double l = report.marginLeft(), r = report.marginRight(), pw = report.pageWidth();
  auto sum = [&](const char* base, const char* suffix) {
    double v = num(t, base);
    for (const char* p : {"MCA_", "O_", "P_", "ADD_", "ST_"}) v += num(t, std::string(p) + suffix);
    return v;
  };
  const double salvage = flag(t, "ORSalvage") ? num(t, "UserSalvage") : num(t, "Salvage");
  const double deductible =
      flag(t, "ORDeductible") ? num(t, "UserDeductible") : est::GetCurrentCoverageLimits(ctx_.run.Session()).deductible;
  const double removal = num(t, "RemovalProtection");
  const double rcvTotal = sum("RCV", "RCV") - salvage;
  const double recTotal = sum("Recoverable", "REC");
  const double nonTotal = sum("Nonrecoverable", "NON");
  const double acvTotal = sum("ACV", "ACV") - salvage;
  struct RecapRow {
    std::string leftLabel, leftValue, rightLabel, rightValue;
  };
  const std::string depWord = fmv ? "Adjustment" : "Depreciation";
  const RecapRow recap[] = {
      {"Estimate Grand Totals:", money(rcvTotal + removal), "", ""},
      {"Total " + depWord + ":", money(recTotal + nonTotal), "Recoverable " + depWord + ":", money(recTotal)},
      {fmv ? "F.M.V. Estimate Totals:" : "A.C.V. Estimate Totals:", money(acvTotal + removal),
       "Non-Recoverable " + depWord + ":", money(nonTotal)},
      {"Policy Deductible:", money(deductible), "Total " + depWord + ":", money(recTotal + nonTotal)},
      {"Final Totals:", money(std::max(acvTotal - deductible, 0.0) + removal), "", ""},
  };
  RowCursor row(report, y, 0.07);
  for (const RecapRow& rr : recap) {
    printBottom(report, rr.leftLabel, l + 0.1, row.r);
    printBottom(report, rr.leftValue, pw / 2 - 0.2, row.r, qx::report::Justify::Right);
    if (o.CBrec.checked && !rr.rightLabel.empty()) {
      printBottom(report, rr.rightLabel, pw / 2 + 0.1, row.r);
      printBottom(report, rr.rightValue, pw - (r + 0.1), row.r, qx::report::Justify::Right);
    }
    row.next();
  }
}

void CoverPage::comments(double y, double height) {
  Canvas& report = report_;
  Table& t = *t_;
  const double l = report.marginLeft(), r = report.marginRight(), pw = report.pageWidth();
  qx::report::MemoBuf memo(qx::db::GetMemoText(t, "Notes"));
  memo.printStart = l + 0.1;
  memo.printEnd = pw - (r + 0.1);
  memo.pageBreaks = false;
  auto available = [&] { return (height - (report.lineHeight() + kStrip)) / report.lineHeight(); };
  double n = available();
  int needed = memo.lineCount(report);
  if (needed > n) {
    report.setFont("Arial", 8);
    report.setBold(true);
    n = available();
    needed = memo.lineCount(report);
  }
  // A block squeezed below one line has no lines, never a negative count.
  const int whole = n > 0 ? static_cast<int>(std::floor(n)) : 0;
  if (needed > n)
    qx::base::ui().showWarning(detail::CoverCommentsWarning(needed, whole));
  report.gotoXY(l + 0.1, y + kStrip + 0.05 + textHeight(report) - report.lineMetrics().descent);
  if (whole > 0) memo.printLines(report, whole);
  report.setFont("Arial", 10);
  report.setBold(true);
}

void CoverPage::vitals(double y) {
  Canvas& report = report_;
  Table& t = *t_;
  const auto& o = ctx_.options_;
  const bool fmv = o.CB_FMV.checked;
  const double l = report.marginLeft(), pw = report.pageWidth();
  report.setFont("Arial", 8);
  report.setBold(true);
  RowCursor row(report, y, 0.05);
  const double rl = pw / 2 + 0.1, rv = pw / 2 + 1.2;
  auto factor = [&](const char* f) { return qx::db::FormatFixed(1, 0, num(t, f)); };
  const std::string factors = text(t, "LFBasis") + "(" + factor("LFLabor") + "L/" + factor("LFMaterial") +
                              "M/" + factor("LFEquipment") + "E)";
  const bool lmt = qx::base::fileExistsCI(std::filesystem::path(ctx_.run.claimFolder) / "LMT.DB");
  const std::string rows[3][4] = {
      {"Database:", text(t, "DatabaseName"), "Location Factors:", factors},
      {"Price Table:", text(t, "GMTName"), fmv ? "Adj Table:" : "Dep Table:", text(t, "DepTableName")},
      {"Local Mod Table:", lmt ? "In Use" : "None", "Show Overrides:", o.FOr ? "On" : "Off"},
  };
  for (const auto& rr : rows) {
    printBottom(report, rr[0], l + 0.1, row.r);
    printBottom(report, rr[1], l + 1.1, row.r);
    printBottom(report, rr[2], rl, row.r);
    printBottom(report, rr[3], rv, row.r);
    row.next();
  }
  report.setFont("Arial", 10);
  report.setBold(true);
}

}  // namespace qx::reports::estimate
