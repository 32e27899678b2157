// Paradox table files behind the dataset layer: reads through the table writer's model,
// and every change written (journalled and flushed) before the call returns.
#include "file_store.h"

#include <algorithm>
#include <atomic>
#include <map>
#include <optional>
#include <span>
#include <unordered_map>
#include <type_traits>
#include <variant>

#include "qx/base/format.h"
#include "qx/paradox/dberror.h"
#include "qx/paradox/table.h"
#include "qx/paradox/writer.h"

#define XXH_INLINE_ALL
#include <xxhash.h>

namespace qx::paradox {
namespace {

std::atomic<std::uint64_t> asNeededFrom{std::uint64_t{4} << 20};

// The size of a table's .DB, found as the writer finds it (the name as given, or the .DB
// beside it whatever the case of its name); 0 when there is none.
std::uint64_t tableFileSize(const std::filesystem::path& dbPath) {
  std::error_code ec;
  std::uint64_t size = std::filesystem::file_size(dbPath, ec);
  if (!ec) return size;
  for (const auto& f : tableFiles(dbPath))
    if (qx::base::SameText(f.extension().string(), ".DB")) {
      size = std::filesystem::file_size(f, ec);
      return ec ? 0 : size;
    }
  return 0;
}

// Record bytes as the writer keeps them, decoded as the writer decodes them.
struct FileLayout : RecordLayout {
  FileLayout(TableSchema s, std::uint16_t codePage)
      : schema(std::move(s)), text(std::make_unique<TextDecoder>(codePage)) {}
  std::size_t fieldCount() const override { return schema.fields.size(); }
  std::size_t recordSize() const override { return static_cast<std::size_t>(schema.recordSize); }
  Value field(const std::uint8_t* record, std::size_t f) const override { return decode(record, schema.fields.at(f)); }
  void fields(const std::uint8_t* record, std::vector<Value>& out) const override {
    out.resize(schema.fields.size());
    for (std::size_t f = 0; f < out.size(); ++f) out[f] = decode(record, schema.fields[f]);
  }
  Value decode(const std::uint8_t* record, const FieldDescriptor& d) const {
    return decodeField(d, std::span<const std::uint8_t>(record + d.offset, static_cast<std::size_t>(d.storageSize)),
                       *text);
  }
  std::pair<std::size_t, std::size_t> fieldBytes(std::size_t f) const override {
    const FieldDescriptor& d = schema.fields.at(f);
    return {static_cast<std::size_t>(d.offset), static_cast<std::size_t>(d.storageSize)};
  }
  TableSchema schema;
  std::unique_ptr<TextDecoder> text;
};

class FileStore : public TableStore {
 public:
  explicit FileStore(const std::filesystem::path& path) {
    // A large table is read as needed, by the writer and by the datasets: neither holds
    // its rows.
    asNeeded_ = tableFileSize(path) >= readAsNeededFrom();
    writer_ = TableWriter::open(path, asNeeded_ ? TableWriter::Reading::AsNeeded : TableWriter::Reading::Whole);
    refresh();
    followed();
  }

  std::string name() const override { return writer_->path().filename().string(); }
  const TableSchema& schema() const override { return schema_; }
  const std::vector<IndexDef>& indexes() const override { return indexes_; }
  const ValidityChecks* checks() const override { return checks_.checks.empty() ? nullptr : &checks_; }

  std::vector<StoredRow> loadRows() override {
    return guard([&] {
      std::vector<StoredRow> rows;
      listed([&] {
        rows.clear();
        rows.reserve(writer_->recordCount());
        const Identities known(*this);
        for (WriterRecordId id : writer_->recordIds()) rows.push_back({known.stableId(id), writer_->record(id)});
      });
      return rows;
    });
  }

