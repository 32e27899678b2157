// The kinds whose options are check boxes: activity log, invoice and report.
#include <QCheckBox>
#include <QLabel>
#include <QPointer>
#include <QVBoxLayout>

#include <vector>

#include "qx/print/widgets/options_panel.h"
#include "qx/reports/claim/activitylogprint.h"
#include "qx/reports/claim/checkoptions.h"
#include "qx/reports/claim/invoiceprint.h"
#include "qx/reports/claim/reportprint.h"
#include "qx/reports/claim/widgets/panels.h"

namespace qx::reports::claim {

using qx::print::PrintOptionsPanel;
using qx::print::TForm_VKRPrint;

// The build step and the refresh step share boxes, a list both lambdas keep alive: the build fills
// it in the order of options.boxes(), and the refresh pairs entry i of one with entry i of the
// other. The panel holds options by reference, so options must outlive it and must keep the order
// of its boxes after the build.
std::unique_ptr<PrintOptionsPanel> MakeCheckPanel(CheckOptions& options, const std::string& caption,
                                                  const std::string& title, bool showTitle) {
  auto boxes = std::make_shared<std::vector<QPointer<QCheckBox>>>();
  auto panel = qx::print::widgets::MakeOptionsPanel(caption, [&options, title, showTitle, boxes](QWidget& client) {
    auto* layout = new QVBoxLayout(&client);
    auto* label = new QLabel(QString::fromStdString(title), &client);
    label->setObjectName(QStringLiteral("Label1"));
    // A child hidden explicitly stays hidden when its parent is shown, so with showTitle false
    // Label1 exists but is not displayed.
    label->setVisible(showTitle);
    layout->addWidget(label);
    for (const CheckOptions::Box& b : options.boxes()) {
      auto* box = new QCheckBox(QString::fromStdString(b.caption), &client);
      box->setObjectName(QString::fromStdString(b.key));
      if (!b.hint.empty()) box->setToolTip(QString::fromStdString(b.hint));
      // The state is set before the connect below, so showing the starting values does not write
      // them back to options.
      box->setChecked(b.checked);
      box->setEnabled(b.enabled);
      // The key is copied because the handler lives as long as the box, well past this loop.
      QObject::connect(box, &QCheckBox::toggled, [&options, key = b.key](bool on) { options.setChecked(key, on); });
      boxes->push_back(box);
      layout->addWidget(box);
    }
    layout->addStretch();
  });
  panel->setRefresh([&options, boxes] {
    const auto& state = options.boxes();
    // Until the build has run, boxes is empty and the loop does nothing.
    for (std::size_t i = 0; i < state.size() && i < boxes->size(); ++i) {
      QCheckBox* box = (*boxes)[i];
      // The QPointer turns null once Qt deletes the box, so a refresh after the widgets are gone
      // skips it.
      if (!box) continue;
      box->setChecked(state[i].checked);
      box->setEnabled(state[i].enabled);
    }
  });
  return panel;
}

std::unique_ptr<PrintOptionsPanel> MakeActivityLogPanel(TForm_VKRPrint& form) {
  // A form of another kind makes this reference cast throw std::bad_cast.
  auto& log = dynamic_cast<TForm_ActLogPrint&>(form);
  return MakeCheckPanel(log.Options(), log.Caption, "Options for Activity Log Summary Printing");
}

std::unique_ptr<PrintOptionsPanel> MakeInvoicePanel(TForm_VKRPrint& form) {
  auto& invoice = dynamic_cast<TForm_InvoicePrint&>(form);
  return MakeCheckPanel(invoice.Options(), invoice.Caption, "Options for Invoice Printing");
}

std::unique_ptr<PrintOptionsPanel> MakeReportPanel(TForm_VKRPrint& form) {
  auto& report = dynamic_cast<TForm_ReportPrint&>(form);
  return MakeCheckPanel(report.Options(), report.Caption, "Options for Report Printing", false);
}

}  // namespace qx::reports::claim
