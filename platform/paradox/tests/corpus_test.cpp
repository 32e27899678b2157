// Every Paradox file of the shared corpus either reads with the right values or is refused clearly.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <sstream>

#include "qx/paradox/dump.h"
#include "qx/paradox/index.h"
#include "qx/paradox/validity.h"
#include "qx/paradox/writer.h"
#include "qx/test/support.h"

namespace fs = std::filesystem;
using namespace qx::paradox;

// GTEST_SKIP returns from the function it stands in, so this has to be a macro, used directly in a
// test body. Put it before anything touches the corpus: a directory iterator on a missing folder
// throws instead of skipping.
#define SKIP_WITHOUT_CORPUS() \
  if (!fs::exists(corpus())) GTEST_SKIP() << "no corpus at " << corpus()

namespace {

fs::path corpus() { return qx::test::corporaDir() / "paradox"; }
// Takes a path below the driver's resource folder, whereas the refusal table and the table cases
// hold paths from the corpus root.
fs::path driver(const std::string& rel) { return corpus() / "paradoxdriver/src/test/resources" / rel; }

// The result keeps its dot, so ORDERS.DB gives ".db". The cast to unsigned char is needed because
// tolower is undefined for negative char values.
std::string lowerExt(const fs::path& p) {
  std::string e = p.extension().string();
  for (auto& c : e) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return e;
}

std::string dump(const fs::path& p) {
  std::ostringstream out;
  dumpTable(p, out);
  return out.str();
}

// An empty line in the middle is kept, but a final newline adds no extra element. So a one-column
// table whose first value is null still gives one entry per record, the first of them "".
std::vector<std::string> lines(const std::string& text) {
  std::vector<std::string> out;
  std::istringstream in(text);
  for (std::string l; std::getline(in, l);) out.push_back(l);
  return out;
}

// generic_string uses forward slashes on every platform, which the keys of kRefusedTables need to
// match.
std::string rel(const fs::path& p) { return fs::relative(p, corpus()).generic_string(); }


}  // namespace

// Files that must be refused, with the text their error must carry.
const std::map<std::string, std::string> kRefusedTables = {
    {"paradoxdriver/src/test/resources/encrypt/encrypted.db", "encrypted.db: table is password protected"},
    {"paradoxdriver/src/test/resources/encrypt/encrypted35.db", "encrypted35.db: table is password protected"},
    {"paradoxdriver/src/test/resources/encrypt/encryptedmemo.db", "encryptedmemo.db: table is password protected"},
};

