/*
 * Exercises paradox tables through the Table dataset and cross-checks what reached the disk with
 * TableReader, which opens the file on its own. The DatasetTest cases run one set of four rows
 * through an in-memory table, a file and a file read as needed, so the same expectations hold for
 * the three kinds of storage. The later tests build their own files with TableWriter in a
 * temporary folder, or copy a corpus table, then post through Table and read back. Several bring
 * in a second process to check locking, refused batches and catching up with foreign changes. The
 * threshold for reading as needed is shared by the process, so code that changes it must put it
 * back.
 */
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <thread>

#include "qx/paradox/testing/memory_tables.h"
#include "qx/paradox/dataset.h"
#include "qx/paradox/table.h"
#include "qx/paradox/writer.h"
#include "qx/test/support.h"
#include "other_process.h"

using namespace qx::paradox;
using namespace qx::paradox::testing;

namespace {

// Every dataset test runs on an in-memory table and on a real table file.
// Tables in memory, in files held whole, and in files whose rows are read as needed.
enum class Tables { Memory, File, FileAsNeeded };

// Gives each test a freshly filled REPAIRS table of the kind named by the parameter. The file and
// memory definitions must stay alike in fields, key, index and checks, because the tests expect
// the same results of both.
class DatasetTest : public ::testing::TestWithParam<Tables> {
 protected:
  // The threshold is set before the table is created and filled, so the first open in fill()
  // already works under it. fill() comes last because it goes through the dataset and needs the
  // table to exist.
  void SetUp() override {
    if (GetParam() == Tables::FileAsNeeded) setReadAsNeededFrom(0);
    if (GetParam() != Tables::Memory) {
      db_ = tmp_.path().string();
      TableDefinition def;
      def.fields = {{"UniqueTransaction", FieldType::AutoInc, 0}, {"Name", FieldType::Alpha, 30},
                    {"Quantity", FieldType::Number, 0},         {"Area", FieldType::Long, 0},
                    {"Notes", FieldType::Memo, 10}};
      def.keyFields = 1;
      // The last value makes the index ignore letter case, as caseInsensitive does in
      // setUpMemory().
      def.indexes = {{"ByName", {"Name"}, true}};
      // Name must be given; Quantity must lie from 0 to 1000 and starts at 1 in a new row. The
      // append test relies on these figures.
      def.checks = {{"Name", true, std::nullopt, std::nullopt, std::nullopt, ""},
                    {"Quantity", false, number(0), number(1000), number(1), ""}};
      TableWriter::create(tmp_ / "REPAIRS.DB", def);
    } else {
      setUpMemory();
    }
    fill();
  }

  // Puts back the threshold read when the fixture was constructed, so a FileAsNeeded run does not
  // change how later tests read their tables.
  void TearDown() override { setReadAsNeededFrom(readAsNeededBefore_); }

  // Builds in memory the same table that SetUp() creates on disk: the same five fields, a key of
  // one field, the ByName index and the two checks.
  void setUpMemory() {
    auto checks = std::make_unique<ValidityChecks>();
    FieldCheck name;
    // Field numbers count from 1 here, so Name, the second field, is 2 and Quantity is 3. The
    // dataset's field(0) and the reader's value(row, 0) count from 0 instead.
    name.fieldNumber = 2;
    name.required = true;
    checks->checks.push_back(name);
    FieldCheck qty;
    qty.fieldNumber = 3;
    qty.minimum = number(0);
    qty.maximum = number(1000);
    qty.defaultValue = number(1);
    checks->checks.push_back(qty);
    IndexDef byName;
    byName.name = "ByName";
    byName.fields = {"Name"};
    byName.caseInsensitive = true;
    store_ = tables_.add("REPAIRS.DB",
                         makeSchema({{"UniqueTransaction", FieldType::AutoInc, 0},
                                     {"Name", FieldType::Alpha, 30},
                                     {"Quantity", FieldType::Number, 0},
                                     {"Area", FieldType::Long, 0},
                                     {"Notes", FieldType::Memo, 10}},
                                    1),
                         {byName}, std::move(checks));
  }

  // Appends four rows through the dataset itself. The auto-increment key numbers them in this
  // order: drywall 1, Baseboard 2, carpet 3, Paint 4, and many expectations below depend on those
  // numbers.
  void fill() {
    Table t;
    open(t);
    for (auto [name, qty, area] : std::vector<std::tuple<const char*, double, int>>{
             {"drywall", 10, 2}, {"Baseboard", 5, 1}, {"carpet", 20, 2}, {"Paint", 3, 3}}) {
      t.append();
      t.fieldByName("Name").setAsString(name);
      t.fieldByName("Quantity").setAsFloat(qty);
      t.fieldByName("Area").setAsInteger(area);
      t.post();
    }
  }

  // Opens the fixture's table under a name with other letter case and no extension than the stored
  // REPAIRS.DB, so each use also checks that the name is matched loosely.
  void open(Table& t, bool exclusive = false) {
    t.setDatabaseName(db_);
    t.setTableName("Repairs");
    t.setExclusive(exclusive);
    t.open();
  }

  // Walks the dataset in its present order, range and filter and collects the names. It moves the
  // cursor: afterwards the dataset is at eof, with the last row visited still current.
  std::vector<std::string> names(Dataset& d) {
    std::vector<std::string> out;
    for (d.first(); !d.eof(); d.next()) out.push_back(d.fieldByName("Name").asString());
    return out;
  }

