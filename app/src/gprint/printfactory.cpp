// The print-kind factory: the one table of the print kinds the program prints, each
// with the maker of its print form and the maker of its options panel.  A kind appears
// here once its print form is part of the program; the Global Print Screen offers only
// the kinds listed.  Forms and panels live beside each other in their report folder
// (the form in reports/<folder>/, its panel in reports/<folder>/widgets/).
#include <map>
#include <stdexcept>
#include <type_traits>

#include "qx/app/gprint/gprint.h"
#include "qx/reports/claim/activitylogprint.h"
#include "qx/reports/claim/diagramprint.h"
#include "qx/reports/claim/formsprint.h"
#include "qx/reports/claim/invoiceprint.h"
#include "qx/reports/claim/losscontrolprint.h"
#include "qx/reports/claim/notebookprint.h"
#include "qx/reports/claim/photosprint.h"
#include "qx/reports/claim/reportprint.h"
#include "qx/reports/claim/scandocprint.h"
#include "qx/reports/claim/solprint.h"
#include "qx/reports/claim/valprint.h"
#include "qx/reports/claim/widgets/panels.h"
#include "qx/reports/estimate/aleprint.h"
#include "qx/reports/estimate/estimateprint.h"
#include "qx/reports/estimate/widgets/panels.h"

namespace qx::app {

using namespace qx::print;
namespace claim = qx::reports::claim;
namespace estimate = qx::reports::estimate;

namespace {

using FormMaker = std::unique_ptr<TForm_VKRPrint> (*)(const TSourceIdent&, qx::db::ClaimSession*);
using PanelMakerFn = std::unique_ptr<PrintOptionsPanel> (*)(TForm_VKRPrint&);

struct PrintKind {
  FormMaker form;
  PanelMakerFn panel;
};

template <class Form>
std::unique_ptr<TForm_VKRPrint> make(const TSourceIdent&, qx::db::ClaimSession* session) {
  // A form that reads its claim when it is made takes the session in its constructor.
  if constexpr (std::is_constructible_v<Form, qx::db::ClaimSession&>) {
    if (!session) throw std::runtime_error("No claim is open");
    return std::make_unique<Form>(*session);
  } else {
    auto form = std::make_unique<Form>();
    form->SetSession(session);
    return form;
  }
}

// An estimate form gets its item id and prepares its options before it learns its kind.
std::unique_ptr<TForm_VKRPrint> makeEstimate(const TSourceIdent& source, qx::db::ClaimSession* session) {
  if (!session) throw std::runtime_error("No claim is open");
  auto form = std::make_unique<estimate::TForm_EstimatePrint>(*session, source.SingleArea, source.AreaID);
  form->ItemID = source.ID;
  form->PrepareOptions();
  return form;
}

const std::map<int, PrintKind>& kinds() {
  static const std::map<int, PrintKind> table = {
      {kPrintNotebook, {&make<claim::TForm_NoteBookPrint>, &claim::MakeNoteBookPanel}},
      {kPrintDiagram, {&make<claim::TForm_DiagramPrint>, &claim::MakeDiagramPanel}},
      {kPrintLossControl, {&make<claim::TForm_LossControlPrint>, &claim::MakeLossControlPanel}},
      {kPrintPhotos, {&make<claim::TForm_PhotosPrint>, &claim::MakePhotosPanel}},
      {kPrintForm, {&make<claim::TForm_FormsPrint>, &claim::MakeFormsPanel}},
      {kPrintReport, {&make<claim::TForm_ReportPrint>, &claim::MakeReportPanel}},
      {kPrintActivityLog, {&make<claim::TForm_ActLogPrint>, &claim::MakeActivityLogPanel}},
      {kPrintInvoice, {&make<claim::TForm_InvoicePrint>, &claim::MakeInvoicePanel}},
      {kPrintValuation, {&make<claim::TForm_ValPrint>, &claim::MakeValuationPanel}},
      {kPrintStatementOfLoss, {&make<claim::TForm_SOLPrint>, &claim::MakeStatementOfLossPanel}},
      {kPrintScannedDocument, {&make<claim::TForm_ScanDocPrint>, &claim::MakeScannedDocumentPanel}},
      {kPrintBuildingEstimate, {&makeEstimate, &estimate::MakeEstimatePanel}},
      {kPrintContentsEstimate, {&makeEstimate, &estimate::MakeEstimatePanel}},
      {kPrintApsEstimate, {&makeEstimate, &estimate::MakeEstimatePanel}},
      {kPrintAleEstimate, {&make<estimate::TForm_ALEPrint>, &estimate::MakeAlePanel}},
  };
  return table;
}

}  // namespace

bool PrintKindBuilt(int kind) { return kinds().count(kind) != 0; }

std::unique_ptr<TForm_VKRPrint> CreatePrintItemForm(const TSourceIdent* source, qx::db::ClaimSession* session) {
  if (!source) return nullptr;
  const auto it = kinds().find(source->Kind);
  if (it == kinds().end()) return nullptr;
  // The estimate forms set their item id and prepare their options inside the maker,
  // before the kind is known to them.
  std::unique_ptr<TForm_VKRPrint> form = it->second.form(*source, session);
  if (!form) return nullptr;
  form->ItemID = source->ID;
  form->PrintKind = source->Kind;
  // The panel is made only when the screen first shows it: a print without windows
  // makes none.
  form->SetPanelMaker(it->second.panel);
  return form;
}

}  // namespace qx::app
