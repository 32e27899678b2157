// Merge-field values against the sample claim: every computed code as a case, the
// column kinds, the mended billing sums and the removal of asterisks after fields.
#include <gtest/gtest.h>

#include <set>

#include "qx/print/testing/merge_claim.h"
#include "qx/print/mergefields.h"
#include "qx/base/format.h"
#include "qx/paradox/testing/memory_tables.h"

using namespace qx::print;
using namespace qx::print::testing;
using qx::paradox::FieldType;

namespace {

// One catalogue row at a time, in a table of its own.
class MergeFields : public ::testing::Test {
 protected:
  // CATROW.DB gets the eight columns that these tests fill in for a merge field. A new fixture is
  // built for each test, so rows added in one test do not reach the next.
  MergeFields() {
    catalogue_.add("CATROW.DB", qx::paradox::makeSchema({{"FieldKind", FieldType::Short, 0},
                                                         {"UniqueIndex", FieldType::Long, 0},
                                                         {"FieldCode", FieldType::Alpha, 16},
                                                         {"FieldName", FieldType::Alpha, 30},
                                                         {"Table", FieldType::Alpha, 12},
                                                         {"Record", FieldType::Short, 0},
                                                         {"DatabaseField", FieldType::Alpha, 32},
                                                         {"DatabaseFieldType", FieldType::Alpha, 12}},
                                                        0));
    // The file is written empty: the columns come from the schema added above and the rows are
    // appended by the tests.
    qx::test::writeFile(claim_.root() / "CATROW.DB", "");
  }

  // Runs one catalogue row through GetMergeFieldValue and returns the text it gives. The row is
  // posted and made current before the call, because the function is handed the table itself and
  // not the row's values. Columns missing from `row` are left unset, which is how the tests try a
  // row without a Record or a DatabaseFieldType.
  std::string value(const Row& row) {
    auto t = claim_.open(claim_.root(), "CATROW.DB");
    // Emptying the table first leaves exactly one row after the post, so a test may call this many
    // times and first() still lands on the row just written.
    t->emptyTable();
    t->append();
    setFields(*t, row);
    t->post();
    t->first();
    // A marker that no case expects. If the call left its output alone, the result would be
    // "unset", so a case expecting "" proves that empty text was really written.
    std::string text = "unset";
    GetMergeFieldValue(claim_.session(), *t, claim_.claims(), text);
    return text;
  }
  // Shorthand for a computed field, FieldKind 0, where UniqueIndex picks the value. Most codes are
  // tried with the defaults; record and column matter for the few whose value comes from a chosen
  // billing row or column.
  std::string code(int c, int record = 0, const char* column = "") {
    return value({{"FieldKind", 0}, {"UniqueIndex", c}, {"Record", record}, {"DatabaseField", column}});
  }

