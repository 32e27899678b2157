// Tables written here, read by the independent reader pxlib: headers, fields and scalar
// values of the .DB, and the primary index.  (pxlib is not given .MB files.)
#include <gtest/gtest.h>
extern "C" {
#include <paradox.h>
}

#include <cstring>

#include "qx/test/support.h"
#include "writer_support.h"

namespace qx::paradox {
namespace {

struct PxDoc {
  pxdoc_t* doc = nullptr;
  static void quiet(pxdoc_t*, int, const char*, void*) {}
  explicit PxDoc(const std::filesystem::path& p) {
    doc = PX_new();
    doc->errorhandler = quiet;
    if (PX_open_file(doc, p.c_str()) < 0) {
      PX_delete(doc);
      doc = nullptr;
    }
  }
  ~PxDoc() {
    if (doc) {
      PX_close(doc);
      PX_delete(doc);
    }
  }
};

TableDefinition scalarDef() {
  TableDefinition d;
  d.fields = {{"Code", FieldType::Alpha, 200}, {"Seq", FieldType::AutoInc}, {"Count", FieldType::Short},
              {"Big", FieldType::Long},       {"Price", FieldType::Money}, {"Ratio", FieldType::Number},
              {"Day", FieldType::Date},       {"At", FieldType::Time},     {"Flag", FieldType::Logical},
              {"Stamp", FieldType::Timestamp}};
  d.keyFields = 1;
  d.indexes = {{"ByBig", {"Big"}, true}};
  return d;
}

TEST(WriterPxlibTest, PxlibReadsHeaderFieldsAndValues) {
  test::TempDir dir;
  const auto db = dir / "SCALAR.DB";
  TableWriter::create(db, scalarDef());
  auto w = TableWriter::open(db);
  const int rows = 150;  // long keys: many data blocks and a two-level primary index
  for (int i = 0; i < rows; ++i) {
    std::vector<Value> v = {Value(FieldType::Alpha, "K" + std::to_string(100000 + (i * 7919) % rows)),
                            Value(FieldType::AutoInc, std::monostate{}),
                            Value(FieldType::Short, int32_t(i % 300 - 150)),
                            Value(FieldType::Long, int32_t(i * 1000 - 7)),
                            Value(FieldType::Money, i * 0.25),
                            i % 5 ? Value(FieldType::Number, -i / 8.0) : Value(FieldType::Number, std::monostate{}),
                            Value(FieldType::Date, Date{daysFromCivil(2000, 1, 1) + i}),
                            Value(FieldType::Time, Time{i * 1000}),
                            Value(FieldType::Logical, i % 2 == 0),
                            Value(FieldType::Timestamp, Timestamp{daysFromCivil(2020, 6, 1), i})};
    w->append(v);
  }
  PxDoc px(db);
  ASSERT_TRUE(px.doc) << "pxlib cannot open the table";
  pxhead_t* h = px.doc->px_head;
  EXPECT_EQ(h->px_numrecords, rows);
  EXPECT_EQ(h->px_numfields, 10);
  EXPECT_EQ(h->px_filetype, pxfFileTypIndexDB);
  EXPECT_EQ(h->px_primarykeyfields, 1);
  EXPECT_EQ(h->px_doscodepage, 1252);
  EXPECT_EQ(h->px_autoinc, rows);
  EXPECT_EQ(h->px_recordsize, TableReader::open(db).header().recordSize);
  const char types[] = {pxfAlpha, pxfAutoInc, pxfShort, pxfLong, pxfCurrency, pxfNumber, pxfDate, pxfTime, pxfLogical, pxfTimestamp};
  for (int f = 0; f < 10; ++f) {
    EXPECT_EQ(h->px_fields[f].px_ftype, types[f]) << f;
    EXPECT_EQ(std::string(h->px_fields[f].px_fname), w->schema().fields[static_cast<size_t>(f)].name);
  }
  EXPECT_EQ(h->px_fields[0].px_flen, 200);

  TableReader t = TableReader::open(db);
  ASSERT_EQ(PX_get_num_records(px.doc), rows);
  for (int r = 0; r < rows; ++r) {
    pxval_t** vals = PX_retrieve_record(px.doc, r);
    ASSERT_TRUE(vals) << "record " << r;
    auto ours = t.record(static_cast<size_t>(r));
    EXPECT_EQ(std::string(vals[0]->value.str.val, strnlen(vals[0]->value.str.val, static_cast<size_t>(vals[0]->value.str.len))), ours[0].text());
    EXPECT_EQ(vals[1]->value.lval, ours[1].integer());
    EXPECT_EQ(vals[2]->value.lval, ours[2].integer());
    EXPECT_EQ(vals[3]->value.lval, ours[3].integer());
    EXPECT_DOUBLE_EQ(vals[4]->value.dval, ours[4].number());
    // pxlib gives a null Number as 0.
    EXPECT_DOUBLE_EQ(vals[5]->value.dval, ours[5].isNull() ? 0.0 : ours[5].number());
    // pxlib counts days from 0000-12-31 (our day 1 is 0001-01-01: one more).
    EXPECT_EQ(vals[6]->value.lval, ours[6].date().days);
    EXPECT_EQ(vals[7]->value.lval, ours[7].time().ms);
    EXPECT_EQ(vals[8]->value.lval != 0, ours[8].logical());
    for (int f = 0; f < 10; ++f) {
      if (vals[f]->type == pxfAlpha && vals[f]->value.str.val) px.doc->free(px.doc, vals[f]->value.str.val);
      px.doc->free(px.doc, vals[f]);
    }
    px.doc->free(px.doc, vals);
  }

  // The primary index, as pxlib reads it.
  PxDoc pindex(dir / "SCALAR.PX");
  ASSERT_TRUE(pindex.doc) << "pxlib cannot open the .PX";
  EXPECT_EQ(pindex.doc->px_head->px_filetype, pxfFileTypPrimIndex);
  EXPECT_GE(pindex.doc->px_head->px_numindexlevels, 2);
  EXPECT_EQ(PX_read_primary_index(pindex.doc), 0);
  testing::expectIndexesConsistent(db);

  // The secondary index data file is a table-like file pxlib reads as well.
  PxDoc x(dir / "SCALAR.XG0");
  ASSERT_TRUE(x.doc);
  EXPECT_EQ(x.doc->px_head->px_filetype, pxfFileTypIncSecIndexG);
  EXPECT_EQ(x.doc->px_head->px_numrecords, rows);
}

TEST(WriterPxlibTest, PxlibReadsAnEmptyTable) {
  test::TempDir dir;
  TableWriter::create(dir / "EMPTY.DB", scalarDef());
  PxDoc px(dir / "EMPTY.DB");
  ASSERT_TRUE(px.doc);
  EXPECT_EQ(px.doc->px_head->px_numrecords, 0);
  EXPECT_EQ(px.doc->px_head->px_numfields, 10);
}

}  // namespace
}  // namespace qx::paradox
