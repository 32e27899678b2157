/*
 * Prints the building valuation of one item, ItemID, as a summary, detailed or trade report.
 * BeginPrint puts Value.db on the item's row, has the shared valuation engine load it, finds the
 * claim and fills a scratch table with component lines; an item that cannot be prepared sets
 * skipped_, and the page and body methods then print nothing. ReportShell1 drives the body through
 * three groups counted by groupNumber_: components or trades, construction additions, and building
 * systems. Its handlers run the table printers over the scratch rows while the engine supplies
 * texts and totals. releaseItem undoes the preparation at whatever stage it stands.
 */
#include "qx/reports/claim/valprint.h"

#include <charconv>
#include <filesystem>
#include <stdexcept>

#include "qx/base/format.h"
#include "qx/base/paths.h"
#include "qx/base/ui.h"
#include "qx/db/claimsession.h"
#include "qx/db/common.h"
#include "qx/db/estimatechain.h"
#include "qx/db/guarded.h"
#include "qx/db/helpers.h"
#include "qx/db/pagefurniture.h"
#include "qx/db/paradox_builder.h"
#include "qx/db/tabledefs.h"
#include "qx/estimate/session.h"
#include "qx/estimate/valuation.h"
#include "qx/paradox/dataset.h"
#include "qx/paradox/dberror.h"
#include "qx/paradox/writer.h"
#include "qx/report/canvas.h"

namespace qx::reports::claim {

namespace fs = std::filesystem;
using qx::estimate::TVCostForm1;
using qx::paradox::Scalar;
using qx::paradox::Table;
using qx::report::Canvas;
using qx::report::Justify;
using qx::report::TablePrinter;

namespace {

constexpr const char* kSection = "VKRPrint";
// Both names serve twice: to look up the table definition and as file names in the claim folder,
// where files so named are deleted before and after a run.
constexpr const char* kComponentTable = "STRPTTMP.DB";
constexpr const char* kAdditionTable = "RPTXXX01.DB";
constexpr double kNameWidth = 2.0, kCostWidth = 1.5, kItemWidth = 0.5;
constexpr double kColumnMargin = 0.05;
// Rows start on a new page when less than this is left to the page's bottom edge.
constexpr double kRowRoom = 1.5;
// Top of the disclaimer band, from the top of the paper.
constexpr double kFooterTop = 10.0;
// A disclaimer longer than this is not a disclaimer.
constexpr std::uintmax_t kMaxDisclaimerBytes = 64 * 1024;

void unexpected(const std::string& message) { qx::base::ui().showError("Unexpected Exception:  " + message); }

// Runs an event; a failure shows box (or the "Unexpected Exception" box with the error's
// text when box is empty) and the report goes on.  A cancelled job always ends.
template <class F>
void event(const char* box, F&& body) {
  try {
    body();
  } catch (const qx::report::JobCancelled&) {
    // Caught first, as the handlers below would swallow it and the job would run on.
    throw;
  } catch (const std::exception& e) {
    if (box) qx::base::ui().showError(box);
    else unexpected(e.what());
  } catch (...) {
    if (box) qx::base::ui().showError(box);
    else unexpected("");
  }
}

std::string spaces(int n) { return std::string(static_cast<std::size_t>(n), ' '); }

qx::report::TableColumn column(const char* field, double width, Justify justify = Justify::Left) {
  qx::report::TableColumn c;
  c.field = field;
  c.width = width;
  c.justify = justify;
  c.margin = kColumnMargin;
  return c;
}

qx::report::Font font(const char* name, double size, bool bold) {
  qx::report::Font f;
  f.name = name;
  f.size = size;
  f.bold = bold;
  return f;
}

// The addition scratch rows with the calculated Item: the item counter at the moment
// the row is read.
class AdditionRows : public qx::report::ReportDataSet {
 public:
  // Keeps a reference to the form's counter, not a copy, so the numbering follows itemCounter_ as
  // it moves; the counter must outlive this object.
  AdditionRows(Table& table, const int& counter) : rows_(qx::db::MakeReportDataSet(table)), counter_(counter) {}
  void first() override { rows_->first(); }
  void next() override { rows_->next(); }
  bool eof() const override { return rows_->eof(); }
  qx::report::FieldValue field(std::string_view name) const override {
    if (qx::base::SameText(name, "Item")) return static_cast<double>(counter_);
    return rows_->field(name);
  }

