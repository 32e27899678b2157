// The print-kind factory: the one table of the print kinds the program prints, in the
// order the Global Print Screen lists them.  Each row says how the screen lists the kind
// and recalls it from a template, and names the maker of its print form.  A kind appears
// here once its print form is part of the program; the screen offers only the kinds
// listed.  The forms print without windows: their options panels (reports/<folder>/widgets/)
// join the rows in the screen's window (printpanels.cpp).
#include <algorithm>
#include <stdexcept>
#include <type_traits>

#include "qx/app/core/gprint.h"
#include "qx/db/components.h"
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
#include "qx/reports/estimate/aleprint.h"
#include "qx/reports/estimate/estimateprint.h"

namespace qx::app {

using namespace qx::print;
using qx::db::kComponentBuildingEstimate;
using qx::db::kComponentContentsEstimate;
using qx::db::kComponentApsEstimate;
using qx::db::kComponentAleEstimate;
using qx::db::kComponentValuations;
using qx::db::kComponentReports;
using qx::db::kComponentForms;
using qx::db::kComponentDiagrams;
using qx::db::kComponentScannedDocuments;
using qx::db::kComponentNotebooks;
namespace claim = qx::reports::claim;
namespace estimate = qx::reports::estimate;

namespace {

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

const PrintKindRow* findKind(const std::vector<PrintKindRow>& kinds, int kind) {
  const auto it = std::find_if(kinds.begin(), kinds.end(), [kind](const PrintKindRow& r) { return r.kind == kind; });
  return it == kinds.end() ? nullptr : &*it;
}

}  // namespace

// A row names only what differs from the defaults (a claim-wide item on every claim,
// recalled as listed); gcc warns of the members left to them.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"
const std::vector<PrintKindRow>& PrintKindTable() {
  using enum KindShape;
  using enum KindRecall;
  static const std::vector<PrintKindRow> table = {
      {.kind = kPrintStatementOfLoss, .caption = "Statement Of Loss", .form = &make<claim::TForm_SOLPrint>},
      {.kind = kPrintBuildingEstimate, .caption = "Building Estimate", .outlineTag = kComponentBuildingEstimate,
       .shape = FirstRow, .form = &makeEstimate},
      {.kind = kPrintContentsEstimate, .caption = "Contents Estimate", .outlineTag = kComponentContentsEstimate,
       .shape = FirstRow, .form = &makeEstimate},
      {.kind = kPrintApsEstimate, .caption = "APS Estimate", .outlineTag = kComponentApsEstimate,
       .shape = FirstRow, .form = &makeEstimate},
      {.kind = kPrintAleEstimate, .caption = "ALE Estimates", .outlineTag = kComponentAleEstimate,
       .shape = FirstRow, .form = &make<estimate::TForm_ALEPrint>},
      {.kind = kPrintValuation, .caption = "SF Valuations", .outlineTag = kComponentValuations,
       .shape = Group, .rowsTable = "Value.DB", .form = &make<claim::TForm_ValPrint>},
      {.kind = kPrintReport, .caption = "Reports", .outlineTag = kComponentReports,
       .shape = Group, .rowsTable = "Report.DB", .form = &make<claim::TForm_ReportPrint>},
      {.kind = kPrintForm, .caption = "Forms", .outlineTag = kComponentForms,
       .shape = Group, .rowsTable = "Form.DB", .form = &make<claim::TForm_FormsPrint>},
      {.kind = kPrintDiagram, .caption = "Diagrams", .outlineTag = kComponentDiagrams,
       .shape = Group, .rowsTable = "Diags.DB", .form = &make<claim::TForm_DiagramPrint>},
      // Every photo of the claim on sheets; a template brings it back whatever the claim holds.
      {.kind = kPrintPhotos, .caption = "Photo Sheets", .claimFile = "Image.db", .recall = Always,
       .form = &make<claim::TForm_PhotosPrint>},
      // Listed, but a template never brings it back: it keeps it as it was.
      {.kind = kPrintScannedDocument, .caption = "Scanned Document", .outlineTag = kComponentScannedDocuments,
       .recall = KeptAside,
       .form = &make<claim::TForm_ScanDocPrint>},
      {.kind = kPrintNotebook, .caption = "NoteBooks", .outlineTag = kComponentNotebooks,
       .shape = Group, .rowsTable = "Books.DB", .form = &make<claim::TForm_NoteBookPrint>},
      {.kind = kPrintLossControl, .caption = "Loss Control Sheet", .form = &make<claim::TForm_LossControlPrint>},
      {.kind = kPrintActivityLog, .caption = "Activity Log Summary", .form = &make<claim::TForm_ActLogPrint>},
      {.kind = kPrintInvoice, .caption = "Invoice", .form = &make<claim::TForm_InvoicePrint>},
  };
  return table;
}
#pragma GCC diagnostic pop

bool PrintKindBuilt(int kind) { return findKind(PrintKindTable(), kind) != nullptr; }

std::unique_ptr<TForm_VKRPrint> CreatePrintItemFormFrom(const std::vector<PrintKindRow>& kinds,
                                                        const TSourceIdent* source, qx::db::ClaimSession* session) {
  if (!source) return nullptr;
  const PrintKindRow* row = findKind(kinds, source->Kind);
  if (!row || !row->form) return nullptr;
  // The estimate forms set their item id and prepare their options inside the maker,
  // before the kind is known to them.
  std::unique_ptr<TForm_VKRPrint> form = row->form(*source, session);
  if (!form) return nullptr;
  form->ItemID = source->ID;
  form->PrintKind = source->Kind;
  // The panel is made only when the screen's window first shows it: the rows of a
  // print without windows name none.
  if (row->panel) form->SetPanelMaker(row->panel);
  return form;
}

std::unique_ptr<TForm_VKRPrint> CreatePrintItemForm(const TSourceIdent* source, qx::db::ClaimSession* session) {
  return CreatePrintItemFormFrom(PrintKindTable(), source, session);
}

PrintFormFactory PrintFormFactory::Over(std::vector<PrintKindRow> kinds) {
  PrintFormFactory f;
  f.kinds = std::move(kinds);
  f.create = [kinds = f.kinds](const TSourceIdent* source, qx::db::ClaimSession* session) {
    return CreatePrintItemFormFrom(kinds, source, session);
  };
  f.built = [kinds = f.kinds](int kind) { return findKind(kinds, kind) != nullptr; };
  return f;
}

}  // namespace qx::app
