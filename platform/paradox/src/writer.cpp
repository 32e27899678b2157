// The table writer's public face: opening and creating tables, reading records, and the
// record changes (append, update, remove) with their locking, freshness checks and
// deferred writing.
#include <sys/stat.h>

#include <algorithm>
#include <cstring>
#include <optional>

#include "writer_internal.h"

namespace qx::paradox {

namespace fs = std::filesystem;
using namespace detail;

void recoverTable(const fs::path& dbPath) {
  TableLock lock(dbPath);
  recoverUnlocked(dbPath);
}

std::vector<fs::path> tableFiles(const fs::path& dbPath) {
  std::vector<fs::path> out;
  for (const auto& [ext, p] : siblings(dbPath))
    if (isTableExt(ext)) out.push_back(p);
  return out;
}

TableWriter::TableWriter(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}


std::unique_ptr<TableWriter> TableWriter::open(const fs::path& dbPath, Reading reading) {
  auto m = std::make_unique<Impl>();
  m->readAsNeeded = reading == Reading::AsNeeded;
  fs::path path = dbPath;
  // The name as given, or the .DB beside it whatever the case of its name.
  struct stat st {};
  if (::stat(dbPath.c_str(), &st) != 0) {
    auto sib = siblings(dbPath);
    if (auto it = sib.find(".DB"); it != sib.end()) path = it->second;
  }
  m->load(path);
  return std::unique_ptr<TableWriter>(new TableWriter(std::move(m)));
}

const fs::path& TableWriter::path() const { return impl_->dbPath; }
const TableSchema& TableWriter::schema() const { return impl_->schema; }
TableDefinition TableWriter::definition() const { return impl_->definition(); }
uint16_t TableWriter::codePage() const { return impl_->codePage; }
uint32_t TableWriter::autoIncValue() const { return impl_->autoInc; }
int TableWriter::blockSize() const { return impl_->blockSize; }
size_t TableWriter::recordCount() const { return impl_->blocks.recordCount(); }

std::vector<WriterRecordId> TableWriter::recordIds() const { return impl_->blocks.ids(); }

namespace {
// A record's values, for the writer's own calls as well (which must not drop blocks read).
std::vector<Value> valuesOf(std::unique_ptr<TableWriter::Impl>& m, WriterRecordId id) {
  // Reading a block may read the table again (in place, keeping identities).
  return readingChain(m, [&] {
    auto found = m->blocks.find(id);
    if (!found) throw ParadoxError(m->dbName, "Record has been deleted by another user.");
    return m->decodeAll(m->blocks.record(*found->block, found->index));
  });
}
}  // namespace

std::vector<Value> TableWriter::record(WriterRecordId id) const {
  auto& m = const_cast<std::unique_ptr<Impl>&>(impl_);
  m->blocks.dropOldReads();
  return valuesOf(m, id);
}

void TableWriter::appendRecordBytes(WriterRecordId id, std::vector<uint8_t>& out) const {
  const size_t at = out.size();
  out.resize(at + static_cast<size_t>(impl_->schema.recordSize));
  try {
    copyRecordBytes(id, std::span<uint8_t>(out).subspan(at));
  } catch (...) {
    out.resize(at);
    throw;
  }
}

void TableWriter::copyRecordBytes(WriterRecordId id, std::span<uint8_t> out) const {
  // As record(): reading a block may read the table again.
  auto& m = const_cast<std::unique_ptr<Impl>&>(impl_);
  m->blocks.dropOldReads();
  readingChain(m, [&] {
    auto found = m->blocks.find(id);
    if (!found) throw ParadoxError(m->dbName, "Record has been deleted by another user.");
    const uint8_t* at = m->blocks.record(*found->block, found->index);
    std::memcpy(out.data(), at, std::min(out.size(), static_cast<size_t>(m->schema.recordSize)));
  });
}

std::vector<uint8_t> TableWriter::readBlob(const BlobRef& ref) const { return impl_->readBlobBytes(ref); }
std::optional<BlobPlace> TableWriter::blobPlace(const BlobRef& ref) const { return impl_->blobPlace(ref); }
std::string TableWriter::toUtf8(std::string_view stored) const { return impl_->dec->toUtf8(stored); }


namespace detail {

namespace {
// A table file without write permission is read only, also to a process that could
// write it anyway (as the Windows read-only attribute is).
void checkWritable(const TableWriter::Impl& m) {
  struct stat st {};
  if (::stat(m.dbPath.c_str(), &st) == 0 && (st.st_mode & 0222) == 0) throw ParadoxError(m.dbName, "Table is read only.");
}
}  // namespace

bool readAgainWhole(TableWriter::Impl& m) {
  TableLock lock(m.dbPath);
  const bool keep = m.blocks.pristine() && !m.kept && statStamp(m.dbPath) == m.stamp;
  TableWriter::Impl fresh;
  fresh.readAsNeeded = m.readAsNeeded;
  fresh.load(m.dbPath, true, true, keep ? m.blocks.idBase() : 0);
  fresh.deferred = m.deferred;
  m = std::move(fresh);
  return keep;
}

void readEveryBlock(std::unique_ptr<TableWriter::Impl>& m) {
  readingChain(m, [&] {
    for (const auto& b : m->blocks.chain) m->blocks.ensure(*b);
  });
}

void catchUpWhole(std::unique_ptr<TableWriter::Impl>& m) {
  checkWritable(*m);
  if (statStamp(m->dbPath) != m->stamp) {
    auto fresh = std::make_unique<TableWriter::Impl>();
    fresh->readAsNeeded = m->readAsNeeded;
    fresh->load(m->dbPath, true);
    fresh->deferred = m->deferred;
    m = std::move(fresh);
  }
}

void checkFresh(TableWriter::Impl& m) {
  checkWritable(m);
  if (statStamp(m.dbPath) != m.stamp) throw ParadoxError(m.dbName, "Table has been changed by another user.");
}

// The files must still be as the writer last wrote them: kept changes are never laid
// over another writer's.
void writeKept(std::unique_ptr<TableWriter::Impl>& m) {
  if (!m->kept) return;
  TableLock lock(m->dbPath);
  guarded(m, [&] {
    m->mutating = true;
    // Changes kept without a look at the files meet their checks here.  The blocks they
    // changed are read again when needed rather than held: a batch may change many.
    checkFresh(*m);
    m->commit(true);
    m->kept = false;
  });
}

}  // namespace detail

namespace {

// Adds one record to the model (checks, key, blobs); the caller commits.
WriterRecordId appendToModel(TableWriter::Impl& m, std::vector<Value>& v) {
  const uint32_t oldAuto = m.autoInc;
  m.assignAutoInc(v);
  try {
    // Checks and key first: nothing is written for a refused record.
    std::vector<uint8_t> probe(static_cast<size_t>(m.schema.recordSize), 0);
    for (size_t i = 0; i < v.size() && i < m.schema.fields.size(); ++i)
      if (!isBlobType(m.schema.fields[i].type))
        encodeField(m.dbName, m.schema.fields[i], v[i], *m.enc, probe.data() + m.schema.fields[i].offset);
    m.applyChecks(probe, true);
    if (m.blocks.keyExists(probe.data(), 0)) throw KeyViolationError(m.dbName);
    // Defaults filled by the checks reach the values too.
    for (const auto& c : m.checks)
      if (v[static_cast<size_t>(c.field)].isNull() && !isBlobType(m.schema.fields[static_cast<size_t>(c.field)].type))
        v[static_cast<size_t>(c.field)] = m.decode(probe.data(), static_cast<size_t>(c.field));
  } catch (...) {
    m.autoInc = oldAuto;
    throw;
  }
  m.mutating = true;
  Rec r;
  r.id = newRecordId();
  r.bytes = m.encode(v, nullptr);
  const WriterRecordId id = r.id;
  m.blocks.place(std::move(r));
  m.indexesStale = true;
  return id;
}
}  // namespace

WriterRecordId TableWriter::append(std::vector<Value>& values) {
  impl_->blocks.dropOldReads();
  TableLock lock(impl_->dbPath);
  catchUpWhole(impl_);  // appending needs no identity from before
  return readingChain(impl_, [&] {
    return guarded(impl_, [&] {
      std::vector<Value> v = values;
      const WriterRecordId id = appendToModel(*impl_, v);
      impl_->commitOrKeep();
      values = valuesOf(impl_, id);
      return id;
    });
  });
}

std::vector<WriterRecordId> TableWriter::appendAll(std::vector<std::vector<Value>>& rows) {
  impl_->blocks.dropOldReads();
  TableLock lock(impl_->dbPath);
  catchUpWhole(impl_);
  return readingChain(impl_, [&] {
    return guarded(impl_, [&] {
      std::vector<WriterRecordId> ids;
      ids.reserve(rows.size());
      for (auto& row : rows) {
        std::vector<Value> v = row;
        ids.push_back(appendToModel(*impl_, v));
      }
      impl_->commitOrKeep();
      for (size_t i = 0; i < rows.size(); ++i) rows[i] = valuesOf(impl_, ids[i]);
      return ids;
    });
  });
}

namespace {
// Whether values keep every blob of the record old as stored: an update then reads
// nothing of the blob file.
bool keepsEveryBlob(const TableWriter::Impl& m, const std::vector<Value>& values, const uint8_t* old) {
  for (size_t i = 0; i < m.schema.fields.size(); ++i) {
    if (!isBlobType(m.schema.fields[i].type)) continue;
    const Value cur = m.decode(old, i);
    if (values[i].isNull()) {
      if (!cur.isNull()) return false;
      continue;
    }
    const auto* ref = std::get_if<BlobRef>(&values[i].data());
    if (!ref || cur.isNull()) return false;
    const BlobRef& c = cur.blob();
    if (c.mbOffset != ref->mbOffset || c.mbIndex != ref->mbIndex || c.length != ref->length) return false;
  }
  return true;
}
}  // namespace

void TableWriter::update(WriterRecordId id, std::vector<Value>& values, StoredValues back) {
  impl_->blocks.dropOldReads();
  // A change kept after others that reads nothing of the files needs neither the lock
  // nor a look at them: kept changes are written only over the files as this writer
  // left them (checked under the lock at the end), so another writer's change meanwhile
  // refuses them all there.  Reading as needed, the record's block must be held (a
  // block read from the file is read under the lock), and a change of its key, which
  // may read the blocks it moves to, takes the lock and the look as any change does.
  bool kept = impl_->deferred && impl_->kept && values.size() == impl_->schema.fields.size();
  if (kept) {
    auto found = impl_->blocks.find(id);
    kept = found && !found->block->unread && keepsEveryBlob(*impl_, values, impl_->blocks.record(*found->block, found->index));
  }
  std::optional<TableLock> lock;
  auto lockAndCheck = [&] {
    lock.emplace(impl_->dbPath);
    checkFresh(*impl_);
  };
  if (!kept) lockAndCheck();
  readingChain(impl_, [&] { guarded(impl_, [&] {
    Impl& m = *impl_;
    auto found = m.blocks.find(id);
    if (!found) throw ParadoxError(m.dbName, "Record has been deleted by another user.");
    Block* b = found->block;
    const uint8_t* at = m.blocks.record(*b, found->index);
    const std::vector<uint8_t> old(at, at + m.schema.recordSize);
    // Null Autoincrement fields keep their number (on a copy: values stay as given).
    const std::vector<Value>* given = &values;
    std::vector<Value> filled;
    for (size_t i = 0; i < values.size() && i < m.schema.fields.size(); ++i)
      if (m.schema.fields[i].type == FieldType::AutoInc && values[i].isNull()) {
        if (given == &values) filled = values, given = &filled;
        filled[i] = m.decode(old.data(), i);
      }
    const std::vector<Value>& v = *given;
    std::vector<uint8_t> probe(static_cast<size_t>(m.schema.recordSize), 0);
    for (size_t i = 0; i < v.size() && i < m.schema.fields.size(); ++i)
      if (!isBlobType(m.schema.fields[i].type))
        encodeField(m.dbName, m.schema.fields[i], v[i], *m.enc, probe.data() + m.schema.fields[i].offset);
    m.applyChecks(probe, false);
    const bool keyChanged = m.keyFields && m.blocks.compareKey(probe.data(), old.data()) != 0;
    if (keyChanged && !lock && m.readAsNeeded) lockAndCheck();
    if (keyChanged && m.blocks.keyExists(probe.data(), id)) throw KeyViolationError(m.dbName);
    m.mutating = true;
    std::vector<uint8_t> bytes = m.encode(v, &old, &probe);
    // Secondary index entries change only with their fields.
    for (const auto& ix : m.indexes.list)
      for (int f : ix.fields) {
        const auto& fd = m.schema.fields[static_cast<size_t>(f)];
        if (std::memcmp(bytes.data() + fd.offset, old.data() + fd.offset, static_cast<size_t>(fd.storageSize)) != 0)
          m.indexesStale = true;
      }
    if (keyChanged) {
      Rec r = m.blocks.takeOut(id);
      r.bytes = std::move(bytes);
      m.blocks.place(std::move(r));
      m.indexesStale = true;
    } else {
      m.blocks.unpack(*b);
      b->recs()[found->index].bytes = std::move(bytes);
      m.blocks.touch(b);
    }
    m.commitOrKeep();
    if (back == StoredValues::GiveBack) values = valuesOf(impl_, id);
  }); });
}

void TableWriter::remove(WriterRecordId id) {
  impl_->blocks.dropOldReads();
  TableLock lock(impl_->dbPath);
  checkFresh(*impl_);
  readingChain(impl_, [&] { guarded(impl_, [&] {
    Impl& m = *impl_;
    if (!m.blocks.find(id)) throw ParadoxError(m.dbName, "Record has been deleted by another user.");
    m.mutating = true;
    Rec r = m.blocks.takeOut(id);
    for (const auto& f : m.schema.fields)
      if (isBlobType(f.type)) m.freeFieldBlob(f, r.bytes.data());
    m.indexesStale = true;
    m.commitOrKeep();
  }); });
}

void TableWriter::whileLocked(const std::function<void()>& f) {
  TableLock lock(impl_->dbPath);
  f();
}

bool TableWriter::changedOnDisk() const { return statStamp(impl_->dbPath) != impl_->stamp; }

void TableWriter::reload() {
  writeKept(impl_);
  auto fresh = std::make_unique<Impl>();
  fresh->readAsNeeded = impl_->readAsNeeded;
  fresh->load(impl_->dbPath);
  fresh->deferred = impl_->deferred;
  impl_ = std::move(fresh);
}

void TableWriter::setDeferred(bool on) {
  if (!on) {
    try {
      writeKept(impl_);
    } catch (...) {
      impl_->deferred = false;
      throw;
    }
  }
  impl_->deferred = on;
}

bool TableWriter::deferred() const { return impl_->deferred; }

bool TableWriter::keepsChanges() const { return impl_->deferred && impl_->kept; }

TableWriter::~TableWriter() {
  // Kept changes are written when the writer goes; one that cannot be written is lost
  // as a failed change is (the files keep the table as it was).
  try {
    if (impl_) writeKept(impl_);
  } catch (...) {
  }
}

uint64_t TableWriter::diskStamp() const { return impl_->stamp; }
uint64_t TableWriter::readSerial() const { return impl_->blocks.readSerial(); }
uint64_t TableWriter::numbering() const { return impl_->blocks.idBase(); }

}  // namespace qx::paradox
