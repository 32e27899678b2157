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
#include "qx/report/canvas.h"
#include "qx/report/memo.h"
#include "qx/reports/estimate/estimateprint.h"
#include "qx/reports/estimate/roomplan.h"
#include "fields.h"
#include "pieces.h"

namespace qx::reports::estimate {

using qx::db::FormatFixed;
using qx::db::kGeneralDbError;
using qx::paradox::Table;
using qx::report::Canvas;


namespace {

using detail::flag;
using detail::num;
using detail::text;

// Cuts a numeric field down to an int. NaN, infinity and magnitudes from 2e9 up become 0 because
// converting them would be undefined in C++; -3.7 becomes -3.
int integer(Table& t, std::string_view field) {
  const double v = num(t, field);
  return std::isfinite(v) && std::fabs(v) < 2e9 ? static_cast<int>(v) : 0;
}

// Takes a snapshot of the current row, so the sections can be counted and printed later without
// the table.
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
  // Matches whole upper-case names, so the spelling has to be exactly what FormatName gives.
  for (const char* f : {"BMP", "GIF", "ICO", "JPG", "JPEG", "PCX", "PNG", "THB", "TIF", "WMF", "TIFF"})
    if (name == f) return true;
  return false;
}

// One row of Image.db, read once and closed again.
struct AreaPicture {
  // Tells a located row from a missing one; a located row may still have empty bytes.
  bool found = false;
  std::vector<std::uint8_t> bytes;
  std::string comment, description;
};

AreaPicture ReadAreaPicture(const std::string& database, int imageId) {
  AreaPicture p;
  detail::ClaimTable t(database, "Image.db");
  // An absent image table is treated like an absent picture: the empty result comes back and the
  // header goes on without it.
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
  // The optional is the real answer for budget() and Print(), which look at it and not at the
  // returned bool. Emptying it first makes any refusal below leave it empty.
  image.reset();
  if (!p.found || p.bytes.empty()) return false;
  qx::imaging::ImageDocument doc(p.bytes);
  // The format must be on the list and the document must have opened without error before any
  // decoding is tried.
  if (!printableFormat(qx::imaging::FormatName(doc.format())) || doc.status() != qx::imaging::Status::Ok)
    return false;
  qx::imaging::DecodedPage page = doc.decode(0);
  if (page.status != qx::imaging::Status::Ok || page.image.isNull()) return false;
  image = std::move(page.image);
  return true;
}

// A picture as the page keeps it, at most about 300 dots per inch of the box it is
// drawn into.
qx::report::Image reportImage(QImage image, double boxWidth, double boxHeight) {
  // Limits are worked out from the box in inches: 1.45 high allows about 435 pixels. Larger
  // pictures shrink with their proportions kept, smaller ones pass unchanged.
  const int maxW = std::max(1, static_cast<int>(boxWidth * 300)), maxH = std::max(1, static_cast<int>(boxHeight * 300));
  if (image.width() > maxW || image.height() > maxH)
    image = image.scaled(maxW, maxH, Qt::KeepAspectRatio, Qt::SmoothTransformation);
  // Fixes the pixel layout at 32 bits, which the QRgb cast in the loop relies on.
  image = image.convertToFormat(QImage::Format_RGB32);
  qx::report::Image out;
  out.width = image.width();
  out.height = image.height();
  out.pixels.reserve(static_cast<std::size_t>(out.width) * static_cast<std::size_t>(out.height));
  for (int y = 0; y < image.height(); ++y) {
    const auto* line = reinterpret_cast<const QRgb*>(image.constScanLine(y));
    // Forces each pixel opaque, as the unused byte of RGB32 must not be taken for transparency.
    for (int x = 0; x < image.width(); ++x) out.pixels.push_back(0xFF000000u | (line[x] & 0x00FFFFFFu));
  }
  return out;
}

// Blank lines of a small font across the current tabs: the header's spacing.
void gapOf(Canvas& c, double points) {
  // Font changes are enclosed in push and pop, with newLine inside the pair, so the small font
  // sets the height of the step and the caller's font is untouched.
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
  // The caller's pen is kept and put back, since the lines are drawn with a default one. There is
  // no line advance, so a gap or text can follow on the same line.
  const qx::report::Pen pen = c.pen();
  c.setPen(qx::report::Pen{});
  const double top = c.lineTop();
  for (int i = 0; i < c.tabCount(); ++i) c.line(c.tabLeft(i), top, c.tabRight(i), top);
  c.setPen(pen);
}

}  // namespace

