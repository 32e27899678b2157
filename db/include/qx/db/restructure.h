#pragma once
// Changing the structure of an existing table in place, keeping its records.  The
// table is a dataset the caller has opened exclusively; it is closed while its files
// are rewritten and opened again on the new structure.  Errors are not shown here:
// they reach the caller as exceptions.
#include <array>
#include <cstdint>
#include <span>
#include <string_view>

#include "qx/db/tabledefs.h"

namespace qx::paradox {
class Field;
class Table;
}  // namespace qx::paradox

namespace qx::db {

// One field as the caller wants it, in the engine's logical vocabulary (fldtype,
// fldsub of tabledefs.h).  length: characters of Alpha, bytes of a memo kept in the
// record; unused for the fixed-size types.
struct TRestructFieldDesc {
  std::array<char, 32> name{};  // zero-terminated, at most 31 characters
  std::uint16_t fldType = 0;
  std::uint16_t subType = 0;
  std::uint16_t length = 0;
  std::uint8_t precision = 0;

  // Cuts name to 31 characters.
  static TRestructFieldDesc make(std::string_view name, std::uint16_t fldType, std::uint16_t subType,
                                 std::uint16_t length, std::uint8_t precision = 0);
  std::string_view fieldName() const;
};

// The Paradox maximum of fields per table.
inline constexpr int kMaxRestructFields = 255;

// Adds every listed field whose name (ignoring case) the table does not have yet, at
// the end in list order.  Nothing missing: the table stays open and untouched.  A
// failure of the restructure raises std::runtime_error (not a DatabaseError) with
// the reason, and the table stays closed.
void DBAddField(qx::paradox::Table& table, std::span<const TRestructFieldDesc> fields);
// Drops the named field (ignoring case) when the table has it; the table is opened
// again also when the restructure fails, and the DatabaseError reaches the caller.
void DBRemoveField(qx::paradox::Table& table, std::string_view fieldName);
// Changes the parts of field that change sets (a non-empty name, a type, subtype or
// length that is not 0); the table is opened again also when the restructure fails.
void DBChangeField(qx::paradox::Table& table, const qx::paradox::Field& field, TRestructFieldDesc change);

}  // namespace qx::db