  MemoryTables tables_;
  std::shared_ptr<MemoryStore> store_;
  qx::test::TempDir tmp_;
  // Folder name used for the in-memory table; SetUp() replaces it with the temporary folder for
  // the file variants.
  std::string db_ = "/mem";
  // Read while the fixture is constructed, which is before SetUp() may set the threshold to 0.
  std::uint64_t readAsNeededBefore_ = readAsNeededFrom();
};

INSTANTIATE_TEST_SUITE_P(MemoryAndFile, DatasetTest, ::testing::Values(Tables::Memory, Tables::File, Tables::FileAsNeeded),
                         [](const auto& info) {
                           // Turns the parameter into the suffix of the test's name, so a failure
                           // shows which kind of table it came from.
                           return info.param == Tables::Memory ? "Memory"
                                  : info.param == Tables::File ? "File"
                                                               : "FileAsNeeded";
                         });

TEST_P(DatasetTest, NavigatesInKeyOrderAndByIndex) {
  Table t;
  open(t);
  EXPECT_EQ(names(t), (std::vector<std::string>{"drywall", "Baseboard", "carpet", "Paint"}));
  // The walk in names() ran past the end, yet the last row stays current, so the key read here is
  // Paint's 4.
  EXPECT_EQ(t.fieldByName("UniqueTransaction").asInteger(), 4);
  t.setIndexName("byname");  // index names ignore case; the index ignores letter case
  // With letter case counted, Paint would come before carpet, since capitals sort before small
  // letters; this order shows that the index ignores case.
  EXPECT_EQ(names(t), (std::vector<std::string>{"Baseboard", "carpet", "drywall", "Paint"}));
  // An order by fields takes the place of the named index. The pairs sort as (1,5), (2,10),
  // (2,20), (3,3), so Quantity decides between the two rows of area 2.
  t.setIndexFieldNames("Area;Quantity");
  EXPECT_EQ(names(t), (std::vector<std::string>{"Baseboard", "drywall", "carpet", "Paint"}));
  // An unknown index raises and leaves the present order in force; the row found by moveBy below
  // confirms it.
  EXPECT_THROW(t.setIndexName("Nope"), DatabaseError);
  t.first();
  EXPECT_TRUE(t.bof());
  // Stepping back from the first row leaves the cursor there, with bof still set.
  t.prior();
  EXPECT_TRUE(t.bof());
  t.last();
  EXPECT_TRUE(t.eof());
  // From row 4 two steps back give row 2, which is drywall in the Area;Quantity order. In key
  // order row 2 would be Baseboard.
  EXPECT_EQ(t.moveBy(-2), -2);
  EXPECT_EQ(t.fieldByName("Name").asString(), "drywall");
  EXPECT_EQ(t.recNo(), 2);
  EXPECT_EQ(t.recordCount(), 4);
}

TEST_P(DatasetTest, FindKeyNearestAndRanges) {
  Table t;
  open(t);
  // With no index chosen, the search goes by the primary key, and key 3 is carpet.
  EXPECT_TRUE(t.findKey({N(3)}));
  EXPECT_EQ(t.fieldByName("Name").asString(), "carpet");
  EXPECT_FALSE(t.findKey({N(9)}));
  t.setIndexName("ByName");
  // No name equals "c", so the cursor goes to the first key not below it: baseboard sorts before
  // "c", carpet after it.
  t.findNearest({S("c")});
  EXPECT_EQ(t.fieldByName("Name").asString(), "carpet");
  EXPECT_TRUE(t.findKey({S("PAINT")}));
  t.setIndexFieldNames("Area");
  // Both ends of the range are included, so 2 to 2 keeps the rows whose Area is 2. Their keys are
  // equal, and they come in stored order: drywall, then carpet.
  t.setRange({N(2)}, {N(2)});
  EXPECT_EQ(names(t), (std::vector<std::string>{"drywall", "carpet"}));
  t.cancelRange();
  EXPECT_EQ(t.recordCount(), 4);
}

TEST_P(DatasetTest, FiltersInBothSyntaxesAndCallbacks) {
  Table t;
  open(t);
  // Two rows have area 2, but drywall's quantity is exactly 10 and fails the strict comparison,
  // which leaves carpet.
  t.setFilter("(Area = 2) and (Quantity > 10)");
  t.setFiltered(true);
  EXPECT_EQ(names(t), (std::vector<std::string>{"carpet"}));
  // The lines are joined as "and", and the text value needs no quotes. Filtering is still on, so
  // the new conditions apply at once.
  t.setFilterLines({"Area = 2", "Name = drywall"});
  EXPECT_EQ(names(t), (std::vector<std::string>{"drywall"}));
  t.setFiltered(false);
  EXPECT_EQ(t.recordCount(), 4);
  // A callback decides row by row from the current field values: quantities 5 and 3 pass, 10 and
  // 20 do not.
  t.setOnFilterRecord([](Dataset& d) { return d.fieldByName("Quantity").asFloat() < 6; });
  t.setFilter("");
  t.setFiltered(true);
  EXPECT_EQ(names(t), (std::vector<std::string>{"Baseboard", "Paint"}));
  // Field names are checked when the filter is set, so a bad one raises here and not during a
  // later walk.
  EXPECT_THROW(t.setFilter("Nope = 1"), DatabaseError);
}

TEST_P(DatasetTest, LocateWithOptions) {
  Table t;
  open(t);
  // The first option ignores letter case and the second accepts a beginning of the value, so CARP
  // finds carpet. With the first one off, the same search below finds nothing.
  EXPECT_TRUE(t.locate("Name", {S("CARP")}, {true, true}));
  EXPECT_EQ(t.fieldByName("Area").asInteger(), 2);
  EXPECT_FALSE(t.locate("Name", {S("CARP")}, {false, true}));
  // Values pair with the listed fields in order. Area 2 alone would fit two rows; Quantity 10
  // settles on drywall.
  EXPECT_TRUE(t.locate("Area;Quantity", {N(2), N(10)}));
  EXPECT_EQ(t.fieldByName("Name").asString(), "drywall");
}

TEST_P(DatasetTest, EditBufferStatesAndPosts) {
  Table t;
  open(t);
  t.first();
  EXPECT_THROW(t.fieldByName("Name").setAsString("x"), DatabaseError);  // browse state
  t.edit();
  EXPECT_EQ(t.state(), DataSetState::Edit);
  t.fieldByName("Name").setAsString("gypsum board");
  EXPECT_EQ(t.fieldByName("Name").asString(), "gypsum board");  // reads see the buffer
  // A second dataset on the same table has its own cursor and sees stored rows, not the edit
  // buffer of the first.
  Table other;
  open(other);
  other.first();
  EXPECT_EQ(other.fieldByName("Name").asString(), "drywall");  // not posted yet
  t.cancel();
  EXPECT_EQ(t.fieldByName("Name").asString(), "drywall");
  t.edit();
  t.fieldByName("Name").setAsString("gypsum board");
  t.post();
  EXPECT_EQ(t.state(), DataSetState::Browse);
  other.first();
  EXPECT_EQ(other.fieldByName("Name").asString(), "gypsum board");  // one copy per process
  // Navigating posts a pending edit, as the platform does.
  t.edit();
  // No post() follows: next() has to store the 11 itself before it moves, and first() then comes
  // back to the changed row.
  t.fieldByName("Quantity").setAsFloat(11);
  t.next();
  t.first();
  EXPECT_EQ(t.fieldByName("Quantity").asFloat(), 11);
}

TEST_P(DatasetTest, AppendAppliesDefaultsAutoincrementAndChecks) {
  Table t;
  open(t);
  t.append();
  EXPECT_EQ(t.fieldByName("Quantity").asFloat(), 1);  // default
  // The number is given out at post, so a row that is not yet stored has no key to show.
  EXPECT_TRUE(t.fieldByName("UniqueTransaction").isNull());
  // A refused post keeps the new row in its buffer, which is why the fields can be set below and
  // the same row posted again.
  EXPECT_THROW(t.post(), DatabaseError);  // Name is required
  t.fieldByName("Name").setAsString("trim");
  // One below the minimum of 0, so the range check refuses the row now that the required name is
  // present.
  t.fieldByName("Quantity").setAsFloat(-1);
  try {
    t.post();
    ADD_FAILURE();
  } catch (const DatabaseError& e) {
    EXPECT_NE(std::string(e.what()).find("Minimum validity check failed"), std::string::npos);
  }
  t.fieldByName("Quantity").setAsFloat(2);
  t.post();
  // fill() used 1 to 4, and the two refused posts used up no number, so the new row gets 5.
  EXPECT_EQ(t.fieldByName("UniqueTransaction").asInteger(), 5);
  EXPECT_EQ(t.fieldByName("Name").asString(), "trim");  // the cursor stays on the new row
  // Editing a key into an existing one is a key violation.
  t.edit();
  // Key 1 belongs to drywall. The refused post leaves the edit pending, and cancel() then gives
  // the row its stored key again.
  t.fieldByName("UniqueTransaction").setAsInteger(1);
  EXPECT_THROW(t.post(), DatabaseError);
  t.cancel();
}

TEST_P(DatasetTest, DeleteMovesToTheNextRow) {
  Table t;
  open(t);
  t.findKey({N(2)});
  // Removes Baseboard, key 2; the cursor goes to the row that takes its place, carpet.
  t.remove();
  EXPECT_EQ(t.fieldByName("Name").asString(), "carpet");
  t.last();
  // Paint is the last row and has no successor, so the cursor falls back to the row before it,
  // again carpet.
  t.remove();
  EXPECT_EQ(t.fieldByName("Name").asString(), "carpet");
  EXPECT_EQ(t.recordCount(), 2);
  t.emptyTable();
  EXPECT_TRUE(t.isEmpty());
  // With no current row there is nothing to delete, and the call raises.
  EXPECT_THROW(t.remove(), DatabaseError);
}

TEST_P(DatasetTest, BookmarksAndMemos) {
  Table t;
  open(t);
  t.findKey({N(3)});
  // Taken before the edit on purpose: the bookmark must still find the row after its memo has been
  // changed and posted.
  const Bookmark b = t.bookmark();
  t.edit();
  // The text has 18 characters with its line break, more than the 10 the memo field is declared
  // with, and must come back whole.
  t.fieldByName("Notes").setAsString("line one\r\nline two");
  t.post();
  t.first();
  t.gotoBookmark(b);
  EXPECT_EQ(t.fieldByName("Notes").asString(), "line one\r\nline two");
  // Once its row is gone the bookmark is reported invalid, and going to it raises instead of
  // landing on a neighbour.
  t.remove();
  EXPECT_FALSE(t.bookmarkValid(b));
  EXPECT_THROW(t.gotoBookmark(b), DatabaseError);
}

TEST_P(DatasetTest, UpdatesThatKeepTheOrderDoNotRebuildOtherViews) {
  Table walker;
  open(walker);
  int seen = 0;
  // Editing a non-key field while walking visits every row once.
  for (walker.first(); !walker.eof(); walker.next()) {
    walker.edit();
    // The raised quantities reach at most 21, well within the check's maximum of 1000, so no post
    // is refused during the walk.
    walker.fieldByName("Quantity").setAsFloat(walker.fieldByName("Quantity").asFloat() + 1);
    walker.post();
    ++seen;
  }
  // A post that disturbed the cursor would make the walk skip rows or repeat them, and the count
  // would differ from 4.
  EXPECT_EQ(seen, 4);
  // Editing the sort field of the view moves the row; the cursor follows it.
  walker.setIndexName("ByName");
  walker.first();
  walker.edit();
  // Baseboard is first by name. As zinc it sorts behind carpet, drywall and Paint, so the same row
  // is now number 4.
  walker.fieldByName("Name").setAsString("zinc");
  walker.post();
  EXPECT_EQ(walker.fieldByName("Name").asString(), "zinc");
  EXPECT_EQ(walker.recNo(), 4);
}

TEST_P(DatasetTest, ClosedDatasetAndUnknownFieldsRaise) {
  Table t;
  t.setDatabaseName(db_);
  t.setTableName("Repairs.db");
  // A name alone is not enough: moving the cursor raises until open() has been called.
  EXPECT_THROW(t.first(), DatabaseError);
  t.open();
  EXPECT_THROW(t.fieldByName("Nope"), DatabaseError);
  // The table name cannot be changed while the dataset is open.
  EXPECT_THROW(t.setTableName("x"), DatabaseError);
  t.close();
  Table missing;
  missing.setDatabaseName("/nonexistent-folder");
  missing.setTableName("Nope");
  EXPECT_THROW(missing.open(), DatabaseError);
}

// Session is one object for the whole process, so the alias set here is also taken away at the
// end.
TEST(Session, AliasesResolveCaseInsensitively) {
  auto& s = Session::instance();
  s.setAlias("QXNCLAIMSDB", "/data");
  EXPECT_TRUE(s.aliasExists("qxnclaimsdb"));
  EXPECT_EQ(s.resolveDatabase("QxnClaimsDB"), "/data");
  // Text that is no alias is passed through as the folder itself.
  EXPECT_EQ(s.resolveDatabase("/some/folder"), "/some/folder");
  // The same alias in other letter case replaces the path and adds no second entry; the upper-case
  // name below finds the new path.
  s.setAlias("qxnclaimsdb", "/other");
  EXPECT_EQ(s.aliasPath("QXNCLAIMSDB"), "/other");
  s.removeAlias("QXNCLAIMSDB");
  EXPECT_THROW(s.aliasPath("QXNCLAIMSDB"), DatabaseError);
}

TEST(FileTables, ReadsRealTablesThroughTheDataset) {
  const auto dir = qx::test::corporaDir();
  if (dir.empty()) GTEST_SKIP() << "no corpus";
  // Posts are real now: the corpus is only ever read, the table is changed in a copy.
  qx::test::TempDir tmp;
  // A table can consist of several files, so the set that tableFiles() lists is copied under the
  // same names.
  for (const auto& p : tableFiles(dir / "paradox/paradoxdriver/src/test/resources/db/AREACODES.DB"))
  {
    std::filesystem::copy_file(p, tmp / p.filename().string());
    // copy_file carries the permissions over, so a corpus kept read only would give a copy that
    // could not be posted to. The owner's write bit is added to the others.
    std::filesystem::permissions(tmp / p.filename().string(), std::filesystem::perms::owner_write,
                                 std::filesystem::perm_options::add);
  }
  {
    Table ro;
    ro.setDatabaseName((dir / "paradox/paradoxdriver/src/test/resources/db").string());
    ro.setTableName("areacodes");
    // A dataset set to read only already refuses at edit(), unlike the write-protected file below,
    // which refuses at post().
    ro.setReadOnly(true);
    ro.open();
    EXPECT_GT(ro.recordCount(), 0);
    ro.first();
    EXPECT_FALSE(ro.fieldByName(ro.field(0).fieldName()).asString().empty());
    EXPECT_THROW(ro.edit(), DatabaseError);
  }
  {
    // A file without write permission is read only, whoever runs the program (tried on
    // a copy: the corpus itself is never opened for a change).
    qx::test::TempDir ro;
    for (const auto& p : tableFiles(tmp / "AREACODES.DB")) {
      std::filesystem::copy_file(p, ro / p.filename().string());
      // Replaces the permissions with a set that lacks the three write bits; the account running
      // the test may otherwise be able to write regardless.
      std::filesystem::permissions(ro / p.filename().string(), std::filesystem::perms::all & ~std::filesystem::perms::owner_write &
                                                                   ~std::filesystem::perms::group_write & ~std::filesystem::perms::others_write);
    }
    Table t;
    t.setDatabaseName(ro.path().string());
    t.setTableName("areacodes");
    t.open();
    t.first();
    // Editing touches the buffer, so it is allowed here; the missing permission shows up when
    // post() has to write.
    t.edit();
    t.field(1).setAsString("x");
    try {
      t.post();
      ADD_FAILURE();
    } catch (const DatabaseError& e) {
      EXPECT_EQ(std::string(e.what()), "AREACODES.DB: Table is read only.");
    }
    // The refused row is still in edit; dropping it keeps a later move or close from meeting a
    // pending change.
    t.cancel();
  }
  Table t;
  t.setDatabaseName(tmp.path().string());
  t.setTableName("areacodes");
  t.open();
  // Taken before the edit, to show afterwards that the post changed a row and added none.
  const int count = t.recordCount();
  t.last();
  t.edit();
  const std::string name = t.field(1).fieldName();
  t.field(1).setAsString("x");
  t.post();
  t.close();
  // Opened after the dataset is closed, so the check rests on the file's contents. Rows and fields
  // count from 0 here, which makes recordCount() - 1 the last row.
  TableReader r = TableReader::open(tmp / "AREACODES.DB");
  EXPECT_EQ(static_cast<int>(r.recordCount()), count);
  EXPECT_EQ(r.value(r.recordCount() - 1, 1).text(), "x");
}

TEST(FileTables, ExclusiveOpenConflictsAcrossDatasetsAndProcesses) {
  const auto dir = qx::test::corporaDir();
  if (dir.empty()) GTEST_SKIP() << "no corpus";
  qx::test::TempDir tmp;
  const auto src = dir / "paradox/paradoxdriver/src/test/resources/db/AREACODES.DB";
  std::filesystem::copy_file(src, tmp / "AREACODES.DB");
  Table shared;
  shared.setDatabaseName(tmp.path().string());
  shared.setTableName("areacodes");
  shared.open();
  Table excl;
  excl.setDatabaseName(tmp.path().string());
  excl.setTableName("AREACODES.DB");
  excl.setExclusive(true);
  // An exclusive open is refused while another dataset in the same process has the table open,
  // although the two spell its name differently. It succeeds once the other is closed.
  EXPECT_THROW(excl.open(), DatabaseError);
  shared.close();
  excl.open();
  // Another process cannot open it at all while it is held exclusively.
  const pid_t pid = fork();
  if (pid == 0) {
    Table other;
    other.setDatabaseName(tmp.path().string());
    other.setTableName("areacodes");
    try {
      other.open();
      _exit(0);
    } catch (const DatabaseError&) {
      _exit(7);
    }
  }
  int status = 0;
  waitpid(pid, &status, 0);
  // WEXITSTATUS means something only after a normal exit, so a child ended by a signal is told
  // apart first.
  EXPECT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 7);
}

