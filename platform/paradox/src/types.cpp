#include <cmath>
#include <cstdio>

#include "qx/base/format.h"
#include "qx/paradox/types.h"

namespace qx::paradox {
namespace {

struct TypeInfo {
  FieldType type;
  char letter;
  int fixedSize;
};
constexpr TypeInfo kTypes[] = {
    {FieldType::Alpha, 'A', 0},    {FieldType::Date, 'D', 4},     {FieldType::Short, 'S', 2},
    {FieldType::Long, 'I', 4},     {FieldType::Money, '$', 8},    {FieldType::Number, 'N', 8},
    {FieldType::Logical, 'L', 1},  {FieldType::Memo, 'M', 0},     {FieldType::Binary, 'B', 0},
    {FieldType::FmtMemo, 'F', 0},  {FieldType::Ole, 'O', 0},      {FieldType::Graphic, 'G', 0},
    {FieldType::Time, 'T', 4},     {FieldType::Timestamp, '@', 8}, {FieldType::AutoInc, '+', 4},
    {FieldType::Bcd, '#', 17},     {FieldType::Bytes, 'Y', 0},
};

}  // namespace

char typeLetter(FieldType type) {
  for (const auto& t : kTypes)
    if (t.type == type) return t.letter;
  return '?';
}

std::optional<FieldType> typeFromLetter(char letter) {
  for (const auto& t : kTypes)
    if (t.letter == letter) return t.type;
  return std::nullopt;
}

std::optional<FieldType> typeFromCode(uint8_t code) {
  for (const auto& t : kTypes)
    if (static_cast<uint8_t>(t.type) == code) return t.type;
  return std::nullopt;
}

bool isBlobType(FieldType type) {
  switch (type) {
    case FieldType::Memo:
    case FieldType::Binary:
    case FieldType::FmtMemo:
    case FieldType::Ole:
    case FieldType::Graphic:
      return true;
    default:
      return false;
  }
}

int fixedStorageSize(FieldType type) {
  for (const auto& t : kTypes)
    if (t.type == type) return t.fixedSize;
  return 0;
}

bool FileHeader::encrypted() const {
  // 4.0 and later data files keep the key in the extended header; older ones and index
  // files at 0x25, where 4.0+ files store the marker FF00FF00.
  if (hasDataHeader) return encryption2 != 0;
  return encryption1 != 0 && encryption1 != 0xFF00FF00u;
}

std::string FileHeader::versionText() const {
  switch (fileVersionId) {
    case 3: return "3.0";
    case 4: return "3.5";
    case 5: case 6: case 7: case 8: case 9: return "4.0";
    case 10: case 11: return "5.0";
    case 12: return "7.0";
    default: return "unknown (" + std::to_string(fileVersionId) + ")";
  }
}

int TableSchema::fieldIndex(const std::string& name) const {
  for (size_t i = 0; i < fields.size(); ++i) {
    const std::string& f = fields[i].name;
    if (qx::base::SameText(f, name)) return static_cast<int>(i);
  }
  return -1;
}

}  // namespace qx::paradox
