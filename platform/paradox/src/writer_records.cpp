// The writer's layout (fields, key, indexes, checks as a definition gives them) and its
// records: values encoded into record bytes with their blobs, checks and Autoincrement.
#include <algorithm>
#include <cstring>
#include <set>
#include <unordered_set>

#include "bytes.h"
#include "writer_internal.h"

namespace qx::paradox {

namespace fs = std::filesystem;
using namespace detail;

void TableWriter::Impl::syncBlocks() {
  blocks.recordSize = schema.recordSize;
  blocks.keySize = keySize;
  blocks.keyFields = keyFields;
  blocks.blockSize = blockSize;
  blocks.fileName = dbName;
  blocks.keepWritten = !indexes.list.empty();
}

void TableWriter::Impl::setNames(const fs::path& p) {
  dbPath = p;
  dir = p.parent_path();
  dbName = p.filename().string();
  stem = p.stem().string();
}
void TableWriter::Impl::computeKey() {
  keySize = 0;
  for (int i = 0; i < keyFields; ++i) keySize += schema.fields[static_cast<size_t>(i)].storageSize;
}

// ---- records
Value TableWriter::Impl::decode(const uint8_t* bytes, size_t field) const {
  const auto& f = schema.fields[field];
  return decodeField(f, std::span<const uint8_t>(bytes + f.offset, static_cast<size_t>(f.storageSize)), *dec);
}

std::vector<Value> TableWriter::Impl::decodeAll(const uint8_t* bytes) const {
  std::vector<Value> out;
  out.reserve(schema.fields.size());
  for (size_t i = 0; i < schema.fields.size(); ++i) out.push_back(decode(bytes, i));
  return out;
}

// The bytes of a blob value, or nullopt to keep what old holds.
std::optional<std::vector<uint8_t>> TableWriter::Impl::blobBytes(const FieldDescriptor& f, const Value& v, const std::vector<uint8_t>* old) {
  const auto& d = v.data();
  if (auto ref = std::get_if<BlobRef>(&d)) {
    if (old) {
      Value cur = decode(old->data(), static_cast<size_t>(f.fieldNumber - 1));
      if (!cur.isNull()) {
        const BlobRef& c = cur.blob();
        if (c.mbOffset == ref->mbOffset && c.mbIndex == ref->mbIndex && c.length == ref->length) return std::nullopt;
      }
    }
    return readBlobBytes(*ref);  // another record's blob: a copy of its own
  }
  if (auto b = std::get_if<std::vector<uint8_t>>(&d)) return *b;
  if (auto s = std::get_if<std::string>(&d)) {
    if (f.type == FieldType::Memo || f.type == FieldType::FmtMemo) {
      std::string t = enc->fromUtf8(*s);
      return std::vector<uint8_t>(t.begin(), t.end());
    }
    return std::vector<uint8_t>(s->begin(), s->end());
  }
  if (v.isNull()) return std::vector<uint8_t>{};
  throw ParadoxError(dbName, "value of field \"" + f.name + "\" is not blob data");
}

void TableWriter::Impl::encodeBlob(const FieldDescriptor& f, const std::vector<uint8_t>& data, uint8_t* out) {
  std::memset(out, 0, static_cast<size_t>(f.storageSize));
  if (data.empty()) return;
  const size_t leader = static_cast<size_t>(f.storageSize - 10);
  std::memcpy(out, data.data(), std::min(leader, data.size()));
  uint8_t* d = out + leader;
  uint32_t offIdx = 0;
  if (data.size() > leader) offIdx = mb.storeBlob(data);
  put32(d, offIdx);
  put32(d + 4, static_cast<uint32_t>(data.size()));
  put16(d + 8, offIdx ? 1 : 0);
}

void TableWriter::Impl::freeFieldBlob(const FieldDescriptor& f, const uint8_t* bytes) {
  const uint8_t* d = bytes + f.offset + f.storageSize - 10;
  const uint32_t offIdx = le32(d);
  const uint32_t len = le32(d + 4);
  if (offIdx != 0) mb.freeBlob(offIdx, len);
}

// Encodes values into record bytes, writing new blobs and freeing replaced ones.
std::vector<uint8_t> TableWriter::Impl::encode(const std::vector<Value>& values, const std::vector<uint8_t>* old,
                                               std::vector<uint8_t>* plain) {
  if (values.size() != schema.fields.size())
    throw ParadoxError(dbName, "record has " + std::to_string(values.size()) + " values for " +
                                   std::to_string(schema.fields.size()) + " fields");
  std::vector<uint8_t> out = plain ? std::move(*plain) : std::vector<uint8_t>(static_cast<size_t>(schema.recordSize), 0);
  // Plain fields first, so that nothing is written to the blob file for a record
  // whose values do not fit.
  for (size_t i = 0; i < values.size() && !plain; ++i) {
    const auto& f = schema.fields[i];
    if (!isBlobType(f.type)) encodeField(dbName, f, values[i], *enc, out.data() + f.offset);
  }
  // Every blob's bytes first (a blob named by another record is read), then the blob file changes.
  std::vector<std::pair<size_t, std::optional<std::vector<uint8_t>>>> blobs;
  for (size_t i = 0; i < values.size(); ++i)
    if (isBlobType(schema.fields[i].type)) blobs.emplace_back(i, blobBytes(schema.fields[i], values[i], old));
  for (const auto& [i, blob] : blobs) {
    const auto& f = schema.fields[i];
    if (!blob) {
      std::memcpy(out.data() + f.offset, old->data() + f.offset, static_cast<size_t>(f.storageSize));
      continue;
    }
    if (old) freeFieldBlob(f, old->data());
    encodeBlob(f, *blob, out.data() + f.offset);
  }
  return out;
}

void TableWriter::Impl::applyChecks(std::vector<uint8_t>& rec, bool appending) {
  for (const auto& c : checks) {
    const auto& f = schema.fields[static_cast<size_t>(c.field)];
    uint8_t* p = rec.data() + f.offset;
    const size_t n = static_cast<size_t>(f.storageSize);
    bool null = std::all_of(p, p + n, [](uint8_t b) { return b == 0; });
    if (null && appending && c.defaultValue && !isBlobType(f.type)) {
      std::memcpy(p, c.defaultValue->data(), std::min(n, c.defaultValue->size()));
      null = std::all_of(p, p + n, [](uint8_t b) { return b == 0; });
    }
    if (null) {
      if (c.required) throw ValidityCheckError(dbName, "Field value required.", f.name);
      continue;
    }
    if (isBlobType(f.type)) continue;
    if (c.minimum && std::memcmp(p, c.minimum->data(), std::min(n, c.minimum->size())) < 0)
      throw ValidityCheckError(dbName, "Minimum validity check failed.", f.name);
    if (c.maximum && std::memcmp(p, c.maximum->data(), std::min(n, c.maximum->size())) > 0)
      throw ValidityCheckError(dbName, "Maximum validity check failed.", f.name);
  }
}

void TableWriter::Impl::assignAutoInc(std::vector<Value>& values) {
  for (size_t i = 0; i < values.size(); ++i) {
    if (schema.fields[i].type != FieldType::AutoInc) continue;
    if (values[i].isNull()) {
      if (autoInc >= 0x7FFFFFFFu) throw ParadoxError(dbName, "Autoincrement field is exhausted");
      values[i] = Value(FieldType::AutoInc, static_cast<int32_t>(++autoInc));
    } else if (auto v = std::get_if<int32_t>(&values[i].data()); v && *v > 0) {
      autoInc = std::max(autoInc, static_cast<uint32_t>(*v));
    } else if (auto d = std::get_if<double>(&values[i].data()); d && *d > 0 && *d < 2147483648.0) {
      autoInc = std::max(autoInc, static_cast<uint32_t>(*d));
    }
  }
}



void TableWriter::Impl::resolveIndexes(const std::vector<IndexDefinition>& defs) {
  indexes.list.clear();
  indexes.forget();
  int composites = 0;
  for (const auto& d : defs) composites += (d.caseInsensitive || d.fields.size() > 1) ? 1 : 0;
  int seen = 0;
  std::set<std::string> exts;
  for (const auto& d : defs) {
    IndexInfo ix;
    ix.composite = d.caseInsensitive || d.fields.size() > 1;
    ix.caseInsensitive = d.caseInsensitive;
    if (d.fields.empty()) throw ParadoxError(dbName, "index \"" + d.name + "\" has no fields");
    if (d.fields.size() > 16) throw ParadoxError(dbName, "index \"" + d.name + "\" has more than 16 fields");
    for (const auto& n : d.fields) {
      int f = schema.fieldIndex(n);
      if (f < 0) throw ParadoxError(dbName, "index \"" + d.name + "\" names the field \"" + n + "\", which the table lacks");
      if (isBlobType(schema.fields[static_cast<size_t>(f)].type))
        throw ParadoxError(dbName, "index \"" + d.name + "\" names the blob field \"" + n + "\"");
      ix.fields.push_back(f);
    }
    if (keyFields == 0) throw ParadoxError(dbName, "index \"" + d.name + "\" needs a table with a primary key");
    std::string ext;
    if (ix.composite) {
      ix.id = d.id ? d.id : 256 + (composites - 1 - seen);
      ++seen;
      if (ix.id < 256 || ix.id > 256 + 15) throw ParadoxError(dbName, "index \"" + d.name + "\" has identifier " + std::to_string(ix.id) + " outside 256 to 271");
      ext = ".XG" + hex2(ix.id - 256).substr(1);
      ix.name = d.name;
    } else {
      ix.id = ix.fields.front() + 1;
      ext = ".X" + hex2(ix.id);
      ix.name = schema.fields[static_cast<size_t>(ix.fields.front())].name;
    }
    if (!exts.insert(ext).second) throw ParadoxError(dbName, "two indexes would share the file " + fileFor(ext));
    ix.xName = fileFor(ext);
    ix.yName = fileFor("." + std::string("Y") + ext.substr(2));
    indexes.list.push_back(std::move(ix));
  }
  syncBlocks();
}

void TableWriter::Impl::resolveChecks(const std::vector<CheckDefinition>& defs) {
  checks.clear();
  std::vector<CheckInfo> out;
  for (const auto& d : defs) {
    int f = schema.fieldIndex(d.field);
    if (f < 0) throw ParadoxError(dbName, "validity check names the field \"" + d.field + "\", which the table lacks");
    const auto& fd = schema.fields[static_cast<size_t>(f)];
    CheckInfo c;
    c.field = f;
    c.required = d.required;
    auto area = [&](const std::optional<Value>& v, const char* what) -> std::optional<std::vector<uint8_t>> {
      if (!v) return std::nullopt;
      if (isBlobType(fd.type)) throw ParadoxError(dbName, std::string(what) + " of field \"" + fd.name + "\": blob fields take none");
      std::vector<uint8_t> b(static_cast<size_t>(fd.storageSize));
      try {
        encodeField(dbName, fd, *v, *enc, b.data());
      } catch (const ParadoxError& e) {
        throw ParadoxError(dbName, std::string(what) + " of the validity check: " + e.reason());
      }
      return b;
    };
    c.minimum = area(d.minimum, "minimum");
    c.maximum = area(d.maximum, "maximum");
    c.defaultValue = area(d.defaultValue, "default");
    c.picture = enc->fromUtf8(d.picture);
    out.push_back(std::move(c));
  }
  std::stable_sort(out.begin(), out.end(), [](const CheckInfo& a, const CheckInfo& b) { return a.field < b.field; });
  for (size_t i = 1; i < out.size(); ++i)
    if (out[i].field == out[i - 1].field)
      throw ParadoxError(dbName, "two validity checks for the field \"" + schema.fields[static_cast<size_t>(out[i].field)].name + "\"");
  checks = std::move(out);
}

void TableWriter::Impl::setFields(const std::vector<FieldDef>& defs) {
  if (defs.empty()) throw ParadoxError(dbName, "a table needs at least one field");
  if (defs.size() > 255) throw ParadoxError(dbName, "a table has at most 255 fields");
  schema = TableSchema{};
  stored.clear();
  int offset = 0;
  std::unordered_set<std::string> names;  // upper-cased: names differ regardless of case
  names.reserve(defs.size());
  for (size_t i = 0; i < defs.size(); ++i) {
    const auto& d = defs[i];
    if (d.name.empty() || d.name.size() > 25 * 4) throw ParadoxError(dbName, "invalid field name \"" + d.name + "\"");
    if (!names.insert(upper(d.name)).second) throw ParadoxError(dbName, "the field name \"" + d.name + "\" occurs twice");
    FieldDescriptor f;
    f.name = d.name;
    f.type = d.type;
    int size = d.size;
    if (d.type == FieldType::Alpha && (size < 1 || size > 255)) throw ParadoxError(dbName, "Alpha field \"" + d.name + "\" needs a size of 1 to 255");
    if (d.type == FieldType::Bytes && (size < 1 || size > 255)) throw ParadoxError(dbName, "Bytes field \"" + d.name + "\" needs a size of 1 to 255");
    if (isBlobType(d.type) && (size < 0 || size > 240)) throw ParadoxError(dbName, "blob field \"" + d.name + "\" keeps 0 to 240 bytes in the record");
    if (d.type == FieldType::Memo && size < 1) size = 1;  // a memo keeps at least one character
    if (d.type == FieldType::Bcd && (size < 0 || size > 32)) throw ParadoxError(dbName, "BCD field \"" + d.name + "\" takes 0 to 32 decimals");
    f.declaredSize = (fixedStorageSize(d.type) && d.type != FieldType::Bcd) ? 0 : size;
    f.storageSize = storageSizeFor(d.type, size);
    f.offset = offset;
    f.fieldNumber = static_cast<int>(i + 1);
    offset += f.storageSize;
    schema.fields.push_back(f);
    FieldDescriptor s = f;
    s.name = enc->fromUtf8(f.name);
    stored.push_back(s);
  }
  schema.recordSize = offset;
  hasBlobs = std::any_of(schema.fields.begin(), schema.fields.end(), [](const FieldDescriptor& f) { return isBlobType(f.type); });
}

void TableWriter::Impl::setKey(int k) {
  if (k < 0 || k > static_cast<int>(schema.fields.size()) || k > 16) throw ParadoxError(dbName, "invalid number of key fields");
  for (int i = 0; i < k; ++i)
    if (isBlobType(schema.fields[static_cast<size_t>(i)].type))
      throw ParadoxError(dbName, "the blob field \"" + schema.fields[static_cast<size_t>(i)].name + "\" cannot be a key field");
  keyFields = k;
  schema.primaryKeyFields = k;
  computeKey();
  syncBlocks();
}

TableDefinition TableWriter::Impl::definition() const {
  TableDefinition d;
  for (const auto& f : schema.fields) d.fields.push_back({f.name, f.type, f.type == FieldType::Memo || isBlobType(f.type) ? f.storageSize - 10 : f.declaredSize});
  d.keyFields = keyFields;
  for (const auto& ix : indexes.list) {
    IndexDefinition x;
    x.name = ix.name;
    for (int f : ix.fields) x.fields.push_back(schema.fields[static_cast<size_t>(f)].name);
    x.caseInsensitive = ix.caseInsensitive;
    x.id = ix.composite ? ix.id : 0;
    d.indexes.push_back(x);
  }
  for (const auto& c : checks) {
    CheckDefinition x;
    const auto& f = schema.fields[static_cast<size_t>(c.field)];
    x.field = f.name;
    x.required = c.required;
    auto val = [&](const std::optional<std::vector<uint8_t>>& a) -> std::optional<Value> {
      if (!a) return std::nullopt;
      return decodeField(f, std::span<const uint8_t>(a->data(), a->size()), *dec);
    };
    x.minimum = val(c.minimum);
    x.maximum = val(c.maximum);
    x.defaultValue = val(c.defaultValue);
    x.picture = dec->toUtf8(c.picture);
    d.checks.push_back(std::move(x));
  }
  d.blockSize = blockSize;
  d.codePage = codePage;
  return d;
}

}  // namespace qx::paradox
