// A table's shared rows kept between uses, whole-table changes through them, and views
// built from an index of a filtered number field.
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <functional>
#include <limits>

#include "qx/paradox/dataset.h"
#include "qx/paradox/table.h"
#include "qx/paradox/testing/memory_tables.h"
#include "qx/paradox/writer.h"
#include "qx/test/support.h"

using namespace qx::paradox;
using namespace qx::paradox::testing;

namespace {

namespace fs = std::filesystem;

TableDefinition linesDefinition() {
  TableDefinition def;
  def.fields = {{"Id", FieldType::Long, 0}, {"Estimate", FieldType::Long, 0}, {"Name", FieldType::Alpha, 20}};
  def.keyFields = 1;
  return def;
}

void appendLine(TableWriter& w, int id, int estimate, const std::string& name) {
  std::vector<Value> v = {Value(FieldType::Long, int32_t(id)), Value(FieldType::Long, int32_t(estimate)),
                          Value(FieldType::Alpha, name)};
  w.append(v);
}

// Every row's values as text, in the dataset's order.
std::vector<std::string> rowsOf(const fs::path& folder, const std::string& filter = "") {
  Table t;
  t.setDatabaseName(folder.string());
  t.setTableName("LINES.DB");
  t.open();
  if (!filter.empty()) {
    t.setFilter(filter);
    t.setFiltered(true);
  }
  std::vector<std::string> out;
  for (t.first(); !t.eof(); t.next()) {
    std::string row;
    for (int f = 0; f < t.fieldCount(); ++f) row += (f ? "|" : "") + t.field(f).asString();
    out.push_back(row);
  }
  return out;
}

class KeptTables : public ::testing::Test {
 protected:
  void SetUp() override { makeLines(); }
  void makeLines() {
    TableWriter::create(path(), linesDefinition(), true);
    auto w = TableWriter::open(path());
    appendLine(*w, 1, 10, "one");
    appendLine(*w, 2, 20, "two");
    appendLine(*w, 3, 10, "three");
    // The file's time lies well before any change below, whatever the clock's tick.
    fs::last_write_time(path(), fs::file_time_type::clock::now() - std::chrono::hours(1));
  }
  fs::path path() const { return tmp_ / "LINES.DB"; }

