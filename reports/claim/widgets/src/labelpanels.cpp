// The kinds without options: a panel that says so.
#include "qx/print/widgets/options_panel.h"
#include "qx/reports/claim/widgets/panels.h"

namespace qx::reports::claim {

using qx::print::PrintOptionsPanel;
using qx::print::TForm_VKRPrint;
using qx::print::widgets::MakeLabelPanel;

// The caption is in the base form, so these makers need no cast to a form kind, unlike the panels
// with options. They connect no handlers, because there is nothing to hand back to the form.
std::unique_ptr<PrintOptionsPanel> MakeNoteBookPanel(TForm_VKRPrint& form) {
  return MakeLabelPanel(form.Caption, "No Options for NoteBook Printing");
}

std::unique_ptr<PrintOptionsPanel> MakeLossControlPanel(TForm_VKRPrint& form) {
  return MakeLabelPanel(form.Caption, "No Options for Loss Conrol Sheet Printing");
}

std::unique_ptr<PrintOptionsPanel> MakeFormsPanel(TForm_VKRPrint& form) {
  return MakeLabelPanel(form.Caption, "No Options for Form Printing");
}

// The message is fixed text, so no refresh step is set.
std::unique_ptr<PrintOptionsPanel> MakeStatementOfLossPanel(TForm_VKRPrint& form) {
  return MakeLabelPanel(form.Caption, "No Options for Statement of Loss Printing");
}

}  // namespace qx::reports::claim
