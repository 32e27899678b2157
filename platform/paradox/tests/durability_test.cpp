// Tables of a scratch folder (the run's work folder) are written without device flushes
// but still through the journal; every other table is flushed as a durable change.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

#include "../src/journal.h"
#include "qx/base/scratch.h"
#include "qx/paradox/table.h"
#include "qx/paradox/writer.h"
#include "qx/test/flushlog.h"
#include "qx/test/support.h"

namespace qx::paradox {
namespace {

namespace fs = std::filesystem;

TableDefinition keyedDef() {
  TableDefinition d;
  d.fields = {{"Id", FieldType::Long}, {"Name", FieldType::Alpha, 20}, {"Note", FieldType::Memo, 11}};
  d.keyFields = 1;
  d.indexes = {{"ByName", {"Name"}, true}};
  return d;
}

std::vector<Value> row(int id, const std::string& name) {
  return {Value(FieldType::Long, int32_t(id)), Value(FieldType::Alpha, name),
          Value(FieldType::Memo, std::string(300, 'n'))};
}

TEST(TableDurability, FlushesFollowWhereTheTableLives) {
  qx::test::TempDir t;
  fs::create_directories(t / "data/work");
  qx::base::ScratchFolder scratch(t / "data/work");
  struct Case {
    fs::path db;
    bool flushed;
  } cases[] = {{t / "data/work/ESTIMATE.DB", false}, {t / "data/PGT.DB", true}};
  for (const auto& c : cases) {
    TableWriter::create(c.db, keyedDef());
    qx::test::FlushLog log;
    auto w = TableWriter::open(c.db);
    for (int i = 0; i < 3; ++i) {
      auto v = row(i, "name" + std::to_string(i));
      w->append(v);
    }
    auto v = row(1, "changed");
    w->update(w->recordIds()[1], v);
    const auto names = log.names();
    if (c.flushed) {
      for (const char* n : {"PGT.DB-journal", "PGT.DB", "PGT.MB", "PGT.PX"}) EXPECT_TRUE(names.count(n)) << n;
    } else {
      EXPECT_TRUE(names.empty()) << *names.begin();
    }
    TableReader r = TableReader::open(c.db);
    ASSERT_EQ(r.recordCount(), 3u) << c.db;
    EXPECT_EQ(r.value(1, 1).text(), "changed");
  }
}

// A change cut short in a scratch folder is still finished from its journal.
void failFirstFile(int step) {
  if (step == 2) throw std::runtime_error("device gone");
}

TEST(TableDurability, ScratchTablesKeepTheJournal) {
  qx::test::TempDir t;
  qx::base::ScratchFolder scratch(t.path());
  const fs::path db = t / "CLAIMS.DB";
  TableWriter::create(db, keyedDef());
  {
    auto w = TableWriter::open(db);
    auto v = row(7, "seven");
    detail::setCommitHook(&failFirstFile);
    EXPECT_THROW(w->append(v), std::runtime_error);
    detail::setCommitHook(nullptr);
  }
  EXPECT_TRUE(fs::exists(t / "CLAIMS.DB-journal"));
  auto w = TableWriter::open(db);
  ASSERT_EQ(w->recordCount(), 1u);
  EXPECT_EQ(w->record(w->recordIds()[0])[1].text(), "seven");
}

// The journal is written piece by piece (large writes straight to the file); what it
// holds reads back as the edits given, whatever the sizes of their writes, streamed ones
// too.
TEST(TableDurability, AJournalReadsBackAsTheEditsItWasGiven) {
  qx::test::TempDir t;
  auto bytes = [](std::size_t n, int seed) {
    std::vector<std::uint8_t> b(n);
    for (std::size_t i = 0; i < n; ++i) b[i] = static_cast<std::uint8_t>((i * 131 + static_cast<std::size_t>(seed)) >> 3);
    return b;
  };
  std::vector<detail::FileEdit> edits(4);
  edits[0].name = "T.DB";
  edits[0].size = 300000;
  for (std::size_t n : {std::size_t(0), std::size_t(1), std::size_t(4095), std::size_t(4096), std::size_t(250000)})
    edits[0].writes.emplace_back(n * 3, bytes(n, static_cast<int>(n)));
  edits[1].name = "T.PX";
  edits[1].writes.emplace_back(0, bytes(70000, 7));
  edits[1].writes.emplace_back(2048, bytes(12, 9));
  edits[2].name = "T.X02";
  edits[2].remove = true;
  // Writes whose bytes are made as the journal is written, handed over in pieces that
  // do not follow the writes' bounds; the same writes held in memory, as they should read.
  auto& streamed = edits[3];
  streamed.name = "T.Y02";
  streamed.writes.emplace_back(100000, bytes(10, 3));
  detail::FileEdit held = streamed;
  const std::vector<uint8_t> all = bytes(5000 + 100 + 70000 + 2048, 5);
  std::size_t from = 0;
  for (auto [off, len] : {std::pair<uint64_t, uint32_t>{0, 5000}, {9000, 100}, {20000, 70000}, {12000, 2048}}) {
    streamed.streamed.emplace_back(off, len);
    held.writes.emplace_back(off, std::vector<std::uint8_t>(all.begin() + static_cast<std::ptrdiff_t>(from),
                                                            all.begin() + static_cast<std::ptrdiff_t>(from + len)));
    from += len;
  }
  streamed.stream = [&](const std::function<void(const std::uint8_t*, std::size_t)>& sink) {
    for (std::size_t at = 0, piece = 333; at < all.size(); at += piece, piece = piece == 333 ? 40000 : 333)
      sink(all.data() + at, std::min(piece, all.size() - at));
  };
  detail::setCommitHook(&failFirstFile);
  EXPECT_THROW(detail::commitEdits(t.path(), "T.DB-journal", edits), std::runtime_error);
  detail::setCommitHook(nullptr);
  const auto back = detail::readJournal(t / "T.DB-journal");
  ASSERT_TRUE(back.has_value());
  ASSERT_EQ(back->size(), edits.size());
  for (std::size_t i = 0; i < edits.size(); ++i) {
    EXPECT_EQ((*back)[i].name, edits[i].name);
    EXPECT_EQ((*back)[i].size, edits[i].size);
    EXPECT_EQ((*back)[i].remove, edits[i].remove);
    EXPECT_EQ((*back)[i].writes, (i == 3 ? held : edits[i]).writes) << edits[i].name;
  }
  // Applied, the streamed writes are copied from the journal to their places.
  {
    qx::test::TempDir u;
    detail::commitEdits(u.path(), "T.DB-journal", edits);
    std::optional<std::vector<std::uint8_t>> want;
    detail::applyEdit(want, held);
    std::ifstream in(u / "T.Y02", std::ios::binary);
    const std::vector<std::uint8_t> got((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_TRUE(got == *want);
    EXPECT_FALSE(fs::exists(u / "T.DB-journal"));
  }
  // A journal cut short by a single byte is not taken for a whole one.
  fs::resize_file(t / "T.DB-journal", fs::file_size(t / "T.DB-journal") - 1);
  EXPECT_FALSE(detail::readJournal(t / "T.DB-journal").has_value());
}

// A journal left by the first version of the writer (its body summed with FNV-1a a byte
// at a time) is still replayed; a body that does not match its sum, or a sum of the
// other version's kind, makes no journal.
TEST(TableDurability, AJournalOfTheFirstVersionIsStillReplayed) {
  auto le = [](std::vector<std::uint8_t>& b, std::uint64_t v, int bytes) {
    for (int i = 0; i < bytes; ++i) b.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
  };
  // One edit of "T.DB": "new bytes" written at offset 4.
  const std::string text = "new bytes";
  auto journal = [&](char version, bool fnvSum, bool damaged) {
    std::vector<std::uint8_t> b = {'Q', 'X', 'P', 'X', 'J', 'N', 'L', static_cast<std::uint8_t>(version)};
    le(b, 1, 4);
    le(b, 4, 2);
    b.insert(b.end(), {'T', '.', 'D', 'B'});
    b.push_back(0);  // neither removed nor resized
    le(b, 0, 8);
    le(b, 1, 4);
    le(b, 4, 8);
    le(b, text.size(), 4);
    b.insert(b.end(), text.begin(), text.end());
    std::uint64_t h = 1469598103934665603ull;
    for (std::uint8_t c : b) h = (h ^ c) * 1099511628211ull;
    le(b, fnvSum ? h : ~h, 8);
    b.insert(b.end(), {'Q', 'X', 'P', 'X', 'J', 'E', 'N', 'D'});
    if (damaged) b[b.size() - 20] ^= 1;  // a byte of the written text
    return b;
  };
  struct Case {
    const char* what;
    char version;
    bool fnvSum, damaged, replayed;
  } cases[] = {
      {"first version", '1', true, false, true},
      {"first version, damaged", '1', true, true, false},
      {"first version, another sum", '1', false, false, false},
      {"second version with a first version's sum", '2', true, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    qx::test::TempDir t;
    const std::string before = "0123456789abcdef";
    std::ofstream(t / "T.DB", std::ios::binary) << before;
    const std::vector<std::uint8_t> j = journal(c.version, c.fnvSum, c.damaged);
    std::ofstream(t / "T.DB-journal", std::ios::binary).write(reinterpret_cast<const char*>(j.data()),
                                                               static_cast<std::streamsize>(j.size()));
    EXPECT_EQ(detail::readJournal(t / "T.DB-journal").has_value(), c.replayed);
    detail::replayJournal(t / "T.DB-journal");
    EXPECT_FALSE(fs::exists(t / "T.DB-journal"));
    std::ifstream in(t / "T.DB", std::ios::binary);
    const std::string after((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_EQ(after, c.replayed ? "0123new bytesdef" : before);
  }
}

}  // namespace
}  // namespace qx::paradox
