// Whole-table changes: empty, pack, rebuild to a definition, and restructure (fields
// added, dropped or changed, converting what converts).  Each builds a fresh model of the
// table and writes every file in one journalled step.
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <limits>
#include <cstdio>
#include <cstring>
#include <set>

#include "bytes.h"
#include "qx/base/ctext.h"
#include "qx/base/format.h"
#include "file_bytes.h"
#include "writer_internal.h"

namespace qx::paradox {

namespace fs = std::filesystem;
using namespace detail;

namespace {
// A fresh model of a table at path with the given layout and no records.
std::unique_ptr<TableWriter::Impl> freshModel(const fs::path& path, const std::vector<FieldDef>& fields, int keyFields,
                                              int blockSize, uint16_t codePage) {
  auto m = std::make_unique<TableWriter::Impl>();
  m->setNames(path);
  m->codePage = codePage ? codePage : 1252;
  m->enc = std::make_unique<TextEncoder>(m->codePage);
  m->dec = std::make_unique<TextDecoder>(m->codePage);
  m->setFields(fields);
  m->setKey(keyFields);
  m->blockSize = blockSizeFor(blockSize, m->schema.recordSize, m->dbName);
  m->freshHeader = true;
  m->pxName = m->fileFor(".PX");
  m->valName = m->fileFor(".VAL");
  m->syncBlocks();
  m->mb.dbPath = path;
  m->mb.dbName = m->dbName;
  m->mb.mbName = m->fileFor(".MB");
  m->mb.mbEdit.name = m->mb.mbName;
  return m;
}

// Fills a fresh model with records (values with blob bytes), packed into full blocks in
// key order.  Key violations throw.
void fillPacked(TableWriter::Impl& m, std::vector<std::vector<Value>>& rows) {
  std::vector<Rec> recs;
  recs.reserve(rows.size());
  for (auto& v : rows) {
    Rec r;
    r.id = newRecordId();
    r.bytes = m.encode(v, nullptr);
    recs.push_back(std::move(r));
  }
  if (m.keyFields) {
    std::stable_sort(recs.begin(), recs.end(), [&](const Rec& a, const Rec& b) { return m.blocks.compareKey(a.bytes.data(), b.bytes.data()) < 0; });
    for (size_t i = 1; i < recs.size(); ++i)
      if (m.blocks.compareKey(recs[i - 1].bytes.data(), recs[i].bytes.data()) == 0) throw KeyViolationError(m.dbName);
  }
  for (auto& r : recs) m.blocks.appendPacked(std::move(r));
}

// Writes whole files over the table's files in one journalled step, in the order given
// (one edit per file the table keeps); files of the table that are not among them (old
// index files) go.
void replaceFiles(const TableWriter::Impl& m, std::vector<FileEdit> edits, bool keepMbWhenUnused) {
  std::set<std::string> keep;
  const auto existing = siblings(m.dbPath);
  for (auto& e : edits) {
    keep.insert(upper(e.name));
    // Files that exist keep the name they have on disk, whatever its case.
    for (const auto& [ext, p] : existing)
      if (upper(p.filename().string()) == upper(e.name)) e.name = p.filename().string();
  }
  for (const auto& [ext, p] : existing) {
    if (!isTableExt(ext) || keep.count(upper(p.filename().string()))) continue;
    if (ext == ".MB" && keepMbWhenUnused) continue;
    FileEdit e;
    e.name = p.filename().string();
    e.remove = true;
    edits.push_back(std::move(e));
  }
  commitEdits(m.dir, journalName(m.dbPath), edits);
}

// A file's whole image as an edit.
FileEdit wholeFile(const std::string& name, std::vector<uint8_t> img) {
  FileEdit e;
  e.name = name;
  e.size = img.size();
  e.writes.emplace_back(0, std::move(img));
  return e;
}

// Writes a model's whole images over the table's files in one journalled step.
void commitWhole(TableWriter::Impl& m, bool keepMbWhenUnused) {
  auto imgs = m.wholeImages();
  if (m.hasBlobs) {
    m.mb.ensureMb();
    imgs[m.mb.mbName] = m.mb.image();
  }
  std::vector<FileEdit> edits;
  for (auto& [name, img] : imgs) edits.push_back(wholeFile(name, std::move(img)));
  imgs.clear();
  replaceFiles(m, std::move(edits), keepMbWhenUnused);
}

// Every record of a loaded model as values with blob bytes read out.
std::vector<std::vector<Value>> materialize(const TableWriter::Impl& m) {
  std::vector<std::vector<Value>> rows;
  rows.reserve(m.blocks.recordCount());
  for (const auto& b : m.blocks.chain)
    for (size_t k = 0; k < b->size(); ++k) {
      auto v = m.decodeAll(m.blocks.record(*b, k));
      for (size_t i = 0; i < v.size(); ++i)
        if (auto ref = std::get_if<BlobRef>(&v[i].data())) v[i] = Value(v[i].type(), m.readBlobBytes(*ref));
      rows.push_back(std::move(v));
    }
  return rows;
}

// Text of a value for conversions to Alpha and memo.
std::optional<std::string> asText(const Value& v) {
  const auto& d = v.data();
  if (auto s = std::get_if<std::string>(&d)) return *s;
  if (auto x = std::get_if<double>(&d)) return qx::base::GeneralDecimal(*x, 15);
  if (auto x = std::get_if<int32_t>(&d)) return std::to_string(*x);
  if (auto x = std::get_if<bool>(&d)) return std::string(*x ? "True" : "False");
  if (auto x = std::get_if<Date>(&d)) return formatDate(*x);
  if (auto x = std::get_if<Time>(&d)) return formatTime(*x);
  if (auto x = std::get_if<Timestamp>(&d)) return formatTimestamp(*x);
  if (auto x = std::get_if<Bcd>(&d)) return x->text;
  if (auto x = std::get_if<std::vector<uint8_t>>(&d)) return std::string(x->begin(), x->end());
  return std::nullopt;
}

std::optional<double> asNumber(const Value& v) {
  const auto& d = v.data();
  if (auto x = std::get_if<double>(&d)) return *x;
  if (auto x = std::get_if<int32_t>(&d)) return *x;
  if (auto x = std::get_if<bool>(&d)) return *x ? 1.0 : 0.0;
  if (auto x = std::get_if<Bcd>(&d)) return x->value;
  if (auto x = std::get_if<std::string>(&d)) {
    // Blanks around the number, as a user typed it; nothing else.
    const std::optional<double> r = qx::base::ParseDecimal(qx::base::Trim(*x));
    if (r && std::isfinite(*r)) return r;
  }
  return std::nullopt;
}

// A value of one field type turned into another, keeping what converts; null otherwise.
Value convertValue(const Value& v, FieldType from, const FieldDescriptor& to, const TextEncoder& enc) {
  if (v.isNull()) return Value(to.type, {});
  auto numeric = [](FieldType t) {
    return t == FieldType::Short || t == FieldType::Long || t == FieldType::AutoInc || t == FieldType::Number ||
           t == FieldType::Money || t == FieldType::Bcd || t == FieldType::Logical;
  };
  if (from == to.type && !isBlobType(to.type) && to.type != FieldType::Alpha) return Value(to.type, v.data());
  switch (to.type) {
    case FieldType::Alpha: {
      auto t = asText(v);
      if (!t) return Value(to.type, {});
      // Cut at a whole character of the code page.
      std::string stored = enc.fromUtf8(*t);
      if (static_cast<int>(stored.size()) > to.storageSize) {
        std::string cut = *t;
        while (!cut.empty() && static_cast<int>(enc.fromUtf8(cut).size()) > to.storageSize) {
          cut.pop_back();
          while (!cut.empty() && (static_cast<unsigned char>(cut.back()) & 0xC0) == 0x80) cut.pop_back();
          if (!cut.empty() && (static_cast<unsigned char>(cut.back()) & 0xC0) == 0xC0) cut.pop_back();
        }
        t = cut;
      }
      return Value(to.type, *t);
    }
    case FieldType::Memo:
    case FieldType::FmtMemo:
    case FieldType::Binary:
    case FieldType::Graphic:
    case FieldType::Ole: {
      if (auto b = std::get_if<std::vector<uint8_t>>(&v.data())) return Value(to.type, *b);
      auto t = asText(v);
      if (!t) return Value(to.type, {});
      return Value(to.type, *t);
    }
    case FieldType::Short:
    case FieldType::Long:
    case FieldType::AutoInc: {
      auto n = asNumber(v);
      const double lim = to.type == FieldType::Short ? 32767.0 : 2147483647.0;
      if (!n || !std::isfinite(*n)) return Value(to.type, {});
      double r = std::round(*n);
      if (r < -lim || r > lim) return Value(to.type, {});
      return Value(to.type, static_cast<int32_t>(r));
    }
    case FieldType::Number:
    case FieldType::Money: {
      auto n = asNumber(v);
      return n ? Value(to.type, *n) : Value(to.type, {});
    }
    case FieldType::Bcd: {
      auto n = asNumber(v);
      if (!n) return Value(to.type, {});
      return Value(to.type, Bcd{qx::base::FixedDecimal(*n, to.declaredSize), *n});
    }
    case FieldType::Logical: {
      if (auto b = std::get_if<bool>(&v.data())) return Value(to.type, *b);
      if (numeric(from)) {
        auto n = asNumber(v);
        return n ? Value(to.type, *n != 0) : Value(to.type, {});
      }
      if (auto s = std::get_if<std::string>(&v.data())) {
        std::string u = upper(*s);
        if (u == "TRUE" || u == "T" || u == "YES" || u == "Y") return Value(to.type, true);
        if (u == "FALSE" || u == "F" || u == "NO" || u == "N") return Value(to.type, false);
      }
      return Value(to.type, {});
    }
    case FieldType::Date:
      if (auto x = std::get_if<Timestamp>(&v.data())) return Value(to.type, Date{x->days});
      return Value(to.type, {});
    case FieldType::Time:
      if (auto x = std::get_if<Timestamp>(&v.data())) return Value(to.type, Time{x->ms});
      return Value(to.type, {});
    case FieldType::Timestamp:
      if (auto x = std::get_if<Date>(&v.data())) return Value(to.type, Timestamp{x->days, 0});
      return Value(to.type, {});
    case FieldType::Bytes:
      if (auto b = std::get_if<std::vector<uint8_t>>(&v.data())) return Value(to.type, *b);
      if (auto s = std::get_if<std::string>(&v.data())) return Value(to.type, std::vector<uint8_t>(s->begin(), s->end()));
      return Value(to.type, {});
  }
  return Value(to.type, {});
}



// The table as it is, with its indexes, checks, counter and header, but no records:
// what emptying and packing write.
std::unique_ptr<TableWriter::Impl> emptyCopyOf(const TableWriter::Impl& old) {
  auto m = freshModel(old.dbPath, old.definition().fields, old.keyFields, old.blockSize, old.codePage);
  m->indexes.list = old.indexes.list;
  m->syncBlocks();
  m->checks = old.checks;
  m->autoInc = old.autoInc;
  m->header = old.header;
  m->freshHeader = false;
  return m;
}
}  // namespace

void TableWriter::create(const fs::path& dbPath, const TableDefinition& def, bool overwrite) {
  // The table's own file name as found on disk, when one exists.
  fs::path path = dbPath;
  {
    auto sib = siblings(dbPath);
    if (auto it = sib.find(".DB"); it != sib.end() && upper(dbPath.extension().string()) == ".DB") {
      if (!overwrite) throw TableExistsError(it->second.string());
      path = it->second;
    }
  }
  TableLock lock(path);
  recoverUnlocked(path);
  auto m = freshModel(path, def.fields, def.keyFields, def.blockSize, def.codePage);
  m->resolveIndexes(def.indexes);
  m->resolveChecks(def.checks);
  if (m->hasBlobs) m->mb.ensureMb();
  commitWhole(*m, false);
}

void TableWriter::empty() {
  writeKept(impl_);
  TableLock lock(impl_->dbPath);
  catchUpWhole(impl_);
  guarded(impl_, [&] {
    impl_->mutating = true;  // the model is read again afterwards in any case
    Impl& old = *impl_;
    auto m = emptyCopyOf(old);
    if (m->hasBlobs) m->mb.ensureMb();
    commitWhole(*m, false);
    impl_->load(old.dbPath, true);
  });
}

void TableWriter::pack() {
  writeKept(impl_);
  TableLock lock(impl_->dbPath);
  catchUpWhole(impl_);
  readEveryBlock(impl_);
  guarded(impl_, [&] {
    impl_->mutating = true;  // the model is read again afterwards in any case
    Impl& old = *impl_;
    auto rows = materialize(old);
    auto m = emptyCopyOf(old);
    m->indexesUsable = old.indexesUsable;
    fillPacked(*m, rows);
    if (!m->indexesUsable) throw ParadoxError(m->dbName, "cannot rebuild the index files: " + old.indexProblem);
    commitWhole(*m, false);
    impl_->load(old.dbPath, true);
  });
}

void TableWriter::rebuild(const TableDefinition& def) {
  writeKept(impl_);
  TableLock lock(impl_->dbPath);
  catchUpWhole(impl_);
  readEveryBlock(impl_);
  guarded(impl_, [&] {
    impl_->mutating = true;  // the model is read again afterwards in any case
    Impl& old = *impl_;
    // The definition's key must be the table's leading fields, by name.
    for (int i = 0; i < def.keyFields; ++i) {
      if (static_cast<size_t>(i) >= def.fields.size()) throw ParadoxError(old.dbName, "the definition's key has more fields than the definition");
      const std::string& want = def.fields[static_cast<size_t>(i)].name;
      if (static_cast<size_t>(i) >= old.schema.fields.size() || !sameName(old.schema.fields[static_cast<size_t>(i)].name, want))
        throw ParadoxError(old.dbName, "key field \"" + want + "\" is not field " + std::to_string(i + 1) + " of the table");
    }
    auto rows = materialize(old);
    auto present = old.definition();
    auto m = freshModel(old.dbPath, present.fields, def.keyFields, std::max(old.blockSize, def.blockSize), old.codePage);
    m->autoInc = old.autoInc;
    m->header = old.header;
    m->freshHeader = m->blockSize != old.blockSize;
    m->resolveIndexes(def.indexes);
    m->resolveChecks(def.checks);
    fillPacked(*m, rows);
    commitWhole(*m, false);
    impl_->load(old.dbPath, true);
  });
}

namespace {
void restructure(std::unique_ptr<TableWriter::Impl>& impl, const std::vector<FieldDef>& fields,
                 const std::vector<int>& sourceOf,  // per new field: old field index or -1
                 std::vector<IndexDefinition> indexes, std::vector<CheckDefinition> checks, int keyFields) {
  writeKept(impl);
  TableLock lock(impl->dbPath);
  checkFresh(*impl);
  readEveryBlock(impl);
  guarded(impl, [&] {
    impl->mutating = true;
    TableWriter::Impl& old = *impl;
    auto rows = materialize(old);
    int recordSize = 0;
    for (const auto& f : fields) recordSize += storageSizeFor(f.type, f.size);
    auto m = freshModel(old.dbPath, fields, keyFields, blockSizeFor(old.blockSize, recordSize, old.dbName), old.codePage);
    m->autoInc = old.autoInc;
    // Indexes and checks follow their fields; those that lost a field or no longer suit it go.
    std::vector<IndexDefinition> keptIx;
    for (auto& ix : indexes) {
      bool ok = true;
      for (const auto& n : ix.fields) {
        int f = m->schema.fieldIndex(n);
        ok = ok && f >= 0 && !isBlobType(m->schema.fields[static_cast<size_t>(f)].type);
      }
      if (ok && keyFields > 0) keptIx.push_back(ix);
    }
    m->resolveIndexes(keptIx);
    std::vector<CheckDefinition> keptChecks;
    for (auto& c : checks) {
      int f = m->schema.fieldIndex(c.field);
      if (f < 0) continue;
      const auto& to = m->schema.fields[static_cast<size_t>(f)];
      int src = sourceOf[static_cast<size_t>(f)];
      FieldType from = src >= 0 ? old.schema.fields[static_cast<size_t>(src)].type : to.type;
      for (auto* v : {&c.minimum, &c.maximum, &c.defaultValue})
        if (*v) {
          Value cv = convertValue(**v, from, to, *m->enc);
          if (cv.isNull()) v->reset();
          else *v = cv;
        }
      if (c.required || c.minimum || c.maximum || c.defaultValue || !c.picture.empty()) keptChecks.push_back(c);
    }
    m->resolveChecks(keptChecks);
    std::vector<std::vector<Value>> newRows;
    newRows.reserve(rows.size());
    int32_t counter = 0;
    bool addedAuto = false;
    for (auto& r : rows) {
      std::vector<Value> v;
      ++counter;
      for (size_t i = 0; i < fields.size(); ++i) {
        const auto& to = m->schema.fields[i];
        const int src = sourceOf[i];
        if (src < 0) {
          if (to.type == FieldType::AutoInc) {
            v.emplace_back(to.type, counter);
            addedAuto = true;
          } else {
            v.emplace_back(to.type, std::monostate{});
          }
        } else {
          v.push_back(convertValue(r[static_cast<size_t>(src)], old.schema.fields[static_cast<size_t>(src)].type, to, *m->enc));
        }
      }
      newRows.push_back(std::move(v));
    }
    for (size_t i = 0; i < fields.size(); ++i)
      if (sourceOf[i] < 0 && fields[i].type == FieldType::AutoInc) addedAuto = true;
    if (addedAuto) m->autoInc = std::max<uint32_t>(m->autoInc, static_cast<uint32_t>(counter));
    fillPacked(*m, newRows);
    commitWhole(*m, false);
    impl->load(old.dbPath, true);
  });
}
}  // namespace

namespace {
// The model of a table with fields added at the end, with the table's Autoincrement number,
// the definition's indexes (a keyed table's) and checks; null when the new layout would
// move a field the table has.
std::unique_ptr<TableWriter::Impl> modelWithFieldsAdded(const TableWriter::Impl& old, const std::vector<FieldDef>& fields,
                                                       const TableDefinition& def) {
  int recordSize = 0;
  for (const auto& f : fields) recordSize += storageSizeFor(f.type, f.size);
  auto m = freshModel(old.dbPath, fields, def.keyFields, blockSizeFor(old.blockSize, recordSize, old.dbName), old.codePage);
  for (size_t i = 0; i < old.schema.fields.size(); ++i) {
    const auto& a = old.schema.fields[i];
    const auto& b = m->schema.fields[i];
    if (a.type != b.type || a.offset != b.offset || a.storageSize != b.storageSize) return nullptr;
  }
  m->autoInc = old.autoInc;
  std::vector<IndexDefinition> keptIx;
  if (def.keyFields > 0) keptIx = def.indexes;
  m->resolveIndexes(keptIx);
  std::vector<CheckDefinition> keptChecks;
  for (const auto& c : def.checks)
    if (c.required || c.minimum || c.maximum || c.defaultValue || !c.picture.empty()) keptChecks.push_back(c);
  m->resolveChecks(keptChecks);
  return m;
}
}  // namespace

namespace {
// The table's blocks are not as the model had them, or not in key order: nothing was
// written, and the rewrite in memory does the work.
struct NotStreamable {};

// Records read from a .DB a block at a time.
class BlockReader {
 public:
  BlockReader(const fs::path& p, size_t headerSize, size_t blockSize)
      : path_(p), fd_(::open(p.c_str(), O_RDONLY | O_CLOEXEC)), hs_(headerSize), block_(blockSize) {
    if (fd_ < 0) throw ParadoxError(p.string(), "cannot open file");
  }
  ~BlockReader() { ::close(fd_); }
  BlockReader(const BlockReader&) = delete;
  BlockReader& operator=(const BlockReader&) = delete;
  // File block no (1-based); its bytes.
  const uint8_t* read(int no) {
    const uint64_t at = hs_ + static_cast<uint64_t>(no - 1) * block_.size();
    const long long n = file_bytes::preadUpTo(fd_, block_.data(), block_.size(), at);
    if (n < 0) throw ParadoxError(path_.string(), std::string("cannot read: ") + std::strerror(errno));
    if (static_cast<size_t>(n) != block_.size()) throw NotStreamable{};
    return block_.data();
  }

