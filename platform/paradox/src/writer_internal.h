#pragma once
// The table writer's model of one table: its layout and checks, the record blocks
// (data_blocks.h), the blob file (blob_space.h) and the indexes (secondary_index.h), and
// the commit that writes a change of them through the journal.  The model is made by
// reading the table (writer_load.cpp) or from a definition, changed record by record
// (writer_records.cpp, writer.cpp) or as a whole (writer_restructure.cpp), and written
// back touching only the blocks a change altered (writer_commit.cpp).
#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "blob_space.h"
#include "data_blocks.h"
#include "images.h"
#include "journal.h"
#include "qx/paradox/table.h"
#include "qx/paradox/writer.h"
#include "secondary_index.h"
#include "writer_common.h"

namespace qx::paradox {

namespace detail {
struct CheckInfo {
  int field = 0;
  bool required = false;
  std::optional<std::vector<uint8_t>> minimum, maximum, defaultValue;
  std::string picture;  // code page
};
}  // namespace detail

struct TableWriter::Impl {
  std::filesystem::path dbPath;
  std::filesystem::path dir;
  std::string dbName;
  std::string stem;
  TableSchema schema;                  // names in UTF-8
  std::vector<FieldDescriptor> stored;  // names in the code page
  uint16_t codePage = 1252;
  int blockSize = 2048;
  int keyFields = 0;
  int keySize = 0;
  uint32_t autoInc = 0;
  std::vector<uint8_t> header;
  bool freshHeader = false;  // header to be built rather than patched
  detail::DataBlocks blocks;
  detail::SecondaryIndexes indexes;
  bool indexesUsable = true;
  std::string indexProblem;
  bool indexesStale = false;
  std::vector<detail::CheckInfo> checks;
  bool hasChecksFile = false;
  std::string valName;
  std::string pxName;
  bool hasBlobs = false;
  detail::BlobSpace mb;
  // Images of index files as last written (read from disk on first need).
  std::map<std::string, std::vector<uint8_t>> images;
  // The chain's file blocks in order when the .PX was last written from this model
  // (empty: not written by it, so it cannot be patched); the edit patching it.
  std::vector<int> pxShape;
  std::optional<detail::FileEdit> pxPatch;
  std::optional<uint32_t> pendingCount;  // the record count a commit under way writes
  bool mutating = false;                 // a change has begun altering the model
  // Deferred writing (TableWriter::setDeferred): record changes kept in the model until
  // they are written together.
  bool deferred = false;
  bool kept = false;
  std::unique_ptr<detail::TextEncoder> enc;
  std::unique_ptr<TextDecoder> dec;
  uint64_t stamp = 0;
  // Blocks of a large keyed table read as needed (TableWriter::Reading::AsNeeded).
  bool readAsNeeded = false;

  // ---- set-up (writer_records.cpp)
  void setNames(const std::filesystem::path& p);
  std::string fileFor(const std::string& ext) const { return stem + ext; }
  void computeKey();
  // The record blocks take the layout: record and key sizes, block size, indexes.
  void syncBlocks();
  void setFields(const std::vector<FieldDef>& defs);
  void setKey(int k);
  void resolveIndexes(const std::vector<IndexDefinition>& defs);
  void resolveChecks(const std::vector<CheckDefinition>& defs);
  TableDefinition definition() const;
  detail::IndexContext indexContext() {
    return {schema, stored, keyFields, keySize, blockSize, codePage, dir, blocks, images};
  }

  // ---- records (writer_records.cpp)
  Value decode(const uint8_t* bytes, size_t field) const;
  std::vector<Value> decodeAll(const uint8_t* bytes) const;
  // Encodes values into record bytes, writing new blobs and freeing replaced ones; plain:
  // the fields other than blobs encoded already (as a zeroed record), taken over.
  std::vector<uint8_t> encode(const std::vector<Value>& values, const std::vector<uint8_t>* old,
                              std::vector<uint8_t>* plain = nullptr);
  void freeFieldBlob(const FieldDescriptor& f, const uint8_t* bytes);
  void applyChecks(std::vector<uint8_t>& rec, bool appending);
  void assignAutoInc(std::vector<Value>& values);
  std::vector<uint8_t> readBlobBytes(const BlobRef& ref) const { return mb.readBlobBytes(ref); }
  std::optional<BlobPlace> blobPlace(const BlobRef& ref) const { return mb.blobPlace(ref); }