// A large blob's bytes lie as one run in the blob file, and the field says where (a
// print reads a photo back from there); a small one, a null one and one not yet
// written lie nowhere such.
TEST(FileTables, ALargeBlobSaysWhereItsBytesLieInTheBlobFile) {
  qx::test::TempDir tmp;
  TableDefinition def;
  def.fields = {{"Id", FieldType::AutoInc, 0}, {"Picture", FieldType::Binary, 0}};
  def.keyFields = 1;
  TableWriter::create(tmp / "IMAGE.DB", def);
  std::vector<std::uint8_t> large(300000), small(100, 0x5A);
  // The second term shifts the pattern as it goes on, so bytes 256 apart differ: byte 0 is 0,
  // while byte 256 is 3328 + 1, cut to 1. Comparing at a wrong offset would then fail.
  for (std::size_t i = 0; i < large.size(); ++i) large[i] = static_cast<std::uint8_t>(i * 13 + i / 251);
  Table t;
  t.setDatabaseName(tmp.path().string());
  t.setTableName("image");
  t.open();
  // The same large picture goes in twice, so that two rows with equal bytes can be checked for
  // places of their own.
  for (const auto* bytes : {&small, &large, &large}) {
    t.append();
    t.fieldByName("Picture").setAsBytes(*bytes);
    EXPECT_FALSE(t.fieldByName("Picture").blobPlace()) << "not written yet";
    t.post();
  }
  t.append();
  t.post();  // no picture
  // Closed and opened again, so the places are asked of a dataset that did not write the rows
  // itself.
  t.close();
  t.open();
  std::vector<std::uint64_t> offsets;
  for (t.first(); !t.eof(); t.next()) {
    const auto picture = t.fieldByName("Picture");
    const auto place = picture.blobPlace();
    // Rows 1 (100 bytes) and 4 (no picture) take this branch, rows 2 and 3 go on to the
    // comparison.
    if (picture.asBytes() != large) {
      EXPECT_FALSE(place) << "row " << t.fieldByName("Id").asInteger();
      continue;
    }
    ASSERT_TRUE(place);
    EXPECT_EQ(place->file.filename(), "IMAGE.MB");
    const std::string file = qx::test::readFile(place->file);
    // Stops the test here if the run would reach past the end of the file, because memcmp below
    // would read beyond the string.
    ASSERT_LE(place->offset + large.size(), file.size());
    EXPECT_EQ(std::memcmp(file.data() + place->offset, large.data(), large.size()), 0);
    offsets.push_back(place->offset);
  }
  // The count must be right before the two entries are indexed; it also shows that both large rows
  // got as far as the comparison.
  ASSERT_EQ(offsets.size(), 2u);
  EXPECT_NE(offsets[0], offsets[1]);
}

