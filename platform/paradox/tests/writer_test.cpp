// Tables written by the writer, read back by the reader: every field type, keys, indexes,
// checks, blobs, rebuild, restructure, pack and empty.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <random>

#include <sys/wait.h>
#include <unistd.h>

#include "qx/base/ctext.h"
#include "qx/paradox/validity.h"
#include "qx/test/support.h"
#include "writer_support.h"

namespace qx::paradox {
namespace {

using testing::expectIndexesConsistent;
using testing::fileBytes;

Value A(const std::string& s) { return Value(FieldType::Alpha, s); }
Value I(int v) { return Value(FieldType::Long, static_cast<int32_t>(v)); }
Value N(double v) { return Value(FieldType::Number, v); }
Value Null(FieldType t) { return Value(t, std::monostate{}); }
Value Bytes(FieldType t, const std::string& s) { return Value(t, std::vector<uint8_t>(s.begin(), s.end())); }

std::vector<uint8_t> pattern(size_t n, int seed) {
  std::vector<uint8_t> b(n);
  for (size_t i = 0; i < n; ++i) b[i] = static_cast<uint8_t>((i * 131 + static_cast<size_t>(seed) * 7 + i / 251) & 0xFF);
  return b;
}

TableDefinition everyType() {
  TableDefinition d;
  d.fields = {{"Name", FieldType::Alpha, 20},  {"Day", FieldType::Date},      {"Small", FieldType::Short},
              {"Big", FieldType::Long},        {"Price", FieldType::Money},   {"Ratio", FieldType::Number},
              {"Flag", FieldType::Logical},    {"Notes", FieldType::Memo, 10}, {"Data", FieldType::Binary, 0},
              {"Rich", FieldType::FmtMemo, 5}, {"Pic", FieldType::Graphic, 0}, {"Obj", FieldType::Ole, 0},
              {"At", FieldType::Time},         {"Stamp", FieldType::Timestamp}, {"Seq", FieldType::AutoInc},
              {"Dec", FieldType::Bcd, 2},      {"Raw", FieldType::Bytes, 6}};
  return d;
}

// The stored values of every record, blobs as their bytes.
std::vector<std::vector<std::string>> readBack(const std::filesystem::path& db) {
  TableReader t = TableReader::open(db);
  std::vector<std::vector<std::string>> out;
  for (size_t r = 0; r < t.recordCount(); ++r) {
    std::vector<std::string> row;
    for (size_t f = 0; f < t.fields().size(); ++f) {
      Value v = t.value(r, f);
      if (v.isNull()) row.push_back("<null>");
      else if (isBlobType(v.type())) {
        auto b = t.readBlob(v.blob());
        row.push_back("blob:" + std::string(b.begin(), b.end()));
      } else row.push_back(v.isNull() ? "" : std::visit([](const auto& x) -> std::string {
          using T = std::decay_t<decltype(x)>;
          if constexpr (std::is_same_v<T, std::string>) return x;
          else if constexpr (std::is_same_v<T, double>) return qx::base::FixedDecimal(x, 6);
          else if constexpr (std::is_same_v<T, int32_t>) return std::to_string(x);
          else if constexpr (std::is_same_v<T, bool>) return x ? "T" : "F";
          else if constexpr (std::is_same_v<T, Date>) return formatDate(x);
          else if constexpr (std::is_same_v<T, Time>) return formatTime(x);
          else if constexpr (std::is_same_v<T, Timestamp>) return formatTimestamp(x);
          else if constexpr (std::is_same_v<T, Bcd>) return x.text;
          else if constexpr (std::is_same_v<T, std::vector<uint8_t>>) return std::string(x.begin(), x.end());
          else return "?";
        }, v.data()));
    }
    out.push_back(row);
  }
  return out;
}

TEST(WriterTest, EveryFieldTypeRoundTrips) {
  test::TempDir dir;
  const auto db = dir / "ALLTYPES.DB";
  TableWriter::create(db, everyType());
  EXPECT_TRUE(std::filesystem::exists(dir / "ALLTYPES.MB"));
  EXPECT_FALSE(std::filesystem::exists(dir / "ALLTYPES.PX"));
  auto w = TableWriter::open(db);
  const std::string big(50000, 'x');
  std::vector<Value> row = {A("Müller & Co"),
                            Value(FieldType::Date, Date{daysFromCivil(2024, 2, 29)}),
                            Value(FieldType::Short, int32_t{-1234}),
                            I(-2000000000),
                            Value(FieldType::Money, -12.5),
                            N(3.25e-7),
                            Value(FieldType::Logical, false),
                            Value(FieldType::Memo, std::string("A memo longer than its leader, with ümlauts")),
                            Bytes(FieldType::Binary, big),
                            Bytes(FieldType::FmtMemo, "tiny"),
                            Bytes(FieldType::Graphic, std::string(3000, 'g')),
                            Bytes(FieldType::Ole, "ole data of some length"),
                            Value(FieldType::Time, Time{45296789}),
                            Value(FieldType::Timestamp, Timestamp{daysFromCivil(1999, 12, 31), 86399000}),
                            Null(FieldType::AutoInc),
                            Value(FieldType::Bcd, Bcd{"-1234.56", 0}),
                            Bytes(FieldType::Bytes, "\x01\x02\x03")};
  w->append(row);
  std::vector<Value> nulls;
  for (const auto& f : w->schema().fields) nulls.push_back(Null(f.type));
  w->append(nulls);
  std::vector<Value> zeros = nulls;  // nulls now holds the Autoincrement value handed out
  zeros[14] = Null(FieldType::AutoInc);
  zeros[2] = Value(FieldType::Short, int32_t{0});
  zeros[3] = I(0);
  zeros[5] = N(0.0);
  zeros[6] = Value(FieldType::Logical, true);
  w->append(zeros);

  auto rows = readBack(db);
  ASSERT_EQ(rows.size(), 3u);
  const std::vector<std::string> want = {"Müller & Co", "2024-02-29", "-1234", "-2000000000", "-12.500000", "0.000000",
                                         "F", "blob:A memo longer than its leader, with \xC3\xBCmlauts", "blob:" + big,
                                         "blob:tiny", "blob:" + std::string(3000, 'g'), "blob:ole data of some length",
                                         "12:34:56.789", "1999-12-31 23:59:59.000", "1", "-1234.56",
                                         std::string("\x01\x02\x03\0\0\0", 6)};
  for (size_t f = 0; f < want.size(); ++f)
    if (f != 7) {
      EXPECT_EQ(rows[0][f], want[f]) << "field " << f;
    }
  // The memo is stored in code page 1252 and read back as such.
  TableReader t = TableReader::open(db);
  EXPECT_EQ(t.readMemoText(t.value(0, 7).blob()), "A memo longer than its leader, with ümlauts");
  EXPECT_DOUBLE_EQ(t.value(0, 5).number(), 3.25e-7);
  for (size_t f = 0; f < rows[1].size(); ++f)
    if (f != 14) {
      EXPECT_EQ(rows[1][f], "<null>") << "field " << f;
    }
  EXPECT_EQ(rows[1][14], "2");
  EXPECT_EQ(rows[2][2], "0");
  EXPECT_EQ(rows[2][3], "0");
  EXPECT_EQ(rows[2][6], "T");
  EXPECT_EQ(t.header().autoIncValue, 3u);
  EXPECT_EQ(w->autoIncValue(), 3u);
}

TEST(WriterTest, CreateRefusesAnExistingTableUnlessAskedToOverwrite) {
  test::TempDir dir;
  TableDefinition d;
  d.fields = {{"A", FieldType::Alpha, 5}};
  TableWriter::create(dir / "T.DB", d);
  try {
    TableWriter::create(dir / "t.db", d);
    FAIL() << "no error";
  } catch (const TableExistsError& e) {
    EXPECT_EQ(e.code(), 13057);
    EXPECT_EQ(e.reason(), "File already exists.");
  }
  d.fields.push_back({"B", FieldType::Memo, 5});
  d.keyFields = 1;
  d.indexes = {{"ByB", {"A"}, true}};
  TableWriter::create(dir / "t.db", d, true);
  auto w = TableWriter::open(dir / "T.DB");
  EXPECT_EQ(w->schema().fields.size(), 2u);
  EXPECT_TRUE(std::filesystem::exists(dir / "T.MB"));
  EXPECT_TRUE(std::filesystem::exists(dir / "T.PX"));
  EXPECT_FALSE(std::filesystem::exists(dir / "t.db"));  // the file keeps its name
}

TableDefinition keyedDef() {
  TableDefinition d;
  d.fields = {{"Id", FieldType::Long}, {"Code", FieldType::Alpha, 8}, {"Name", FieldType::Alpha, 30},
              {"Amount", FieldType::Money}, {"Qty", FieldType::Short}, {"Memo", FieldType::Memo, 4}};
  d.keyFields = 2;
  d.indexes = {{"ByName", {"Name"}, true}, {"ByAmount", {"Amount", "Code"}, true}, {"Qty", {"Qty"}, false}};
  return d;
}

TEST(WriterTest, IndexFilesCarryTheIdentifiersOfTheirDefinition) {
  test::TempDir dir;
  TableWriter::create(dir / "K.DB", keyedDef());
  TableReader t = TableReader::open(dir / "K.DB");
  EXPECT_EQ(t.header().keyFieldCount, 2);
  TableIndexes ix = readIndexes(dir / "K.DB", t.header());
  ASSERT_TRUE(ix.primary);
  std::map<std::string, SecondaryIndex> byExt;
  for (const auto& s : ix.secondary) byExt[s.data.path.extension().string()] = s;
  ASSERT_EQ(byExt.size(), 3u);
  // The last-defined composite index has 256 (.XG0), the one before it 257 (.XG1); a
  // case-sensitive single-field index is named by its field number.
  EXPECT_EQ(byExt[".XG1"].name, "ByName");
  EXPECT_EQ(byExt[".XG0"].name, "ByAmount");
  EXPECT_EQ(byExt[".XG0"].fieldNames, (std::vector<std::string>{"Amount", "Code"}));
  EXPECT_EQ(byExt[".X05"].name, "Qty");
  EXPECT_FALSE(byExt[".X05"].composite);
  for (const auto& [e, s] : byExt) {
    EXPECT_TRUE(s.maintained);
    EXPECT_TRUE(s.tree) << e;
  }
  expectIndexesConsistent(dir / "K.DB");
}

TEST(WriterTest, KeyedTableStaysInKeyOrderWithConsistentIndexesThroughChanges) {
  test::TempDir dir;
  const auto db = dir / "K.DB";
  TableWriter::create(db, keyedDef());
  auto w = TableWriter::open(db);
  std::mt19937 rng(7);
  std::map<int, WriterRecordId> ids;
  for (int i = 0; i < 400; ++i) {
    int id = static_cast<int>(rng() % 100000);
    if (ids.count(id)) continue;
    std::vector<Value> v = {I(id), A(i % 3 ? "c" : "C"), A((i % 2 ? "name " : "NAME ") + std::to_string(i % 37)),
                            Value(FieldType::Money, (i % 11) * 1.5), Value(FieldType::Short, int32_t(i % 7)),
                            Null(FieldType::Memo)};
    ids[id] = w->append(v);
  }
  expectIndexesConsistent(db);
  // Updates that move keys, deletes that empty blocks.
  int n = 0;
  for (auto it = ids.begin(); it != ids.end() && n < 120; ++n) {
    if (n % 2) {
      auto v = w->record(it->second);
      v[0] = I(it->first + 100000 + n);
      v[2] = A("renamed");
      w->update(it->second, v);
      ++it;
    } else {
      w->remove(it->second);
      it = ids.erase(it);
    }
  }
  expectIndexesConsistent(db);
  TableReader t = TableReader::open(db);
  EXPECT_EQ(t.recordCount(), w->recordCount());
  EXPECT_EQ(t.recordCount(), ids.size());
  // Everything read back by a fresh writer matches.
  auto w2 = TableWriter::open(db);
  EXPECT_EQ(w2->recordCount(), ids.size());
}

TEST(WriterTest, DuplicateKeyIsAKeyViolationAndChangesNothing) {
  test::TempDir dir;
  const auto db = dir / "K.DB";
  TableWriter::create(db, keyedDef());
  auto w = TableWriter::open(db);
  std::vector<Value> a = {I(1), A("x"), A("first"), Null(FieldType::Money), Null(FieldType::Short), Null(FieldType::Memo)};
  std::vector<Value> b = {I(2), A("x"), A("second"), Null(FieldType::Money), Null(FieldType::Short), Null(FieldType::Memo)};
  w->append(a);
  const auto idB = w->append(b);
  const auto before = fileBytes(db);
  std::vector<Value> dup = {I(1), A("x"), A("dup"), Null(FieldType::Money), Null(FieldType::Short),
                            Value(FieldType::Memo, std::string("a memo that must not reach the blob file"))};
  try {
    w->append(dup);
    FAIL();
  } catch (const KeyViolationError& e) {
    EXPECT_EQ(e.reason(), "Key violation.");
  }
  auto moved = w->record(idB);
  moved[0] = I(1);
  EXPECT_THROW(w->update(idB, moved), KeyViolationError);
  EXPECT_EQ(fileBytes(db), before);
  EXPECT_EQ(w->recordCount(), 2u);
  // The same key with other case is another key.
  std::vector<Value> other = {I(1), A("X"), A("third"), Null(FieldType::Money), Null(FieldType::Short), Null(FieldType::Memo)};
  EXPECT_NO_THROW(w->append(other));
}

// A case-insensitive index orders its entries by the names with their letters folded,
// entries of equal names by the key; a case-sensitive one by the stored bytes.
TEST(WriterTest, CaseInsensitiveIndexOrdersByFoldedLetters) {
  const std::vector<std::string> names = {"delta", "Alpha", "charlie", "Bravo", "echo", "alpha", "Charlie", "bravo"};
  struct Case {
    bool caseInsensitive;
    std::vector<std::string> order;
  } cases[] = {
      {true, {"Alpha", "alpha", "Bravo", "bravo", "charlie", "Charlie", "delta", "echo"}},
      {false, {"Alpha", "Bravo", "Charlie", "alpha", "bravo", "charlie", "delta", "echo"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.caseInsensitive ? "case-insensitive" : "case-sensitive");
    test::TempDir dir;
    TableDefinition d;
    d.fields = {{"Id", FieldType::Long}, {"Name", FieldType::Alpha, 10}};
    d.keyFields = 1;
    d.indexes = {{"ByName", {"Name"}, c.caseInsensitive}};
    const auto db = dir / "NAMES.DB";
    TableWriter::create(db, d);
    auto w = TableWriter::open(db);
    for (size_t i = 0; i < names.size(); ++i) {
      std::vector<Value> v = {I(static_cast<int>(i) + 1), A(names[i])};
      w->append(v);
    }
    w.reset();
    TableReader t = TableReader::open(db);
    const TableIndexes ix = readIndexes(db, t.header());
    ASSERT_EQ(ix.secondary.size(), 1u);
    std::vector<std::string> order;
    for (const auto& [block, entry] : testing::chainRecords(ix.secondary[0].data.path)) {
      const char* name = reinterpret_cast<const char*>(entry.data());
      order.emplace_back(name, strnlen(name, 10));
    }
    EXPECT_EQ(order, c.order);
    expectIndexesConsistent(db);
  }
}

// The Autoincrement counter only climbs: an explicit value below it is stored as given
// and leaves the counter where it was, and an append that is refused uses up no number.
TEST(WriterTest, AutoIncrementCounterNeverRewindsAndRefusedAppendsTakeNoNumber) {
  test::TempDir dir;
  TableDefinition d;
  d.fields = {{"Id", FieldType::Long}, {"Seq", FieldType::AutoInc}, {"Count", FieldType::Short}};
  d.keyFields = 1;
  d.checks = {{"Count", false, Value(FieldType::Short, int32_t{0}), std::nullopt, std::nullopt, ""}};
  const auto db = dir / "AUTO.DB";
  TableWriter::create(db, d);
  auto w = TableWriter::open(db);
  const Value next = Null(FieldType::AutoInc);
  auto seq = [](int v) { return Value(FieldType::AutoInc, int32_t(v)); };
  struct Step {
    const char* what;
    int id;
    Value seq;
    int count;
    bool refused;
    int stored;   // the Seq the row gets
    int counter;  // the counter afterwards
  };
  const Step steps[] = {
      {"first number", 1, next, 0, false, 1, 1},
      {"second number", 2, next, 0, false, 2, 2},
      {"explicit value above the counter", 3, seq(7), 0, false, 7, 7},
      {"next number after it", 4, next, 0, false, 8, 8},
      {"explicit value below the counter", 5, seq(3), 0, false, 3, 8},
      {"next number is not rewound", 6, next, 0, false, 9, 9},
      {"refused: key violation", 6, next, 0, true, 0, 9},
      {"refused: validity check", 7, next, -1, true, 0, 9},
      {"refused explicit value above the counter", 6, seq(50), 0, true, 0, 9},
      {"next number after the refusals", 7, next, 0, false, 10, 10},
  };
  for (const Step& s : steps) {
    SCOPED_TRACE(s.what);
    std::vector<Value> v = {I(s.id), s.seq, Value(FieldType::Short, int32_t(s.count))};
    if (s.refused) {
      EXPECT_THROW(w->append(v), ParadoxError);
    } else {
      ASSERT_NO_THROW(w->append(v));
      EXPECT_EQ(v[1].integer(), s.stored);
    }
    EXPECT_EQ(w->autoIncValue(), static_cast<uint32_t>(s.counter));
  }
  // The file holds what was appended and the counter.
  TableReader t = TableReader::open(db);
  EXPECT_EQ(t.header().autoIncValue, 10u);
  std::vector<int> stored;
  for (size_t r = 0; r < t.recordCount(); ++r) stored.push_back(t.value(r, 1).integer());
  EXPECT_EQ(stored, (std::vector<int>{1, 2, 7, 8, 3, 9, 10}));
}

TEST(WriterTest, ValidityChecksGiveDefaultsAndRefuseOutOfRangeValues) {
  test::TempDir dir;
  TableDefinition d;
  d.fields = {{"Id", FieldType::AutoInc}, {"Pct", FieldType::Number}, {"Kind", FieldType::Alpha, 4},
              {"Done", FieldType::Logical}, {"Count", FieldType::Short}};
  d.keyFields = 1;
  d.checks = {{"Pct", false, N(0), N(100), N(10), ""},
              {"Kind", true, std::nullopt, std::nullopt, A("STD"), ""},
              {"Done", false, std::nullopt, std::nullopt, Value(FieldType::Logical, true), ""},
              {"Count", true, Value(FieldType::Short, int32_t{1}), std::nullopt, std::nullopt, ""}};
  const auto db = dir / "CHK.DB";
  TableWriter::create(db, d);
  ValidityChecks vc = readValidityChecks(dir / "CHK.VAL", 1252);
  ASSERT_EQ(vc.checks.size(), 4u);
  EXPECT_EQ(vc.find(2)->maximum->number(), 100.0);
  EXPECT_EQ(vc.find(3)->defaultValue->text(), "STD");
  EXPECT_TRUE(vc.find(3)->required);
  EXPECT_TRUE(vc.find(4)->defaultValue->logical());

  auto w = TableWriter::open(db);
  std::vector<Value> v = {Null(FieldType::AutoInc), Null(FieldType::Number), Null(FieldType::Alpha), Null(FieldType::Logical),
                          Value(FieldType::Short, int32_t{3})};
  w->append(v);
  EXPECT_EQ(v[0].integer(), 1);
  EXPECT_EQ(v[1].number(), 10.0);
  EXPECT_EQ(v[2].text(), "STD");
  EXPECT_TRUE(v[3].logical());

  struct Case {
    int field;
    Value value;
    std::string message;
  };
  const std::vector<Case> cases = {{1, N(100.5), "Maximum validity check failed."},
                                   {1, N(-0.01), "Minimum validity check failed."},
                                   {4, Value(FieldType::Short, int32_t{0}), "Minimum validity check failed."},
                                   {4, Null(FieldType::Short), "Field value required."}};
  for (const auto& c : cases) {
    auto row = w->record(w->recordIds().front());
    row[static_cast<size_t>(c.field)] = c.value;
    try {
      w->update(w->recordIds().front(), row);
      ADD_FAILURE() << c.message;
    } catch (const ValidityCheckError& e) {
      EXPECT_EQ(e.reason(), c.message + "\nField: " + w->schema().fields[static_cast<size_t>(c.field)].name);
    }
  }
  // Edges are allowed.
  auto row = w->record(w->recordIds().front());
  row[1] = N(100);
  EXPECT_NO_THROW(w->update(w->recordIds().front(), row));
}

// A BCD field keeps 0 to 32 decimals in its 32 digits: a validity-check file that
// declares more is damaged and refused naming the file and the field, as is a value
// handed to the decoder with such a field.
TEST(WriterTest, BcdDecimalsPastTheDigitsAreRefused) {
  test::TempDir dir;
  TableDefinition d;
  d.fields = {{"Id", FieldType::Long}, {"Rate", FieldType::Bcd, 4}};
  d.keyFields = 1;
  d.checks = {{"Rate", false, Value(FieldType::Bcd, Bcd{"0.5000", 0.5}), std::nullopt, std::nullopt, ""}};
  TableWriter::create(dir / "BCD.DB", d);
  const auto good = fileBytes(dir / "BCD.VAL");
  ASSERT_EQ(readValidityChecks(dir / "BCD.VAL", 1252).find(2)->minimum->bcd().text, "0.5000");
  // The size byte of field 2 in the field list.
  const size_t info = good[9] | (good[10] << 8) | (good[11] << 16) | (static_cast<size_t>(good[12]) << 24);
  const size_t n = good[info] | (good[info + 1] << 8);
  const size_t sizeAt = info + 6 + 2 * n + 2 + 1;
  ASSERT_EQ(good.at(sizeAt), 4);
  for (uint8_t decimals : {uint8_t{33}, uint8_t{68}, uint8_t{255}}) {
    SCOPED_TRACE(int(decimals));
    auto bad = good;
    bad[sizeAt] = decimals;
    try {
      parseValidityChecks("BAD.VAL", bad, 1252);
      ADD_FAILURE() << "accepted";
    } catch (const ParadoxError& e) {
      EXPECT_EQ(std::string(e.what()), "BAD.VAL: field 2 has invalid BCD decimals");
    }
  }
  TextDecoder text(1252);
  const std::vector<uint8_t> value(17, 0xC1);
  FieldDescriptor f;
  f.type = FieldType::Bcd;
  f.storageSize = 17;
  for (int decimals : {-1, 33, 68}) {
    f.declaredSize = decimals;
    EXPECT_THROW(decodeField(f, value, text), ParadoxError) << decimals;
  }
  f.declaredSize = 32;
  EXPECT_NO_THROW(decodeField(f, value, text));
}

TEST(WriterTest, BlobsAreSubAllocatedOrBlockedAndReplacedSpaceIsReused) {
  test::TempDir dir;
  TableDefinition d;
  d.fields = {{"Id", FieldType::Long}, {"Doc", FieldType::Binary, 0}, {"Note", FieldType::Memo, 8}};
  d.keyFields = 1;
  const auto db = dir / "B.DB";
  TableWriter::create(db, d);
  auto w = TableWriter::open(db);
  std::vector<WriterRecordId> ids;
  for (int i = 0; i < 20; ++i) {
    std::vector<Value> v = {I(i), Value(FieldType::Binary, pattern(i % 2 ? 100 + i : 20000 + i, i)),
                            Value(FieldType::Memo, std::string(i % 3 ? "short" : "a note that is longer than eight"))};
    ids.push_back(w->append(v));
  }
  BlobFile mb = BlobFile::open(dir / "B.MB");
  int singles = 0, subs = 0;
  for (const auto& b : mb.blocks()) {
    singles += b.kind == BlobBlockKind::Single;
    subs += b.kind == BlobBlockKind::SubAllocated;
  }
  EXPECT_EQ(singles, 10);
  EXPECT_GE(subs, 1);
  const auto size = std::filesystem::file_size(dir / "B.MB");
  // Replacing blobs many times does not grow the file without bound.
  for (int round = 0; round < 10; ++round)
    for (int i = 0; i < 20; ++i) {
      auto v = w->record(ids[static_cast<size_t>(i)]);
      v[1] = Value(FieldType::Binary, pattern(i % 2 ? 100 + i : 20000 + i, i + round));
      w->update(ids[static_cast<size_t>(i)], v);
    }
  EXPECT_LE(std::filesystem::file_size(dir / "B.MB"), size + 12 * 4096);
  TableReader t = TableReader::open(db);
  for (size_t r = 0; r < t.recordCount(); ++r) {
    const int i = t.value(r, 0).integer();
    EXPECT_EQ(t.readBlob(t.value(r, 1).blob()), pattern(i % 2 ? 100 + static_cast<size_t>(i) : 20000 + static_cast<size_t>(i), i + 9)) << i;
    EXPECT_EQ(t.readMemoText(t.value(r, 2).blob()), i % 3 ? "short" : "a note that is longer than eight");
  }
  // A blob reference kept as read does not rewrite the blob.
  auto v = w->record(ids[0]);
  const auto before = fileBytes(dir / "B.MB");
  v[0] = I(0);
  w->update(ids[0], v);
  EXPECT_EQ(fileBytes(dir / "B.MB"), before);
}

// A keyed table of an Id and a binary blob: one record per (id, blob size), the blob
// pattern(size, id).
std::filesystem::path blobTable(const std::filesystem::path& db, std::initializer_list<std::pair<int, size_t>> rows) {
  TableDefinition d;
  d.fields = {{"Id", FieldType::Long}, {"Doc", FieldType::Binary, 0}};
  d.keyFields = 1;
  TableWriter::create(db, d);
  auto w = TableWriter::open(db);
  for (auto [id, size] : rows) {
    std::vector<Value> v = {I(id), Value(FieldType::Binary, pattern(size, id))};
    w->append(v);
  }
  return db;
}

// A record whose blob reference is damaged (it names another record's block, or another
// record's entry with another length) gives back no space when its blob is replaced:
// the other record's blob stays readable.
TEST(WriterTest, DamagedBlobReferencesFreeNoOtherRecordsSpace) {
  test::TempDir dir;
  const auto db = blobTable(dir / "D.DB", {{0, 20000}, {1, 100}, {2, 60}});
  {
    TableReader t = TableReader::open(db);
    ASSERT_EQ(t.recordCount(), 3u);
    const BlobRef kept = t.value(1, 1).blob();
    ASSERT_NE(kept.mbIndex, 0xFF);
    auto bytes = fileBytes(db);
    const FieldDescriptor& doc = t.fields()[1];
    auto forge = [&](size_t record, uint32_t offIdx) {
      auto raw = t.rawRecord(record);
      auto at = std::search(bytes.begin(), bytes.end(), raw.begin(), raw.end());
      ASSERT_NE(at, bytes.end());
      uint8_t* p = &*at + doc.offset + doc.storageSize - 10;
      for (int i = 0; i < 4; ++i) p[i] = static_cast<uint8_t>(offIdx >> (8 * i));
    };
    forge(0, kept.mbOffset | 0xFFu);           // a single-blob reference to a sub-allocated block
    forge(2, kept.mbOffset | kept.mbIndex);  // record 1's entry, with record 2's length
    std::ofstream(db, std::ios::binary | std::ios::trunc).write(reinterpret_cast<const char*>(bytes.data()),
                                                                static_cast<std::streamsize>(bytes.size()));
  }
  auto w = TableWriter::open(db);
  const auto ids = w->recordIds();
  for (size_t r : {size_t{0}, size_t{2}}) {
    auto v = w->record(ids[r]);
    v[1] = Value(FieldType::Binary, pattern(30000 + r, 7));
    w->update(ids[r], v);
  }
  TableReader t = TableReader::open(db);
  EXPECT_EQ(t.readBlob(t.value(1, 1).blob()), pattern(100, 1));
  EXPECT_EQ(t.readBlob(t.value(0, 1).blob()), pattern(30000, 7));
  EXPECT_EQ(t.readBlob(t.value(2, 1).blob()), pattern(30002, 7));
}

// A .MB with a few stray bytes after its last block (too few to be a block) takes new
// blobs without the stray bytes turning into a block that breaks the walk of the file.
TEST(WriterTest, BlobFileWithAStrayTailTakesNewBlobs) {
  test::TempDir dir;
  const auto db = blobTable(dir / "S.DB", {{1, 9000}});
  std::ofstream(dir / "S.MB", std::ios::binary | std::ios::app).write("\0\0", 2);
  {
    auto w = TableWriter::open(db);
    std::vector<Value> v = {I(2), Value(FieldType::Binary, pattern(9000, 2))};
    w->append(v);
  }
  EXPECT_NO_THROW(BlobFile::open(dir / "S.MB").blocks());
  auto w = TableWriter::open(db);
  TableReader t = TableReader::open(db);
  ASSERT_EQ(t.recordCount(), 2u);
  for (size_t r = 0; r < 2; ++r) EXPECT_EQ(t.readBlob(t.value(r, 1).blob()), pattern(9000, static_cast<int>(r + 1)));
}

TEST(WriterTest, BlockSizeGrowsToFitTheRecord) {
  test::TempDir dir;
  TableDefinition d;
  for (int i = 0; i < 12; ++i) d.fields.push_back({"Text" + std::to_string(i), FieldType::Alpha, 200});
  d.keyFields = 1;
  TableWriter::create(dir / "WIDE.DB", d);
  auto w = TableWriter::open(dir / "WIDE.DB");
  EXPECT_EQ(w->blockSize(), 4096);
  for (int i = 0; i < 30; ++i) {
    std::vector<Value> v(12, Null(FieldType::Alpha));
    v[0] = A("key " + std::to_string((i * 7) % 30));
    v[11] = A(std::string(200, static_cast<char>('a' + i % 26)));
    w->append(v);
  }
  expectIndexesConsistent(dir / "WIDE.DB");
  EXPECT_EQ(TableReader::open(dir / "WIDE.DB").recordCount(), 30u);
}

TEST(WriterTest, RebuildKeepsLayoutAndRecordsAndResolvesTheDefinitionByName) {
  test::TempDir dir;
  const auto db = dir / "R.DB";
  TableDefinition old;
  old.fields = {{"Id", FieldType::Long}, {"Name", FieldType::Alpha, 10}, {"Extra", FieldType::Short}, {"Pct", FieldType::Number}};
  old.keyFields = 1;
  TableWriter::create(db, old);
  auto w = TableWriter::open(db);
  for (int i = 0; i < 300; ++i) {
    std::vector<Value> v = {I(i), A("n" + std::to_string(i % 13)), Value(FieldType::Short, int32_t(i)), N(i % 50)};
    w->append(v);
  }
  for (auto id : w->recordIds())
    if (w->record(id)[0].integer() % 3 == 0) w->remove(id);
  const size_t live = w->recordCount();
  const auto bigger = std::filesystem::file_size(db);
  // The definition lists Pct before Name: an index and a check must land on the right fields.
  TableDefinition def;
  def.fields = {{"Id", FieldType::Long}, {"Pct", FieldType::Number}, {"Name", FieldType::Alpha, 10}};
  def.keyFields = 1;
  def.indexes = {{"ByName", {"Name"}, true}};
  def.checks = {{"Pct", false, N(0), N(100), N(5), ""}};
  w->rebuild(def);
  TableReader t = TableReader::open(db);
  EXPECT_EQ(t.recordCount(), live);
  EXPECT_EQ(t.fields().size(), 4u);  // the present layout stays
  EXPECT_EQ(t.fields()[2].name, "Extra");
  EXPECT_LT(std::filesystem::file_size(db), bigger);
  expectIndexesConsistent(db);
  TableIndexes ix = readIndexes(db, t.header());
  ASSERT_EQ(ix.secondary.size(), 1u);
  EXPECT_EQ(ix.secondary[0].fieldNames, std::vector<std::string>{"Name"});
  ValidityChecks vc = readValidityChecks(dir / "R.VAL", 1252);
  ASSERT_EQ(vc.checks.size(), 1u);
  EXPECT_EQ(vc.checks[0].fieldName, "Pct");
  // The writer goes on from the rebuilt table: blocks freed before the rebuild are not
  // handed out again.
  for (int i = 1000; i < 1100; ++i) {
    std::vector<Value> v = {I(i), A("later"), Value(FieldType::Short, int32_t(1)), N(1)};
    w->append(v);
  }
  expectIndexesConsistent(db);
  EXPECT_EQ(TableReader::open(db).recordCount(), live + 100);
}

TEST(WriterTest, FailedRebuildLeavesEveryFileAsItWasAndSaysWhy) {
  test::TempDir dir;
  const auto db = dir / "R.DB";
  TableDefinition d = keyedDef();
  TableWriter::create(db, d);
  auto w = TableWriter::open(db);
  for (int i = 0; i < 50; ++i) {
    std::vector<Value> v = {I(i), A("c"), A("n"), Value(FieldType::Money, 1.0), Value(FieldType::Short, int32_t(i)), Null(FieldType::Memo)};
    w->append(v);
  }
  std::map<std::string, std::vector<uint8_t>> before;
  for (const auto& p : tableFiles(db)) before[p.filename().string()] = fileBytes(p);
  struct Case {
    TableDefinition def;
    std::string why;
  };
  std::vector<Case> cases;
  {
    TableDefinition x = d;
    x.indexes.push_back({"Missing", {"NoSuchField"}, true});
    cases.push_back({x, "NoSuchField"});
  }
  {
    TableDefinition x = d;
    x.checks = {{"Qty", false, std::nullopt, std::nullopt, A("text"), ""}};
    cases.push_back({x, "default"});
  }
  {
    TableDefinition x = d;
    x.keyFields = 1;  // only Id: no duplicate either, but Code is then not a key... make a real duplicate below
    x.fields[0].name = "Name";
    cases.push_back({x, "key field"});
  }
  for (const auto& c : cases) {
    try {
      w->rebuild(c.def);
      ADD_FAILURE() << c.why;
    } catch (const ParadoxError& e) {
      EXPECT_NE(std::string(e.what()).find(c.why), std::string::npos) << e.what();
    }
    std::map<std::string, std::vector<uint8_t>> after;
    for (const auto& p : tableFiles(db)) after[p.filename().string()] = fileBytes(p);
    EXPECT_EQ(after, before) << c.why;
  }
}

TEST(WriterTest, RestructureAddsDropsAndChangesFields) {
  test::TempDir dir;
  const auto db = dir / "S.DB";
  TableDefinition d;
  d.fields = {{"Code", FieldType::Alpha, 6}, {"Desc", FieldType::Alpha, 24}, {"Qty", FieldType::Short},
              {"Note", FieldType::Memo, 5}};
  d.keyFields = 1;
  d.indexes = {{"ByDesc", {"Desc"}, true}, {"ByQty", {"Qty", "Code"}, true}};
  d.checks = {{"Qty", false, Value(FieldType::Short, int32_t{0}), std::nullopt, std::nullopt, ""}};
  TableWriter::create(db, d);
  auto w = TableWriter::open(db);
  const std::string longDesc = "exactly twenty-four ch.";
  for (int i = 0; i < 40; ++i) {
    std::vector<Value> v = {A("C" + std::to_string(100 - i)), A(i == 0 ? longDesc : "desc " + std::to_string(i)),
                            Value(FieldType::Short, int32_t(i)), Value(FieldType::Memo, std::string("memo text number ") + std::to_string(i))};
    w->append(v);
  }
  // Add: existing names (any case) are skipped; new ones are null, an Autoincrement numbers the rows.
  w->addFields({{"qty", FieldType::Long}, {"Added", FieldType::Alpha, 3}, {"Seq", FieldType::AutoInc}});
  TableReader t = TableReader::open(db);
  ASSERT_EQ(t.fields().size(), 6u);
  for (size_t r = 0; r < t.recordCount(); ++r) {
    EXPECT_TRUE(t.value(r, 4).isNull());
    EXPECT_EQ(t.value(r, 5).integer(), static_cast<int>(r + 1));
    EXPECT_EQ(t.readMemoText(t.value(r, 3).blob()).rfind("memo text number ", 0), 0u);
  }
  EXPECT_EQ(t.header().autoIncValue, 40u);
  expectIndexesConsistent(db);
  const auto sameAgain = fileBytes(db);
  w->addFields({{"CODE", FieldType::Alpha, 9}});  // nothing to add: untouched
  EXPECT_EQ(fileBytes(db), sameAgain);

  // Change: Alpha 24 to 36 keeps the text; Short to Alpha keeps the number as text.
  w->changeField("Desc", {"", FieldType::Alpha, 36});
  w->changeField("Qty", {"Quantity", std::nullopt, 0});
  t = TableReader::open(db);
  EXPECT_EQ(t.fields()[1].storageSize, 36);
  EXPECT_EQ(t.fields()[2].name, "Quantity");
  bool sawLong = false;
  for (size_t r = 0; r < t.recordCount(); ++r) sawLong = sawLong || t.value(r, 1).text() == longDesc;
  EXPECT_TRUE(sawLong);
  TableIndexes ix = readIndexes(db, t.header());
  ASSERT_EQ(ix.secondary.size(), 2u);
  ValidityChecks vc = readValidityChecks(dir / "S.VAL", 1252);
  ASSERT_EQ(vc.checks.size(), 1u);
  EXPECT_EQ(vc.checks[0].fieldName, "Quantity");
  expectIndexesConsistent(db);

  w->changeField("Quantity", {"", FieldType::Alpha, 5});
  t = TableReader::open(db);
  EXPECT_EQ(t.fields()[2].type, FieldType::Alpha);
  std::set<std::string> texts;
  for (size_t r = 0; r < t.recordCount(); ++r) texts.insert(t.value(r, 2).text());
  EXPECT_TRUE(texts.count("39"));

  // Drop: the index on the field goes, the others stay; the key field cannot go.
  w->dropField("Quantity");
  t = TableReader::open(db);
  EXPECT_EQ(t.fields().size(), 5u);
  ix = readIndexes(db, t.header());
  ASSERT_EQ(ix.secondary.size(), 1u);
  EXPECT_EQ(ix.secondary[0].name, "ByDesc");
  EXPECT_FALSE(std::filesystem::exists(dir / "S.VAL"));
  EXPECT_THROW(w->dropField("Code"), ParadoxError);
  w->dropField("NotThere");
  expectIndexesConsistent(db);
  EXPECT_EQ(t.recordCount(), 40u);
}

// A table whose header names no code page (as the DOS versions wrote them) is written in
// the code page it is read in: what was stored reads as before, and what is added or
// changed reads back as written, through edits, packing and a restructure.
TEST(WriterTest, TableWithoutCodePageIsWrittenAsItIsRead) {
  test::TempDir dir;
  const auto db = dir / "CP.DB";
  TableDefinition d;
  d.fields = {{"Name", FieldType::Alpha, 20}, {"Note", FieldType::Alpha, 20}};
  d.codePage = 437;
  TableWriter::create(db, d);
  {
    auto w = TableWriter::open(db);
    std::vector<Value> v = {A("Caf\u00E9"), A("old")};
    w->append(v);
  }
  // The code page field of the header emptied: a table that names none.
  {
    std::vector<uint8_t> bytes = fileBytes(db);
    bytes[0x6A] = bytes[0x6B] = 0;
    test::writeFile(db, std::string(bytes.begin(), bytes.end()));
  }
  ASSERT_EQ(TableReader::open(db).header().codePage, 0);
  ASSERT_EQ(TableReader::open(db).value(0, 0).text(), "Caf\u00E9");
  auto w = TableWriter::open(db);
  {
    std::vector<Value> v = {A("Caf\u00E9"), A("edited \u00FCber")};
    w->update(w->recordIds().at(0), v);
    std::vector<Value> added = {A("\u00C7a \u00E0 \u00E9t\u00E9"), A("\u00BD \u00B1")};
    w->append(added);
  }
  auto expectRows = [&](const char* when) {
    SCOPED_TRACE(when);
    const auto rows = readBack(db);
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0], (std::vector<std::string>{"Caf\u00E9", "edited \u00FCber"}));
    EXPECT_EQ(rows[1], (std::vector<std::string>{"\u00C7a \u00E0 \u00E9t\u00E9", "\u00BD \u00B1"}));
  };
  expectRows("edited");
  // Stored in code page 437: e acute is 0x82 there (0xE9 in code page 1252).
  const std::vector<uint8_t> stored = fileBytes(db);
  const std::vector<uint8_t> cafe = {'C', 'a', 'f', 0x82};
  EXPECT_NE(std::search(stored.begin(), stored.end(), cafe.begin(), cafe.end()), stored.end());
  w->pack();
  expectRows("packed");
  w->addFields({{"Extra", FieldType::Long}});
  const auto rows = readBack(db);
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_EQ(rows[1][0], "\u00C7a \u00E0 \u00E9t\u00E9");
}

TEST(WriterTest, PackDropsFreeSpaceAndEmptyRemovesEveryRecord) {
  test::TempDir dir;
  const auto db = dir / "P.DB";
  TableDefinition d;
  d.fields = {{"Id", FieldType::Long}, {"Blob", FieldType::Binary, 0}};
  TableWriter::create(db, d);  // unkeyed
  auto w = TableWriter::open(db);
  for (int i = 0; i < 100; ++i) {
    std::vector<Value> v = {I(i), Value(FieldType::Binary, pattern(5000, i))};
    w->append(v);
  }
  auto ids = w->recordIds();
  for (size_t i = 0; i < ids.size(); ++i)
    if (i % 4) w->remove(ids[i]);
  const auto mbBefore = std::filesystem::file_size(dir / "P.MB");
  w->pack();
  EXPECT_LT(std::filesystem::file_size(dir / "P.MB"), mbBefore / 2);
  TableReader t = TableReader::open(db);
  ASSERT_EQ(t.recordCount(), 25u);
  for (size_t r = 0; r < t.recordCount(); ++r) {
    const int i = t.value(r, 0).integer();
    EXPECT_EQ(i % 4, 0);
    EXPECT_EQ(t.readBlob(t.value(r, 1).blob()), pattern(5000, i));
  }
  w->empty();
  EXPECT_EQ(TableReader::open(db).recordCount(), 0u);
  EXPECT_EQ(w->recordCount(), 0u);
  std::vector<Value> v = {I(7), Null(FieldType::Binary)};
  w->append(v);
  EXPECT_EQ(TableReader::open(db).recordCount(), 1u);
}

// Records added in key order fill each block before the next one starts, as packing
// lays them out, whether they come one by one or as one change, after the table's last
// record or between two records; added out of order, a full block splits in halves.
TEST(WriterTest, RecordsAddedInKeyOrderFillEachBlock) {
  struct Case {
    const char* what;
    std::vector<int> first, then;  // keys, the first as one change
    bool oneByOne;
    size_t partlyFull;  // blocks at most that are not full
  };
  std::vector<int> ascending(600), descending(600);
  for (int i = 0; i < 600; ++i) ascending[static_cast<size_t>(i)] = 10 + i;
  std::reverse_copy(ascending.begin(), ascending.end(), descending.begin());
  const Case cases[] = {
      {"one by one after the last", {1}, ascending, true, 1},
      {"as one change after the last", {1}, ascending, false, 1},
      {"one by one between two records", {1, 100000}, ascending, true, 2},
      {"one by one in falling order", {1, 100000}, descending, true, 600},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    test::TempDir dir, packed;
    TableDefinition d;
    d.fields = {{"Id", FieldType::Long}, {"Name", FieldType::Alpha, 100}};
    d.keyFields = 1;
    d.indexes = {{"ByName", {"Name"}, true}};
    const auto db = dir / "F.DB";
    TableWriter::create(db, d);
    {
      auto w = TableWriter::open(db);
      auto rows = [](const std::vector<int>& keys) {
        std::vector<std::vector<Value>> out;
        for (int k : keys) out.push_back({I(k), A("name " + std::to_string(k))});
        return out;
      };
      auto first = rows(c.first);
      w->appendAll(first);
      auto then = rows(c.then);
      if (c.oneByOne) {
        w->setDeferred(true);  // one change in the end: quick, and each record placed on its own
        for (auto& r : then) w->append(r);
        w->setDeferred(false);
      } else {
        w->appendAll(then);
      }
    }
    expectIndexesConsistent(db);
    const auto records = testing::chainRecords(db);
    ASSERT_EQ(records.size(), c.first.size() + c.then.size());
    std::map<int, size_t> perBlock;
    for (const auto& r : records) ++perBlock[r.first];
    const size_t cap = (2048 - 6) / 104;
    size_t notFull = 0;
    for (const auto& [block, count] : perBlock) notFull += count < cap;
    if (c.partlyFull < 600) {
      EXPECT_LE(notFull, c.partlyFull);
      // The file is as large as the packed table's, give or take the partly full blocks.
      for (const char* f : {"F.DB", "F.PX", "F.XG0", "F.YG0"}) std::filesystem::copy_file(dir / f, packed / f);
      TableWriter::open(packed / "F.DB")->pack();
      EXPECT_LE(std::filesystem::file_size(db), std::filesystem::file_size(packed / "F.DB") + (c.partlyFull - 1) * 2048);
    } else {
      EXPECT_GT(notFull, perBlock.size() / 2);
    }
  }
}

TEST(WriterTest, AnotherWritersChangeIsNoticed) {
  test::TempDir dir;
  const auto db = dir / "M.DB";
  TableDefinition d;
  d.fields = {{"Id", FieldType::Long}};
  d.keyFields = 1;
  TableWriter::create(db, d);
  auto a = TableWriter::open(db);
  auto b = TableWriter::open(db);
  std::vector<Value> v = {I(1)};
  a->append(v);
  EXPECT_TRUE(b->changedOnDisk());
  // An append catches up; an update with an identity from before does not.
  std::vector<Value> v2 = {I(2)};
  b->append(v2);
  EXPECT_EQ(b->recordCount(), 2u);
  const auto stale = a->recordIds().front();
  std::vector<Value> v3 = {I(3)};
  EXPECT_THROW(a->update(stale, v3), ParadoxError);
  a->reload();
  EXPECT_THROW(a->update(stale, v3), ParadoxError);  // identities are not reused
  EXPECT_EQ(TableReader::open(db).recordCount(), 2u);
}

TEST(WriterTest, ProcessesAppendingAtOnceLoseNothing) {
  test::TempDir dir;
  const auto db = dir / "MP.DB";
  TableDefinition d;
  d.fields = {{"Id", FieldType::Long}, {"Doc", FieldType::Binary, 0}};
  d.keyFields = 1;
  d.indexes = {{"ByDoc", {"Id"}, true}};
  TableWriter::create(db, d);
  std::vector<pid_t> kids;
  for (int p = 0; p < 3; ++p) {
    pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      try {
        auto w = TableWriter::open(db);
        for (int i = 0; i < 15; ++i) {
          std::vector<Value> v = {I(p * 1000 + i), Value(FieldType::Binary, pattern(3000 + static_cast<size_t>(p), i))};
          w->append(v);
        }
      } catch (...) {
        ::_exit(1);
      }
      ::_exit(0);
    }
    kids.push_back(pid);
  }
  for (pid_t k : kids) {
    int status = 0;
    ::waitpid(k, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  }
  TableReader t = TableReader::open(db);
  ASSERT_EQ(t.recordCount(), 45u);
  for (size_t r = 0; r < t.recordCount(); ++r) {
    const int id = t.value(r, 0).integer();
    EXPECT_EQ(t.readBlob(t.value(r, 1).blob()), pattern(3000 + static_cast<size_t>(id / 1000), id % 1000));
  }
  expectIndexesConsistent(db);
}

}  // namespace
}  // namespace qx::paradox