// Answers for the row ctx_.RoofTable_ stands on; with no active table or at its end the result is
// 0. Qualifying the call with estimate:: reaches the free function instead of this member.
int TForm_EstimatePrint::SectionLineCount() {
  return ctx_.RoofTable_ && ctx_.RoofTable_->active() && !ctx_.RoofTable_->eof() ? estimate::SectionLineCount(sectionOf(*ctx_.RoofTable_))
                                                                  : 0;
}

void TForm_EstimatePrint::FormatSectionDims(int lineNo, std::string& result) {
  result.clear();
  if (ctx_.RoofTable_ && ctx_.RoofTable_->active() && !ctx_.RoofTable_->eof())
    result = estimate::FormatSectionDims(sectionOf(*ctx_.RoofTable_), lineNo);
}

void TForm_EstimatePrint::FormatRoofSection(std::string& amount, std::string& unitText, std::string& shapeText) {
  amount.clear(), unitText.clear(), shapeText.clear();
  if (!ctx_.RoofTable_ || !ctx_.RoofTable_->active() || ctx_.RoofTable_->eof()) return;
  // Needs both the remembered elevation flag and IsRoof on the area row, the same rule Print()
  // uses for isElevation_.
  const bool elevation = ctx_.areaIsElevation_ && ctx_.areas_ && flag(*ctx_.areas_, "IsRoof");
  const RoofSectionText r = estimate::FormatRoofSection(sectionOf(*ctx_.RoofTable_), elevation);
  amount = r.amount, unitText = r.unitText, shapeText = r.shapeText;
}

// Keeps references, so the context and the canvas must outlive the object.
AreaHeader::AreaHeader(EstimatePrintContext& ctx, Canvas& report) : ctx_(ctx), report_(report) {}

void TForm_EstimatePrint::MasterShell1RowPrint(Canvas& report, qx::report::ReportShell& shell) {
  // A new AreaHeader serves each call, so pictures, notes and counts start empty. Whatever has to
  // last from row to row, such as group names, page numbers and totals, lives in ctx_.
  AreaHeader(ctx_, report).Print(shell);
}

void AreaHeader::PassTitle(EstimatePrintContext& ctx, Canvas& report) {
  using Run = EstimatePrintContext::Run;
  // Prints at most once for a fresh page, because the flag is cleared below. Print() calls this on
  // entry and again after a page break, and the second call has an effect only if the flag was set
  // anew.
  if (ctx.run_ == Run::Normal || !ctx.FPageFresh) return;
  const std::string brk = ctx.run.estimate ? text(*ctx.run.estimate, "ClmBrkOut") : std::string();
  report.newLine();
  report.pushFont();
  report.setFont("Arial", 20);
  report.setBold(true);
  report.printCenter(ctx.run_ == Run::BreakOut ? "Estimate - " + brk + " Related Items"
                                               : "Estimate - Non-" + brk + " Related Items",
                     report.pageWidth() / 2);
  report.popFont();
  report.newLine();
  report.newLine();
  ctx.FPageFresh = false;
}

