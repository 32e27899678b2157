#include "qx/db/pagefurniture.h"

#include "qx/base/format.h"
#include "qx/db/claimsession.h"
#include "qx/db/common.h"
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

std::string claimsField(const ClaimSession& session, std::string_view name) {
  if (!session.ClaimsTable || !session.ClaimsTable->active()) return {};
  return session.ClaimsTable->fieldByName(name).asString();
}

std::string firstMemoLine(const ClaimSession& session, std::string_view name) {
  if (!session.ClaimsTable || !session.ClaimsTable->active()) return {};
  return GetMemoLine(session.ClaimsTable->fieldByName(name), 0);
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

// The chosen party's street and "City, ST Zip" lines, from one reading of its row.
struct PartyLines {
  std::string address, city;
};

PartyLines partyLines(const ClaimSession& session) {
  const char* role = partyRole(ReadUserInt(session, "Header-Choice-Address", 0));
  const auto f = GetPhoneBookFields(session, role, {"Address 2", "City 2", "State 2", "Zip 2"});
  return {f[0], cityLine(f[1], f[2], f[3])};
}

std::string adjusterName(const ClaimSession& session) {
  const std::string first = claimsField(session, "ADJFirstName");
  const std::string last = claimsField(session, "ADJLastName");
  return first.empty() ? last : first + " " + last;
}

std::string companyValue(const ClaimSession& session) {
  switch (ReadUserInt(session, "Header-Choice-Address", 0)) {
    case 1:
      return claimsField(session, "ADJCompany");
    case 2:
      return claimsField(session, "ADJFirstName") + " " + claimsField(session, "ADJLastName");
    default:
      return claimsField(session, "Carrier");
  }
}

std::string dateOfLoss(const ClaimSession& session) {
  if (!session.ClaimsTable || !session.ClaimsTable->active()) return {};
  auto f = session.ClaimsTable->fieldByName("Dateofloss");
  return f.isNull() ? std::string() : qx::base::DateToStr(f.asDateTime());
}

std::vector<HeaderRow> brandedRows(const ClaimSession& session, const std::string& dateText) {
  // The adjuster's entries, from one reading of the row.
  const auto adj = GetPhoneBookFields(session, "Adjuster",
                                      {"Company", "Address 2", "City 2", "State 2", "Zip 2", "Phone 1", "Phone 5",
                                       "Phone 3", "Email"});
  return {
      {kInsured, value(GetPartyName(session, 1, false)), kCompany, value(adj[0])},
      {kLocation, value(firstMemoLine(session, "Lstreet")), "", value(adj[1])},
      {"", value(cityLine(claimsField(session, "lCity"), claimsField(session, "lstate"), claimsField(session, "lzip"))),
       "", value(cityLine(adj[2], adj[3], adj[4]))},
      {kPolicyNumber, value(claimsField(session, "PolicyNumber")), "ADJUSTER NAME", value(adjusterName(session))},
      {kOurFileNumber, value(claimsField(session, "ClaimNumber")), "OFFICE TELEPHONE", value(adj[5])},
      {kDateOfLoss, value(dateOfLoss(session)), "CELL", value(adj[6])},
      {kDateOfReport, value(dateText), "FAX", value(adj[7])},
      {"", "", "EMAIL", value(adj[8])},
  };
}

std::vector<HeaderRow> plainRows(const ClaimSession& session, const std::string& dateText) {
  const std::string nameLabel =
      ReadUserInt(session, "Header-Choice-PEorA", 0) != 0 ? "ESTIMATOR NAME" : "ADJUSTER NAME";
  const std::string lossLine2 =
      cityLine(claimsField(session, "lCity"), claimsField(session, "lstate"), claimsField(session, "lzip"));
  const std::string claimant = GetPartyName(session, 4, false);
  const PartyLines party = partyLines(session);
  if (!claimant.empty()) {
    return {
        {kInsured, value(GetPartyName(session, 1, false)), kDateOfReport, value(dateText)},
        {"CLAIMANT", value(claimant), kDateOfLoss, value(dateOfLoss(session))},
        {kLocation, value(firstMemoLine(session, "Lstreet")), kPolicyNumber,
         value(claimsField(session, "PolicyNumber"))},
        {"", value(lossLine2), "CLAIM NUMBER", value(claimsField(session, "UsersClaimName"))},
        {kCompany, value(companyValue(session)), kOurFileNumber, value(claimsField(session, "ClaimNumber"))},
        {"", value(party.address), nameLabel, value(adjusterName(session))},
        {"", value(party.city), "", ""},
    };
  }
  return {
      {kInsured, value(GetPartyName(session, 1, false)), kDateOfReport, value(dateText)},
      {kLocation, value(firstMemoLine(session, "Lstreet")), kDateOfLoss, value(dateOfLoss(session))},
      {"", value(lossLine2), kPolicyNumber, value(claimsField(session, "PolicyNumber"))},
      {kCompany, value(companyValue(session)), "CLAIM NUMBER", value(claimsField(session, "UsersClaimName"))},
      {"", value(party.address), kOurFileNumber, value(claimsField(session, "ClaimNumber"))},
      {"", value(party.city), nameLabel, value(adjusterName(session))},
  };
}

}  // namespace

