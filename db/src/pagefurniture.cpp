#include "qx/db/pagefurniture.h"

#include "qx/base/format.h"
#include "qx/db/common.h"
#include "qx/db/runglobals.h"
#include "qx/db/settings.h"
#include "qx/report/furniture.h"
#include "qx/report/painter.h"

namespace qx::db {

using qx::report::Canvas;
using qx::report::HeaderContent;
using qx::report::HeaderLayout;
using qx::report::HeaderRow;

namespace {

// Labels of the string table of the shared unit.
constexpr const char* kArial = "Arial";
constexpr const char* kInsured = "INSURED";
constexpr const char* kColon = ": ";
constexpr const char* kDateOfReport = "DATE OF REPORT";
constexpr const char* kLocation = "LOCATION";
constexpr const char* kDateOfLoss = "DATE OF LOSS";
constexpr const char* kPolicyNumber = "POLICY NUMBER";
constexpr const char* kCompany = "COMPANY";
constexpr const char* kOurFileNumber = "OUR FILE NUMBER";

std::string value(const std::string& v) { return kColon + v; }

std::string claimsField(std::string_view name) {
  if (!ClaimsTable || !ClaimsTable->active()) return {};
  return ClaimsTable->fieldByName(name).asString();
}

std::string firstMemoLine(std::string_view name) {
  if (!ClaimsTable || !ClaimsTable->active()) return {};
  return GetMemoLine(ClaimsTable->fieldByName(name), 0);
}

// "City, ST Zip", emptied when there is no city (the text then begins with ",").
std::string cityLine(const std::string& city, const std::string& state, const std::string& zip) {
  std::string s = city + ", " + state + " " + zip;
  return s.rfind(',', 0) == 0 ? std::string() : s;
}

const char* partyRole(int choice) {
  switch (choice) {
    case 1: return "AdjCompany";
    case 2: return "Adjuster";
    default: return "Carrier";
  }
}

std::string phoneBook(const char* role, const char* field) { return GetPhoneBookField(role, field, 0); }

std::string partyAddress() { return phoneBook(partyRole(ReadUserInt("Header-Choice-Address", 0)), "Address 2"); }

std::string partyCity() {
  const char* role = partyRole(ReadUserInt("Header-Choice-Address", 0));
  return cityLine(phoneBook(role, "City 2"), phoneBook(role, "State 2"), phoneBook(role, "Zip 2"));
}

std::string adjusterName() {
  const std::string first = claimsField("ADJFirstName");
  const std::string last = claimsField("ADJLastName");
  return first.empty() ? last : first + " " + last;
}

std::string companyValue() {
  switch (ReadUserInt("Header-Choice-Address", 0)) {
    case 1: return claimsField("ADJCompany");
    case 2: return claimsField("ADJFirstName") + " " + claimsField("ADJLastName");
    default: return claimsField("Carrier");
  }
}

std::string dateOfLoss() {
  if (!ClaimsTable || !ClaimsTable->active()) return {};
  auto f = ClaimsTable->fieldByName("Dateofloss");
  return f.isNull() ? std::string() : qx::base::DateToStr(f.asDateTime());
}

std::vector<HeaderRow> brandedRows(const std::string& dateText) {
  return {
      {kInsured, value(GetPartyName(1, false)), kCompany, value(phoneBook("Adjuster", "Company"))},
      {kLocation, value(firstMemoLine("Lstreet")), "", value(phoneBook("Adjuster", "Address 2"))},
      {"", value(cityLine(claimsField("lCity"), claimsField("lstate"), claimsField("lzip"))), "",
       value(cityLine(phoneBook("Adjuster", "City 2"), phoneBook("Adjuster", "State 2"),
                      phoneBook("Adjuster", "Zip 2")))},
      {kPolicyNumber, value(claimsField("PolicyNumber")), "ADJUSTER NAME", value(adjusterName())},
      {kOurFileNumber, value(claimsField("ClaimNumber")), "OFFICE TELEPHONE", value(phoneBook("Adjuster", "Phone 1"))},
      {kDateOfLoss, value(dateOfLoss()), "CELL", value(phoneBook("Adjuster", "Phone 5"))},
      {kDateOfReport, value(dateText), "FAX", value(phoneBook("Adjuster", "Phone 3"))},
      {"", "", "EMAIL", value(phoneBook("Adjuster", "Email"))},
  };
}

std::vector<HeaderRow> plainRows(const std::string& dateText) {
  const std::string nameLabel = ReadUserInt("Header-Choice-PEorA", 0) != 0 ? "ESTIMATOR NAME" : "ADJUSTER NAME";
  const std::string lossLine2 = cityLine(claimsField("lCity"), claimsField("lstate"), claimsField("lzip"));
  const std::string claimant = GetPartyName(4, false);
  if (!claimant.empty()) {
    return {
        {kInsured, value(GetPartyName(1, false)), kDateOfReport, value(dateText)},
        {"CLAIMANT", value(claimant), kDateOfLoss, value(dateOfLoss())},
        {kLocation, value(firstMemoLine("Lstreet")), kPolicyNumber, value(claimsField("PolicyNumber"))},
        {"", value(lossLine2), "CLAIM NUMBER", value(claimsField("UsersClaimName"))},
        {kCompany, value(companyValue()), kOurFileNumber, value(claimsField("ClaimNumber"))},
        {"", value(partyAddress()), nameLabel, value(adjusterName())},
        {"", value(partyCity()), "", ""},
    };
  }
  return {
      {kInsured, value(GetPartyName(1, false)), kDateOfReport, value(dateText)},
      {kLocation, value(firstMemoLine("Lstreet")), kDateOfLoss, value(dateOfLoss())},
      {"", value(lossLine2), kPolicyNumber, value(claimsField("PolicyNumber"))},
      {kCompany, value(companyValue()), "CLAIM NUMBER", value(claimsField("UsersClaimName"))},
      {"", value(partyAddress()), kOurFileNumber, value(claimsField("ClaimNumber"))},
      {"", value(partyCity()), nameLabel, value(adjusterName())},
  };
}

}  // namespace

bool SetReportMargins(Canvas& report, double top, double bottom, double left, double right) {
  return qx::report::setReportMargins(report, top, bottom, left, right);
}

PageHeaderText ReadPageHeader(const std::string& dateText) {
  PageHeaderText header;
  header.logo = LogoBitmap && !LogoBitmap->isNull();
  if (header.logo && EditionCode == 4) {
    header.layout = HeaderLayout::Branded;
    header.rows = brandedRows(dateText);
  } else {
    header.layout = header.logo ? HeaderLayout::Logo : HeaderLayout::Text;
    header.rows = plainRows(dateText);
  }
  return header;
}

void PrintPageHeader(Canvas& report, const PageHeaderText& header) {
  report.setFont(kArial, 10);
  report.clearTabs();
  HeaderContent content;
  content.fontName = kArial;
  content.layout = header.layout;
  content.rows = header.rows;
  if (header.logo && LogoBitmap && !LogoBitmap->isNull())
    content.logo = report.addImage(qx::report::fromQImage(*LogoBitmap));
  qx::report::printHeaderLayout(report, content);
}

void PrintPageHeader(Canvas& report, const std::string& dateText) {
  const PageHeaderText header = ReadPageHeader(dateText);
  PrintPageHeader(report, header);
}

void PrintPageHeaderEx(Canvas& report, const std::string&, const std::string& dateText) {
  PrintPageHeader(report, dateText);
}

std::string BarcodeText(std::string_view text) {
  // The extended set carries the 128 ASCII characters.
  std::string out;
  for (char c : text)
    if (static_cast<unsigned char>(c) < 0x80) out += c;
  return out;
}

void PrintPageFooter(Canvas& report, const std::string& pageText, const std::string& formCode) {
  report.setFont(kArial, 10);
  report.clearTabs();
  qx::report::FooterContent content;
  content.fontName = kArial;
  content.editionName = GetEditionName();
  content.formCode = formCode;
  content.pageText = pageText;
  if (ReadUserBool("Barcode-Use", false)) {
    const char* field;
    switch (ReadUserInt("Barcode-FieldName", 2)) {
      case 0: field = "ClaimNumber"; break;
      case 1: field = "PolicyNumber"; break;
      default: field = "UsersClaimName"; break;
    }
    content.barcodeText = BarcodeText(claimsField(field));
  }
  qx::report::printFooterLayout(report, content);
}

void GetEstimateDateText(qx::paradox::Dataset* estimateTable, std::string& text) {
  text = qx::base::DateToStr(qx::base::Date());
  if (!estimateTable || !estimateTable->active()) return;
  try {
    const std::string v = estimateTable->fieldByName("DateOfEstimate").asString();
    if (!v.empty()) text = v;
  } catch (const std::exception&) {
    // a missing or unreadable field keeps today's date
  }
}

namespace {
class DatasetAdapter : public qx::report::ReportDataSet {
 public:
  explicit DatasetAdapter(qx::paradox::Dataset& ds) : ds_(ds) {}
  void first() override { ds_.first(); }
  void next() override { ds_.next(); }
  bool eof() const override { return ds_.eof(); }
  qx::report::FieldValue field(std::string_view name) const override {
    auto f = ds_.findField(name);
    if (!f || f->isNull()) return std::monostate{};
    switch (f->dataType()) {
      case qx::paradox::FieldType::Number:
      case qx::paradox::FieldType::Money:
      case qx::paradox::FieldType::Short:
      case qx::paradox::FieldType::Long:
      case qx::paradox::FieldType::AutoInc:
      case qx::paradox::FieldType::Bcd: return f->asFloat();
      case qx::paradox::FieldType::Logical: return f->asBoolean();
      default: return f->asString();
    }
  }

 private:
  qx::paradox::Dataset& ds_;
};
}  // namespace

std::unique_ptr<qx::report::ReportDataSet> MakeReportDataSet(qx::paradox::Dataset& dataset) {
  return std::make_unique<DatasetAdapter>(dataset);
}

}  // namespace qx::db
