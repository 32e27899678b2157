// The scanned documents' options: the documents in print order.
#include <QVBoxLayout>

#include "qx/print/widgets/options_panel.h"
#include "qx/reports/claim/scandocprint.h"
#include "qx/reports/claim/widgets/duallist_panel.h"
#include "qx/reports/claim/widgets/panels.h"

namespace qx::reports::claim {

// The list panel works directly on scans.Documents, so each click changes the form's own list and
// no separate write-back is needed. The form must therefore outlive the panel; one of another kind
// throws std::bad_cast.
std::unique_ptr<qx::print::PrintOptionsPanel> MakeScannedDocumentPanel(qx::print::TForm_VKRPrint& base) {
  auto& scans = dynamic_cast<TForm_ScanDocPrint&>(base);
  return qx::print::widgets::MakeOptionsPanel(scans.Caption, [&scans](QWidget& client) {
    auto* layout = new QVBoxLayout(&client);
    // The strings are matched to DualListTexts by position, with both single-item hints before
    // both all-items hints, although the buttons are laid out in another order.
    auto* lists = new DualListPanel(
        scans.Documents,
        {"Documents Available", "Order of Printed Document", "No Documents available for printing",
         "Add Selected Document(s) to Print List", "Remove Selected Document(s) from Print List",
         "Add All Documents to Print List", "Remove All Documents from Print List",
         "Move Selected Document up in the print order", "Move Selected Document down in the print order"},
        &client);
    lists->setObjectName(QStringLiteral("DocumentLists"));
    layout->addWidget(lists);
  });
}

}  // namespace qx::reports::claim