  bool loadRecords(StoredRecords& out) override {
    guard([&] {
      listed([&] {
        out.layout = layout_;
        out.ids.clear();
        out.bytes.clear();
        out.asNeeded = asNeeded_;
        const std::vector<WriterRecordId> ids = writer_->recordIds();
        const std::size_t size = layout_->recordSize();
        out.ids.reserve(ids.size());
        const Identities known(*this);
        reserveIdentities(ids.size());
        if (asNeeded_) {
          for (WriterRecordId w : ids) out.ids.push_back(known.stableId(w));
          return;
        }
        out.bytes.resize(ids.size() * size);
        for (std::size_t i = 0; i < ids.size(); ++i) {
          out.ids.push_back(known.stableId(ids[i]));
          writer_->copyRecordBytes(ids[i], std::span<std::uint8_t>(out.bytes.data() + i * size, size));
        }
      });
    });
    return true;
  }

  void appendRecordBytes(RecordId id, std::vector<std::uint8_t>& out) override {
    guard([&] { writer_->appendRecordBytes(writerId(id), out); });
  }

  const std::uint8_t* recordBytes(RecordId id) override {
    // Rows are read field by field: the last one read is kept until the next change.
    if (id == readId_) return read_.data();
    guard([&] {
      readId_ = 0;
      // Rows read before a change of layout keep the layout they were read in: a record
      // of another size cannot be read into it.
      if (static_cast<std::size_t>(writer_->schema().recordSize) != layout_->recordSize())
        throw DatabaseError(name() + ": Table has been changed by another user.");
      read_.resize(layout_->recordSize());
      try {
        writer_->copyRecordBytes(writerId(id), read_);
      } catch (const ParadoxError&) {
        // The row's block was let go, or read again, and another process changed the
        // table meanwhile: caught up with by key, the row reads as it stands now (the
        // shared rows are read again at their next look at the table).  Caught up and
        // read in one hold of the lock, so that nobody changes the table between them.
        if (!keyed() || (!writer_->changedOnDisk() && writer_->readSerial() == seenSerial_)) throw;
        writer_->whileLocked([&] {
          catchUp();
          followWriter();
          if (static_cast<std::size_t>(writer_->schema().recordSize) != layout_->recordSize())
            throw DatabaseError(name() + ": Table has been changed by another user.");
          writer_->copyRecordBytes(writerId(id), read_);
        });
      }
      readId_ = id;
    });
    return read_.data();
  }

  void editing(RecordId id) override {
    if (!keyed()) return;
    const std::uint8_t* bytes = recordBytes(id);
    editBase_[id] = sumOf(std::span<const std::uint8_t>(bytes, layout_->recordSize()));
  }

  std::vector<std::uint8_t> readBlob(const Value& value) override {
    if (auto b = std::get_if<std::vector<std::uint8_t>>(&value.data())) return *b;
    if (auto s = std::get_if<std::string>(&value.data())) return {s->begin(), s->end()};
    if (auto ref = std::get_if<BlobRef>(&value.data())) return guard([&] { return writer_->readBlob(*ref); });
    return {};
  }

  std::optional<BlobPlace> blobPlace(const Value& value) override {
    if (auto ref = std::get_if<BlobRef>(&value.data())) return guard([&] { return writer_->blobPlace(*ref); });
    return std::nullopt;
  }

  std::string textToUtf8(std::string_view stored) const override { return writer_->toUtf8(stored); }

  RecordId append(std::vector<Value>& values) override {
    readId_ = 0;
    return guard([&] {
      // Caught up under the lock, as update and remove are: the writer then finds the
      // table as it left it, and every identity handed out keeps its record.
      RecordId id = 0;
      writer_->whileLocked([&] {
        catchUp();
        const WriterRecordId w = writer_->append(values);
        ++writes_;
        id = newIdentity(w);
      });
      return id;
    });
  }

  void update(RecordId id, std::vector<Value>& values) override {
    readId_ = 0;
    guard([&] {
      // The shared rows take the record's bytes, not the values given back.
      constexpr auto skip = TableWriter::StoredValues::Skip;
      if (batches_ > 0 && batchWrites_ > 0 && writer_->deferred()) {
        // The batch's kept changes are written only over the files as this writer
        // left them: a change by another process fails the batch whatever is done
        // here, so there is nothing to catch up with (the batch's end refuses it).
        writer_->update(writerId(id), values, skip);
      } else {
        writer_->whileLocked([&] {
          caughtUpUnchanged(id);
          writer_->update(writerId(id), values, skip);
        });
      }
      ++writes_;
      if (batches_ > 0) ++batchWrites_;
      editBase_.erase(id);
      if (keyed()) noteKey(id, writerId(id));
    });
  }

