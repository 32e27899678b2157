// Feeds arbitrary bytes to the table, index-header and validity readers, then takes a
// table the way the program does: through the dataset layer (every field by every typed
// accessor, every index, key lookups, a locate, a filter, an edit, an append and a
// delete), through ordered and summing queries, through the claim update's rebuild and
// added fields, and read back again.  Every step must succeed or fail with the table
// layer's own errors.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "qx/base/scratch.h"
#include "qx/paradox/dataset.h"
#include "qx/paradox/dump.h"
#include "qx/paradox/validity.h"
#include "qx/paradox/writer.h"
#include "qx/test/fuzzfiles.h"

using namespace qx::paradox;
namespace fs = std::filesystem;

namespace {

// Rows and fields walked through the dataset per input (each access checks the file for
// changes); the in-memory read above takes every record.  The first rows are read
// through every accessor, the rest as text.
constexpr int kMaxRows = 50;
constexpr int kEveryAccessorRows = 8;
constexpr int kMaxFields = 64;

void readInMemory(const std::vector<uint8_t>& bytes) {
  TableReader t = TableReader::fromBytes("fuzz.db", bytes);
  std::ostringstream out;
  for (size_t r = 0; r < t.recordCount(); ++r)
    for (size_t f = 0; f < t.fields().size(); ++f) {
      Value v = t.value(r, f);
      try {
        out << dumpValue(t, t.fields()[f], v);  // blobs: no .MB here, so a field-level error
      } catch (const ParadoxError&) {
      }
    }
}

// The typed accessors of one field; a value that does not convert raises DatabaseError.
template <typename F>
void tryRead(F&& f) {
  try {
    f();
  } catch (const DatabaseError&) {
  }
}

void readField(Field f, std::ostringstream& out, bool everyAccessor = true) {
  out << f.fieldName() << f.isNull();
  tryRead([&] { out << f.asString(); });
  if (!everyAccessor) return;
  tryRead([&] { out << f.asInteger(); });
  tryRead([&] { out << f.asFloat(); });
  tryRead([&] { out << f.asBoolean(); });
  tryRead([&] { out << f.asDateTime(); });
  tryRead([&] { out << f.asBytes().size(); });
}

// A filter on the first field compared with the text of the first row's value.
std::string filterFor(Table& t) {
  Field f = t.field(0);
  std::string text;
  tryRead([&] { text = f.asString(); });
  std::string quoted;
  for (char c : text.substr(0, 40))
    if (c != '\'') quoted += c;
  return "[" + f.fieldName() + "] >= '" + quoted + "'";
}

void walkDataset(const fs::path& dir) {
  Table t;
  t.setDatabaseName(dir.string());
  t.setTableName("T");
  t.open();
  std::ostringstream out;
  const int fields = std::min(t.fieldCount(), kMaxFields);
  int rows = 0;
  for (t.first(); !t.eof() && rows < kMaxRows; t.next(), ++rows)
    for (int i = 0; i < fields; ++i) readField(t.field(i), out, rows < kEveryAccessorRows);
  if (t.isEmpty() || fields == 0) return;

  // Every index: the order it gives, a key lookup and a range on the first row's key.
  for (const IndexDef& index : t.indexDefs()) {
    tryRead([&] {
      t.setIndexName(index.name);
      t.first();
      std::vector<Scalar> key;
      for (const std::string& name : t.indexFields()) key.push_back(scalarOf(t.fieldByName(name).value()));
      t.findKey(key);
      t.findNearest(key);
      t.setRange(key, key);
      int inRange = 0;
      for (t.first(); !t.eof() && inRange < kMaxRows; t.next(), ++inRange) readField(t.field(0), out, false);
      t.cancelRange();
    });
  }
  tryRead([&] { t.setIndexName(""); });

  tryRead([&] {
    t.first();
    t.locate(t.field(0).fieldName(), {scalarOf(t.field(0).value())}, {true, true});
  });
  tryRead([&] {
    t.setFilter(filterFor(t));
    t.setFiltered(true);
    out << t.recordCount();
    t.setFiltered(false);
  });

  // An edit written back unchanged, a copy of the first row appended, and that copy deleted.
  tryRead([&] {
    t.first();
    t.edit();
    t.post();
  });
  if (t.state() != DataSetState::Browse) t.cancel();
  tryRead([&] {
    t.first();
    std::vector<Value> first;
    for (int i = 0; i < fields; ++i) first.push_back(t.field(i).value());
    t.append();
    for (int i = 0; i < fields; ++i)
      if (t.field(i).dataType() != FieldType::AutoInc) t.field(i).setValue(first[static_cast<size_t>(i)]);
    t.post();
    t.remove();
  });
  if (t.state() != DataSetState::Browse) t.cancel();
}

// The local SQL the program runs over claim tables: the rows ordered by the first fields
// that have an order, and the sum of the first number field.
void runQueries(const fs::path& dir) {
  TableSchema schema;
  {
    Table t;
    t.setDatabaseName(dir.string());
    t.setTableName("T");
    t.open();
    schema = t.schema();
  }
  std::string order, sum;
  for (const FieldDescriptor& f : schema.fields) {
    if (f.name.find('"') != std::string::npos) continue;
    const std::string quoted = "\"" + f.name + "\"";
    if (!isBlobType(f.type) && std::count(order.begin(), order.end(), ',') < 2)
      order += (order.empty() ? "" : ", ") + quoted + (order.empty() ? "" : " DESC");
    if (sum.empty() && (f.type == FieldType::Number || f.type == FieldType::Money || f.type == FieldType::Long ||
                        f.type == FieldType::Short || f.type == FieldType::Bcd))
      sum = quoted;
  }
  std::ostringstream out;
  if (!order.empty()) {
    Query q;
    q.setDatabaseName(dir.string());
    q.setSql("SELECT * FROM T ORDER BY " + order);
    q.open();
    int rows = 0;
    for (q.first(); !q.eof() && rows < kMaxRows; q.next(), ++rows)
      for (int i = 0; i < std::min(q.fieldCount(), kMaxFields); ++i) tryRead([&] { out << q.field(i).asString(); });
  }
  if (!sum.empty()) {
    Query q;
    q.setDatabaseName(dir.string());
    q.setSql("SELECT SUM(" + sum + ") AS s FROM T WHERE " + sum + " > 0");
    q.open();
    tryRead([&] { out << q.field(0).asFloat(); });
  }
}

// The claim update rewrites old tables to the current layout and adds fields; returns
// the records the table then has.
size_t rebuildAndExtend(const fs::path& db) {
  auto w = TableWriter::open(db);
  w->rebuild(w->definition());
  w->addFields({{"FuzzAdded", FieldType::Long, 0}, {"FuzzNote", FieldType::Alpha, 20}});
  return w->recordCount();
}

// A table the writer has written must read back whole: anything else is lost data.
void readBack(const fs::path& db, size_t records) {
  TableReader t = [&] {
    try {
      return TableReader::open(db);
    } catch (const ParadoxError& e) {
      std::fprintf(stderr, "the rewritten table does not read back: %s\n", e.what());
      std::abort();
    }
  }();
  if (t.recordCount() != records) {
    std::fprintf(stderr, "the rewritten table reads back %zu records of %zu\n", t.recordCount(), records);
    std::abort();
  }
  std::ostringstream out;
  for (size_t r = 0; r < t.recordCount(); ++r)
    for (size_t f = 0; f < t.fields().size(); ++f) {
      try {
        out << dumpValue(t, t.fields()[f], t.value(r, f));
      } catch (const ParadoxError&) {
      }
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static qx::test::FuzzFolder folder("qxfuzzdb");
  // Like the claim tables of the work folder: nothing here needs to survive a crash.
  static qx::base::ScratchFolder scratch(folder.path());
  std::vector<uint8_t> bytes(data, data + size);
  try {
    readInMemory(bytes);
  } catch (const ParadoxError&) {
  }
  try {
    parseFileHeader("fuzz.px", bytes);
  } catch (const ParadoxError&) {
  }
  try {
    parseValidityChecks("fuzz.val", bytes, 1252);
  } catch (const ParadoxError&) {
  }

  const fs::path dir = folder.path() / "table", db = dir / "T.DB";
  std::error_code ec;
  fs::remove_all(dir, ec);
  fs::create_directories(dir);
  qx::test::writeBytes(db, bytes);
  try {
    walkDataset(dir);
  } catch (const DatabaseError&) {
  } catch (const ParadoxError&) {
  }
  try {
    runQueries(dir);
  } catch (const DatabaseError&) {
  } catch (const ParadoxError&) {
  }
  size_t records = 0;
  try {
    records = rebuildAndExtend(db);
  } catch (const ParadoxError&) {
    return 0;
  }
  readBack(db, records);
  return 0;
}