// Sorts the files by extension and gives each kind its own check. An exception that no handler
// takes fails the whole test, so a plain call is already a check here.
TEST(ParadoxCorpus, EveryFileReadsOrIsRefusedClearly) {
  SKIP_WITHOUT_CORPUS();
  int tables = 0, indexes = 0, checks = 0, blobs = 0;
  for (const auto& entry : fs::recursive_directory_iterator(corpus())) {
    if (!entry.is_regular_file()) continue;
    const fs::path& p = entry.path();
    const std::string ext = lowerExt(p);
    SCOPED_TRACE(rel(p));
    if (ext == ".db") {
      // Counted before the refusal lookup, so the total checked at the end includes the refused
      // tables.
      ++tables;
      auto refused = kRefusedTables.find(rel(p));
      if (refused != kRefusedTables.end()) {
        // A try block instead of EXPECT_THROW, because the message is checked as well as the type.
        // Any other exception type escapes and fails the test.
        try {
          TableReader::open(p);
          ADD_FAILURE() << "opened a table that must be refused";
        } catch (const PasswordProtectedError& e) {
          // Searches for the text instead of comparing the whole message, so the error may carry
          // more around it, such as a folder path.
          EXPECT_NE(std::string(e.what()).find(refused->second), std::string::npos) << e.what();
        }
        continue;
      }
      TableReader t = TableReader::open(p);
      EXPECT_EQ(t.recordCount(), t.header().recordCount);
      // Every non-blob value decodes; blobs read unless their .MB is missing.
      for (size_t r = 0; r < t.recordCount(); ++r)
        for (size_t f = 0; f < t.fields().size(); ++f) {
          // Decoding comes before the null and blob filter, so a value of any type that fails to
          // decode is noticed.
          Value v = t.value(r, f);
          if (v.isNull() || !isBlobType(t.fields()[f].type)) continue;
          try {
            t.readBlob(v.blob());
          } catch (const ParadoxError& e) {
            // Only MEMBRE.DB may fail to read a blob. For another table this expectation fails and
            // the walk goes on to the next field.
            EXPECT_EQ(p.filename(), "MEMBRE.DB") << e.what();
            EXPECT_NE(std::string(e.what()).find("MEMBRE.MB: blob file is missing"), std::string::npos) << e.what();
          }
        }
    } else if (ext == ".px" || (ext.size() == 4 && (ext[1] == 'x' || ext[1] == 'y'))) {
      // Besides .px, any three-character extension starting with x or y lands here: ".x06" has
      // size 4 with its dot, and ext[1] is 'x'.
      ++indexes;
      FileHeader h = readFileHeader(p);
      EXPECT_FALSE(h.isTable());
    } else if (ext == ".val") {
      ++checks;
      // The one code page serves all these files because only the parsing is tested here; decoded
      // contents are compared in the ValidityChecks test.
      EXPECT_NO_THROW(readValidityChecks(p, 1252));
    } else if (ext == ".mb") {
      ++blobs;
      if (p.filename() == "encryptedmemo.mb") {
        EXPECT_THROW(BlobFile::open(p).blocks(), ParadoxError);  // its blocks are enciphered
        continue;
      }
      BlobFile mb = BlobFile::open(p);
      auto blocks = mb.blocks();
      // Asserted because front() on an empty vector is undefined. A failure here ends the whole
      // test, so the totals below go unchecked.
      ASSERT_FALSE(blocks.empty());
      EXPECT_EQ(blocks.front().kind, BlobBlockKind::Header);
    }
  }
  // Exact totals catch a walk that silently passes files over. Adding or removing a corpus file of
  // these kinds means changing them; for indexes only a lower bound is kept.
  EXPECT_EQ(tables, 61);
  EXPECT_GT(indexes, 40);
  EXPECT_EQ(checks, 19);
  EXPECT_EQ(blobs, 11);
}

// One row per table. With a single record the first and last texts are the same, and with no
// records they are not compared at all.
struct TableCase {
  const char* file;
  const char* version;
  int blockSize;
  size_t records;
  const char* firstRecord;  // as pxdump prints it
  const char* lastRecord;
};

class CorpusTables : public ::testing::TestWithParam<TableCase> {};

// Checks the table twice: header and record count through a reader, then the printed text through
// dump(), which is given only the path.
TEST_P(CorpusTables, ReadsTheKnownValues) {
  SKIP_WITHOUT_CORPUS();
  const TableCase& c = GetParam();
  TableReader t = TableReader::open(corpus() / c.file);
  EXPECT_EQ(t.header().versionText(), c.version);
  EXPECT_EQ(t.header().blockSize, c.blockSize);
  ASSERT_EQ(t.recordCount(), c.records);
  auto all = lines(dump(corpus() / c.file));
  std::vector<std::string> recs;
  // rfind with position 0 is a prefix test. It drops the field description lines, so what remains
  // must be one line per record, as the next assertion demands.
  for (auto& l : all)
    if (l.rfind("#field\t", 0) != 0) recs.push_back(l);
  ASSERT_EQ(recs.size(), c.records);
  // Reached with an empty list only when the row expects 0 records, as joins/fk1.db does; front()
  // and back() would be undefined then.
  if (recs.empty()) return;
  EXPECT_EQ(recs.front(), c.firstRecord);
  EXPECT_EQ(recs.back(), c.lastRecord);
}