  void remove(RecordId id) override {
    readId_ = 0;
    guard([&] {
      writer_->whileLocked([&] {
        caughtUpUnchanged(id);
        const WriterRecordId w = writerId(id);
        writer_->remove(w);
        unbind(id);
        editBase_.erase(id);
      });
      ++writes_;
    });
  }

  void clear() override {
    readId_ = 0;
    guard([&] {
      // The writer empties the table as it finds it under the lock; no identity outlives it.
      writer_->empty();
      forgetIdentities();
      ++writes_;
      followed();
    });
  }

  std::uint64_t generation() override {
    // While a batch keeps changes, another process's change cannot be taken in (they
    // are written only over the files as this writer left them, and the batch's end
    // refuses the table then): the files are looked at again once the batch ends.
    return guard([&] {
      if (batches_ == 0 || !writer_->keepsChanges()) catchUp();
      followWriter();
      return knownGeneration();
    });
  }

  std::uint64_t knownGeneration() override { return writer_->diskStamp() + writes_ * 1000003u; }

  std::uint64_t reloadCount() const override { return reloads_; }

  void restructure(const std::function<void(TableWriter&)>& change) {
    readId_ = 0;
    catchUp();
    // The writer numbers its records afresh after a whole-table change (even a failed
    // one); rows read again take new identities.
    ++writes_;
    // Nothing names the records through the change: the bookkeeping goes before the
    // rewrite rather than beside it.
    forgetIdentities();
    try {
      change(*writer_);
    } catch (...) {
      forgetIdentities();
      refresh();
      followed();
      throw;
    }
    forgetIdentities();
    refresh();
    followed();
  }

  // Under the table's lock, which every writer takes for a change.
  void holdStill(const std::function<void()>& f) override { writer_->whileLocked(f); }

  void beginBatch() override {
    if (batches_++ == 0) {
      writer_->setDeferred(true);
      batchWrites_ = 0;
    }
  }

  void endBatch() override {
    if (batches_ == 0 || --batches_ > 0) return;
    readId_ = 0;
    batchWrites_ = 0;
    guard([&] { writer_->setDeferred(false); });
  }

 private:
  // Record identities are the writer's: unique in the process, never reused.

  // Reads the table again when another process changed it.  The writer numbers its
  // records afresh; each record keeps the identity it had here (found by its key, or
  // by its values in an unkeyed table), so a dataset's cursor and a row in edit
  // survive another process's append, update or delete of other rows.  Done under the
  // table's lock: the table read again is read whole before anyone changes it again.
  void catchUp() {
    if (!writer_->changedOnDisk()) return;
    writer_->whileLocked([&] {
      if (!writer_->changedOnDisk()) return;
      readId_ = 0;
      std::multimap<std::string, RecordId> before = identityKeys();
      writer_->reload();
      ++reloads_;
      refresh();
      renumber(std::move(before));
    });
  }

  // What tells each identity's record apart: a table read as needed cannot read its
  // records as they were once another process changed the file, so their keys, noted
  // as read, stand for them; others read theirs from the writer (still as numbered).
  std::multimap<std::string, RecordId> identityKeys() {
    std::multimap<std::string, RecordId> before;
    if (keyed()) {
      for (std::size_t i = 0; i < toWriter_.size(); ++i)
        if (toWriter_[i] != 0) before.emplace(std::string(keyOf(idsFrom_ + i)), idsFrom_ + i);
    } else if (writer_->numbering() == seenNumbering_) {
      const Identities known(*this);
      for (WriterRecordId w : writer_->recordIds())
        if (const RecordId id = known.find(w))
          before.emplace(RecordIdentityKey(writer_->record(w), schema_, keyFields_), id);
    }
    return before;
  }