  qx::test::TempDir tmp_;
};

// The rows kept since the last close serve again only while their file is unchanged.
TEST_F(KeptTables, AReopenedTableShowsWhatOtherWritersDidMeanwhile) {
  struct Case {
    const char* what;
    std::function<void(const fs::path&)> change;
    std::vector<std::string> expected;
  };
  const std::vector<Case> cases = {
      {"a row appended", [](const fs::path& p) { appendLine(*TableWriter::open(p), 4, 30, "four"); },
       {"1|10|one", "2|20|two", "3|10|three", "4|30|four"}},
      {"a value changed in place",
       [](const fs::path& p) {
         auto w = TableWriter::open(p);
         std::vector<Value> v = w->record(w->recordIds()[1]);
         v[2] = Value(FieldType::Alpha, "TWO");
         w->update(w->recordIds()[1], v);
       },
       {"1|10|one", "2|20|TWO", "3|10|three"}},
      {"a row deleted", [](const fs::path& p) { auto w = TableWriter::open(p); w->remove(w->recordIds()[0]); },
       {"2|20|two", "3|10|three"}},
      {"the table made again with other rows",
       [](const fs::path& p) {
         TableWriter::create(p, linesDefinition(), true);
         appendLine(*TableWriter::open(p), 7, 70, "seven");
       },
       {"7|70|seven"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    makeLines();
    ASSERT_EQ(rowsOf(tmp_.path()), (std::vector<std::string>{"1|10|one", "2|20|two", "3|10|three"}));
    c.change(path());
    EXPECT_EQ(rowsOf(tmp_.path()), c.expected);
  }
}

// Field reads do not look at the files: a row reads as of the cursor's last move, and
// what another process wrote shows from the next move on, even when another dataset of
// this process read it in first.
TEST_F(KeptTables, AnotherWritersChangeShowsFromTheNextMove) {
  auto open = [this](Table& t) {
    t.setDatabaseName(tmp_.path().string());
    t.setTableName("LINES.DB");
    t.open();
  };
  auto changeTwo = [this] {
    auto w = TableWriter::open(path());
    std::vector<Value> v = w->record(w->recordIds()[1]);
    v[2] = Value(FieldType::Alpha, "TWO");
    w->update(w->recordIds()[1], v);
  };
  {
    Table t;
    open(t);
    t.next();
    ASSERT_EQ(t.fieldByName("Name").asString(), "two");
    changeTwo();
    EXPECT_EQ(t.fieldByName("Name").asString(), "two");
    t.refresh();
    EXPECT_EQ(t.fieldByName("Name").asString(), "TWO");
    t.first();
    t.next();
    EXPECT_EQ(t.fieldByName("Name").asString(), "TWO");
  }
  makeLines();
  {
    Table reader, other;
    open(reader);
    open(other);
    reader.next();
    ASSERT_EQ(reader.fieldByName("Id").asInteger(), 2);
    // Another process removes the row before the cursor's; another dataset here moves
    // and so reads the table again.
    {
      auto w = TableWriter::open(path());
      w->remove(w->recordIds()[0]);
    }
    other.first();
    ASSERT_EQ(other.fieldByName("Id").asInteger(), 2);
    EXPECT_EQ(reader.fieldByName("Id").asInteger(), 2);
    EXPECT_EQ(reader.fieldByName("Name").asString(), "two");
    reader.next();
    EXPECT_EQ(reader.fieldByName("Name").asString(), "three");
  }
}

TEST_F(KeptTables, ATableWhoseFileWentIsNotServedFromMemory) {
  ASSERT_EQ(rowsOf(tmp_.path()).size(), 3u);
  for (const auto& f : tableFiles(path())) fs::remove(f);
  EXPECT_THROW(rowsOf(tmp_.path()), DatabaseError);
}

TEST_F(KeptTables, AWholeTableChangeThroughTheKeptRowsIsSeenByTheNextOpen) {
  ASSERT_EQ(rowsOf(tmp_.path()).size(), 3u);
  restructureTable(path(), [](TableWriter& w) { w.addFields({{"Total", FieldType::Money, 0}}); });
  EXPECT_EQ(rowsOf(tmp_.path()), (std::vector<std::string>{"1|10|one|", "2|20|two|", "3|10|three|"}));
  // Other processes read the new layout from the file.
  EXPECT_EQ(TableReader::open(path()).schema().fields.size(), 4u);

  // A change that fails part way: the next open reads the table as its file now holds it.
  EXPECT_THROW(restructureTable(path(),
                                [](TableWriter& w) {
                                  w.dropField("Name");
                                  throw std::runtime_error("refused");
                                }),
               std::runtime_error);
  const auto after = rowsOf(tmp_.path());
  EXPECT_EQ(after.size(), 3u);
  Table t;
  t.setDatabaseName(tmp_.path().string());
  t.setTableName("LINES.DB");
  t.open();
  EXPECT_EQ(t.fieldCount(), static_cast<int>(TableReader::open(path()).schema().fields.size()));
}

// A view filtered on "field = number" is built from the shared table's index of that
// field; it must hold the rows, in the order, that asking every row gives.  A table
// file's rows are held as record bytes and read field by field; a memory table's are
// held decoded.
class FilterIndex : public ::testing::TestWithParam<bool> {};

TEST_P(FilterIndex, AgreesWithAskingEveryRow) {
  const bool onFile = GetParam();
  MemoryTables tables;
  qx::test::TempDir tmp;
  std::string database = "/mem";
  if (onFile) {
    TableDefinition def;
    def.fields = {{"Id", FieldType::AutoInc, 0},
                  {"Estimate", FieldType::Long, 0},
                  {"Quantity", FieldType::Number, 0},
                  {"Name", FieldType::Alpha, 20}};
    def.keyFields = 1;
    TableWriter::create(tmp / "REPAIRS.DB", def);
    database = tmp.path().string();
  } else {
    tables.add("REPAIRS.DB", makeSchema({{"Id", FieldType::AutoInc, 0},
                                         {"Estimate", FieldType::Long, 0},
                                         {"Quantity", FieldType::Number, 0},
                                         {"Name", FieldType::Alpha, 20}},
                                        1));
  }
  const double nan = std::numeric_limits<double>::quiet_NaN();
  Table t;
  t.setDatabaseName(database);
  t.setTableName("Repairs");
  t.open();
  int n = 0;
  for (auto [estimate, qty] : std::vector<std::pair<int, double>>{
           {2, 5}, {1, 0.0}, {2, -0.0}, {3, 5}, {2, nan}, {1, 7}, {2, 1}, {0, 5}}) {
    t.append();
    t.fieldByName("Estimate").setAsInteger(estimate);
    t.fieldByName("Quantity").setAsFloat(qty);
    t.fieldByName("Name").setAsString(std::string(1, static_cast<char>('z' - n++)));
    t.post();
  }
  // Rows with a null estimate never equal a number.
  t.append();
  t.fieldByName("Name").setAsString("blank");
  t.post();

  auto viewOf = [&](Table& d, const std::string& filter, bool scan) {
    d.setFilter(filter);
    d.setOnFilterRecord(scan ? std::function<bool(Dataset&)>([](Dataset&) { return true; })
                             : std::function<bool(Dataset&)>());
    d.setFiltered(true);
    std::vector<std::string> out;
    for (d.first(); !d.eof(); d.next()) out.push_back(d.fieldByName("Name").asString());
    d.setFiltered(false);
    return out;
  };
  const std::vector<std::string> filters = {"Estimate = 2", "2 = Estimate", "Estimate = 2.0",
                                            "Estimate = 2 and Quantity > 1", "Estimate = 9",
                                            "Quantity = 0",  // -0 and 0 are equal; NaN equals any number
                                            "Quantity = 5", "Estimate = 1 and Name = 'y'", "Estimate = 0"};
  auto check = [&](const char* when) {
    SCOPED_TRACE(when);
    for (const char* index : {"", "Name"}) {
      t.setIndexFieldNames(index);
      for (const auto& f : filters) {
        SCOPED_TRACE(f + " in order " + index);
        EXPECT_EQ(viewOf(t, f, false), viewOf(t, f, true));
      }
    }
  };
  check("as appended");
  t.setIndexFieldNames("");
  EXPECT_EQ(viewOf(t, "Estimate = 2", false), (std::vector<std::string>{"z", "x", "v", "t"}));

  // The index follows appends, changes of the field and deletes.
  Table other;
  other.setDatabaseName(database);
  other.setTableName("Repairs");
  other.open();
  ASSERT_EQ(viewOf(other, "Estimate = 2", false).size(), 4u);
  other.first();
  other.edit();
  other.fieldByName("Estimate").setAsInteger(3);
  other.post();
  other.append();
  other.fieldByName("Estimate").setAsInteger(2);
  other.fieldByName("Name").setAsString("new");
  other.post();
  other.setFilter("Name = w");
  other.setFiltered(true);
  other.remove();
  other.setFiltered(false);
  check("after changes");
  t.setIndexFieldNames("");
  EXPECT_EQ(viewOf(t, "Estimate = 2", false), (std::vector<std::string>{"x", "v", "t", "new"}));
}

INSTANTIATE_TEST_SUITE_P(Stores, FilterIndex, ::testing::Values(false, true),
                         [](const auto& info) { return std::string(info.param ? "File" : "Memory"); });

// Rows of a table file are held as record bytes and decoded when read: a dataset's row
// reads as the last change of any dataset left it, and a row appended into the place of
// a deleted one reads as itself.
TEST_F(KeptTables, RowsReadAsTheLastChangeOfAnyDatasetLeftThem) {
  auto open = [&](Table& t, const char* index) {
    t.setDatabaseName(tmp_.path().string());
    t.setTableName("LINES.DB");
    t.setIndexFieldNames(index);
    t.open();
  };
  Table a, b;
  open(a, "");
  open(b, "Name");
  ASSERT_TRUE(a.locate("Id", {Scalar::ofNumber(2)}));
  EXPECT_EQ(a.fieldByName("Name").asString(), "two");
  ASSERT_TRUE(b.locate("Id", {Scalar::ofNumber(2)}));
  b.edit();
  b.fieldByName("Name").setAsString("deux");
  b.post();
  EXPECT_EQ(a.fieldByName("Name").asString(), "deux");
  EXPECT_EQ(b.fieldByName("Name").asString(), "deux");
  // A post reads back as stored: text cut to the field's size.
  a.edit();
  a.fieldByName("Name").setAsString(std::string(30, 'x'));
  a.post();
  EXPECT_EQ(a.fieldByName("Name").asString(), std::string(20, 'x'));
  EXPECT_EQ(rowsOf(tmp_.path())[1], "2|20|" + std::string(20, 'x'));

  ASSERT_TRUE(a.locate("Id", {Scalar::ofNumber(1)}));
  a.remove();
  for (int id : {4, 5}) {
    a.append();
    a.fieldByName("Id").setAsInteger(id);
    a.fieldByName("Estimate").setAsInteger(id * 10);
    a.fieldByName("Name").setAsString("n" + std::to_string(id));
    a.post();
  }
  const std::vector<std::string> expected = {"2|20|" + std::string(20, 'x'), "3|10|three", "4|40|n4", "5|50|n5"};
  std::vector<std::string> seen;
  for (b.first(); !b.eof(); b.next()) seen.push_back(b.fieldByName("Id").asString());
  EXPECT_EQ(seen, (std::vector<std::string>{"4", "5", "3", "2"}));  // by name
  EXPECT_EQ(rowsOf(tmp_.path()), expected);
  a.close();
  b.close();
  // What the files hold reads the same in a process of its own.
  TableReader r = TableReader::open(path());
  ASSERT_EQ(r.recordCount(), 4u);
  EXPECT_EQ(r.value(3, 2).text(), "n5");
}

}  // namespace