  // ---- loading (writer_load.cpp); locked: the caller holds the table's lock already;
  // whole: every block read at once (else a large table's blocks as needed); idBase:
  // the record identities' base to keep (0: new ones).
  void load(const std::filesystem::path& p, bool locked = false, bool whole = false, WriterRecordId idBase = 0);

  // ---- writing (writer_commit.cpp)
  // settle: the blocks written that can be read again from the file let their records go
  // (DataBlocks::settle): for the changes a deferred writer kept, which may be many.
  void commit(bool settle = false);
  void commitOrKeep() {
    if (deferred) kept = true;
    else commit();
  }
  // Every file of the table as a whole image (after a structural change).
  std::map<std::string, std::vector<uint8_t>> wholeImages();
  std::vector<uint8_t> currentHeader() const;
  // The header for n records in fileBlocks blocks chained from first to last, the .PX
  // over the given leaves and the .VAL (a rewrite that keeps no blocks builds them).
  std::vector<uint8_t> headerFor(uint32_t n, int fileBlocks, int first, int last) const;
  std::vector<uint8_t> pxImageOf(const std::vector<detail::TreeEntry>& leaves) const;
  std::vector<uint8_t> valImage() const;

 private:
  std::optional<std::vector<uint8_t>> blobBytes(const FieldDescriptor& f, const Value& v, const std::vector<uint8_t>* old);
  void encodeBlob(const FieldDescriptor& f, const std::vector<uint8_t>& data, uint8_t* out);
  detail::DataHeader dataHeaderBase() const;
  std::vector<uint8_t> pxImage() const;
  bool keptShape() const;
  std::vector<detail::FileEdit> collectEdits(std::map<std::string, std::vector<uint8_t>>& newImages);
  bool patchPx(detail::FileEdit& edit) const;
  void markWritten(std::map<std::string, std::vector<uint8_t>>& newImages, bool settle);
  void compact();
};

namespace detail {
// Runs a change on the model; on any failure the model is read again from disk, so it
// never differs from the files.
template <class F>
auto guarded(std::unique_ptr<TableWriter::Impl>& m, F&& f) {
  m->mutating = false;
  try {
    return f();
  } catch (...) {
    // A change refused before it touched the model leaves the model (and its record
    // identities) as they are.
    if (!m->mutating) throw;
    const std::filesystem::path p = m->dbPath;
    // A chain the primary index gave wrongly: the table is read whole from now on.
    bool whole = false;
    try {
      throw;
    } catch (const ChainMismatch&) {
      whole = true;
    } catch (...) {
    }
    try {
      auto fresh = std::make_unique<TableWriter::Impl>();
      fresh->readAsNeeded = m->readAsNeeded;
      fresh->load(p, true, whole);
      fresh->deferred = m->deferred;
      m = std::move(fresh);
    } catch (...) {
    }
    throw;
  }
}
// Reads the table again whole after a ChainMismatch, in place.  A model unchanged since
// it was read keeps its record identities, as its blocks are where they were read: true.
bool readAgainWhole(TableWriter::Impl& m);
// Runs f; when it meets a block that is not as the primary index said, the table is
// read again whole and f runs again, unless identities were lost on the way (a change
// under way already read the table again, or the model had changed): then it fails.
template <class F>
auto readingChain(std::unique_ptr<TableWriter::Impl>& m, F&& f) {
  const TableWriter::Impl* before = m.get();
  try {
    return f();
  } catch (const ChainMismatch&) {
    if (m.get() != before || !readAgainWhole(*m)) throw;
  }
  return f();
}
// Reads every block still unread (whole-table changes need them all).
void readEveryBlock(std::unique_ptr<TableWriter::Impl>& m);
// Writes the record changes a deferred writer kept, as one change.
void writeKept(std::unique_ptr<TableWriter::Impl>& m);
// Refuses a change when the table is read only or another writer changed it.
void checkFresh(TableWriter::Impl& m);
// Whole-table changes start from the table as it is on disk.
void catchUpWhole(std::unique_ptr<TableWriter::Impl>& m);
}  // namespace detail

}  // namespace qx::paradox
