/*
 * Prints the photos chosen for a claim in captioned cells, then blank sheets to be filled in by
 * hand. PrintBody works out a cell's place from the photo's index and hands the row id to
 * PrintPicture, which finds the row, opens its image and prints picture and texts. The page_
 * counter links the steps: BeginPrint resets it, a started sheet advances it, and PrintBlank
 * compares it with PageStart to see whether a page is already in use. BeginPrint therefore has to
 * run before PrintBody.
 */
#include "qx/reports/claim/photosprint.h"

#include <algorithm>

#include "pictures.h"
#include "qx/base/format.h"
#include "qx/base/ini.h"
#include "qx/db/common.h"
#include "qx/db/guarded.h"
#include "qx/db/pagefurniture.h"
#include "qx/paradox/dataset.h"
#include "qx/report/canvas.h"
#include "qx/report/memo.h"

namespace qx::reports::claim {

using qx::db::kGeneralDbError;
using qx::report::Canvas;
using qx::report::Justify;

// A stored photo fitted into its box as PrintBitmapInBox fits a bitmap.
void PrintBitmapInBox(Canvas& report, const detail::ListedPicture& bitmap, double left, double top, double width,
                      double height);

namespace {

constexpr const char* kArial = "Arial";
constexpr double kCellMargin = 0.01;
// The image types the sheet prints; any other shows the corner marks of its box.
constexpr const char* kPhotoFormats[] = {"BMP", "GIF", "ICO", "JPG", "JPEG", "PCX", "PNG", "THB", "TIF", "WMF", "TIFF"};

std::string formCode() { return "PHOTO-1/" + qx::db::GetVersionText(); }

std::string today() {
  std::string text;
  qx::db::GetEstimateDateText(nullptr, text);
  return text;
}

// Cells from x on, each (start or the previous cell's end, width), left-justified.
void setCells(Canvas& report, std::initializer_list<std::pair<std::optional<double>, double>> cells,
              std::uint8_t lastBox = qx::report::box::None) {
  report.clearTabs();
  // Counts the cells so that lastBox goes to the final one alone: of the three cells on a blank
  // sheet's label row, just the write-in space gets a bottom rule.
  std::size_t i = 0;
  for (const auto& [x, width] : cells)
    report.setTab(x, Justify::Left, width, kCellMargin, ++i == cells.size() ? lastBox : qx::report::box::None);
}

// Starts again at the first cell, so one setCells call serves many rows. It does not move down;
// the caller calls newLine between rows.
void printRow(Canvas& report, std::initializer_list<std::string> texts) {
  report.resetTabs();
  for (const std::string& t : texts) report.printTab(t);
}

// A memo printed between two x positions, at most max lines and never past the
// bottom margin (a sheet's last cells must not start a page of their own).
void printMemo(Canvas& report, const std::string& text, double start, double end, int max) {
  qx::report::MemoBuf memo(text);
  memo.printStart = start;
  memo.printEnd = end;
  // With max 18 and 5 lines left, 5 are printed. The floor of 0 matters because the notebook form
  // passes -1 to print all the remaining text, so a negative linesLeft must not get through.
  memo.printLines(report, std::max(0, std::min(max, report.linesLeft())));
}

}  // namespace

TForm_PhotosPrint::TForm_PhotosPrint(qx::db::ClaimSession& session)
    : PrtImgTable(std::make_unique<qx::paradox::Table>()) {
  SetSession(&session);
  Caption = "Photo Sheets";
  OfferClaimRows(Session(), *PrtImgTable, "Image.db", Images);
}

TForm_PhotosPrint::~TForm_PhotosPrint() {
  // A close that fails has shown its box; a destructor goes on.
  qx::db::GuardedClose(PrtImgTable.get(), kGeneralDbError);
}

// The clamp keeps an index from outside within the table: -1 gives the first choice and 7 the
// fourth.
int TForm_PhotosPrint::PhotosPerPage() const { return kPerPageChoices[std::clamp(PhotosPerPageIndex, 0, 3)]; }

// ------------------------------------------------------------------ options

void TForm_PhotosPrint::SaveOptions(qx::paradox::Field& field) {
  qx::base::IniDocument options;
  const auto& chosen = Images.dst();
  // Photos are stored by their list text under Name0, Name1 and so on without gaps, because
  // LoadOptions stops at the first name it does not find.
  for (std::size_t n = 0; n < chosen.size(); ++n) options.writeString(kSection, "Name" + std::to_string(n), chosen[n].text);
  options.writeInteger(kSection, "NBlank", BlankSheets);
  qx::print::WriteStoredOptions(field, options);
}

void TForm_PhotosPrint::LoadOptions(qx::paradox::Field& field) {
  const qx::base::IniDocument options = qx::print::ReadStoredOptions(field);
  for (int n = 0; n < kMaxStoredNames; ++n) {
    const std::string name = options.readString(kSection, "Name" + std::to_string(n), "-1");
    if (name == "-1") break;
    Images.includeByText(name);
  }
  // A missing count means no blank sheets, and the clamp bounds a damaged one: -3 becomes 0 and
  // 500 becomes 100.
  BlankSheets = std::clamp(options.readInteger(kSection, "NBlank", 0), 0, 100);
}

void TForm_PhotosPrint::ChooseEveryRow() {
  Images.includeAll();
  RefreshOptionsPanel();
}

// ------------------------------------------------------------------ printing

void TForm_PhotosPrint::BeginPrint() {
  // Each job numbers its sheets from the first, however the last one ended.
  page_ = PageStart;
  PrtImgTable->first();
}

void TForm_PhotosPrint::setSheetMargins(Canvas& report) {
  // The bottom margin is measured from where the printer can still print: an unprintable band of
  // 0.2 makes it 0.7.
  qx::db::SetReportMargins(report, 0.5, report.unprintableBottom() + 0.5, 0.5, 0.5);
}

void TForm_PhotosPrint::PrintBody(Canvas& report) {
  int photoNo = PhotoStart;
  const int k = PhotosPerPage();
  // The layout is the 1-based position of k among the choices. The search always succeeds, since
  // PhotosPerPage returns an element of the same table.
  const int layout = 1 + static_cast<int>(std::find(std::begin(kPerPageChoices), std::end(kPerPageChoices), k) - std::begin(kPerPageChoices));
  // Has to come before w is read, because the printable width depends on the margins in force.
  setSheetMargins(report);
  // The columns divide the width between this sheet's margins.
  const double w = report.printableWidth();
  const auto chosen = Images.dst();
  for (std::size_t n = 0; n < chosen.size(); ++n) {
    const int i = static_cast<int>(n);
    // The first cell of a sheet brings the header and footer with it. The page number is advanced
    // after the footer has used it.
    if (i % k == 0) {
      setSheetMargins(report);
      qx::db::PrintPageHeader(Session(), report, today());
      qx::db::PrintPageFooter(Session(), report, "page " + qx::base::IntToStr(page_), formCode());
      ++page_;
    }
    const double l = report.marginLeft();
    double left = l, top = 0;
    static constexpr double kRows[] = {1.81, 3.935, 6.05, 8.175};
    // Cells fill row by row, left to right. In layout 3, i = 5 is odd and goes to the right half,
    // and (5 % 8) / 2 = 2 picks the row at 6.05. In layout 4, i = 6 gives column 2 and row 1, at
    // 3.935.
    switch (layout) {
      case 1: top = i % 2 == 0 ? 1.81 : 6.05; break;
      case 2:
        left = i % 2 == 0 ? l : l + w / 2;
        top = i % 4 < 2 ? 1.81 : 6.05;
        break;
      case 3:
        left = i % 2 == 0 ? l : l + w / 2;
        top = kRows[(i % 8) / 2];
        break;
      default:
        left = l + (i % 4) * w / 4;
        top = kRows[(i % 16) / 4];
        break;
    }
    // At 1.81 in the first row's caption line touched the page header's bottom rule
    // (1.7 in): every cell starts this much lower, so that the caption clears it.
    constexpr double kBelowHeader = 0.04;
    top += kBelowHeader;
    PrintPicture(photoNo, chosen[n].id, layout, report, top, left);
    ++photoNo;
    // Breaks the page only when another photo follows, so a full last sheet leaves no empty page
    // behind: with k = 4, eight photos break once, after the fourth.
    if ((i + 1) % k == 0 && n + 1 < chosen.size()) {
      report.newPage();
      report.gotoXY(0, 0);
    }
  }
  for (int b = 0; b < BlankSheets; ++b) PrintBlank(report);
}

void TForm_PhotosPrint::PrintPicture(int photoNo, int id, int layout, Canvas& report, double top, double left) {
  // A photo whose row has gone prints its cell without texts and with the marks of an
  // unknown picture, never another row's photo.
  const bool found = PrtImgTable->locate("UniqueTransaction", {qx::paradox::Scalar::ofNumber(id)});
  std::string description, takenBy, comment, date;
  bool scale = false;
  detail::ListedPicture bitmap;
  std::string failure;
  if (found) {
    description = PrtImgTable->fieldByName("Description").asString();
    takenBy = PrtImgTable->fieldByName("TakenBy").asString();
    comment = qx::db::GetMemoText(*PrtImgTable, "Comment");
    scale = PrtImgTable->fieldByName("ScalePicture").asBoolean();
    const auto dateField = PrtImgTable->fieldByName("Date");
    // A null date and a stored zero both leave the text empty.
    if (!dateField.isNull() && dateField.asDateTime() != 0) date = qx::base::FormatDateTime("m/d/yy", dateField.asDateTime());
    const auto imageData = PrtImgTable->fieldByName("ImageData");
    bitmap = detail::openListed(imageData.asBytes(), kPhotoFormats, &failure, detail::placeOf(imageData));
  }
  // A stored photo that cannot be decoded is named in the job's report; its corner marks
  // stand in its place and the sheet counts as printed.
  if (!failure.empty()) report.notePictureFailure("photo " + description + ": " + failure);
  // Null covers a missing row, a row with no picture, a format not in the list and a picture that
  // does not decode; all of them get corner marks.
  const bool known = !bitmap.isNull();
  const std::string number = qx::base::IntToStr(photoNo);
  const double rightEdge = report.pageWidth() - report.marginRight();
  report.setBold(false);
  report.gotoXY(0, top);

  if (layout == 1) {
    report.setFont(kArial, 10);
    setCells(report, {{left, 0.95}, {std::nullopt, 5.0}});
    printRow(report, {"Photo ID", ": " + description});
    // This is the one layout that heeds ScalePicture: a square photo then fills the whole 6 by 4
    // box, distorted, and otherwise prints as 4 by 4.
    if (!known) Boxes(report, 1, 4, 6, top + 0.1, left);
    else if (scale) bitmap.draw(report, left, top + 0.05, left + 6, top + 0.05 + 4);
    else PrintBitmapInBox(report, bitmap, left, top + 0.05, 6, 4);
    // The text column starts 0.1 to the right of the 6-inch picture box and runs to the right
    // margin.
    const double x = left + 6.1;
    setCells(report, {{x, 0.65}, {std::nullopt, rightEdge - x - 0.65}});
    report.newLine();
    printRow(report, {"Photo #", ": " + number});
    report.newLine();
    printRow(report, {"Date", ": " + date});
    report.newLine();
    printRow(report, {"Taken By", ": " + takenBy});
    report.newLine();
    report.newLine();
    printRow(report, {"Comment", ":"});
    report.newLine();
    report.newLine();
    if (!comment.empty()) {
      printMemo(report, comment, x, rightEdge, 18);
    } else {
      // With no comment the space is ruled for handwriting. Nine rules two lines apart take the
      // same 18 lines that a printed comment may use.
      setCells(report, {{x, rightEdge - x}}, qx::report::box::Bottom);
      for (int r = 0; r < 9 && report.linesLeft() > 0; ++r) {
        printRow(report, {""});
        report.newLine();
        report.newLine();
      }
    }
    return;
  }

  if (layout == 2) {
    constexpr double kWidth = 3.625, kHeight = 2.71875;
    report.setFont(kArial, 8);
    setCells(report, {{left, 0.95}, {std::nullopt, 2.0}});
    printRow(report, {"Photo ID", ": " + description});
    if (known) PrintBitmapInBox(report, bitmap, left, top + 0.05, kWidth, kHeight);
    else Boxes(report, 1, kHeight, kWidth, top + 0.05, left);
    // Moves below the full box, not below the picture's own edge, so the texts of neighbouring
    // cells line up even when one photo is wide and the other tall.
    report.gotoXY(0, top + 0.05 + kHeight + 0.1);
    setCells(report, {{left, 0.95}, {std::nullopt, 2.675}});
    printRow(report, {"Photo #", ": " + number});
    report.newLine();
    printRow(report, {"Date", date.empty() ? ":" : ": " + date});
    report.newLine();
    printRow(report, {"Taken By", ": " + takenBy});
    report.newLine();
    printRow(report, {"Comment", ":"});
    report.newLine();
    if (!comment.empty()) {
      printMemo(report, comment, left, left + kWidth, 6);
    } else {
      setCells(report, {{left, kWidth}}, qx::report::box::Bottom);
      for (int r = 0; r < 3 && report.linesLeft() > 0; ++r) {
        printRow(report, {""});
        report.newLine();
      }
    }
    return;
  }

  // Layouts 3 and 4: caption, number, and the picture in the rest of a 2-inch cell.
  report.setFont(kArial, 8);
  setCells(report, {{left, layout == 3 ? 3.5 : 1.875}});
  printRow(report, {"Photo ID : " + description});
  report.newLine();
  printRow(report, {"Photo #  : " + number});
  report.newLine();
  const double t = report.yPos() - 0.1;
  // Whatever the two text lines took is subtracted, so the box ends at top + 2. A cell starting at
  // 1.85 ends at 3.85, clear of the next row at 3.975.
  const double height = 2 - (t - top), width = layout == 3 ? 3.74 : 1.875;
  if (known) PrintBitmapInBox(report, bitmap, left, t, width, height);
  else Boxes(report, 0.5, height, width, t, left);
}

void TForm_PhotosPrint::PrintBlank(Canvas& report) {
  // page_ still equals PageStart when no sheet has been started, so the first blank uses the page
  // already open; after a photo sheet or another blank it needs a new one.
  if (page_ != PageStart) report.newPage();
  qx::db::SetReportMargins(report, 0.5, 0.5, 0.5, 0.5);
  qx::db::PrintPageHeader(Session(), report, today());
  // The number is not printed here, but without this step the next blank would take the page for
  // unused and print over this one.
  ++page_;
  qx::db::PrintPageFooter(Session(), report, "Page ___ of ___", formCode());
  report.setFont(kArial, 10);
  const double l = report.marginLeft(), x = l + 6.1;
  const double rightEdge = report.pageWidth() - report.marginRight();
  for (const double top : {1.8, 6.1}) {
    report.gotoXY(0, top);
    setCells(report, {{x, 0.65}, {std::nullopt, 0.2}, {std::nullopt, rightEdge - x - 0.85}}, qx::report::box::Bottom);
    // Remembers the height of the first text row, so that the corner marks drawn last start level
    // with it.
    const double t = report.yPos();
    report.newLine();
    for (const char* label : {"Photo #", "Date", "Taken By"}) {
      // The empty third text makes the ruled write-in cell print; the Comment row below passes two
      // texts and so gets no rule.
      printRow(report, {label, ":", ""});
      report.newLine();
    }
    report.newLine();
    printRow(report, {"Comment", ":"});
    report.newLine();
    report.newLine();
    setCells(report, {{x, rightEdge - x}}, qx::report::box::Bottom);
    for (int r = 0; r < 9 && report.linesLeft() > 0; ++r) {
      printRow(report, {""});
      report.newLine();
      report.newLine();
    }
    Boxes(report, 1, 4, 6, t, l);
  }
}

// mark is the length of an L's arms. For a 6 by 4 box at left 0.5, top 1.85 and mark 1, the first
// L runs from (0.5, 2.85) up to the corner and across to (1.5, 1.85).
void TForm_PhotosPrint::Boxes(Canvas& report, double mark, double height, double width, double top, double left) {
  const double right = left + width, bottom = top + height;
  // Top left, top right, bottom left, bottom right: an L at each corner.
  report.moveTo(left, top + mark);
  report.lineTo(left, top);
  report.lineTo(left + mark, top);
  report.moveTo(right - mark, top);
  report.lineTo(right, top);
  report.lineTo(right, top + mark);
  report.moveTo(left, bottom - mark);
  report.lineTo(left, bottom);
  report.lineTo(left + mark, bottom);
  report.moveTo(right - mark, bottom);
  report.lineTo(right, bottom);
  report.lineTo(right, bottom - mark);
}

void PrintBitmapInBox(Canvas& report, const QImage& bitmap, double left, double top, double width, double height) {
  if (bitmap.isNull() || bitmap.width() <= 0 || bitmap.height() <= 0) return;
  // The smaller ratio fits both sides and keeps the proportions: 4000 by 3000 pixels in a 6 by 4
  // box gives 4 / 3000, so about 5.33 by 4. Small pictures are enlarged too, and spare room stays
  // at the right or bottom.
  const double s = std::min(height / bitmap.height(), width / bitmap.width());
  detail::stretchImage(report, bitmap, left, top, left + bitmap.width() * s, top + bitmap.height() * s);
}

void PrintBitmapInBox(Canvas& report, const detail::ListedPicture& bitmap, double left, double top, double width,
                      double height) {
  // The size test also keeps the divisions below from dividing by zero.
  if (bitmap.isNull() || bitmap.width() <= 0 || bitmap.height() <= 0) return;
  const double s = std::min(height / bitmap.height(), width / bitmap.width());
  bitmap.draw(report, left, top, left + bitmap.width() * s, top + bitmap.height() * s);
}

}  // namespace qx::reports::claim
