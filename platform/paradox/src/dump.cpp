// The text form printed by pxdump.
#include "bytes.h"
#include "qx/base/ctext.h"
#include "qx/paradox/dump.h"

namespace qx::paradox {
namespace {

std::string blobText(std::span<const uint8_t> bytes) {
  return "blob:" + std::to_string(bytes.size()) + ":" + detail::sha256Hex(bytes).substr(0, 16);
}

}  // namespace

std::string escapeText(const std::string& text) {
  std::string out;
  out.reserve(text.size());
  for (char c : text) {
    switch (c) {
      case '\t': out += "\\t"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\\': out += "\\\\"; break;
      default: out += c;
    }
  }
  return out;
}

std::string dumpValue(const TableReader& table, const FieldDescriptor& field, const Value& value) {
  if (value.isNull()) return {};
  switch (field.type) {
    case FieldType::Alpha:
      return escapeText(value.text());
    case FieldType::Number:
    case FieldType::Money:
      return qx::base::GeneralDecimal(value.number(), 15);
    case FieldType::Short:
    case FieldType::Long:
    case FieldType::AutoInc:
      return std::to_string(value.integer());
    case FieldType::Logical:
      return value.logical() ? "true" : "false";
    case FieldType::Date:
      return formatDate(value.date());
    case FieldType::Time:
      return formatTime(value.time());
    case FieldType::Timestamp:
      return formatTimestamp(value.timestamp());
    case FieldType::Bcd:
      return value.bcd().text;
    case FieldType::Memo:
      return escapeText(table.readMemoText(value.blob()));
    case FieldType::FmtMemo:
    case FieldType::Graphic:
    case FieldType::Ole:
    case FieldType::Binary:
      return blobText(table.readBlob(value.blob()));
    case FieldType::Bytes:
      return blobText(value.bytes());
  }
  return {};
}

void dumpTable(const TableReader& table, std::ostream& out) {
  for (const auto& f : table.fields()) {
    int size = 0;
    switch (f.type) {
      case FieldType::Alpha: case FieldType::Memo: case FieldType::FmtMemo: case FieldType::Graphic:
      case FieldType::Ole: case FieldType::Binary: case FieldType::Bytes: case FieldType::Bcd:
        size = f.declaredSize;
        break;
      default:
        break;
    }
    out << "#field\t" << escapeText(f.name) << '\t' << f.letter() << '\t' << size << '\n';
  }
  std::string line;
  for (size_t r = 0; r < table.recordCount(); ++r) {
    line.clear();
    for (size_t i = 0; i < table.fields().size(); ++i) {
      if (i) line += '\t';
      line += dumpValue(table, table.fields()[i], table.value(r, i));
    }
    line += '\n';
    out << line;
  }
}

void dumpTable(const std::filesystem::path& dbPath, std::ostream& out) {
  const TableReader table = TableReader::openStreamed(dbPath);
  // The chain was checked when the table opened; the blobs are read once before any
  // line goes out, so that a broken blob file stops the dump before its first line.
  std::vector<size_t> blobFields;
  for (size_t i = 0; i < table.fields().size(); ++i)
    if (isBlobType(table.fields()[i].type)) blobFields.push_back(i);
  if (!blobFields.empty())
    for (size_t r = 0; r < table.recordCount(); ++r)
      for (size_t i : blobFields) {
        const Value v = table.value(r, i);
        if (!v.isNull()) (void)table.readBlob(v.blob());
      }
  dumpTable(table, out);
}

}  // namespace qx::paradox