  SampleClaim claim_;
  qx::paradox::testing::MemoryTables catalogue_;
};

// One computed code and the exact text it must give for the unchanged sample claim, with Record 0
// and no column.
struct Case {
  int code;
  std::string expected;
};

// Builds the table at run time because some expected texts depend on the current date. Codes left
// out here (2, 147, 160 to 162 and 164) are checked separately in the test that walks the table,
// which also compares the codes covered with the program's own list.
std::vector<Case> computedCases() {
  // Read once, so that codes 1, 286 and 287 and the diary date of 264 count from the same day. The
  // value is a number of days, so today + 3 is three days later.
  const double today = qx::base::Date();
  const std::string date = qx::base::DateToStr(today);
  // Texts from the phone book start with a two-letter mark for their row, and the ZIP codes differ
  // too, so a value taken from the wrong role's row shows up at once. An absent middle initial
  // gives "" by itself (289) and no double space in the full name (291). The money can be checked
  // by hand: contents 3,000 less 500 is 2,500 (170), less the deductible of 250 is 2,250 (145).
  // The joint codes add both estimates: 9,000 + 2,750 = 11,750 (283), 10,000 + 3,000 = 13,000
  // (284) and 1,000 + 250 = 1,250 (285).
  std::vector<Case> cases = {
      // Phone book, every role's row.
      {52, "Ag Co"},
      {69, "Ca Co"},
      {202, "Ca St, Ca Apt"},
      {203, "Caville, TX 70001"},
      {204, "Ca-1 Ext. 11"},
      {205, "Ca-3"},
      {206, "Ad St, Ad Apt"},
      {207, "Adville, TX 70002"},
      {208, "Ad Box"},
      {209, "Adburg, OK 73002"},
      {210, "Ad-1 Ext. 11"},
      {211, "Ad-3"},
      {212, "Ad-8"},
      {213, "Ad-9"},
      {214, "Ad-6"},
      {215, "Ad-7"},
      {216, "Adfirst M. Adlast"},
      {217, "Adlast, Adfirst M."},
      {218, "Ac St, Ac Apt"},
      {219, "Acville, TX 70004"},
      {220, "Ac-1 Ext. 11"},
      {221, "Ac-3"},
      {222, "Ag St, Ag Apt"},
      {223, "Agville, TX 70000"},
      {224, "Ag-1 Ext. 11"},
      {225, "Ag-3"},
      {227, "Ca Br"},
      {228, "Ag Br"},
      {232, "Co St, Co Apt"},
      {233, "Coville, TX 70005"},
      {234, "Co-1 Ext. 11"},
      {235, "Co-3"},
      {237, "Ma Co"},
      {238, "Mb Co"},
      {288, "Cofirst"},
      {289, ""},
      {290, "Colast"},
      {291, "Cofirst Colast"},
      {292, "Colast, Cofirst"},
      {293, "Mtfirst Mtlast"},
      {294, "Mtlast, Mtfirst"},
      {295, "Mtfirst"},
      {296, ""},
      {297, "Mtlast"},
      {298, "Mt St, Mt Apt"},
      {299, "Mtville, TX 70003"},
      {300, "Mt Box"},
      {301, "Mtburg, OK 73003"},
      {302, "Mt-1 Ext. 11"},
      {303, "Mt-3"},
      {304, "Mt-8"},
      {305, "Mt-9"},
      {306, "Mt-6"},
      {307, "Mt-7"},
      {310, "Ma Br"},
      {311, "Ma St, Ma Apt"},
      {312, "Maville, TX 70006"},
      {313, "Ma-1 Ext. 11"},
      {314, "Ma-3"},
      {316, "Mb Br"},
      {317, "Mb St, Mb Apt"},
      {318, "Mbville, TX 70007"},
      {319, "Mb-1 Ext. 11"},
      {320, "Mb-3"},
      {321, "Ca-lic"},
      {322, "STCa"},
      {323, "Ad-lic"},
      {324, "STAd"},
      {325, "Ac-lic"},
      {326, "STAc"},
      {327, "Co-lic"},
      {328, "STCo"},
      {329, "Ag-lic"},
      {330, "STAg"},
      {331, "Mt-lic"},
      {332, "STMt"},
      {347, "Adfirst M. Adlast"},
      {348, "Adlast, Adfirst M."},
      {352, "Ad St, Ad Apt"},
      {353, "Adville, TX 70002"},
      {354, "Ad Box"},
      {355, "Adburg, OK 73002"},
      {356, "Ad-1 Ext. 11"},
      {357, "Ad-3"},
      {358, "Ad-8"},
      {359, "Ad-9"},
      {360, "Ad-6"},
      {361, "Ad-7"},
      {364, "Ac St, Ac Apt"},
      {365, "Acville, TX 70004"},
      {366, "Ac-1 Ext. 11"},
      {367, "Ac-3"},
      {368, "Agfirst M. Aglast"},
      {369, "Aglast, Agfirst M."},
      {370, "Cafirst Calast"},
      {371, "Calast, Cafirst"},
      {382, "Mbville"},
      {383, "TX"},
      {384, "70007"},
      {385, "Maville"},
      {386, "TX"},
      {387, "70006"},
      {396, "Cafirst"},
      {397, "Calast"},
      {398, ""},
      {399, "Caville"},
      {400, "TX"},
      {401, "70001"},
      {441, "Ca@mail"},
      {442, "Ad@mail"},
      {443, "Agville"},
      {444, "TX"},
      {445, "70000"},
      {446, "Agfirst"},
      {447, "Aglast"},
      {448, "M."},
      {449, "Ag@mail"},
      {457, "Ad-nfip"},
      {471, "Ot Co"},
      {472, "Ot St, Ot Apt"},
      {473, "Otville"},
      {474, "TX"},
      {475, "70008"},
      {476, "Otville, TX 70008"},
      {477, "Ot-1 Ext. 11"},
      {478, "Ot-3"},
      {479, "Otfirst"},
      {480, "Otlast"},
      {481, "M."},
      {482, "Otfirst M. Otlast"},
      {483, "Otlast, Otfirst M."},
      {484, "Ot@mail"},
      // The claims row.
      {239, "Pat Q. Prime"}, {333, "Pat Q. Prime"}, {240, "Prime, Pat Q."}, {334, "Prime, Pat Q."},
      {241, "Sam Second"}, {242, "Second, Sam"}, {243, "Oli R. Other"}, {244, "Other, Oli R."},
      {461, "Cleo Claimant"}, {462, "Claimant, Cleo"},
      {245, "1 First St, Unit 4"}, {250, "2 Second St"}, {256, ", 3 Third St"}, {463, "4 Fourth St"},
      {246, "Austin, TX 78701"}, {335, "Austin, TX 78701"}, {251, "Waco, TX"}, {257, "Tyler"},
      {467, "Plano, TX 75024"},
      {247, "555-1001"}, {337, "555-1001"}, {248, "555-1002"}, {338, "555-1002"}, {249, "555-1003"},
      {339, "555-1003"}, {253, "555-2001"}, {254, "555-2002"}, {255, "555-2003"}, {258, "555-3001"},
      {259, "555-3002"}, {260, "555-3003"}, {468, "555-4001"}, {469, "555-4002"}, {470, "555-4003"},
      {346, "Lossville, TX 75001"},
      // Building estimate (coverage applied: limit 20,000, applicable 5,000, deductible 1,000).
      {140, "$10,000.00"}, {198, "$10,000.00"}, {165, "$2,500.00"}, {169, "$7,500.00"}, {180, "$2,000.00"},
      {183, "$1,650.00"}, {199, "$9,000.00"}, {143, "$5,000.00"}, {171, "$100.00"}, {174, "$1,000.00"},
      {177, "$250.00"}, {340, "$1,000.00"}, {376, "$20,000.00"},
      // Contents estimate (no coverage, deductible 250 by hand).
      {142, "$3,000.00"}, {281, "$3,000.00"}, {166, "$500.00"}, {170, "$2,500.00"}, {181, "$0.00"},
      {184, "$0.00"}, {282, "$2,750.00"}, {145, "$2,250.00"}, {172, "$0.00"}, {175, "$250.00"},
      {178, "$0.00"}, {342, "$0.00"}, {378, "$0.00"}, {392, "$42.50"},
      // No APS estimate.
      {141, "$0.00"}, {200, "$0.00"}, {167, "$0.00"}, {168, "$0.00"}, {182, "$0.00"}, {185, "$0.00"},
      {201, "$0.00"}, {144, "$0.00"}, {173, "$0.00"}, {176, "$0.00"}, {179, "$0.00"}, {341, "$0.00"},
      {377, "$0.00"},
      // Living expense without a limit: ACV less deductible.
      {189, "$1,500.00"}, {188, "$100.00"}, {186, "$1,200.00"}, {187, "$200.00"}, {146, "$1,000.00"},
      {343, "$0.00"}, {379, "$0.00"},
      // Contents and building together.
      {283, "$11,750.00"}, {284, "$13,000.00"}, {285, "$1,250.00"},
      // Billing (147, 164 and 160 to 162 below with their row), diary, dates.
      {152, "$190.00"}, {154, "$100.00"}, {156, "$700.00"}, {163, "$510.00"},
      {453, "1/2/2020"}, {454, "1/3/2020"}, {451, "2/2/2020"}, {452, "2/3/2020"}, {455, "3/2/2020"},
      {456, "3/3/2020"},
      {264, qx::base::DateToStr(today + 3)}, {266, "Call the insured"}, {267, "2"},
      {1, date}, {286, date}, {287, date},
  };
  return cases;
}

}  // namespace