// Order matters here: loadSections() supplies what budget() counts, and budget() fills the line
// height, rows, notes, measures and images that the printing steps use. Group rows, continued
// areas and oversized headers leave early.
void AreaHeader::Print(qx::report::ReportShell& shell) {
  using Run = EstimatePrintContext::Run;
  Canvas& report = report_;
  // With the estimate body switched off, the normal pass marks the row invalid and prints nothing;
  // break-out passes are not affected.
  if (!ctx_.options_.CBEst.checked && ctx_.run_ == Run::Normal) {
    shell.valid = ctx_.areaValid_ = false;
    return;
  }
  ctx_.areaValid_ = true;
  PassTitle(ctx_, report);
  // Set before rememberGroup() and beginArea(), which read the row through it. It is used without
  // a null check, so ctx_.areas_ must be in place by now.
  area_ = ctx_.areas_;
  Table& area = *area_;
  const bool reprint = shell.reprinting();
  // Values are taken from the row at its first printing and kept for continuation pages, along
  // with the record of whether a mismatch was already shown.
  if (!reprint) {
    ctx_.areaId_ = integer(area, "UniqueTransaction");
    ctx_.areaIsGroup_ = flag(area, "IsGroup");
    ctx_.areaIsElevation_ = flag(area, "IsElevation");
    ctx_.areaDescription_ = text(area, "Description");
    ctx_.areaMismatchShown_ = false;
  }
  const int level = integer(area, "Level");
  if (ctx_.areaIsGroup_) {
    rememberGroup(level);
    return;
  }

  isRoof_ = flag(area, "IsRoof");
  // Roof, elevation and room are settled once here: an elevation is also a roof, and a room is any
  // area that is not a roof.
  isElevation_ = isRoof_ && flag(area, "IsElevation");
  isRoom_ = !isRoof_;
  drawMe_ = isRoom_ && flag(area, "DrawMe");

  // The pass's shading holds until the area's header is printed.
  const qx::report::Color shadeColor = beginArea(reprint);
  // Restores the colour beginArea() returned, on the early returns as well as at the end.
  struct ShadeBack {
    Canvas& c;
    qx::report::Color color;
    ~ShadeBack() { c.setShadeColor(color); }
  } shadeBack{report, shadeColor};

  // Enclosing group levels that exist.
  const int enclosing = std::clamp(level - 1, 0, kMaxGroupLevel);
  std::string title;
  for (int j = 1; j <= enclosing; ++j) title += ctx_.FGroupNames[static_cast<std::size_t>(j)] + " : ";
  title += ctx_.areaDescription_;
  // The continued title is enough on a later page. The area totals are not cleared on this path
  // and go on adding up.
  if (reprint) {
    report.printTab(title + " - continued...");
    report.newLine();
    return;
  }

  loadSections();
  const int lines = budget(enclosing);

  // Fit on this page, or on a new one, or print the condensed header.
  if (report.linesLeft() < lines + 3 && ctx_.FBodyOnPage) {
    report.newPage();
    PassTitle(ctx_, report);
  }
  // Checked anew because a page break changes the room and a pass title can take some of it.
  if (report.linesLeft() < lines + 3) {
    condensed(title);
    return;
  }
  namesAndNotes(enclosing);
  // The conditions on these calls are the ones budget() reserved lines for; changing one without
  // the other would let the header run past its reserved room.
  if (ctx_.options_.CBMain.checked) sectionsAndPlan();
  if (ctx_.options_.CBUOMs.checked) measures();
  if (image1_ || image2_) pictures();

  ctx_.FPageFresh = false;
  // Starts the area's three running totals at zero for the items that follow; condensed() does the
  // same on its own path.
  ctx_.FAreaRCV = ctx_.FAreaDEP = ctx_.FAreaACV = 0;
}

// A group row only remembers its name and notes for the areas that follow.
void AreaHeader::rememberGroup(int level) {
  // Rejects a level outside the valid range before it is used as an index, leaving the stored
  // groups as they were.
  if (!TForm_EstimatePrint::ValidGroupLevel(level)) return;
  const auto l = static_cast<std::size_t>(level);
  // Keeps at most 24 bytes of the name. Levels deeper than this one are not cleared, but an area
  // reads names just from the levels above its own.
  ctx_.FGroupNames[l] = ctx_.areaDescription_.substr(0, std::min<std::size_t>(24, ctx_.areaDescription_.size()));
  qx::report::MemoBuf& notes = ctx_.FGroupNotes[l];
  notes.setText(qx::db::GetMemoText(*area_, "Notes"));
  // Set now because noteLines() and the later printing wrap the text between these two bounds.
  notes.printStart = report_.marginLeft() + 0.2;
  notes.printEnd = report_.pageWidth() - (report_.marginRight() + 0.05);
}

