#include "qx/db/restructure.h"

#include <algorithm>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "qx/base/format.h"
#include "qx/db/paradox_builder.h"
#include "qx/paradox/dataset.h"
#include "qx/paradox/writer.h"

namespace qx::db {

using qx::paradox::DatabaseError;
using qx::paradox::FieldType;
using qx::paradox::Table;

TRestructFieldDesc TRestructFieldDesc::make(std::string_view name, std::uint16_t fldType, std::uint16_t subType,
                                            std::uint16_t length, std::uint8_t precision) {
  TRestructFieldDesc d;
  const std::size_t n = std::min<std::size_t>(name.size(), d.name.size() - 1);
  std::copy_n(name.begin(), n, d.name.begin());
  d.fldType = fldType;
  d.subType = subType;
  d.length = length;
  d.precision = precision;
  return d;
}

std::string_view TRestructFieldDesc::fieldName() const {
  const auto end = std::find(name.begin(), name.end(), '\0');
  return std::string_view(name.data(), static_cast<std::size_t>(end - name.begin()));
}

namespace {

bool sized(PxType t) { return t == PxType::Alpha || t == PxType::Memo || t == PxType::Binary; }

// The engine's checks of a field it is asked to create: a known type and a size the
// type allows.  Raises with the reason.
qx::paradox::FieldDef checkedField(const std::string& file, std::string_view name, std::uint16_t fldType,
                                   std::uint16_t subType, int length) {
  if (name.empty()) throw std::runtime_error(file + ": Invalid field name.");
  const auto px = pxTypeOf(fldType, subType);
  if (!px) throw std::runtime_error(file + ": Invalid field type. Field: " + std::string(name));
  const bool badSize = (*px == PxType::Alpha && (length < 1 || length > 255)) ||
                       (*px == PxType::Memo && (length < 1 || length > 240)) ||
                       (*px == PxType::Binary && (length < 0 || length > 240));
  if (badSize) throw std::runtime_error(file + ": Invalid field size. Field: " + std::string(name));
  return {std::string(name), paradoxFieldType(*px), sized(*px) ? length : 0};
}

// The descriptor of a field as the table has it.
TRestructFieldDesc describe(const std::string& file, const qx::paradox::FieldDescriptor& f) {
  const auto px = pxTypeOfField(f.type);
  if (!px) throw DatabaseError(file + ": Field type of " + f.name + " cannot be restructured.");
  const LogicalType lt = logicalTypeOf(*px, f.declaredSize);
  return TRestructFieldDesc::make(f.name, lt.type, lt.subType, lt.units1, 0);
}

struct Start {
  std::filesystem::path path;
  std::string file;
  std::vector<qx::paradox::FieldDescriptor> fields;
};

Start commonStart(Table& table) {
  if (!table.active()) throw DatabaseError("Table must be opened to restructure");
  if (!table.exclusive()) throw DatabaseError("Table must be opened exclusively to restructure");
  Start s;
  s.path = table.filePath();
  s.file = s.path.filename().string();
  s.fields = table.schema().fields;
  return s;
}

// Runs the file change on the closed table.  File-layer errors come back as
// std::runtime_error with their text.
template <class Change>
void restructureClosed(Table& table, const Start& s, Change change) {
  table.close();
  qx::paradox::restructureTable(s.path, [&](qx::paradox::TableWriter& writer) { change(writer); });
}

}  // namespace

void DBAddField(Table& table, std::span<const TRestructFieldDesc> fields) {
  const Start s = commonStart(table);
  // Entries are compared with the fields the table had before the call only, so two
  // entries of one new name both reach the check below, which refuses the request.
  std::vector<const TRestructFieldDesc*> added;
  for (const TRestructFieldDesc& f : fields) {
    const std::string name(f.fieldName());
    const bool exists = std::any_of(s.fields.begin(), s.fields.end(),
                                    [&](const auto& have) { return qx::base::SameText(have.name, name); });
    if (!exists) added.push_back(&f);
  }
  if (added.empty()) return;
  try {
    restructureClosed(table, s, [&](qx::paradox::TableWriter& w) {
      if (s.fields.size() + added.size() > static_cast<std::size_t>(kMaxRestructFields))
        throw std::runtime_error(s.file + ": Too many fields.");
      std::vector<qx::paradox::FieldDef> defs;
      for (const TRestructFieldDesc* f : added) {
        for (const auto& d : defs)
          if (qx::base::SameText(d.name, std::string(f->fieldName())))
            throw std::runtime_error(s.file + ": Duplicate field name. Field: " + d.name);
        defs.push_back(checkedField(s.file, f->fieldName(), f->fldType, f->subType, f->length));
      }
      w.addFields(defs);
    });
  } catch (const std::exception& e) {
    // The table stays closed; the caller sees a plain error with the reason.
    throw std::runtime_error(e.what());
  }
  table.open();
}

void DBRemoveField(Table& table, std::string_view fieldName) {
  const Start s = commonStart(table);
  const auto it = std::find_if(s.fields.begin(), s.fields.end(),
                               [&](const auto& f) { return qx::base::SameText(f.name, std::string(fieldName)); });
  if (it == s.fields.end()) return;
  try {
    restructureClosed(table, s, [&](qx::paradox::TableWriter& w) { w.dropField(it->name); });
  } catch (const DatabaseError&) {
    table.open();
    throw;
  } catch (const std::exception& e) {
    table.open();
    throw DatabaseError(e.what());
  }
  table.open();
}

void DBChangeField(Table& table, const qx::paradox::Field& field, TRestructFieldDesc change) {
  const Start s = commonStart(table);
  // Every table here is a Paradox table, so the engine's table-type test always passes.
  const int index = field.index();
  if (index < 0 || static_cast<std::size_t>(index) >= s.fields.size())
    throw DatabaseError(s.file + ": Field index out of range.");
  const auto& old = s.fields[static_cast<std::size_t>(index)];
  TRestructFieldDesc d = describe(s.file, old);
  if (!change.fieldName().empty()) d.name = change.name;
  if (change.fldType != 0) d.fldType = change.fldType;
  if (change.subType != 0) d.subType = change.subType;
  if (change.length != 0) d.length = change.length;
  if (change.precision != 0) d.precision = change.precision;
  try {
    restructureClosed(table, s, [&](qx::paradox::TableWriter& w) {
      const qx::paradox::FieldDef want = checkedField(s.file, d.fieldName(), d.fldType, d.subType, d.length);
      for (const auto& other : s.fields)
        if (&other != &old && qx::base::SameText(other.name, want.name))
          throw std::runtime_error(s.file + ": Duplicate field name. Field: " + want.name);
      qx::paradox::FieldChange fc;
      if (want.name != old.name) fc.name = want.name;
      if (want.type != old.type) fc.type = want.type;
      if (want.size != 0 && want.size != old.declaredSize) fc.size = want.size;
      w.changeField(old.name, fc);
    });
  } catch (const DatabaseError&) {
    table.open();
    throw;
  } catch (const std::exception& e) {
    table.open();
    throw DatabaseError(e.what());
  }
  table.open();
}

}  // namespace qx::db