// Checks values and completeness together. Each code tried goes into `covered`, which must equal
// the set from ComputedFieldCodes(), so a code added to the program without a case here fails the
// test, as does a case for a code the program does not list.
TEST_F(MergeFields, EveryComputedCodeGivesItsTextForTheSampleClaim) {
  std::set<int> covered;
  for (const Case& c : computedCases()) {
    SCOPED_TRACE(c.code);
    EXPECT_EQ(code(c.code), c.expected);
    covered.insert(c.code);
  }
  // Codes whose value depends on the catalogue row's Record and DatabaseField.
  struct RowCase {
    int code, record;
    const char* column;
    const char* expected;
  };
  // Record counts from 0 and DatabaseField names the billing column for 147 and 164. Codes 160,
  // 161 and 162 need no column: their 60, 50 and 400 add up to the 510 of code 163. Code 162 gives
  // the same amount for Record 2 and Record 5.
  for (const RowCase& c : {RowCase{147, 1, "Invoiced", "$100.00"}, RowCase{164, 0, "Invoiced", "$0.00"},
                           RowCase{164, 2, "Owed", "$400.00"}, RowCase{147, 7, "Paid", "$0.00"},
                           RowCase{160, 0, "", "$60.00"}, RowCase{161, 1, "", "$50.00"},
                           RowCase{162, 2, "", "$400.00"}, RowCase{162, 5, "", "$400.00"}}) {
    SCOPED_TRACE(c.code);
    EXPECT_EQ(code(c.code, c.record, c.column), c.expected);
    covered.insert(c.code);
  }
  // The text of code 2 changes with the clock, so it is searched for a colon instead of being
  // compared with a fixed value.
  const std::string now = code(2);
  EXPECT_NE(now.find(':'), std::string::npos) << now;
  covered.insert(2);

  // A set drops duplicates, so this counts distinct codes: listing a code twice does not raise it.
  // Adding or removing a computed code means changing this number too.
  EXPECT_EQ(covered.size(), 239u);
  // begin() and end() come from two separate calls, so both calls must give the same underlying
  // container for the range to be valid.
  EXPECT_EQ(std::set<int>(ComputedFieldCodes().begin(), ComputedFieldCodes().end()), covered);
}

