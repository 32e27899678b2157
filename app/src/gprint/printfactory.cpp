// The print-kind factory: which print form prints which kind of item.  A kind appears
// here once its print form is part of the program; the Global Print Screen offers only
// the kinds listed.
#include <map>
#include <stdexcept>
#include <type_traits>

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

using Maker = std::unique_ptr<TForm_VKRPrint> (*)(const TSourceIdent&, qx::db::ClaimSession*);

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
  auto form = std::make_unique<qx::reports::estimate::TForm_EstimatePrint>(source.SingleArea, source.AreaID);
  form->SetSession(session);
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

std::unique_ptr<TForm_VKRPrint> CreatePrintItemForm(const TSourceIdent* source, qx::db::ClaimSession* session) {
  if (!source) return nullptr;
  const auto it = makers().find(source->Kind);
  if (it == makers().end()) return nullptr;
  // The estimate forms set their item id and prepare their options inside the maker,
  // before the kind is known to them.
  std::unique_ptr<TForm_VKRPrint> form = it->second(*source, session);
  if (!form) return nullptr;
  form->ItemID = source->ID;
  form->PrintKind = source->Kind;
  return form;
}

}  // namespace qx::app