TEST(FileTables, PostsReachTheFileAndReadBackWithTheReader) {
  qx::test::TempDir tmp;
  TableDefinition def;
  def.fields = {{"Id", FieldType::AutoInc, 0}, {"Name", FieldType::Alpha, 20}, {"Price", FieldType::Money, 0},
                {"Notes", FieldType::Memo, 4}, {"Picture", FieldType::Binary, 0}};
  def.keyFields = 1;
  def.indexes = {{"ByName", {"Name"}, true}};
  TableWriter::create(tmp / "ITEMS.DB", def);
  std::vector<std::uint8_t> picture(20000);
  for (std::size_t i = 0; i < picture.size(); ++i) picture[i] = static_cast<std::uint8_t>(i * 7);
  {
    Table t;
    t.setDatabaseName(tmp.path().string());
    t.setTableName("items");
    t.open();
    for (const char* name : {"plank", "nail", "Screw"}) {
      t.append();
      t.fieldByName("Name").setAsString(name);
      t.fieldByName("Price").setAsFloat(2.5);
      // The two escaped bytes are one accented letter in UTF-8. The text is longer than the 4 the
      // memo is declared with, and the reader must return it unchanged.
      t.fieldByName("Notes").setAsString(std::string("notes on ") + name + " \xC3\xA9");
      t.post();
    }
    // Row 2 gets its picture by a later edit and row 1 is deleted, so the file has seen appends, a
    // change and a removal before it is read.
    t.findKey({N(2)});
    t.edit();
    t.fieldByName("Picture").setAsBytes(picture);
    t.fieldByName("Price").setAsFloat(0.1);
    t.post();
    t.findKey({N(1)});
    t.remove();
    // A second table on the file sees the changes at once.
    Table other;
    other.setDatabaseName(tmp.path().string());
    other.setTableName("ITEMS.DB");
    other.open();
    EXPECT_EQ(other.recordCount(), 2);
  }
  // The block above has ended, and with it both datasets. After the deletion, index 0 is nail with
  // Id 2 and index 1 is Screw.
  TableReader r = TableReader::open(tmp / "ITEMS.DB");
  ASSERT_EQ(r.recordCount(), 2u);
  EXPECT_EQ(r.value(0, 0).integer(), 2);
  EXPECT_EQ(r.value(0, 1).text(), "nail");
  EXPECT_DOUBLE_EQ(r.value(0, 2).number(), 0.1);
  EXPECT_EQ(r.readMemoText(r.value(0, 3).blob()), "notes on nail \xC3\xA9");
  EXPECT_EQ(r.readBlob(r.value(0, 4).blob()), picture);
  EXPECT_EQ(r.value(1, 1).text(), "Screw");
  // Three appends brought the counter to 3, and deleting row 1 did not lower it.
  EXPECT_EQ(r.header().autoIncValue, 3u);
  // A key violation reaches the dataset as the engine's error.
  Table t;
  t.setDatabaseName(tmp.path().string());
  t.setTableName("items");
  t.open();
  t.last();
  t.edit();
  // The last row is Screw with Id 3, and 2 is nail's key. The message must name the table's file
  // before the reason.
  t.fieldByName("Id").setAsInteger(2);
  try {
    t.post();
    ADD_FAILURE();
  } catch (const DatabaseError& e) {
    EXPECT_EQ(std::string(e.what()), "ITEMS.DB: Key violation.");
  }
}

