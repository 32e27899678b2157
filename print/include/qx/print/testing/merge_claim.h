/*
 * The constructor builds a whole claim, on disk and in memory, so that a test needs just one
 * object to get a session standing on a filled claims row. It registers the tables through add(),
 * then writes their rows through append(), and last opens the claims table that claims() and
 * session() share. That order matters, since a table has to be registered before it is opened.
 * Afterwards a test can change the claims row with editClaim(), add rows with append(), or reach
 * the memory behind a table with store().
 */
#pragma once
// A small sample claim for the merge-field tests: the data folder (a temporary folder,
// alias QXNCLAIMSDB) with the claims table and the catalogue, and the claim folder
// "c1.qxe/c1.qxn" with its phone book, estimates, coverages, billing and diary.  The
// tables live in memory, laid out by their built-in definitions; each has an empty
// file of its name so that the folder looks as it does on disk.
#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <variant>
#include <vector>

#include "qx/base/format.h"
#include "qx/db/claimsession.h"
#include "qx/db/common.h"
#include "qx/db/testing/def_tables.h"
#include "qx/paradox/dataset.h"
#include "qx/test/support.h"

namespace qx::print::testing {

using qx::db::PxType;
using qx::db::testing::ExtraField;

using qx::db::testing::Row;
using qx::db::testing::setFields;
using qx::db::testing::V;

// The phone-book roles of the sample, each with a tag its texts begin with.
struct PbRole {
  const char* tag;
  // Fields that mark the role; phoneBookRow() puts them at the end of the row, after the fields
  // common to the roles.
  Row flags;
};
// Order counts: a role's position is the i of phoneBookRow() and shows up in its MTIndex and zip
// codes, so a role inserted in the middle renumbers those after it. The two mortgagees differ by
// their own MTIndex, -7 for Ma and -8 for Mb.
inline const std::vector<PbRole>& sampleRoles() {
  static const std::vector<PbRole> roles = {
      {"Ag", {{"Agent", true}}},
      {"Ca", {{"Carrier", true}}},
      {"Ad", {{"Adjuster", true}}},
      {"Mt", {{"MT Bool", true}}},
      {"Ac", {{"AdjCompany", true}}},
      {"Co", {{"Contractor", true}}},
      {"Ma", {{"Mortgagee", true}, {"MTIndex", -7}}},
      {"Mb", {{"Mortgagee", true}, {"MTIndex", -8}}},
      {"Ot", {{"Other", true}}},
  };
  return roles;
}

class SampleClaim {
 public:
  SampleClaim() {
    // Goes first because add() writes files into this folder; one call makes both levels, c1.qxe
    // and c1.qxn.
    std::filesystem::create_directories(work_);
    session_.DataFolderPath = root().string();
    // The Claimant fields are passed as extras on top of the built-in definition of the table.
    // claimRow() fills them, except Claimant_Initial, which stays unset.
    add(qx::db::DefNamespace::Claim, "CLAIMS.DB", root(),
        {{"Claimant_First_Name", PxType::Alpha, 18}, {"Claimant_Initial", PxType::Alpha, 1},
         {"Claimant_Last_Name", PxType::Alpha, 40}, {"Claimant_Street", PxType::Memo, 40},
         {"Claimant_City", PxType::Alpha, 30}, {"Claimant_State", PxType::Alpha, 10},
         {"Claimant_Zip", PxType::Alpha, 10}, {"Claimant_Home_Phone", PxType::Alpha, 16},
         {"Claimant_Work_Phone", PxType::Alpha, 16}, {"Claimant_Fax", PxType::Alpha, 16}});
    for (const char* t : {"LOCALPB.DB", "ESTIMATE.DB", "COVERAGE.DB", "MTBILL.DB", "MTDIARY.DB"})
      add(qx::db::DefNamespace::Claim, t, work_);
    // This table and the next get no rows here, so a test that needs catalogue entries appends
    // them itself.
    add(qx::db::DefNamespace::DataFolder, "RPTFIELD.DB", root());
    add(qx::db::DefNamespace::DataFolder, "RFGROUPS.DB", root());

    append(root(), "CLAIMS.DB", claimRow());
    for (std::size_t i = 0; i < sampleRoles().size(); ++i) append(work_, "LOCALPB.DB", phoneBookRow(i));
    // Estimates, in key order: a superseded building estimate (id 0) that never counts.
    append(work_, "ESTIMATE.DB", {{"UniqueTransaction", 0}, {"EstimateType", 2}, {"RCV", 99999.0}});
    // The amounts agree with each other: 10000 less 2000 recoverable and 500 nonrecoverable leaves
    // the ACV of 7500.
    append(work_, "ESTIMATE.DB",
           {{"UniqueTransaction", 10}, {"EstimateType", 2}, {"ApplyCoverage", true}, {"Coverage", 1},
            {"UseOnForms", true}, {"RCV", 10000.0}, {"Recoverable", 2000.0}, {"Nonrecoverable", 500.0},
            {"ACV", 7500.0}, {"Salvage", 100.0}, {"RemovalProtection", 250.0}});
    // Here too 3000 less 300 and 200 gives the ACV of 2500. This row and the next carry a
    // deductible of their own, 250 and 200, with ORDeductible set.
    append(work_, "ESTIMATE.DB",
           {{"UniqueTransaction", 20}, {"EstimateType", 9}, {"RCV", 3000.0}, {"Recoverable", 300.0},
            {"Nonrecoverable", 200.0}, {"ACV", 2500.0}, {"ORDeductible", true}, {"UserDeductible", 250.0},
            {"DTIDiff", 42.5}});
    append(work_, "ESTIMATE.DB",
           {{"UniqueTransaction", 30}, {"EstimateType", 10}, {"RCV", 1500.0}, {"Nonrecoverable", 100.0},
            {"ACV", 1200.0}, {"ORDeductible", true}, {"UserDeductible", 200.0}});
    // ApplicableLimit is 5000 while the other two limits are 20000, so a field that reads the
    // wrong limit shows a different number.
    append(work_, "COVERAGE.DB",
           {{"Parent", 0}, {"LimitAmount", 20000.0}, {"DeductibleType", 1}, {"DeductibleAmount", 1000.0},
            {"ActualLimit", 20000.0}, {"ApplicableLimit", 5000.0}, {"ApplicableDeductible", 1000.0}});
    // Billing: three rows.
    const double today = qx::base::Date();
    // Over the three rows Owed adds up to 700 and Paid to 190, a difference of 510. Invoiced adds
    // up to -599 with this negative amount and to 400 without it, so a test can tell whether the
    // row was counted.
    append(work_, "MTBILL.DB",
           {{"Index", 1}, {"Invoiced", -999.0}, {"Owed", 100.0}, {"Paid", 40.0}, {"Owed Date", "1/2/2020"},
            {"Paid Date", "1/3/2020"}});
    append(work_, "MTBILL.DB",
           {{"Index", 2}, {"Invoiced", 100.0}, {"Owed", 200.0}, {"Paid", 150.0}, {"Owed Date", "2/2/2020"},
            {"Paid Date", "2/3/2020"}});
    append(work_, "MTBILL.DB",
           {{"Index", 3}, {"Invoiced", 300.0}, {"Owed", 400.0}, {"Paid", 0.0}, {"Owed Date", "3/2/2020"},
            {"Paid Date", "3/3/2020"}});
    // Diary: two overdue items (one done), then one due later and done, then the next open one.
    append(work_, "MTDIARY.DB", {{"Due Date", qx::base::DateToStr(today - 10)}, {"Completed", false}});
    // The due dates count from the single value of today read above, so they keep their distances
    // on whatever day the test runs, even if midnight passes during construction.
    append(work_, "MTDIARY.DB", {{"Due Date", qx::base::DateToStr(today - 5)}, {"Completed", true}});
    // Also past due and open, so the open items before today are the ones at -10 and -1.
    append(work_, "MTDIARY.DB", {{"Due Date", qx::base::DateToStr(today - 1)}, {"Completed", false}});
    append(work_, "MTDIARY.DB", {{"Due Date", qx::base::DateToStr(today + 1)}, {"Completed", true}});
    // The first open item after today, as the one at +1 is completed. It alone has a Description,
    // which shows that the right row was picked.
    append(work_, "MTDIARY.DB",
           {{"Due Date", qx::base::DateToStr(today + 3)}, {"Completed", false}, {"Description", "Call the insured"}});
    append(work_, "MTDIARY.DB", {{"Due Date", qx::base::DateToStr(today + 9)}, {"Completed", false}});

    // Opened after the rows are written, so that first() finds the claims row to stand on.
    claims_ = open(root(), "CLAIMS.DB");
    claims_->first();
    // The session gets a plain pointer; claims_ stays the owner and has to stay open while the
    // session is in use.
    session_.ClaimsTable = claims_.get();
  }