// Page break before the area, its page numbering, its layout, its page kind and its
// shading; gives the shading it found.
qx::report::Color AreaHeader::beginArea(bool reprint) {
  using Run = EstimatePrintContext::Run;
  Canvas& report = report_;
  const auto& o = ctx_.options_;
  // Breaks once per area in the normal pass. A page without body text is used as it is, and a
  // continued area is skipped as it would break again.
  if (o.CBBreak.checked && ctx_.FBodyOnPage && !reprint && ctx_.run_ == Run::Normal) report.newPage();
  ctx_.FPagePrefix = integer(*area_, "PagePrefix");
  // Numbering restarts when the prefix differs from the previous area's. The previous prefix is
  // updated even with the option off, so the comparison stays with the last area.
  if (o.CBBreak.checked && ctx_.FPagePrefix != ctx_.FLastPagePrefix)
    ctx_.FBodyPage = ctx_.FLineNumber = ctx_.FRowNumber = 1;
  ctx_.FLastPagePrefix = ctx_.FPagePrefix;

  report.restoreTabs(1);
  report.restoreFont(2);
  // Read before the switch changes it, as the caller needs the old colour to restore. The normal
  // pass keeps the colour it finds.
  const qx::report::Color shadeColor = report.shadeColor();
  switch (ctx_.run_) {
    case Run::BreakOut:
      ctx_.pageKind = kEstPageBreakOut;
      report.setShadeColor(ctx_.FBreakOutColor);
      break;
    case Run::NonBreakOut:
      ctx_.pageKind = kEstPageNonBreakOut;
      report.setShadeColor(ctx_.FNonBreakOutColor);
      break;
    case Run::Normal: ctx_.pageKind = o.formal() ? kEstPageFormal : kEstPageCondensed; break;
  }
  return shadeColor;
}

// The area's sections, in order.
void AreaHeader::loadSections() {
  // The two lists are filled in step, so one index serves both. Without an active roof table they
  // stay empty and the area prints no section rows.
  sections_.clear();
  sectionNames_.clear();
  Table* roofs = ctx_.RoofTable_ && ctx_.RoofTable_->active() ? ctx_.RoofTable_.get() : nullptr;
  if (!roofs) return;
  // Restricts the table to this area. The filter is not lifted afterwards; loading the next area
  // replaces it.
  roofs->setFilter("Area = " + qx::base::IntToStr(ctx_.areaId_));
  roofs->setFiltered(true);
  for (roofs->first(); !roofs->eof(); roofs->next()) {
    sections_.push_back(sectionOf(*roofs));
    sectionNames_.emplace_back(text(*roofs, "Description"), integer(*roofs, "Level"));
  }
}

// Empty notes are 0 lines without asking the canvas. Otherwise the result depends on the current
// font and the memo's bounds, so set those first.
int AreaHeader::noteLines(qx::report::MemoBuf& m) { return m.text().empty() ? 0 : m.lineCount(report_); }

// Line budget of the full header; reads the area's notes, measures and pictures.
int AreaHeader::budget(int enclosing) {
  Canvas& report = report_;
  Table& area = *area_;
  const auto& o = ctx_.options_;
  // Stored for pictures() too, so the strip is placed with the same line height it was budgeted
  // with.
  lh_ = report.lineHeight();
  int budget = 1;
  for (int j = 1; j <= enclosing; ++j) {
    budget += 1;
    const int n = noteLines(ctx_.FGroupNotes[static_cast<std::size_t>(j)]);
    // A note costs its wrapped lines plus one for the gaps. Two enclosing groups, one with a
    // 4-line note, bring the budget from 1 to 1 + 2 + 5 = 8.
    if (o.CBGnotes.checked && n > 0) budget += n + 1;
  }
  areaNotes_.setText(qx::db::GetMemoText(area, "Notes"));
  areaNotes_.printStart = report.marginLeft() + 0.2;
  areaNotes_.printEnd = report.pageWidth() - (report.marginRight() + 0.05);
  // At least enough whole lines for a plan 1.5 high: at 0.2 per line, 7.5 is cut to 7 and the
  // added line makes 8.
  const int planLines = static_cast<int>(1.5 / lh_) + 1;
  budget += 1;
  areaNoteLines_ = noteLines(areaNotes_);
  if (o.CBNotes.checked && areaNoteLines_ > 0) budget += areaNoteLines_ + 1;
  rows_ = 0;
  planHeight_ = 1.5;
  if (o.CBMain.checked) {
    int dimLines = 0;
    for (const AreaSection& s : sections_) dimLines += estimate::SectionLineCount(s);
    if (!isRoom_) {
      budget += static_cast<int>(sections_.size()) + 1;
    } else {
      // Text and plan stand side by side, so the taller one decides. With 8 plan lines at 0.2 and
      // 5 text lines, rows_ is 8 and the plan 0.2 * 7 = 1.4 high; the spare row leaves room below
      // it.
      rows_ = drawMe_ ? std::max(dimLines, planLines) : dimLines;
      if (drawMe_) planHeight_ = lh_ * (rows_ - 1);
      budget += rows_ + 1;
    }
  }
  roofingSquares_ = num(area, "RoofingSquares"), roofingWaste_ = num(area, "RoofingWaste");
  wallSQFT_ = num(area, "WallSQFT"), floorSQFT_ = num(area, "FloorSQFT");
  if (o.CBUOMs.checked) {
    // These tests match the ones in measures(): a block reserves lines exactly when it will be
    // printed.
    if (isRoof_ && !isElevation_ && roofingSquares_ > 0) budget += 2;
    if (isElevation_ && wallSQFT_ > 0) budget += 2;
    if (isRoom_ && floorSQFT_ > 0) budget += 3;
  }
  const int pic1 = integer(area, "Pic1"), pic2 = integer(area, "Pic2");
  const std::string database = area.databaseName();
  if (o.CBAreaPics.checked) {
    auto take = [&](int id, std::optional<QImage>& image, std::string& comment, std::string& description) {
      const AreaPicture picture = ReadAreaPicture(database, id);
      // Leaves image empty for an unusable picture. Its comment and description are stored all the
      // same but not printed, since pictures() skips an empty image.
      IsPrintableAreaPicture(picture, image);
      comment = picture.comment;
      description = picture.description;
    };
    if (pic1 > 0) take(pic1, image1_, comment1_, description1_);
    if (pic2 > 0) take(pic2, image2_, comment2_, description2_);
  }
  // One usable picture is enough to reserve the whole strip: 1.7 / 0.2 = 8.5 is cut to 8 and
  // becomes 9 lines.
  if (image1_ || image2_) budget += static_cast<int>(1.7 / lh_) + 1;
  return budget;
}

