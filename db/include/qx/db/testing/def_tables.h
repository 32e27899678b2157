#pragma once
// Tests: in-memory tables laid out as the built-in definitions say (fields, primary
// key, secondary indexes, validity checks), optionally with the fields the Update
// pass appends, served by qx::paradox::testing::MemoryTables.
#include <memory>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "qx/db/paradox_builder.h"
#include "qx/db/tabledefs.h"
#include "qx/paradox/testing/memory_tables.h"

namespace qx::db::testing {

// A value to store in a test row: a number, a Boolean or a text.
struct V {
  std::variant<double, bool, std::string> v;
  V(double d) : v(d) {}
  V(int i) : v(static_cast<double>(i)) {}
  V(bool b) : v(b) {}
  V(const char* s) : v(std::string(s)) {}
  V(std::string s) : v(std::move(s)) {}
};
using Row = std::vector<std::pair<std::string, V>>;

inline void setFields(qx::paradox::Dataset& ds, const Row& row) {
  for (const auto& [name, value] : row) {
    auto f = ds.fieldByName(name);
    if (auto d = std::get_if<double>(&value.v))
      f.setAsFloat(*d);
    else if (auto b = std::get_if<bool>(&value.v))
      f.setAsBoolean(*b);
    else
      f.setAsString(std::get<std::string>(value.v));
  }
}

// An extra field: name, type and size (n of Alpha, Memo and Binary).
struct ExtraField {
  std::string name;
  PxType type = PxType::Money;
  int size = 0;
};

inline qx::paradox::TableSchema schemaOf(const TableDef& def, const std::vector<ExtraField>& extra = {}) {
  std::vector<std::tuple<std::string, qx::paradox::FieldType, int>> fields;
  for (const auto& f : def.fields) fields.emplace_back(f.name, paradoxFieldType(f.pxType), f.size);
  for (const auto& f : extra) fields.emplace_back(f.name, paradoxFieldType(f.type), f.size);
  return qx::paradox::makeSchema(fields, def.primaryKeyFieldCount());
}

inline std::vector<qx::paradox::IndexDef> indexesOf(const TableDef& def) {
  std::vector<qx::paradox::IndexDef> out;
  for (const auto& ix : def.indexes) {
    qx::paradox::IndexDef d;
    d.name = ix.name;
    d.primary = ix.primary;
    d.unique = ix.unique;
    d.caseInsensitive = ix.caseInsensitive;
    for (int pos : ix.keyFields)
      if (pos >= 1 && static_cast<std::size_t>(pos) <= def.fields.size())
        d.fields.push_back(def.fields[static_cast<std::size_t>(pos - 1)].name);
    out.push_back(std::move(d));
  }
  return out;
}

inline std::unique_ptr<qx::paradox::ValidityChecks> checksOf(const TableDef& def) {
  if (def.checks.empty()) return nullptr;
  auto toValue = [](qx::paradox::FieldType type, const CheckValue& v) -> std::optional<qx::paradox::Value> {
    using qx::paradox::Value;
    if (auto d = std::get_if<double>(&v)) return Value(type, *d);
    if (auto i = std::get_if<std::int32_t>(&v)) return Value(type, *i);
    if (auto b = std::get_if<bool>(&v)) return Value(type, *b);
    if (auto s = std::get_if<std::string>(&v)) return Value(type, *s);
    return std::nullopt;
  };
  auto checks = std::make_unique<qx::paradox::ValidityChecks>();
  for (const auto& c : def.checks) {
    if (c.fieldNumber < 1 || static_cast<std::size_t>(c.fieldNumber) > def.fields.size()) continue;
    const FieldDesc& f = def.fields[static_cast<std::size_t>(c.fieldNumber - 1)];
    qx::paradox::FieldCheck fc;
    fc.fieldNumber = c.fieldNumber;
    fc.fieldName = f.name;
    fc.type = paradoxFieldType(f.pxType);
    fc.required = c.required;
    if (c.hasMin) fc.minimum = toValue(fc.type, c.minValue);
    if (c.hasMax) fc.maximum = toValue(fc.type, c.maxValue);
    if (c.hasDefault) fc.defaultValue = toValue(fc.type, c.defaultValue);
    fc.picture = c.picture;
    checks->checks.push_back(std::move(fc));
  }
  return checks;
}

// Adds the claim table `name` ("ESTIMATE.DB") from its built-in definition, plus extra fields.
inline std::shared_ptr<qx::paradox::MemoryStore> addDefinedTable(qx::paradox::testing::MemoryTables& tables,
                                                                 DefNamespace ns, std::string_view name,
                                                                 const std::vector<ExtraField>& extra = {}) {
  const TableDef* def = findTableDef(ns, name);
  if (!def) throw std::invalid_argument("no definition of " + std::string(name));
  return tables.add(def->fileName, schemaOf(*def, extra), indexesOf(*def), checksOf(*def));
}

}  // namespace qx::db::testing