// These prefixes join the file name by literal concatenation and are undefined after the list,
// since such short macro names would clash easily. The DECIMAL.DB row spells out its path because
// it lies in another folder.
#define D "paradoxdriver/src/test/resources/"
#define R "paradoxReader/src/test/resources/examples/"
// The texts are compared exactly, tabs included: a null last column leaves a trailing tab, as in
// "3\t", and the long digits in the bcd.db row are part of the expected output.
INSTANTIATE_TEST_SUITE_P(
    Corpus, CorpusTables,
    ::testing::Values(
        TableCase{D "areas/AREACODE.DB", "3.0", 1024, 239, "011\t20\tEgypt               \t\t\t", "10\t777\t(Sprint access)\t\t\t"},
        TableCase{D "areas/ZIPCODES.DB", "4.0", 2048, 43185, "00401\tNY\tPleasantville", "99950\tAK\tKetchikan"},
        TableCase{R "PCLDATA/GREYS.DB", "3.0", 1024, 8, "10% gray\t10", "90% gray\t90"},
        TableCase{D "geog/tblsttes.DB", "7.0", 16384, 58,
                  "AK\t\tAlaska\tJuneau\t1784\t1959-01-03\t49\t\t3810\t570374\t86050\t656424\t1",
                  "WY\tMountain\tWyoming\tCheyenne\t1834\t1890-07-10\t44\t360\t280\t97105\t714\t97818\t10"},
        TableCase{D "db/ORDERS.DB", "7.0", 2048, 224, "1001\t1221\t1988-04-03\t1988-04-05\tUPS\t7320\t7320\t0\tFOB\tCredit\tApr",
                  "1669\t1221\t1992-05-05\t1992-05-07\tUPS\t325\t18\t307\tFOB\tCredit\tMay"},
        TableCase{D "db/GENERAL.DB", "5.0", 2048, 3, "1\tMari\t100", "333333333\tElizabet\t75"},
        TableCase{"paradoxdriver@bb6501a/src/test/resources/db/DECIMAL.DB", "7.0", 2048, 2, "1\t2016-01-01\t-15.5\t-5.75",
                  "2\t2016-02-01\t15.5\t5.75"},
        TableCase{D "fields/bcd.db", "5.0", 2048, 3, "1.23\t1\t0.12299999999999999800000000000000",
                  "0.00\t\t0.99990000000000001180000000000000"},
        TableCase{D "fields/timestamp.db", "5.0", 2048, 2, "", "2020-02-01 01:00:01.000"},
        TableCase{D "fields/date7.db", "5.0", 2048, 5, "2018-01-01\t10:00:00.000", "2018-01-01\t"},
        TableCase{D "fields/date35.db", "3.5", 2048, 3, "2018-01-01", "2018-01-02"},
        TableCase{D "fields/time.db", "5.0", 2048, 3, "01:00:01.000", "03:00:03.000"},
        TableCase{D "fields/logical.db", "5.0", 2048, 4, "true", "true"},
        TableCase{D "fields/long.db", "5.0", 2048, 3, "1\t1", "3\t"},
        TableCase{D "fields/graphic.db", "5.0", 2048, 3, "1\tblob:20086:a85773eb24040530\tGIF",
                  "3\tblob:2074686:6296874e373d2f66\t"},
        TableCase{D "fields/ole.db", "5.0", 2048, 1, "1\tblob:365928:fbf89d6cbeb383c3", "1\tblob:365928:fbf89d6cbeb383c3"},
        TableCase{D "fields/fmemo.db", "5.0", 2048, 2, "1\tblob:169:2ca3b4a9befce60d", "2\tblob:726:a29ffe8f0d2117de"},
        TableCase{D "fields/bytes.db", "5.0", 2048, 1, "blob:255:9db1b290ab4eb486", "blob:255:9db1b290ab4eb486"},
        TableCase{D "joins/fk1.db", "5.0", 2048, 0, "", ""}));
#undef D
#undef R