  // The writer's records as numbered now take the identities of the records they are.
  void renumber(std::multimap<std::string, RecordId> before) {
    const bool byKeys = keyed();
    std::vector<std::pair<WriterRecordId, RecordId>> toStable;
    std::vector<WriterRecordId> unmatchedAfter;
    for (WriterRecordId w : writer_->recordIds()) {
      const std::string key = byKeys ? std::string(keyOfRecord(w)) : RecordIdentityKey(writer_->record(w), schema_, keyFields_);
      auto it = before.lower_bound(key);
      if (it == before.end() || it->first != key) {
        unmatchedAfter.push_back(w);
        continue;
      }
      toStable.emplace_back(w, it->second);
      before.erase(it);
    }
    // A record changed by the other process: the ones left over pair up in stored order.
    std::vector<std::pair<RecordId, RecordId>> left;  // stable ids in their old order
    for (const auto& [key, id] : before) left.emplace_back(id, id);
    std::sort(left.begin(), left.end());
    std::size_t k = 0;
    for (WriterRecordId w : unmatchedAfter) toStable.emplace_back(w, k < left.size() ? left[k++].first : nextStable_++);
    std::vector<WriterRecordId>().swap(toWriter_);
    toWriter_.reserve(static_cast<std::size_t>(nextStable_ - idsFrom_));
    for (const auto& [w, id] : toStable) bind(id, w);
    if (keyed())
      for (const auto& [w, id] : toStable) noteKey(id, w);
    followed();
  }

  // The writer as this store last followed it.
  void followed() {
    seenSerial_ = writer_->readSerial();
    seenNumbering_ = writer_->numbering();
  }

  // After every call into the writer: it may have read the table again on its own (a
  // block not as the primary index had it, a failed change undone).  Numbered as
  // before, every identity still names its record but the records may be more than
  // were listed: the shared rows are listed again.  Numbered afresh, the identities
  // follow their records by key (a table read as needed) or go.
  void followWriter() {
    if (writer_->readSerial() == seenSerial_) return;
    readId_ = 0;
    ++reloads_;
    ++writes_;
    if (writer_->numbering() == seenNumbering_) {
      followed();
    } else if (keyed()) {
      // Under the lock, caught up with the file on the way: the records are read as they
      // stand.  Identities that cannot follow go (the rows are read again) rather than
      // name the wrong records.
      try {
        writer_->whileLocked([&] {
          std::multimap<std::string, RecordId> before = identityKeys();
          if (writer_->changedOnDisk()) {
            writer_->reload();
            refresh();
          }
          renumber(std::move(before));
        });
      } catch (...) {
        forgetIdentities();
        followed();
        throw;
      }
    } else {
      forgetIdentities();
      followed();
    }
  }

  // Runs list (which lists the writer's records, noting those new here) caught up with
  // the file and under the table's lock, so that nobody changes the table while its
  // records are read; again until the writer has not read the table again on the way:
  // a listing never leaves out a record the index did not count.
  template <class F>
  void listed(F list) {
    writer_->whileLocked([&] {
      catchUp();
      for (int attempt = 0;; ++attempt) {
        followWriter();
        const std::uint64_t serial = writer_->readSerial();
        list();
        if (writer_->readSerial() == serial) return;
        if (attempt == 2) throw DatabaseError(name() + ": Table could not be read");
      }
    });
  }

  // Under the table's lock: catches up with other processes, which may have appended,
  // changed or deleted other rows meanwhile; only a change of this row itself refuses.
  void caughtUpUnchanged(RecordId id) {
    if (auto base = editBase_.find(id); base != editBase_.end() && keyed()) {
      // Compared with the row as it went into edit, whatever was caught up with since.
      catchUp();
      keyOfRecord(writerId(id));
      if (sumOf(key_) != base->second) throw DatabaseError(name() + ": Record has been changed by another user.");
      return;
    }
    if (!writer_->changedOnDisk()) return;
    std::optional<std::vector<Value>> before;
    std::optional<std::uint64_t> sum;
    try {
      before = writer_->record(writerId(id));
    } catch (const ParadoxError&) {
      // The row's block was let go since it was read: the row as noted then stands for it.
      if (!keyed() || !(sum = sumOf(id))) throw;
    }
    catchUp();
    bool same;
    if (before) {
      const std::vector<Value> now = writer_->record(writerId(id));
      same = now.size() == before->size();
      for (std::size_t f = 0; same && f < now.size(); ++f) same = SameStoredData(now[f].data(), (*before)[f].data());
    } else {
      keyOfRecord(writerId(id));
      same = sumOf(key_) == *sum;
    }
    if (!same) throw DatabaseError(name() + ": Record has been changed by another user.");
  }