 private:
  std::unique_ptr<qx::report::ReportDataSet> rows_;
  const int& counter_;
};

void closeQuietly(Table& table) {
  try {
    table.close();
  } catch (...) {
    // The files go next in any case.
  }
}

}  // namespace

// ---------------------------------------------------------------- options

TForm_ValPrint::TForm_ValPrint()
    : ClaimsTable(std::make_unique<Table>()),
      ReportTempTable(std::make_unique<Table>()),
      RptXXXTable(std::make_unique<Table>()) {
  Caption = "Valuation Report";
}

// Covers a job that ended without EndPrint. An engine made here may still be in the session's
// estimate state at that point, so the session has to outlive this form.
TForm_ValPrint::~TForm_ValPrint() {
  try {
    releaseItem();
  } catch (...) {
    // A destructor passes nothing on.
  }
}

// Sets one of the three flags and clears the others; SaveOptions and BeginPrint rely on this when
// they test two and take the third as given.
void TForm_ValPrint::setReportType(ReportType type) {
  summary_ = type == kSummary;
  detailed_ = type == kDetailed;
  trade_ = type == kTrade;
  RefreshOptionsPanel();
}

void TForm_ValPrint::setInsuranceValues(bool on) {
  insurance_ = on;
  RefreshOptionsPanel();
}

void TForm_ValPrint::SaveOptions(qx::paradox::Field& field) {
  qx::base::IniDocument options;
  options.writeString(kSection, "RadioGroup1", summary_ ? "0" : detailed_ ? "1" : "2");
  qx::print::WriteOptionBool(options, kSection, "InsuranceValuesCheckBox", insurance_);
  qx::print::WriteStoredOptions(field, options);
}

void TForm_ValPrint::LoadOptions(qx::paradox::Field& field) {
  const qx::base::IniDocument options = qx::print::ReadStoredOptions(field);
  // With nothing stored the default is "1", the detailed report. " 2 " is trimmed and taken; "2x"
  // stops the parse before the end and leaves the report type as it was.
  const std::string type = qx::base::Trim(options.readString(kSection, "RadioGroup1", "1"));
  int n = -1;
  const auto [end, ec] = std::from_chars(type.data(), type.data() + type.size(), n);
  // A value that is not a whole number changes nothing, like any number but 0 to 2.
  if (ec == std::errc() && end == type.data() + type.size()) {
    // A stored trade choice turns into a summary where tradeEnabled_ is off.
    if (n == 0) setReportType(kSummary);
    else if (n == 1) setReportType(kDetailed);
    else if (n == 2) setReportType(tradeEnabled_ ? kTrade : kSummary);
  }
  setInsuranceValues(options.readString(kSection, "InsuranceValuesCheckBox", "FALSE") == "TRUE");
}

// ---------------------------------------------------------------- the item

TVCostForm1& TForm_ValPrint::engine() {
  // Looked up in the session on each call, so it makes no difference whether this form or
  // something else made the engine. Throwing turns a missing engine into an error box where the
  // caller runs inside event.
  TVCostForm1* engine = qx::estimate::EstimateState(Session()).VCostForm1;
  if (!engine) throw std::runtime_error("The valuation engine is not there");
  return *engine;
}

// Prepares one item in dependent steps: valuation row, engine, claim row, scratch tables,
// component lines. Missing data ends in skipItem, which undoes the earlier steps; a failed close
// or open of Value.db leaves through an exception instead, before an engine or scratch table of
// this run exists.
void TForm_ValPrint::BeginPrint() {
  // What an earlier run left behind (a job that ended without EndPrint) goes first.
  releaseItem();
  pageCounter_ = 1;
  itemCounter_ = 1;
  skipped_ = false;
  groupNumber_ = 0;
  Table* vt = Session().ValueTable;
  if (!vt) {
    skipItem();
    return;
  }
  // The guarded calls return true on failure. The table is closed first because it may be open on
  // another claim's folder.
  qx::paradox::abortSilentlyIf(qx::db::GuardedClose(vt, qx::db::kGeneralDbError));
  vt->setDatabaseName(qx::db::GetClaimDir(Session()).string());
  vt->setTableName("Value.db");
  qx::paradox::abortSilentlyIf(qx::db::GuardedOpen(vt, qx::db::kGeneralDbError));
  // Without this item's own row nothing of it prints: the table would stand on
  // another valuation's row.
  if (!vt->locate("UniqueTransaction", {Scalar::ofNumber(ItemID)}) ||
      !qx::db::CheckValuationOrigin(Session(), 2, *vt, true)) {
    skipItem();
    return;
  }

  streetBuffer_ = std::make_unique<qx::report::MemoBuf>();
  // An engine already in the session is borrowed. Otherwise one is made and put into the shared
  // slot, where engine() looks; engineMadeHere_ then tells releaseItem that this one is ours to
  // free.
  if (TVCostForm1*& shared = qx::estimate::EstimateState(Session()).VCostForm1; !shared) {
    engine_ = std::make_unique<TVCostForm1>(Session());
    shared = engine_.get();
    engineMadeHere_ = true;
  }
  claimId_ = Session().ClaimsTable ? Session().ClaimsTable->fieldByName("ClaimId").asInteger() : 0;
  claimFolder_ = qx::db::GetClaimDir(Session()).string();
  valuationKey_ = ItemID;
  reportType_ = summary_ ? kSummary : detailed_ ? kDetailed : kTrade;
  try {
    TVCostForm1& e = engine();
    // A borrowed engine is pointed at this valuation as well, so whatever it had loaded gives way
    // to it.
    e.Reset();
    e.SetDatabaseName(claimFolder_);
    e.SetDatabasekey(valuationKey_);
  } catch (...) {
    // The engine has shown what went wrong; a valuation it cannot load prints nothing.
    skipItem();
    return;
  }

  // The claim of this run by its id, or nothing: another claim's policy and adjuster
  // must not print on this valuation.
  bool claimFound = false;
  try {
    if (ClaimsTable->active()) ClaimsTable->close();
    ClaimsTable->setDatabaseName(qx::db::RequireDataFolder(Session()).string());
    ClaimsTable->setTableName("CLAIMS.DB");
    ClaimsTable->setReadOnly(true);
    if (!qx::db::GuardedOpen(ClaimsTable.get(), qx::db::kGeneralDbError))
      claimFound = ClaimsTable->locate("ClaimId", {Scalar::ofNumber(claimId_)});
  } catch (const std::exception& e) {
    unexpected(e.what());
  }
  if (!claimFound) {
    skipItem();
    return;
  }
  try {
    createScratchTables();
  } catch (const qx::paradox::DatabaseError& e) {
    // An error marked silent ends the item without a box; others are shown.
    if (!e.silent()) unexpected(e.what());
    skipItem();
    return;
  } catch (const std::exception& e) {
    unexpected(e.what());
    skipItem();
    return;
  }
  try {
    fillComponents();
  } catch (...) {
    // The lines filled so far print; the engine has shown its own box.
  }
  try {
    ReportTempTable->first();
  } catch (...) {
  }
  groupNumber_ = 0;
}

void TForm_ValPrint::createScratchTables() {
  const fs::path folder = claimFolder_;
  qx::db::ParadoxTableFileBuilder builder;
  for (const char* name : {kComponentTable, kAdditionTable}) {
    const qx::db::TableDef* def = qx::db::findTableDef(qx::db::DefNamespace::Claim, name);
    if (!def) throw std::runtime_error(std::string("No definition of ") + name);
    // Scratch rows of an earlier run or of the archive are of no use; the new table is
    // made only where none is, never over a file that stayed.
    for (const fs::path& f : qx::paradox::tableFiles(folder / name)) fs::remove(f);
    // Noted before the table is created, so that removeScratchTables cleans up a half-made file
    // too. The removal above throws on failure, so createTable is not reached while an old file
    // refuses to go.
    scratchFolder_ = claimFolder_;
    builder.createTable(*def, folder / name);
  }
  for (Table* t : {ReportTempTable.get(), RptXXXTable.get()}) {
    if (t->active()) t->close();
    t->setDatabaseName(claimFolder_);
    t->setExclusive(true);
  }
  ReportTempTable->setTableName(kComponentTable);
  RptXXXTable->setTableName(kAdditionTable);
  qx::paradox::abortSilentlyIf(qx::db::GuardedOpen(RptXXXTable.get(), qx::db::kGeneralDbError));
  qx::paradox::abortSilentlyIf(qx::db::GuardedOpen(ReportTempTable.get(), qx::db::kGeneralDbError));
}

void TForm_ValPrint::fillComponents() {
  TVCostForm1& e = engine();
  Table& t = *ReportTempTable;
  // Cost goes in as the engine's ready text, so the component table is not summed; its total comes
  // from the engine in DBTablePrinter1BodyFooterBefore. An error here ends the filling, and
  // BeginPrint keeps the rows posted so far.
  auto row = [&](const std::string& name, const std::string& text, const std::string& cost) {
    t.append();
    t.fieldByName("ComponentName").setAsString(name);
    qx::db::WriteMemoField(t, "ComponentText", text);
    t.fieldByName("ComponentCost").setAsString(cost);
    t.post();
  };
  if (reportType_ == kTrade) {
    // Trades and components count from 1, the additions in fillAdditions from 0.
    const int n = e.GetTradeCount();
    for (int i = 1; i <= n; ++i) row(e.GetTradeSpecifierText(i), e.GetTradeDescription(i), e.GetTradeCostText(i));
    return;
  }
  const int n = e.GetComponentCount();
  for (int p = 1; p <= n; ++p) {
    // Components without cost get no line: of costs 500, 0 and 300 the first and third are
    // printed.
    if (e.GetComponentCostByPos(p) == 0) continue;
    row(e.GetComponentNameByPos(p), e.GetComponentTextByPos(p), e.GetComponentCostTextByPos(p));
  }
}

// Loads the rows of group 1 (construction additions) or 2 (building systems), with type passed on
// to the engine as it is. One scratch table serves both groups, so group 1 must be printed before
// group 2 is filled; without the emptying, the systems would follow the additions again.
void TForm_ValPrint::fillAdditions(int type) {
  TVCostForm1& e = engine();
  Table& t = *RptXXXTable;
  t.emptyTable();
  const int n = e.GetAddonBuiltinCount(type);
  for (int i = 0; i < n; ++i) {
    // Rows keep the engine's order.
    qx::paradox::abortSilentlyIf(qx::db::GuardedAppend(&t, qx::db::kGeneralDbError));
    qx::db::WriteMemoField(t, "Description", e.GetAddonBuiltinExpandedText(type, i));
    t.fieldByName("Cost").setAsFloat(e.GetAddonBuiltinCost(type, i));
    qx::paradox::abortSilentlyIf(qx::db::GuardedPost(&t, qx::db::kGeneralDbError));
  }
}

// The flag outlasts the release: PrintHeader, PrintBody and PrintFooter return at once until the
// next BeginPrint clears it.
void TForm_ValPrint::skipItem() {
  skipped_ = true;
  releaseItem();
}

// An empty scratchFolder_ means no scratch table was begun. It is cleared before the work, so a
// repeated call does nothing.
void TForm_ValPrint::removeScratchTables() {
  if (scratchFolder_.empty()) return;
  const fs::path folder = scratchFolder_;
  scratchFolder_.clear();
  for (Table* t : {ReportTempTable.get(), RptXXXTable.get()}) closeQuietly(*t);
  for (const char* name : {kComponentTable, kAdditionTable}) {
    std::error_code ec;
    // This overload reports through ec instead of throwing, so one file that cannot be removed
    // does not keep the others.
    for (const fs::path& f : qx::paradox::tableFiles(folder / name)) fs::remove(f, ec);
  }
}

// Can be called at different stages and more than once: each step checks or tolerates that its
// part is already gone. The printers hold plain pointers to the two row sets freed here, so they
// must not run again until setUpPrinters has given them new ones.
void TForm_ValPrint::releaseItem() {
  tempRows_.reset();
  additionRows_.reset();
  closeQuietly(*ClaimsTable);
  removeScratchTables();
  if (engineMadeHere_) {
    engineMadeHere_ = false;
    // The slot is emptied before the engine is freed, so the session is not left pointing at it;
    // if another engine has taken the slot meanwhile, that one stays.
    if (TVCostForm1*& shared = qx::estimate::EstimateState(Session()).VCostForm1; shared == engine_.get())
      shared = nullptr;
    // Freeing the engine writes the valuation's totals back.
    engine_.reset();
  }
  streetBuffer_.reset();
}

void TForm_ValPrint::EndPrint() {
  if (!skipped_) {
    // These closes report their errors; releaseItem then closes quietly whatever is left. A
    // skipped item has been released already.
    event(nullptr, [&] {
      for (Table* t : {ReportTempTable.get(), ClaimsTable.get(), RptXXXTable.get()})
        qx::paradox::abortSilentlyIf(qx::db::GuardedClose(t, qx::db::kGeneralDbError));
    });
  }
  releaseItem();
}

// ---------------------------------------------------------------- pages

void TForm_ValPrint::PrintHeader(Canvas& report) {
  if (skipped_) return;
  qx::db::SetReportMargins(report, 0.75, 1.25, 0.75, 0.75);
  setColumnWidths(report);
  // The first page gets its full heading from the shell's onBodyHeader. pageCounter_ is raised by
  // the footer, so it exceeds 1 from the second page on.
  if (pageCounter_ > 1) event(nullptr, [&] { PrintReportHeading(report, true); });
}

// The wrapping columns take what the margins leave of the page.
void TForm_ValPrint::setColumnWidths(Canvas& report) {
  // On a page 8.5 wide with side margins of 0.75, printable is 7.0: the component text gets 7.0 -
  // 2.0 - 1.5 = 3.5 and the additions' description 7.0 - 1.5 - 0.5 = 5.0. The size checks let a
  // header come before setUpPrinters has added the columns.
  const double printable = report.pageWidth() - report.marginLeft() - report.marginRight();
  for (TablePrinter* p : {&DBTablePrinter1, &DBTablePrinter3})
    if (p->columns.size() == 3) p->columns[1].width = printable - kNameWidth - kCostWidth;
  if (DBTablePrinter2.columns.size() == 3) DBTablePrinter2.columns[1].width = printable - kCostWidth - kItemWidth;
}

void TForm_ValPrint::PrintFooter(Canvas& report) {
  if (skipped_) return;
  ReportShell1PageFooter(report);
}

std::string TForm_ValPrint::DisclaimerText(const std::string& text, const std::string& year) {
  // Puts the year in by plain replacement of the first "%s", so other percent signs in the file
  // stay as they are: "Costs of %s, 5% added" with 2001 becomes "Costs of 2001, 5% added".
  const std::size_t at = text.find("%s");
  if (at == std::string::npos) return text;
  return text.substr(0, at) + year + text.substr(at + 2);
}

// Font and page counter are handled outside the event: even if the disclaimer cannot be read, the
// font goes back and the next page still counts as a continuation.
void TForm_ValPrint::ReportShell1PageFooter(Canvas& report) {
  const qx::report::Font saved = report.font();
  event(nullptr, [&] {
    const fs::path file = qx::base::findCaseInsensitive(qx::db::RequireDataFolder(Session()), "disclmyy.txt");
    const std::string text = DisclaimerText(qx::base::readFile(file, kMaxDisclaimerBytes), engine().GetDataYear());
    report.setFont("Arial", 8);
    report.setLineTop(kFooterTop);
    PrintRule(report);
    qx::report::MemoBuf memo(text);
    memo.printStart = report.marginLeft();
    memo.printEnd = report.pageWidth() - report.marginRight();
    memo.block = true;
    // A disclaimer too long for the band must not start a new page from inside the footer.
    memo.pageBreaks = false;
    memo.printLines(report, -1);
  });
  report.setFont(saved);
  ++pageCounter_;
}

void TForm_ValPrint::PrintRuleLine(Canvas& report, int penWidth) {
  const qx::report::Pen saved = report.pen();
  report.setPenColor(qx::report::colors::Black);
  report.setPenStyle(qx::report::PenStyle::Solid);
  report.setPenWidth(penWidth);
  const double top = report.lineTop();
  report.line(report.marginLeft(), top, report.pageWidth() - report.marginRight(), top);
  report.setPen(saved);
}

void TForm_ValPrint::PrintSectionTitle(Canvas& report, const std::string& title) {
  report.pushTabs();
  report.pushFont();
  const double top = report.lineTop();
  PrintRule(report);
  report.setFont("Times New Roman", 12);
  report.setBold(true);
  constexpr double kHeight = 0.25;
  const qx::report::LineMetrics m = report.lineMetrics();
  // Centres the text in the band: half the spare height, then leading and ascent down to the
  // baseline. With height 0.19, leading 0.01 and ascent 0.15 that is top + 0.03 + 0.01 + 0.15 =
  // top + 0.19.
  report.setYPos(top + (kHeight - m.height()) / 2 + m.leading + m.ascent);
  report.clearTabs();
  report.setTab(report.marginLeft(), Justify::Center, report.printableWidth(), 0.15);
  report.printTab(title);
  report.popFont();
  report.setLineTop(top + kHeight);
  report.setXPos(report.marginLeft());
  PrintRule(report);
  report.popTabs();
  report.resetTabs();
}

namespace {
// Arial 10 on four tabs side by side from the left margin, the last one right-aligned.
void labelTabs(Canvas& report, double w1, double w2, double w3, double w4) {
  report.setFont("Arial", 10);
  report.clearTabs();
  report.setTab(report.marginLeft(), Justify::Left, w1);
  report.setTab(std::nullopt, Justify::Left, w2);
  report.setTab(std::nullopt, Justify::Left, w3);
  report.setTab(std::nullopt, Justify::Right, w4);
}
}  // namespace

// Reads the valuation from the session's ValueTable and the policy and adjuster from this form's
// ClaimsTable, so both must stand on the rows BeginPrint found. A continued heading ends after the
// owner block with a rule; the first one also describes the building.
void TForm_ValPrint::PrintReportHeading(Canvas& report, bool continued) {
  static const char* const kTitles[] = {"Building Valuation Summary Report", "Building Valuation Report",
                                        "Building Valuation Trade Report"};
  Table& vt = *Session().ValueTable;
  report.pushFont();
  report.pushTabs();
  // Undoes the pushes in reverse order on each way out, including the early return for a continued
  // page and an exception from a field read.
  struct Restore {
    Canvas& r;
    ~Restore() {
      r.popTabs();
      r.popFont();
    }
  } restore{report};
  report.home();
  report.clearTabs();

  report.setFont("Arial", 20);
  const qx::report::Pen pen = report.pen();
  report.setPenColor(qx::report::colors::Black);
  report.setPenStyle(qx::report::PenStyle::Solid);
  report.setPenWidth(1);
  report.setTab(report.marginLeft(), Justify::Center, report.printableWidth(), 0.5, qx::report::box::All, 10);
  // The type is the index into kTitles; a value out of range falls back to the detailed title
  // instead of reading past the array.
  const int type = reportType_ >= kSummary && reportType_ <= kTrade ? reportType_ : kDetailed;
  report.printTab(std::string(kTitles[type]) + (continued ? " (Cont.)" : ""));
  report.setPen(pen);
  report.newLine();
  report.newLine();

  auto text = [&](const char* f) { return vt.fieldByName(f).asString(); };
  auto line = [&](std::initializer_list<std::pair<std::string, bool>> cells) {
    for (const auto& [cell, label] : cells) {
      report.setBold(label);
      report.printTab(cell);
    }
    report.setBold(false);
    report.newLine();
  };

  // The widths add up to 7.0, the room between side margins of 0.75 on a page 8.5 wide; so do
  // those used under "Building Description" (0.8 + 4.65 + 1.05 + 0.5).
  labelTabs(report, 1.5, 2.5, 1.5, 1.5);
  std::string street = qx::db::GetMemoText(vt, "Property Street");
  // Line breaks and other control characters become spaces, so that an address of several lines
  // fits one cell. The cast keeps characters above 127 from counting as negative and being
  // blanked.
  for (char& c : street)
    if (static_cast<unsigned char>(c) < 32) c = ' ';
  if (streetBuffer_) streetBuffer_->setText(street);
  const std::string phone = qx::db::IsBlank(text("User Defined 1")) ? text("User Defined 2") : text("User Defined 1");
  line({{"Property Owner:", true},
        {qx::db::FormatPersonName(text("Owner First Name"), text("Owner Middle Initial"), text("Owner Last Name"),
                                  false),
         false},
        {"Policy Number:", true},
        {ClaimsTable->fieldByName("PolicyNumber").asString(), false}});
  line({{"Property Address:", true}, {street, false}, {"Date:", true}, {text("Date Of Appraisal"), false}});
  line({{"", false},
        {qx::db::FormatCityStateZip(text("Property City"), text("Property State"), text("Property Zip")), false},
        {"Appraiser:", true},
        {qx::db::FormatPersonName(ClaimsTable->fieldByName("ADJFirstName").asString(),
                                  ClaimsTable->fieldByName("ADJInitial").asString(),
                                  ClaimsTable->fieldByName("ADJLastName").asString(), false),
         false}});
  line({{"Phone Number:", true},
        {phone, false},
        {"Phone Number:", true},
        {ClaimsTable->fieldByName("AdjCompanyPhone").asString(), false}});
  report.newLine();

  if (continued) {
    PrintRule(report);
    return;
  }
  PrintSectionTitle(report, "Building Description");
  labelTabs(report, 0.8, 4.65, 1.05, 0.5);
  report.newLine();
  line({{"Category:", true},
        {text("CategoryDescription"), false},
        {"Stories:", true},
        {text("Building Stories"), false}});
  line({{"Type:", true},
        {text("TypeDescription"), false},
        {"Year Built:", true},
        {text("Building Year Built"), false}});
  const std::string subType = text("ClassDescription");
  if (subType != "All") line({{"Sub-Type:", true}, {subType, false}});
  // For a per-unit valuation the area cell reads like "850 Sq. Ft. (12 Units)"; otherwise the
  // units are left out.
  const bool perUnit = engine().GetAreaIsPerUnit();
  const std::string area = text("Building Area") + " Sq. Ft.";
  line({{perUnit ? "Average Unit Area:" : "Area:", true},
        {perUnit ? area + " (" + text("Building Units") + " Units)" : area, false},
        {"Economic Age:", true},
        {text("Building Economic Age"), false}});
}

// ---------------------------------------------------------------- body

void TForm_ValPrint::setUpPrinters() {
  // Printers 1 and 3 share their rows and handlers; the summary one keeps the middle column but
  // gives it no field, so the descriptions are not printed.
  auto component = [&](TablePrinter& p, bool summary) {
    p = TablePrinter();
    p.dataSet = tempRows_.get();
    p.cellFont = font("Arial", 10, false);
    p.penWidth = 9;
    qx::report::TableColumn name = column("ComponentName", kNameWidth);
    qx::report::TableColumn text = column(summary ? "" : "ComponentText", 1.0);
    text.wrap = !summary;
    qx::report::TableColumn cost = column("ComponentCost", kCostWidth, Justify::Right);
    cost.bottomAligned = summary;
    p.columns = {name, text, cost};
    p.onInitTable = [this](Canvas&, TablePrinter& tp) {
      event(nullptr, [&] { ReportTempTable->first(); });
      tp.valid = true;
    };
    p.onGetNextRow = [this](Canvas& c, TablePrinter& tp) { GetNextRow(c, tp, *ReportTempTable); };
    p.onBodyFooterBefore = [this](Canvas&, TablePrinter&) { DBTablePrinter1BodyFooterBefore(); };
  };
  auto bands = [](TablePrinter& p, double headerMargin) {
    p.bodyHeader.font = font("Times New Roman", 12, true);
    p.bodyHeader.justify = Justify::Center;
    p.bodyHeader.boxLines = qx::report::box::Top | qx::report::box::Bottom;
    p.bodyHeader.minHeight = 0.25;
    p.bodyHeader.margin = headerMargin;
    p.bodyFooter.font = font("Arial", 10, true);
    p.bodyFooter.justify = Justify::Right;
    p.bodyFooter.bottomAligned = true;
    p.bodyFooter.minLines = 2;
    p.bodyFooter.margin = kColumnMargin;
  };
  // Must come before component(), which copies the raw pointer into the printers.
  tempRows_ = qx::db::MakeReportDataSet(*ReportTempTable);
  additionRows_ = std::make_unique<AdditionRows>(*RptXXXTable, itemCounter_);
  component(DBTablePrinter1, false);
  component(DBTablePrinter3, true);
  bands(DBTablePrinter1, 0.15);
  bands(DBTablePrinter3, 0.15);

  TablePrinter& p2 = DBTablePrinter2;
  p2 = TablePrinter();
  p2.dataSet = additionRows_.get();
  p2.cellFont = font("Arial", 10, false);
  p2.penWidth = 9;
  qx::report::TableColumn item = column("Item", kItemWidth, Justify::Center);
  qx::report::TableColumn description = column("Description", 1.0);
  description.wrap = true;
  qx::report::TableColumn cost = column("Cost", kCostWidth, Justify::Right);
  cost.bottomAligned = true;
  cost.displayFormat = "$#,##0.00";
  cost.addsTotal = true;
  // The amount is ignored: the hook serves to move the item number on when a cost is added. The
  // printed total comes from the engine.
  cost.onAddTotal = [this](const qx::report::FieldValue&) { ++itemCounter_; };
  p2.columns = {item, description, cost};
  bands(p2, kColumnMargin);
  p2.onInitTable = [this](Canvas&, TablePrinter& tp) {
    event(nullptr, [&] { RptXXXTable->first(); });
    tp.valid = true;
  };
  p2.onGetNextRow = [this](Canvas& c, TablePrinter& tp) { GetNextRow(c, tp, *RptXXXTable); };
  p2.onBodyFooterBefore = [this](Canvas&, TablePrinter& tp) { DBTablePrinter2BodyFooterBefore(tp); };

  ReportShell1 = qx::report::ReportShell();
  ReportShell1.onBodyBefore = [this](Canvas& c, qx::report::ReportShell&) { ReportShell1ReportBefore(c); };
  ReportShell1.onBodyHeader = [this](Canvas& c, qx::report::ReportShell&) {
    event(nullptr, [&] { PrintReportHeading(c, false); });
  };
  ReportShell1.onRowBefore = [this](Canvas& c, qx::report::ReportShell&) { ReportShell1GroupBefore(c); };
  ReportShell1.onRowPrint = [this](Canvas& c, qx::report::ReportShell&) { ReportShell1DetailBefore(c); };
  ReportShell1.onGroupFooter = [this](Canvas& c, qx::report::ReportShell&) { ReportShell1GroupFooter(c); };
  ReportShell1.onGroupAfter = [this](Canvas&, qx::report::ReportShell& s) { ReportShell1GroupAfter(s); };
}

void TForm_ValPrint::PrintBody(Canvas& report) {
  if (skipped_) return;
  setUpPrinters();
  // setUpPrinters gives the middle columns a provisional width of 1.0, so the widths have to be
  // worked out again here.
  setColumnWidths(report);
  groupNumber_ = 0;
  ReportShell1.execute(report);
}

void TForm_ValPrint::ReportShell1ReportBefore(Canvas& report) {
  report.setFont("Arial", 10);
  report.setBold(true);
  report.saveFont(1);
}

void TForm_ValPrint::ReportShell1GroupBefore(Canvas& report) {
  event("Unexpected exception in TValuationPrintForm.ReportShell1GroupBefore", [&] {
    bool prepared = false;
    TVCostForm1& e = engine();
    switch (groupNumber_) {
      case 0: {
        if (reportType_ == kTrade) {
          // The three captions are one centred text; the runs of spaces spread them over the
          // columns.
          DBTablePrinter1.bodyHeader.text =
              "Building Trades" + spaces(37) + "General Description" + spaces(32) + "Approximate Value";
        } else {
          const std::string text =
              "Building Component" + spaces(32) + "General Description" + spaces(30) + "Approximate Value";
          DBTablePrinter1.bodyHeader.text = text;
          DBTablePrinter3.bodyHeader.text = text;
        }
        DBTablePrinter1.startX = DBTablePrinter3.startX = report.marginLeft();
        prepared = true;
        break;
      }
      case 1:
      case 2: {
        DBTablePrinter2.bodyHeader.text.clear();
        itemCounter_ = 1;
        const int type = groupNumber_;
        // An empty group leaves with its header text cleared; ReportShell1DetailBefore tests the
        // same count and prints no table.
        if ((type == 1 ? e.GetAddonCount() : e.GetBuiltinCount()) == 0) break;
        DBTablePrinter2.bodyHeader.text =
            type == 1 ? "Construction Additions to the Building" : "Building Systems and Equipment";
        fillAdditions(type);
        if (type == 2) report.newLine();
        DBTablePrinter2.startX = report.marginLeft();
        prepared = true;
        break;
      }
      default: break;
    }
    if (prepared) {
      report.setBold(false);
      report.setFont("Arial", 10);
      report.newLine();
    }
  });
}

void TForm_ValPrint::ReportShell1DetailBefore(Canvas& report) {
  event("Unexpected exception in TValuationPrintForm.ReportShell1DetailBefore", [&] {
    TVCostForm1& e = engine();
    switch (groupNumber_) {
      // The trade report prints this table alone; the two groups below are passed over even if
      // they have rows.
      case 0: (reportType_ == kSummary ? DBTablePrinter3 : DBTablePrinter1).execute(report); break;
      case 1:
        if (e.GetAddonCount() > 0 && reportType_ != kTrade) DBTablePrinter2.execute(report);
        break;
      case 2:
        if (e.GetBuiltinCount() > 0 && reportType_ != kTrade) DBTablePrinter2.execute(report);
        break;
      default: break;
    }
  });
}

void TForm_ValPrint::GetNextRow(Canvas& report, TablePrinter& printer, Table& table) {
  // Starts as false so that a failure inside the event ends the table rather than repeating the
  // row.
  printer.valid = false;
  event(nullptr, [&] {
    // On a page 11 high, a position of 9.6 leaves 1.4, less than 1.5, so the next row starts a new
    // page. The test comes before next(), so the page can also turn after the last row.
    if (report.pageHeight() - report.yPos() < kRowRoom) report.newPage();
    table.next();
    printer.valid = !table.eof();
  });
}

void TForm_ValPrint::DBTablePrinter1BodyFooterBefore() {
  event(nullptr, [&] {
    TVCostForm1& e = engine();
    // The trade table ends with the total valuation, since no further tables follow it there; the
    // others end with the components alone. Both printers get the text, whichever of them runs.
    const std::string text = reportType_ == kTrade ? "Total:  " + e.GetTotalValuationText()
                                                   : "Total Components Value:  " + e.GetTotalComponentValueText();
    DBTablePrinter1.bodyFooter.text = DBTablePrinter3.bodyFooter.text = text;
  });
}

void TForm_ValPrint::DBTablePrinter2BodyFooterBefore(TablePrinter& printer) {
  // Cleared first, so that the total of group 1 cannot print under group 2 if the engine fails.
  printer.bodyFooter.text.clear();
  event(nullptr, [&] {
    TVCostForm1& e = engine();
    printer.bodyFooter.font.bold = true;
    if (groupNumber_ == 1 && e.GetAddonCount() > 0)
      printer.bodyFooter.text = "Total Construction Additions:  " + e.GetTotalAddonValueText();
    else if (groupNumber_ == 2 && e.GetBuiltinCount() > 0)
      printer.bodyFooter.text = "Total Building Systems and Equipment:  " + e.GetTotalBuiltinValueText();
  });
}

void TForm_ValPrint::ReportShell1GroupAfter(qx::report::ReportShell& shell) {
  ++groupNumber_;
  // Groups 0, 1 and 2 run; raising 2 to 3 ends the shell.
  shell.more = groupNumber_ < 3;
}

void TForm_ValPrint::setValueTabs(Canvas& report) {
  // Two right-aligned columns measured from the right margin. With right at 7.75, labels fill 2.70
  // to 6.70 and values 6.70 to 7.70.
  const double right = report.pageWidth() - report.marginRight();
  report.clearTabs();
  report.setTab(right - 1.05 - 4.0, Justify::Right, 4.0);
  report.setTab(right - 0.05 - 1.0, Justify::Right, 1.0);
}

// The block may reach below the bottom margin: its lines are placed, never moved on.
void TForm_ValPrint::valueLine(Canvas& report, const std::string& label, const std::string& value) {
  report.printRight(label, report.tabRight(0));
  report.printRight(value, report.tabRight(1));
  report.newLine();
}

void TForm_ValPrint::ReportShell1GroupFooter(Canvas& report) {
  if (groupNumber_ != 2) return;
  event(nullptr, [&] {
    TVCostForm1& e = engine();
    const double room = insurance_ ? 0.75 : 0.25;
    report.setFont("Arial", 10);
    if (report.sectionBottom() - report.yPos() < room) {
      report.newPage();
      setValueTabs(report);
    }
    // Anchors the block to the bottom of the section instead of the last row: with sectionBottom
    // at 9.75 and insurance values on, it starts at 9.75 - 0.75 = 9.00. The check above turns the
    // page when the rows already reach below that.
    report.setYPos(report.sectionBottom() - room);
    report.setFont("Arial", 10);
    report.newLine();
    PrintRule(report);
    setValueTabs(report);
    report.setBold(true);
    const bool perUnit = e.GetAreaIsPerUnit();
    if (insurance_) {
      valueLine(report, "Replacement Value:", e.GetTotalValuationText());
      valueLine(report, perUnit ? "Average Unit Replacement Sq. Ft Value:" : "Replacement Sq. Ft. Value:",
                e.GetTotalSFValuationText());
      PrintRuleLine(report, 1);
      // Two fixed decimals: 12.5 prints as "12.50 %".
      const std::string percent =
          qx::base::FloatToStrF(e.GetDepreciationPercent(), qx::base::FloatFormat::Fixed, 15, 2);
      valueLine(report, "Depreciation (" + percent + " %):", e.GetDepreciationText());
      PrintRuleLine(report, 1);
      valueLine(report, "Actual Cash Value:", e.GetDepreciatedValuationText());
      valueLine(report, "Actual Cash Sq. Ft. Value:", e.GetDepreciatedSFValuationText());
    } else {
      valueLine(report, "Total Building Estimated Value:", e.GetTotalValuationText());
      valueLine(report,
                perUnit ? "Average Unit Estimated Sq. Ft. Value:" : "Total Building Estimated Sq. Ft. Value:",
                e.GetTotalSFValuationText());
    }
    PrintRule(report);
    report.setBold(false);
  });
}

}  // namespace qx::reports::claim
