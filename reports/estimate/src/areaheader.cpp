// The header of every area of the estimate body: enclosing group names and notes, the
// area's name and notes, its sections (room dimension lines beside the room plan, or
// roof and elevation sections), its measures and up to two pictures.  Group rows only
// remember their name and notes for the areas that follow.
#include "qx/reports/estimate/areaheader.h"

#include <algorithm>
#include <cmath>
#include <optional>

#include "qx/base/format.h"
#include "qx/base/ui.h"
#include "qx/db/common.h"
#include "qx/db/guarded.h"
#include "qx/imaging/image.h"
#include "qx/paradox/dataset.h"
#include "qx/paradox/dberror.h"
#include "qx/print/transitional/runglobals.h"
#include "qx/report/canvas.h"
#include "qx/report/memo.h"
#include "qx/reports/estimate/estimateprint.h"
#include "qx/reports/estimate/roomplan.h"
#include "fields.h"

namespace qx::reports::estimate {

using qx::db::FormatFixed;
using qx::db::kGeneralDbError;
using qx::paradox::Table;
using qx::report::Canvas;

// --- Section texts ----------------------------------------------------------------------

namespace {

// A measure in feet and inches, at most 20 characters.
std::string fi(double feet) { return qx::db::FormatFeetInches(feet).substr(0, 20); }
std::string sqft(double v) { return FormatFixed(1, 1, v); }

}  // namespace

// Gives the number of lines a room section takes. FormatSectionDims does not test isVaulted or a
// zero m4 or m5 for itself, so a caller has to stop at this count or it prints a second line the
// section should not have.
int SectionLineCount(const AreaSection& s) {
  // Type 107 is tested before the m1 check because its five measures are independent: m1 = 0 with
  // m2 = 120 still takes two lines, while five zeros take none.
  if (s.sectionType == 107) return (s.m1 == 0 && s.m2 == 0 && s.m3 == 0 && s.m4 == 0 && s.m5 == 0) ? 0 : 2;
  // Roof and elevation types lie below 100 and count as 0 here; their rows are budgeted and
  // printed one per section instead.
  if (s.m1 == 0 || s.sectionType < 100 || s.sectionType > 107) return 0;
  switch (s.sectionType) {
    case 100: return s.isVaulted ? 2 : 1;
    // The opening line needs both measures: m4 = 3 with m5 = 0 leaves one line.
    case 102: return s.m4 != 0 && s.m5 != 0 ? 2 : 1;
    default: return 1;
  }
}

// Gives the text of one line, counted from 1, of a room section. An unknown type or a zero m1
// outside type 107 gives an empty string, under the same conditions that make SectionLineCount
// give 0.
std::string FormatSectionDims(const AreaSection& s, int lineNo) {
  const int t = s.sectionType;
  if (t < 100 || t > 107) return {};
  if (t == 107) {
    if (s.m1 == 0 && s.m2 == 0 && s.m3 == 0 && s.m4 == 0 && s.m5 == 0) return {};
    if (lineNo == 1) return sqft(s.m1) + " FSF" + ", " + sqft(s.m2) + " WSF" + ", " + sqft(s.m3) + " CSF";
    if (lineNo == 2) return sqft(s.m4) + " LLF" + ", " + sqft(s.m5) + " ULF";
    return {};
  }
  if (s.m1 == 0) return {};
  const std::string three = fi(s.m1) + " x " + fi(s.m2) + " x " + fi(s.m3);
  switch (t) {
    case 100:
      if (lineNo == 1) return three;
      if (lineNo == 2) return "(" + fi(s.m4) + " High at " + fi(s.m5) + " )";
      return {};
    case 102:
      if (lineNo == 1) return three;
      if (lineNo == 2) return "Opening: " + fi(s.m4) + " x " + fi(s.m5);
      return {};
    case 101: return three;
    case 103:
      // For types 103 and 104, m1 is printed as a whole number before the @ and not as a length,
      // so m1 = 2 starts the text with "2 @ ".
      return FormatFixed(1, 0, s.m1) + " @ " + fi(s.m2) + " x " + fi(s.m3) + " (Sill @ " + fi(s.m4) + ")";
    case 104: return FormatFixed(1, 0, s.m1) + " @ " + fi(s.m2) + " x " + fi(s.m3);
    case 105: return fi(s.m1) + " x " + fi(s.m2);
    // The optional m3 is printed between m1 and m2, not after them; zero drops it and leaves the
    // two-part form.
    case 106: return s.m3 != 0 ? fi(s.m1) + " x " + fi(s.m3) + " x " + fi(s.m2) : fi(s.m1) + " x " + fi(s.m2);
    default: return {};
  }
}

// The elevation argument alone picks the amount, wall SF or roofing SQ, and the section type alone
// picks the shape. A type without a case, such as 8, keeps its amount and gets an empty shape.
RoofSectionText FormatRoofSection(const AreaSection& s, bool elevation) {
  RoofSectionText r;
  if (elevation) {
    r.amount = FormatFixed(10, 2, s.wallSQFT);
    r.unitText = " SF  ";
  } else {
    r.amount = FormatFixed(10, 2, s.roofingSquares);
    r.unitText = " SQ  ";
  }
  switch (s.sectionType) {
    case 1: r.shapeText = "(Rectangle: " + fi(s.m1) + " x " + fi(s.m2) + " )"; break;
    case 2: r.shapeText = "(Parallelogram: " + fi(s.m1) + " x " + fi(s.m2) + " )"; break;
    case 3: r.shapeText = "(Trapezoid: " + fi(s.m1) + " and " + fi(s.m2) + " Bases," + fi(s.m3) + " High)"; break;
    case 4: r.shapeText = "(Triangle: " + fi(s.m1) + " x " + fi(s.m2) + " High)"; break;
    case 5: r.shapeText = "(Circle: " + fi(s.m1) + " Radius)"; break;
    case 6: r.shapeText = "(Cone: " + fi(s.m1) + " Dia. Base, " + fi(s.m2) + " Slope)"; break;
    case 7:
      r.shapeText = "(Ground: " + fi(s.m1) + " Run, " + fi(s.m2) + " Rise, " + fi(s.m3) + " Eave, " + fi(s.m4) +
                    " Length)";
      break;
    case 9: r.shapeText = "(Silo: " + fi(s.m1) + " Diameter, " + fi(s.m2) + " High)"; break;
    default: break;
  }
  return r;
}

namespace {

using detail::flag;
using detail::guard;
using detail::num;
using detail::text;

// Converting a NaN or an out-of-range double to int is undefined in C++, so such values become 0
// first; the 2e9 limit lies just under the largest 32-bit int. Fractions are cut off: 2.9 gives 2.
int integer(Table& t, std::string_view field) {
  const double v = num(t, field);
  return std::isfinite(v) && std::fabs(v) < 2e9 ? static_cast<int>(v) : 0;
}

// Copies the row the table stands on without moving it, so the caller must have placed it on a
// row. What m1 to m5 mean depends on sectionType.
AreaSection sectionOf(Table& t) {
  AreaSection s;
  s.sectionType = integer(t, "SectionType");
  s.m1 = num(t, "M1"), s.m2 = num(t, "M2"), s.m3 = num(t, "M3"), s.m4 = num(t, "M4"), s.m5 = num(t, "M5");
  s.isVaulted = flag(t, "IsVaulted");
  s.roofingSquares = num(t, "RoofingSquares");
  s.wallSQFT = num(t, "WallSQFT");
  return s;
}

// The formats a stored area picture may have to be printed.
bool printableFormat(const std::string& name) {
  // The comparison is exact and case-sensitive, so a lower-case name would be refused.
  for (const char* f : {"BMP", "GIF", "ICO", "JPG", "JPEG", "PCX", "PNG", "THB", "TIF", "WMF", "TIFF"})
    if (name == f) return true;
  return false;
}

// One row of Image.db, read once and closed again.
struct AreaPicture {
  // True once the row was located, even when it has no image data; bytes is then empty and the
  // picture is refused later.
  bool found = false;
  std::vector<std::uint8_t> bytes;
  std::string comment, description;
};

AreaPicture ReadAreaPicture(const std::string& database, int imageId) {
  AreaPicture p;
  detail::ClaimTable t(database, "Image.db");
  // A missing table and a missing row give the same result, a picture with found false, so neither
  // stops the report.
  if (!t.openIfExists()) return p;
  if (t->locate("UniqueTransaction", {qx::paradox::Scalar::ofNumber(imageId)})) {
    p.found = true;
    if (auto f = t->findField("ImageData")) p.bytes = f->asBytes();
    p.comment = qx::db::GetMemoText(*t, "Comment");
    p.description = text(*t, "description");
  }
  t.close();
  return p;
}

// Whether the picture has a format the header prints and decodes; the decoded image
// goes to image.  Damaged, forged or unknown pictures are not printable.
bool IsPrintableAreaPicture(const AreaPicture& p, std::optional<QImage>& image) {
  // Cleared first so that no earlier image survives a refusal. The callers ignore the return value
  // and test the optional, which holds an image exactly when this returns true.
  image.reset();
  if (!p.found || p.bytes.empty()) return false;
  qx::imaging::ImageDocument doc(p.bytes);
  if (!printableFormat(qx::imaging::FormatName(doc.format())) || doc.status() != qx::imaging::Status::Ok)
    return false;
  // Just the first page of a multi-page picture is decoded, and its own status is checked because
  // a document can open well and still fail to decode.
  qx::imaging::DecodedPage page = doc.decode(0);
  if (page.status != qx::imaging::Status::Ok || page.image.isNull()) return false;
  image = std::move(page.image);
  return true;
}

// A picture as the page keeps it, at most about 300 dots per inch of the box it is
// drawn into.
qx::report::Image reportImage(QImage image, double boxWidth, double boxHeight) {
  // The lower limit of 1 keeps a tiny box from asking for a zero-sized image. A box 2.4 wide
  // allows about 720 pixels across; smaller pictures are not enlarged.
  const int maxW = std::max(1, static_cast<int>(boxWidth * 300)), maxH = std::max(1, static_cast<int>(boxHeight * 300));
  if (image.width() > maxW || image.height() > maxH)
    image = image.scaled(maxW, maxH, Qt::KeepAspectRatio, Qt::SmoothTransformation);
  // The loop below reads each scan line as 32-bit pixels, which holds only after this conversion;
  // a palette or 24-bit image would be misread.
  image = image.convertToFormat(QImage::Format_RGB32);
  qx::report::Image out;
  out.width = image.width();
  out.height = image.height();
  out.pixels.reserve(static_cast<std::size_t>(out.width) * static_cast<std::size_t>(out.height));
  for (int y = 0; y < image.height(); ++y) {
    const auto* line = reinterpret_cast<const QRgb*>(image.constScanLine(y));
    // The top byte of an RGB32 pixel carries no colour, so it is replaced by full opacity.
    for (int x = 0; x < image.width(); ++x) out.pixels.push_back(0xFF000000u | (line[x] & 0x00FFFFFFu));
  }
  return out;
}

// Blank lines of a small font across the current tabs: the header's spacing.
void gapOf(Canvas& c, double points) {
  // The small font stays set until after newLine, so the step down is that of the gap and not of
  // the body text. At most four cells are filled, fewer if the layout has fewer.
  c.pushFont();
  c.setFont("Arial", points);
  const int cells = std::min(4, c.tabCount());
  for (int i = 0; i < cells; ++i) c.printTab("");
  c.newLine();
  c.popFont();
}
void headerGap(Canvas& c) { gapOf(c, 4); }
void headerHairGap(Canvas& c) { gapOf(c, 2); }

// A thin line along the top of every cell of the current tabs on the current line.
void rule(Canvas& c) {
  // Changes nothing but the pen, which it puts back, and does not move to another line. Callers
  // can therefore rule a line and then print a gap on it.
  const qx::report::Pen pen = c.pen();
  c.setPen(qx::report::Pen{});
  const double top = c.lineTop();
  for (int i = 0; i < c.tabCount(); ++i) c.line(c.tabLeft(i), top, c.tabRight(i), top);
  c.setPen(pen);
}

}  // namespace

// This and the next two methods describe the row RoofTable_ stands on, giving 0 or empty text when
// the table is absent, inactive or at its end. The estimate:: prefix is needed because the member
// hides the free function of the same name.
int TForm_EstimatePrint::SectionLineCount() {
  return RoofTable_ && RoofTable_->active() && !RoofTable_->eof() ? estimate::SectionLineCount(sectionOf(*RoofTable_))
                                                                  : 0;
}

void TForm_EstimatePrint::FormatSectionDims(int lineNo, std::string& result) {
  result.clear();
  if (RoofTable_ && RoofTable_->active() && !RoofTable_->eof())
    result = estimate::FormatSectionDims(sectionOf(*RoofTable_), lineNo);
}

void TForm_EstimatePrint::FormatRoofSection(std::string& amount, std::string& unitText, std::string& shapeText) {
  amount.clear(), unitText.clear(), shapeText.clear();
  if (!RoofTable_ || !RoofTable_->active() || RoofTable_->eof()) return;
  // The elevation flag counts only together with IsRoof, so a room row that carries it is still
  // treated as a room.
  const bool elevation = areaIsElevation_ && areas_ && flag(*areas_, "IsRoof");
  const RoofSectionText r = estimate::FormatRoofSection(sectionOf(*RoofTable_), elevation);
  amount = r.amount, unitText = r.unitText, shapeText = r.shapeText;
}

void TForm_EstimatePrint::printPassTitle(Canvas& report) {
  // FPageFresh makes the title appear once per page: printing clears it, and a further call does
  // nothing until the flag is set again. The normal pass has no title.
  if (run_ == Run::Normal || !FPageFresh) return;
  const std::string brk = qx::db::EstimateTable ? text(*qx::db::EstimateTable, "ClmBrkOut") : std::string();
  report.newLine();
  report.pushFont();
  report.setFont("Arial", 20);
  report.setBold(true);
  report.printCenter(run_ == Run::BreakOut ? "Estimate - " + brk + " Related Items"
                                           : "Estimate - Non-" + brk + " Related Items",
                     report.pageWidth() / 2);
  report.popFont();
  report.newLine();
  report.newLine();
  FPageFresh = false;
}

// Handles one row of areas_. A group row is stored and returns early; an area row goes through
// page break, section loading, a line budget and then either the full or the condensed header. The
// budget and the printing repeat the same conditions, so a change to one needs the same change to
// the other.
void TForm_EstimatePrint::MasterShell1RowPrint(Canvas& report, qx::report::ReportShell& shell) {
  // Switching the estimate body off suppresses areas in the normal pass alone; the two break-out
  // passes still print theirs.
  if (!options_.CBEst.checked && run_ == Run::Normal) {
    shell.valid = areaValid_ = false;
    return;
  }
  areaValid_ = true;
  printPassTitle(report);
  Table& area = *areas_;
  const bool reprint = shell.reprinting();
  // A reprint continues the same area on another page, so the stored values stay as they are and
  // areaMismatchShown_ is not cleared again for that area.
  if (!reprint) {
    areaId_ = integer(area, "UniqueTransaction");
    areaIsGroup_ = flag(area, "IsGroup");
    areaIsElevation_ = flag(area, "IsElevation");
    areaDescription_ = text(area, "Description");
    areaMismatchShown_ = false;
  }
  const int level = integer(area, "Level");

  if (areaIsGroup_) {
    // The level is checked before it becomes an array index; cast to size_t, a negative one would
    // turn into a huge number.
    if (!ValidGroupLevel(level)) return;
    const auto l = static_cast<std::size_t>(level);
    // Names are cut to 24 bytes. Deeper levels keep their old names when a new group starts, which
    // does no harm because an area reads just the levels above its own.
    FGroupNames[l] = areaDescription_.substr(0, std::min<std::size_t>(24, areaDescription_.size()));
    qx::report::MemoBuf& notes = FGroupNotes[l];
    notes.setText(qx::db::GetMemoText(area, "Notes"));
    // The print bounds are set along with the text because the later line count wraps the note
    // between them.
    notes.printStart = report.marginLeft() + 0.2;
    notes.printEnd = report.pageWidth() - (report.marginRight() + 0.05);
    return;
  }

  const bool isRoof = flag(area, "IsRoof");
  const bool isElevation = isRoof && flag(area, "IsElevation");
  const bool isRoom = !isRoof;
  const bool drawMe = isRoom && flag(area, "DrawMe");
  const double printable = report.printableWidth();
  const double w3 = printable / 3, w6 = w3 / 2;
  // The plan starts 5.0 right of the left margin and ends 0.1 before the right one: with a
  // printable width of 7.5 it is 2.4 wide.
  const double planLeft = report.marginLeft() + 5.0;
  const double planWidth = printable - 5.1;
  double planHeight = 1.5;

  // Page break before the area, and its page numbering.
  if (options_.CBBreak.checked && FBodyOnPage && !reprint && run_ == Run::Normal) report.newPage();
  FPagePrefix = integer(area, "PagePrefix");
  // Areas that share a page prefix go on counting; a changed prefix starts page, line and row
  // numbers at 1 again.
  if (options_.CBBreak.checked && FPagePrefix != FLastPagePrefix) FBodyPage = FLineNumber = FRowNumber = 1;
  FLastPagePrefix = FPagePrefix;

  report.restoreTabs(1);
  report.restoreFont(2);
  const qx::report::Color shadeColor = report.shadeColor();
  switch (run_) {
    case Run::BreakOut:
      EstPageKind = kEstPageBreakOut;
      report.setShadeColor(FBreakOutColor);
      break;
    case Run::NonBreakOut:
      EstPageKind = kEstPageNonBreakOut;
      report.setShadeColor(FNonBreakOutColor);
      break;
    case Run::Normal: EstPageKind = options_.formal() ? kEstPageFormal : kEstPageCondensed; break;
  }
  // Puts the shade colour back on each way out below, whether the continued title, the condensed
  // header or the full one, so the pass colour does not leak into what is printed next.
  struct ShadeBack {
    Canvas& c;
    qx::report::Color color;
    ~ShadeBack() { c.setShadeColor(color); }
  } shadeBack{report, shadeColor};

  // Enclosing group levels that exist.
  const int enclosing = std::clamp(level - 1, 0, kMaxGroupLevel);
  std::string title;
  for (int j = 1; j <= enclosing; ++j) title += FGroupNames[static_cast<std::size_t>(j)] + " : ";
  title += areaDescription_;
  // A continued area gets just its title line. Returning here also leaves the running area totals
  // alone, since they are reset at the end of a first printing.
  if (reprint) {
    report.printTab(title + " - continued...");
    report.newLine();
    return;
  }

  // The area's sections, in order.
  std::vector<AreaSection> sections;
  // Runs parallel to sections: the same index belongs to the same row.
  std::vector<std::pair<std::string, int>> sectionNames;  // description and level
  Table* roofs = RoofTable_ && RoofTable_->active() ? RoofTable_.get() : nullptr;
  if (roofs) {
    // The filter stays on after the loop and is replaced when the next area is loaded.
    roofs->setFilter("Area = " + qx::base::IntToStr(areaId_));
    roofs->setFiltered(true);
    for (roofs->first(); !roofs->eof(); roofs->next()) {
      sections.push_back(sectionOf(*roofs));
      sectionNames.emplace_back(text(*roofs, "Description"), integer(*roofs, "Level"));
    }
  }

  // Line budget of the full header.
  const double lh = report.lineHeight();
  int budget = 1;
  // The count depends on the font and on the memo's print bounds, so both have to be set before
  // this is called.
  auto noteLines = [&](qx::report::MemoBuf& m) { return m.text().empty() ? 0 : m.lineCount(report); };
  for (int j = 1; j <= enclosing; ++j) {
    budget += 1;
    const int n = noteLines(FGroupNotes[static_cast<std::size_t>(j)]);
    // The extra line pays for the small gaps around the note. One enclosing group with a
    // three-line note brings the budget from 1 to 1 + 1 + 3 + 1 = 6.
    if (options_.CBGnotes.checked && n > 0) budget += n + 1;
  }
  qx::report::MemoBuf areaNotes(qx::db::GetMemoText(area, "Notes"));
  areaNotes.printStart = report.marginLeft() + 0.2;
  areaNotes.printEnd = report.pageWidth() - (report.marginRight() + 0.05);
  // Rounds the plan's 1.5 height up to lines: at a line height of 0.16, 1.5 / 0.16 = 9.375 gives
  // 10.
  const int planLines = static_cast<int>(1.5 / lh) + 1;
  budget += 1;
  const int areaNoteLines = noteLines(areaNotes);
  if (options_.CBNotes.checked && areaNoteLines > 0) budget += areaNoteLines + 1;
  int rows = 0;
  if (options_.CBMain.checked) {
    int dimLines = 0;
    for (const AreaSection& s : sections) dimLines += estimate::SectionLineCount(s);
    if (!isRoom) {
      budget += static_cast<int>(sections.size()) + 1;
    } else {
      // The block is as tall as the longer of text and plan, and the plan is then fitted to it. At
      // 0.16 per line, 3 text lines give 10 rows and a plan 1.44 high; 14 text lines give 14 rows
      // and a plan 2.08 high.
      rows = drawMe ? std::max(dimLines, planLines) : dimLines;
      if (drawMe) planHeight = lh * (rows - 1);
      budget += rows + 1;
    }
  }
  const double roofingSquares = num(area, "RoofingSquares"), roofingWaste = num(area, "RoofingWaste");
  const double wallSQFT = num(area, "WallSQFT"), floorSQFT = num(area, "FloorSQFT");
  if (options_.CBUOMs.checked) {
    if (isRoof && !isElevation && roofingSquares > 0) budget += 2;
    if (isElevation && wallSQFT > 0) budget += 2;
    if (isRoom && floorSQFT > 0) budget += 3;
  }
  const int pic1 = integer(area, "Pic1"), pic2 = integer(area, "Pic2");
  const std::string database = area.databaseName();
  std::optional<QImage> image1, image2;
  AreaPicture picture1, picture2;
  // Pictures are decoded before the page decision because one that cannot be printed must not
  // reserve room for the strip.
  if (options_.CBAreaPics.checked) {
    if (pic1 > 0) picture1 = ReadAreaPicture(database, pic1), IsPrintableAreaPicture(picture1, image1);
    if (pic2 > 0) picture2 = ReadAreaPicture(database, pic2), IsPrintableAreaPicture(picture2, image2);
  }
  const bool pictures = image1 || image2;
  if (pictures) budget += static_cast<int>(1.7 / lh) + 1;

  const std::string brk = qx::db::EstimateTable ? text(*qx::db::EstimateTable, "ClmBrkOut") : std::string();
  std::string suffix;
  if (run_ == Run::BreakOut) suffix = " ( " + brk + " Related Items )";
  if (run_ == Run::NonBreakOut) suffix = " ( Non-" + brk + " Related Items )";

  // Fit on this page, or on a new one, or print the condensed header.
  if (report.linesLeft() < budget + 3 && FBodyOnPage) {
    report.newPage();
    printPassTitle(report);
  }
  // Asked again because the room has changed after a page break and a pass title may have used
  // part of it. A header that still does not fit is reduced to its names.
  if (report.linesLeft() < budget + 3) {
    qx::base::ui().showWarning("Header Larger Than Printable Area, Printing Condensed Header.\nArea: " + title);
    report.restoreTabs(12);
    rule(report);
    report.setBold(true);
    headerGap(report);
    report.printTab("Area Name:");
    report.printTab(title + suffix);
    report.newLine();
    headerGap(report);
    rule(report);
    report.setBold(false);
    FPageFresh = false;
    FAreaRCV = FAreaDEP = FAreaACV = 0;
    return;
  }

  // Names and notes.
  report.restoreTabs(12);
  rule(report);
  headerGap(report);
  for (int j = 1; j <= enclosing; ++j) {
    report.setBold(true);
    // Level 1 is the main grouping, so level 2 is labelled "Sub-group #1:".
    report.printTab(j == 1 ? "Main Grouping:" : "Sub-group #" + qx::base::IntToStr(j - 1) + ":");
    report.printTab(FGroupNames[static_cast<std::size_t>(j)]);
    report.newLine();
    report.setBold(false);
    qx::report::MemoBuf& notes = FGroupNotes[static_cast<std::size_t>(j)];
    if (options_.CBGnotes.checked && noteLines(notes) > 0) {
      headerGap(report);
      notes.reset();
      notes.printLines(report, -1);
      headerGap(report);
      // The same note heads the next area of the group again.
      notes.reset();
    }
  }
  report.setBold(true);
  report.printTab("Area Name:");
  report.printTab(areaDescription_ + suffix);
  report.setBold(false);
  report.newLine();
  if (options_.CBNotes.checked && areaNoteLines > 0) {
    headerGap(report);
    areaNotes.printLines(report, -1);
  }
  headerGap(report);
  rule(report);
  // The rule before this closes the name block and the one after it opens the next. The hair gap
  // sets them apart as a double line when sections or measures may follow; otherwise they fall
  // together.
  if (options_.CBMain.checked || options_.CBUOMs.checked) headerHairGap(report);
  report.restoreTabs(9);
  rule(report);

  // Sections beside the room plan.
  if (options_.CBMain.checked) {
    // Taken before the gap so that the plan starts level with the top of the section block, not
    // with its first text line.
    const double planTop = report.lineTop();
    headerGap(report);
    for (std::size_t i = 0; i < sections.size(); ++i) {
      const AreaSection& s = sections[i];
      const auto& [description, sectionLevel] = sectionNames[i];
      if (!isRoom) {
        report.restoreTabs(9);
        const RoofSectionText r = estimate::FormatRoofSection(s, isElevation);
        const double amount = isElevation ? s.wallSQFT : s.roofingSquares;
        // A negative amount is labelled as a deduction, such as -2.5 squares. NaN fails the >=
        // test, so non-finite amounts are singled out to keep the plain label.
        report.printTab(amount >= 0 || !std::isfinite(amount) ? description + ":" : description + " (DEDUCT):");
        report.printTab(r.amount);
        report.printTab(r.unitText);
        report.printTab(r.shapeText);
        report.newLine();
        continue;
      }
      const int lines = estimate::SectionLineCount(s);
      if (lines == 0) continue;
      // Three blanks per level below the first: level 3 is indented by 6. The clamp matters
      // because a negative count would become an enormous string length.
      const std::string indent(static_cast<std::size_t>(3 * std::clamp(sectionLevel - 1, 0, kMaxGroupLevel)), ' ');
      report.restoreTabs(8);
      for (int line = 1; line <= lines; ++line) {
        std::string name;
        // Type 100 carries the area's own name without indent, other types their description. A
        // second line keeps an empty name cell.
        if (line == 1) name = (s.sectionType == 100 ? areaDescription_ : indent + description) + kDotLeader;
        report.printTab(name);
        report.printTab(estimate::FormatSectionDims(s, line));
        report.newLine();
        --rows;
      }
    }
    if (drawMe) {
      // Fills up the rows the text did not use, so that what follows starts below the plan: 3 text
      // lines out of 10 rows leave 7 blank ones.
      for (; rows > 0; --rows) {
        report.printTab("");
        report.printTab("");
        report.newLine();
      }
      report.restoreTabs(9);
      // The plan in device pixels of the report, drawn at the box's place.
      report.pushPos();
      int left = report.xToDevice(0), top = report.yToDevice(0);
      int right = report.xToDevice(planWidth), bottom = report.yToDevice(planHeight);
      // A negative device origin is moved to 0 while the size is kept: left -20 and right 700
      // become 0 and 720. The far edge must be corrected first, while the near one still holds its
      // old value.
      if (left < 0) right -= left, left = 0;
      if (top < 0) bottom -= top, top = 0;
      {
        ReportPlanCanvas canvas(report, report.dpiX(), report.dpiY(), planLeft, planTop);
        DrawRoomPlan(database, areaId_, -1, canvas, left, top, right - left + 1, bottom - top + 1,
                     static_cast<int>(report.dpiX()), static_cast<int>(report.dpiY()), 1, false, true, false);
      }
      report.popPos();
    }
    report.restoreTabs(9);
    headerGap(report);
    rule(report);
  }

  // Measures.
  if (options_.CBUOMs.checked) {
    report.restoreTabs(9);
    if (isRoof && !isElevation && roofingSquares > 0) {
      headerGap(report);
      report.printTab("Total Squares:");
      // Waste is a percentage added on top: 20 squares with 10 percent give (0.1 + 1) * 20 =
      // 22.00, and the text beside it shows both inputs.
      report.printTab(FormatFixed(10, 2, qx::db::RoundToDecimals(2, (roofingWaste / 100 + 1) * roofingSquares)));
      report.printTab(" SQ  ");
      report.printTab("(" + FormatFixed(1, 2, roofingSquares) + " with " + FormatFixed(1, 2, roofingWaste) +
                      "% waste)");
      report.newLine();
      headerGap(report);
      rule(report);
    }
    if (isElevation && wallSQFT > 0) {
      headerGap(report);
      report.printTab("Total Wall SQFT:");
      report.printTab(FormatFixed(10, 2, wallSQFT));
      report.printTab(" SF");
      report.printTab("");
      report.newLine();
      headerGap(report);
      rule(report);
    }
    if (isRoom && floorSQFT > 0) {
      headerGap(report);
      // The nine-cell layout serves just the two text rows; layout 9 comes back before the closing
      // gap and rule so that they match the other blocks.
      report.restoreTabs(7);
      auto n = [](double v) { return FormatFixed(1, 2, v); };
      report.printTab("Lower Perimeter:");
      report.printTab(n(num(area, "LowerPerimeter")));
      report.printTab("LF");
      report.printTab("Floor SF:");
      report.printTab(n(floorSQFT));
      report.printTab("SF");
      report.printTab("Wall SF:");
      report.printTab(n(wallSQFT));
      report.printTab("SF");
      report.newLine();
      report.printTab("Upper Perimeter:");
      report.printTab(n(num(area, "UpperPerimeter")));
      report.printTab("LF");
      report.printTab("Floor SY:");
      // Nine square feet make a square yard, so a floor of 180 SF shows 20.00 SY.
      report.printTab(n(floorSQFT / 9));
      report.printTab("SY");
      report.printTab("Ceiling SF:");
      report.printTab(n(num(area, "CeilingSQFT")));
      report.printTab("SF");
      report.newLine();
      report.restoreTabs(9);
      headerGap(report);
      rule(report);
    }
  }

  // The picture strip: picture 1, its comment, picture 2, its comment.
  if (pictures) {
    report.setYPos(report.yPos() - lh / 2);
    const double y0 = report.yPos();
    const qx::report::Brush brush = report.brush();
    // With a clear brush the rectangle is a bare frame; the saved brush returns right after it.
    report.setBrushStyle(qx::report::BrushStyle::Clear);
    report.rectangle(report.marginLeft(), y0, report.pageWidth() - report.marginRight(), y0 + 1.7);
    report.setBrush(brush);
    // Draws one half of the strip, a picture a third of the printable width wide and a comment a
    // sixth wide. The second call shifts by half the width, so picture 2 keeps its place when
    // picture 1 is missing.
    auto PrintAreaPicture = [&](const std::optional<QImage>& image, const AreaPicture& p, double shift) {
      if (!image) return;
      const double x1 = report.marginLeft() + 0.05 + shift, y1 = y0 + 0.2;
      const double x2 = report.marginLeft() + w3 - 0.05 + shift, y2 = y0 + 1.65;
      report.pushPos();
      report.stretchDraw(x1, y1, x2, y2, report.addImage(reportImage(*image, x2 - x1, y2 - y1)));
      // The comment beside the picture, in small type, as many lines as the strip holds.
      report.pushTabs();
      report.pushFont();
      report.clearTabs();
      report.setTab(x2 + 0.05, qx::report::Justify::Left, w6 - 0.03, 0.01);
      report.newLine();
      report.newLine();
      report.setFont("Arial", 7);
      std::string comment = p.comment;
      // Line breaks are removed without a blank in their place and the memo wraps the text to the
      // narrow column: "a", break, "b" becomes "ab".
      std::erase_if(comment, [](char ch) { return ch == '\n' || ch == '\v' || ch == '\f' || ch == '\r'; });
      if (!comment.empty()) {
        qx::report::MemoBuf memo(comment);
        memo.printStart = x2 + 0.05 + 0.01;
        memo.printEnd = x2 + 0.05 + w6 - 0.03 - 0.01;
        // A long comment must not start a new page in the middle of the strip; the line limit
        // below cuts it instead.
        memo.pageBreaks = false;
        // Uses the line height of the 7 point font just set, not lh. At 0.12 per line, 1.45 / 0.12
        // gives 12 lines.
        memo.printLines(report, std::max(0, static_cast<int>((1.7 - 0.25) / report.lineHeight())));
      }
      report.popFont();
      report.popTabs();
      report.popPos();
      report.pushFont();
      report.setBold(true);
      report.printXY(report.marginLeft() + 0.05 + shift, y0 + 0.125, p.description);
      report.popFont();
    };
    PrintAreaPicture(image1, picture1, 0);
    PrintAreaPicture(image2, picture2, w3 + w6);
    // Moves to the strip's fixed bottom edge, whatever the pictures and comments used.
    report.gotoXY(report.marginLeft(), y0 + 1.7);
    report.newLine();
  }

  FPageFresh = false;
  FAreaRCV = FAreaDEP = FAreaACV = 0;
}

}  // namespace qx::reports::estimate
