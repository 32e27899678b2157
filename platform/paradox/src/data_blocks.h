#pragma once
// The record blocks of a table's .DB as the writer holds them: the chain in stored order
// (key order for a keyed table), the free blocks, and where each record is.  Blocks the
// writer has not changed stay the bytes read from the file; a block is unpacked into
// records of their own when a change needs it, so opening a table and changing a row
// costs the blocks the change touches, not one object per row.
//
// A table is read whole, unless it is to be read as needed: then a keyed table larger
// than a few blocks whose primary index lays out the chain (as this writer writes it)
// takes the chain, the blocks' record counts and first keys from the index, and each
// block is read when first needed.  Of the blocks so read, those still as read are kept
// up to kReadKeepBytes: beyond it the blocks read first go (dropOldReads) and are read
// again when next needed.  A block still to be read after another writer changed the
// file cannot be read as it was: reading it fails ("Table has been changed by another
// user.").  A block that contradicts the index raises ChainMismatch, after which the
// table is read whole.
#include <cstdint>
#include <deque>
#include <filesystem>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "file_bytes.h"
#include "images.h"
#include "tree_patch.h"
#include "writer_common.h"

namespace qx::paradox::detail {

// The bytes of blocks read as needed that a writer keeps between calls: 16 of the
// largest pieces read at once (256 KB), so that a walk of a large table, or a caller
// going back and forth between a few places of it, reads each block about once, while
// a claim's largest table (tens of MB) costs a tenth of its file or less.  Reading a
// block again costs one read of up to 256 KB, from the page cache as a rule.
inline constexpr size_t kReadKeepBytes = size_t{4} << 20;

struct Rec {
  WriterRecordId id = 0;
  std::vector<uint8_t> bytes;
};

// A block read (or to be read) contradicts the chain the primary index gave.
class ChainMismatch : public ParadoxError {
 public:
  using ParadoxError::ParadoxError;
};

// What a block holds once changed or written: kept apart, as most blocks of a large table
// are never changed.
struct BlockParts {
  std::vector<Rec> recs;
  // The first key of the block's primary-index leaf as last written.
  std::vector<uint8_t> writtenKey;
  // The records as last written (what the secondary indexes' entries name), kept for
  // unpacked blocks of indexed tables.
  std::vector<uint8_t> writtenRecords;
};

struct Block {
  int fileNo = 0;
  int loadNo = 0;  // the file block it was read from or is still to be read from
  // While the block is as read (raw set, or still unread) it holds rawCount records with
  // the identities firstId, firstId + 1, ...; once unpacked, its records are recs().
  mutable const uint8_t* raw = nullptr;
  mutable bool unread = false;
  bool dirty = true;
  size_t rawCount = 0;
  WriterRecordId firstId = 0;
  // The first key as the primary index had it when the chain came from there (the
  // block's leaf as written until a commit writes it again).
  const uint8_t* indexKey = nullptr;
  int writtenNext = -1, writtenPrev = -1;
  int writtenCount = -1;  // the record count of the block's primary-index leaf as last written
  int writtenFileNo = 0;  // the block number its records were last written to
  size_t pos = 0;         // place in the chain, while the chain keeps its blocks
  std::unique_ptr<BlockParts> parts;

  BlockParts& own() {
    if (!parts) parts = std::make_unique<BlockParts>();
    return *parts;
  }
  std::vector<Rec>& recs() { return own().recs; }
  const std::vector<Rec>& recs() const { return parts ? parts->recs : none(); }
  bool asRead() const { return raw || unread; }
  size_t size() const { return asRead() ? rawCount : recs().size(); }

 private:
  static const std::vector<Rec>& none() {
    static const std::vector<Rec> empty;
    return empty;
  }
};

// Blocks made when a table is read live in one array of the DataBlocks (one allocation
// for thousands of blocks); blocks made later are allocated one by one.
struct BlockDelete {
  bool owned = true;
  void operator()(Block* b) const {
    if (owned) delete b;
  }
};
using BlockPtr = std::unique_ptr<Block, BlockDelete>;

class DataBlocks {
 public:
  int recordSize = 0;
  int keySize = 0;
  int keyFields = 0;
  int blockSize = 2048;
  std::string fileName;  // for messages
  // Keep each changed block's records as last written (the table has secondary indexes).
  bool keepWritten = false;

