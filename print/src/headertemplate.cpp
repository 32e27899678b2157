// The custom page header of estimate pages.  The stored template keeps its merge
// fields: every print merges a copy, so nothing that fails while printing can leave
// merged text in the table.
#include "qx/print/headertemplate.h"


#include <algorithm>
#include <cmath>
#include <cstdint>
#include <span>

#include "qx/print/mergefields.h"
#include "qx/print/report_system.h"
#include "qx/base/format.h"
#include "qx/base/ui.h"
#include "qx/db/claimsession.h"
#include "qx/db/common.h"
#include "qx/db/guarded.h"
#include "qx/db/settings.h"
#include "qx/imaging/image.h"
#include "qx/base/paths.h"
#include "qx/metafile/reader.h"
#include "qx/paradox/dataset.h"
#include "qx/richtext/merge.h"
#include "qx/richtext/paint.h"
#include "qx/richtext/rtf.h"

namespace qx::print {

namespace rt = qx::richtext;
using qx::db::kGeneralDbError;
using qx::paradox::Table;

namespace {

using qx::paradox::abortSilentlyIf;

std::unique_ptr<Table> dataFolderTable(const qx::db::ClaimSession& session, const char* name) {
  auto t = std::make_unique<Table>();
  t->setDatabaseName(qx::db::RequireDataFolder(session).string());
  t->setTableName(name);
  return t;
}

// Sizes are in twips, 1440 to the inch. With no margins the page is exactly the header box, so the
// page count of a document laid out on it tells whether the text fits the header.
rt::PageSetup templatePage() {
  rt::PageSetup p;
  p.width = kHeaderPageWidth;
  p.height = kHeaderPageHeight;
  p.marginLeft = p.marginRight = p.marginTop = p.marginBottom = 0;
  p.headerDistance = p.footerDistance = 0;
  return p;
}

// The hourglass for the length of a scope.
struct Hourglass {
  int previous = qx::db::SetHourglass();
  ~Hourglass() { qx::db::RestoreCursor(previous); }
};

void showPrintError(const std::exception& e) {
  qx::base::ui().messageBox(qx::base::MsgKind::Information, std::string(e.what()) + " ReportPrint RSOnPrint Error",
                            qx::base::MsgButtons::OK);
}

// Merge results print in black.
void blackMergeText(rt::Text& text) {
  auto paragraph = [](rt::Paragraph& p) {
    for (rt::Inline& in : p.content) {
      // A field's result loses its colour whatever its style, while a loose run must carry the
      // MergeText style; other coloured text of the template keeps its colour.
      if (auto* f = std::get_if<rt::Field>(&in))
        for (rt::Run& r : f->result) r.format.color.reset();
      else if (auto* r = std::get_if<rt::Run>(&in); r && (r->format.styles & rt::MergeText))
        r->format.color.reset();
    }
  };
  for (rt::Block& b : text.blocks) {
    if (auto* p = std::get_if<rt::Paragraph>(&b)) {
      paragraph(*p);
      continue;
    }
    for (auto& row : std::get<rt::Table>(b).rows)
      for (auto& cell : row.cells)
        for (auto& p : cell.paragraphs) paragraph(p);
  }
}

}  // namespace

// After construction the header table is in edit state on the user's row and document_ holds that
// row's template, empty for a new user; the methods below start from that state. A Guarded call
// returns true when it failed, as the throws in FormDestroy show.
TForm_Header::TForm_Header(const qx::db::ClaimSession& session, bool printOnly)
    : session_(session),
      printOnly_(printOnly),
      headerTable_(dataFolderTable(session, "HEADER.DB")),
      fieldTable_(dataFolderTable(session, "RPTFIELD.DB")) {
  abortSilentlyIf(qx::db::GuardedOpen(headerTable_.get(), kGeneralDbError));
  // Edit only once the user's row is found: editing an empty table would start a
  // blank row that the append then posts as a second row.
  if (!headerTable_->locate("UserID", {qx::paradox::Scalar::ofNumber(session_.CurrentUserID)})) {
    AppendUserHeader();
  } else {
    abortSilentlyIf(qx::db::GuardedEdit(headerTable_.get(), kGeneralDbError));
    document_ = loadTemplate();
  }
  // This changes the text in memory only; the stored row keeps its asterisks until
  // SaveCurrentEdits writes document_.
  MarkMergeFieldAsterisks(document_.body);
  fieldTable_->setIndexName("UniqueIndex");
  abortSilentlyIf(qx::db::GuardedOpen(fieldTable_.get(), kGeneralDbError));
}

TForm_Header::~TForm_Header() {
  // Quiet: every change to the row has been posted where it was made.
  for (Table* t : {headerTable_.get(), fieldTable_.get()}) {
    // Each table has its own try, so a failure on the first cannot leave the second open, and no
    // exception leaves the destructor. Tables already closed by FormDestroy are passed over.
    try {
      if (t && t->active()) {
        if (t->state() != qx::paradox::DataSetState::Browse) t->cancel();
        t->close();
      }
    } catch (const std::exception&) {
    }
  }
}

rt::Document TForm_Header::loadTemplate() {
  rt::Document d;
  const std::vector<std::uint8_t> bytes = headerTable_->fieldByName("Contents").asBytes();
  if (!bytes.empty()) {
    try {
      d = rt::readRtf(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
    } catch (const rt::RtfError& e) {
      // A broken template shows as empty; the stored one is left alone.
      qx::base::ui().showError(e.what());
      d = {};
    }
  }
  // Set after the read, because the assignment from readRtf replaces the whole document, page
  // included. Whatever page size the stored text carries, the header box is used.
  d.page = templatePage();
  return d;
}

// Asterisks are stripped again although the constructor did it, since document_ may have been
// edited in between. The colour is taken off last so that it covers the runs as the merge leaves
// them.
rt::Document TForm_Header::mergedTemplate() {
  rt::Document merged = document_;
  MarkMergeFieldAsterisks(merged.body);
  rt::mergeFields(merged.body, [this](std::string_view name, std::string_view current) {
    return DBWP1MailMergeGetText(name, current);
  });
  blackMergeText(merged.body);
  return merged;
}

// The contents matter only when the name is not in the catalogue: they then appear inside the
// invalid-code text.
std::string TForm_Header::DBWP1MailMergeGetText(std::string_view fieldName, std::string_view contents) {
  if (!session_.ClaimsTable) throw qx::paradox::DatabaseError("The claims table is not open");
  return MergeFieldText(session_, *fieldTable_, *session_.ClaimsTable, fieldName, contents);
}

// Paints the first page only and returns the new top margin, which the caller has to set: the
// present margin plus the header height plus 0.05 inch. A height of 1440 twips under a margin of
// 0.5 would give 1.55. A paint error is shown, but the space is still reserved.
double TForm_Header::RenderHeader(qx::report::Canvas& report) {
  Hourglass hourglass;
  abortSilentlyIf(qx::db::GuardedPost(headerTable_.get(), kGeneralDbError));
  abortSilentlyIf(qx::db::GuardedEdit(headerTable_.get(), kGeneralDbError));
  const rt::Document merged = mergedTemplate();

  report.setBrush({qx::report::colors::Black, qx::report::BrushStyle::Clear});
  report.setPen({qx::report::colors::Black, qx::report::PenStyle::Solid, qx::report::PenMode::Copy, 1});
  report.setFont("Arial", 10);

  // Centres a block 7.25 inches wide. A page 8.5 wide gives 0.625, exactly 375 grid steps; a page
  // 8.268 wide gives 0.509, which is 305.4 steps and is cut to 305, about 0.5083.
  const double x0 = (report.pageWidth() - 7.25) / 2;
  const double w = kHeaderPageWidth / 1440.0, h = kHeaderPageHeight / 1440.0;
  // On the 600-dpi grid the header has always been placed on.
  const double left = std::trunc(x0 * 600) / 600, top = std::trunc((report.marginTop() + 0.02) * 600) / 600;
  try {
    rt::PageLayout(merged).paint(report, 1, {left, top, left + w, top + h, 100});
  } catch (const qx::report::JobCancelled&) {
    // A cancel has to reach the job; caught by the handler below it would be shown as an error and
    // printing would go on.
    throw;
  } catch (const std::exception& e) {
    showPrintError(e);
  }
  const double result = report.marginTop() + h + 0.04 + 0.01;
  abortSilentlyIf(qx::db::GuardedEdit(headerTable_.get(), kGeneralDbError));
  return result;
}

// Prints the template by itself, from the page's corner and without the centring of RenderHeader.
// Text too tall for the box continues on further pages, and an error on one page does not stop the
// next.
void TForm_Header::PrintTemplatePages(qx::report::Canvas& report) {
  Hourglass hourglass;
  abortSilentlyIf(qx::db::GuardedPost(headerTable_.get(), kGeneralDbError));
  abortSilentlyIf(qx::db::GuardedEdit(headerTable_.get(), kGeneralDbError));
  const rt::Document merged = mergedTemplate();
  const double w = kHeaderPageWidth / 1440.0, h = kHeaderPageHeight / 1440.0;
  rt::PageLayout layout(merged);
  for (int page = 1; page <= layout.pageCount(); ++page) {
    if (page > 1) report.newPage();
    try {
      layout.paint(report, page, {0, 0, w, h, 100});
    } catch (const qx::report::JobCancelled&) {
      throw;
    } catch (const std::exception& e) {
      showPrintError(e);
    }
  }
  abortSilentlyIf(qx::db::GuardedEdit(headerTable_.get(), kGeneralDbError));
}

void TForm_Header::PrintForm(TDBReportSystem& system) {
  Hourglass hourglass;
  qx::report::SavedEvents saved(system.Job);
  // The handler holds a pointer to this form, so it may run only while the form is alive. The
  // earlier handlers are saved on the line before, ahead of this assignment.
  system.Job.onPrint = [this](qx::report::Canvas& report) { PrintTemplatePages(report); };
  system.ExecuteForUser(session_);
}

// Leaves the new row posted and back in edit state, as the constructor does for a row it finds.
// Contents is not written here; SaveCurrentEdits fills it.
void TForm_Header::AppendUserHeader() {
  abortSilentlyIf(qx::db::GuardedPost(headerTable_.get(), kGeneralDbError));
  abortSilentlyIf(qx::db::GuardedInsert(headerTable_.get(), kGeneralDbError));
  headerTable_->fieldByName("UserID").setAsInteger(session_.CurrentUserID);
  document_ = rt::Document{};
  document_.page = templatePage();
  abortSilentlyIf(qx::db::GuardedPost(headerTable_.get(), kGeneralDbError));
  abortSilentlyIf(qx::db::GuardedEdit(headerTable_.get(), kGeneralDbError));
}

// The position counts inlines, not characters, and is cut to the end: 9 in a paragraph of 3
// inlines appends. When nothing is chosen the paragraph is untouched. The change stays in memory
// until SaveCurrentEdits.
bool TForm_Header::InsertMergeField(rt::Paragraph& paragraph, std::size_t position) {
  int index = 0;
  std::string code, name;
  if (!SelectMergeField(session_, index, code, name)) return false;
  position = std::min(position, paragraph.content.size());
  paragraph.content.insert(paragraph.content.begin() + static_cast<std::ptrdiff_t>(position),
                           MakeTemplateMergeField(code, name));
  return true;
}

bool TForm_Header::FormCloseQuery() {
  if (printOnly_ || HeaderTemplateFits(document_)) return true;
  qx::base::ui().showMessage(kHeaderHeightRule);
  return false;
}

// The row must be in edit state before the field is assigned, and is put back into it after the
// post, ready for the next change.
void TForm_Header::SaveCurrentEdits() {
  abortSilentlyIf(qx::db::GuardedEdit(headerTable_.get(), kGeneralDbError));
  const std::string rtf = rt::writeRtf(document_);
  headerTable_->fieldByName("Contents").setAsBytes(std::vector<std::uint8_t>(rtf.begin(), rtf.end()));
  abortSilentlyIf(qx::db::GuardedPost(headerTable_.get(), kGeneralDbError));
  abortSilentlyIf(qx::db::GuardedEdit(headerTable_.get(), kGeneralDbError));
}

// A fresh row with the same UserID takes the place of the deleted one, so the form still has a
// current row to edit. document_ is emptied to match, and needs its page again because the
// assignment replaced it.
void TForm_Header::DeleteTemplate() {
  abortSilentlyIf(qx::db::GuardedPost(headerTable_.get(), kGeneralDbError));
  abortSilentlyIf(qx::db::GuardedDelete(headerTable_.get(), kGeneralDbError));
  abortSilentlyIf(qx::db::GuardedInsert(headerTable_.get(), kGeneralDbError));
  headerTable_->fieldByName("UserID").setAsInteger(session_.CurrentUserID);
  document_ = rt::Document{};
  document_.page = templatePage();
  abortSilentlyIf(qx::db::GuardedPost(headerTable_.get(), kGeneralDbError));
  abortSilentlyIf(qx::db::GuardedEdit(headerTable_.get(), kGeneralDbError));
}

// The closing path that reports, meant to run before the destructor. Pending changes are posted
// while the table is still open. A throw at one step skips the rest, and the destructor then
// closes what is left.
void TForm_Header::FormDestroy() {
  if (qx::db::GuardedPost(headerTable_.get(), kGeneralDbError)) throw qx::paradox::DatabaseError("1");
  if (qx::db::GuardedClose(headerTable_.get(), kGeneralDbError)) throw qx::paradox::DatabaseError("2");
  if (qx::db::GuardedClose(fieldTable_.get(), kGeneralDbError)) throw qx::paradox::DatabaseError("");
}

std::optional<rt::Picture> LoadTemplatePicture(const std::filesystem::path& file) {
  const std::string ext = qx::base::UpperCase(file.extension().string());
  if (ext != ".JPG" && ext != ".BMP" && ext != ".WMF") {
    qx::base::ui().messageBox(qx::base::MsgKind::Warning, kGraphicTypesWarning, qx::base::MsgButtons::OK);
    return std::nullopt;
  }
  rt::Picture pic;
  pic.goalWidth = kGraphicWidth;
  pic.goalHeight = kGraphicHeight;
  try {
    // Pictures for a one-inch header: 64 MB is far more than any needs.
    const std::string bytes = qx::base::readFile(file, 64u * 1024u * 1024u);
    const auto* data = reinterpret_cast<const std::uint8_t*>(bytes.data());
    if (ext == ".WMF") {
      // The text keeps a Windows metafile without its placeable header.
      std::size_t skip = 0;
      if (bytes.size() >= 22 && bytes.compare(0, 4, "\xD7\xCD\xC6\x9A") == 0) skip = 22;
      pic.format = rt::PictureFormat::Wmf;
      pic.data.assign(data + skip, data + bytes.size());
      const auto m = qx::metafile::parseMetafile(pic.data);
      if (m.header.format != qx::metafile::Format::Windows) throw std::runtime_error("not a Windows metafile");
      // Twips become hundredths of a millimetre, 2540 to the inch: 2880 gives 5080.
      pic.widthPx = kGraphicWidth * 2540 / 1440;
      pic.heightPx = kGraphicHeight * 2540 / 1440;
    } else {
      // Decoded once, within the picture layer's limits, to know it is whole and its size.
      const std::span<const std::uint8_t> span(data, bytes.size());
      const auto wanted = ext == ".JPG" ? qx::imaging::Format::Jpeg : qx::imaging::Format::Bmp;
      const qx::imaging::DecodedPage page = qx::imaging::DecodeImage(span);
      // The content must agree with the extension: a bitmap saved as .JPG is refused, because its
      // bytes would otherwise go into the text under the wrong format.
      if (qx::imaging::DetectFormat(span) != wanted || page.status != qx::imaging::Status::Ok)
        throw std::runtime_error("not a readable image");
      pic.widthPx = page.image.width();
      pic.heightPx = page.image.height();
      if (ext == ".JPG") {
        pic.format = rt::PictureFormat::Jpeg;
        pic.data.assign(data, data + bytes.size());
      } else {
        // The text keeps a bitmap without its file header.
        pic.format = rt::PictureFormat::Bitmap;
        // The file header is 14 bytes long; a bitmap that decoded is longer than that, so the
        // range is valid.
        pic.data.assign(data + 14, data + bytes.size());
      }
    }
  } catch (const std::exception&) {
    qx::base::ui().showMessage(kGraphicError);
    return std::nullopt;
  }
  return pic;
}

// For code TAG12 and name Agent the instruction is " MERGEFIELD TAG12 " and the shown text is
// [[Agent]]. The MergeText style is what the asterisk and colour passes look for; 22 half points
// are 11 points.
rt::Field MakeTemplateMergeField(std::string_view fieldCode, std::string_view fieldName) {
  rt::Field f;
  f.instruction = " MERGEFIELD " + std::string(fieldCode) + " ";
  f.mergeName = std::string(fieldCode);
  rt::Run shown;
  shown.format.font = "Arial";
  shown.format.halfPoints = 22;
  shown.format.styles = rt::MergeText;
  shown.text = "[[" + std::string(fieldName) + "]]";
  f.result.push_back(std::move(shown));
  return f;
}

bool HeaderTemplateFits(const rt::Document& document) {
  const int pages = rt::pageCount(document);
  if (pages <= 1) return true;
  if (pages > 2 || document.body.blocks.empty()) return false;
  // Two pages: only an empty last paragraph may stand on the second.
  const auto* last = std::get_if<rt::Paragraph>(&document.body.blocks.back());
  if (!last || !rt::plainText(*last).empty()) return false;
  // The layout is repeated on a copy without the last paragraph, to show that this empty one alone
  // causes the second page, as it can after a table that fills the box.
  rt::Document without = document;
  without.body.blocks.pop_back();
  return rt::pageCount(without) == 1;
}

// A setting of 1 prints the user's template; other values, and the default of 0, leave 1.01 inches
// blank instead. The margins are added to, not set, so calling this twice without resetting them
// moves top and bottom further in.
void PrintCustomPageHeader(const qx::db::ClaimSession& session, qx::report::Canvas& report) {
  if (qx::db::ReadUserInt(session, "Header-Choice", 0) == 1) {
    TForm_Header form(session, true);
    report.setMarginTop(form.RenderHeader(report));
    form.FormDestroy();
  } else {
    report.setMarginTop(report.marginTop() + 1.0 + 0.01);
  }
  report.setMarginBottom(report.marginBottom() + 0.3);
  report.home();
}

}  // namespace qx::print