// Posts inside a batch reach the file together when it commits; datasets opened and
// closed within it see every post at once.
TEST(FileTables, PostsOfABatchReachTheFileTogether) {
  qx::test::TempDir tmp;
  TableDefinition def;
  def.fields = {{"Id", FieldType::Long, 0}, {"Name", FieldType::Alpha, 20}, {"Total", FieldType::Money, 0}};
  def.keyFields = 1;
  TableWriter::create(tmp / "LINES.DB", def);
  {
    // The inner block lets go of the writer before the file's time is noted and the batch begins.
    auto w = TableWriter::open(tmp / "LINES.DB");
    for (int i = 1; i <= 30; ++i) {
      std::vector<Value> v = {Value(FieldType::Long, int32_t(i)), Value(FieldType::Alpha, "line " + std::to_string(i)),
                              Value(FieldType::Money, 0.0)};
      w->append(v);
    }
  }
  const auto before = std::filesystem::last_write_time(tmp / "LINES.DB");
  {
    // Folder and table name identify the batch's table. The datasets below spell the name in two
    // other ways and must still join it.
    TableWriteBatch batch(tmp.path().string(), "lines.db");
    // The filters split the 30 rows into 1 to 15 and 16 to 30. The second dataset opens after the
    // first has closed, while the first one's posts are still held by the batch.
    for (const char* filter : {"Id < 16", "Id >= 16"}) {
      Table t;
      t.setDatabaseName(tmp.path().string());
      t.setTableName("Lines.db");
      t.setFilter(filter);
      t.setFiltered(true);
      t.open();
      for (t.first(); !t.eof(); t.next()) {
        // Reading the table anew must keep both the batch's earlier posts and the cursor's place,
        // or the walk would lose changes or rows.
        t.refresh();
        t.edit();
        t.fieldByName("Total").setAsFloat(t.fieldByName("Id").asInteger() * 1.5);
        t.post();
      }
      t.close();
    }
    Table all;
    all.setDatabaseName(tmp.path().string());
    all.setTableName("LINES.DB");
    all.open();
    all.last();
    // Row 30 holds 30 * 1.5 = 45, posted by a dataset that is closed by now, so the value comes
    // from the batch.
    EXPECT_DOUBLE_EQ(all.fieldByName("Total").asFloat(), 45.0);
    // Not on the file yet.
    EXPECT_EQ(std::filesystem::last_write_time(tmp / "LINES.DB"), before);
    // The reader goes to the file and still finds the 0 with which the row was first written.
    EXPECT_DOUBLE_EQ(TableReader::open(tmp / "LINES.DB").value(29, 2).number(), 0.0);
    batch.commit();
  }
  TableReader r = TableReader::open(tmp / "LINES.DB");
  ASSERT_EQ(r.recordCount(), 30u);
  for (std::size_t i = 0; i < 30; ++i) EXPECT_DOUBLE_EQ(r.value(i, 2).number(), static_cast<double>(i + 1) * 1.5);
}