  // Identities are handed out in turn, so each names its writer's record by its place
  // in toWriter_ (8 bytes a row, 0 once the record went): no map either way.  Finding a
  // record's identity takes a sorted copy, made where a whole listing needs it.
  void bind(RecordId id, WriterRecordId w) {
    if (id < idsFrom_) return;
    const std::size_t at = static_cast<std::size_t>(id - idsFrom_);
    if (toWriter_.size() <= at) toWriter_.resize(at + 1);
    toWriter_[at] = w;
  }
  void unbind(RecordId id) {
    if (id >= idsFrom_ && id - idsFrom_ < toWriter_.size()) toWriter_[static_cast<std::size_t>(id - idsFrom_)] = 0;
  }
  // Room for n more identities, so that a first listing takes no more than it needs.
  void reserveIdentities(std::size_t n) {
    const std::size_t upTo = static_cast<std::size_t>(nextStable_ - idsFrom_) + n;
    if (toWriter_.capacity() < upTo) toWriter_.reserve(upTo);
    if (!keyed() || nextStable_ < keysFrom_) return;
    const std::size_t keysUpTo = static_cast<std::size_t>(nextStable_ - keysFrom_) + n;
    if (keys_.capacity() < keysUpTo * keySize_) keys_.reserve(keysUpTo * keySize_);
    if (sums_.capacity() < keysUpTo) sums_.reserve(keysUpTo);
  }
  // A record new to this store takes the next identity.
  RecordId newIdentity(WriterRecordId w) {
    const RecordId id = nextStable_++;
    bind(id, w);
    if (keyed()) noteKey(id, w);
    return id;
  }
  // The identities as handed out, by writer record: for listing every record.
  class Identities {
   public:
    explicit Identities(FileStore& store) : store_(store) {
      for (std::size_t i = 0; i < store.toWriter_.size(); ++i)
        if (store.toWriter_[i] != 0) byWriter_.emplace_back(store.toWriter_[i], store.idsFrom_ + i);
      std::sort(byWriter_.begin(), byWriter_.end());
    }
    // 0 when the record has none.
    RecordId find(WriterRecordId w) const {
      auto it = std::lower_bound(byWriter_.begin(), byWriter_.end(), std::pair<WriterRecordId, RecordId>(w, 0));
      return it != byWriter_.end() && it->first == w ? it->second : 0;
    }
    // The record's identity, a new one for a record not listed before.
    RecordId stableId(WriterRecordId w) const {
      const RecordId id = find(w);
      return id ? id : store_.newIdentity(w);
    }

   private:
    FileStore& store_;
    std::vector<std::pair<WriterRecordId, RecordId>> byWriter_;
  };

