#include "qx/reports/claim/reportprint.h"

#include <algorithm>
#include <cmath>

#include "qx/base/ui.h"
#include "qx/db/claimsession.h"
#include "qx/db/common.h"
#include "qx/db/guarded.h"
#include "qx/db/settings.h"
#include "qx/paradox/dataset.h"
#include "qx/paradox/dberror.h"
#include "qx/print/mergefields.h"
#include "qx/print/reportheader.h"
#include "qx/report/canvas.h"
#include "qx/richtext/merge.h"
#include "qx/richtext/paint.h"
#include "qx/richtext/rtf.h"
#include "qx/reports/claim/checkoptions.h"

namespace qx::reports::claim {

namespace rt = qx::richtext;
using qx::db::kGeneralDbError;
using qx::paradox::Table;
using qx::report::Canvas;

namespace {

constexpr const char* kPrintDefsKey = "CB_PrintDefs";
// The standard header block needs this much room above the body.
constexpr int kHeaderTopMargin = 2520;
constexpr const char* kMarginQuestion =
    "Top Margin Is Too Small to Support Header.\nPress Ignore To Print Anyway Or,\nRetry To Edit The Margins.";
constexpr const char* kFormCode = "Form REP-1/Rev B";
// Printers cannot print on the paper's outer band: the header and footer keep this far
// (inches) from every edge, whatever the report's margins.
constexpr double kFurnitureEdge = 0.25;
// The page-field names of a report row, in the order of a page set-up.
constexpr const char* kPageFields[] = {"Pw", "Ph", "Lm", "Rm", "Tm", "Bm"};
// Page lengths beyond this (inches) are not a page: the row is damaged.
constexpr double kMaxPageInches = 100;

ReportPagePropertiesDialog& pageDialog() {
  static ReportPagePropertiesDialog dialog;
  return dialog;
}

using qx::paradox::abortSilentlyIf;

// The editor's page before a row sets it.
rt::PageSetup editorDefaultPage() {
  rt::PageSetup p;
  p.width = 12240;
  p.height = 15840;
  p.marginLeft = p.marginRight = 1880;
  p.marginTop = p.marginBottom = 1440;
  p.headerDistance = p.footerDistance = 720;
  return p;
}

// A one-paragraph text in the editor's default font.
rt::Document notice(const std::string& text) {
  rt::Document d;
  rt::Paragraph p;
  rt::Run r;
  r.format.font = "Arial";
  r.format.halfPoints = 22;
  r.text = text;
  p.content.push_back(std::move(r));
  d.body.blocks.push_back(std::move(p));
  return d;
}

}  // namespace

void SetReportPagePropertiesDialog(ReportPagePropertiesDialog dialog) { pageDialog() = std::move(dialog); }
const ReportPagePropertiesDialog& reportPagePropertiesDialog() { return pageDialog(); }

TForm_ReportPrint::TForm_ReportPrint()
    : ReportTable_(std::make_unique<Table>()),
      ReportFieldTable_(std::make_unique<Table>()),
      options_(std::make_unique<CheckOptions>(
          std::vector<CheckOptions::Box>{{kPrintDefsKey, "Print Merge Fields", "", false}})) {
  document_.page = editorDefaultPage();
}

TForm_ReportPrint::~TForm_ReportPrint() = default;

// ------------------------------------------------------------------ options

bool TForm_ReportPrint::printDefs() const { return options_->checked(kPrintDefsKey); }
void TForm_ReportPrint::setPrintDefs(bool on) {
  options_->setChecked(kPrintDefsKey, on);
  RefreshOptionsPanel();
}
bool TForm_ReportPrint::printDefsEnabled() const { return options_->enabled(kPrintDefsKey); }

void TForm_ReportPrint::SaveOptions(qx::paradox::Field& field) { options_->save(field); }
void TForm_ReportPrint::LoadOptions(qx::paradox::Field& field) {
  options_->load(field);
  RefreshOptionsPanel();
}

// ------------------------------------------------------------------ printing

void TForm_ReportPrint::BeginPrint() {
  // A form can take part in several jobs; tables left open by an aborted one go first.
  for (Table* t : {ReportTable_.get(), ReportFieldTable_.get()})
    if (t->active()) t->close();
  found_ = false;
  ReportTable_->setDatabaseName(qx::db::GetClaimDir(Session()).string());
  ReportTable_->setTableName("Report.DB");
  abortSilentlyIf(qx::db::GuardedOpen(ReportTable_.get(), kGeneralDbError));
  found_ = ReportTable_->findKey({qx::paradox::Scalar::ofNumber(ItemID)});
  ReportFieldTable_->setDatabaseName(qx::db::RequireDataFolder(Session()).string());
  ReportFieldTable_->setTableName("RPTFIELD.DB");
  ReportFieldTable_->setIndexName("UniqueIndex");
  abortSilentlyIf(qx::db::GuardedOpen(ReportFieldTable_.get(), kGeneralDbError));
  FontName = qx::db::ReadUserString(Session(), "RFontName", "Arial");
  FontSize = qx::db::ReadUserInt(Session(), "RFontSize", 10);
  LoadReport();
}

void TForm_ReportPrint::EndPrint() {
  found_ = false;
  abortSilentlyIf(qx::db::GuardedClose(ReportTable_.get(), kGeneralDbError));
  abortSilentlyIf(qx::db::GuardedClose(ReportFieldTable_.get(), kGeneralDbError));
}

rt::Document TForm_ReportPrint::storedText(bool locked) {
  const std::vector<std::uint8_t> bytes = ReportTable_->fieldByName(locked ? "LockedReport" : "Report").asBytes();
  if (bytes.empty()) return {};
  try {
    return rt::readRtf(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
  } catch (const rt::RtfError& e) {
    // The job goes on: the page says why this report is missing.
    const std::string description = ReportTable_->fieldByName("Description").asString();
    return notice("The report \"" + description + "\" cannot be printed: " + e.what() + ".");
  }
}

rt::PageSetup TForm_ReportPrint::storedPage() const {
  rt::PageSetup page = editorDefaultPage();
  int* lengths[] = {&page.width, &page.height, &page.marginLeft, &page.marginRight, &page.marginTop, &page.marginBottom};
  for (std::size_t i = 0; i < std::size(kPageFields); ++i) {
    const double inches = ReportTable_->fieldByName(kPageFields[i]).asFloat();
    // A size that is no size keeps the editor's; a negative margin is none.
    if (!std::isfinite(inches) || inches > kMaxPageInches) continue;
    if (i < 2 && inches <= 0) continue;
    // Cut to whole twips, past the binary fraction that a stored twips / 1440 leaves
    // below the whole number (2903 twips would come back as 2902).
    *lengths[i] = static_cast<int>(std::trunc(std::max(inches, 0.0) * 1440 + 1e-6));
  }
  page.headerDistance = page.footerDistance = 0;
  return page;
}

void TForm_ReportPrint::LoadReport() {
  if (!found_) {
    // A report whose row has gone prints an empty page with its footer, not whatever
    // row the table stands on.
    document_ = {};
    document_.page = editorDefaultPage();
    options_->setEnabled(kPrintDefsKey, true);
    RefreshOptionsPanel();
    putFooter();
    return;
  }
  const bool locked = ReportTable_->fieldByName("Locked").asBoolean();
  options_->setEnabled(kPrintDefsKey, !locked);
  RefreshOptionsPanel();

  document_ = storedText(locked);
  document_.page = storedPage();
  qx::print::MarkMergeFieldAsterisks(document_.body);

  const bool standardHeader = ReportTable_->fieldByName("VARNOK Standard Header").asBoolean();
  while (standardHeader && document_.page.marginTop < kHeaderTopMargin) {
    const auto answer = qx::base::ui().messageBox(qx::base::MsgKind::Warning, kMarginQuestion,
                                                  qx::base::MsgButtons::RetryIgnore);
    if (answer == qx::base::MsgResult::Retry) {
      // Only the page fields are stored: the report's text stays as the user wrote it.
      EditPageProperties();
      continue;
    }
    if (answer == qx::base::MsgResult::Ignore) break;
    // Closed without a button: the text prints as loaded.
    return;
  }

  if (!locked) {
    rt::mergeFields(document_.body,
                    [this](std::string_view name, std::string_view) { return WPRichText1MailMergeGetText(name); });
  }
  // The header block and the footer line stand on every page, in place of every header
  // and footer the text has (its first page's and left pages' too).
  document_.header = {};
  document_.titlePage = document_.facingPages = false;
  document_.firstHeader = document_.leftHeader = document_.firstFooter = document_.leftFooter = {};
  // The header block is as wide as the header's column, which keeps off the edges.
  rt::PageSetup headerPage = document_.page;
  const int edge = static_cast<int>(kFurnitureEdge * 1440);
  headerPage.marginLeft = std::max(headerPage.marginLeft, edge);
  headerPage.marginRight = std::max(headerPage.marginRight, edge);
  qx::print::InsertStandardReportHeader(Session(), document_.header, headerPage, *ReportTable_);
  putFooter();
}

void TForm_ReportPrint::putFooter() {
  rt::Paragraph p;
  rt::Run r;
  r.format.font = "Arial";
  r.format.halfPoints = 12;
  r.text = qx::db::GetEditionName(Session()) + "\n" + kFormCode;
  p.content.push_back(std::move(r));
  document_.footer = {};
  document_.footer.blocks.push_back(std::move(p));
}

std::string TForm_ReportPrint::WPRichText1MailMergeGetText(std::string_view name) {
  if (printDefs() && printDefsEnabled()) return std::string(name);
  if (!Session().ClaimsTable) throw qx::paradox::DatabaseError("The claims table is not open");
  if (!qx::print::FindMergeField(*ReportFieldTable_, name)) return qx::print::InvalidMergeCodeText(name);
  std::string text;
  qx::print::GetMergeFieldValue(Session(), *ReportFieldTable_, *Session().ClaimsTable, text);
  return text;
}

bool TForm_ReportPrint::EditPageProperties() {
  const ReportPagePropertiesDialog& dialog = pageDialog();
  if (!dialog) return false;
  rt::PageSetup page = document_.page;
  if (!dialog(page)) return false;
  document_.page = page;
  if (!ReportTable_->active()) return true;
  abortSilentlyIf(qx::db::GuardedEdit(ReportTable_.get(), kGeneralDbError));
  const int lengths[] = {page.width, page.height, page.marginLeft, page.marginRight, page.marginTop, page.marginBottom};
  for (std::size_t i = 0; i < std::size(kPageFields); ++i)
    ReportTable_->fieldByName(kPageFields[i]).setAsFloat(lengths[i] / 1440.0);
  abortSilentlyIf(qx::db::GuardedPost(ReportTable_.get(), kGeneralDbError));
  return true;
}

void TForm_ReportPrint::PrintBody(Canvas& report) {
  report.setBrush({qx::report::colors::Black, qx::report::BrushStyle::Clear});
  report.setPen({qx::report::colors::Black, qx::report::PenStyle::Solid, qx::report::PenMode::Copy, 1});
  report.setFont("Arial", 10);
  const double pw = document_.page.width / 1440.0, ph = document_.page.height / 1440.0;
  std::unique_ptr<rt::PageLayout> laidOut;
  try {
    laidOut = std::make_unique<rt::PageLayout>(document_, qx::report::referenceMetrics(), kFurnitureEdge);
  } catch (const std::exception& e) {
    // A text the layout refuses still gives its page, with the reason.
    rt::Document failed = notice(std::string("The report cannot be laid out: ") + e.what() + ".");
    failed.page = document_.page;
    failed.footer = document_.footer;
    laidOut = std::make_unique<rt::PageLayout>(failed, qx::report::referenceMetrics(), kFurnitureEdge);
  }
  const rt::PageLayout& layout = *laidOut;
  const int pages = layout.pageCount();
  for (int page = 1; page <= pages; ++page) {
    try {
      layout.paint(report, page, {0, 0, pw, ph, 100});
    } catch (const qx::report::JobCancelled&) {
      throw;
    } catch (const std::exception& e) {
      qx::base::ui().messageBox(qx::base::MsgKind::Information, std::string(e.what()) + " ReportPrint RSOnPrint Error",
                                qx::base::MsgButtons::OK);
    }
    if (page < pages) report.newPage();
  }
}

}  // namespace qx::reports::claim