// Another process appends while a batch keeps this process's changes: this process goes
// on reading and changing its rows, the batch's end refuses the table with the writer's
// message and writes none of the batch's changes, and the next look at the table shows
// the other process's row.
TEST(FileTables, ABatchKeepingChangesIsRefusedAtItsEndWhenAnotherProcessChangedTheTable) {
  qx::test::TempDir tmp;
  TableDefinition def;
  def.fields = {{"Id", FieldType::Long, 0}, {"Name", FieldType::Alpha, 20}, {"Total", FieldType::Money, 0}};
  def.keyFields = 1;
  TableWriter::create(tmp / "LINES.DB", def);
  // Builds a row with Total 0, so a Total other than 0 in the file would have to come from the
  // batch.
  auto row = [](int id) {
    return std::vector<Value>{Value(FieldType::Long, int32_t(id)), Value(FieldType::Alpha, "line " + std::to_string(id)),
                              Value(FieldType::Money, 0.0)};
  };
  {
    auto w = TableWriter::open(tmp / "LINES.DB");
    for (int i = 1; i <= 10; ++i) {
      auto v = row(i);
      w->append(v);
    }
  }
  Table t;
  t.setDatabaseName(tmp.path().string());
  t.setTableName("Lines.db");
  t.open();
  std::string refused;
  {
    TableWriteBatch batch(tmp.path().string(), "lines.db");
    t.first();
    t.edit();
    t.fieldByName("Total").setAsFloat(1.5);
    t.post();
    // Row 1 is already changed in the batch when the other process adds Id 100, so the file is no
    // longer the one the batch started from.
    ASSERT_TRUE(appendInAnotherProcess(tmp / "LINES.DB", {row(100)}));
    // Starts with next() because row 1 is done. Refreshing here must not bring in the foreign row,
    // as the batch still works on its own ten.
    for (t.next(); !t.eof(); t.next()) {
      t.refresh();
      t.edit();
      t.fieldByName("Total").setAsFloat(t.fieldByName("Id").asInteger() * 1.5);
      t.post();
    }
    EXPECT_EQ(t.recordCount(), 10);
    try {
      batch.commit();
    } catch (const DatabaseError& e) {
      // Kept for the check outside the block, so a commit that went through would leave the text
      // empty and fail the comparison.
      refused = e.what();
    }
  }
  EXPECT_EQ(refused, "LINES.DB: Table has been changed by another user.");
  TableReader r = TableReader::open(tmp / "LINES.DB");
  ASSERT_EQ(r.recordCount(), 11u);
  // The ten old rows and the foreign one still have Total 0, so the refused commit wrote nothing,
  // not even part of its changes.
  for (std::size_t i = 0; i < r.recordCount(); ++i) EXPECT_DOUBLE_EQ(r.value(i, 2).number(), 0.0) << i;
  // With the batch ended, a refresh of the same open dataset takes in the eleventh row.
  t.refresh();
  EXPECT_EQ(t.recordCount(), 11);
  t.last();
  EXPECT_EQ(t.fieldByName("Id").asInteger(), 100);
  // Changes after the refused batch reach the file again.
  t.first();
  t.edit();
  t.fieldByName("Total").setAsFloat(7.0);
  t.post();
  EXPECT_DOUBLE_EQ(TableReader::open(tmp / "LINES.DB").value(0, 2).number(), 7.0);
}

}  // namespace

