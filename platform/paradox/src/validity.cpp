// .VAL files: per-field checks written by the table's creator.
#include <fstream>

#include "bytes.h"
#include "qx/paradox/table.h"
#include "qx/paradox/validity.h"

#include "file_bytes.h"

namespace qx::paradox {
namespace {

constexpr size_t kFirstCheck = 0x35;
constexpr size_t kCheckFixed = 0x1C;

}  // namespace

const FieldCheck* ValidityChecks::find(int fieldNumber) const {
  for (const auto& c : checks)
    if (c.fieldNumber == fieldNumber) return &c;
  return nullptr;
}

ValidityChecks parseValidityChecks(const std::string& name, const std::vector<uint8_t>& bytes, uint16_t codePage) {
  detail::ByteView v(name, bytes);
  if (bytes.size() < kFirstCheck) throw ParadoxError(name, "file too short for validity checks");
  ValidityChecks out;
  out.version = v.u8(0x01);
  if (out.version < 0x09 || out.version > 0x0C)
    throw ParadoxError(name, "unknown validity file version " + std::to_string(out.version));
  const size_t info = v.u32(0x09);
  const size_t refs = v.u32(0x0D);
  if (info < kFirstCheck || info >= bytes.size()) throw ParadoxError(name, "field list lies outside the file");
  if (refs != 0 && (refs < kFirstCheck || refs > info)) throw ParadoxError(name, "referential-integrity list lies outside the file");
  TextDecoder text(textCodePage(codePage));

  // The layout the checks were written for.
  const size_t n = v.u16(info, "field list");
  if (n == 0 || n > 255) throw ParadoxError(name, "invalid field count " + std::to_string(n));
  size_t pos = info + 6 + 2 * n;
  for (size_t i = 0; i < n; ++i) {
    FieldDescriptor f;
    f.fieldNumber = static_cast<int>(i + 1);
    uint8_t code = v.u8(pos + 2 * i, "field list");
    uint8_t size = v.u8(pos + 2 * i + 1, "field list");
    auto t = typeFromCode(code);
    if (!t) throw ParadoxError(name, "field " + std::to_string(i + 1) + " has unknown type code " + std::to_string(code));
    f.type = *t;
    const int fixed = fixedStorageSize(*t);
    if (*t == FieldType::Bcd && size > 32) throw ParadoxError(name, "field " + std::to_string(i + 1) + " has invalid BCD decimals");
    if ((fixed && *t != FieldType::Bcd && size != fixed) || (isBlobType(*t) && size < 10) ||
        (size == 0 && *t != FieldType::Bcd))
      throw ParadoxError(name, "field " + std::to_string(i + 1) + " has invalid size " + std::to_string(size));
    f.type = *t;
    f.storageSize = *t == FieldType::Bcd ? 17 : size;
    f.declaredSize = *t == FieldType::Bcd ? size : (isBlobType(*t) ? size - 10 : (fixedStorageSize(*t) ? 0 : size));
    out.fields.push_back(f);
  }
  pos += 2 * n + (out.version >= 0x0C ? 261 : 79);
  for (auto& f : out.fields) {
    size_t end = 0;
    f.name = text.toUtf8(v.cstr(pos, 256, &end, "field name"));
    pos = end;
  }

  // The checks, one record per field that has any.
  const size_t checksEnd = refs ? refs : info;
  const size_t lookupLen = out.version >= 0x0C ? 261 : 80;
  pos = kFirstCheck;
  while (pos < checksEnd) {
    if (pos + kCheckFixed > checksEnd) throw ParadoxError(name, "validity check record is cut short");
    auto r = v.sub(pos, kCheckFixed, "validity check");
    FieldCheck c;
    const size_t index = r[0];
    if (index >= out.fields.size()) throw ParadoxError(name, "check for field " + std::to_string(index + 1) + " which the table lacks");
    const FieldDescriptor& f = out.fields[index];
    c.fieldNumber = f.fieldNumber;
    c.fieldName = f.name;
    c.type = f.type;
    c.storageSize = f.storageSize;
    const size_t pictureLen = r[1];
    c.required = r[2] != 0;
    c.lookupType = r[3];
    const bool hasLookup = detail::le32(&r[4]) != 0;
    const bool hasMin = detail::le32(&r[0x0C]) != 0;
    const bool hasMax = detail::le32(&r[0x10]) != 0;
    const bool hasDefault = detail::le32(&r[0x14]) != 0;
    pos += kCheckFixed;
    const size_t valueLen = static_cast<size_t>(f.storageSize);
    auto takeValue = [&](std::optional<Value>& dst) {
      if (pos + valueLen > checksEnd) throw ParadoxError(name, "validity check value is cut short");
      dst = decodeField(f, v.sub(pos, valueLen, "validity check value"), text);
      pos += valueLen;
    };
    if (hasMin) takeValue(c.minimum);
    if (hasMax) takeValue(c.maximum);
    if (hasDefault) takeValue(c.defaultValue);
    if (pictureLen) {
      if (pos + pictureLen > checksEnd) throw ParadoxError(name, "picture is cut short");
      size_t end = 0;
      c.picture = text.toUtf8(v.cstr(pos, pictureLen, &end, "picture"));
      pos += pictureLen;
    }
    if (hasLookup) {
      if (pos + lookupLen > checksEnd) throw ParadoxError(name, "lookup table name is cut short");
      size_t end = 0;
      c.lookupTable = text.toUtf8(v.cstr(pos, lookupLen, &end, "lookup table name"));
      pos += lookupLen;
    }
    out.checks.push_back(std::move(c));
  }
  return out;
}

ValidityChecks readValidityChecks(const std::filesystem::path& valPath, uint16_t codePage) {
  const auto bytes = detail::readFileBytes(valPath);
  if (!bytes) throw ParadoxError(valPath.string(), "cannot open file");
  return parseValidityChecks(valPath.string(), *bytes, codePage);
}

}  // namespace qx::paradox