TEST(ParadoxCorpus, MemosFromRecordAndBlobFile) {
  SKIP_WITHOUT_CORPUS();
  TableReader t = TableReader::open(driver("db/CUSTOMER.DB"));
  const int comments = t.schema().fieldIndex("comments");
  // Zero-based, and asserted so that no other result reaches the casts and the fixed index 8
  // below.
  ASSERT_EQ(comments, 8);
  EXPECT_EQ(t.fields()[8].declaredSize, 100);
  // Reads the memo afresh on each call, so every line below goes through the whole path from
  // record value to text.
  auto memo = [&](size_t r) { return t.readMemoText(t.value(r, static_cast<size_t>(comments)).blob()); };
  // These 32 characters fit in the declared size of 100, so the text lies in the record itself;
  // the truncation test reads it with no blob file present.
  EXPECT_EQ(memo(0), "Small comment (less 100 symbols)");
  EXPECT_EQ(memo(1).size(), 518u);
  EXPECT_EQ(memo(1).rfind("\tThe length of the", 0), 0u);
  EXPECT_TRUE(memo(1).ends_with("later in this document."));
  EXPECT_EQ(memo(2).size(), 318u);
  EXPECT_EQ(memo(2).rfind("mvn", 0), 0u);
  EXPECT_EQ(memo(3).size(), 56864u);  // a single-blob block
  EXPECT_EQ(memo(4).size(), 426u);
  // A null memo is recognised on the value, without asking it for a blob.
  EXPECT_TRUE(t.value(5, static_cast<size_t>(comments)).isNull());
  EXPECT_EQ(t.header().autoIncValue, 44u);
}

TEST(ParadoxCorpus, CodePageOverrideReadsCyrillicMemo) {
  SKIP_WITHOUT_CORPUS();
  // The header names code page 936 though the text was written in 1251. The source project's
  // own test puts this text on Id 2, but the record bytes hold it in the record of Id 1 (the
  // blob's length in the record matches its sub-allocation entry), so that is what we check.
  TableReader t = TableReader::open(driver("db/note1251.db"), OpenOptions{1251});
  // The override changes how text is decoded, not what the header reports.
  EXPECT_EQ(t.header().codePage, 936);
  const std::string expected =
      "При разработке электронных сервисов необходимо придерживаться следующих спецификаций:\r\n"
      "\tспецификация универсального описания, поиска и интеграции электронных сервисов Universal Description "
      "Discovery and Integration (UDDI) версии 2.0 - стандарт Организации по развитию стандартов "
      "структурированной информации Organization for the Advancement of Structured Information Standards "
      "(OASIS) - спецификация носит обязательный характер;\r\n";
  // The record is found by its Id, not its position. Without this flag the test would pass if no
  // record had Id 1.
  bool found = false;
  for (size_t r = 0; r < t.recordCount(); ++r)
    if (t.value(r, 0).integer() == 1) {
      EXPECT_EQ(t.readMemoText(t.value(r, 1).blob()), expected);
      found = true;
    }
  EXPECT_TRUE(found);
}

