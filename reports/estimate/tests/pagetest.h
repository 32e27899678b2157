#pragma once
// Shared pieces of the cover and total page tests: a form that lets the tests call the
// pages on a canvas of their own, and the sample claim opened for them.
#include <functional>
#include <memory>
#include <regex>
#include <string>

#include "qx/base/ui.h"
#include "qx/db/claimsession.h"
#include "qx/paradox/dataset.h"
#include "qx/report/canvas.h"
#include "qx/reports/estimate/estimateprint.h"
#include "qx/reports/testing/claim_session_fixture.h"

namespace qx::reports::estimate::testing {

constexpr int kBuildingId = 11, kApsId = 12, kContentsId = 13;

class PageForm : public TForm_EstimatePrint {
 public:
  using TForm_EstimatePrint::TForm_EstimatePrint;
  using TForm_EstimatePrint::PrintCoverPage;
  using TForm_EstimatePrint::PrintTotalPage;
};

inline std::unique_ptr<PageForm> MakePageForm(qx::db::ClaimSession& session, int id) {
  auto form = std::make_unique<PageForm>(session);
  form->ItemID = id;
  form->PrepareOptions();
  form->PrintKind = id == kContentsId ? 8 : id == kApsId ? 9 : 7;
  return form;
}

// Letter paper unless told; margins as the estimate report's pages have them below
// the header.
inline qx::report::PageList OnCanvas(const std::function<void(qx::report::Canvas&)>& draw, double height = 11) {
  qx::report::PageList pages;
  qx::report::PageSetup setup;
  setup.height = height;
  qx::report::Canvas c(pages, setup);
  c.beginJob();
  c.setMargins(0.5, 1.2, 0.5, 0.65);
  c.setFont("Arial", 10);
  draw(c);
  c.endJob();
  return pages;
}

inline std::string Money(double v) { return TForm_EstimatePrint::MoneyText(v); }

// A regular expression matching the text literally.
inline std::string Literal(const std::string& s) {
  return std::regex_replace(s, std::regex(R"([$().*+?\[\]{}|^\\])"), R"(\$&)");
}

// Field values of the estimate's row as it stands (after the engine's recalculation).
inline double Field(const qx::db::ClaimSession& session, int id, const char* name) {
  qx::paradox::Table* e = session.EstimateTable;
  e->findKey({qx::paradox::Scalar::ofNumber(id)});
  auto f = e->findField(name);
  return f ? f->asFloat() : 0;
}

// The sample claim opened with a scripted user interface, and the estimate rows
// changed before a form is made.
class EstimatePageTest : public qx::reports::testing::SampleClaimTest {
 protected:
  void SetUp() override {
    SampleClaimTest::SetUp();
    ui_.install();
  }
  void setFields(int id, const std::function<void(qx::paradox::Table&)>& change) {
    auto e = openWorkTable("ESTIMATE.DB");
    ASSERT_TRUE(e->findKey({qx::paradox::Scalar::ofNumber(id)}));
    e->edit();
    change(*e);
    e->post();
    e->close();
  }
  qx::base::ScriptedUi ui_;
};

}  // namespace qx::reports::estimate::testing