// A large table is read as needed: neither the writer nor the datasets hold its rows.
// Another process's appends are caught up with by the keys noted as the rows were read
// (the rows themselves cannot be read as they were once the file changed), so a row in
// edit keeps its identity and posts, and every row reads back as stored.
TEST(FileTables, ALargeTableReadAsNeededFollowsAnotherProcessesAppends) {
  qx::test::TempDir tmp;
  TableDefinition def;
  def.fields = {{"Id", FieldType::Long, 0}, {"Name", FieldType::Alpha, 180}};
  def.keyFields = 1;
  TableWriter::create(tmp / "LINES.DB", def);
  auto row = [](int id, const std::string& name) {
    return std::vector<Value>{Value(FieldType::Long, int32_t(id)), Value(FieldType::Alpha, name)};
  };
  constexpr int kRows = 40000;  // about 8 MB of blocks
  {
    std::vector<std::vector<Value>> rows;
    // Even keys 2 to 80000 leave the odd ones free, so that the other process can insert between
    // existing rows.
    for (int i = 1; i <= kRows; ++i) rows.push_back(row(2 * i, "line " + std::to_string(2 * i)));
    TableWriter::open(tmp / "LINES.DB")->appendAll(rows);
  }
  const std::uint64_t before = readAsNeededFrom();
  // One MiB lies well below the size of this table, so the dataset opened next reads its rows as
  // needed.
  setReadAsNeededFrom(std::uint64_t{1} << 20);
  // Puts the threshold back on leaving the function, also when a failed ASSERT returns early. It
  // is declared before the table and so is destroyed after it.
  struct Restore {
    std::uint64_t bytes;
    ~Restore() { setReadAsNeededFrom(bytes); }
  } restore{before};

  Table t;
  t.setDatabaseName(tmp.path().string());
  t.setTableName("Lines.db");
  t.open();
  int seen = 0;
  for (t.first(); !t.eof(); t.next()) {
    ++seen;
    ASSERT_EQ(t.fieldByName("Name").asString(), "line " + std::to_string(2 * seen));
  }
  EXPECT_EQ(seen, kRows);
  t.first();
  t.next();  // Id 4
  t.edit();
  t.fieldByName("Name").setAsString("changed");
  std::vector<std::vector<Value>> others;
  // Keys 1 and 3 sort before the row in edit and 80001 sorts last, so the edited row moves from
  // second to fourth place while its buffer is open.
  for (int id : {1, 3, 2 * kRows + 1}) others.push_back(row(id, "other " + std::to_string(id)));
  ASSERT_TRUE(appendInAnotherProcess(tmp / "LINES.DB", std::move(others)));
  // The post must find its row by key, not by its old position, where the foreign change has now
  // put another row.
  t.post();
  EXPECT_EQ(t.fieldByName("Id").asInteger(), 4);
  EXPECT_EQ(t.fieldByName("Name").asString(), "changed");
  EXPECT_EQ(t.recordCount(), kRows + 3);
  std::vector<std::string> firstNames;
  for (t.first(); !t.eof() && firstNames.size() < 4; t.next()) firstNames.push_back(t.fieldByName("Name").asString());
  // By key these are 1, 2, 3 and 4: the foreign rows lie in their places, and the edit went to Id
  // 4 alone among them.
  EXPECT_EQ(firstNames, (std::vector<std::string>{"other 1", "line 2", "other 3", "changed"}));
  t.last();
  EXPECT_EQ(t.fieldByName("Name").asString(), "other " + std::to_string(2 * kRows + 1));
  t.close();
  TableReader r = TableReader::open(tmp / "LINES.DB");
  ASSERT_EQ(r.recordCount(), static_cast<std::size_t>(kRows + 3));
  EXPECT_EQ(r.value(3, 1).text(), "changed");
}

// A row posted as it is stored is not written: no journal is made beside the table (the
// folder stays as it was) and the table's file is not touched; a row posted with a value
// of its own is written as ever.
TEST(FileTables, ARowPostedUnchangedIsNotWritten) {
  qx::test::TempDir tmp;
  TableDefinition def;
  def.fields = {{"Id", FieldType::Long, 0}, {"Name", FieldType::Alpha, 20}, {"Total", FieldType::Money, 0},
                {"Notes", FieldType::Memo, 10}};
  def.keyFields = 1;
  TableWriter::create(tmp / "COVERAGE.DB", def);
  {
    auto w = TableWriter::open(tmp / "COVERAGE.DB");
    for (int i = 1; i <= 5; ++i) {
      std::vector<Value> v{Value(FieldType::Long, int32_t(i)), Value(FieldType::Alpha, "row " + std::to_string(i)),
                           Value(FieldType::Money, i * 2.5),
                           Value(FieldType::Memo, std::string(i == 3 ? 300 : 5, 'n'))};
      w->append(v);
    }
  }
  Table t;
  t.setDatabaseName(tmp.path().string());
  t.setTableName("Coverage.db");
  t.open();
  t.edit();  // makes the table's row lock file, once
  t.cancel();
  std::this_thread::sleep_for(std::chrono::milliseconds(20));  // a write would move the times
  // A folder's time moves when an entry is made or removed in it, so this catches a journal even
  // if it is deleted again. The lock file had to exist beforehand for the same reason.
  const auto folderBefore = std::filesystem::last_write_time(tmp.path());
  const auto tableBefore = std::filesystem::last_write_time(tmp / "COVERAGE.DB");
  for (t.first(); !t.eof(); t.next()) {
    t.edit();
    // Worked out again to the figure it has.
    t.fieldByName("Total").setAsFloat(t.fieldByName("Id").asInteger() * 2.5);
    t.fieldByName("Name").setAsString(t.fieldByName("Name").asString());
    t.fieldByName("Notes").setAsString(t.fieldByName("Notes").asString());  // a memo given again
    t.post();
  }
  EXPECT_EQ(std::filesystem::last_write_time(tmp.path()), folderBefore);
  EXPECT_EQ(std::filesystem::last_write_time(tmp / "COVERAGE.DB"), tableBefore);
  t.first();
  // The second row, Id 2, held 5.0. The 99 differs from it, so this post has to reach the file.
  t.next();
  t.edit();
  t.fieldByName("Total").setAsFloat(99.0);
  t.post();
  EXPECT_NE(std::filesystem::last_write_time(tmp / "COVERAGE.DB"), tableBefore);
  t.close();
  TableReader r = TableReader::open(tmp / "COVERAGE.DB");
  ASSERT_EQ(r.recordCount(), 5u);
  for (std::size_t i = 0; i < 5; ++i) {
    // Index 1 is the row set to 99; the others keep Id * 2.5, for example 7.5 at index 2.
    EXPECT_DOUBLE_EQ(r.value(i, 2).number(), i == 1 ? 99.0 : (i + 1) * 2.5) << i;
    EXPECT_EQ(r.value(i, 1).text(), "row " + std::to_string(i + 1));
  }
  EXPECT_EQ(r.readMemoText(r.value(2, 3).blob()), std::string(300, 'n'));
}