// Where the writer says a blob's bytes lie in its blob file, the reader's bytes of it
// are, for every blob of the corpus in a single-blob block (a print reads large
// pictures back from there).
TEST(ParadoxCorpus, BlobPlacesHoldTheBlobsBytes) {
  SKIP_WITHOUT_CORPUS();
  int placed = 0;
  for (const auto& entry : fs::recursive_directory_iterator(corpus())) {
    const fs::path& p = entry.path();
    // Refused tables are left out before any copying, using the same relative path as key.
    if (!entry.is_regular_file() || lowerExt(p) != ".db" || kRefusedTables.count(rel(p))) continue;
    SCOPED_TRACE(rel(p));
    // A copy: the writer may leave its lock and journal beside the table.
    qx::test::TempDir dir;
    // Copies all files sharing the table's stem, such as its .MB and .PX, so the writer finds its
    // companions. The comparison is case-sensitive.
    for (const auto& sibling : fs::directory_iterator(p.parent_path()))
      if (sibling.is_regular_file() && sibling.path().stem() == p.stem()) fs::copy_file(sibling.path(), dir / sibling.path().filename());
    // Declared after dir, so it is destroyed first and the writer is gone before its folder is.
    std::unique_ptr<TableWriter> w;
    try {
      w = TableWriter::open(dir / p.filename());
    } catch (const ParadoxError&) {
      continue;  // what the writer refuses, the test above names
    }
    for (WriterRecordId id : w->recordIds())
      for (const Value& v : w->record(id)) {
        // get_if gives null for every value that does not hold a blob reference, null values
        // included.
        const auto* ref = std::get_if<BlobRef>(&v.data());
        if (!ref) continue;
        const auto place = w->blobPlace(*ref);
        if (!place) continue;
        std::vector<uint8_t> bytes;
        try {
          bytes = w->readBlob(*ref);
        } catch (const ParadoxError&) {
          // An unreadable blob leaves nothing to compare; failed reads are the subject of other
          // tests.
          continue;
        }
        const std::string file = qx::test::readFile(place->file);
        // Keeps memcmp within the file contents: a wrong offset stops the test here instead of
        // reading past the buffer.
        ASSERT_LE(place->offset + bytes.size(), file.size());
        EXPECT_EQ(std::memcmp(file.data() + place->offset, bytes.data(), bytes.size()), 0);
        ++placed;
      }
  }
  // Many paths above skip ahead, so without this the test could pass having compared nothing.
  EXPECT_GT(placed, 0);
}

TEST(ParadoxCorpus, TruncatedBlobFileFailsOnTheFieldOnly) {
  SKIP_WITHOUT_CORPUS();
  qx::test::TempDir dir;
  fs::copy_file(driver("db/CUSTOMER.DB"), dir / "CUSTOMER.DB");
  std::string mb = qx::test::readFile(driver("db/CUSTOMER.MB"));
  // The memo of record 3 is 56864 bytes long, more than the 20000 kept here, so it cannot be whole
  // wherever it starts.
  qx::test::writeFile(dir / "CUSTOMER.MB", mb.substr(0, 20000));
  // Opening must succeed despite the cut file; the error is due only when the affected memo is
  // read.
  TableReader t = TableReader::open(dir / "CUSTOMER.DB");
  EXPECT_EQ(t.readMemoText(t.value(0, 8).blob()), "Small comment (less 100 symbols)");  // kept in the record
  // Another field of the very record whose memo is lost still reads.
  EXPECT_EQ(t.value(3, 1).text(), "Icannia");
  try {
    t.readMemoText(t.value(3, 8).blob());
    ADD_FAILURE() << "read a blob past the end of a truncated file";
  } catch (const ParadoxError& e) {
    EXPECT_NE(std::string(e.what()).find("CUSTOMER.MB"), std::string::npos) << e.what();
  }
  fs::remove(dir / "CUSTOMER.MB");
  // A new reader, so nothing the first one may have loaded can stand in for the removed file.
  TableReader t2 = TableReader::open(dir / "CUSTOMER.DB");
  // This memo has 518 characters, too many for the record, so it needs the blob file, while record
  // 0 does not.
  EXPECT_THROW(t2.readMemoText(t2.value(1, 8).blob()), ParadoxError);
  EXPECT_EQ(t2.readMemoText(t2.value(0, 8).blob()), "Small comment (less 100 symbols)");
}

