// Reading a table into the writer's model: its header and layout, the chain of record
// blocks (kept as read), its index and check files and its blob file.
#include <span>

#include "file_bytes.h"
#include "qx/paradox/index.h"
#include "qx/paradox/validity.h"
#include "writer_internal.h"

namespace qx::paradox {

namespace fs = std::filesystem;
using namespace detail;

void TableWriter::Impl::load(const fs::path& p, bool locked) {
  setNames(p);
  std::optional<TableLock> lock;
  if (!locked) lock.emplace(p);
  recoverUnlocked(p);
  // Everything of a model read before goes.
  mb.clear();
  indexesStale = false;
  mutating = false;
  std::optional<FileImage> file = FileImage::read(p);
  if (!file) throw ParadoxError(p.string(), "cannot open file");
  FileHeader h = parseFileHeader(p.string(), std::span<const uint8_t>(file->data(), file->size()));
  if (!h.isTable()) throw ParadoxError(dbName, "not a table file");
  if (h.encrypted()) throw PasswordProtectedError(dbName);
  codePage = h.codePage ? h.codePage : 1252;
  enc = std::make_unique<TextEncoder>(codePage);
  dec = std::make_unique<TextDecoder>(codePage);
  stored = h.fields;
  schema.fields = h.fields;
  for (auto& f : schema.fields) f.name = dec->toUtf8(f.name);
  schema.recordSize = h.recordSize;
  blockSize = h.blockSize;
  if (schema.recordSize > blockSize - 6) throw ParadoxError(dbName, "record size larger than a block");
  keyFields = h.keyFieldCount;
  schema.primaryKeyFields = keyFields;
  computeKey();
  autoInc = h.autoIncValue;
  hasBlobs = std::any_of(schema.fields.begin(), schema.fields.end(), [](const FieldDescriptor& f) { return isBlobType(f.type); });
  header.assign(file->data(), file->data() + h.headerSize);
  freshHeader = false;

  // Blocks in chain order; empty blocks and blocks outside the chain become free.
  syncBlocks();
  blocks.load(std::move(*file), static_cast<size_t>(h.headerSize), h.firstBlock, h.recordCount);

  // Index and check files.
  auto sib = siblings(p);
  pxName = sib.count(".PX") ? sib[".PX"].filename().string() : fileFor(".PX");
  valName = sib.count(".VAL") ? sib[".VAL"].filename().string() : fileFor(".VAL");
  indexes.list.clear();
  indexes.forget();
  indexesUsable = true;
  try {
    TableIndexes ti = readIndexes(h, sib);
    for (const auto& s : ti.secondary) {
      IndexInfo ix;
      ix.composite = s.composite;
      ix.caseInsensitive = s.composite;
      for (int n : s.fieldNumbers) ix.fields.push_back(n - 1);
      const std::string ext = upper(s.data.path.extension().string());
      ix.id = s.composite ? 256 + std::stoi(ext.substr(3), nullptr, 16) : std::stoi(ext.substr(2), nullptr, 16);
      ix.name = s.name;
      ix.xName = s.data.path.filename().string();
      ix.yName = s.tree ? s.tree->path.filename().string() : fileFor(".Y" + ext.substr(2));
      if (keyFields == 0) {
        indexesUsable = false;
        indexProblem = "secondary indexes of a table without a primary key";
      }
      indexes.list.push_back(std::move(ix));
    }
  } catch (const ParadoxError& e) {
    indexesUsable = false;
    indexProblem = e.what();
  }
  checks.clear();
  hasChecksFile = sib.count(".VAL") > 0;
  if (hasChecksFile) {
    try {
      ValidityChecks vc = readValidityChecks(sib[".VAL"], codePage);
      for (const auto& c : vc.checks) {
        int f = schema.fieldIndex(c.fieldName);
        if (f < 0) continue;  // a check for a field the table no longer has
        const auto& fd = schema.fields[static_cast<size_t>(f)];
        if (fd.type != c.type || fd.storageSize != c.storageSize) continue;
        CheckInfo ci;
        ci.field = f;
        ci.required = c.required;
        auto area = [&](const std::optional<Value>& v) -> std::optional<std::vector<uint8_t>> {
          if (!v || isBlobType(fd.type)) return std::nullopt;
          std::vector<uint8_t> b(static_cast<size_t>(fd.storageSize));
          encodeField(dbName, fd, *v, *enc, b.data());
          return b;
        };
        ci.minimum = area(c.minimum);
        ci.maximum = area(c.maximum);
        ci.defaultValue = area(c.defaultValue);
        ci.picture = enc->fromUtf8(c.picture);
        checks.push_back(std::move(ci));
      }
    } catch (const ParadoxError&) {
      checks.clear();  // unreadable checks are not enforced
    }
  }
  mb.dbPath = p;
  mb.dbName = dbName;
  if (hasBlobs) mb.load(fileFor(".MB"));
  else mb.mbName = sib.count(".MB") ? sib[".MB"].filename().string() : fileFor(".MB");
  mb.mbEdit = FileEdit{};
  mb.mbEdit.name = mb.mbName;
  blocks.keepWritten = !indexes.list.empty();
  images.clear();
  pxShape.clear();
  pxPatch.reset();
  pendingCount.reset();
  indexesStale = false;
  // A keyed table whose .PX is missing gets one with its next change.
  stamp = statStamp(p);
}

}  // namespace qx::paradox