  ~SampleClaim() = default;
  // Not copyable: a copied session would still point at the claims table of the object it came
  // from.
  SampleClaim(const SampleClaim&) = delete;
  SampleClaim& operator=(const SampleClaim&) = delete;

  const std::filesystem::path& root() const { return dir_.path(); }
  const std::filesystem::path& work() const { return work_; }
  // The same table object the session uses, so moving its cursor moves the session's row too.
  qx::paradox::Table& claims() { return *claims_; }
  // The claim session standing on the claims row.
  qx::db::ClaimSession& session() { return session_; }

  // Takes the name exactly as it was registered, such as "MTBILL.DB"; another name throws
  // std::out_of_range.
  std::shared_ptr<qx::paradox::MemoryStore> store(const std::string& name) { return stores_.at(name); }

  // Gives the caller a table object of its own, with its own cursor, apart from the one behind
  // claims().
  std::unique_ptr<qx::paradox::Table> open(const std::filesystem::path& in, const std::string& name) {
    auto t = std::make_unique<qx::paradox::Table>();
    t->setDatabaseName(in.string());
    t->setTableName(name);
    t->open();
    return t;
  }
  // Opens a separate table object for the call and lets it go at the end, so the cursor of claims_
  // isn't used.
  void append(const std::filesystem::path& in, const std::string& table, const Row& row) {
    auto t = open(in, table);
    t->append();
    setFields(*t, row);
    t->post();
  }
  // Changes fields of the claims row.
  void editClaim(const Row& row) {
    // Edits through the session's own table object, on the row where its cursor stands now.
    claims_->edit();
    setFields(*claims_, row);
    claims_->post();
  }

