#pragma once
// The pages and parts of pages of the estimate print, each a class over the print's
// context (the estimate, its options, its totals and the page state).  The form's hooks
// make one for each piece they print.
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <QImage>

#include "qx/report/canvas.h"
#include "qx/report/memo.h"
#include "qx/report/shell.h"
#include "qx/reports/estimate/areaheader.h"
#include "qx/reports/estimate/printcontext.h"

namespace qx::paradox {
class Table;
}

namespace qx::reports::estimate {

struct CoverBlock;

// The cover page: the estimate's name and its framed blocks down the page.
class CoverPage {
 public:
  CoverPage(EstimatePrintContext& ctx, qx::report::Canvas& report);
  void Print();

 private:
  std::vector<CoverBlock> blocks(double pageHeight, const double vcost[3]);
  void frames(const std::vector<CoverBlock>& blocks, double top);
  void info(double y);
  void valuation(double y, const double vcost[3]);
  void recap(double y);
  void comments(double y, double height);
  void vitals(double y);

  EstimatePrintContext& ctx_;
  qx::report::Canvas& report_;
  qx::paradox::Table* t_ = nullptr;
};

// The Total Page: the chain of the estimate's totals, the recoverable box, the notes
// area and the sign-off.
class TotalPage {
 public:
  TotalPage(EstimatePrintContext& ctx, qx::report::Canvas& report, int shade, bool flood);
  void Print();

 private:
  struct Sums {
    double rcv = 0, rec = 0, non = 0, acv = 0;
  };
  void title(bool building, bool fmv);
  // Item totals, overhead and profit, add-ons and sales tax; the running sums grow.
  void chain(bool building, Sums& t);
  void salesTax(bool building, Sums& t);
  // Salvage, deductible, removal and the final totals.
  void finals(bool building, bool fmv, Sums& t);
  void notes();

  EstimatePrintContext& ctx_;
  qx::report::Canvas& report_;
  int shade_;
  bool flood_;
  qx::paradox::Table* e_ = nullptr;
};

struct TotalsRow;

// The end-of-estimate totals block of each pass of the body.
class FinalTotals {
 public:
  explicit FinalTotals(EstimatePrintContext& ctx) : ctx_(ctx) {}
  // The block's rows of a pass (TotalsPass); false when a break-out pass has no
  // sub-estimate row.
  bool RowsOf(int pass, std::vector<TotalsRow>& rows);
  // Lines reserved for the block: its rows plus the sign-off or one line.
  int Count(int pass);
  void Print(qx::report::Canvas& c, int pass);
  // After the last area: the gap framed down to the block, then the block.
  void AfterLastArea(qx::report::Canvas& c);

 private:
  void printRow(qx::report::Canvas& c, const TotalsRow& row);

  EstimatePrintContext& ctx_;
};

// The framed sign-off block with the chosen party's address and signature lines.
void PrintSignOff(EstimatePrintContext& ctx, qx::report::Canvas& c);

// The header of an area or group of the body: group names and notes, the area's name,
// notes, sections beside the room plan, measures and pictures.
class AreaHeader {
 public:
  AreaHeader(EstimatePrintContext& ctx, qx::report::Canvas& report);
  void Print(qx::report::ReportShell& shell);
  // The break-out and non-break-out runs' title on a fresh page.
  static void PassTitle(EstimatePrintContext& ctx, qx::report::Canvas& report);

 private:
  // The area's page break, numbering, layout, page kind and shading; gives the shading
  // it found.
  qx::report::Color beginArea(bool reprint);
  void rememberGroup(int level);
  void loadSections();
  int budget(int enclosing);
  void condensed(const std::string& title);
  void namesAndNotes(int enclosing);
  void sectionsAndPlan();
  void measures();
  void pictures();
  std::string suffix() const;
  int noteLines(qx::report::MemoBuf& memo);

  EstimatePrintContext& ctx_;
  qx::report::Canvas& report_;
  qx::paradox::Table* area_ = nullptr;
  // The area's facts and pieces, as the header gathers them.
  bool isRoof_ = false, isElevation_ = false, isRoom_ = false, drawMe_ = false;
  double planHeight_ = 1.5;
  double lh_ = 0;
  double roofingSquares_ = 0, roofingWaste_ = 0, wallSQFT_ = 0, floorSQFT_ = 0;
  int rows_ = 0;
  int areaNoteLines_ = 0;
  qx::report::MemoBuf areaNotes_;
  std::vector<AreaSection> sections_;
  std::vector<std::pair<std::string, int>> sectionNames_;  // description and level
  std::optional<QImage> image1_, image2_;
  std::string comment1_, comment2_, description1_, description2_;
};

// The body's layouts and rows: tab sets and fonts, column heads, the item rows of
// building, APS and contents estimates and the totals row of each area.
class LineRows {
 public:
  explicit LineRows(EstimatePrintContext& ctx) : ctx_(ctx) {}
  // Tab sets 1-3 and 6-12 and fonts 1-5 from the options in force.
  void DefineLayouts(qx::report::Canvas& c);
  std::string ColumnHeadText() const;
  static std::string HeadText(const EstimatePrintOptions& options, bool textExport);
  void PrintColumnHeads(qx::report::Canvas& c);
  // The current line item (building/APS or contents).
  void RowPrint(qx::report::Canvas& c);
  // The totals row of the current area.
  void AreaTotals(qx::report::Canvas& c);
  std::string GetLineNumberText();
  // Prints a money amount in the next cell, shrunk to fit the cell.
  void printMoneyCell(qx::report::Canvas& c, const std::string& text, bool bold = false);

 private:
  struct ContentsLine;
  void printBuildingRow(qx::report::Canvas& c);
  void printContentsRow(qx::report::Canvas& c);
  // The sub-lines of a contents item under its main line.
  void contentsSubLines(qx::report::Canvas& c, const ContentsLine& line);
  void printValueCells(qx::report::Canvas& c, double rcv, double dep, double acv);
  std::string moneyCell(double value) const;
  std::string percentCell(double dep, double rcv) const;
  std::string markText();
  int fitRow(qx::report::Canvas& c, int needed, int notes);
  void areaTotalsCheck();

  EstimatePrintContext& ctx_;
};

}  // namespace qx::reports::estimate
