/*
 * Keeps a table's rows in an in-memory vector and supplies helpers for record memory, schema
 * layout and row identity. A schema built from name, type and size triples goes into the store,
 * whose constructor sees to it that a keyed schema has a primary index. append hands out growing
 * ids and pushes at the back, and update relies on that order for its binary search. Each
 * successful append, update, remove or clear raises both generation_ and writes_.
 */
#include "qx/paradox/store.h"

#include <sys/mman.h>

#include <algorithm>
#include <new>

#include "qx/paradox/dberror.h"
#include "qx/paradox/error.h"
#include "qx/paradox/expr.h"
#include "qx/paradox/index.h"
#include "qx/paradox/table.h"

namespace qx::paradox {

// Requests of 2 MiB or more are aligned to and rounded up to whole 2 MiB units, as aligned_alloc
// wants a size that is a multiple of the alignment: 3 MiB becomes 4 MiB. The madvise result is
// ignored because huge pages are only a hint. Release the memory with std::free, not delete.
void* allocateRecordBytes(std::size_t bytes) {
  constexpr std::size_t kHuge = std::size_t{2} << 20;
  void* p = nullptr;
  if (bytes >= kHuge) {
    const std::size_t rounded = (bytes + kHuge - 1) / kHuge * kHuge;
    p = std::aligned_alloc(kHuge, rounded);
    if (p) ::madvise(p, rounded, MADV_HUGEPAGE);
  } else {
    p = std::malloc(bytes > 0 ? bytes : 1);
  }
  if (!p) throw std::bad_alloc();
  return p;
}

// ---------------------------------------------------------------- schema helper

TableSchema makeSchema(const std::vector<std::tuple<std::string, FieldType, int>>& fields, int keyFields) {
  TableSchema s;
  int offset = 0, number = 1;
  for (const auto& [name, type, size] : fields) {
    FieldDescriptor f;
    f.name = name;
    f.type = type;
    f.declaredSize = size;
    // Offsets are running sums of storage sizes: an Alpha of size 10, a Bcd and another field
    // start at 0, 10 and 27. A blob field takes 10 bytes beyond its declared size.
    if (type == FieldType::Alpha || type == FieldType::Bytes)
      f.storageSize = size;
    else if (isBlobType(type))
      f.storageSize = size + 10;
    else if (type == FieldType::Bcd)
      f.storageSize = 17;
    else
      f.storageSize = fixedStorageSize(type);
    f.offset = offset;
    f.fieldNumber = number++;
    offset += f.storageSize;
    s.fields.push_back(f);
  }
  s.recordSize = offset;
  s.primaryKeyFields = keyFields;
  return s;
}

// ---------------------------------------------------------------- memory store

MemoryStore::MemoryStore(std::string name, TableSchema schema, std::vector<IndexDef> indexes,
                         std::unique_ptr<ValidityChecks> checks)
    : name_(std::move(name)), schema_(std::move(schema)), indexes_(std::move(indexes)), checks_(std::move(checks)) {
  // The added index takes the first primaryKeyFields fields in schema order, so that count must
  // not exceed the number of fields; it is not checked here.
  if (schema_.primaryKeyFields > 0) {
    bool hasPrimary = false;
    for (const auto& d : indexes_) hasPrimary = hasPrimary || d.primary;
    if (!hasPrimary) {
      IndexDef pk;
      pk.primary = pk.unique = true;
      for (int i = 0; i < schema_.primaryKeyFields; ++i) pk.fields.push_back(schema_.fields[static_cast<std::size_t>(i)].name);
      indexes_.insert(indexes_.begin(), pk);
    }
  }
}

std::vector<StoredRow> MemoryStore::loadRows() { return rows_; }

std::vector<std::uint8_t> MemoryStore::readBlob(const Value& value) {
  if (auto b = std::get_if<std::vector<std::uint8_t>>(&value.data())) return *b;
  if (auto s = std::get_if<std::string>(&value.data())) return {s->begin(), s->end()};
  return {};
}

// Null AutoInc values are filled in the caller's own vector, so the caller sees the number given.
// An explicit value lifts the counter but never lowers it: with the counter at 7, storing 12 makes
// the next null 13, while storing 3 leaves it at 7.
RecordId MemoryStore::append(std::vector<Value>& values) {
  for (std::size_t f = 0; f < values.size() && f < schema_.fields.size(); ++f)
    if (schema_.fields[f].type == FieldType::AutoInc) {
      if (values[f].isNull()) values[f] = Value(FieldType::AutoInc, ++autoInc_);
      else autoInc_ = std::max(autoInc_, values[f].integer());
    }
  rows_.push_back({nextId_, values});
  ++generation_;
  ++writes_;
  return nextId_++;
}

void MemoryStore::update(RecordId id, std::vector<Value>& values) {
  // Ids grow with every append, so the rows stay sorted by id.
  auto it = std::lower_bound(rows_.begin(), rows_.end(), id, [](const StoredRow& r, RecordId v) { return r.id < v; });
  if (it != rows_.end() && it->id == id) {
    it->values = values;
    ++generation_;
    ++writes_;
    return;
  }
  throw DatabaseError(name_ + ": Record has been deleted by another user.");
}

void MemoryStore::remove(RecordId id) {
  for (auto it = rows_.begin(); it != rows_.end(); ++it)
    if (it->id == id) {
      rows_.erase(it);
      ++generation_;
      ++writes_;
      return;
    }
  throw DatabaseError(name_ + ": Record has been deleted by another user.");
}

void MemoryStore::clear() {
  rows_.clear();
  ++generation_;
  ++writes_;
}

// Builds a byte string that tells rows apart by their first keyFields values, or by all values
// when keyFields is 0; blob fields are left out. Each value is written as a kind digit, its data
// and a 0x1F byte. Text carries its length, "ab" giving "2:ab", so that text containing the
// separator cannot run into the next value.
std::string RecordIdentityKey(const std::vector<Value>& values, const TableSchema& schema, int keyFields) {
  std::string key;
  const std::size_t n = keyFields > 0 ? std::min<std::size_t>(static_cast<std::size_t>(keyFields), values.size())
                                      : values.size();
  for (std::size_t f = 0; f < n; ++f) {
    if (f < schema.fields.size() && isBlobType(schema.fields[f].type)) continue;
    const Scalar s = scalarOf(values[f]);
    key += static_cast<char>('0' + static_cast<int>(s.kind));
    switch (s.kind) {
      case Scalar::Kind::Null: break;
      case Scalar::Kind::Text: key += std::to_string(s.text.size()) + ':' + s.text; break;
      case Scalar::Kind::Bool: key += s.boolean ? '1' : '0'; break;
      case Scalar::Kind::Number:
      case Scalar::Kind::DateTime: key.append(reinterpret_cast<const char*>(&s.number), sizeof s.number); break;
    }
    key += '\x1f';
  }
  return key;
}

}  // namespace qx::paradox