// An unknown kind or code yields the text "error" and no exception, unlike an unknown column.
// Codes 3 and 485 lie just outside codes in use, 2 and 484. Kind 3 is valid and gives for code 52
// the same "Ag Co" as kind 0.
TEST_F(MergeFields, UnknownKindsAndCodesGiveError) {
  EXPECT_EQ(value({{"FieldKind", 5}, {"UniqueIndex", 52}}), "error");
  EXPECT_EQ(value({{"FieldKind", 4}, {"UniqueIndex", 52}}), "error");
  EXPECT_EQ(code(3), "error");
  EXPECT_EQ(code(485), "error");
  EXPECT_EQ(value({{"FieldKind", 3}, {"UniqueIndex", 52}}), "Ag Co");
}

// Kind 1 reads a column of the claims row, kind 2 a column of a named table in the claim folder.
// DatabaseFieldType decides the format and its case does not matter: Building_RCV is "$123.45" as
// currency but "123.45" with no type given. A memo keeps its line breaks, including the last one.
TEST_F(MergeFields, ClaimAndTableColumnsByTheirType) {
  struct C {
    Row row;
    std::string expected;
  };
  // Record counts from 0 here as well, so Record 1 of the billing table is the row owing 200.
  // Record 9 gives 3/2/2020, the same date as code 455, so a high number is not an error.
  const std::vector<C> cases = {
      {{{"FieldKind", 1}, {"DatabaseField", "Building_RCV"}, {"DatabaseFieldType", "currency"}}, "$123.45"},
      {{{"FieldKind", 1}, {"DatabaseField", "Building_RCV"}}, "123.45"},
      {{{"FieldKind", 1}, {"DatabaseField", "Primary Ins Street"}, {"DatabaseFieldType", "MEMO"}},
       "1 First St\r\nUnit 4\r\n"},
      {{{"FieldKind", 1}, {"DatabaseField", "PolicyNumber"}}, "POL-9"},
      {{{"FieldKind", 2}, {"Table", "MTBill.db"}, {"Record", 1}, {"DatabaseField", "Owed"},
        {"DatabaseFieldType", "CURRENCY"}},
       "$200.00"},
      {{{"FieldKind", 2}, {"Table", "mtbill.DB"}, {"Record", 9}, {"DatabaseField", "Owed Date"}}, "3/2/2020"},
      {{{"FieldKind", 2}, {"Table", "LocalPB.db"}, {"DatabaseField", "Company"}}, "Ac Co"},  // first in key order
  };
  for (const C& c : cases) EXPECT_EQ(value(c.row), c.expected);
  // A table name is a file of the claim folder, nothing else.
  for (const char* bad : {"..\\CLAIMS.DB", "/etc/passwd", "a/../b.db"})
    EXPECT_THROW(value({{"FieldKind", 2}, {"Table", bad}, {"DatabaseField", "ClaimId"}}), std::exception) << bad;
}

