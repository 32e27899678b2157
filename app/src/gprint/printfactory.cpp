// The print-kind factory: which print form prints which kind of item.  A kind appears
// here once its print form is part of the program; the Global Print Screen offers only
// the kinds listed.
#include <map>

#include "qx/app/gprint/gprint.h"
#include "qx/reports/claim/activitylogprint.h"
#include "qx/reports/claim/invoiceprint.h"
#include "qx/reports/claim/diagramprint.h"
#include "qx/reports/claim/formsprint.h"
#include "qx/reports/claim/losscontrolprint.h"
#include "qx/reports/claim/notebookprint.h"
#include "qx/reports/claim/photosprint.h"
#include "qx/reports/claim/reportprint.h"
#include "qx/reports/claim/scandocprint.h"
#include "qx/reports/claim/solprint.h"
#include "qx/reports/claim/valprint.h"
#include "qx/reports/estimate/aleprint.h"
#include "qx/reports/estimate/estimateprint.h"

namespace qx::app {

using namespace qx::print;

namespace {

using Maker = std::unique_ptr<TForm_VKRPrint> (*)(const TSourceIdent&);

template <class Form>
std::unique_ptr<TForm_VKRPrint> make(const TSourceIdent&) {
  return std::make_unique<Form>();
}

// An estimate form gets its item id and prepares its options before it learns its kind.
std::unique_ptr<TForm_VKRPrint> makeEstimate(const TSourceIdent& source) {
  auto form = std::make_unique<qx::reports::estimate::TForm_EstimatePrint>(source.SingleArea, source.AreaID);
  form->ItemID = source.ID;
  form->PrepareOptions();
  return form;
}

const std::map<int, Maker>& makers() {
  static const std::map<int, Maker> table = {
      {kPrintNotebook, &make<qx::reports::claim::TForm_NoteBookPrint>},
      {kPrintDiagram, &make<qx::reports::claim::TForm_DiagramPrint>},
      {kPrintLossControl, &make<qx::reports::claim::TForm_LossControlPrint>},
      {kPrintPhotos, &make<qx::reports::claim::TForm_PhotosPrint>},
      {kPrintForm, &make<qx::reports::claim::TForm_FormsPrint>},
      {kPrintReport, &make<qx::reports::claim::TForm_ReportPrint>},
      {kPrintActivityLog, &make<qx::reports::claim::TForm_ActLogPrint>},
      {kPrintInvoice, &make<qx::reports::claim::TForm_InvoicePrint>},
      {kPrintValuation, &make<qx::reports::claim::TForm_ValPrint>},
      {kPrintStatementOfLoss, &make<qx::reports::claim::TForm_SOLPrint>},
      {kPrintScannedDocument, &make<qx::reports::claim::TForm_ScanDocPrint>},
      {kPrintBuildingEstimate, &makeEstimate},
      {kPrintContentsEstimate, &makeEstimate},
      {kPrintApsEstimate, &makeEstimate},
      {kPrintAleEstimate, &make<qx::reports::estimate::TForm_ALEPrint>},
  };
  return table;
}

}  // namespace

bool PrintKindBuilt(int kind) { return makers().count(kind) != 0; }

std::unique_ptr<TForm_VKRPrint> CreatePrintItemForm(const TSourceIdent* source) {
  if (!source) return nullptr;
  const auto it = makers().find(source->Kind);
  if (it == makers().end()) return nullptr;
  // The estimate forms set their item id and prepare their options inside the maker,
  // before the kind is known to them.
  std::unique_ptr<TForm_VKRPrint> form = it->second(*source);
  if (!form) return nullptr;
  form->ItemID = source->ID;
  form->PrintKind = source->Kind;
  return form;
}

}  // namespace qx::app
