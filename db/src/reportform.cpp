#include "qx/db/reportform.h"

namespace qx::db {

void TVarnokReportForm::setBReadOnly(bool value) {
  if (value == readOnly_) return;
  SetFormEnabled(!value);
  readOnly_ = value;
}

}  // namespace qx::db
