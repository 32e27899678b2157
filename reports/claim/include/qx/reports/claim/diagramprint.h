#pragma once
// Print kind 2: one diagram of the claim (a row of "DIAGS.DB"): the sketch page with
// title, comments and orientation, then the area-calculation pages.  A diagram still
// stored as a metafile is converted the first time it prints and stored back.
#include <memory>
#include <string>
#include <vector>

#include "qx/print/printform.h"


namespace qx::paradox {
class Table;
}
namespace qx::sketch {
class TKVDraw;
}

namespace qx::reports::claim {

class TForm_DiagramPrint : public qx::print::TForm_VKRPrint {
 public:
  TForm_DiagramPrint();
  ~TForm_DiagramPrint() override;

  void SaveOptions(qx::paradox::Field& field) override;
  void LoadOptions(qx::paradox::Field& field) override;
  // Opens the row, converts a legacy drawing, prepares the component.
  void BeginPrint() override;
  // Restores zoom and stretch, stores and closes the row.
  void EndPrint() override;
  // The diagram page, then the calculations.
  void PrintBody(qx::report::Canvas& report) override;

  void PrintAreaCalculations(qx::report::Canvas& report);
  void StartCalculationsPage(qx::report::Canvas& report, int pageNo);
  // Canvas settings of a freehand drawing.
  void SetFreehandSurface();

  // The "Stretch diagram to fit the page" option (checked by default).
  bool Stretch() const { return stretch_; }
  void SetStretch(bool on);

  qx::sketch::TKVDraw& KVDraw1() { return *KVDraw1_; }

  // Every character of the description upper-cased (a to z) and followed by a blank.
  static std::string SpacedTitle(const std::string& description);

 private:
  std::string text(const char* field) const;
  std::vector<std::string> calcLines() const;
  void printTitle(qx::report::Canvas& report, double x);
  void printComment(qx::report::Canvas& report, double top, double bottom);
  void printArrow(qx::report::Canvas& report, double top, double bottom);

  std::unique_ptr<qx::paradox::Table> TblDiagram_;
  std::unique_ptr<qx::sketch::TKVDraw> KVDraw1_;
  bool stretch_ = true;
  bool found_ = false;
  double PrintableWidth_ = 0;
  bool SavedStretchPrinting_ = true;
  double SavedZoom_ = 100;
};

}  // namespace qx::reports::claim
