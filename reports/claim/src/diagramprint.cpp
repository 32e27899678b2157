/*
 * Prints one row of Diags.DB as a page with the drawing, its title, a comment and an orientation
 * box, followed by area calculation pages when the Calc memo holds lines. BeginPrint finds the
 * row, loads it into KVDraw1_ and changes zoom and stretching for the print. PrintBody draws from
 * that control, and EndPrint puts the saved settings back before it closes the table. found_ ties
 * these steps together: while it is false, the row's texts read as empty and nothing is restored.
 */
#include "qx/reports/claim/diagramprint.h"

#include <cmath>
#include <cstdint>

#include "qx/base/format.h"
#include "qx/db/common.h"
#include "qx/db/guarded.h"
#include "qx/db/pagefurniture.h"
#include "qx/imaging/file.h"
#include "qx/paradox/dataset.h"
#include "qx/paradox/dberror.h"
#include "qx/report/canvas.h"
#include "qx/report/memo.h"
#include "qx/report/painter.h"
#include "qx/sketch/diagramform.h"
#include "qx/sketch/kvdraw.h"
#include "qx/sketch/legacy.h"
#include "qx/sketch/roofsquares.h"

namespace qx::reports::claim {

namespace rp = qx::report;
using qx::db::kGeneralDbError;
using rp::Canvas;

namespace {

// A diagram with this description prints without a title.
constexpr const char* kUntitled = "Untitled Diagram";
// Stands for an orientation that was not given: BeginPrint stores it in an empty field, and
// printArrow then leaves its box blank.
constexpr const char* kNoClue = "No Clue";
constexpr const char* kSection = "VKRPrint";
constexpr const char* kStretchKey = "CB_Stretch";
// The arrow picture is a small bitmap; anything larger is not decoded.
constexpr int kMaxArrowSide = 2048;
constexpr std::uintmax_t kMaxArrowBytes = 16 * 1024 * 1024;

using qx::paradox::abortSilentlyIf;

std::string today() {
  std::string date;
  qx::db::GetEstimateDateText(nullptr, date);
  return date;
}

// Puts pen and brush into a known state. PrintBody calls it again after the drawing, this time
// with a clear brush, because the comment and arrow boxes are drawn over their finished contents
// and a solid brush would cover them.
void plainTools(Canvas& report, rp::BrushStyle brush) {
  report.setBrush({rp::colors::White, brush});
  report.setPen({rp::colors::Black, rp::PenStyle::Solid, rp::PenMode::Copy, 1});
}

// The arrow bitmap, or nothing when it is missing, unreadable or too large.
std::optional<rp::Image> loadArrow(const std::filesystem::path& path) {
  qx::imaging::Limits limits;
  limits.maxSide = kMaxArrowSide;
  // The first factor is widened so that the product is computed in 64 bits; it comes to 4194304
  // pixels.
  limits.maxPagePixels = std::int64_t{kMaxArrowSide} * kMaxArrowSide;
  const qx::imaging::DecodedPage arrow = qx::imaging::DecodeImageFile(path, kMaxArrowBytes, limits);
  if (arrow.status != qx::imaging::Status::Ok) return std::nullopt;
  return rp::fromQImage(arrow.image);
}

}  // namespace

TForm_DiagramPrint::TForm_DiagramPrint()
    : TblDiagram_(std::make_unique<qx::paradox::Table>()), KVDraw1_(std::make_unique<qx::sketch::TKVDraw>()) {
  // The control keeps working on TblDiagram_ from here on, so moving or closing that table affects
  // what the control shows.
  KVDraw1_->SetDataSource(TblDiagram_.get());
  KVDraw1_->SetReadOnly(true);
}

TForm_DiagramPrint::~TForm_DiagramPrint() = default;

// Just records the choice. BeginPrint carries it over to the control, so a change made after that
// does not reach the running job.
void TForm_DiagramPrint::SetStretch(bool on) {
  stretch_ = on;
  RefreshOptionsPanel();
}

void TForm_DiagramPrint::SaveOptions(qx::paradox::Field& field) {
  qx::base::IniDocument options;
  qx::print::WriteOptionBool(options, kSection, kStretchKey, stretch_);
  qx::print::WriteStoredOptions(field, options);
}

void TForm_DiagramPrint::LoadOptions(qx::paradox::Field& field) {
  SetStretch(qx::print::ReadOptionBool(qx::print::ReadStoredOptions(field), kSection, kStretchKey));
}

// Makes a wide heading from capitals: "Roof 1" becomes "R O O F   1 ", with a space after the last
// character too. Characters outside a to z are kept as they are.
std::string TForm_DiagramPrint::SpacedTitle(const std::string& description) {
  std::string out;
  for (char c : description) {
    out += (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
    out += ' ';
  }
  return out;
}

// Gives an empty text when the row was not found, so that callers do not print a field of some
// other row.
std::string TForm_DiagramPrint::text(const char* field) const {
  if (!found_ || !TblDiagram_->active()) return {};
  return TblDiagram_->fieldByName(field).asString();
}

// Prepares the row and the control for printing. The order matters: the row must be loaded before
// its settings are saved, and they must be saved before they are changed.
void TForm_DiagramPrint::BeginPrint() {
  if (TblDiagram_->active()) TblDiagram_->close();
  found_ = false;
  KVDraw1_->SetStoringSuspended(false);
  TblDiagram_->setDatabaseName(qx::db::GetClaimDir(Session()).string());
  TblDiagram_->setTableName("Diags.DB");
  KVDraw1_->SetDataField("DiagramBlob");
  abortSilentlyIf(qx::db::GuardedOpen(TblDiagram_.get(), kGeneralDbError));
  // Looks the row up by ItemID, which therefore has to be set before the job begins.
  found_ = TblDiagram_->findKey({qx::paradox::Scalar::ofNumber(ItemID)});
  KVDraw1_->ActiveChange();
  if (!found_) {
    // A diagram whose row has gone prints an empty page rather than another row.
    KVDraw1_->Surface().LoadFromText({});
    return;
  }
  KVDraw1_->DataChange();
  // Read before the zoom is changed below, so that EndPrint can put it back.
  SavedZoom_ = KVDraw1_->DrawSurfaceZoom();
  qx::sketch::BringDiagramRowToCurrentForm(Session(), *TblDiagram_, *KVDraw1_, {kGeneralDbError, kGeneralDbError},
                                           false);
  // The row is put into edit mode because the steps below write the orientation and change
  // settings of the control bound to it.
  abortSilentlyIf(qx::db::GuardedEdit(TblDiagram_.get(), kGeneralDbError));
  // A drawing that is not to scale prints at a fixed zoom, whatever zoom it was left at.
  if (!KVDraw1_->ScaleMode()) KVDraw1_->SetDrawSurfaceZoom(40);
  SetFreehandSurface();
  if (TblDiagram_->fieldByName("Orientation").asString().empty())
    TblDiagram_->fieldByName("Orientation").setAsString(kNoClue);
  SavedStretchPrinting_ = KVDraw1_->StretchPrinting();
  // The row is posted here just when the option differs from the setting the diagram came with.
  if (stretch_ != SavedStretchPrinting_) {
    KVDraw1_->SetStretchPrinting(stretch_);
    abortSilentlyIf(qx::db::GuardedPost(TblDiagram_.get(), kGeneralDbError));
  }
}

void TForm_DiagramPrint::SetFreehandSurface() {
  // A drawing to scale keeps its own surface settings.
  if (KVDraw1_->ScaleMode()) return;
  KVDraw1_->Surface().SetVirtualSize(960);
  KVDraw1_->Surface().SetUnitsPerDOT(24);
  KVDraw1_->Surface().SetShowGrid(true);
  KVDraw1_->Changed();
}

void TForm_DiagramPrint::EndPrint() {
  // Without a found row BeginPrint returned before saving anything, so the saved values would
  // belong to an earlier job.
  if (found_ && TblDiagram_->active()) {
    KVDraw1_->SetDrawSurfaceZoom(SavedZoom_);
    KVDraw1_->SetStretchPrinting(SavedStretchPrinting_);
    abortSilentlyIf(qx::db::GuardedPost(TblDiagram_.get(), kGeneralDbError));
  }
  // Cleared before the close, which may end the job if it fails, so the flag does not stay set.
  found_ = false;
  abortSilentlyIf(qx::db::GuardedClose(TblDiagram_.get(), kGeneralDbError));
}

void TForm_DiagramPrint::printTitle(Canvas& report, double x) {
  const std::string description = text("Description");
  if (description == kUntitled) return;
  report.printCenter(SpacedTitle(description), x);
}

// Lays out the diagram page from the top down, then lets the calculations add their own pages.
void TForm_DiagramPrint::PrintBody(Canvas& report) {
  plainTools(report, rp::BrushStyle::Solid);
  qx::db::SetReportMargins(report, 0.5, 0.5, 0.5, 0.5);
  const double pw = report.pageWidth(), ph = report.pageHeight();
  PrintableWidth_ = pw - report.marginLeft() - report.marginRight();
  const double w = PrintableWidth_;
  qx::db::PrintPageHeader(Session(), report, today());
  qx::db::PrintPageFooter(Session(), report, "", "Plancraft/" + qx::db::GetVersionText());
  const double l = report.marginLeft(), r = report.marginRight(), t = report.marginTop(), b = report.marginBottom();

  report.gotoXY(0, t + 0.2);
  report.setFont("Arial", 12);
  report.setBold(true);
  printTitle(report, pw / 2);
  report.setBold(false);

  // The drawing is a square as wide as the page allows. On an 8.5 by 11 page w is 7.5 and side
  // 7.0, so the square runs from 0.75 to 7.75 across and from 0.8 to 7.8 down. The comment and
  // arrow boxes take the strip from 8.0 to 10.5.
  const double side = w - 0.5;
  report.rectangle(l + 0.25, t + 0.3, pw - r - 0.25, t + 0.3 + side);
  // A diagram without objects prints an empty dot grid in the same square.
  if (KVDraw1_->DrawSurfaceObjCount() >= 1) {
    KVDraw1_->PrintToReport(report, l + 0.25, t + 0.3, side, side);
  } else {
    qx::sketch::PrintDotGrid(report, l + 0.25, t + 0.3, side);
  }

  report.setFont("Arial", 10);
  report.setFontColor(rp::colors::Black);
  plainTools(report, rp::BrushStyle::Clear);
  // Puts the cursor on the first line of the comment, since printComment starts wherever the
  // cursor stands.
  report.gotoXY(0, t + w + 0.2);
  printComment(report, t + w, ph - b);
  printArrow(report, t + w, ph - b);
  report.clearTabs();
  PrintAreaCalculations(report);
}

// Fills the box left of the arrow with the comment, or with note lines when there is none.
void TForm_DiagramPrint::printComment(Canvas& report, double top, double bottom) {
  const double l = report.marginLeft(), r = report.marginRight(), pw = report.pageWidth();
  const std::string comment = found_ && TblDiagram_->active() ? qx::db::GetMemoText(*TblDiagram_, "Comment") : "";
  if (comment.empty()) {
    qx::sketch::PrintNoteLines(report, l + 0.1, pw - r - 1.3, top, bottom);
  } else {
    rp::MemoBuf memo(comment);
    memo.printStart = l + 0.05;
    // Ends the text 0.05 inside the right edge of the box drawn below.
    memo.printEnd = pw - r - 1.25;
    // One line at a time while it fits: the rest of a long comment is not printed,
    // and no line starts another page.
    while (!memo.empty() && report.lineBottom() <= bottom) memo.printLines(report, 1);
  }
  // Drawn in either case, with the clear brush that PrintBody has set.
  report.rectangle(l, top, pw - r - 1.2, bottom);
}

// Its box is 1.0 wide and stands 0.2 to the right of the comment box. The frame is drawn even when
// the orientation was not given.
void TForm_DiagramPrint::printArrow(Canvas& report, double top, double bottom) {
  const double r = report.marginRight(), pw = report.pageWidth();
  const std::string orientation = text("Orientation");
  if (orientation != kNoClue) {
    const auto folder = qx::db::DataFolder(Session());
    // A missing or unreadable arrow is left out; the heading still prints.
    if (!folder.empty())
      if (auto arrow = loadArrow(folder / "MTarrow.bmp"))
        report.stretchDraw(pw - r - 0.5, top + 0.1, pw - r - 0.1, bottom - 0.1, report.addImage(std::move(*arrow)));
    report.setFont("Arial", 12);
    report.printXY(pw - r - 0.95, bottom - 0.5, orientation);
  }
  report.rectangle(pw - r - 1, top, pw - r, bottom);
}

// Splits the Calc memo into lines, keeping blank ones because PrintAreaCalculations takes the
// lines in threes and a dropped one would shift the rest. "A\r\n\r\n300\r\n" gives "A", an empty
// line and "300".
std::vector<std::string> TForm_DiagramPrint::calcLines() const {
  std::vector<std::string> lines;
  if (!found_ || !TblDiagram_->active()) return lines;
  // The memo's lines as a memo control holds them: a final line break starts no line.
  const std::string text = qx::db::GetMemoText(*TblDiagram_, "Calc");
  std::string current;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (c == '\r' || c == '\n') {
      // A carriage return followed by a line feed counts as one break.
      if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
      lines.push_back(std::move(current));
      current.clear();
    } else {
      current += c;
    }
  }
  if (!current.empty()) lines.push_back(std::move(current));
  return lines;
}

// Starts calculation page pageNo and sets the tabs for its three cells. The page being left gets
// its footer first, except before page 1, where the diagram page already has one.
void TForm_DiagramPrint::StartCalculationsPage(Canvas& report, int pageNo) {
  const std::string version = qx::db::GetVersionText();
  if (pageNo > 1)
    qx::db::PrintPageFooter(Session(), report, "Calculations-" + std::to_string(pageNo - 1), "CALCS-1/" + version);
  report.newPage();
  qx::db::SetReportMargins(report, 0.5, 0.5, 0.5, 0.5);
  const double pw = report.pageWidth();
  PrintableWidth_ = pw - report.marginLeft() - report.marginRight();
  qx::db::PrintPageHeader(Session(), report, today());
  report.gotoXY(0, report.marginTop() + 0.2);
  report.setFont("Arial", 12);
  report.setBold(true);
  report.newLine();
  // Without a title its line is skipped too, so the heading moves up.
  if (text("Description") != kUntitled) {
    printTitle(report, pw / 2);
    report.newLine();
  }
  report.printCenter("A R E A   C A L C U L A T I O N S", pw / 2);
  report.newLine();
  report.newLine();
  report.setBold(false);
  report.clearTabs();
  const double l = report.marginLeft(), w = PrintableWidth_;
  report.setTab(l, rp::Justify::Left, 1.0, 0.03, rp::box::All, 0);
  report.setTab(std::nullopt, rp::Justify::Left, w - 2.5, 0.03, rp::box::All, 0);
  report.setTab(std::nullopt, rp::Justify::Right, 1.5, 0.03, rp::box::All, 0);
}

// Prints the items with their areas and then the summary. A memo with no lines, or with one group
// of three whose first line is blank, adds no page.
void TForm_DiagramPrint::PrintAreaCalculations(Canvas& report) {
  const std::vector<std::string> lines = calcLines();
  if (lines.empty() || (lines.size() == 3 && lines[0].empty())) return;
  StartCalculationsPage(report, 1);
  double sum = 0;
  int n = 1;
  // A last group with fewer than three lines is filled up with empty cells.
  auto line = [&](std::size_t i) { return i < lines.size() ? lines[i] : std::string(); };
  for (std::size_t k = 0; k < lines.size(); k += 3) {
    // Eight lines are enough for this item, the blank line after it and a summary of at most five
    // rows, so the summary needs no page check of its own.
    if (report.linesLeft() < 8) StartCalculationsPage(report, ++n);
    report.printTab(line(k));
    report.printTab(line(k + 1));
    report.printTab(line(k + 2));
    // An area that is not a number ends the item with the conversion's words: a sum
    // without it would print as if it were right.
    if (!line(k + 2).empty()) sum += qx::db::RoundToDecimals(2, qx::base::StrToFloat(line(k + 2)));
    report.newLine();
  }
  report.newLine();
  report.clearTabs();
  const double l = report.marginLeft(), w = PrintableWidth_;
  // The label cell spans the first two columns above it, which keeps the values under the areas.
  report.setTab(l, rp::Justify::Right, w - 1.5, 0.03, rp::box::All, 10);
  report.setTab(std::nullopt, rp::Justify::Right, 1.5, 0.03, rp::box::All, 10);
  auto row = [&](const std::string& label, const std::string& value) {
    report.printTab(label);
    report.printTab(value);
    report.newLine();
  };
  auto num = [](double v) { return qx::db::FormatFixed(0, 2, v); };
  // The row can be read directly here, because calcLines returns lines just for a row that was
  // found in an open table.
  const double waste = TblDiagram_->fieldByName("Waste").asFloat();
  const std::string wasteText = qx::db::FormatFixed(0, 0, waste);
  // With this flag the result is in squares of 100 units of area. A sum of 2500 with 10 percent
  // waste gives 25 squares and 27.5 effective squares; without the flag the effective area is
  // 2750.
  if (TblDiagram_->fieldByName("Fl/Sq").asBoolean()) {
    row("Computed Area", num(sum));
    row("Computed Squares", num(sum / 100));
    row("Waste %", wasteText);
    row("Effective Squares", num(sum / 100 + waste * (sum / 100) / 100));
    const std::string mode = text("FontColor"), step = text("FontSize");
    // Mode "0" rounds down and "1" rounds up; with another value the rounded row is left out. The
    // step falls back to a full bundle when it is not "0", "1" or "2".
    if (mode == "0" || mode == "1") {
      const std::string bundle = step == "0"   ? "1/4 Bundle"
                                 : step == "1" ? "1/3 Bundle"
                                 : step == "2" ? "1/2 Bundle"
                                               : "Full Bundle";
      row((mode == "0" ? "Squares Rounded Down To Nearest " : "Squares Rounded Up To Nearest ") + bundle,
          num(qx::sketch::RoundRoofSquares(*TblDiagram_, sum, waste)));
    }
  } else {
    row("Computed Area", num(sum));
    row("Waste %", wasteText);
    row("Effective Area", num(sum + waste * sum / 100));
  }
  // The last page gets its footer here. A single page carries no number, while the last of three
  // reads "Calculations-3".
  qx::db::PrintPageFooter(Session(), report, n == 1 ? "Calculations" : "Calculations-" + std::to_string(n),
                          "CALCS-1/" + qx::db::GetVersionText());
}

}  // namespace qx::reports::claim
