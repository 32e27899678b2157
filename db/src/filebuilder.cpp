#include "qx/db/filebuilder.h"

#include <stdexcept>
#include <string>

namespace qx::db {

namespace fs = std::filesystem;
using qx::paradox::FieldType;
using qx::paradox::Value;

namespace {

FieldType fieldTypeOf(PxType t) {
  switch (t) {
    case PxType::Alpha: return FieldType::Alpha;
    case PxType::Date: return FieldType::Date;
    case PxType::Memo: return FieldType::Memo;
    case PxType::Binary: return FieldType::Binary;
    case PxType::Logical: return FieldType::Logical;
    case PxType::Short: return FieldType::Short;
    case PxType::LongInt: return FieldType::Long;
    case PxType::AutoInc: return FieldType::AutoInc;
    case PxType::Number: return FieldType::Number;
    case PxType::Money: return FieldType::Money;
    case PxType::Time: return FieldType::Time;
  }
  return FieldType::Alpha;
}

// A check value as the writer wants it: typed for the field it guards.
std::optional<Value> checkValue(const FieldDesc& field, const CheckValue& v) {
  if (std::holds_alternative<std::monostate>(v)) return std::nullopt;
  const FieldType type = fieldTypeOf(field.pxType);
  switch (field.pxType) {
    case PxType::Number:
    case PxType::Money:
      if (auto* d = std::get_if<double>(&v)) return Value(type, *d);
      if (auto* i = std::get_if<std::int32_t>(&v)) return Value(type, static_cast<double>(*i));
      break;
    case PxType::Short:
    case PxType::LongInt:
    case PxType::AutoInc:
      if (auto* i = std::get_if<std::int32_t>(&v)) return Value(type, *i);
      if (auto* d = std::get_if<double>(&v)) return Value(type, static_cast<std::int32_t>(*d));
      break;
    case PxType::Logical:
      if (auto* b = std::get_if<bool>(&v)) return Value(type, *b);
      break;
    case PxType::Alpha:
      if (auto* s = std::get_if<std::string>(&v)) return Value(type, *s);
      break;
    default:
      break;
  }
  throw std::invalid_argument("check value does not suit field \"" + field.name + "\"");
}

}  // namespace

qx::paradox::TableDefinition toTableDefinition(const TableDef& def) {
  qx::paradox::TableDefinition out;
  for (const auto& f : def.fields) out.fields.push_back({f.name, fieldTypeOf(f.pxType), f.size});
  out.keyFields = def.primaryKeyFieldCount();
  for (const auto& ix : def.indexes) {
    if (ix.primary) continue;
    qx::paradox::IndexDefinition d;
    d.name = ix.name;
    d.caseInsensitive = ix.caseInsensitive;
    for (int pos : ix.keyFields) {
      if (pos < 1 || static_cast<std::size_t>(pos) > def.fields.size())
        throw std::invalid_argument("index \"" + ix.name + "\" names field " + std::to_string(pos) +
                                    " of " + def.fileName);
      d.fields.push_back(def.fields[static_cast<std::size_t>(pos - 1)].name);
    }
    if (ix.id >= 256) d.id = ix.id;
    out.indexes.push_back(std::move(d));
  }
  for (const auto& c : def.checks) {
    if (c.fieldNumber < 1 || static_cast<std::size_t>(c.fieldNumber) > def.fields.size())
      throw std::invalid_argument("check on field " + std::to_string(c.fieldNumber) + " of " + def.fileName);
    const FieldDesc& field = def.fields[static_cast<std::size_t>(c.fieldNumber - 1)];
    qx::paradox::CheckDefinition d;
    d.field = field.name;
    d.required = c.required;
    if (c.hasMin) d.minimum = checkValue(field, c.minValue);
    if (c.hasMax) d.maximum = checkValue(field, c.maxValue);
    if (c.hasDefault) d.defaultValue = checkValue(field, c.defaultValue);
    d.picture = c.picture;
    out.checks.push_back(std::move(d));
  }
  out.blockSize = def.blockSize;
  return out;
}

void WriterTableBuilder::createTable(const TableDef& def, const fs::path& tablePath) {
  qx::paradox::TableWriter::create(tablePath, toTableDefinition(def), false);
}

void WriterTableBuilder::rebuildTable(const TableDef& def, const fs::path& tablePath) {
  qx::paradox::TableWriter::open(tablePath)->rebuild(toTableDefinition(def));
}

}  // namespace qx::db
