#include "qx/db/paradox_builder.h"

#include <stdexcept>

#include "qx/paradox/dataset.h"

namespace qx::db {

namespace px = qx::paradox;

namespace {

std::optional<px::Value> checkValue(const CheckValue& v) {
  if (auto d = std::get_if<double>(&v)) return px::Value(px::FieldType::Number, *d);
  if (auto i = std::get_if<std::int32_t>(&v)) return px::Value(px::FieldType::Long, *i);
  if (auto b = std::get_if<bool>(&v)) return px::Value(px::FieldType::Logical, *b);
  if (auto s = std::get_if<std::string>(&v)) return px::Value(px::FieldType::Alpha, *s);
  return std::nullopt;
}

const FieldDesc& fieldAt(const TableDef& def, int position1) {
  if (position1 < 1 || static_cast<std::size_t>(position1) > def.fields.size())
    throw std::invalid_argument(def.fileName + ": field number " + std::to_string(position1) + " outside the definition");
  return def.fields[static_cast<std::size_t>(position1 - 1)];
}

}  // namespace

px::FieldType paradoxFieldType(PxType t) {
  switch (t) {
    case PxType::Alpha: return px::FieldType::Alpha;
    case PxType::Date: return px::FieldType::Date;
    case PxType::Memo: return px::FieldType::Memo;
    case PxType::Binary: return px::FieldType::Binary;
    case PxType::Logical: return px::FieldType::Logical;
    case PxType::Short: return px::FieldType::Short;
    case PxType::LongInt: return px::FieldType::Long;
    case PxType::AutoInc: return px::FieldType::AutoInc;
    case PxType::Number: return px::FieldType::Number;
    case PxType::Money: return px::FieldType::Money;
    case PxType::Time: return px::FieldType::Time;
  }
  throw std::invalid_argument("unknown field type");
}

std::optional<PxType> pxTypeOfField(px::FieldType t) {
  switch (t) {
    case px::FieldType::Alpha: return PxType::Alpha;
    case px::FieldType::Date: return PxType::Date;
    case px::FieldType::Memo: return PxType::Memo;
    case px::FieldType::Binary: return PxType::Binary;
    case px::FieldType::Logical: return PxType::Logical;
    case px::FieldType::Short: return PxType::Short;
    case px::FieldType::Long: return PxType::LongInt;
    case px::FieldType::AutoInc: return PxType::AutoInc;
    case px::FieldType::Number: return PxType::Number;
    case px::FieldType::Money: return PxType::Money;
    case px::FieldType::Time: return PxType::Time;
    default: return std::nullopt;
  }
}

px::TableDefinition paradoxDefinition(const TableDef& def) {
  px::TableDefinition out;
  for (const auto& f : def.fields) out.fields.push_back({f.name, paradoxFieldType(f.pxType), f.size});
  out.keyFields = def.primaryKeyFieldCount();
  for (const auto& ix : def.indexes) {
    if (ix.primary) continue;
    px::IndexDefinition d;
    d.name = ix.name;
    for (int n : ix.keyFields) d.fields.push_back(fieldAt(def, n).name);
    d.caseInsensitive = ix.caseInsensitive;
    if (ix.caseInsensitive || ix.keyFields.size() > 1) d.id = ix.id;
    out.indexes.push_back(std::move(d));
  }
  for (const auto& c : def.checks) {
    px::CheckDefinition d;
    d.field = fieldAt(def, c.fieldNumber).name;
    d.required = c.required;
    if (c.hasMin) d.minimum = checkValue(c.minValue);
    if (c.hasMax) d.maximum = checkValue(c.maxValue);
    if (c.hasDefault) d.defaultValue = checkValue(c.defaultValue);
    d.picture = c.picture;
    out.checks.push_back(std::move(d));
  }
  out.blockSize = def.blockSize;
  out.codePage = 1252;
  return out;
}

void ParadoxTableFileBuilder::createTable(const TableDef& def, const std::filesystem::path& tablePath) {
  px::TableWriter::create(tablePath, paradoxDefinition(def), false);
}

void ParadoxTableFileBuilder::rebuildTable(const TableDef& def, const std::filesystem::path& tablePath) {
  px::restructureTable(tablePath, [&](px::TableWriter& writer) { writer.rebuild(paradoxDefinition(def)); });
}

}  // namespace qx::db
