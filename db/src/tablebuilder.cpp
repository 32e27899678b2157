#include "qx/db/tablebuilder.h"

#include <string>

namespace qx::db {

namespace {

qx::paradox::FieldType writerType(PxType t) {
  using qx::paradox::FieldType;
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

std::optional<qx::paradox::Value> checkValue(qx::paradox::FieldType type, const CheckValue& v) {
  using qx::paradox::Value;
  if (auto d = std::get_if<double>(&v)) return Value(type, *d);
  if (auto i = std::get_if<std::int32_t>(&v)) {
    if (type == qx::paradox::FieldType::Number || type == qx::paradox::FieldType::Money)
      return Value(type, static_cast<double>(*i));
    return Value(type, *i);
  }
  if (auto b = std::get_if<bool>(&v)) return Value(type, *b);
  if (auto s = std::get_if<std::string>(&v)) return Value(type, *s);
  return std::nullopt;
}

const std::string& fieldName(const TableDef& def, int position1) {
  if (position1 < 1 || static_cast<std::size_t>(position1) > def.fields.size())
    throw std::invalid_argument(def.fileName + ": field number out of range in its definition");
  return def.fields[static_cast<std::size_t>(position1 - 1)].name;
}

}  // namespace

qx::paradox::TableDefinition writerDefinition(const TableDef& def) {
  qx::paradox::TableDefinition out;
  for (const FieldDesc& f : def.fields) {
    const qx::paradox::FieldType t = writerType(f.pxType);
    const bool sized = f.pxType == PxType::Alpha || f.pxType == PxType::Memo || f.pxType == PxType::Binary;
    out.fields.push_back({f.name, t, sized ? f.size : 0});
  }
  out.keyFields = def.primaryKeyFieldCount();
  for (const IndexDesc& ix : def.indexes) {
    if (ix.primary) continue;
    qx::paradox::IndexDefinition d;
    d.name = ix.name;
    d.caseInsensitive = ix.caseInsensitive;
    for (int pos : ix.keyFields) d.fields.push_back(fieldName(def, pos));
    d.id = ix.id >= 256 ? ix.id : 0;
    out.indexes.push_back(std::move(d));
  }
  for (const CheckDesc& c : def.checks) {
    const FieldDesc& f = def.fields.at(static_cast<std::size_t>(c.fieldNumber - 1));
    const qx::paradox::FieldType t = writerType(f.pxType);
    qx::paradox::CheckDefinition cd;
    cd.field = f.name;
    cd.required = c.required;
    if (c.hasMin) cd.minimum = checkValue(t, c.minValue);
    if (c.hasMax) cd.maximum = checkValue(t, c.maxValue);
    if (c.hasDefault) cd.defaultValue = checkValue(t, c.defaultValue);
    cd.picture = c.picture;
    out.checks.push_back(std::move(cd));
  }
  out.blockSize = def.blockSize;
  return out;
}

void WriterTableBuilder::createTable(const TableDef& def, const std::filesystem::path& tablePath) {
  qx::paradox::TableWriter::create(tablePath, writerDefinition(def), /*overwrite=*/false);
}

void WriterTableBuilder::rebuildTable(const TableDef& def, const std::filesystem::path& tablePath) {
  auto writer = qx::paradox::TableWriter::open(tablePath);
  writer->rebuild(writerDefinition(def));
}

TableFileBuilder& fileTableBuilder() {
  static WriterTableBuilder builder;
  return builder;
}

void MakeEmptyTable(const std::filesystem::path& databaseFolder, std::string_view tableName, bool force) {
  MakeEmptyTable(databaseFolder, tableName, force, fileTableBuilder());
}

}  // namespace qx::db