std::string AreaHeader::suffix() const {
  using Run = EstimatePrintContext::Run;
  const std::string brk = ctx_.run.estimate ? text(*ctx_.run.estimate, "ClmBrkOut") : std::string();
  if (ctx_.run_ == Run::BreakOut) return " ( " + brk + " Related Items )";
  if (ctx_.run_ == Run::NonBreakOut) return " ( Non-" + brk + " Related Items )";
  return {};
}

// The fallback when the header does not fit on a page. The title already holds the enclosing group
// names on one line; notes, sections, measures and pictures are left out and the user is warned.
void AreaHeader::condensed(const std::string& title) {
  Canvas& report = report_;
  qx::base::ui().showWarning("Header Larger Than Printable Area, Printing Condensed Header.\nArea: " + title);
  report.restoreTabs(12);
  rule(report);
  report.setBold(true);
  headerGap(report);
  report.printTab("Area Name:");
  report.printTab(title + suffix());
  report.newLine();
  headerGap(report);
  rule(report);
  report.setBold(false);
  ctx_.FPageFresh = false;
  ctx_.FAreaRCV = ctx_.FAreaDEP = ctx_.FAreaACV = 0;
}

void AreaHeader::namesAndNotes(int enclosing) {
  Canvas& report = report_;
  const auto& o = ctx_.options_;
  report.restoreTabs(12);
  rule(report);
  headerGap(report);
  for (int j = 1; j <= enclosing; ++j) {
    report.setBold(true);
    // Sub-groups are numbered from the second level on, so level 3 reads "Sub-group #2:".
    report.printTab(j == 1 ? "Main Grouping:" : "Sub-group #" + qx::base::IntToStr(j - 1) + ":");
    report.printTab(ctx_.FGroupNames[static_cast<std::size_t>(j)]);
    report.newLine();
    report.setBold(false);
    qx::report::MemoBuf& notes = ctx_.FGroupNotes[static_cast<std::size_t>(j)];
    if (o.CBGnotes.checked && noteLines(notes) > 0) {
      headerGap(report);
      // Rewinds the note so that printing starts at its first line.
      notes.reset();
      notes.printLines(report, -1);
      headerGap(report);
      // The same note heads the next area of the group again.
      notes.reset();
    }
  }
  report.setBold(true);
  report.printTab("Area Name:");
  report.printTab(ctx_.areaDescription_ + suffix());
  report.setBold(false);
  report.newLine();
  if (o.CBNotes.checked && areaNoteLines_ > 0) {
    headerGap(report);
    areaNotes_.printLines(report, -1);
  }
  headerGap(report);
  rule(report);
  // Puts a small step between the closing rule above and the opening rule below; without sections
  // or measures both rules lie on the same line.
  if (o.CBMain.checked || o.CBUOMs.checked) headerHairGap(report);
  report.restoreTabs(9);
  rule(report);
}

