#pragma once
// Claim folders in older layouts for the update pass tests: real table files written
// through the table writer from the built-in definitions, with fields dropped, added
// or resized the way older versions of the claims program had them.
#include <algorithm>
#include <filesystem>
#include <map>
#include <string>
#include <variant>
#include <vector>

#include "qx/base/format.h"
#include "qx/db/tablebuilder.h"
#include "qx/db/tabledefs.h"
#include "qx/paradox/dataset.h"
#include "qx/paradox/writer.h"

namespace qx::db::testing {

namespace fs = std::filesystem;
using qx::paradox::FieldType;

struct Layout {
  std::vector<std::string> drop;                   // definition fields the old table lacks
  std::vector<qx::paradox::FieldDef> extra;        // fields it has beyond the definition (appended)
  std::map<std::string, int> resize;               // Alpha fields of another width
};

// Writes folder/<def file name> as the definition says, changed by layout.
inline fs::path makeOldTable(const fs::path& folder, DefNamespace ns, std::string_view name,
                             const Layout& layout = {}) {
  const TableDef* def = findTableDef(ns, name);
  if (!def) throw std::invalid_argument("no definition of " + std::string(name));
  qx::paradox::TableDefinition wd = paradoxDefinition(*def);
  auto dropped = [&](const std::string& f) {
    return std::any_of(layout.drop.begin(), layout.drop.end(),
                       [&](const std::string& d) { return qx::base::SameText(d, f); });
  };
  std::erase_if(wd.fields, [&](const auto& f) { return dropped(f.name); });
  std::erase_if(wd.indexes, [&](const auto& ix) {
    return std::any_of(ix.fields.begin(), ix.fields.end(), dropped);
  });
  std::erase_if(wd.checks, [&](const auto& c) { return dropped(c.field); });
  for (auto& f : wd.fields)
    if (auto it = layout.resize.find(f.name); it != layout.resize.end()) f.size = it->second;
  for (const auto& f : layout.extra) wd.fields.push_back(f);
  const fs::path path = folder / def->fileName;
  fs::create_directories(folder);
  qx::paradox::TableWriter::create(path, wd);
  return path;
}

using Cell = std::variant<std::monostate, int, double, bool, std::string>;
using Row = std::map<std::string, Cell>;

inline void setCell(qx::paradox::Field f, const Cell& c) {
  if (std::holds_alternative<std::monostate>(c)) f.clear();
  else if (auto i = std::get_if<int>(&c)) f.setAsInteger(*i);
  else if (auto d = std::get_if<double>(&c)) f.setAsFloat(*d);
  else if (auto b = std::get_if<bool>(&c)) f.setAsBoolean(*b);
  else f.setAsString(std::get<std::string>(c));
}

inline void appendRows(const fs::path& folder, std::string_view table, const std::vector<Row>& rows) {
  qx::paradox::Table t;
  t.setDatabaseName(folder.string());
  t.setTableName(table);
  t.open();
  for (const Row& r : rows) {
    t.append();
    for (const auto& [name, cell] : r) setCell(t.fieldByName(name), cell);
    t.post();
  }
  t.close();
}

// The field names of a table in order.
inline std::vector<std::string> fieldNames(const fs::path& folder, std::string_view table) {
  qx::paradox::Table t;
  t.setDatabaseName(folder.string());
  t.setTableName(table);
  t.open();
  std::vector<std::string> names;
  for (const auto& f : t.schema().fields) names.push_back(f.name);
  return names;
}

// Every row of a table as field texts (asString), in the table's order.
inline std::vector<std::map<std::string, std::string>> readRows(const fs::path& folder, std::string_view table) {
  qx::paradox::Table t;
  t.setDatabaseName(folder.string());
  t.setTableName(table);
  t.open();
  std::vector<std::map<std::string, std::string>> rows;
  for (t.first(); !t.eof(); t.next()) {
    std::map<std::string, std::string> r;
    for (int i = 0; i < t.fieldCount(); ++i) {
      auto f = t.field(i);
      if (f.dataType() == FieldType::Binary) continue;
      r[f.fieldName()] = f.asString();
    }
    rows.push_back(std::move(r));
  }
  return rows;
}

inline const qx::paradox::FieldDescriptor* fieldOf(const qx::paradox::TableSchema& s, std::string_view name) {
  const int i = s.fieldIndex(std::string(name));
  return i < 0 ? nullptr : &s.fields[static_cast<std::size_t>(i)];
}

inline qx::paradox::TableSchema schemaOf(const fs::path& folder, std::string_view table) {
  qx::paradox::Table t;
  t.setDatabaseName(folder.string());
  t.setTableName(table);
  t.open();
  return t.schema();
}

// The claim tables the pass touches, in the layouts of an old claim: the claims table
// with the three obsolete fields and without the version fields, an estimate table
// with a narrow LFBasis and without the fields of later versions, line items without
// the newer totals, a form table without Version.
inline void makeOldClaim(const fs::path& folder) {
  makeOldTable(folder, DefNamespace::Claim, "LOCALPB", {{"Mortgagee", "ContactID"}, {}, {}});
  makeOldTable(folder, DefNamespace::Claim, "CLAIMS",
               {{"SRVClaimID", "CLVersion", "CLVerDate"},
                {{"Est_LastName", FieldType::Alpha, 24}, {"Est_FirstName", FieldType::Alpha, 18},
                 {"Est_Initial", FieldType::Alpha, 1}},
                {}});
  makeOldTable(folder, DefNamespace::Claim, "ESTIMATE",
               {{"NewSTMethod", "STRDep", "STNRDep", "STACV", "DTIDiff"}, {}, {}});
  makeOldTable(folder, DefNamespace::Claim, "REPAIRS", {{"RepUniqueID", "isDTI", "MSRP"}, {}, {}});
  makeOldTable(folder, DefNamespace::Claim, "FORM");
  makeOldTable(folder, DefNamespace::Claim, "MTINV");
}

// A fixed clock: 2024-03-05 14:07:09.
inline double fixedNow() { return qx::base::EncodeDate(2024, 3, 5) + qx::base::EncodeTime(14, 7, 9, 0); }

}  // namespace qx::db::testing
