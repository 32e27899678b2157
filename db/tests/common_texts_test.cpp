// Names, phone book, memo lines, number texts, tracked buffers, product texts and the
// base editor form.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include "common_fixture.h"
#include "qx/base/format.h"
#include "qx/db/common.h"
#include "qx/db/reportform.h"
#include "qx/paradox/testing/memory_tables.h"

namespace qx::db {
namespace {

namespace fs = std::filesystem;
using namespace qx::paradox::testing;
using qx::paradox::FieldType;
using qx::paradox::makeSchema;
using qx::paradox::Table;

// A claims row pointing at the work folder, with the parties' names.
class ClaimTest : public testing::DataFolderTest {
 protected:
  void SetUp() override {
    DataFolderTest::SetUp();
    tables_.add("CLAIMS.DB", makeSchema({{"ClaimDir", FieldType::Alpha, 60},
                                         {"ClaimSubDir", FieldType::Alpha, 60},
                                         {"TypeOfPolicy", FieldType::Alpha, 20},
                                         {"Primary Ins First Name", FieldType::Alpha, 20},
                                         {"Primary Ins Initial", FieldType::Alpha, 1},
                                         {"Primary Ins Last Name", FieldType::Alpha, 30},
                                         {"Claimant_First_Name", FieldType::Alpha, 20},
                                         {"Claimant_Initial", FieldType::Alpha, 1},
                                         {"Claimant_Last_Name", FieldType::Alpha, 30}}));
    claims_.setDatabaseName(data().string());
    claims_.setTableName("claims.db");
    claims_.open();
    claims_.append();
    set("ClaimDir", "claim.qxe");
    set("ClaimSubDir", "claim.qxn");
    session().ClaimsTable = &claims_;
  }
  void set(const char* field, const std::string& value) { claims_.fieldByName(field).setAsString(value); }

  void addPhoneBook() {
    auto book = tables_.add("LOCALPB.DB", makeSchema({{"Carrier", FieldType::Logical, 0},
                                                      {"Adjuster", FieldType::Logical, 0},
                                                      {"Agent", FieldType::Logical, 0},
                                                      {"First Name", FieldType::Alpha, 20},
                                                      {"MI", FieldType::Alpha, 1},
                                                      {"Last Name", FieldType::Alpha, 30},
                                                      {"Phone", FieldType::Alpha, 20},
                                                      {"Address", FieldType::Memo, 10}}));
    Table t;
    t.setDatabaseName(GetClaimDir(session()).string());
    t.setTableName("LOCALPB.DB");
    t.open();
    auto row = [&](bool carrier, bool adjuster, const char* first, const char* mi, const char* last,
                   const char* phone, const char* address) {
      t.append();
      t.fieldByName("Carrier").setAsBoolean(carrier);
      t.fieldByName("Adjuster").setAsBoolean(adjuster);
      t.fieldByName("Agent").setAsBoolean(false);
      t.fieldByName("First Name").setAsString(first);
      t.fieldByName("MI").setAsString(mi);
      t.fieldByName("Last Name").setAsString(last);
      t.fieldByName("Phone").setAsString(phone);
      t.fieldByName("Address").setAsString(address);
      t.post();
    };
    row(true, false, "Carla", "", "Carrier", "555-0100", "1 Main St\r\nSpringfield");
    row(false, true, "John", "q", "Smith", "\u00A0555-0199", "\u00A0none\r\nSecond");
    row(false, true, "Later", "", "Adjuster", "555-0000", "");
  }

