#include "qx/reports/claim/scandocprint.h"

#include <algorithm>
#include <optional>

#include "pictures.h"
#include "qx/base/format.h"
#include "qx/base/ui.h"
#include "qx/db/claimsession.h"
#include "qx/db/common.h"
#include "qx/db/guarded.h"
#include "qx/db/pagefurniture.h"
#include "qx/imaging/image.h"
#include "qx/paradox/dataset.h"
#include "qx/report/canvas.h"

namespace qx::reports::claim {

using qx::db::kGeneralDbError;
using qx::report::Canvas;
using qx::report::Justify;

namespace {

// The formats a document prints in; any other leaves its sheet with strip and footer.
constexpr const char* kDocumentFormats[] = {"PNG", "GIF",  "PCX", "TGA", "EPS", "JPEG", "JPG",
                                            "PCD", "TIF", "DXF", "TIFF", "WMF", "BMP"};

std::string formCode() { return "ScanDoc-1/" + qx::db::GetVersionText(); }

struct Box {
  double left, top, right, bottom;
};

}  // namespace

TForm_ScanDocPrint::TForm_ScanDocPrint(qx::db::ClaimSession& session)
    : ScanDocTable(std::make_unique<qx::paradox::Table>()) {
  SetSession(&session);
  Caption = "Scanned Documents";
  OfferClaimRows(Session(), *ScanDocTable, "ScnDoc.db", Documents);
}

TForm_ScanDocPrint::~TForm_ScanDocPrint() { qx::db::GuardedClose(ScanDocTable.get(), kGeneralDbError); }

void TForm_ScanDocPrint::ChooseEveryRow() {
  Documents.includeAll();
  RefreshOptionsPanel();
}

void TForm_ScanDocPrint::BeginPrint() {
  // Each job numbers its sheets from the first, however the last one ended.
  pageCounter_ = 1;
  ScanDocTable->first();
}

void TForm_ScanDocPrint::setSheetMargins(Canvas& report) {
  qx::db::SetReportMargins(report, 0.3, report.unprintableBottom() + 0.3, 0.3, 0.3);
}

void TForm_ScanDocPrint::PrintPolicyHeader(Canvas& report) {
  report.setFont("Arial", 10);
  const double left = report.marginLeft(), top = report.marginTop();
  const double width = report.printableWidth();
  report.rectangle(left, top, left + width, top + 0.3);
  report.clearTabs();
  report.setTab(left, Justify::Left, 1.4, 0.03);
  report.setTab(std::nullopt, Justify::Left, width / 2 - 1.4, 0.03);
  report.home();
  report.printTab("POLICY NUMBER: ");
  auto* claims = Session().ClaimsTable;
  report.printTab(claims && claims->active() ? claims->fieldByName("PolicyNumber").asString() : "");
  report.setMarginTop(top + 0.31);
  report.setMarginBottom(report.marginBottom() + 0.3);
  report.home();
}

void TForm_ScanDocPrint::PrintBody(Canvas& report) {
  const auto chosen = Documents.dst();
  for (std::size_t i = 0; i < chosen.size(); ++i) {
    setSheetMargins(report);
    PrintPolicyHeader(report);
    qx::db::PrintPageFooter(Session(), report, "page " + qx::base::IntToStr(pageCounter_), formCode());
    ++pageCounter_;
    PrintPicture(static_cast<int>(i) + 1, chosen[i].id, report, 0);
    if (i + 1 < chosen.size()) report.newPage();
  }
}

void TForm_ScanDocPrint::PrintPicture(int, int rowId, Canvas& report, double y) {
  // A row that has gone leaves its sheet with strip and footer rather than printing
  // whatever row the table stands on.
  if (!ScanDocTable->locate("UniqueTransaction", {qx::paradox::Scalar::ofNumber(rowId)})) return;
  const auto imageData = ScanDocTable->fieldByName("ImageData");
  std::vector<std::uint8_t> bytes = imageData.asBytes();
  if (bytes.empty()) return;
  const qx::imaging::Format format = qx::imaging::DetectFormat(bytes);
  // Formats nothing here decodes (PCX, EPS, PCD, DXF) count as not in the list.
  if (!detail::formatListed(format, kDocumentFormats) || !qx::imaging::CanDecode(format)) return;
  const auto doc = std::make_shared<const qx::imaging::ImageDocument>(std::move(bytes), detail::placeOf(imageData));

  std::optional<Box> rect;
  // The rectangle comes from the page's size only once the page is known to hold a
  // picture: an empty page never reaches the divisions.
  auto boxFor = [&](const detail::ListedPicture& image) {
    if (!rect) {
      const double w = image.width(), h = image.height();
      rect = Box{report.marginLeft(), y + 0.65, std::min(10 * w / h, 7.5), std::min(7.5 * h / w, 10.0)};
    }
    return *rect;
  };
  // One page onto the current sheet; a page without picture data says so and the
  // sheet keeps its strip and footer.  The page is decoded once here to know that it
  // decodes, and again (reduced to its box) when the sheet is rendered.
  auto drawPage = [&](int page) {
    const qx::imaging::PageInfo info = doc->page(page);
    if (info.width <= 0 || info.height <= 0 || doc->check(page).status != qx::imaging::Status::Ok) {
      qx::base::ui().showInfo(kBlankMessage);
      return;
    }
    const detail::ListedPicture picture(doc, page);
    const Box b = boxFor(picture);
    picture.draw(report, b.left, b.top, b.right, b.bottom);
  };

  if (doc->status() != qx::imaging::Status::Ok) {
    qx::base::ui().showInfo(kBlankMessage);
    return;
  }
  drawPage(0);
  for (int page = 1; page < doc->pageCount(); ++page) {
    report.newPage();
    setSheetMargins(report);
    PrintPolicyHeader(report);
    drawPage(page);
    qx::db::PrintPageFooter(Session(), report, "page " + qx::base::IntToStr(pageCounter_), formCode());
    ++pageCounter_;
  }
}

}  // namespace qx::reports::claim
