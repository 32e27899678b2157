// A change of one row of a large table writes its data and primary index byte for byte as
// the writer always has (the figures are of files written when it read every record at
// opening), and rewrites a few blocks of a secondary index laid out as it lays them out.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <map>
#include <string>

#include "qx/paradox/writer.h"
#include "qx/test/support.h"
#include "writer_support.h"

namespace qx::paradox {
namespace {

namespace fs = std::filesystem;
using testing::fileBytes;

constexpr int kRows = 20000;

// FNV-1a of a file's bytes, without the time a data or index header keeps.
std::string digest(const fs::path& p) {
  auto bytes = fileBytes(p);
  const auto ext = p.extension().string();
  if ((ext == ".DB" || ext.rfind(".X", 0) == 0) && bytes.size() >= 0x64) std::memset(bytes.data() + 0x60, 0, 4);
  uint64_t h = 1469598103934665603ull;
  for (uint8_t b : bytes) h = (h ^ b) * 1099511628211ull;
  char buf[24];
  std::snprintf(buf, sizeof buf, "%016llx", static_cast<unsigned long long>(h));
  return buf;
}

void makeTable(const fs::path& db) {
  TableDefinition d;
  d.fields = {{"Id", FieldType::Long}, {"Name", FieldType::Alpha, 40}, {"Qty", FieldType::Long}, {"Price", FieldType::Money}};
  d.keyFields = 1;
  d.indexes = {{"ByName", {"Name"}, true}};
  TableWriter::create(db, d, true);
  auto w = TableWriter::open(db);
  std::vector<std::vector<Value>> all;
  for (int i = 0; i < kRows; ++i)
    all.push_back({Value(FieldType::Long, int32_t(i)), Value(FieldType::Alpha, "item " + std::to_string(i)),
                   Value(FieldType::Long, int32_t(i % 97)), Value(FieldType::Money, i * 0.25)});
  w->appendAll(all);
}

// Opens a writer of its own (reading blocks as needed), changes the row at a place of the
// stored order and closes.
void changeRow(const fs::path& db, size_t at, int field, const Value& v) {
  auto w = TableWriter::open(db, TableWriter::Reading::AsNeeded);
  const auto ids = w->recordIds();
  auto values = w->record(ids.at(at));
  values[static_cast<size_t>(field)] = v;
  w->update(ids.at(at), values);
}

std::map<std::string, std::string> digests(const fs::path& dir) {
  std::map<std::string, std::string> out;
  for (const char* f : {"T.DB", "T.PX", "T.XG0", "T.YG0"}) out[f] = digest(dir / f);
  return out;
}

// Blocks of 2 KB that differ between two images of a file.
int changedBlocks(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b) {
  int n = 0;
  for (size_t off = 0; off < std::max(a.size(), b.size()); off += 2048) {
    const size_t len = std::min<size_t>(2048, std::max(a.size(), b.size()) - off);
    if (off + len > a.size() || off + len > b.size() || std::memcmp(a.data() + off, b.data() + off, len) != 0) ++n;
  }
  return n;
}

TEST(WriterSized, OneRowChangesOfALargeTableWriteWhatTheyWroteBefore) {
  qx::test::TempDir t;
  const fs::path db = t / "T.DB";
  makeTable(db);
  // The data and primary index files of each step as the writer wrote them when it read
  // every record at opening and built each index anew at its first change.
  using Digests = std::map<std::string, std::string>;
  EXPECT_EQ(digests(t.path()), (Digests{{"T.DB", "addd507e37ffe543"}, {"T.PX", "4c6c0a88ab324727"},
                                        {"T.XG0", "112af1bf126529ee"}, {"T.YG0", "a9c7f9ac5fc87fe4"}}));
  changeRow(db, kRows / 2, 2, Value(FieldType::Long, int32_t(12345)));
  EXPECT_EQ(digests(t.path()), (Digests{{"T.DB", "6005a9530cccf8e3"}, {"T.PX", "4c6c0a88ab324727"},
                                        {"T.XG0", "112af1bf126529ee"}, {"T.YG0", "a9c7f9ac5fc87fe4"}}));

  // A change of an indexed field: the data as before; the index keeps its blocks but the
  // header, the one the entry leaves and the one it joins (full, so it splits: the new
  // block and the link of the block after it).  The small .Y is built anew.
  const auto x = fileBytes(t / "T.XG0");
  changeRow(db, kRows / 3, 1, Value(FieldType::Alpha, std::string("changed")));
  auto now = digests(t.path());
  EXPECT_EQ(now["T.DB"], "1b078644fb14a164");
  EXPECT_EQ(now["T.PX"], "4c6c0a88ab324727");
  EXPECT_LE(changedBlocks(x, fileBytes(t / "T.XG0")), 5);
  testing::expectIndexesConsistent(db);

  // An append, a removal and a change of key in one writer.
  {
    auto w = TableWriter::open(db, TableWriter::Reading::AsNeeded);
    std::vector<Value> v{Value(FieldType::Long, int32_t(kRows + 5)), Value(FieldType::Alpha, std::string("appended")),
                         Value(FieldType::Long, int32_t(1)), Value(FieldType::Money, 2.5)};
    w->append(v);
    const auto ids = w->recordIds();
    w->remove(ids.at(kRows / 4));
    auto values = w->record(ids.at(kRows / 5));
    values[0] = Value(FieldType::Long, int32_t(kRows + 9));
    w->update(ids.at(kRows / 5), values);
  }
  now = digests(t.path());
  EXPECT_EQ(now["T.DB"], "5c5547869525fa2c");
  EXPECT_EQ(now["T.PX"], "9f9f8c610493a979");
  testing::expectIndexesConsistent(db);
}

}  // namespace
}  // namespace qx::paradox