// Cuts the billing table down to one row, then to none, because the sums must not depend on a
// fixed number of rows. With 100 owed and 30 paid, code 163 gives 100 - 30 = 70.
TEST_F(MergeFields, BillingSumsCountEachRowOnce) {
  auto bill = claim_.open(claim_.work(), "MTBILL.DB");
  bill->emptyTable();
  bill->append();
  // The large negative Invoiced amount would stand out if it entered a sum; none of the four
  // amounts below shows it.
  setFields(*bill, {{"Index", 1}, {"Invoiced", -999.0}, {"Owed", 100.0}, {"Paid", 30.0}});
  bill->post();
  EXPECT_EQ(code(156), "$100.00");  // not three times the one row
  EXPECT_EQ(code(152), "$30.00");
  EXPECT_EQ(code(154), "$0.00");
  EXPECT_EQ(code(163), "$70.00");
  EXPECT_EQ(code(451), "");  // the second row is the last one, with no date
  // With no rows left, a sum is still an amount, "$0.00", while a date becomes empty text.
  bill->emptyTable();
  EXPECT_EQ(code(156), "$0.00");
  EXPECT_EQ(code(455), "");
}

TEST_F(MergeFields, WithoutAContentsEstimateItsCodesAreZeroAndTheSumsCountTheBuilding) {
  auto est = claim_.open(claim_.work(), "ESTIMATE.DB");
  // Key 20 is the contents estimate. The assertion stops the test if the row is not found, since
  // remove() acts on the current row and would otherwise take away a different estimate.
  ASSERT_TRUE(est->findKey({qx::paradox::Scalar::ofNumber(20)}));
  est->remove();
  EXPECT_EQ(code(142), "$0.00");
  EXPECT_EQ(code(166), "$0.00");
  EXPECT_EQ(code(392), "$0.00");
  // What remains is the building's share alone: 11,750 - 2,750 = 9,000, and likewise 13,000 -
  // 3,000 = 10,000 and 1,250 - 250 = 1,000 in the next two checks.
  EXPECT_EQ(code(283), "$9,000.00");
  EXPECT_EQ(code(284), "$10,000.00");
  EXPECT_EQ(code(285), "$1,000.00");
}

// Completes the diary entries in place instead of deleting them, so the rows are still there and
// must be passed over by their Completed flag. The next entry's date and description become empty,
// but the overdue count is a number and reads "0".
TEST_F(MergeFields, DiaryWithEveryItemCompletedGivesNothingOpen) {
  auto diary = claim_.open(claim_.work(), "MTDIARY.DB");
  for (diary->first(); !diary->eof(); diary->next()) {
    diary->edit();
    diary->fieldByName("Completed").setAsBoolean(true);
    diary->post();
  }
  EXPECT_EQ(code(264), "");
  EXPECT_EQ(code(266), "");
  EXPECT_EQ(code(267), "0");
}