  std::vector<BlockPtr> chain;
  // Blocks dropped from the chain since the last commit (their records as last written
  // still name index entries to remove).
  std::vector<BlockPtr> retired;
  std::set<int> freeBlocks;  // file blocks outside the chain
  int fileBlocks = 0;
  // Blocks changed since the last commit, and whether the chain itself changed (blocks
  // added, dropped or moved): while it has not, a commit visits the changed blocks only.
  std::vector<Block*> touched;
  bool shapeChanged = true;

  // Record identities name places in the file as read: base + (block - 1) * capacity() +
  // slot.  0 takes a new base; a table read again unchanged may keep its base.

  // Reads the chain from a .DB whose header has headerSize bytes, keeping the records of
  // its blocks (not the whole file); empty blocks and blocks outside the chain become
  // free.  Throws ParadoxError for a broken chain.
  void load(const std::filesystem::path& file, size_t headerSize, int firstBlock, uint32_t headerRecordCount,
            WriterRecordId base = 0);
  // Takes the chain from the primary index's leaves (first key, block, record count in
  // key order) of a .DB of fileSize bytes, its blocks to be read from file when needed;
  // false, nothing taken, when the leaves do not agree with the header.
  bool loadFromIndex(TreeLeaves leaves, const std::filesystem::path& file, uint64_t stamp,
                     size_t headerSize, uint64_t fileSize, int firstBlock, int lastBlock, uint32_t headerRecordCount,
                     WriterRecordId base = 0);
  // The file's stamp (statStamp) as the model last read or wrote it: blocks still unread
  // are read only while the file has it.
  uint64_t fileStamp = 0;
  WriterRecordId idBase() const { return base_; }
  // Changes whenever the blocks are read (again): unique in the process.
  uint64_t readSerial() const { return readSerial_; }
  // Nothing changed since the table was read: the blocks are where they were read.
  bool pristine() const { return pristine_; }
  // Reads a block still unread (and unread neighbours with it).  Throws ParadoxError when
  // the file changed since, ChainMismatch when the block is not as the index said.
  void ensure(const Block& b) const;
  // Drops the pieces read first while those read as needed hold more than
  // kReadKeepBytes: their blocks still as read are unread again (read again from the
  // file when needed), a block not where it was read (moved by a change) gets records of
  // its own.  Pointers into the records of blocks as read go with them, so this runs
  // only where none is held: at the start of the writer's calls.
  void dropOldReads();

  int capacity() const { return (blockSize - 6) / recordSize; }
  size_t recordCount() const;
  std::vector<WriterRecordId> ids() const;
  const uint8_t* record(const Block& b, size_t i) const {
    if (b.unread) ensure(b);
    return b.raw ? b.raw + i * static_cast<size_t>(recordSize) : b.recs()[i].bytes.data();
  }
  // The first key (an unread block's as the primary index has it).
  const uint8_t* first(const Block& b) const { return b.unread ? b.indexKey : record(b, 0); }
  // The first key of the block's primary-index leaf as last written; none when unknown.
  const uint8_t* writtenKey(const Block& b) const {
    return b.parts && b.parts->writtenKey.size() == static_cast<size_t>(keySize) ? b.parts->writtenKey.data() : b.indexKey;
  }
  WriterRecordId idAt(const Block& b, size_t i) const { return b.asRead() ? b.firstId + i : b.recs()[i].id; }
  // The records of a block as last written: count and bytes.
  size_t writtenSize(const Block& b) const {
    return b.asRead() ? b.rawCount : b.parts ? b.parts->writtenRecords.size() / static_cast<size_t>(recordSize) : 0;
  }
  const uint8_t* writtenRecord(const Block& b, size_t i) const {
    if (b.unread) ensure(b);
    return (b.raw ? b.raw : b.parts->writtenRecords.data()) + i * static_cast<size_t>(recordSize);
  }