// Sections beside the room plan.
void AreaHeader::sectionsAndPlan() {
  Canvas& report = report_;
  const double printable = report.printableWidth();
  const double planLeft = report.marginLeft() + 5.0;
  const double planWidth = printable - 5.1;
  const std::string database = area_->databaseName();
  // Noted before anything is printed, since by the time the plan is drawn the cursor is below the
  // text.
  const double planTop = report.lineTop();
  headerGap(report);
  for (std::size_t i = 0; i < sections_.size(); ++i) {
    const AreaSection& s = sections_[i];
    const auto& [description, sectionLevel] = sectionNames_[i];
    if (!isRoom_) {
      report.restoreTabs(9);
      const RoofSectionText r = estimate::FormatRoofSection(s, isElevation_);
      const double amount = isElevation_ ? s.wallSQFT : s.roofingSquares;
      // Negative sections reduce the total and say so in their label. The isfinite test keeps a
      // NaN amount, which also fails >= 0, from being shown as a deduction.
      report.printTab(amount >= 0 || !std::isfinite(amount) ? description + ":" : description + " (DEDUCT):");
      report.printTab(r.amount);
      report.printTab(r.unitText);
      report.printTab(r.shapeText);
      report.newLine();
      continue;
    }
    const int lines = estimate::SectionLineCount(s);
    // A section without lines is left out with its name too, which agrees with the 0 it added to
    // the budget.
    if (lines == 0) continue;
    // Level 2 gives 3 blanks and level 1 none. Level 0 is clamped to none, as a negative length
    // would wrap to a huge one.
    const std::string indent(static_cast<std::size_t>(3 * std::clamp(sectionLevel - 1, 0, kMaxGroupLevel)), ' ');
    report.restoreTabs(8);
    for (int line = 1; line <= lines; ++line) {
      std::string name;
      if (line == 1) name = (s.sectionType == 100 ? ctx_.areaDescription_ : indent + description) + kDotLeader;
      report.printTab(name);
      report.printTab(estimate::FormatSectionDims(s, line));
      report.newLine();
      --rows_;
    }
  }
  if (drawMe_) {
    // Pads to the plan's height. If the text is the taller side, rows_ is already 0 and nothing is
    // added.
    for (; rows_ > 0; --rows_) {
      report.printTab("");
      report.printTab("");
      report.newLine();
    }
    report.restoreTabs(9);
    // The plan in device pixels of the report, drawn at the box's place.
    report.pushPos();
    // Offsets are measured from the box's own corner, because the canvas receives planLeft and
    // planTop separately.
    int left = report.xToDevice(0), top = report.yToDevice(0);
    int right = report.xToDevice(planWidth), bottom = report.yToDevice(planHeight_);
    if (left < 0) right -= left, left = 0;
    if (top < 0) bottom -= top, top = 0;
    {
      // The inner block ends the canvas's life before popPos() brings back the text position.
      ReportPlanCanvas canvas(report, report.dpiX(), report.dpiY(), planLeft, planTop);
      DrawRoomPlan(database, ctx_.areaId_, -1, canvas, left, top, right - left + 1, bottom - top + 1,
                   static_cast<int>(report.dpiX()), static_cast<int>(report.dpiY()), 1, false, true, false);
    }
    report.popPos();
  }
  report.restoreTabs(9);
  headerGap(report);
  rule(report);
}