// An entry due today is not overdue: open, it is the next entry and ends the walk; done,
// the walk goes past it to the next open one.
TEST_F(MergeFields, DiaryEntryDueTodayIsNotOverdue) {
  const double today = qx::base::Date();
  for (bool completed : {false, true}) {
    SCOPED_TRACE(completed ? "done" : "open");
    auto diary = claim_.open(claim_.work(), "MTDIARY.DB");
    // Each pass starts from an empty diary, so neither the sample's entries nor the rows of the
    // first pass affect the count or the next entry.
    diary->emptyTable();
    const Row rows[] = {
        {{"Due Date", qx::base::DateToStr(today - 2)}, {"Completed", false}, {"Description", "Overdue"}},
        {{"Due Date", qx::base::DateToStr(today)}, {"Completed", completed}, {"Description", "Today"}},
        {{"Due Date", qx::base::DateToStr(today + 4)}, {"Completed", false}, {"Description", "Later"}}};
    for (const Row& r : rows) {
      diary->append();
      setFields(*diary, r);
      diary->post();
    }
    // With today's entry open, the walk stops there and gives today and "Today". With it done, the
    // walk reaches the entry four days ahead and gives "Later".
    EXPECT_EQ(code(264), qx::base::DateToStr(completed ? today + 4 : today));
    EXPECT_EQ(code(266), completed ? "Later" : "Today");
    // Only the entry from two days ago counts in either pass. If an entry due today were overdue,
    // the open pass would give "2".
    EXPECT_EQ(code(267), "1");
  }
}

// Separates two kinds of missing data: a role with no phone book row is ordinary and gives empty
// text, while a column that does not exist throws, both for a claims field and for a computed code
// that takes its column from the catalogue row.
TEST_F(MergeFields, PhoneBookWithoutTheRoleGivesEmptyItemsAndColumnErrorsPassToTheCaller) {
  auto pb = claim_.open(claim_.work(), "LOCALPB.DB");
  // The loop has no next() because remove() leaves the cursor on the following row; a next() as
  // well would skip every second row.
  for (pb->first(); !pb->eof();) pb->remove();
  EXPECT_EQ(code(52), "");
  EXPECT_EQ(code(206), "");
  EXPECT_THROW(value({{"FieldKind", 1}, {"DatabaseField", "NoSuchColumn"}}), std::exception);
  EXPECT_THROW(code(147, 0, "NoSuchColumn"), std::exception);
}

// Both functions return their result through the last argument. Party 4 with `true` puts the last
// name first, matching code 462, and a party number without a name, 5, gives empty text.
TEST_F(MergeFields, ClaimFolderAndPartyNamesComeFromTheGivenClaimsRow) {
  std::filesystem::path dir;
  GetMergeClaimDir(claim_.session(), claim_.claims(), dir);
  EXPECT_EQ(dir, claim_.work());
  std::string name;
  GetMergePartyName(claim_.claims(), 4, true, name);
  EXPECT_EQ(name, "Claimant, Cleo");
  GetMergePartyName(claim_.claims(), 5, false, name);
  EXPECT_EQ(name, "");
  // A Claimdir that climbs out with ".." is refused by an exception; no folder is returned for it.
  claim_.editClaim({{"Claimdir", "..\\.."}});
  EXPECT_THROW(GetMergeClaimDir(claim_.session(), claim_.claims(), dir), std::exception);
  // Closing comes last because the earlier checks need the open claims row. With the table closed
  // the call does not throw but clears `dir`, which the first call had filled with the work
  // folder.
  claim_.claims().close();
  GetMergeClaimDir(claim_.session(), claim_.claims(), dir);
  EXPECT_TRUE(dir.empty());
}

// ---------------------------------------------------------------- asterisks

namespace {

// Builds a paragraph from pairs of text and flag, one run per pair, where `true` marks the run as
// merge text. Keeping the runs separate matters, since the asterisk rule depends on where merge
// text ends and the next run begins.
qx::richtext::Paragraph paragraph(std::vector<std::pair<std::string, bool>> runs) {
  qx::richtext::Paragraph p;
  for (auto& [text, merge] : runs) {
    qx::richtext::Run r;
    r.text = text;
    if (merge) r.format.styles |= qx::richtext::MergeText;
    p.content.push_back(r);
  }
  return p;
}

}  // namespace

