#include "qx/db/tabledefs.h"

#include <cmath>
#include <cstring>
#include <limits>

#include "qx/base/format.h"
#include "tabledefs_embedded.h"

namespace qx::db {

std::string_view namespaceName(DefNamespace ns) {
  switch (ns) {
    case DefNamespace::Claim: return "claim";
    case DefNamespace::DataFolder: return "datafolder";
    case DefNamespace::PriceList: return "pricelist";
    case DefNamespace::CostDatabase: return "costdb";
  }
  return {};
}

std::optional<DefNamespace> namespaceFromName(std::string_view name) {
  for (DefNamespace ns : kAllNamespaces) {
    if (namespaceName(ns) == name) return ns;
  }
  return std::nullopt;
}

LogicalType logicalTypeOf(PxType type, int size) {
  const auto n = static_cast<std::uint16_t>(size);
  switch (type) {
    case PxType::Alpha: return {fldtype::String, fldsub::None, n, 0};
    case PxType::Date: return {fldtype::Date, fldsub::None, 1, 0};
    case PxType::Memo: return {fldtype::Blob, fldsub::Memo, n, 0};
    case PxType::Binary: return {fldtype::Blob, fldsub::Binary, n, 0};
    case PxType::Logical: return {fldtype::Boolean, fldsub::None, 1, 0};
    case PxType::Short: return {fldtype::Int16, fldsub::None, 1, 0};
    case PxType::LongInt: return {fldtype::Int32, fldsub::None, 1, 0};
    case PxType::AutoInc: return {fldtype::Int32, fldsub::AutoInc, 1, 0};
    case PxType::Number: return {fldtype::Float, fldsub::None, 1, 0};
    case PxType::Money: return {fldtype::Float, fldsub::Money, 1, 0};
    case PxType::Time: return {fldtype::Time, fldsub::None, 1, 0};
  }
  return {};
}

std::optional<PxType> pxTypeOf(std::uint16_t type, std::uint16_t subType) {
  struct Row {
    std::uint16_t type, sub;
    PxType px;
  };
  static constexpr Row kRows[] = {
      {fldtype::String, fldsub::None, PxType::Alpha},
      {fldtype::Date, fldsub::None, PxType::Date},
      {fldtype::Blob, fldsub::Memo, PxType::Memo},
      {fldtype::Blob, fldsub::Binary, PxType::Binary},
      {fldtype::Boolean, fldsub::None, PxType::Logical},
      {fldtype::Int16, fldsub::None, PxType::Short},
      {fldtype::Int32, fldsub::None, PxType::LongInt},
      {fldtype::Int32, fldsub::AutoInc, PxType::AutoInc},
      {fldtype::Float, fldsub::None, PxType::Number},
      {fldtype::Float, fldsub::Money, PxType::Money},
      {fldtype::Time, fldsub::None, PxType::Time},
  };
  for (const Row& r : kRows) {
    if (r.type == type && r.sub == subType) return r.px;
  }
  return std::nullopt;
}

int keyBytes(PxType type, int size) {
  switch (type) {
    case PxType::Alpha: return size;
    case PxType::Short: return 2;
    case PxType::LongInt:
    case PxType::AutoInc:
    case PxType::Date:
    case PxType::Time: return 4;
    case PxType::Number:
    case PxType::Money: return 8;
    case PxType::Logical: return 1;
    case PxType::Memo:
    case PxType::Binary: return 0;
  }
  return 0;
}

std::string typeText(PxType type, int size) {
  std::string s(1, static_cast<char>(type));
  if (type == PxType::Alpha || type == PxType::Memo || (type == PxType::Binary && size != 0)) {
    s += std::to_string(size);
  }
  return s;
}

namespace {

void putLE(ValueArea& area, std::uint64_t bits, int bytes) {
  for (int i = 0; i < bytes; ++i) area[static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(bits >> (8 * i));
}

[[noreturn]] void badValue(PxType type, const char* why) {
  throw std::invalid_argument(std::string("value does not suit a field of type ") +
                              static_cast<char>(type) + ": " + why);
}

}  // namespace

ValueArea encodeValueArea(PxType type, const CheckValue& value) {
  ValueArea area{};
  switch (type) {
    case PxType::Number:
    case PxType::Money: {
      const double* d = std::get_if<double>(&value);
      if (!d) badValue(type, "a number is needed");
      std::uint64_t bits = 0;
      std::memcpy(&bits, d, sizeof bits);
      putLE(area, bits, 8);
      return area;
    }
    case PxType::Short: {
      const std::int32_t* i = std::get_if<std::int32_t>(&value);
      if (!i) badValue(type, "an integer is needed");
      if (*i < std::numeric_limits<std::int16_t>::min() || *i > std::numeric_limits<std::int16_t>::max())
        badValue(type, "out of the 16-bit range");
      putLE(area, static_cast<std::uint16_t>(static_cast<std::int16_t>(*i)), 2);
      return area;
    }
    case PxType::LongInt: {
      const std::int32_t* i = std::get_if<std::int32_t>(&value);
      if (!i) badValue(type, "an integer is needed");
      putLE(area, static_cast<std::uint32_t>(*i), 4);
      return area;
    }
    case PxType::Logical: {
      const bool* b = std::get_if<bool>(&value);
      if (!b) badValue(type, "True or False is needed");
      putLE(area, *b ? 1u : 0u, 2);
      return area;
    }
    case PxType::Alpha: {
      const std::string* s = std::get_if<std::string>(&value);
      if (!s) badValue(type, "a text is needed");
      // The area must keep at least one zero byte to end the text.
      if (s->size() >= area.size()) badValue(type, "text too long");
      std::memcpy(area.data(), s->data(), s->size());
      return area;
    }
    default:
      badValue(type, "this type takes no check values");
  }
}

std::string TableDef::key() const { return definitionKey(fileName); }

const FieldDesc* TableDef::findField(std::string_view name) const {
  for (const FieldDesc& f : fields) {
    if (base::SameText(f.name, name)) return &f;
  }
  return nullptr;
}

const IndexDesc* TableDef::primaryIndex() const {
  if (!indexes.empty() && indexes.front().primary) return &indexes.front();
  return nullptr;
}

const IndexDesc* TableDef::findIndex(std::string_view name) const {
  for (const IndexDesc& ix : indexes) {
    if (!ix.primary && base::SameText(ix.name, name)) return &ix;
  }
  return nullptr;
}

const CheckDesc* TableDef::checkOf(std::string_view fieldName) const {
  const FieldDesc* f = findField(fieldName);
  if (!f) return nullptr;
  for (const CheckDesc& c : checks) {
    if (c.fieldNumber == f->position + 1) return &c;
  }
  return nullptr;
}

int TableDef::primaryKeyFieldCount() const {
  const IndexDesc* p = primaryIndex();
  return p ? static_cast<int>(p->keyFields.size()) : 0;
}

DefLimits limitsOf(DefNamespace ns) {
  switch (ns) {
    case DefNamespace::Claim: return {161, 4, 48};
    case DefNamespace::DataFolder: return {161, 14, 27};
    case DefNamespace::PriceList: return {20, 3, 0};
    case DefNamespace::CostDatabase: return {12, 2, 0};
  }
  return {};
}

DefinitionError::DefinitionError(const std::string& source, int line, const std::string& message)
    : std::runtime_error(source + ":" + std::to_string(line) + ": " + message), line_(line) {}

std::string definitionKey(std::string_view tableName) {
  std::string key = base::UpperCase(tableName);
  if (key.size() >= 3 && key.compare(key.size() - 3, 3, ".DB") == 0) key.resize(key.size() - 3);
  return key;
}

const std::vector<TableDef>& tableDefs(DefNamespace ns) {
  // Parsed once each; a faulty built-in file raises at first use (and again on each
  // later use, since the static is not initialised then).
  switch (ns) {
    case DefNamespace::Claim: {
      static const std::vector<TableDef> defs = parseTableDefs(detail::kClaimDefs, ns, "claim.txt");
      return defs;
    }
    case DefNamespace::DataFolder: {
      static const std::vector<TableDef> defs =
          parseTableDefs(detail::kDataFolderDefs, ns, "datafolder.txt");
      return defs;
    }
    case DefNamespace::PriceList: {
      static const std::vector<TableDef> defs =
          parseTableDefs(detail::kPriceListDefs, ns, "pricelist.txt");
      return defs;
    }
    case DefNamespace::CostDatabase: {
      static const std::vector<TableDef> defs = parseTableDefs(detail::kCostDbDefs, ns, "costdb.txt");
      return defs;
    }
  }
  static const std::vector<TableDef> none;
  return none;
}

const TableDef* findTableDef(DefNamespace ns, std::string_view tableName) {
  const std::string key = definitionKey(tableName);
  for (const TableDef& def : tableDefs(ns)) {
    if (def.key() == key) return &def;
  }
  return nullptr;
}

}  // namespace qx::db
