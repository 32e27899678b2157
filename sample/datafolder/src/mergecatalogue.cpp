// A small merge-field catalogue for the data folder: a few fields of each kind, enough
// for the sample claim's stored reports and the merge-field dialog.
#include "qx/sample/datafolder.h"

#include <string>
#include <vector>

#include "qx/base/paths.h"
#include "qx/paradox/writer.h"

namespace qx::sample {

namespace fs = std::filesystem;
using qx::paradox::FieldType;
using qx::paradox::TableWriter;
using qx::paradox::Value;

namespace {

// One column's value in a row, addressed by column name. isText tells append which of text and
// number to read; the other member keeps its default.
struct Cell {
  const char* name;
  std::string text;
  int number = 0;
  bool isText = true;
};
Cell text(const char* name, std::string v) { return {name, std::move(v)}; }
Cell number(const char* name, int v) { return {name, {}, v, false}; }

// Turns rows of named cells into full records of the table. Cells may come in any order, and a
// column without a cell keeps a default-constructed Value. The records are collected first and
// handed over in a single appendAll.
void append(const fs::path& dbPath, const std::vector<std::vector<Cell>>& rows) {
  auto writer = TableWriter::open(dbPath);
  const auto& schema = writer->schema();
  std::vector<std::vector<Value>> values;
  for (const auto& row : rows) {
    std::vector<Value> v(schema.fields.size());
    for (const Cell& c : row) {
      // Cell names must be columns of the table: the index goes straight into both the schema's
      // fields and v.
      const int i = schema.fieldIndex(c.name);
      // The column's type, not the cell, decides how a number is stored: InQXN's 1 becomes true in
      // a Logical column and the 32-bit integer 1 in another.
      const FieldType type = schema.fields[static_cast<std::size_t>(i)].type;
      if (c.isText)
        v[static_cast<std::size_t>(i)] = Value(type, c.text);
      else if (type == FieldType::Logical)
        v[static_cast<std::size_t>(i)] = Value(type, c.number != 0);
      else
        v[static_cast<std::size_t>(i)] = Value(type, static_cast<std::int32_t>(c.number));
    }
    values.push_back(std::move(v));
  }
  writer->appendAll(values);
}

}  // namespace

void FillSampleMergeCatalogue(const fs::path& folder) {
  append(qx::base::findCaseInsensitive(folder, "RFGROUPS.DB"),
         {{text("GroupName", "Claim"), number("KMVGroup", 1), number("InQXN", 1)},
          {text("GroupName", "Phone Book"), number("KMVGroup", 2), number("InQXN", 1)},
          {text("GroupName", "Estimate Totals"), number("KMVGroup", 3), number("InQXN", 1)},
          {text("GroupName", "Dates"), number("KMVGroup", 4), number("InQXN", 1)}});

  // group repeats a KMVGroup number from the rows above, so 4 puts a field under "Dates". The kind
  // goes with the strings filled in: 0 leaves table, column and type empty, 1 names a column and
  // its type, 2 names a table as well.
  struct Field {
    int group, uniqueIndex, kind;
    const char *code, *name, *table, *column, *type;
  };
  // Computed fields carry their value code as UniqueIndex; the others numbers past it.
  const Field fields[] = {
      {1, 239, 0, "INSNAME", "Insured Name", "", "", ""},
      {1, 601, 1, "CLAIMNO", "Our File Number", "", "ClaimNumber", "ALPHA"},
      {1, 602, 1, "POLICYNO", "Policy Number", "", "PolicyNumber", "ALPHA"},
      {1, 603, 1, "CARRIERCLM", "Carrier Claim Number", "", "UsersClaimName", "ALPHA"},
      {1, 346, 0, "LOSSCITY", "Loss City, State, Zip", "", "", ""},
      {1, 604, 2, "NOTEBOOK1", "First Notebook", "Books.DB", "Description", "ALPHA"},
      {2, 69, 0, "CARRIER", "Carrier Company", "", "", ""},
      {2, 216, 0, "ADJNAME", "Adjuster Name", "", "", ""},
      {2, 210, 0, "ADJPHONE", "Adjuster Phone", "", "", ""},
      {3, 140, 0, "BLDGRCV", "Building RCV", "", "", ""},
      {3, 169, 0, "BLDGACV", "Building ACV", "", "", ""},
      {3, 142, 0, "CONTRCV", "Contents RCV", "", "", ""},
      {3, 143, 0, "BLDGCLAIM", "Building Claim Amount", "", "", ""},
      {4, 1, 0, "TODAY", "Today's Date", "", "", ""},
      {4, 605, 1, "LOSSDATE", "Date of Loss", "", "Dateofloss", "DATE"},
  };
  std::vector<std::vector<Cell>> rows;
  // Counts on across the groups instead of restarting: the six fields of group 1 get 1 to 6, and
  // group 2 starts at 7. Moving an entry in the list renumbers those between its old and new
  // place.
  int order = 0;
  for (const Field& f : fields)
    rows.push_back({number("KMVGroup", f.group), number("KMVOrder", ++order), number("UniqueIndex", f.uniqueIndex),
                    text("FieldCode", f.code), text("FieldName", f.name), text("Table", f.table),
                    text("DatabaseField", f.column), number("FieldKind", f.kind), text("DatabaseFieldType", f.type),
                    number("Record", 0), number("InQXN", 1)});
  append(qx::base::findCaseInsensitive(folder, "RPTFIELD.DB"), rows);
}

}  // namespace qx::sample
