/*
 * Gives the print form a CreateControls that adds no widgets.
 */
#include "qx/reports/estimate/estimateprint.h"

#include <QWidget>

namespace qx::reports::estimate {

void TForm_EstimatePrint::CreateControls(QWidget&) {}

}  // namespace qx::reports::estimate
