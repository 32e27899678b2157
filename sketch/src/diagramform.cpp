/*
 * Edits one diagram row through a drawing component bound to its table, and prints a blank diagram
 * page. The constructor does most of the work: depending on the id it prints the blank page,
 * creates a row or finds an existing one, converting an older drawing when needed. A row that is
 * ready is left in edit, and FormClose posts and closes it. The dataset state therefore decides
 * later on whether anything may be written. Scale and freehand mode share one canvas, whose
 * settings ApplyModeLayout saves and restores.
 */
#include "qx/sketch/diagramform.h"

#include <algorithm>

#include "qx/base/ui.h"
#include "qx/db/claimsession.h"
#include "qx/db/common.h"
#include "qx/db/guarded.h"
#include "qx/db/pagefurniture.h"
#include "qx/paradox/dataset.h"
#include "qx/paradox/dberror.h"
#include "qx/print/report_system.h"
#include "qx/report/canvas.h"
#include "qx/sketch/legacy.h"

namespace qx::sketch {

namespace {

constexpr const char* kNoClue = "No Clue";

using qx::paradox::abortSilentlyIf;

// The next free key: the diagrams table keeps its key as a plain integer.
std::int32_t nextKey(qx::paradox::Table& table) {
  // Keys 3, 7 and 5 give 8, and an empty table gives 1; gaps are not filled. The scan leaves the
  // cursor at the end of the table.
  std::int32_t top = 0;
  for (table.first(); !table.eof(); table.next())
    top = std::max(top, table.fieldByName("UniqueTransaction").asInteger());
  return top + 1;
}

}  // namespace

void PrintDotGrid(qx::report::Canvas& report, double left, double top, double side) {
  report.setFont("Arial", 12);
  // Dividing by 51 for 50 dots keeps the grid off both edges: a side of 5.1 gives a step of 0.1,
  // with dots from 0.1 to 5.0.
  const double s = side / 51;
  for (int i = 1; i <= 50; ++i)
    for (int j = 1; j <= 50; ++j) report.printXY(left + i * s, top + j * s, ".");
}

void PrintNoteLines(qx::report::Canvas& report, double left, double right, double top, double bottom) {
  // Seven bands need six lines between them. From 8 to 10.1 the step is 0.3, so the lines fall
  // from 8.3 to 9.8.
  const double step = (bottom - top) / 7;
  for (int r = 1; r <= 6; ++r) report.line(left, top + r * step, right, top + r * step);
}

// A diagramId of -1 prints a blank page, 0 creates a new row, and any other value is looked up as
// a key.
TDiagramRowEditor::TDiagramRowEditor(const qx::db::ClaimSession& session, const std::string& databaseName,
                                     const std::string& tableName, int diagramId)
    : session_(session), TblDiagram_(std::make_unique<qx::paradox::Table>()), KVDraw1_(std::make_unique<TKVDraw>()) {
  // The component as the form lays it out.
  TKVDraw& d = *KVDraw1_;
  d.SetReadOnly(true);
  d.SetScaleMode(true);
  d.SetStretchPrinting(true);
  d.SetDrawSurfaceFullSize(true);
  d.SetDrawSurfaceStartSize(352);
  d.SetDrawSurfaceVirtualSize(960);
  d.SetDrawSurfaceUnitsPerDot(24);
  d.SetDrawSurfaceZoom(100);
  d.SetDrawSurfaceShowGrid(true);
  d.SetDrawSurfaceTextLocation(10);
  d.SetDataSource(TblDiagram_.get());

  if (diagramId == -1) {
    PrintForm();
    // The table was never opened on this path; the flag makes FormClose and the destructor return
    // at once.
    closed_ = true;
    return;
  }
  TblDiagram_->setDatabaseName(databaseName);
  TblDiagram_->setTableName(tableName);
  d.SetDataField("DiagramBlob");
  abortSilentlyIf(qx::db::GuardedOpen(TblDiagram_.get(), qx::db::kGeneralDbError));
  d.ActiveChange();

  if (diagramId != 0) {
    found_ = TblDiagram_->findKey({qx::paradox::Scalar::ofNumber(diagramId)});
    if (!found_) {
      qx::base::ui().messageBox(qx::base::MsgKind::Error,
                                "Error in Diagram:Create\nCannot access FindKey for TblImgLib",
                                qx::base::MsgButtons::OK);
      // The table stands on some other row: nothing is stored into it.
      d.SetStoringSuspended(true);
    }
    d.DataChange();
  }
  if (diagramId == 0) {
    // The key is worked out before the append, because the scan moves the cursor through the
    // table.
    const std::int32_t key = nextKey(*TblDiagram_);
    abortSilentlyIf(qx::db::GuardedAppend(TblDiagram_.get(), kDiagAppend));
    TblDiagram_->fieldByName("UniqueTransaction").setAsInteger(key);
    TblDiagram_->fieldByName("Description").setAsString("untitled");
    TblDiagram_->fieldByName("Scale").setAsInteger(-6969);
    TblDiagram_->fieldByName("PicX").setAsInteger(1);
    TblDiagram_->fieldByName("PicY").setAsInteger(1);
    TblDiagram_->fieldByName("Zoom").setAsInteger(1);
    TblDiagram_->fieldByName("FontSize").setAsString("3");
    TblDiagram_->fieldByName("FontColor").setAsString("2");
    // The row is stored first with its plain values, then edited again for the canvas defaults.
    // The last edit leaves it ready for drawing, as an existing row is.
    abortSilentlyIf(qx::db::GuardedPost(TblDiagram_.get(), kDiagPost));
    found_ = true;
    d.DataChange();
    abortSilentlyIf(qx::db::GuardedEdit(TblDiagram_.get(), kDiagEdit));
    ApplyCanvasDefaults(session_, d, true);
    abortSilentlyIf(qx::db::GuardedPost(TblDiagram_.get(), kDiagPost));
    abortSilentlyIf(qx::db::GuardedEdit(TblDiagram_.get(), kDiagEdit));
  } else if (found_) {
    // A row already in the current form just goes into edit. An older one is converted first and
    // goes into edit only if that did not fail.
    if (IsCurrentDiagramRow(*TblDiagram_)) {
      abortSilentlyIf(qx::db::GuardedEdit(TblDiagram_.get(), kDiagEdit));
    } else {
      conversionFailed_ =
          BringDiagramRowToCurrentForm(session_, *TblDiagram_, d, {kDiagEdit, kDiagPost}, true) == LegacyRoad::Failed;
      if (conversionFailed_) {
        // The row keeps its old drawing untouched; the empty canvas shown in its place
        // takes no drawing, and nothing is posted.
        d.ViewOnly = true;
        // Takes the row out of edit, so FormClose finds nothing to post.
        abortSilentlyIf(qx::db::GuardedCancel(TblDiagram_.get(), kDiagEdit));
      } else {
        abortSilentlyIf(qx::db::GuardedEdit(TblDiagram_.get(), kDiagEdit));
      }
    }
  }
  if (!d.ScaleMode()) d.SetDrawSurfaceZoom(40);
  ApplyModeLayout();
  // A row that was not found is not in edit: its heading is left as it is.
  const auto state = TblDiagram_->state();
  // An empty heading gets the first entry of the cycle, which gives CycleOrientation a known place
  // to start.
  if ((state == qx::paradox::DataSetState::Edit || state == qx::paradox::DataSetState::Insert) &&
      TblDiagram_->fieldByName("Orientation").asString().empty())
    TblDiagram_->fieldByName("Orientation").setAsString(kNoClue);
}

TDiagramRowEditor::~TDiagramRowEditor() {
  if (closed_) return;
  // An exception leaving a destructor would end the program.
  try {
    FormClose();
  } catch (...) {
    // A failed close has shown its box; a destructor has nowhere to send it.
  }
}

void TDiagramRowEditor::ApplyModeLayout() {
  TKVDraw& d = *KVDraw1_;
  freehandIndicator_ = !d.ScaleMode();
  scaleIndicator_ = d.ScaleMode();
  if (!d.ScaleMode()) {
    savedCanvas_ = true;
    // The three settings are read before they are overwritten below, since the scale branch puts
    // them back later.
    savedVirtualSize_ = d.DrawSurfaceVirtualSize();
    savedUnitsPerDot_ = d.DrawSurfaceUnitsPerDot();
    savedShowGrid_ = d.DrawSurfaceShowGrid();
    d.Surface().SetVirtualSize(960);
    d.Surface().SetUnitsPerDOT(24);
    d.Surface().SetShowGrid(true);
    d.Changed();
  } else if (paletteDocked_ && savedCanvas_) {
    d.Surface().SetVirtualSize(savedVirtualSize_);
    d.Surface().SetUnitsPerDOT(savedUnitsPerDot_);
    d.Surface().SetShowGrid(savedShowGrid_);
  }
}

void TDiagramRowEditor::FormShow() {
  // Set before the layout call, because the restoring branch tests it.
  paletteDocked_ = true;
  ApplyModeLayout();
  joinChecked_ = KVDraw1_->DrawSurfaceJoinObjects();
  try {
    KVDraw1_->AdjustZoomToGrid();
  } catch (const SilentAbort&) {
    // The zoom cannot go lower: the drawing shows with the dots it has.
  }
}

void TDiagramRowEditor::FormClose() {
  if (closed_) return;
  // Set before the post, so if the post or the close fails the destructor does not try again.
  closed_ = true;
  const auto state = TblDiagram_->state();
  // A row that was not found, or whose conversion failed, is not in edit and is closed without a
  // post.
  if (state == qx::paradox::DataSetState::Edit || state == qx::paradox::DataSetState::Insert)
    abortSilentlyIf(qx::db::GuardedPost(TblDiagram_.get(), kDiagClose));
  paletteDocked_ = false;
  abortSilentlyIf(qx::db::GuardedClose(TblDiagram_.get(), kDiagClose));
}

void TDiagramRowEditor::ToggleScaleMode() {
  KVDraw1_->SetScaleMode(!KVDraw1_->ScaleMode());
  // Freehand mode starts at zoom 40, as in the constructor. Going back to scale mode leaves the
  // zoom as it is.
  if (!KVDraw1_->ScaleMode()) KVDraw1_->SetDrawSurfaceZoom(40);
  ApplyModeLayout();
}

void TDiagramRowEditor::CycleOrientation() {
  static const char* const kCycle[] = {"No Clue", "North", "South", "East", "West"};
  qx::paradox::Field field = TblDiagram_->fieldByName("Orientation");
  const std::string now = field.asString();
  // "West" is entry 4, and (4 + 1) % 5 wraps to "No Clue". A value not in the list matches nothing
  // and also becomes "No Clue". The loop compares with the old value, so it moves one step and no
  // more.
  std::string next = kNoClue;
  for (std::size_t i = 0; i < 5; ++i)
    if (now == kCycle[i]) next = kCycle[(i + 1) % 5];
  field.setAsString(next);
}

std::string TDiagramRowEditor::BlankReportName(const std::string& claimNumber) {
  return claimNumber + " -  Blank Diagram";
}

void TDiagramRowEditor::PrintForm() {
  KVDraw1_->SetStretchPrinting(false);
  std::string claimNumber;
  // Without an active claims table the number stays empty and the report name starts with the
  // separator.
  if (session_.ClaimsTable && session_.ClaimsTable->active())
    claimNumber = session_.ClaimsTable->fieldByName("ClaimNumber").asString();
  const std::string name = BlankReportName(claimNumber);
  // The program's printer output, installed at start-up, as every print job has it.
  const std::unique_ptr<qx::report::PrinterDevice> printer = qx::print::MakeReportPrinter();
  // The system refers to the printer, which is declared first and so outlives it.
  qx::print::TDBReportSystem system(*printer);
  system.DefaultName = name;
  system.Job.onPrint = [this](qx::report::Canvas& report) { PrintBlankDiagramPage(session_, report); };
  system.ExecuteForUser(session_);
}

void TDiagramRowEditor::PrintBlankDiagramPage(const qx::db::ClaimSession& session, qx::report::Canvas& report) {
  qx::db::SetReportMargins(report, 0.5, 0.5, 0.5, 0.5);
  const double pw = report.pageWidth(), ph = report.pageHeight();
  const double w = pw - report.marginLeft() - report.marginRight();
  std::string date;
  qx::db::GetEstimateDateText(nullptr, date);
  qx::db::PrintPageHeader(session, report, date);
  qx::db::PrintPageFooter(session, report, "", "Plancraft/" + qx::db::GetVersionText());
  const double ml = report.marginLeft(), mr = report.marginRight(), mt = report.marginTop(), mb = report.marginBottom();
  report.setFont("Arial", 12);
  report.rectangle(ml + 0.25, mt + 0.3, pw - mr - 0.25, mt + 0.3 + w - 0.5);
  PrintDotGrid(report, ml + 0.25, mt + 0.3, w - 0.5);
  report.setFont("Arial", 10);
  const double t = mt + w, b = ph - mb;
  // The lines stop 0.1 short of the notes box on either side: its right edge is at 1.2 from the
  // margin, theirs at 1.3.
  PrintNoteLines(report, ml + 0.1, pw - mr - 1.3, t, b);
  report.rectangle(ml, t, pw - mr - 1.2, b);
  report.rectangle(pw - mr - 1, t, pw - mr, b);
}

}  // namespace qx::sketch