  // Claimdir and ClaimSubdir have to match the folder in work_. The phone numbers tell their
  // source: the first digit after the dash is 1 for primary, 2 secondary, 3 other, 4 claimant, and
  // the last is 1 home, 2 work, 3 fax. Gaps are part of the sample: the secondary insured has no
  // initial or zip, and the other insured's street starts with an empty line.
  static Row claimRow() {
    return {{"ClaimId", 1},
            {"Claimdir", "c1.qxe"},
            {"ClaimSubdir", "c1.qxn"},
            {"ClaimNumber", "OF-77"},
            {"UsersClaimName", "CL-1234"},
            {"PolicyNumber", "POL-9"},
            {"Carrier", "Carrier Inc"},
            {"AdjCompany", "Adj Co"},
            {"ADJFirstName", "Dana"},
            {"ADJLastname", "Adjust"},
            {"DateOfLoss", "4/5/2021"},
            {"LStreet", "12 Loss Lane\r\n"},
            {"LCity", "Lossville"},
            {"LState", "TX"},
            {"LZip", "75001"},
            {"Building_RCV", 123.45},
            {"Primary Ins First Name", "Pat"},
            {"Primary Ins Initial", "Q"},
            {"Primary Ins Last Name", "Prime"},
            {"Primary Ins Street", "1 First St\r\nUnit 4\r\n"},
            {"Primary Ins City", "Austin"},
            {"Primary Ins State", "TX"},
            {"Primary Ins Zip", "78701"},
            {"Primary Ins Home Phone", "555-1001"},
            {"Primary Ins Work Phone", "555-1002"},
            {"Primary Ins Fax", "555-1003"},
            {"Secondary Ins First name", "Sam"},
            {"Secondary Ins Last Name", "Second"},
            {"Secondary Ins Street", "2 Second St\r\n"},
            {"Secondary Ins City", "Waco"},
            {"Secondary Ins State", "TX"},
            {"Secondary Ins Home Phone", "555-2001"},
            {"Secondary Ins Work Phone", "555-2002"},
            {"Secondary Ins Fax", "555-2003"},
            {"Other Ins First Name", "Oli"},
            {"Other Ins Initial", "R"},
            {"Other Ins Last Name", "Other"},
            {"Other Ins Street", "\r\n3 Third St\r\n"},
            {"Other Ins City", "Tyler"},
            {"Other Ins Home Phone", "555-3001"},
            {"Other Ins Work Phone", "555-3002"},
            {"Other Ins Fax", "555-3003"},
            {"Claimant_First_Name", "Cleo"},
            {"Claimant_Last_Name", "Claimant"},
            {"Claimant_Street", "4 Fourth St\r\n"},
            {"Claimant_City", "Plano"},
            {"Claimant_State", "TX"},
            {"Claimant_Zip", "75024"},
            {"Claimant_Home_Phone", "555-4001"},
            {"Claimant_Work_Phone", "555-4002"},
            {"Claimant_Fax", "555-4003"}};
  }