  struct Found {
    Block* block;
    size_t index;
  };
  std::optional<Found> find(WriterRecordId id) const;
  // The block's records as records of their own.
  void unpack(Block& b);

  int compareKey(const uint8_t* a, const uint8_t* b) const;
  size_t blockForKey(const uint8_t* key) const;
  size_t chainIndex(const Block* b) const;
  bool keyExists(const uint8_t* key, WriterRecordId except) const;

  void touch(Block* b);
  Block* insertBlock(size_t at);
  // Adds a record at its place; true when a block split (records moved to a new block).
  // Throws KeyViolationError for a key the table has.
  bool place(Rec rec);
  // Adds a record after the last one, in a new block when the last is full (for tables
  // filled in order).
  void appendPacked(Rec rec);
  Rec takeOut(WriterRecordId id);
  // Moves blocks from the end of the file into holes so the file has none; true when a
  // block moved.
  bool compact();

  std::vector<uint8_t> blockImage(size_t ci) const;
  // Drops every block and the bytes read (a rewrite that reads the file block by block
  // need not hold them; the model is read again after it).
  void release() { clear(); }
  // After a commit: block b is written as it is now.
  void written(Block& b);
  // After a commit of a table read as needed: each of the blocks (written by it) that
  // stands where it was read, holding the records it was read with in their order (only
  // their bytes changed), lets its records go and is read from the file again when next
  // needed, so that runs of changes over a large table hold the blocks each run changes,
  // not every block they ever changed.  The chain's links must be as last written.  Such
  // a block, like any not held, cannot be read once another writer changed the file.
  void settle(const std::vector<Block*>& blocks);

 private:
  int newFileBlock();
  void setWhere(Block* b, size_t from);
  void clear();
  void takeBase(WriterRecordId base);
  void readRun(int no) const;
  // Block i of the blocks read (the array holds n).
  Block* readBlock(size_t i, size_t n);
  // Blocks still to be read: the table's file and the header's size.
  std::filesystem::path file_;
  size_t headerSize_ = 0;
  std::vector<uint8_t> indexKeys_;  // the blocks' indexKey
  std::vector<std::unique_ptr<uint8_t[]>> runs_;  // the records of the blocks read whole
  // The pieces read as needed, first read first: file blocks lo to hi.
  struct ReadRun {
    std::unique_ptr<uint8_t[]> bytes;
    size_t size = 0;
    int lo = 0, hi = 0;
  };
  mutable std::deque<ReadRun> readRuns_;
  mutable size_t readBytes_ = 0;
  mutable int lastRunLo_ = 0, lastRunHi_ = 0;  // the file blocks read last
  // The file kept open for the reads as needed (see readRun).
  struct KeptFile {
    int fd = -1;
    dev_t dev = 0;
    ino_t ino = 0;
    KeptFile() = default;
    KeptFile(KeptFile&& o) noexcept : fd(std::exchange(o.fd, -1)), dev(o.dev), ino(o.ino) {}
    KeptFile& operator=(KeptFile&& o) noexcept {
      if (this != &o) {
        close();
        fd = std::exchange(o.fd, -1);
        dev = o.dev;
        ino = o.ino;
      }
      return *this;
    }
    ~KeptFile() { close(); }
    void close();
  };
  mutable KeptFile readFile_;
  // Reads n bytes from offset without the lock while the file stands as the model read
  // it; false when it may not (read under the lock then).
  bool readUnchanged(uint8_t* to, size_t n, uint64_t offset) const;
  // The blocks as read by their file block at reading (cleared once unpacked).
  std::vector<Block*> byLoadNo_;
  std::unique_ptr<Block[]> blocksRead_;
  WriterRecordId base_ = 0;
  uint64_t readSerial_ = 0;
  size_t perBlock_ = 1;  // identities per file block
  bool pristine_ = true;
  WriterRecordId lastPlaced_ = 0;  // the record place() added last: records in key order follow it
  std::unordered_map<WriterRecordId, Block*> where_;  // records of unpacked blocks
};

}  // namespace qx::paradox::detail
