#pragma once
// The program's own wiring, in one place for its main and for the tests that drive it
// as a user does: what it installs at start-up, and the Global Print Screen it shows
// over an open claim.
#include <memory>

#include "qx/app/gprint/gprint_window.h"

class QWidget;

namespace qx::app {

// What the program gives the lower layers at start-up, once its application object and
// UI service are up: every window they ask for (InstallWindowHooks: the set-up dialog,
// the preview, status and wait windows, ...) and the output to the system's printers.
void InstallProgramHooks();

// The Global Print Screen as the program shows it over an open claim: every kind's
// options panel beside its entries, printing through reportSystem; its Help button
// hidden, as there is no help viewer to show the screen's help in.
std::unique_ptr<TForm_GPrint> MakePrintScreen(ClaimOutlineTree& outline, TDBReportSystem& reportSystem,
                                              QWidget* parent = nullptr);

// Shows that screen modally until Done, over a report system that prints to the
// installed printer output.
void ShowPrintScreen(ClaimOutlineTree& outline, QWidget* parent);

}  // namespace qx::app