  // A keyed table read as needed notes each record's key by its identity (keys_ holds
  // keySize_ bytes for each identity from keysFrom_ on).
  bool keyed() const { return asNeeded_ && keySize_ > 0; }
  std::string_view keyOf(RecordId id) const {
    const std::size_t at = static_cast<std::size_t>(id - keysFrom_) * keySize_;
    if (id < keysFrom_ || at + keySize_ > keys_.size()) return {};
    return {reinterpret_cast<const char*>(keys_.data()) + at, keySize_};
  }
  // Every record takes a new identity (the table was emptied or rewritten).
  void forgetIdentities() {
    // Let go for good: a large table's bookkeeping is worth giving back (a rewrite follows).
    std::vector<WriterRecordId>().swap(toWriter_);
    std::vector<std::uint8_t>().swap(keys_);
    std::vector<std::uint64_t>().swap(sums_);
    editBase_.clear();
    idsFrom_ = keysFrom_ = nextStable_;
  }
  std::string_view keyOfRecord(WriterRecordId w) {
    key_.resize(static_cast<std::size_t>(writer_->schema().recordSize));
    writer_->copyRecordBytes(w, key_);
    return {reinterpret_cast<const char*>(key_.data()), std::min(keySize_, key_.size())};
  }
  // With its key, a sum of the whole record as read, which stands for the record once
  // it cannot be read as it was.
  void noteKey(RecordId id, WriterRecordId w) {
    if (id < keysFrom_) return;
    const std::string_view key = keyOfRecord(w);
    const std::size_t at = static_cast<std::size_t>(id - keysFrom_) * keySize_;
    if (keys_.size() < at + keySize_) keys_.resize(at + keySize_);
    std::copy(key.begin(), key.end(), keys_.begin() + static_cast<std::ptrdiff_t>(at));
    const std::size_t n = static_cast<std::size_t>(id - keysFrom_);
    if (sums_.size() <= n) sums_.resize(n + 1);
    sums_[n] = sumOf(key_);
  }
  // A record's sum (XXH3, 64 bits: a large table's every record is summed as it is listed).
  static std::uint64_t sumOf(std::span<const std::uint8_t> record) { return XXH3_64bits(record.data(), record.size()); }
  std::optional<std::uint64_t> sumOf(RecordId id) const {
    if (id < keysFrom_ || static_cast<std::size_t>(id - keysFrom_) >= sums_.size()) return std::nullopt;
    return sums_[static_cast<std::size_t>(id - keysFrom_)];
  }

  WriterRecordId writerId(RecordId id) const {
    const WriterRecordId w =
        id >= idsFrom_ && id - idsFrom_ < toWriter_.size() ? toWriter_[static_cast<std::size_t>(id - idsFrom_)] : 0;
    if (w == 0) throw DatabaseError(name() + ": Record has been deleted by another user.");
    return w;
  }

  void refresh() {
    schema_ = writer_->schema();
    if (!layout_ || layout_->schema.fields.size() != schema_.fields.size() ||
        layout_->schema.recordSize != schema_.recordSize || layout_->text->codePage() != writer_->codePage() ||
        !std::equal(schema_.fields.begin(), schema_.fields.end(), layout_->schema.fields.begin(),
                     [](const FieldDescriptor& a, const FieldDescriptor& b) {
                       return a.type == b.type && a.offset == b.offset && a.storageSize == b.storageSize;
                     }))
      layout_ = std::make_shared<FileLayout>(schema_, writer_->codePage());
    const TableDefinition def = writer_->definition();
    indexes_.clear();
    keyFields_ = def.keyFields;
    // The key fields lead the record.
    std::size_t keySize = 0;
    if (keyFields_ > 0 && static_cast<std::size_t>(keyFields_) <= schema_.fields.size()) {
      const FieldDescriptor& last = schema_.fields[static_cast<std::size_t>(keyFields_ - 1)];
      keySize = static_cast<std::size_t>(last.offset + last.storageSize);
    }
    if (keySize != keySize_ || static_cast<std::size_t>(schema_.recordSize) != recordSize_) {
      // Keys noted in another layout mean nothing now: identities from here on note theirs.
      keySize_ = keySize;
      recordSize_ = static_cast<std::size_t>(schema_.recordSize);
      keys_.clear();
      sums_.clear();
      keysFrom_ = nextStable_;
    }
    if (def.keyFields > 0) {
      IndexDef pk;
      pk.primary = pk.unique = true;
      for (int i = 0; i < def.keyFields; ++i) pk.fields.push_back(def.fields[static_cast<std::size_t>(i)].name);
      indexes_.push_back(pk);
    }
    for (const auto& ix : def.indexes) {
      IndexDef d;
      d.name = ix.name;
      d.fields = ix.fields;
      d.caseInsensitive = ix.caseInsensitive;
      indexes_.push_back(d);
    }
    checks_ = ValidityChecks{};
    checks_.fields = schema_.fields;
    for (const auto& c : def.checks) {
      const int f = schema_.fieldIndex(c.field);
      if (f < 0) continue;
      const auto& fd = schema_.fields[static_cast<std::size_t>(f)];
      FieldCheck fc;
      fc.fieldNumber = f + 1;
      fc.fieldName = fd.name;
      fc.type = fd.type;
      fc.storageSize = fd.storageSize;
      fc.required = c.required;
      fc.minimum = c.minimum;
      fc.maximum = c.maximum;
      fc.defaultValue = c.defaultValue;
      fc.picture = c.picture;
      checks_.checks.push_back(std::move(fc));
    }
  }

