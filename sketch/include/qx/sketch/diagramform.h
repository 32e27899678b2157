#pragma once
// The diagram form's row logic without its window: the sketch component bound to one
// row of a claim's diagram table, brought to the current form and held in edit while
// the user works; and the blank diagram page printed for a diagram id of -1.  The
// estimate cover page creates it hidden to print a diagram; the editor window is a
// thin face over it.
#include <memory>
#include <string>

#include "qx/sketch/kvdraw.h"

namespace qx::paradox {
class Table;
}
namespace qx::report {
class Canvas;
}

namespace qx::db {
class ClaimSession;
}

namespace qx::sketch {

// Message numbers of the diagram form's guarded steps.
inline constexpr std::uint16_t kDiagAppend = 2302;
inline constexpr std::uint16_t kDiagPost = 2303;
inline constexpr std::uint16_t kDiagEdit = 2304;
inline constexpr std::uint16_t kDiagClose = 2306;

class TDiagramRowEditor {
 public:
  // DiagramId -1 prints the blank diagram page as a report job for the session's user,
  // through the installed printer output (no table is opened); 0 appends a new
  // row; any other value edits the row with that UniqueTransaction.  A guarded step
  // that fails aborts silently (qx::paradox::DatabaseError with an empty text).
  // The session gives the user's canvas settings and the claim of the blank page.
  TDiagramRowEditor(const qx::db::ClaimSession& session, const std::string& databaseName, const std::string& tableName,
                    int diagramId);
  ~TDiagramRowEditor();
  TDiagramRowEditor(const TDiagramRowEditor&) = delete;
  TDiagramRowEditor& operator=(const TDiagramRowEditor&) = delete;

  TKVDraw& KVDraw1() { return *KVDraw1_; }
  qx::paradox::Table& TblDiagram() { return *TblDiagram_; }
  bool RowFound() const { return found_; }
  // An old row whose drawing could not be converted: it is left as stored, not in edit,
  // and the component takes no drawing (ViewOnly, storing suspended).
  bool ConversionFailed() const { return conversionFailed_; }

  // The mode indicators and, in freehand, the freehand canvas (960 units, grid 24,
  // grid shown; the values before are saved).  In scale mode with the palette docked
  // the saved canvas comes back.
  void ApplyModeLayout();
  bool ScaleIndicatorVisible() const { return scaleIndicator_; }
  bool FreehandIndicatorVisible() const { return freehandIndicator_; }
  // The window docks the tools palette when it shows.
  bool PaletteDocked() const { return paletteDocked_; }

  // What showing the form does to the row's drawing: palette docked, the layout, the
  // zoom lowered until the grid dots are 4 pixels apart (an abort there is dropped).
  void FormShow();
  bool JoinChecked() const { return joinChecked_; }
  // Posts a pending change and closes the table.
  void FormClose();
  // The scale/freehand switch.
  void ToggleScaleMode();
  // "No Clue" -> "North" -> "South" -> "East" -> "West" -> "No Clue"; anything else
  // becomes "No Clue".
  void CycleOrientation();

  // The blank page's report name: the claim number, " -  Blank Diagram".
  static std::string BlankReportName(const std::string& claimNumber);
  // The blank diagram page: a frame with a 50 x 50 dot grid and six note lines.
  static void PrintBlankDiagramPage(const qx::db::ClaimSession& session, qx::report::Canvas& report);

 private:
  void PrintForm();

  const qx::db::ClaimSession& session_;
  std::unique_ptr<qx::paradox::Table> TblDiagram_;
  std::unique_ptr<TKVDraw> KVDraw1_;
  bool found_ = false;
  bool conversionFailed_ = false;
  bool closed_ = false;
  bool savedCanvas_ = false;
  std::int32_t savedVirtualSize_ = 0;
  double savedUnitsPerDot_ = 0;
  bool savedShowGrid_ = false;
  bool scaleIndicator_ = false;
  bool freehandIndicator_ = false;
  bool paletteDocked_ = false;
  bool joinChecked_ = false;
};

// A 50 by 50 grid of "." in Arial 12 inside a square frame of the given side.
void PrintDotGrid(qx::report::Canvas& report, double left, double top, double side);
// Six ruled note lines across a box from top to bottom.
void PrintNoteLines(qx::report::Canvas& report, double left, double right, double top, double bottom);

}  // namespace qx::sketch
