// The diagram's options: stretch to fit the page.
#include <QCheckBox>
#include <QLabel>
#include <QPointer>
#include <QVBoxLayout>

#include "qx/print/widgets/options_panel.h"
#include "qx/reports/claim/diagramprint.h"
#include "qx/reports/claim/widgets/panels.h"

namespace qx::reports::claim {

// The build step stores its check box in the shared box pointer, and the refresh step reads it
// from there. Both work on the form by reference, so the form must outlive the panel. A form of
// another kind throws std::bad_cast.
std::unique_ptr<qx::print::PrintOptionsPanel> MakeDiagramPanel(qx::print::TForm_VKRPrint& base) {
  auto& diagram = dynamic_cast<TForm_DiagramPrint&>(base);
  auto box = std::make_shared<QPointer<QCheckBox>>();
  auto panel = qx::print::widgets::MakeOptionsPanel(diagram.Caption, [&diagram, box](QWidget& client) {
    auto* layout = new QVBoxLayout(&client);
    auto* label = new QLabel(QStringLiteral("Options for Diagram Printing "), &client);
    label->setObjectName(QStringLiteral("Label1"));
    label->hide();
    layout->addWidget(label);
    auto* stretch = new QCheckBox(QStringLiteral("Stretch diagram to fit the page"), &client);
    stretch->setObjectName(QStringLiteral("CB_Stretch"));
    // Set before the connect, so the starting state is not written back to the form.
    stretch->setChecked(diagram.Stretch());
    QObject::connect(stretch, &QCheckBox::toggled, [&diagram](bool on) { diagram.SetStretch(on); });
    *box = stretch;
    layout->addWidget(stretch);
    layout->addStretch();
  });
  panel->setRefresh([&diagram, box] {
    // The pointer is null before the build and after Qt deletes the check box; either way there is
    // nothing to update.
    if (*box) (*box)->setChecked(diagram.Stretch());
  });
  return panel;
}

}  // namespace qx::reports::claim