  // Role i's row: every text begins with the role's tag.
  static Row phoneBookRow(std::size_t i) {
    const std::string t = sampleRoles()[i].tag;
    // For i = 0 this gives "Agfirst", initial "M" and zip 70000; odd rows have an empty initial.
    // The zips have five digits only while i is below 10.
    Row r = {{"First Name", t + "first"},
             {"MI", i % 2 ? "" : "M"},
             {"Last Name", t + "last"},
             {"MTIndex", static_cast<int>(i)},
             {"Company", t + " Co"},
             {"Branch", t + " Br"},
             {"Address 2", t + " St\r\n" + t + " Apt\r\n"},
             {"City 2", t + "ville"},
             {"State 2", "TX"},
             {"Zip 2", "7000" + std::to_string(i)},
             {"Address 3", t + " Box\r\n"},
             {"City 3", t + "burg"},
             {"State 3", "OK"},
             {"Zip 3", "7300" + std::to_string(i)},
             {"Email", t + "@mail"},
             {"License", t + "-lic"},
             {"State Licensed", "ST" + t},
             {"NFIP", t + "-nfip"},
             {"Ext 1", "11"}};
    // Phones 2, 4 and 5 are left out, so fields that read them find nothing set by this row.
    for (int k : {1, 3, 6, 7, 8, 9}) r.push_back({"Phone " + std::to_string(k), t + "-" + std::to_string(k)});
    // Added last on purpose of order: Ma holds MTIndex twice, first 6 from its position and then
    // -7, and relies on setFields() applying the later entry after the earlier one.
    for (const auto& f : sampleRoles()[i].flags) r.push_back(f);
    return r;
  }

 private:
  void add(qx::db::DefNamespace ns, const std::string& name, const std::filesystem::path& in,
           const std::vector<ExtraField>& extra = {}) {
    // Keyed by name without the folder, so a second table of the same name in another folder would
    // replace the first one here.
    stores_[name] = qx::db::testing::addDefinedTable(tables_, ns, name, extra);
    qx::test::writeFile(in / name, "");
  }

  qx::db::ClaimSession session_;
  qx::test::TempDir dir_;
  // Built from dir_, so it has to be declared after it.
  std::filesystem::path work_ = dir_.path() / "c1.qxe" / "c1.qxn";
  qx::paradox::testing::MemoryTables tables_;
  std::map<std::string, std::shared_ptr<qx::paradox::MemoryStore>> stores_;
  // Declared last and so destroyed first, while the memory tables and the folder still exist.
  std::unique_ptr<qx::paradox::Table> claims_;
};

}  // namespace qx::print::testing