 private:
  fs::path path_;
  int fd_;
  uint64_t hs_;
  std::vector<uint8_t> block_;
};

// Fields added at the end, for a table of any size without holding it: the records are
// read from the .DB a block at a time in the chain's order and written packed, with the
// new fields' bytes after them (null, or the number of an added Autoincrement field),
// straight into the journal a piece at a time; the .PX and the secondary indexes are
// built from what was written (each block's first key, each record's index entries);
// the blob file stays as it is.  The files are byte for byte those of the rewrite in
// memory below.  False (nothing done) when the new layout would move a field the table
// has, or the table's records are not in key order.
bool addFieldsStreamed(std::unique_ptr<TableWriter::Impl>& impl, const std::vector<FieldDef>& fields,
                       const TableDefinition& def) {
  writeKept(impl);
  TableWriter::Impl& old = *impl;
  auto m = modelWithFieldsAdded(old, fields, def);
  if (!m) return false;
  if (old.header.size() < 4) return false;
  TableLock lock(old.dbPath);
  checkFresh(old);
  bool streamed = false;
  guarded(impl, [&] {
    impl->mutating = true;
    TableWriter::Impl& o = *impl;
    // The blob file goes on as it is when the table had one for its blob fields (the new
    // model is dropped after the write, so it need not know the blob file's blocks).
    const bool keepMb = o.hasBlobs && o.mb.mbExists;
    if (keepMb) m->hasBlobs = false;

    // The chain as the model has it (each block's file block and records), then nothing
    // of the old table is held.
    std::vector<std::pair<int, size_t>> chain;
    chain.reserve(o.blocks.chain.size());
    for (const auto& b : o.blocks.chain) chain.emplace_back(b->fileNo, b->size());
    const size_t n = o.blocks.recordCount();
    const size_t oldSize = static_cast<size_t>(o.schema.recordSize);
    const size_t oldBlock = static_cast<size_t>(o.blockSize);
    const size_t oldHeader = le16(o.header.data() + 2);
    o.blocks.release();
    o.images.clear();
    o.indexes.forget();

    std::vector<size_t> autoFields;
    for (size_t i = o.schema.fields.size(); i < m->schema.fields.size(); ++i)
      if (m->schema.fields[i].type == FieldType::AutoInc) autoFields.push_back(i);
    if (!autoFields.empty()) m->autoInc = std::max<uint32_t>(m->autoInc, static_cast<uint32_t>(n));
    const size_t cap = static_cast<size_t>(m->blocks.capacity());
    const size_t blocks = (n + cap - 1) / cap;
    if (blocks > 0xFFFF) throw ParadoxError(m->dbName, "table is full");
    const size_t bs = static_cast<size_t>(m->blockSize);
    const size_t rs = static_cast<size_t>(m->schema.recordSize);
    const size_t ks = static_cast<size_t>(m->keySize);
    const IndexContext ic = m->indexContext();
    std::vector<TreeEntry> leaves;
    if (m->keyFields) leaves.reserve(blocks);
    std::vector<std::vector<uint8_t>> entries(m->indexes.list.size());

    std::vector<FileEdit> edits;
    FileEdit db;
    db.name = m->dbName;
    const std::vector<uint8_t> head =
        m->headerFor(static_cast<uint32_t>(n), static_cast<int>(blocks), blocks ? 1 : 0, static_cast<int>(blocks));
    const uint64_t dbSize = head.size() + blocks * bs;
    if (dbSize > std::numeric_limits<uint32_t>::max()) throw ParadoxError(m->dbName, "table is full");
    db.streamed = {{0, static_cast<uint32_t>(dbSize)}};
    db.size = dbSize;
    db.stream = [&](const std::function<void(const uint8_t*, size_t)>& sink) {
      constexpr size_t kPiece = size_t{1} << 20;
      std::vector<uint8_t> out = head;
      out.reserve(kPiece + bs);
      std::vector<uint8_t> block(bs, 0);
      std::vector<uint8_t> lastKey;
      BlockReader in(o.dbPath, oldHeader, oldBlock);
      size_t done = 0, inBlock = 0;
      int blockNo = 1;
      for (const auto& [fileNo, count] : chain) {
        const uint8_t* src = in.read(fileNo);
        const uint16_t lastOff = le16(src + 4);
        const size_t has = static_cast<uint16_t>(lastOff + oldSize) == 0 ? 0 : lastOff / oldSize + 1;
        if (has != count || lastOff % oldSize != 0 || done + count > n) throw NotStreamable{};
        for (size_t k = 0; k < count; ++k) {
          uint8_t* r = block.data() + 6 + inBlock * rs;
          std::memcpy(r, src + 6 + k * oldSize, oldSize);
          ++done;
          for (size_t f : autoFields)
            encodeField(m->dbName, m->schema.fields[f], Value(FieldType::AutoInc, static_cast<int32_t>(done)), *m->enc,
                        r + m->schema.fields[f].offset);
          if (m->keyFields) {
            if (!lastKey.empty()) {
              const int order = m->blocks.compareKey(lastKey.data(), r);
              if (order == 0) throw KeyViolationError(m->dbName);
              if (order > 0) throw NotStreamable{};
            }
            lastKey.assign(r, r + ks);
            if (inBlock == 0) leaves.push_back({lastKey, blockNo, 0});
          }
          for (size_t i = 0; i < entries.size(); ++i) m->indexes.addEntry(ic, m->indexes.list[i], r, blockNo, entries[i]);
          if (++inBlock < cap && done < n) continue;
          putBlockHeader(block.data(), done < n ? blockNo + 1 : 0, blockNo - 1, static_cast<int>(inBlock), static_cast<int>(rs));
          out.insert(out.end(), block.begin(), block.end());
          std::fill(block.begin(), block.end(), 0);
          if (m->keyFields) leaves.back().count = static_cast<int>(inBlock);
          inBlock = 0;
          ++blockNo;
          if (out.size() >= kPiece) {
            sink(out.data(), out.size());
            out.clear();
          }
        }
      }
      if (done != n) throw NotStreamable{};
      sink(out.data(), out.size());
    };
    edits.push_back(std::move(db));
    // The other files in the order of their names, each made once the .DB is written.
    std::map<std::string, FileEdit> rest;
    if (m->keyFields) {
      FileEdit px;
      px.name = m->pxName;
      px.late = [&] { return wholeFile(m->pxName, m->pxImageOf(leaves)); };
      rest[px.name] = std::move(px);
    }
    std::vector<std::vector<uint8_t>> trees(entries.size());
    for (size_t i = 0; i < entries.size(); ++i) {
      const IndexInfo& ix = m->indexes.list[i];
      FileEdit x, y;
      x.name = ix.xName;
      x.late = [&, i] {
        auto [xImg, yImg] = m->indexes.wholeImagesOf(ic, m->indexes.list[i], std::move(entries[i]));
        trees[i] = std::move(yImg);
        return wholeFile(m->indexes.list[i].xName, std::move(xImg));
      };
      y.name = ix.yName;
      y.late = [&, i] { return wholeFile(m->indexes.list[i].yName, std::move(trees[i])); };
      rest[x.name] = std::move(x);
      rest[y.name] = std::move(y);
    }
    if (!m->checks.empty()) rest[m->valName] = wholeFile(m->valName, m->valImage());
    if (m->hasBlobs) {
      m->mb.ensureMb();
      rest[m->mb.mbName] = wholeFile(m->mb.mbName, m->mb.image());
    }
    for (auto& [name, e] : rest) edits.push_back(std::move(e));
    try {
      replaceFiles(*m, std::move(edits), keepMb);
    } catch (const NotStreamable&) {
      o.load(o.dbPath, true);
      return;
    }
    streamed = true;
    o.load(o.dbPath, true);
  });
  return streamed;
}
}  // namespace

namespace {
// Fields added at the end keep every stored byte of a record in place: each record's
// bytes are copied once with the new fields' bytes after them (null, or the number of
// an added Autoincrement field), and the blob file stays as it is, since the records'
// blob references do not change.  False (nothing done) when the new layout would move
// a field the table has; the general restructure then does the work.
bool addFieldsPacked(std::unique_ptr<TableWriter::Impl>& impl, const std::vector<FieldDef>& fields,
                     const TableDefinition& def) {
  writeKept(impl);
  TableWriter::Impl& old = *impl;
  auto m = modelWithFieldsAdded(old, fields, def);
  if (!m) return false;
  TableLock lock(old.dbPath);
  checkFresh(old);
  readEveryBlock(impl);
  guarded(impl, [&] {
    impl->mutating = true;
    TableWriter::Impl& o = *impl;
    const size_t oldSize = static_cast<size_t>(o.schema.recordSize);
    std::vector<size_t> autoFields;
    for (size_t i = o.schema.fields.size(); i < m->schema.fields.size(); ++i)
      if (m->schema.fields[i].type == FieldType::AutoInc) autoFields.push_back(i);
    std::vector<Rec> recs;
    recs.reserve(o.blocks.recordCount());
    int32_t counter = 0;
    for (auto& b : o.blocks.chain)
      for (size_t k = 0; k < b->size(); ++k) {
        const uint8_t* rb = o.blocks.record(*b, k);
        ++counter;
        Rec n;
        n.id = newRecordId();
        n.bytes.assign(static_cast<size_t>(m->schema.recordSize), 0);
        std::memcpy(n.bytes.data(), rb, oldSize);
        for (size_t f : autoFields)
          encodeField(m->dbName, m->schema.fields[f], Value(FieldType::AutoInc, counter), *m->enc,
                              n.bytes.data() + m->schema.fields[f].offset);
        recs.push_back(std::move(n));
      }
    if (!autoFields.empty()) m->autoInc = std::max<uint32_t>(m->autoInc, static_cast<uint32_t>(counter));
    if (m->keyFields) {
      std::stable_sort(recs.begin(), recs.end(),
                       [&](const Rec& a, const Rec& b) { return m->blocks.compareKey(a.bytes.data(), b.bytes.data()) < 0; });
      for (size_t i = 1; i < recs.size(); ++i)
        if (m->blocks.compareKey(recs[i - 1].bytes.data(), recs[i].bytes.data()) == 0) throw KeyViolationError(m->dbName);
    }
    for (auto& r : recs) m->blocks.appendPacked(std::move(r));
    recs.clear();
    // The blob file goes on as it is when the table had one for its blob fields (this
    // model is dropped after the write, so it need not know the blob file's blocks).
    const bool keepMb = o.hasBlobs && o.mb.mbExists;
    if (keepMb) m->hasBlobs = false;
    commitWhole(*m, keepMb);
    impl->load(o.dbPath, true);
  });
  return true;
}
}  // namespace

void TableWriter::addFields(const std::vector<FieldDef>& add) {
  auto def = impl_->definition();
  std::vector<FieldDef> fields = def.fields;
  std::vector<int> src;
  for (size_t i = 0; i < fields.size(); ++i) src.push_back(static_cast<int>(i));
  bool any = false;
  for (const auto& f : add) {
    if (impl_->schema.fieldIndex(f.name) >= 0) continue;  // compared with the fields the table had
    fields.push_back(f);
    src.push_back(-1);
    any = true;
  }
  if (!any) return;
  if (addFieldsStreamed(impl_, fields, def)) return;
  if (addFieldsPacked(impl_, fields, def)) return;
  restructure(impl_, fields, src, def.indexes, def.checks, def.keyFields);
}

void TableWriter::dropField(const std::string& name) {
  const int f = impl_->schema.fieldIndex(name);
  if (f < 0) return;
  auto def = impl_->definition();
  if (f < def.keyFields) throw ParadoxError(impl_->dbName, "the key field \"" + name + "\" cannot be dropped");
  std::vector<FieldDef> fields;
  std::vector<int> src;
  for (size_t i = 0; i < def.fields.size(); ++i)
    if (static_cast<int>(i) != f) {
      fields.push_back(def.fields[i]);
      src.push_back(static_cast<int>(i));
    }
  if (fields.empty()) throw ParadoxError(impl_->dbName, "the last field of a table cannot be dropped");
  std::vector<CheckDefinition> checks;
  for (auto& c : def.checks)
    if (!sameName(c.field, name)) checks.push_back(c);
  restructure(impl_, fields, src, def.indexes, checks, def.keyFields);
}

void TableWriter::changeField(const std::string& name, const FieldChange& change) {
  const int f = impl_->schema.fieldIndex(name);
  if (f < 0) throw ParadoxError(impl_->dbName, "the table has no field \"" + name + "\"");
  auto def = impl_->definition();
  std::vector<FieldDef> fields = def.fields;
  std::vector<int> src;
  for (size_t i = 0; i < fields.size(); ++i) src.push_back(static_cast<int>(i));
  FieldDef& fd = fields[static_cast<size_t>(f)];
  const std::string oldName = fd.name;
  if (!change.name.empty()) fd.name = change.name;
  if (change.type) fd.type = *change.type;
  if (change.size) fd.size = change.size;
  if (change.type && !change.size && (fd.type == FieldType::Alpha || fd.type == FieldType::Bytes) && fd.size <= 0) fd.size = 1;
  if (change.type && isBlobType(*change.type) && f < def.keyFields)
    throw ParadoxError(impl_->dbName, "the key field \"" + name + "\" cannot become a blob field");
  // Indexes and checks follow the renamed field.
  for (auto& ix : def.indexes)
    for (auto& n : ix.fields)
      if (sameName(n, oldName)) n = fd.name;
  for (auto& c : def.checks)
    if (sameName(c.field, oldName)) c.field = fd.name;
  restructure(impl_, fields, src, def.indexes, def.checks, def.keyFields);
}

}  // namespace qx::paradox
