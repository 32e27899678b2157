#pragma once
// The Qt font that draws and measures a report font at the reference pixel size.
#include <QFont>

#include "qx/report/types.h"

namespace qx::report {

QFont referenceQFont(const Font& font);

}  // namespace qx::report