  // File-layer errors reach the datasets as the engine's database errors.
  template <class F>
  auto guard(F&& f) -> decltype(f()) {
    // Whatever the call did, the identities follow the writer.
    struct Follow {
      FileStore& store;
      ~Follow() {
        try {
          store.followWriter();
        } catch (...) {
          // Followed at the next call.
        }
      }
    } follow{*this};
    try {
      return guardErrors(f);
    } catch (...) {
      // A failed change while changes are kept may have dropped them: the shared rows
      // are read again from what the writer holds now.
      if (batches_ > 0 || writer_->deferred()) ++writes_;
      throw;
    }
  }

  template <class F>
  auto guardErrors(F& f) -> decltype(f()) {
    try {
      return f();
    } catch (const DatabaseError&) {
      throw;
    } catch (const ValidityCheckError& e) {
      throw DatabaseError(name() + ": " + e.reason());
    } catch (const KeyViolationError&) {
      throw DatabaseError(name() + ": Key violation.");
    } catch (const ParadoxError& e) {
      throw DatabaseError(name() + ": " + e.reason());
    }
  }

  std::unique_ptr<TableWriter> writer_;
  // Rows read before a change of layout keep the layout they were read in.
  std::shared_ptr<const FileLayout> layout_;
  // The writer's record of each identity from idsFrom_ on (0: gone).
  std::vector<WriterRecordId> toWriter_;
  RecordId idsFrom_ = 1;
  RecordId nextStable_ = 1;
  std::uint64_t reloads_ = 0;
  int keyFields_ = 0;
  TableSchema schema_;
  std::vector<IndexDef> indexes_;
  ValidityChecks checks_;
  std::uint64_t writes_ = 0;
  // A large table: its rows are read as needed (StoredRecords::asNeeded); the last row
  // read, by its identity (0: none).
  bool asNeeded_ = false;
  RecordId readId_ = 0;
  std::vector<std::uint8_t> read_;
  std::size_t keySize_ = 0;
  std::size_t recordSize_ = 0;
  std::vector<std::uint8_t> keys_;
  std::vector<std::uint64_t> sums_;  // by identity as keys_
  std::unordered_map<RecordId, std::uint64_t> editBase_;  // rows in edit: their sums then
  std::uint64_t seenSerial_ = 0, seenNumbering_ = 0;
  RecordId keysFrom_ = 1;
  std::vector<std::uint8_t> key_;
  int batches_ = 0;
  std::uint64_t batchWrites_ = 0;  // changes kept by the batch under way
};

}  // namespace

void setReadAsNeededFrom(std::uint64_t fileBytes) { asNeededFrom = fileBytes; }
std::uint64_t readAsNeededFrom() { return asNeededFrom; }

bool isFileStore(const TableStore& store) { return dynamic_cast<const FileStore*>(&store) != nullptr; }

void restructureFileStore(TableStore& store, const std::function<void(TableWriter&)>& change) {
  dynamic_cast<FileStore&>(store).restructure(change);
}

std::unique_ptr<TableStore> openFileStore(const std::filesystem::path& dbPath) {
  try {
    return std::make_unique<FileStore>(dbPath);
  } catch (const DatabaseError&) {
    throw;
  } catch (const std::exception& e) {
    throw DatabaseError(e.what());
  }
}

}  // namespace qx::paradox