TEST(ParadoxCorpus, ValidityChecks) {
  SKIP_WITHOUT_CORPUS();
  auto logical = readValidityChecks(driver("fields/logical.val"), 1252);
  ASSERT_EQ(logical.checks.size(), 1u);
  EXPECT_EQ(logical.checks[0].fieldName, "BOOL");
  // The default may be absent, so its presence is asserted before it is dereferenced.
  ASSERT_TRUE(logical.checks[0].defaultValue);
  EXPECT_TRUE(logical.checks[0].defaultValue->logical());

  auto zip = readValidityChecks(driver("areas/ZIPCODES.VAL"), 437);
  // find() takes field numbers from 1, while the fields vector counts from 0. It returns null for
  // a field without a check, hence the assertion before the first use.
  ASSERT_NE(zip.find(1), nullptr);
  EXPECT_EQ(zip.find(1)->picture, "#####");
  EXPECT_EQ(zip.find(2)->picture, "&&");
  EXPECT_EQ(zip.find(3), nullptr);

  auto area = readValidityChecks(driver("db/AREACODE.VAL"), 437);
  ASSERT_EQ(area.fields.size(), 4u);
  EXPECT_EQ(area.fields[0].name, "Area Code");
  EXPECT_EQ(area.find(1)->picture, "###");
  // The file lists four fields, yet this one has no check: being listed in fields does not mean
  // find() returns something.
  EXPECT_EQ(area.find(2), nullptr);
  EXPECT_EQ(area.find(4)->picture, "&&");

  auto multiple = readValidityChecks(driver("joins/multiple.val"), 850);
  ASSERT_EQ(multiple.fields.size(), 4u);
  // The picture is expected back as its raw text, with repeat counts and brackets unexpanded.
  EXPECT_EQ(multiple.find(3)->picture, "[(*3{#}) ]*3{#}-*4{#}");

  auto origin = readValidityChecks(driver("joins/origin.val"), 850);
  ASSERT_NE(origin.find(2), nullptr);
  EXPECT_EQ(origin.find(2)->fieldName, "FK");
  EXPECT_EQ(origin.find(2)->lookupTable, "destination.db");
}

TEST(ParadoxCorpus, IndexHeaders) {
  SKIP_WITHOUT_CORPUS();
  {
    TableReader t = TableReader::open(driver("db/CUSTOMER.DB"));
    // readIndexes gets only the table's path and header and locates the index files itself, so the
    // table is opened first for its header.
    TableIndexes ix = readIndexes(driver("db/CUSTOMER.DB"), t.header());
    ASSERT_TRUE(ix.primary);
    EXPECT_EQ(ix.primary->header.fieldCount, 1);
    EXPECT_EQ(ix.primary->header.fields[0].type, FieldType::AutoInc);
    // Exactly one, asserted before element 0 is used; the blocks below do the same.
    ASSERT_EQ(ix.secondary.size(), 1u);
    EXPECT_EQ(ix.secondary[0].name, "City");
    EXPECT_FALSE(ix.secondary[0].composite);
    EXPECT_TRUE(ix.secondary[0].maintained);
    EXPECT_EQ(ix.secondary[0].fieldNumbers, std::vector<int>{6});
    EXPECT_TRUE(ix.secondary[0].tree);
  }
  {
    TableReader t = TableReader::open(driver("joins/fk4.db"));
    TableIndexes ix = readIndexes(driver("joins/fk4.db"), t.header());
    ASSERT_EQ(ix.secondary.size(), 1u);
    EXPECT_EQ(ix.secondary[0].name, "reference");
    EXPECT_TRUE(ix.secondary[0].composite);
    // Order counts in this comparison: FK1 leads the key. The extra parentheses stop the macro
    // from splitting its arguments at the comma inside the braces.
    EXPECT_EQ(ix.secondary[0].fieldNames, (std::vector<std::string>{"FK1", "FK"}));
  }
  {
    TableReader t = TableReader::open(driver("db/AREACODES.DB"));
    TableIndexes ix = readIndexes(driver("db/AREACODES.DB"), t.header());
    ASSERT_EQ(ix.secondary.size(), 1u);
    EXPECT_EQ(ix.secondary[0].name, "ste");
    EXPECT_EQ(ix.secondary[0].fieldNames, std::vector<std::string>{"State"});
    EXPECT_EQ(ix.secondary[0].data.header.blockSize, 16384);
  }
  {
    TableReader t = TableReader::open(driver("joins/case.db"));
    TableIndexes ix = readIndexes(driver("joins/case.db"), t.header());
    // A table without a primary index can still have a secondary one, and here it is not
    // maintained, unlike the City index above.
    EXPECT_FALSE(ix.primary);
    ASSERT_EQ(ix.secondary.size(), 1u);
    EXPECT_FALSE(ix.secondary[0].maintained);
    EXPECT_EQ(ix.secondary[0].name, "C");
  }
}
