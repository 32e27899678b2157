#pragma once
// The options panels of the estimate print forms, one maker per print kind: the
// print-kind factory names each beside its form.
#include <memory>

#include "qx/print/printform.h"

namespace qx::reports::estimate {

// Building, contents and APS estimates: Qt widgets over the form's
// EstimatePrintOptions.  Every user change goes to the options, which run their click
// rules; then every widget shows the options again.
std::unique_ptr<qx::print::PrintOptionsPanel> MakeEstimatePanel(qx::print::TForm_VKRPrint& form);
// ALE estimates: no options.
std::unique_ptr<qx::print::PrintOptionsPanel> MakeAlePanel(qx::print::TForm_VKRPrint& form);

}  // namespace qx::reports::estimate
