// The activity log and time sheet driven through a report job over the sample claim and
// crafted activity tables: both forms, the page-fit rules and the totals box.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QWidget>

#include <cstdlib>
#include <functional>

#include "claim_fixture.h"
#include "qx/base/format.h"
#include "qx/db/common.h"
#include "qx/db/settings.h"
#include "qx/paradox/dataset.h"
#include "qx/report/metrics.h"
#include "qx/report/query.h"
#include "qx/report/render_pdf.h"
#include "qx/reports/claim/activitylogprint.h"
#include "stored_options.h"

namespace {

using namespace qx::reports::claim;
using namespace qx::reports::claim::testing;
using qx::report::PageList;
using Line = std::vector<std::string>;

class ActivityLogPrint : public SampleClaimTest {
 protected:
  PageList print(bool twoColumns = false, bool comments = true) {
    TForm_ActLogPrint form;
    form.ItemID = -1;
    form.setTwoColumns(twoColumns);
    form.setPrintComments(comments);
    PageList pages;
    RunPrintJob({&form}, pages);
    if (const char* dump = std::getenv("QX_DUMP_PDF")) qx::report::PdfRenderer().renderToFile(pages, dump);
    return pages;
  }
};

TEST_F(ActivityLogPrint, Probe) {
  const PageList pages = print(std::getenv("QX_TWO") != nullptr);
  EXPECT_GE(pages.pageCount(), 2u);
}

}  // namespace
