// The standard claim header block of stored reports.
#include "qx/print/reportheader.h"

#include <QBuffer>
#include <QByteArray>
#include <QImage>

#include <algorithm>
#include <cmath>

#include "qx/base/format.h"
#include "qx/db/claimsession.h"
#include "qx/db/common.h"
#include "qx/db/settings.h"
#include "qx/paradox/dataset.h"

namespace qx::print {

namespace rt = qx::richtext;
using qx::paradox::Dataset;

namespace {

Dataset& claims(const qx::db::ClaimSession& session) {
  if (!session.ClaimsTable || !session.ClaimsTable->active())
    throw qx::paradox::DatabaseError("The claims table is not open");
  return *session.ClaimsTable;
}

std::string claimText(const qx::db::ClaimSession& session, const char* field) {
  return claims(session).fieldByName(field).asString();
}

std::string dateOfReport() { return qx::base::DateToStr(qx::base::Date()); }

std::string dateOfLoss(const qx::db::ClaimSession& session) {
  const qx::paradox::Field f = claims(session).fieldByName("Dateofloss");
  return f.isNull() ? std::string() : qx::base::DateToStr(f.asDateTime());
}

std::string lossStreet(const qx::db::ClaimSession& session) {
  return qx::db::GetMemoLine(claims(session).fieldByName("Lstreet"), 0);
}

// The party of the company and address lines, read afresh for each line.
const char* chosenRole(const qx::db::ClaimSession& session) {
  switch (qx::db::ReadUserInt(session, "Header-Choice-Address", 0)) {
    case 0: return "Carrier";
    case 1: return "AdjCompany";
    case 2: return "Adjuster";
    default: return nullptr;
  }
}

std::string companyValue(const qx::db::ClaimSession& session) {
  switch (qx::db::ReadUserInt(session, "Header-Choice-Address", 0)) {
    case 0:
      return claimText(session, "Carrier");
    case 1:
      return claimText(session, "ADJCompany");
    case 2:
      return claimText(session, "ADJFirstName") + " " + claimText(session, "ADJLastName");
    default: return {};
  }
}

std::string partyAddress(const qx::db::ClaimSession& session) {
  const char* role = chosenRole(session);
  return role ? qx::db::GetPhoneBookField(session, role, "Address 2", 0) : std::string();
}

std::string partyCityLine(const qx::db::ClaimSession& session) {
  const char* role = chosenRole(session);
  if (!role) return {};
  const auto f = qx::db::GetPhoneBookFields(session, role, {"City 2", "State 2", "Zip 2"});
  return qx::db::FormatCityStateZip(f[0], f[1], f[2]);
}

// The rows of the text layout (also cell 2 of the logo layout).
std::vector<std::string> textRows(const qx::db::ClaimSession& session) {
  const std::string insured = qx::db::GetPartyName(session, 1, false);
  const std::string claimant = qx::db::GetPartyName(session, 4, false);
  const std::string v = ": ";
  std::vector<std::string> rows;
  rows.push_back(" INSURED\t: " + insured + "\tDATE OF REPORT\t" + v + dateOfReport());
  if (!claimant.empty()) {
    rows.push_back(" CLAIMANT\t: " + claimant + "\tDATE OF LOSS\t" + v + dateOfLoss(session));
    rows.push_back(" LOCATION\t: " + lossStreet(session) + "\tPOLICY NUMBER\t" + v +
                   claimText(session, "PolicyNumber"));
    rows.push_back(" \t: " + qx::db::FieldsToCityStateZip(claims(session), "lCity", "lstate", "lzip") +
                   "\tCLAIM NUMBER\t" + v + claimText(session, "UsersClaimName"));
    rows.push_back(" COMPANY\t: " + companyValue(session) + "\tOUR FILE NUMBER\t" + v +
                   claimText(session, "ClaimNumber"));
    rows.push_back(" \t: " + partyAddress(session) + "\tADJUSTER NAME\t" + v +
                   qx::db::GetPhoneBookName(session, "Adjuster"));
    rows.push_back(" \t: " + partyCityLine(session));
  } else {
    rows.push_back(" LOCATION\t: " + lossStreet(session) + "\tDATE OF LOSS\t" + v + dateOfLoss(session));
    rows.push_back(" \t: " + qx::db::FieldsToCityStateZip(claims(session), "lCity", "lstate", "lzip") +
                   "\tPOLICY NUMBER\t" + v + claimText(session, "PolicyNumber"));
    rows.push_back(" COMPANY\t: " + companyValue(session) + "\tCLAIM NUMBER\t" + v +
                   claimText(session, "UsersClaimName"));
    rows.push_back(" \t: " + partyAddress(session) + "\tOUR FILE NUMBER\t" + v + claimText(session, "ClaimNumber"));
    rows.push_back(" \t: " + partyCityLine(session) + "\tADJUSTER NAME\t" + v +
                   qx::db::GetPhoneBookName(session, "Adjuster"));
  }
  return rows;
}

std::string cityLine(const std::string& city, const std::string& state, const std::string& zip) {
  std::string line = city + ", " + state + " " + zip;
  return line.rfind(",", 0) == 0 ? std::string() : line;
}

std::vector<std::string> brandedRows(const qx::db::ClaimSession& session) {
  auto adj = [&](const char* field) { return qx::db::GetPhoneBookField(session, "Adjuster", field, 0); };
  const std::string v = ": ";
  const std::string lossLine2 =
      cityLine(claimText(session, "lCity"), claimText(session, "lstate"), claimText(session, "lzip"));
  const std::string adjusterCity = cityLine(adj("City 2"), adj("State 2"), adj("Zip 2"));
  return {
      " INSURED\t: " + qx::db::GetPartyName(session, 1, false) + "\tCOMPANY\t" + v + adj("Company"),
      " LOCATION\t" + v + lossStreet(session) + "\t\t" + v + adj("Address 2"),
      "\t" + v + lossLine2 + "\t\t" + v + adjusterCity,
      "POLICY NUMBER\t" + v + claimText(session, "PolicyNumber") + "\tADJUSTER NAME\t" + v +
          qx::db::GetPhoneBookName(session, "Adjuster"),
      "CLAIM NUMBER\t" + v + claimText(session, "UsersClaimName") + "\tOFFICE TELEPHONE\t" + v + adj("Phone 1"),
      "DATE OF LOSS\t" + v + dateOfLoss(session) + "\tCELL\t" + v + adj("Phone 5"),
      "DATE OF REPORT\t" + v + dateOfReport() + "\tFAX\t" + v + adj("Phone 3"),
      "\t\tEMAIL\t" + v + adj("Email"),
  };
}

rt::CharFormat arial(int points) {
  rt::CharFormat f;
  f.font = "Arial";
  f.halfPoints = points * 2;
  return f;
}

rt::Paragraph paragraph(const rt::ParagraphFormat& format, const rt::CharFormat& chars, std::string text) {
  rt::Paragraph p;
  p.format = format;
  if (!text.empty()) p.content.push_back(rt::Run{chars, std::move(text)});
  else p.content.push_back(rt::Run{chars, {}});
  return p;
}

std::vector<rt::TabStop> leftTabs(std::vector<int> positions) {
  std::sort(positions.begin(), positions.end());
  std::vector<rt::TabStop> tabs;
  for (int p : positions)
    if (p > 0 && (tabs.empty() || tabs.back().position != p)) tabs.push_back({p, rt::TabAlignment::Left, rt::TabLeader::None});
  return tabs;
}

void insertBlocks(rt::Text& text, std::size_t at, std::vector<rt::Block> blocks) {
  at = std::min(at, text.blocks.size());
  text.blocks.insert(text.blocks.begin() + static_cast<std::ptrdiff_t>(at), std::make_move_iterator(blocks.begin()),
                     std::make_move_iterator(blocks.end()));
}

// The logo as a picture 1548 twips square.
rt::Picture logoPicture(const qx::db::ClaimSession& session) {
  rt::Picture pic;
  pic.format = rt::PictureFormat::Png;
  if (const QImage* logo = session.LogoBitmap; logo && !logo->isNull()) {
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    logo->save(&buffer, "PNG");
    pic.data.assign(bytes.begin(), bytes.end());
    pic.widthPx = logo->width();
    pic.heightPx = logo->height();
  }
  pic.goalWidth = pic.goalHeight = 1548;
  return pic;
}

// The picture layouts: a table row of the logo and the rows.
void insertPictureLayout(const qx::db::ClaimSession& session, rt::Text& text, const rt::PageSetup& page, std::size_t at,
                         bool branded) {
  const int a = ReportTextWidth(page);
  const int c = static_cast<int>(std::lround(1584.0 * 254.0 / a));
  rt::TableRow row;
  rt::TableCell logoCell;
  logoCell.rightEdge = static_cast<int>(std::lround(std::min(c, 254) * a / 254.0));
  rt::Paragraph logoPara;
  logoPara.content.push_back(logoPicture(session));
  logoCell.paragraphs.push_back(std::move(logoPara));
  rt::TableCell rowsCell;
  rowsCell.rightEdge = a;
  rt::ParagraphFormat format;
  format.tabs = branded ? leftTabs({1710, 4320, 6120}) : leftTabs({1080, 4320, 6048});
  const rt::CharFormat chars = arial(branded ? 8 : 9);
  for (std::string& line : branded ? brandedRows(session) : textRows(session))
    rowsCell.paragraphs.push_back(paragraph(format, chars, std::move(line)));
  row.cells.push_back(std::move(logoCell));
  row.cells.push_back(std::move(rowsCell));
  rt::Table table;
  table.rows.push_back(std::move(row));

  std::vector<rt::Block> blocks;
  if (!branded) {
    blocks.push_back(paragraph({}, {}, {}));
    blocks.push_back(paragraph({}, {}, {}));
  }
  blocks.push_back(std::move(table));
  blocks.push_back(paragraph({}, {}, {}));
  insertBlocks(text, at, std::move(blocks));
}

bool headerWanted(Dataset& reportTable) { return reportTable.fieldByName("VARNOK Standard Header").asBoolean(); }

}  // namespace

int ReportTextWidth(const rt::PageSetup& page) {
  const int a = page.width - page.marginLeft - page.marginRight;
  return a > 0 ? a : std::max(page.width, 1);
}

void InsertLogoReportHeader(const qx::db::ClaimSession& session, rt::Text& text, const rt::PageSetup& page, Dataset&,
                            std::size_t at) {
  insertPictureLayout(session, text, page, at, false);
}

void InsertBrandedReportHeader(const qx::db::ClaimSession& session, rt::Text& text, const rt::PageSetup& page, Dataset&,
                               std::size_t at) {
  insertPictureLayout(session, text, page, at, true);
}

void InsertStandardReportHeader(const qx::db::ClaimSession& session, rt::Text& text, const rt::PageSetup& page,
                                Dataset& reportTable, std::size_t at) {
  if (!headerWanted(reportTable)) return;
  if (session.LogoBitmap && !session.LogoBitmap->isNull()) {
    if (session.EditionCode == 4)
      InsertBrandedReportHeader(session, text, page, reportTable, at);
    else
      InsertLogoReportHeader(session, text, page, reportTable, at);
    return;
  }
  const int a = ReportTextWidth(page);
  rt::ParagraphFormat boxed;
  for (rt::Border& b : boxed.borders) b = rt::Border{rt::BorderStyle::Single, 15, 10, rt::Rgb{0, 0, 0}};
  boxed.tabs = leftTabs({1224, a - 2592 - 2016, a - 2592});
  rt::CharFormat black = arial(2);
  black.color = rt::Rgb{0, 0, 0};
  rt::CharFormat rowFont = black;
  rowFont.halfPoints = 18;

  std::vector<rt::Block> blocks;
  blocks.push_back(paragraph(boxed, black, "\t"));
  for (std::string& line : textRows(session)) blocks.push_back(paragraph(boxed, rowFont, std::move(line)));
  blocks.push_back(paragraph(boxed, black, "\t"));
  rt::ParagraphFormat open = boxed;
  open.borders = {};
  rt::CharFormat ten = black;
  ten.halfPoints = 20;
  blocks.push_back(paragraph(open, ten, "\t"));
  insertBlocks(text, at, std::move(blocks));
}

}  // namespace qx::print