  MemoryTables tables_;
  Table claims_;
};

TEST(Names, PersonNameInBothOrders) {
  struct Case {
    const char *first, *initial, *last;
    const char *lastFirst, *firstFirst;
  } cases[] = {
      {"John", "Q", "Smith", "Smith, John Q.", "John Q. Smith"},
      {"John", "", "Smith", "Smith, John", "John Smith"},
      {"", "Q", "Smith", "Smith", "Q. Smith"},
      {"", "", "Smith", "Smith", "Smith"},
      {"John", "Q", "", "", ""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(FormatPersonName(c.first, c.initial, c.last, true), c.lastFirst) << c.first << c.last;
    EXPECT_EQ(FormatPersonName(c.first, c.initial, c.last, false), c.firstFirst) << c.first << c.last;
  }
}

TEST(Names, CityLineAndPhone) {
  EXPECT_EQ(FormatCityStateZip("Springfield", "IL", "62701"), "Springfield, IL 62701");
  EXPECT_EQ(FormatCityStateZip("Springfield", "", "62701"), "Springfield");
  EXPECT_EQ(FormatCityStateZip("Springfield", "IL", ""), "Springfield, IL");
  EXPECT_EQ(FormatCityStateZip("", "IL", "62701"), "");
  EXPECT_EQ(FormatPhone("555-0100", "12"), "555-0100 Ext. 12");
  EXPECT_EQ(FormatPhone("555-0100", ""), "555-0100");
  EXPECT_EQ(FormatPhone("", "12"), "");
}

TEST_F(ClaimTest, PartyNamesFromTheClaimsRow) {
  set("Primary Ins First Name", "John");
  set("Primary Ins Initial", "Q");
  set("Primary Ins Last Name", "Smith");
  set("Claimant_Last_Name", "Doe");
  EXPECT_EQ(GetPartyName(session(), 1, true), "Smith, John Q.");
  EXPECT_EQ(GetPartyName(session(), 1, false), "John Q. Smith");
  EXPECT_EQ(GetPartyName(session(), 4, false), "Doe");
  EXPECT_EQ(GetPartyName(session(), 0, false), "");
  EXPECT_EQ(GetPartyName(session(), 5, false), "");
  // The table has no secondary insured's fields.
  EXPECT_THROW(GetPartyName(session(), 2, false), qx::paradox::DatabaseError);
}

TEST_F(ClaimTest, FloodPolicyByTheFirstFiveLetters) {
  for (auto [type, flood] : std::vector<std::pair<const char*, bool>>{
           {"Flood - NFIP", true}, {"FLOOD", true}, {"flooding", true}, {"Floo", false}, {"Homeowner", false}}) {
    set("TypeOfPolicy", type);
    EXPECT_EQ(IsFloodPolicy(session()), flood) << type;
  }
}

TEST_F(ClaimTest, PhoneBookRoleRowAndTheNonBreakingSpaceRule) {
  addPhoneBook();
  EXPECT_EQ(GetPhoneBookField(session(), "Carrier", "Phone", 0), "555-0100");
  // The first adjuster row's phone begins with the non-breaking space: empty.
  EXPECT_EQ(GetPhoneBookField(session(), "Adjuster", "Phone", 0), "");
  EXPECT_EQ(GetPhoneBookField(session(), "Adjuster", "Address", 0), "");
  EXPECT_EQ(GetPhoneBookField(session(), "Adjuster", "Address", 1), "Second");
  EXPECT_EQ(GetPhoneBookField(session(), "Carrier", "Address", 1), "Springfield");
  EXPECT_EQ(GetPhoneBookLineCount(session(), "Carrier", "Address"), 2);
  EXPECT_EQ(GetPhoneBookLineCount(session(), "Carrier", "Phone"), 1);
  EXPECT_EQ(GetPhoneBookName(session(), "Adjuster"), "John Q. Smith");
  auto book = OpenPhoneBook(session(), "Adjuster");
  EXPECT_EQ(book->fieldByName("Last Name").asString(), "Smith");
  // Several fields from one reading: each as GetPhoneBookField gives its first line.
  EXPECT_EQ(GetPhoneBookFields(session(), "Adjuster", {"Phone", "Last Name", "Address"}),
            (std::vector<std::string>{"", "Smith", ""}));
  EXPECT_EQ(GetPhoneBookFields(session(), "Carrier", {"Phone"}), std::vector<std::string>{"555-0100"});
}

TEST_F(ClaimTest, PhoneBookWithoutTheRoleRaises) {
  addPhoneBook();
  for (const char* role : {"Agent", "NoSuchRole"}) {
    try {
      GetPhoneBookField(session(), role, "Phone", 0);
      FAIL() << role;
    } catch (const std::runtime_error& e) {
      EXPECT_EQ(std::string(e.what()), std::string("Invalid Phone Book Field - ") + role);
    }
    try {
      GetPhoneBookFields(session(), role, {"Phone", "Address"});
      FAIL() << role;
    } catch (const std::runtime_error& e) {
      EXPECT_EQ(std::string(e.what()), std::string("Invalid Phone Book Field - ") + role);
    }
  }
}

class MemoTest : public ::testing::Test {
 protected:
  void SetUp() override {
    tables_.add("NOTES.DB", makeSchema({{"Text", FieldType::Memo, 10}, {"Name", FieldType::Alpha, 10}}));
    t_.setDatabaseName("/mem");
    t_.setTableName("NOTES.DB");
    t_.open();
    t_.append();
  }
  void memo(const std::string& text) { t_.fieldByName("Text").setAsString(text); }
  MemoryTables tables_;
  Table t_;
};

TEST_F(MemoTest, LinesAndCounts) {
  struct Case {
    std::string memo;
    std::vector<std::string> lines;  // lines 0.. and one past the end
    int count;
  } cases[] = {
      {"a\r\nb", {"a", "b", ""}, 2},
      {"", {"", ""}, 1},
      {"one", {"one", ""}, 1},
      {"a\r\n\r\nc", {"a", "", "c", ""}, 3},
      {"a\r\n", {"a", ""}, 2},
  };
  for (const auto& c : cases) {
    memo(c.memo);
    const auto field = t_.fieldByName("Text");
    for (std::size_t i = 0; i < c.lines.size(); ++i)
      EXPECT_EQ(GetMemoLine(field, static_cast<int>(i)), c.lines[i]) << '"' << c.memo << "\" line " << i;
    EXPECT_EQ(GetMemoLineCount(field), c.count) << '"' << c.memo << '"';
  }
  t_.fieldByName("Name").setAsString("plain");
  EXPECT_EQ(GetMemoLine(t_.fieldByName("Name"), 0), "plain");
  EXPECT_EQ(GetMemoLine(t_.fieldByName("Name"), 1), "");
  EXPECT_EQ(GetMemoLineCount(t_.fieldByName("Name")), 1);
}

TEST_F(MemoTest, BufferIsCutZeroEndedAndBlanksControls) {
  memo("ab\r\ncdef");
  char buf[6];
  std::fill(std::begin(buf), std::end(buf), 'X');
  MemoToBuffer(t_, "Text", buf, 6);
  EXPECT_EQ(std::string(buf, 6), std::string("ab  c\0", 6));
  memo("");
  MemoToBuffer(t_, "Text", buf, 6);
  EXPECT_EQ(std::string(buf, 6), std::string(6, '\0'));
  auto field = t_.fieldByName("Text");
  SetMemoText(field, "set");
  EXPECT_EQ(GetMemoText(t_, "Text"), "set");
}

TEST(Numbers, MoneyTextIsRoundedAndStrict) {
  EXPECT_DOUBLE_EQ(StrToMoney("$1,234.5", 2), 1234.5);
  EXPECT_DOUBLE_EQ(StrToMoney("", 2), 0.0);
  EXPECT_DOUBLE_EQ(StrToMoney("$,", 2), 0.0);
  EXPECT_DOUBLE_EQ(StrToMoney("1.005", 2), 1.01);
  EXPECT_DOUBLE_EQ(StrToMoney("-2.675", 2), -2.68);
  EXPECT_THROW(StrToMoney("12abc", 2), qx::base::ConvertError);
  EXPECT_DOUBLE_EQ(RoundToDecimals(2, 1.005), 1.01);
  EXPECT_DOUBLE_EQ(RoundToDecimals(0, 2.5), 3.0);
}

TEST(Numbers, FixedFeetAndInchesAndNearness) {
  EXPECT_EQ(FormatFixed(8, 2, 3.14159), "    3.14");
  EXPECT_EQ(FormatFixed(2, 3, -12.5), "-12.500");
  EXPECT_EQ(FormatFeetInches(4.5), "4' 6.0\"");
  EXPECT_EQ(FormatFeetInches(4.0), "4'");
  EXPECT_EQ(FormatFeetInches(0.25), "0' 3.0\"");
  EXPECT_EQ(FormatFeetInches(12.1), "12' 1.2\"");
  EXPECT_TRUE(NearlyEqual(1.0, 1.0005, 0.001));
  EXPECT_FALSE(NearlyEqual(1.0, 1.002, 0.001));
}

TEST(Numbers, ColoursByIndex) {
  struct Case {
    int index;
    Color color;
  } cases[] = {{0, {0, 0, 0}},     {1, {128, 0, 0}},     {7, {128, 128, 128}}, {8, {192, 192, 192}},
               {9, {255, 0, 0}},   {14, {0, 255, 255}},  {15, {255, 255, 255}}, {-1, {255, 255, 255}}};
  for (const auto& c : cases) EXPECT_EQ(IndexToColor(c.index), c.color) << c.index;
}

TEST(Tracked, BlocksAreTrackedAndUntrackedOnesLeftAlone) {
  const std::size_t before = TrackedBlockCount();
  void* p = nullptr;
  ASSERT_TRUE(TrackedGetMem(p, 32000, "LoadDatabase"));
  ASSERT_NE(p, nullptr);
  static_cast<char*>(p)[31999] = 'x';
  EXPECT_EQ(TrackedBlockCount(), before + 1);
  void* kept = p;
  TrackedFreeMem(p, 32000, "ClearLoadedDb");
  EXPECT_EQ(p, kept);  // the caller's pointer keeps its value
  EXPECT_EQ(TrackedBlockCount(), before);
  EXPECT_TRUE(testing::scriptedUi().texts().empty());

  void* foreign = std::malloc(4);
  TrackedFreeMem(foreign, 4, "ClearDetailView");
  EXPECT_EQ(testing::scriptedUi().texts(), std::vector<std::string>{"Bad Pointer Freed"});
  EXPECT_EQ(testing::scriptedUi().events().at(0).kind, qx::base::MsgKind::Plain);
  static_cast<char*>(foreign)[3] = 'y';  // still ours
  std::free(foreign);
  EXPECT_EQ(TrackedBlockCount(), before);
}

TEST(Product, VersionEditionAndTitle) {
  EXPECT_EQ(GetVersionText(), "2.6");
  EXPECT_EQ(GetProductName(), "Varnok\u00AE");
  EXPECT_EQ(GetProductTitle(false), "Varnok\u00AE For Adjusters");
  EXPECT_EQ(GetProductTitle(true), "Varnok\u00AE For Adjusters 2.6");
  for (auto [code, name] : std::vector<std::pair<int, std::string>>{
           {1, "Varnok\u00AE"}, {3, "KELVANE"}, {4, "Brenmoor"}, {2, "Varnok\u00AE"}, {0, "Varnok\u00AE"}}) {
    ClaimSession session;
    session.EditionCode = code;
    EXPECT_EQ(GetEditionName(session), name) << code;
  }
}

TEST(Product, UnexpectedErrorBox) {
  ShowUnexpectedError("TVCostForm1.CalcTotals");
  const auto& events = testing::scriptedUi().events();
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0].kind, qx::base::MsgKind::Error);
  EXPECT_EQ(events[0].buttons, qx::base::MsgButtons::OK);
  EXPECT_EQ(events[0].text, "Unexpected Exception\nTVCostForm1.CalcTotals\nPlease Notify Varnok\u00AE");
  DebugMessage("nothing");
  TracePoint("nothing");
  EXPECT_EQ(events.size(), 1u);
}

class SmallServices : public ::testing::Test {};

TEST_F(SmallServices, ChildCountOfOutlineItems) {
  struct Outline : OutlineItems {
    int itemCount() const override { return 3; }
    int directChildCount(int index) const override { return index == 1 ? 2 : 0; }
  } outline;
  EXPECT_EQ(GetChildCount(outline, -1), 0);
  EXPECT_EQ(GetChildCount(outline, 0), 0);
  EXPECT_EQ(GetChildCount(outline, 1), 2);
  EXPECT_EQ(GetChildCount(outline, 2), 0);
  EXPECT_EQ(GetChildCount(outline, 4), 0);
}

TEST_F(SmallServices, HourglassIsRestoredToThePreviousCursor) {
  auto& ui = testing::scriptedUi();
  const int outer = SetHourglass();
  const int inner = SetHourglass();
  EXPECT_EQ(ui.busyDepth(), 2);
  RestoreCursor(inner);
  EXPECT_EQ(ui.busyDepth(), 1);
  RestoreCursor(outer);
  EXPECT_EQ(ui.busyDepth(), 0);
}

TEST_F(SmallServices, EditingStateAndRefresh) {
  MemoryTables tables;
  tables.add("T.DB", makeSchema({{"A", FieldType::Alpha, 5}}));
  Table t;
  t.setDatabaseName("/mem");
  t.setTableName("T.DB");
  EXPECT_FALSE(IsEditing(&t));
  EXPECT_FALSE(IsEditing(nullptr));
  FlushAndRefresh(&t);  // closed: nothing
  FlushAndRefresh(nullptr);
  t.open();
  t.append();
  EXPECT_TRUE(IsEditing(&t));
  FlushAndRefresh(&t);  // not in browse state: the pending row stays
  EXPECT_TRUE(IsEditing(&t));
  t.post();
  EXPECT_FALSE(IsEditing(&t));
  FlushAndRefresh(&t);
  EXPECT_EQ(t.recordCount(), 1);
}

class Editor : public TVarnokReportForm {
 public:
  void PrintForm() override {}
  void ReservedOperation() override {}
  std::vector<bool> enabledCalls;

 protected:
  void SetFormEnabled(bool enabled) override { enabledCalls.push_back(enabled); }
};

TEST(ReportForm, ReadOnlySwitchesTheFormOnlyOnAChange) {
  Editor editor;
  EXPECT_FALSE(editor.bReadOnly());
  editor.setBReadOnly(false);
  EXPECT_TRUE(editor.enabledCalls.empty());
  editor.setBReadOnly(true);
  editor.setBReadOnly(true);
  editor.setBReadOnly(false);
  EXPECT_EQ(editor.enabledCalls, (std::vector<bool>{false, true}));
  EXPECT_FALSE(editor.bReadOnly());
  EXPECT_FALSE(editor.SaveContent());
  editor.DeleteSelection();
}

}  // namespace
}  // namespace qx::db
