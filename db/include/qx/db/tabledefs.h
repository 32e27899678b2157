#pragma once
// Built-in table definitions: the layout (fields, primary key, secondary indexes,
// validity checks) of every Paradox table this system creates or rebuilds, in four
// name spaces.  The definitions live in the data files db/defs/<namespace>.txt,
// are built into the library and parsed on first use.
#include <array>
#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace qx::db {

enum class DefNamespace {
  Claim,         // the claim tables of a claim's work folder
  DataFolder,    // the data folder's own tables
  PriceList,     // the tables of a price list ("gmt.*" folder)
  CostDatabase,  // the catalogue tables of a cost database ("db.*" folder)
};

// "claim", "datafolder", "pricelist", "costdb": the name used in the data files.
std::string_view namespaceName(DefNamespace ns);
std::optional<DefNamespace> namespaceFromName(std::string_view name);
inline constexpr std::array<DefNamespace, 4> kAllNamespaces = {
    DefNamespace::Claim, DefNamespace::DataFolder, DefNamespace::PriceList,
    DefNamespace::CostDatabase};

// Paradox field types, by the letter the definitions use.
enum class PxType : char {
  Alpha = 'A',
  Date = 'D',
  Memo = 'M',
  Binary = 'B',
  Logical = 'L',
  Short = 'S',
  LongInt = 'I',
  AutoInc = '+',
  Number = 'N',
  Money = '$',
  Time = 'T',
};

// The engine's logical field types and subtypes.
namespace fldtype {
inline constexpr std::uint16_t String = 1;
inline constexpr std::uint16_t Date = 2;
inline constexpr std::uint16_t Blob = 3;
inline constexpr std::uint16_t Boolean = 4;
inline constexpr std::uint16_t Int16 = 5;
inline constexpr std::uint16_t Int32 = 6;
inline constexpr std::uint16_t Float = 7;
inline constexpr std::uint16_t Time = 10;
}  // namespace fldtype
namespace fldsub {
inline constexpr std::uint16_t None = 0;
inline constexpr std::uint16_t Money = 21;
inline constexpr std::uint16_t Memo = 22;
inline constexpr std::uint16_t Binary = 23;
inline constexpr std::uint16_t AutoInc = 29;
}  // namespace fldsub

// How the engine describes a Paradox field: logical type, subtype and the two size
// values (the second is always 0).
struct LogicalType {
  std::uint16_t type = 0;
  std::uint16_t subType = 0;
  std::uint16_t units1 = 0;
  std::uint16_t units2 = 0;
  bool operator==(const LogicalType&) const = default;
};

// The type map: size is n of Alpha, Memo and Binary and ignored otherwise.
LogicalType logicalTypeOf(PxType type, int size);
// The reverse map; nullopt for a combination no Paradox type has.
std::optional<PxType> pxTypeOf(std::uint16_t type, std::uint16_t subType);
// Bytes the field takes in an index key; 0 for types that cannot be keyed (Memo, Binary).
int keyBytes(PxType type, int size);
// "A24", "M20", "B", "B1", "N", "$"...
std::string typeText(PxType type, int size);

// A 256-byte value area of a validity check: the value in the engine's
// representation of the field's type, little-endian, zero-filled.
using ValueArea = std::array<std::uint8_t, 256>;

// A decoded check value: a number (Number, Money), an integer (Short, Long Integer),
// a Boolean (Logical) or a text (Alpha).
using CheckValue = std::variant<std::monostate, double, std::int32_t, bool, std::string>;

// Encodes value for a field of the given type; throws std::invalid_argument when the
// value does not suit the type (or an Alpha text does not fit the area).
ValueArea encodeValueArea(PxType type, const CheckValue& value);

struct FieldDesc {
  int position = 0;  // counted from 0
  std::string name;
  PxType pxType = PxType::Alpha;
  int size = 0;  // n of Alpha, Memo and Binary; 0 otherwise
  LogicalType logical;
};

struct IndexDesc {
  std::string name;            // empty for the primary index
  std::vector<int> keyFields;  // positions counted from 1, in key order
  int keyLength = 0;           // sum of the key fields' key bytes
  bool primary = false;
  bool unique = false;
  bool maintained = false;
  bool caseInsensitive = false;
  int id = 0;                 // 0 primary; 256 up for case-insensitive; field number for case-sensitive
  int blockSize = 2048;
  int restructureNumber = 0;  // 1, 2, 3 ... in definition order
};

struct CheckDesc {
  int fieldNumber = 0;  // counted from 1
  bool required = false;
  bool hasMin = false;
  bool hasMax = false;
  bool hasDefault = false;
  CheckValue minValue, maxValue, defaultValue;  // monostate when absent
  ValueArea minArea{}, maxArea{}, defaultArea{};
  std::string picture;
  std::string lookupTable;  // always empty in these definitions
  int lookupType = 0;
};

struct TableDef {
  DefNamespace nameSpace = DefNamespace::Claim;
  std::string fileName;  // upper case with ".DB", e.g. "MTINV.DB"
  std::string driverType = "PARADOX";
  bool pack = true;
  int blockSize = 2048;
  std::vector<FieldDesc> fields;
  std::vector<IndexDesc> indexes;  // the primary index first when there is one
  std::vector<CheckDesc> checks;   // in field order
  int sourceLine = 0;              // line of its "table" statement

  // The definition key: fileName without ".DB" ("MTINV").
  std::string key() const;
  // Field by name, ignoring ASCII case; nullptr when absent.
  const FieldDesc* findField(std::string_view name) const;
  const IndexDesc* primaryIndex() const;
  const IndexDesc* findIndex(std::string_view name) const;
  // The check of a field (by name, ignoring case); nullptr when it has none.
  const CheckDesc* checkOf(std::string_view fieldName) const;
  // Number of leading fields that make the primary key (0 without one).
  int primaryKeyFieldCount() const;
};

// Capacity of the work arrays of a name space's definitions.
struct DefLimits {
  int fields = 0;
  int indexes = 0;
  int checks = 0;
};
DefLimits limitsOf(DefNamespace ns);

class DefinitionError : public std::runtime_error {
 public:
  DefinitionError(const std::string& source, int line, const std::string& message);
  int line() const { return line_; }

 private:
  int line_;
};

// Parses the text of one definition file.  The file's namespace statement must name
// ns.  Throws DefinitionError with "<sourceName>:<line>: <message>".
std::vector<TableDef> parseTableDefs(std::string_view text, DefNamespace ns,
                                     std::string_view sourceName);

// Built-in definitions of a name space, in file order (parsed once, on first use).
const std::vector<TableDef>& tableDefs(DefNamespace ns);

// Upper-cases the table name and drops a trailing ".DB": "mtinv.db" gives "MTINV".
std::string definitionKey(std::string_view tableName);

// The definition for a table name in any case, with or without ".DB"; nullptr when
// the name space has none.
const TableDef* findTableDef(DefNamespace ns, std::string_view tableName);

}  // namespace qx::db
