// The valuation report's options: its report type and the insurance values.
#include <QCheckBox>
#include <QGroupBox>
#include <QPointer>
#include <QRadioButton>
#include <QVBoxLayout>

#include "qx/print/widgets/options_panel.h"
#include "qx/reports/claim/valprint.h"
#include "qx/reports/claim/widgets/panels.h"

namespace qx::reports::claim {

// The build step puts its widgets into the shared Controls and the refresh step reads them there;
// the QPointers are null before the build and after Qt deletes the widgets. The form is held by
// reference and must outlive the panel.
std::unique_ptr<qx::print::PrintOptionsPanel> MakeValuationPanel(qx::print::TForm_VKRPrint& base) {
  auto& val = dynamic_cast<TForm_ValPrint&>(base);
  struct Controls {
    QPointer<QRadioButton> summary, detailed, trade;
    QPointer<QCheckBox> insurance;
  };
  auto controls = std::make_shared<Controls>();
  auto panel = qx::print::widgets::MakeOptionsPanel(val.Caption, [&val, controls](QWidget& client) {
    using ReportType = TForm_ValPrint::ReportType;
    auto* layout = new QVBoxLayout(&client);
    auto* group = new QGroupBox(QStringLiteral("Report Type"), &client);
    group->setObjectName(QStringLiteral("RadioGroup1"));
    auto* buttons = new QVBoxLayout(group);
    auto radio = [&](const char* name, const char* caption, bool checked, ReportType type) {
      // The common parent group makes the radio buttons exclusive, so checking one unchecks the
      // others.
      auto* b = new QRadioButton(QString::fromUtf8(caption), group);
      b->setObjectName(QString::fromUtf8(name));
      b->setChecked(checked);
      QObject::connect(b, &QRadioButton::toggled, [&val, type](bool on) {
        // A switch fires toggled twice, once for the button going off and once for the one going
        // on. Only the latter may set the type; otherwise the button being left could write its
        // own type.
        if (on) val.setReportType(type);
      });
      buttons->addWidget(b);
      return b;
    };
    controls->summary = radio("SummaryRadioButton", "&Summary", val.summaryChecked(), TForm_ValPrint::kSummary);
    controls->detailed = radio("DetailedRadioButton", "&Detailed", val.detailedChecked(), TForm_ValPrint::kDetailed);
    controls->trade = radio("TradeRadioButton", "Trade", val.tradeChecked(), TForm_ValPrint::kTrade);
    controls->trade->setEnabled(val.tradeEnabled());
    layout->addWidget(group);
    auto* box = new QCheckBox(QStringLiteral("Show Insurance Values"), &client);
    box->setObjectName(QStringLiteral("InsuranceValuesCheckBox"));
    // Read before the connect, so the starting state is not written back.
    box->setChecked(val.insuranceValues());
    QObject::connect(box, &QCheckBox::toggled, [&val](bool on) { val.setInsuranceValues(on); });
    controls->insurance = box;
    layout->addWidget(box);
    layout->addStretch();
  });
  panel->setRefresh([&val, controls] {
    // Qt ignores unchecking the checked button of an exclusive group, so the order of these calls
    // does not matter. If Summary is shown and the form says detailed, the first call does
    // nothing, the second checks Detailed and thereby unchecks Summary, and the handler just
    // stores the type the form already has.
    if (controls->summary) controls->summary->setChecked(val.summaryChecked());
    if (controls->detailed) controls->detailed->setChecked(val.detailedChecked());
    if (controls->trade) controls->trade->setChecked(val.tradeChecked());
    if (controls->insurance) controls->insurance->setChecked(val.insuranceValues());
  });
  return panel;
}

}  // namespace qx::reports::claim