// Memos of a large table read as needed, read again and again as a print reads them:
// once another process changed them, the next look at the table reads them as changed.
TEST(FileTables, MemosReadAgainShowAnotherProcessesChange) {
  qx::test::TempDir tmp;
  TableDefinition def;
  def.fields = {{"Id", FieldType::Long, 0}, {"Filler", FieldType::Alpha, 200}, {"Name", FieldType::Memo, 20}};
  def.keyFields = 1;
  TableWriter::create(tmp / "REPAIRS.DB", def);
  constexpr int kRows = 30000;  // about 7 MB of blocks: more than a writer keeps of them
  // The 30 dots make each memo longer than the 20 the field is declared with, and the leading word
  // tells the old text from the new.
  auto name = [](int id, const std::string& how) { return how + " repair " + std::to_string(id) + std::string(30, '.'); };
  {
    std::vector<std::vector<Value>> rows;
    for (int i = 1; i <= kRows; ++i)
      rows.push_back({Value(FieldType::Long, int32_t(i)), Value(FieldType::Alpha, "f"),
                      Value(FieldType::Memo, name(i, "first"))});
    TableWriter::open(tmp / "REPAIRS.DB")->appendAll(rows);
  }
  const std::uint64_t before = readAsNeededFrom();
  setReadAsNeededFrom(std::uint64_t{1} << 20);
  // Restores the threshold on each way out, including the early return of a failed ASSERT.
  struct Restore {
    std::uint64_t bytes;
    ~Restore() { setReadAsNeededFrom(bytes); }
  } restore{before};
  std::this_thread::sleep_for(std::chrono::milliseconds(60));
  Table t;
  t.setDatabaseName(tmp.path().string());
  t.setTableName("Repairs.db");
  t.open();
  // Back and forth between the two ends of the table, as a print between its sections.
  for (int round = 0; round < 3; ++round)
    for (int id : {1, kRows, 2, kRows - 1}) {
      // Three rounds read the same four memos repeatedly, so the dataset has had the chance to
      // keep them before the other process changes two.
      ASSERT_TRUE(t.findKey({Scalar::ofNumber(id)}));
      ASSERT_EQ(t.fieldByName("Name").asString(), name(id, "first"));
    }
  const pid_t pid = ::fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    int code = 0;
    try {
      Table other;
      other.setDatabaseName(tmp.path().string());
      other.setTableName("REPAIRS.DB");
      other.open();
      // Changes the first and the last row and leaves their neighbours 2 and 29999 alone, so the
      // parent can check both changed and unchanged memos.
      for (int id : {1, kRows}) {
        if (!other.findKey({Scalar::ofNumber(id)})) code = 2;
        other.edit();
        other.fieldByName("Name").setAsString(name(id, "second"));
        other.post();
      }
    } catch (...) {
      // No exception may leave the child, or it would go on running the parent's tests. Code 1
      // stands for an exception and 2 for a key not found.
      code = 1;
    }
    ::_exit(code);
  }
  int status = 0;
  ::waitpid(pid, &status, 0);
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  // The dataset stayed open throughout; this is the look at the table after which the old memo
  // texts may no longer appear.
  t.refresh();
  for (int id : {1, kRows, 2, kRows - 1}) {
    ASSERT_TRUE(t.findKey({Scalar::ofNumber(id)}));
    EXPECT_EQ(t.fieldByName("Name").asString(), name(id, id == 1 || id == kRows ? "second" : "first")) << id;
  }
}

// An order by fields of every kind (whole and real numbers, dates, flags, text, each
// with nulls among them), alone and together: the rows walk as their values compare,
// equal keys in stored order, whether a field holds text or not.
TEST(DatasetOrder, RowsOfEveryKindWalkAsTheirValuesCompare) {
  qx::test::TempDir tmp;
  TableDefinition def;
  def.fields = {{"Id", FieldType::Long, 0},   {"Whole", FieldType::Long, 0}, {"Real", FieldType::Number, 0},
                {"Day", FieldType::Date, 0},  {"Flag", FieldType::Logical, 0}, {"Name", FieldType::Alpha, 12}};
  def.keyFields = 1;
  TableWriter::create(tmp / "KINDS.DB", def);
  Table t;
  t.setDatabaseName(tmp.path().string());
  t.setTableName("KINDS.DB");
  t.open();
  std::vector<std::vector<Scalar>> rows;  // by stored position (key order): field 1.. 5
  for (int id = 1; id <= 300; ++id) {
    // Unsigned multiplication wraps, so the values look mixed but are the same in each run. Id 1
    // gives h = 2654435761: h % 7 is 5, so Whole is set, to 10 - 5 = 5; Real becomes (7 - 4) *
    // 0.25 = 0.75.
    const unsigned h = static_cast<unsigned>(id) * 2654435761u;
    t.append();
    t.fieldByName("Id").setAsInteger(id);
    // A remainder of 0 leaves the field null, here and in the lines below. The values come from
    // small ranges, such as -5 to 5 here, so 300 rows give many equal keys.
    if (h % 7) t.fieldByName("Whole").setAsInteger(static_cast<int>(h % 11) - 5);
    if (h % 5) t.fieldByName("Real").setAsFloat((static_cast<int>(h >> 8) % 9 - 4) * 0.25);
    if (h % 3) t.fieldByName("Day").setAsDateTime(45000.0 + static_cast<int>(h >> 12) % 6);
    if (h % 4) t.fieldByName("Flag").setAsBoolean((h >> 5) & 1);
    if (h % 6) t.fieldByName("Name").setAsString(std::string(1, static_cast<char>('a' + (h >> 9) % 4)));
    t.post();
  }
  for (t.first(); !t.eof(); t.next()) {
    std::vector<Scalar> r;
    // Takes the values as the table gives them back, so the expected order is worked out from
    // stored values. Row i holds Id i + 1.
    for (const char* f : {"Whole", "Real", "Day", "Flag", "Name"}) r.push_back(scalarOf(t.fieldByName(f).value()));
    rows.push_back(std::move(r));
  }
  // The numbers index names[] below and the columns of rows: {3, 1} becomes the order "Flag;Real".
  const std::vector<std::vector<int>> orders = {{0}, {1}, {2}, {3}, {4}, {3, 1}, {0, 4, 2}, {4, 3, 0, 1}};
  const char* names[] = {"Whole", "Real", "Day", "Flag", "Name"};
  for (const auto& fields : orders) {
    std::string list;
    for (int f : fields) list += (list.empty() ? "" : ";") + std::string(names[f]);
    SCOPED_TRACE(list);
    std::vector<std::size_t> expected(rows.size());
    for (std::size_t i = 0; i < expected.size(); ++i) expected[i] = i;
    // Stable, so rows equal in all listed fields stay in stored order, which is what the dataset
    // has to deliver too. The first field that differs decides.
    std::stable_sort(expected.begin(), expected.end(), [&](std::size_t a, std::size_t b) {
      for (int f : fields) {
        const int c = compareScalars(rows[a][static_cast<std::size_t>(f)], rows[b][static_cast<std::size_t>(f)], false);
        if (c != 0) return c < 0;
      }
      return false;
    });
    t.setIndexFieldNames(list);
    std::vector<std::size_t> walked;
    // Ids run from 1 in stored order, so Id - 1 is the position that expected holds.
    for (t.first(); !t.eof(); t.next()) walked.push_back(static_cast<std::size_t>(t.fieldByName("Id").asInteger() - 1));
    EXPECT_EQ(walked, expected);
  }
}
