// The scanned documents over the sample claim's two TIFF scans (three pages and one),
// and documents that are empty, damaged or in formats that are not printed.
#include <gtest/gtest.h>

#include <QLabel>
#include <QPushButton>

#include "qx/base/ui.h"
#include "qx/db/claimsession.h"
#include "qx/db/common.h"
#include "qx/paradox/dataset.h"
#include "qx/print/printrun.h"
#include "qx/print/widgets/options_panel.h"
#include "qx/reports/claim/widgets/panels.h"
#include "qx/report/query.h"
#include "qx/reports/claim/scandocprint.h"
#include "qx/reports/testing/claim_session_fixture.h"
#include "samples.h"

namespace {

using namespace qx::reports::claim;
using namespace qx::reports::testing;
using qx::report::OpKind;
using qx::report::PageList;
using Bytes = std::vector<std::uint8_t>;

class ScannedDocuments : public SampleClaimTest {
 protected:
  PageList print(TForm_ScanDocPrint& form) {
    PageList pages;
    qx::print::PrintRun::Run({&form}, pages);
    return pages;
  }
  void addDocument(int id, const std::string& description, const Bytes& bytes) {
    auto docs = openWorkTable("SCNDOC.DB");
    docs->append();
    docs->fieldByName("UniqueTransaction").setAsInteger(id);
    docs->fieldByName("Description").setAsString(description);
    if (!bytes.empty()) docs->fieldByName("ImageData").setAsBytes(bytes);
    docs->post();
    docs->close();
  }
  std::string policy() const { return session().ClaimsTable->fieldByName("PolicyNumber").asString(); }
};

std::vector<qx::report::Op> images(const PageList& pages, std::size_t page) {
  std::vector<qx::report::Op> out;
  for (const auto shown = pages.page(page); const auto* op : qx::report::opsOfKind(shown, OpKind::Image))
    out.push_back(*op);
  return out;
}

// Both sample scans: a sheet per TIFF page, numbered on through the item, each under
// the policy strip, the picture in the rectangle its proportions give.
TEST_F(ScannedDocuments, EveryTiffPageOnASheetOfItsOwn) {
  TForm_ScanDocPrint form(session());
  ASSERT_EQ(form.Documents.src().size(), 2u);
  EXPECT_EQ(form.Documents.src()[0].text, "Signed Proof of Loss");
  form.Documents.includeAll();
  const PageList pages = print(form);
  ASSERT_EQ(pages.pageCount(), 4u);
  for (std::size_t p = 0; p < 4; ++p) {
    SCOPED_TRACE(p);
    EXPECT_TRUE(qx::report::findText(pages, p, "page " + std::to_string(p + 1)));
    EXPECT_TRUE(qx::report::findText(pages, p, "ScanDoc-1/" + qx::db::GetVersionText()));
    EXPECT_TRUE(qx::report::findText(pages, p, "POLICY NUMBER: "));
    EXPECT_TRUE(qx::report::findText(pages, p, policy()));
    const auto ops = images(pages, p);
    ASSERT_EQ(ops.size(), 1u);
    // Letter pages at 200 dpi (1700 x 2200): to 7.5 in across, 7.5 x 22/17 down.
    EXPECT_NEAR(ops[0].x1, 0.3, 1e-9);
    EXPECT_NEAR(ops[0].y1, 0.65, 1e-9);
    EXPECT_NEAR(ops[0].x2, 7.5, 1e-9);
    EXPECT_NEAR(ops[0].y2, 7.5 * 2200 / 1700, 1e-9);
    // The strip: a box 0.3 in high across the printable width at the top margin.
    bool strip = false;
    for (const auto shown = pages.page(p); const auto* r : qx::report::opsOfKind(shown, OpKind::Rect))
      strip |= std::abs(r->x1 - 0.3) < 1e-9 && std::abs(r->y1 - 0.3) < 1e-9 && std::abs(r->x2 - 8.2) < 1e-9 &&
               std::abs(r->y2 - 0.6) < 1e-9;
    EXPECT_TRUE(strip) << qx::report::dumpPage(pages, p);
  }
  // Each page of the three-page scan is its own picture.
  EXPECT_NE(images(pages, 0)[0].ref, images(pages, 1)[0].ref);
  EXPECT_NE(images(pages, 1)[0].ref, images(pages, 2)[0].ref);
}

TEST_F(ScannedDocuments, NothingChosenPrintsNothing) {
  TForm_ScanDocPrint form(session());
  const PageList pages = print(form);
  for (std::size_t p = 0; p < pages.pageCount(); ++p) EXPECT_TRUE(pages.page(p).ops.empty());
}

// Wide and tall pictures take the width or the height; documents that are empty, in a
// format not printed or damaged keep only strip and footer; a damaged one says that the
// page is blank, and the job goes on.
TEST_F(ScannedDocuments, RectanglesAndDocumentsWithoutPicture) {
  namespace s = qx::imaging::samples;
  Bytes pcx(128, 0);
  pcx[0] = 0x0A, pcx[1] = 5, pcx[2] = 1, pcx[3] = 8;
  Bytes cutTiff = s::tiff({{200, 300}});
  cutTiff.resize(cutTiff.size() / 3);
  addDocument(10, "Wide", s::qtWritten("PNG", 400, 100));
  addDocument(11, "Tall", s::qtWritten("PNG", 100, 400));
  addDocument(12, "Empty", {});
  addDocument(13, "Paintbrush", pcx);
  addDocument(14, "Cut Off", cutTiff);
  addDocument(15, "Forged", s::forgedPng(60000, 60000));
  addDocument(16, "Icon", s::qtWritten("ICO", 32, 32));  // not in the documents' list
  addDocument(17, "No Width", s::forgedGif(0, 40));
  addDocument(-3, "Hidden", s::qtWritten("PNG", 10, 10));
  TForm_ScanDocPrint form(session());
  for (const auto& item : form.Documents.src()) EXPECT_NE(item.text, "Hidden");
  for (const char* name : {"Wide", "Tall", "Empty", "Paintbrush", "Cut Off", "Forged", "Icon", "No Width"})
    ASSERT_TRUE(form.Documents.includeByText(name)) << name;
  auto& ui = dynamic_cast<qx::base::ScriptedUi&>(qx::base::ui());
  const PageList pages = print(form);
  ASSERT_EQ(pages.pageCount(), 8u);
  const auto wide = images(pages, 0), tall = images(pages, 1);
  ASSERT_EQ(wide.size(), 1u);
  ASSERT_EQ(tall.size(), 1u);
  EXPECT_NEAR(wide[0].x2, 7.5, 1e-9);
  EXPECT_NEAR(wide[0].y2, 7.5 * 100 / 400, 1e-9);
  EXPECT_NEAR(tall[0].x2, 10.0 * 100 / 400, 1e-9);
  EXPECT_NEAR(tall[0].y2, 10.0, 1e-9);
  for (std::size_t p = 2; p < 8; ++p) {
    SCOPED_TRACE(p);
    EXPECT_TRUE(images(pages, p).empty());
    EXPECT_TRUE(qx::report::findText(pages, p, "POLICY NUMBER: "));
    EXPECT_TRUE(qx::report::findText(pages, p, "page " + std::to_string(p + 1)));
  }
  // The cut-off, the forged and the empty picture say that their page is blank (no
  // rectangle is worked out for a picture without width); the document without data,
  // the PCX and the icon say nothing.
  std::vector<std::string> expected(3, TForm_ScanDocPrint::kBlankMessage);
  EXPECT_EQ(ui.texts(), expected);
  for (const auto& e : ui.events()) EXPECT_EQ(e.kind, qx::base::MsgKind::Information);
}

TEST_F(ScannedDocuments, ClaimWithoutDocumentsDisablesTheList) {
  emptyWorkTable("SCNDOC.DB");
  TForm_ScanDocPrint form(session());
  form.SetPanelMaker(qx::reports::claim::MakeScannedDocumentPanel);
  QWidget* panel = qx::print::widgets::ClientArea(form);
  auto* none = panel->findChild<QLabel*>("noneLabel");
  ASSERT_NE(none, nullptr);
  EXPECT_FALSE(none->isHidden());
  EXPECT_EQ(none->text().toStdString(), "No Documents available for printing");
  EXPECT_TRUE(panel->findChild<QLabel*>("SrcLabel")->isHidden());
  for (const char* name : {"IncludeBtn", "ExcludeBtn", "IncAllBtn", "ExAllBtn", "MoveUp", "MoveDown"})
    EXPECT_FALSE(panel->findChild<QPushButton*>(name)->isEnabled()) << name;
  EXPECT_EQ(panel->findChild<QPushButton*>("IncludeBtn")->toolTip().toStdString(),
            "Add Selected Document(s) to Print List");
}

}  // namespace