void AreaHeader::measures() {
  Canvas& report = report_;
  Table& area = *area_;
  report.restoreTabs(9);
  if (isRoof_ && !isElevation_ && roofingSquares_ > 0) {
    headerGap(report);
    report.printTab("Total Squares:");
    // The waste percentage enlarges the area: 30 squares with 15 percent come to 1.15 * 30 =
    // 34.50.
    report.printTab(FormatFixed(10, 2, qx::db::RoundToDecimals(2, (roofingWaste_ / 100 + 1) * roofingSquares_)));
    report.printTab(" SQ  ");
    report.printTab("(" + FormatFixed(1, 2, roofingSquares_) + " with " + FormatFixed(1, 2, roofingWaste_) +
                    "% waste)");
    report.newLine();
    headerGap(report);
    rule(report);
  }
  if (isElevation_ && wallSQFT_ > 0) {
    headerGap(report);
    report.printTab("Total Wall SQFT:");
    report.printTab(FormatFixed(10, 2, wallSQFT_));
    report.printTab(" SF");
    report.printTab("");
    report.newLine();
    headerGap(report);
    rule(report);
  }
  // A room without floor area prints no measures at all, not even its walls or perimeters.
  if (isRoom_ && floorSQFT_ > 0) {
    headerGap(report);
    report.restoreTabs(7);
    auto n = [](double v) { return FormatFixed(1, 2, v); };
    report.printTab("Lower Perimeter:");
    report.printTab(n(num(area, "LowerPerimeter")));
    report.printTab("LF");
    report.printTab("Floor SF:");
    report.printTab(n(floorSQFT_));
    report.printTab("SF");
    report.printTab("Wall SF:");
    report.printTab(n(wallSQFT_));
    report.printTab("SF");
    report.newLine();
    report.printTab("Upper Perimeter:");
    report.printTab(n(num(area, "UpperPerimeter")));
    report.printTab("LF");
    report.printTab("Floor SY:");
    // Square yards are derived from the floor area and not read from the table: 135 SF gives 15.00
    // SY.
    report.printTab(n(floorSQFT_ / 9));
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
void AreaHeader::pictures() {
  Canvas& report = report_;
  const double w3 = report.printableWidth() / 3, w6 = w3 / 2;
  // Moves up half a line so that the frame sits closer to the block above; all positions in the
  // strip are then measured from y0.
  report.setYPos(report.yPos() - lh_ / 2);
  const double y0 = report.yPos();
  const qx::report::Brush brush = report.brush();
  report.setBrushStyle(qx::report::BrushStyle::Clear);
  report.rectangle(report.marginLeft(), y0, report.pageWidth() - report.marginRight(), y0 + 1.7);
  report.setBrush(brush);
  // Serves both halves of the strip. Position, tabs and font are pushed and popped inside, so the
  // first picture's comment does not shift the second.
  auto PrintAreaPicture = [&](const std::optional<QImage>& image, const std::string& pictureComment, const std::string& pictureDescription, double shift) {
    if (!image) return;
    // The top 0.2 of the strip is left to the description line, and 0.05 stays free at the sides
    // and below the picture.
    const double x1 = report.marginLeft() + 0.05 + shift, y1 = y0 + 0.2;
    const double x2 = report.marginLeft() + w3 - 0.05 + shift, y2 = y0 + 1.65;
    report.pushPos();
    report.stretchDraw(x1, y1, x2, y2, report.addImage(reportImage(*image, x2 - x1, y2 - y1)));
    // The comment beside the picture, in small type, as many lines as the strip holds.
    report.pushTabs();
    report.pushFont();
    report.clearTabs();
    report.setTab(x2 + 0.05, qx::report::Justify::Left, w6 - 0.03, 0.01);
    // These two steps use the body font's height, because the small font is set after them; they
    // bring the comment below the description.
    report.newLine();
    report.newLine();
    report.setFont("Arial", 7);
    std::string comment = pictureComment;
    // Breaks typed into the comment would waste lines in the narrow column, so they are dropped
    // and the memo wraps the text itself.
    std::erase_if(comment, [](char ch) { return ch == '\n' || ch == '\v' || ch == '\f' || ch == '\r'; });
    if (!comment.empty()) {
      qx::report::MemoBuf memo(comment);
      memo.printStart = x2 + 0.05 + 0.01;
      memo.printEnd = x2 + 0.05 + w6 - 0.03 - 0.01;
      memo.pageBreaks = false;
      // The limit is computed in the 7 point font and replaces page breaking, so a comment too
      // long for the strip is cut off.
      memo.printLines(report, std::max(0, static_cast<int>((1.7 - 0.25) / report.lineHeight())));
    }
    report.popFont();
    report.popTabs();
    report.popPos();
    report.pushFont();
    report.setBold(true);
    report.printXY(report.marginLeft() + 0.05 + shift, y0 + 0.125, pictureDescription);
    report.popFont();
  };
  PrintAreaPicture(image1_, comment1_, description1_, 0);
  // Half the printable width: at 7.5 the shift is 2.5 + 1.25 = 3.75.
  PrintAreaPicture(image2_, comment2_, description2_, w3 + w6);
  // The position was restored after each picture, so the cursor has to be taken below the strip
  // explicitly.
  report.gotoXY(report.marginLeft(), y0 + 1.7);
  report.newLine();
}

}  // namespace qx::reports::estimate