bool SetReportMargins(Canvas& report, double top, double bottom, double left, double right) {
  return qx::report::setReportMargins(report, top, bottom, left, right);
}

PageHeaderText ReadPageHeader(const ClaimSession& session, const std::string& dateText) {
  PageHeaderText header;
  header.logo = session.LogoBitmap && !session.LogoBitmap->isNull();
  if (header.logo && session.EditionCode == 4) {
    header.layout = HeaderLayout::Branded;
    header.rows = brandedRows(session, dateText);
  } else {
    header.layout = header.logo ? HeaderLayout::Logo : HeaderLayout::Text;
    header.rows = plainRows(session, dateText);
  }
  return header;
}

void PrintPageHeader(const ClaimSession& session, Canvas& report, const PageHeaderText& header) {
  report.setFont(kArial, 10);
  report.clearTabs();
  HeaderContent content;
  content.fontName = kArial;
  content.layout = header.layout;
  content.rows = header.rows;
  if (header.logo && session.LogoBitmap && !session.LogoBitmap->isNull())
    content.logo = report.addImage(qx::report::fromQImage(*session.LogoBitmap));
  qx::report::printHeaderLayout(report, content);
}

void PrintPageHeader(const ClaimSession& session, Canvas& report, const std::string& dateText) {
  const PageHeaderText header = ReadPageHeader(session, dateText);
  PrintPageHeader(session, report, header);
}

void PrintPageHeaderEx(const ClaimSession& session, Canvas& report, const std::string&, const std::string& dateText) {
  PrintPageHeader(session, report, dateText);
}

std::string BarcodeText(std::string_view text) {
  // The extended set carries the 128 ASCII characters.
  std::string out;
  for (char c : text)
    if (static_cast<unsigned char>(c) < 0x80) out += c;
  return out;
}

void PrintPageFooter(const ClaimSession& session, Canvas& report, const std::string& pageText,
                     const std::string& formCode) {
  report.setFont(kArial, 10);
  report.clearTabs();
  qx::report::FooterContent content;
  content.fontName = kArial;
  content.editionName = GetEditionName(session);
  content.formCode = formCode;
  content.pageText = pageText;
  if (ReadUserBool(session, "Barcode-Use", false)) {
    const char* field;
    switch (ReadUserInt(session, "Barcode-FieldName", 2)) {
      case 0: field = "ClaimNumber"; break;
      case 1: field = "PolicyNumber"; break;
      default: field = "UsersClaimName"; break;
    }
    content.barcodeText = BarcodeText(claimsField(session, field));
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
