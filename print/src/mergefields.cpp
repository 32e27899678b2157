// The text of a merge field for the current claim.  Each value opens the claim table
// it reads and closes it again: values are asked once per field per print.
#include "qx/print/mergefields.h"

#include <algorithm>
#include <map>
#include <optional>

#include "qx/base/format.h"
#include "qx/base/paths.h"
#include "qx/db/common.h"
#include "qx/db/guarded.h"
#include "qx/estimate/coverage.h"
#include "qx/paradox/dataset.h"

namespace qx::print {

using qx::base::FormatMoney;
using qx::paradox::Dataset;
using qx::paradox::Table;

namespace {

// The caller owns the table, which is opened anew at each call and read-only. GetMergeClaimDir
// leaves the path empty when the claims table is closed or the data folder is unknown, and that
// has to stop here, before a table is opened without a folder.
std::unique_ptr<Table> openClaimTable(const qx::db::ClaimSession& session, Dataset& claims, std::string_view name) {
  // A table name is a plain file name of the claim folder.
  if (name.empty() || name.find_first_of("/\\:") != std::string_view::npos || name.find("..") != std::string_view::npos)
    throw qx::paradox::DatabaseError("Invalid table name: " + std::string(name));
  std::filesystem::path dir;
  GetMergeClaimDir(session, claims, dir);
  if (dir.empty()) throw qx::paradox::DatabaseError("The claim folder is not known");
  auto t = std::make_unique<Table>();
  t->setDatabaseName(dir.string());
  t->setTableName(name);
  t->setReadOnly(true);
  t->open();
  return t;
}

// A column's text by the catalogue's type: "CURRENCY" money, "MEMO" the whole memo.
std::string typedText(Dataset& table, const std::string& column, const std::string& type) {
  if (qx::base::SameText(qx::base::Trim(type), "CURRENCY")) return FormatMoney(table.fieldByName(column).asFloat());
  if (qx::base::SameText(qx::base::Trim(type), "MEMO")) return qx::db::GetMemoText(table, column);
  return table.fieldByName(column).asString();
}

// Memo lines joined: each non-empty line, after ", " unless it is the first line.
std::string memoLines(Dataset& table, std::string_view field) {
  const qx::paradox::Field f = table.fieldByName(field);
  std::string out;
  const int n = qx::db::GetMemoLineCount(f);
  for (int i = 0; i < n; ++i) {
    const std::string line = qx::db::GetMemoLine(f, i);
    // Blank lines leave no gap: "12 Main St", "", "Unit 4" becomes "12 Main St, Unit 4".
    if (line.empty()) continue;
    if (i > 0) out += ", ";
    out += line;
  }
  return out;
}

// ---------------------------------------------------------------- phone book

enum class Role { Agent, Carrier, Adjuster, MT, AdjCompany, Contractor, Mortgagee7, Mortgagee8, Other };

// NameFirst and NameLast are the whole name in either order, while FirstName, Initial and LastName
// are single columns. The digits follow the column names, as in Address 2 or Phone 8.
enum class PbItem {
  Company, Branch, Address2, City2Line, Address3, City3Line, Phone1, Phone3, Phone8, Phone9, Phone6, Phone7,
  NameFirst, NameLast, FirstName, Initial, LastName, City2, State2, Zip2, EMail, License, StateLicensed, NFIP
};

struct PbCode {
  PbItem item;
  Role role;
};

// Turns the list below, which goes from item and role to codes, into a lookup by code, built once
// on first use. A code listed twice would keep the last place it appears in.
const std::map<int, PbCode>& phoneBookCodes() {
  static const std::map<int, PbCode> m = [] {
    std::map<int, PbCode> out;
    using R = Role;
    // Per item, the codes of each role (0: none), in the order of Role.
    struct Row {
      PbItem item;
      std::vector<std::vector<int>> codes;
    };
    // The position within a row is the role, so empty braces must stay as placeholders. In the
    // Address2 row 352 stands in the third place, which is Adjuster; dropping an empty pair ahead
    // of a code would hand it to another role.
    const std::vector<Row> rows = {
        {PbItem::Company, {{52}, {69}, {}, {}, {}, {}, {237}, {238}, {471}}},
        {PbItem::Branch, {{228}, {227}, {}, {}, {}, {}, {310}, {316}, {}}},
        {PbItem::Address2, {{222}, {202}, {206, 352}, {298}, {218, 364}, {232}, {311}, {317}, {472}}},
        {PbItem::City2Line, {{223}, {203}, {207, 353}, {299}, {219, 365}, {233}, {312}, {318}, {476}}},
        {PbItem::Address3, {{}, {}, {208, 354}, {300}, {}, {}, {}, {}, {}}},
        {PbItem::City3Line, {{}, {}, {209, 355}, {301}, {}, {}, {}, {}, {}}},
        {PbItem::Phone1, {{224}, {204}, {210, 356}, {302}, {220, 366}, {234}, {313}, {319}, {477}}},
        {PbItem::Phone3, {{225}, {205}, {211, 357}, {303}, {221, 367}, {235}, {314}, {320}, {478}}},
        {PbItem::Phone8, {{}, {}, {212, 358}, {304}, {}, {}, {}, {}, {}}},
        {PbItem::Phone9, {{}, {}, {213, 359}, {305}, {}, {}, {}, {}, {}}},
        {PbItem::Phone6, {{}, {}, {214, 360}, {306}, {}, {}, {}, {}, {}}},
        {PbItem::Phone7, {{}, {}, {215, 361}, {307}, {}, {}, {}, {}, {}}},
        {PbItem::NameFirst, {{368}, {370}, {216, 347}, {293}, {}, {291}, {}, {}, {482}}},
        {PbItem::NameLast, {{369}, {371}, {217, 348}, {294}, {}, {292}, {}, {}, {483}}},
        {PbItem::FirstName, {{446}, {396}, {}, {295}, {}, {288}, {}, {}, {479}}},
        {PbItem::Initial, {{448}, {398}, {}, {296}, {}, {289}, {}, {}, {481}}},
        {PbItem::LastName, {{447}, {397}, {}, {297}, {}, {290}, {}, {}, {480}}},
        {PbItem::City2, {{443}, {399}, {}, {}, {}, {}, {385}, {382}, {473}}},
        {PbItem::State2, {{444}, {400}, {}, {}, {}, {}, {386}, {383}, {474}}},
        {PbItem::Zip2, {{445}, {401}, {}, {}, {}, {}, {387}, {384}, {475}}},
        {PbItem::EMail, {{449}, {441}, {442}, {}, {}, {}, {}, {}, {484}}},
        {PbItem::License, {{329}, {321}, {323}, {331}, {325}, {327}, {}, {}, {}}},
        {PbItem::StateLicensed, {{330}, {322}, {324}, {332}, {326}, {328}, {}, {}, {}}},
        {PbItem::NFIP, {{}, {}, {457}, {}, {}, {}, {}, {}, {}}},
    };
    for (const Row& r : rows)
      for (std::size_t role = 0; role < r.codes.size(); ++role)
        for (int code : r.codes[role]) out[code] = PbCode{r.item, static_cast<R>(role)};
    return out;
  }();
  return m;
}

bool playsRole(Dataset& pb, Role role) {
  auto flag = [&](const char* f) { return pb.fieldByName(f).asBoolean(); };
  switch (role) {
    case Role::Agent: return flag("Agent");
    case Role::Carrier: return flag("Carrier");
    case Role::Adjuster: return flag("Adjuster");
    case Role::MT: return flag("MT Bool");
    case Role::AdjCompany: return flag("AdjCompany");
    case Role::Contractor: return flag("Contractor");
    // Both mortgagee roles share one flag; an MTIndex of -7 or -8 tells them apart.
    case Role::Mortgagee7: return flag("Mortgagee") && pb.fieldByName("MTIndex").asInteger() == -7;
    case Role::Mortgagee8: return flag("Mortgagee") && pb.fieldByName("MTIndex").asInteger() == -8;
    case Role::Other: return flag("Other");
  }
  return false;
}

std::string phoneBookItem(Dataset& pb, PbItem item) {
  auto text = [&](const char* f) { return pb.fieldByName(f).asString(); };
  auto phone = [&](const char* p, const char* e) { return qx::db::FieldsToPhone(pb, p, e); };
  switch (item) {
    case PbItem::Company: return text("Company");
    case PbItem::Branch: return text("Branch");
    case PbItem::Address2: return memoLines(pb, "Address 2");
    case PbItem::City2Line: return qx::db::FieldsToCityStateZip(pb, "City 2", "State 2", "Zip 2");
    case PbItem::Address3: return memoLines(pb, "Address 3");
    case PbItem::City3Line: return qx::db::FieldsToCityStateZip(pb, "City 3", "State 3", "Zip 3");
    case PbItem::Phone1: return phone("Phone 1", "Ext 1");
    case PbItem::Phone3: return phone("Phone 3", "Ext 3");
    case PbItem::Phone8: return phone("Phone 8", "Ext 8");
    case PbItem::Phone9: return phone("Phone 9", "Ext 9");
    case PbItem::Phone6: return phone("Phone 6", "Ext 6");
    case PbItem::Phone7: return phone("Phone 7", "Ext 7");
    case PbItem::NameFirst: return qx::db::FieldsToName(pb, "First Name", "MI", "Last Name", false);
    case PbItem::NameLast: return qx::db::FieldsToName(pb, "First Name", "MI", "Last Name", true);
    case PbItem::FirstName: return text("First Name");
    case PbItem::Initial: {
      const std::string mi = text("MI");
      // "J" becomes "J.", and an entry without an initial does not print a lone full stop.
      return mi.empty() ? mi : mi + ".";
    }
    case PbItem::LastName: return text("Last Name");
    case PbItem::City2: return text("City 2");
    case PbItem::State2: return text("State 2");
    case PbItem::Zip2: return text("Zip 2");
    case PbItem::EMail: return text("Email");
    case PbItem::License: return text("License");
    case PbItem::StateLicensed: return text("State Licensed");
    case PbItem::NFIP: return text("NFIP");
  }
  return {};
}

std::string phoneBookValue(const qx::db::ClaimSession& session, Dataset& claims, const PbCode& code) {
  auto pb = openClaimTable(session, claims, "LocalPB.db");
  // The first entry in table order that has the role wins. When there is none the result is empty
  // text, not an error.
  for (pb->first(); !pb->eof(); pb->next())
    if (playsRole(*pb, code.role)) return phoneBookItem(*pb, code.item);
  return {};
}

// ---------------------------------------------------------------- claims row

enum class ClaimItem { NameFirst, NameLast, Street, CityLine, HomePhone, WorkPhone, Fax };

struct ClaimCode {
  ClaimItem item;
  int party;  // 1 primary, 2 secondary, 3 other insured, 4 claimant
};

// Built once, like phoneBookCodes. The place within a row plus one is the party: 333 stands in the
// first place and is the primary insured's name, 461 in the fourth is the claimant's. The places
// must therefore keep their order.
const std::map<int, ClaimCode>& claimCodes() {
  static const std::map<int, ClaimCode> m = [] {
    std::map<int, ClaimCode> out;
    const std::vector<std::pair<ClaimItem, std::vector<std::vector<int>>>> rows = {
        {ClaimItem::NameFirst, {{239, 333}, {241}, {243}, {461}}},
        {ClaimItem::NameLast, {{240, 334}, {242}, {244}, {462}}},
        {ClaimItem::Street, {{245}, {250}, {256}, {463}}},
        {ClaimItem::CityLine, {{246, 335}, {251}, {257}, {467}}},
        {ClaimItem::HomePhone, {{247, 337}, {253}, {258}, {468}}},
        {ClaimItem::WorkPhone, {{248, 338}, {254}, {259}, {469}}},
        {ClaimItem::Fax, {{249, 339}, {255}, {260}, {470}}},
    };
    for (const auto& [item, parties] : rows)
      for (std::size_t p = 0; p < parties.size(); ++p)
        for (int code : parties[p]) out[code] = ClaimCode{item, static_cast<int>(p) + 1};
    return out;
  }();
  return m;
}

// Names are made of three columns and go through GetMergePartyName. For the other items the column
// name is put together from the party: Street of party 2 reads "Secondary Ins Street", of party 4
// "Claimant_Street".
std::string claimValue(Dataset& claims, const ClaimCode& code) {
  if (code.item == ClaimItem::NameFirst || code.item == ClaimItem::NameLast) {
    std::string name;
    GetMergePartyName(claims, code.party, code.item == ClaimItem::NameLast, name);
    return name;
  }
  const bool claimant = code.party == 4;
  // Party 4 also falls to the "Other Ins " prefix, but the helper below does not use the prefix
  // for a claimant.
  const std::string prefix = code.party == 1 ? "Primary Ins " : code.party == 2 ? "Secondary Ins " : "Other Ins ";
  auto name = [&](const char* insured, const char* claimantName) {
    return claimant ? std::string(claimantName) : prefix + insured;
  };
  switch (code.item) {
    case ClaimItem::Street: return memoLines(claims, name("Street", "Claimant_Street"));
    case ClaimItem::CityLine:
      return qx::db::FieldsToCityStateZip(claims, name("City", "Claimant_City"), name("State", "Claimant_State"),
                                          name("Zip", "Claimant_Zip"));
    case ClaimItem::HomePhone: return claims.fieldByName(name("Home Phone", "Claimant_Home_Phone")).asString();
    case ClaimItem::WorkPhone: return claims.fieldByName(name("Work Phone", "Claimant_Work_Phone")).asString();
    case ClaimItem::Fax: return claims.fieldByName(name("Fax", "Claimant_Fax")).asString();
    default: return {};
  }
}

// ---------------------------------------------------------------- estimates

enum class EstValue {
  RCV, RecPlusNon, NonRec, ACV, Holdback, Excess, RCVLessDeductible, ClaimAmount, Salvage, Deductible,
  RemovalProtection, CoverageDeductible, Limit, DTIDiff, LivingClaim
};

struct EstCode {
  EstValue value;
  int type;  // 2 building, 9 contents, 8 APS, 10 living expense
};

const std::map<int, EstCode>& estimateCodes() {
  static const std::map<int, EstCode> m = [] {
    std::map<int, EstCode> out;
    using V = EstValue;
    // Per value, the codes of building, contents, APS and living expense.
    const std::vector<std::pair<V, std::vector<std::vector<int>>>> rows = {
        {V::RCV, {{140, 198}, {142, 281}, {141, 200}, {189}}},
        {V::RecPlusNon, {{165}, {166}, {167}, {}}},
        {V::NonRec, {{}, {}, {}, {188}}},
        {V::ACV, {{169}, {170}, {168}, {186}}},
        {V::Holdback, {{180}, {181}, {182}, {}}},
        {V::Excess, {{183}, {184}, {185}, {}}},
        {V::RCVLessDeductible, {{199}, {282}, {201}, {}}},
        {V::ClaimAmount, {{143}, {145}, {144}, {}}},
        {V::LivingClaim, {{}, {}, {}, {146}}},
        {V::Salvage, {{171}, {172}, {173}, {}}},
        {V::Deductible, {{174}, {175}, {176}, {187}}},
        {V::RemovalProtection, {{177}, {178}, {179}, {}}},
        {V::CoverageDeductible, {{340}, {342}, {341}, {343}}},
        {V::Limit, {{376}, {378}, {377}, {379}}},
        {V::DTIDiff, {{}, {392}, {}, {}}},
    };
    // These run parallel to the columns above, in that order and not in numeric order: APS comes
    // third and has type 8. Code 141 stands third under RCV, so it becomes the RCV of type 8.
    // Columns and types must be changed together.
    const int types[4] = {2, 9, 8, 10};
    for (const auto& [value, perType] : rows)
      for (std::size_t t = 0; t < perType.size(); ++t)
        for (int code : perType[t]) out[code] = EstCode{value, types[t]};
    return out;
  }();
  return m;
}

// Opens "Estimate.db" on the first estimate of the type; null when there is none.
std::unique_ptr<Table> firstEstimate(const qx::db::ClaimSession& session, Dataset& claims, int type) {
  auto t = openClaimTable(session, claims, "Estimate.db");
  // Rows with a UniqueTransaction of zero or less are left out before the first row is taken.
  t->setFilter("(UniqueTransaction > 0) and (EstimateType = " + std::to_string(type) + ")");
  t->setFiltered(true);
  t->first();
  if (t->eof()) return nullptr;
  return t;
}

// A missing estimate counts as 0, so it prints as a zero amount and not as blank. The table stays
// open through the switch because some values are read from its row and not from the settlement.
double estimateValue(const qx::db::ClaimSession& session, Dataset& claims, const EstCode& code) {
  auto t = firstEstimate(session, claims, code.type);
  if (!t) return 0;
  qx::estimate::EstimateSettlement s;
  qx::estimate::GetEstimateSettlement(*t, s, false);
  switch (code.value) {
    case EstValue::RCV: return s.rcvTotal;
    case EstValue::RecPlusNon: return s.recoverableTotal + s.nonRecoverableTotal;
    case EstValue::NonRec: return s.nonRecoverableTotal;
    case EstValue::ACV: return s.acvTotal;
    case EstValue::Holdback: return s.recoverableHoldback;
    case EstValue::Excess: return s.excess;
    case EstValue::RCVLessDeductible: return s.rcvTotal - s.deductible;
    case EstValue::ClaimAmount: return s.claimAmount;
    // With a limit set, the settled claim amount stands. Without one the value is ACV less
    // deductible, but not below zero: 800 less 250 gives 550, while 200 less 250 gives 0.
    case EstValue::LivingClaim: return s.limit != 0 ? s.claimAmount : std::max(0.0, s.acvTotal - s.deductible);
    case EstValue::Salvage: return s.salvage;
    case EstValue::Deductible: return s.deductible;
    case EstValue::RemovalProtection: return t->fieldByName("RemovalProtection").asFloat();
    case EstValue::CoverageDeductible:
      return qx::estimate::GetCoverageLimits(session, *t).deductible;
    case EstValue::Limit: return s.limit;
    case EstValue::DTIDiff: return t->fieldByName("DTIDiff").asFloat();
  }
  return 0;
}

// Contents and then building: RCV less deductible (283), RCV (284), deductible (285).
double combinedValue(const qx::db::ClaimSession& session, Dataset& claims, int code) {
  double sum = 0;
  for (int type : {9, 2}) {
    auto t = firstEstimate(session, claims, type);
    if (!t) continue;
    qx::estimate::EstimateSettlement s;
    qx::estimate::GetEstimateSettlement(*t, s, false);
    // With contents of 1000 and a deductible of 100, and building of 5000 and a deductible of 500,
    // code 283 gives 900 + 4500 = 5400, 284 gives 6000 and 285 gives 600.
    sum += code == 283 ? s.rcvTotal - s.deductible : code == 284 ? s.rcvTotal : s.deductible;
  }
  return sum;
}

// ---------------------------------------------------------------- billing and diary

constexpr double kNotBilled = -999;

// The marker must not enter a sum: 200 and -999 would total -799 instead of 200. The exact
// comparison works because a double holds -999 exactly.
double notBilledAsZero(double v) { return v == kNotBilled ? 0 : v; }

// Sum over the first `rows` rows of the billing table; a table with fewer rows adds
// each of its rows once.
template <typename F>
double sumRows(Table& bill, int rows, F value) {
  double sum = 0;
  int n = 0;
  for (bill.first(); !bill.eof() && n < rows; bill.next(), ++n) sum += value(bill);
  return sum;
}

// The row `record` rows after the first (the last row when there are fewer).
void gotoRecord(Table& bill, int record) {
  bill.first();
  if (record > 0) bill.moveBy(record);
}

// The catalogue row supplies part of the recipe: its Record picks the billing row, and for 147 and
// 164 its DatabaseField picks the column. That is how codes 160 to 162 can share one formula and
// still print different rows.
std::string billingValue(const qx::db::ClaimSession& session, Dataset& fieldRow, Dataset& claims, int code) {
  auto bill = openClaimTable(session, claims, "MTBill.db");
  Table& b = *bill;
  const int record = fieldRow.fieldByName("Record").asInteger();
  auto num = [](Table& t, const char* f) { return t.fieldByName(f).asFloat(); };
  // Tested before the switch, since the cases below read a current row. Date codes print blank,
  // money codes a formatted zero.
  if (b.isEmpty()) {
    if (code >= 451 && code <= 456) return {};
    return FormatMoney(0);
  }
  switch (code) {
    case 147:
    case 164:
      gotoRecord(b, record);
      return FormatMoney(notBilledAsZero(b.fieldByName(fieldRow.fieldByName("DatabaseField").asString()).asFloat()));
    case 152: return FormatMoney(sumRows(b, 3, [&](Table& t) { return num(t, "Paid"); }));
    case 154: return FormatMoney(sumRows(b, 2, [&](Table& t) { return notBilledAsZero(num(t, "Invoiced")); }));
    case 156: return FormatMoney(sumRows(b, 3, [&](Table& t) { return num(t, "Owed"); }));
    case 160:
    case 161:
    case 162: gotoRecord(b, record); return FormatMoney(num(b, "Owed") - num(b, "Paid"));
    case 163: return FormatMoney(sumRows(b, 3, [&](Table& t) { return num(t, "Owed") - num(t, "Paid"); }));
    // The date codes only place the cursor; the column is chosen after the switch. 453 and 454
    // take the first row, 451 and 452 the second, 455 and 456 the last. In each pair the odd code
    // is the owed date and the even one the paid date, so 452 is the second row's Paid Date.
    case 453:
    case 454: b.first(); break;
    case 451:
    case 452: gotoRecord(b, 1); break;
    case 455:
    case 456: b.last(); break;
  }
  return b.fieldByName(code == 453 || code == 451 || code == 455 ? "Owed Date" : "Paid Date").asString();
}

// One pass serves the three codes: it counts open items due before today and stops at the first
// open item due today or later. This rests on the rows coming in order of due date. With an open
// item from yesterday, a completed one for today and an open one for tomorrow, 267 gives 1 and 264
// tomorrow's date.
std::string diaryValue(const qx::db::ClaimSession& session, Dataset& claims, int code) {
  auto diary = openClaimTable(session, claims, "MTDiary.DB");
  // This is a whole day without a time, so an item due at some hour today is not below it and does
  // not count as overdue.
  const double today = qx::base::Date();
  int overdue = 0;
  bool found = false;
  for (diary->first(); !diary->eof(); diary->next()) {
    const bool completed = diary->fieldByName("Completed").asBoolean();
    if (diary->fieldByName("Due Date").asDateTime() < today) {
      if (!completed) ++overdue;
      continue;
    }
    if (!completed) {
      found = true;
      // Leaving by break skips next(), so the cursor stays on the found item for the reads after
      // the loop.
      break;
    }
  }
  // Answered before found is tested, so the count prints, as 0 if need be, even when no open item
  // lies ahead.
  if (code == 267) return std::to_string(overdue);
  if (!found) return {};
  if (code == 264) return qx::base::DateToStr(diary->fieldByName("Due Date").asDateTime());
  return qx::db::GetMemoText(*diary, "Description");
}

// Must match the cases of billingValue, whose switch has no default, and the list in
// ComputedFieldCodes. A code added here alone would drop through to the date line and print "Paid
// Date".
bool isBillingCode(int code) {
  static const int codes[] = {147, 164, 152, 154, 156, 160, 161, 162, 163, 451, 452, 453, 454, 455, 456};
  return std::find(std::begin(codes), std::end(codes), code) != std::end(codes);
}

}  // namespace

// ---------------------------------------------------------------- entry points

void GetMergeClaimDir(const qx::db::ClaimSession& session, Dataset& claims, std::filesystem::path& dir) {
  // Cleared first, so an early return leaves an empty path, which openClaimTable turns into an
  // error.
  dir.clear();
  if (!claims.active() || !qx::db::DataFolderKnown(session)) return;
  const std::filesystem::path data = qx::db::DataFolder(session);
  const std::string sub =
      claims.fieldByName("ClaimDir").asString() + "\\" + claims.fieldByName("ClaimSubDir").asString();
  dir = qx::base::resolveUnder(data, sub);
}

void GetMergePartyName(Dataset& claims, int party, bool lastFirst, std::string& name) {
  static constexpr std::string_view kFields[4][3] = {
      {"Primary Ins First Name", "Primary Ins Initial", "Primary Ins Last Name"},
      {"Secondary Ins First Name", "Secondary Ins Initial", "Secondary Ins Last Name"},
      {"Other Ins First Name", "Other Ins Initial", "Other Ins Last Name"},
      {"Claimant_First_Name", "Claimant_Initial", "Claimant_Last_Name"},
  };
  name.clear();
  // A party outside 1 to 4 gives an empty name; the test also keeps the index party - 1 within the
  // array.
  if (party < 1 || party > 4) return;
  const auto& f = kFields[party - 1];
  name = qx::db::FieldsToName(claims, f[0], f[1], f[2], lastFirst);
}

// fieldRow is the catalogue row that FindMergeField left current. Its FieldKind says where the
// value comes from: kind 1 from a column of the claims row, kind 2 from another table in the claim
// folder, kinds 0 and 3 from a computation chosen by UniqueIndex.
void GetMergeFieldValue(const qx::db::ClaimSession& session, Dataset& fieldRow, Dataset& claims, std::string& text) {
  switch (fieldRow.fieldByName("FieldKind").asInteger()) {
    case 0:
    case 3:
      GetComputedFieldValue(session, fieldRow, claims, text);
      return;
    case 1: GetClaimFieldValue(fieldRow, claims, text); return;
    case 2: GetTableFieldValue(session, fieldRow, claims, text); return;
    // The word prints in place of the value, and no exception is thrown. Kind 4, which the
    // selection list leaves out, ends here too.
    default: text = "error"; return;
  }
}

void GetClaimFieldValue(Dataset& fieldRow, Dataset& claims, std::string& text) {
  text = typedText(claims, fieldRow.fieldByName("DatabaseField").asString(),
                   fieldRow.fieldByName("DatabaseFieldType").asString());
}

void GetTableFieldValue(const qx::db::ClaimSession& session, Dataset& fieldRow, Dataset& claims, std::string& text) {
  auto t = openClaimTable(session, claims, qx::base::Trim(fieldRow.fieldByName("Table").asString()));
  gotoRecord(*t, fieldRow.fieldByName("Record").asInteger());
  if (t->isEmpty()) {
    text.clear();
    return;
  }
  text = typedText(*t, fieldRow.fieldByName("DatabaseField").asString(),
                   fieldRow.fieldByName("DatabaseFieldType").asString());
}

// The maps and fixed numbers are tried in turn, and the first match returns. Only the estimate
// branch catches exceptions; a failed phone book, billing or diary read goes on to the caller.
void GetComputedFieldValue(const qx::db::ClaimSession& session, Dataset& fieldRow, Dataset& claims, std::string& text) {
  const int code = fieldRow.fieldByName("UniqueIndex").asInteger();
  if (auto it = phoneBookCodes().find(code); it != phoneBookCodes().end()) {
    text = phoneBookValue(session, claims, it->second);
    return;
  }
  if (auto it = claimCodes().find(code); it != claimCodes().end()) {
    text = claimValue(claims, it->second);
    return;
  }
  if (code == 346) {
    text = qx::db::FieldsToCityStateZip(claims, "LCity", "LState", "LZip");
    return;
  }
  // Codes 283 to 285 are in no map because they add two estimate types. The iterator may therefore
  // be end() inside this branch and has to be tested again before it is used.
  if (auto it = estimateCodes().find(code); it != estimateCodes().end() || (code >= 283 && code <= 285)) {
    double value = 0;
    try {
      value = it != estimateCodes().end() ? estimateValue(session, claims, it->second) : combinedValue(session, claims, code);
    } catch (const std::exception&) {
      value = 0;  // an estimate that cannot be read prints as nothing owed
    }
    text = FormatMoney(value);
    return;
  }
  if (isBillingCode(code)) {
    text = billingValue(session, fieldRow, claims, code);
    return;
  }
  if (code == 264 || code == 266 || code == 267) {
    text = diaryValue(session, claims, code);
    return;
  }
  if (code == 1 || code == 286 || code == 287) {
    text = qx::base::DateToStr(qx::base::Date());
    return;
  }
  if (code == 2) {
    text = qx::base::TimeToStr(qx::base::Now());
    return;
  }
  text = "error";
}

// Lists in ascending order the codes that GetComputedFieldValue answers. A code added to one of
// the maps appears here by itself; the single numbers and the billing codes are written out and
// must be kept in step by hand.
const std::vector<int>& ComputedFieldCodes() {
  static const std::vector<int> codes = [] {
    std::vector<int> out{1, 2, 264, 266, 267, 283, 284, 285, 286, 287, 346};
    for (const auto& [c, _] : phoneBookCodes()) out.push_back(c);
    for (const auto& [c, _] : claimCodes()) out.push_back(c);
    for (const auto& [c, _] : estimateCodes()) out.push_back(c);
    for (int c : {147, 164, 152, 154, 156, 160, 161, 162, 163, 451, 452, 453, 454, 455, 456}) out.push_back(c);
    std::sort(out.begin(), out.end());
    return out;
  }();
  return codes;
}

// ---------------------------------------------------------------- asterisks

namespace {

// The flag is carried in and out by reference, so asterisks are dropped even when they stand in a
// later run than the merge text. After "[[Agent]]" a plain run "** a*" becomes " a*": the space
// clears the flag, so the last asterisk stays.
void stripAsterisks(std::vector<qx::richtext::Run>& runs, bool& afterMerge) {
  for (qx::richtext::Run& r : runs) {
    // Hidden runs keep their text and leave the flag alone, so an asterisk beyond one still counts
    // as following the merge text.
    if (r.format.styles & qx::richtext::Hidden) continue;
    const bool merge = r.format.styles & qx::richtext::MergeText;
    std::string kept;
    kept.reserve(r.text.size());
    for (char c : r.text) {
      if (merge) {
        afterMerge = true;
        kept += c;
      } else if (afterMerge && c == '*') {
        // dropped; the next character is examined with the flag still set
      } else {
        afterMerge = false;
        kept += c;
      }
    }
    r.text = std::move(kept);
  }
}

void stripParagraph(qx::richtext::Paragraph& p) {
  bool afterMerge = false;  // a paragraph end clears it
  for (qx::richtext::Inline& in : p.content) {
    if (auto* r = std::get_if<qx::richtext::Run>(&in)) {
      // stripAsterisks works on a list, so the run is moved into a list of one and moved back
      // afterwards. The flag outlives the call and links a field's result to the run after it.
      std::vector<qx::richtext::Run> one{std::move(*r)};
      stripAsterisks(one, afterMerge);
      *r = std::move(one.front());
    } else if (auto* f = std::get_if<qx::richtext::Field>(&in)) {
      stripAsterisks(f->result, afterMerge);
    } else {
      // An inline that is neither run nor field separates what follows from the merge text.
      afterMerge = false;
    }
  }
  // Runs left empty go.
  std::erase_if(p.content, [](const qx::richtext::Inline& in) {
    // This also removes runs that were empty before. A field stays even when its result is empty,
    // because it still holds the merge code.
    auto* r = std::get_if<qx::richtext::Run>(&in);
    return r && r->text.empty();
  });
}

}  // namespace

// Running this again on the same text changes nothing, since the first pass leaves no visible
// plain asterisk directly after merge text. mergedTemplate depends on that.
void MarkMergeFieldAsterisks(qx::richtext::Text& text) {
  for (qx::richtext::Block& b : text.blocks) {
    if (auto* p = std::get_if<qx::richtext::Paragraph>(&b)) {
      stripParagraph(*p);
      continue;
    }
    for (auto& row : std::get<qx::richtext::Table>(b).rows)
      for (auto& cell : row.cells)
        for (auto& p : cell.paragraphs) stripParagraph(p);
  }
}

// ---------------------------------------------------------------- template fields

bool FindMergeField(Table& catalogue, std::string_view name) {
  qx::paradox::LocateOptions any;
  any.caseInsensitive = true;
  // "TAG" and a whole number names the row by its UniqueIndex; a name that only begins
  // with "TAG" (such as "TAGLINE") is a field code like any other.
  if (name.substr(0, 3) == "TAG") {
    // Spaces around the number are allowed: "TAG 12" finds UniqueIndex 12. A bare "TAG" holds no
    // number and goes on to the field codes. So does "tag12", since the prefix test minds case
    // although the lookup below does not.
    if (auto n = qx::base::TryStrToInt(qx::base::Trim(name.substr(3))))
      return catalogue.locate("UniqueIndex", {qx::paradox::Scalar::ofNumber(*n)}, any);
  }
  return catalogue.locate("FieldCode", {qx::paradox::Scalar::ofText(std::string(name))}, any);
}

std::string InvalidMergeCodeText(std::string_view shown) { return "<invalid code: \"" + std::string(shown) + "\">"; }

// A successful lookup leaves the catalogue on the found row, which is then passed on as fieldRow.
// Moving the catalogue between the two calls would print another field's value.
std::string MergeFieldText(const qx::db::ClaimSession& session, Table& catalogue, Dataset& claims,
                           std::string_view name, std::string_view currentText) {
  if (!FindMergeField(catalogue, name)) return InvalidMergeCodeText(currentText);
  std::string text;
  GetMergeFieldValue(session, catalogue, claims, text);
  return text;
}

}  // namespace qx::print
