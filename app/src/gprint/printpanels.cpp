// The options panels of the print kinds.  The kinds' table and their forms print without
// windows; the screen's window joins each kind's panel to its row, so that a form makes
// its panel when the window first docks it.
#include <map>

#include "qx/app/gprint/gprint_window.h"
#include "qx/reports/claim/widgets/panels.h"
#include "qx/reports/estimate/widgets/panels.h"

namespace qx::app {

using namespace qx::print;
namespace claim = qx::reports::claim;
namespace estimate = qx::reports::estimate;

namespace {

// The kinds' rows with their options panels joined.
std::vector<PrintKindRow> WithOptionsPanels(std::vector<PrintKindRow> kinds) {
  static const std::map<int, PrintPanelMaker> panels = {
      {kPrintStatementOfLoss, &claim::MakeStatementOfLossPanel},
      {kPrintBuildingEstimate, &estimate::MakeEstimatePanel},
      {kPrintContentsEstimate, &estimate::MakeEstimatePanel},
      {kPrintApsEstimate, &estimate::MakeEstimatePanel},
      {kPrintAleEstimate, &estimate::MakeAlePanel},
      {kPrintValuation, &claim::MakeValuationPanel},
      {kPrintReport, &claim::MakeReportPanel},
      {kPrintForm, &claim::MakeFormsPanel},
      {kPrintDiagram, &claim::MakeDiagramPanel},
      {kPrintPhotos, &claim::MakePhotosPanel},
      {kPrintScannedDocument, &claim::MakeScannedDocumentPanel},
      {kPrintNotebook, &claim::MakeNoteBookPanel},
      {kPrintLossControl, &claim::MakeLossControlPanel},
      {kPrintActivityLog, &claim::MakeActivityLogPanel},
      {kPrintInvoice, &claim::MakeInvoicePanel},
  };
  for (PrintKindRow& row : kinds)
    if (!row.panel)
      if (const auto it = panels.find(row.kind); it != panels.end()) row.panel = it->second;
  return kinds;
}

}  // namespace

PrintFormFactory WindowFormFactory() { return PrintFormFactory::Over(WithOptionsPanels(PrintKindTable())); }

}  // namespace qx::app
