#pragma once
// The options panels of the claim print forms, one maker per print kind: the print-kind
// factory names each beside its form.  A maker is given a form of its own kind; the
// panel shows the form's options and hands every change back to the form.
#include <memory>
#include <string>

#include "qx/print/printform.h"

namespace qx::reports::claim {

class CheckOptions;

std::unique_ptr<qx::print::PrintOptionsPanel> MakeNoteBookPanel(qx::print::TForm_VKRPrint& form);
std::unique_ptr<qx::print::PrintOptionsPanel> MakeDiagramPanel(qx::print::TForm_VKRPrint& form);
std::unique_ptr<qx::print::PrintOptionsPanel> MakeLossControlPanel(qx::print::TForm_VKRPrint& form);
std::unique_ptr<qx::print::PrintOptionsPanel> MakePhotosPanel(qx::print::TForm_VKRPrint& form);
std::unique_ptr<qx::print::PrintOptionsPanel> MakeFormsPanel(qx::print::TForm_VKRPrint& form);
std::unique_ptr<qx::print::PrintOptionsPanel> MakeReportPanel(qx::print::TForm_VKRPrint& form);
std::unique_ptr<qx::print::PrintOptionsPanel> MakeValuationPanel(qx::print::TForm_VKRPrint& form);
std::unique_ptr<qx::print::PrintOptionsPanel> MakeActivityLogPanel(qx::print::TForm_VKRPrint& form);
std::unique_ptr<qx::print::PrintOptionsPanel> MakeInvoicePanel(qx::print::TForm_VKRPrint& form);
std::unique_ptr<qx::print::PrintOptionsPanel> MakeStatementOfLossPanel(qx::print::TForm_VKRPrint& form);
std::unique_ptr<qx::print::PrintOptionsPanel> MakeScannedDocumentPanel(qx::print::TForm_VKRPrint& form);

// A panel of check boxes: the label "Label1" with title (hidden unless showTitle), then
// one box per option, named by its key.
std::unique_ptr<qx::print::PrintOptionsPanel> MakeCheckPanel(CheckOptions& options, const std::string& caption,
                                                             const std::string& title, bool showTitle = true);

}  // namespace qx::reports::claim