TEST(MarkMergeFieldAsterisks, RemovesOnlyAsterisksDirectlyAfterMergeText) {
  struct C {
    std::vector<std::pair<std::string, bool>> runs;
    std::string expected;
  };
  // Removal starts right after merge text and stops at the first other character, so the space in
  // " *" protects its asterisk. It carries on across runs: after "Name", the run "*" is emptied,
  // "*y*" loses its first asterisk, and the y ends the removal, leaving "Namey*". In the last case
  // it starts again after each of V and W.
  const std::vector<C> cases = {
      {{{"Name", true}, {"** x", false}}, "Name x"},
      {{{"a*b", false}}, "a*b"},
      {{{"Name", true}, {" *", false}}, "Name *"},
      {{{"Name", true}, {"*", false}, {"*y*", false}}, "Namey*"},
      {{{"x", false}, {"V", true}, {"*", false}, {"W", true}, {"**", false}}, "xVW"},
  };
  for (const C& c : cases) {
    qx::richtext::Text t;
    t.blocks.push_back(paragraph(c.runs));
    MarkMergeFieldAsterisks(t);
    // plainText ends each paragraph with a line break, hence the "\n" added to the expected text.
    EXPECT_EQ(qx::richtext::plainText(t), c.expected + "\n");
  }
  // The result of a merge field is merge text too; a new paragraph starts afresh.
  qx::richtext::Text t;
  qx::richtext::Paragraph p;
  qx::richtext::Field f;
  f.mergeName = "TAG1";
  qx::richtext::Run shown;
  shown.format.styles = qx::richtext::MergeText;
  shown.text = "[[Name]]";
  // The merge text sits inside the field's result, not directly in the paragraph, so the walk has
  // to look into the field to know that the asterisk of "*, next" follows merge text.
  f.result.push_back(shown);
  p.content.push_back(f);
  qx::richtext::Run next;
  next.text = "*, next";
  p.content.push_back(next);
  t.blocks.push_back(p);
  t.blocks.push_back(paragraph({{"*kept", false}}));
  MarkMergeFieldAsterisks(t);
  EXPECT_EQ(qx::richtext::plainText(t), "[[Name]], next\n*kept\n");
}

namespace {

// The catalogue row a template's name finds: "TAG" and a whole number by UniqueIndex,
// anything else (also "TAG" and something else) by FieldCode in any case.
TEST_F(MergeFields, TemplateNamesFindTheirRowByTagNumberOrFieldCode) {
  auto t = claim_.open(claim_.root(), "CATROW.DB");
  // The three codes are chosen to collide with the tag form: "TAGLINE" and "TAG" both start with
  // TAG but have no number after it, so they can be found only by FieldCode.
  for (const auto& [index, code] : std::vector<std::pair<int, const char*>>{{7, "INSNAME"}, {8, "TAGLINE"}, {9, "TAG"}}) {
    t->append();
    t->fieldByName("UniqueIndex").setAsInteger(index);
    t->fieldByName("FieldCode").setAsString(code);
    t->post();
  }
  // "TAG 8" shows that a space before the number is accepted. "TAG12" is a proper number with no
  // such row, and "TAG7x" is not a whole number, so it is looked up as a FieldCode and not found.
  // An index of 0 can mean "no row" because the rows use 7 to 9.
  const struct {
    const char* name;
    int index;  // 0: no row
  } cases[] = {
      {"TAG7", 7},    {"TAG 8", 8},      {"insname", 7}, {"TAGLINE", 8}, {"tagline", 8}, {"TAG", 9},
      {"TAG12", 0},   {"TAG7x", 0},      {"NOPE", 0},    {"", 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // A successful search leaves the table on the row it found, which the next check reads. The
    // assertion ends the test on a wrong answer, before a row that was not found could be
    // examined.
    ASSERT_EQ(FindMergeField(*t, c.name), c.index != 0);
    if (c.index) EXPECT_EQ(t->fieldByName("UniqueIndex").asInteger(), c.index);
  }
  // The message repeats the name in quotes, so the reader of the printed text can see which code
  // was not recognised.
  EXPECT_EQ(InvalidMergeCodeText("TAGX"), "<invalid code: \"TAGX\">");
}

}  // namespace
