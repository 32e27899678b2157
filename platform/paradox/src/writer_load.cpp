// Reading a table into the writer's model: its header and layout, the chain of record
// blocks (kept as read), its index and check files and its blob file.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <span>

#include "file_bytes.h"
#include "qx/paradox/index.h"
#include "qx/paradox/validity.h"
#include "tree_patch.h"
#include "writer_internal.h"

namespace qx::paradox {

namespace fs = std::filesystem;
using namespace detail;

namespace {
// Tables up to this size are read whole at once also when read as needed; larger ones
// then block by block as needed when their primary index lays out the chain.
constexpr uint64_t kWholeReadMost = uint64_t{256} << 10;
constexpr size_t kHeaderMost = 0x10000 + 4096;  // headers are at most 64 KB by their 16-bit size field
}  // namespace

void TableWriter::Impl::load(const fs::path& p, bool locked, bool whole, WriterRecordId idBase) {
  setNames(p);
  std::optional<TableLock> lock;
  if (!locked) lock.emplace(p);
  recoverUnlocked(p);
  // Everything of a model read before goes.
  mb.clear();
  indexesStale = false;
  mutating = false;
  images.clear();
  pxShape.clear();
  stamp = statStamp(p);
  std::vector<uint8_t> head;
  uint64_t fileSize = 0;
  {
    const int fd = ::open(p.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) throw ParadoxError(p.string(), "cannot open file");
    struct stat st {};
    if (::fstat(fd, &st) == 0) fileSize = static_cast<uint64_t>(st.st_size);
    head.resize(static_cast<size_t>(std::min<uint64_t>(fileSize, kHeaderMost)));
    const long long n = file_bytes::preadUpTo(fd, head.data(), head.size(), 0);
    ::close(fd);
    if (n < 0) throw ParadoxError(p.string(), "cannot open file");
    head.resize(static_cast<size_t>(n));
  }
  // Read whole: every block now (its records, not the file, are kept).
  bool readWhole = whole || !readAsNeeded || fileSize <= kWholeReadMost;
  const std::span<const uint8_t> headBytes(head);
  FileHeader h = parseFileHeader(p.string(), headBytes);
  if (!h.isTable()) throw ParadoxError(dbName, "not a table file");
  if (h.encrypted()) throw PasswordProtectedError(dbName);
  codePage = textCodePage(h.codePage);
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
  header.assign(headBytes.begin(), headBytes.begin() + h.headerSize);
  freshHeader = false;
  auto sib = siblings(p);
  pxName = sib.count(".PX") ? sib[".PX"].filename().string() : fileFor(".PX");

  // Blocks in chain order; empty blocks and blocks outside the chain become free.
  syncBlocks();
  if (!readWhole) {
    // The chain as the primary index lays it out, when it is the index this writer
    // writes for the table's blocks; its image is then where the next change patches it.
    bool taken = false;
    if (keyFields && sib.count(".PX")) {
      if (auto px = readFileBytes(sib[".PX"])) {
        TreeHeader th;
        th.type = FileType::PrimaryIndex;
        th.blockSize = blockSize;
        th.keyFields.assign(stored.begin(), stored.begin() + keyFields);
        th.tableName = upper(fileFor(".PX"));
        auto leaves = treeLeaves(*px, th);
        std::vector<int> shape = leaves ? leaves->blocks : std::vector<int>{};
        if (leaves && blocks.loadFromIndex(std::move(*leaves), p, stamp, static_cast<size_t>(h.headerSize), fileSize,
                                           h.firstBlock, h.lastBlock, h.recordCount, idBase)) {
          taken = true;
          images[pxName] = std::move(*px);
          pxShape = std::move(shape);
        }
      }
    }
    readWhole = !taken;
  }
  if (readWhole) blocks.load(p, static_cast<size_t>(h.headerSize), h.firstBlock, h.recordCount, idBase);
  blocks.fileStamp = stamp;

  // Index and check files.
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
  pxPatch.reset();
  pendingCount.reset();
  indexesStale = false;
  // A keyed table whose .PX is missing gets one with its next change.
}

}  // namespace qx::paradox
