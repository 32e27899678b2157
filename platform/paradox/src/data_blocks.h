#pragma once
// The record blocks of a table's .DB as the writer holds them: the chain in stored order
// (key order for a keyed table), the free blocks, and where each record is.  Blocks the
// writer has not changed stay the bytes read from the file (one read of the whole .DB,
// which is also the writer's picture of the table until it reads it again); a block is
// unpacked into records of their own when a change needs it, so opening a table and
// changing a row costs the blocks the change touches, not one object per row.
#include <cstdint>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <unordered_map>
#include <vector>

#include "file_bytes.h"
#include "writer_common.h"

namespace qx::paradox::detail {

struct Rec {
  WriterRecordId id = 0;
  std::vector<uint8_t> bytes;
};

struct Block {
  int fileNo = 0;
  // While raw is set the block is as read: rawCount records at raw, with the identities
  // firstId, firstId + 1, ...; once unpacked, its records are recs.
  const uint8_t* raw = nullptr;
  size_t rawCount = 0;
  WriterRecordId firstId = 0;
  size_t rangeSlot = 0;  // its entry among the raw blocks' identity ranges
  std::vector<Rec> recs;
  int writtenNext = -1, writtenPrev = -1;
  bool dirty = true;
  // The block's primary-index leaf as last written: first key and record count.
  std::vector<uint8_t> writtenKey;
  int writtenCount = -1;
  size_t pos = 0;  // place in the chain, while the chain keeps its blocks
  // The records as last written and the block number they were written to (what the
  // secondary indexes' entries name), kept for unpacked blocks of indexed tables.
  std::vector<uint8_t> writtenRecords;
  int writtenFileNo = 0;

  size_t size() const { return raw ? rawCount : recs.size(); }
};

class DataBlocks {
 public:
  int recordSize = 0;
  int keySize = 0;
  int keyFields = 0;
  int blockSize = 2048;
  std::string fileName;  // for messages
  // Keep each changed block's records as last written (the table has secondary indexes).
  bool keepWritten = false;

  std::vector<std::unique_ptr<Block>> chain;
  // Blocks dropped from the chain since the last commit (their records as last written
  // still name index entries to remove).
  std::vector<std::unique_ptr<Block>> retired;
  std::set<int> freeBlocks;  // file blocks outside the chain
  int fileBlocks = 0;
  // Blocks changed since the last commit, and whether the chain itself changed (blocks
  // added, dropped or moved): while it has not, a commit visits the changed blocks only.
  std::vector<Block*> touched;
  bool shapeChanged = true;

  // Reads the chain from a .DB's bytes (kept as the raw blocks' storage); empty blocks
  // and blocks outside the chain become free.  Throws ParadoxError for a broken chain.
  void load(FileImage image, size_t headerSize, int firstBlock, uint32_t headerRecordCount);

  int capacity() const { return (blockSize - 6) / recordSize; }
  size_t recordCount() const;
  std::vector<WriterRecordId> ids() const;
  const uint8_t* record(const Block& b, size_t i) const {
    return b.raw ? b.raw + i * static_cast<size_t>(recordSize) : b.recs[i].bytes.data();
  }
  const uint8_t* first(const Block& b) const { return record(b, 0); }
  WriterRecordId idAt(const Block& b, size_t i) const { return b.raw ? b.firstId + i : b.recs[i].id; }
  // The records of a block as last written: count and bytes.
  size_t writtenSize(const Block& b) const {
    return b.raw ? b.rawCount : b.writtenRecords.size() / static_cast<size_t>(recordSize);
  }
  const uint8_t* writtenRecord(const Block& b, size_t i) const {
    return (b.raw ? b.raw : b.writtenRecords.data()) + i * static_cast<size_t>(recordSize);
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
  // After a commit: block b is written as it is now.
  void written(Block& b);

 private:
  int newFileBlock();
  void setWhere(Block* b, size_t from);
  FileImage image_;
  // The raw blocks' identity ranges, by first identity (block cleared once unpacked).
  std::vector<std::pair<WriterRecordId, Block*>> ranges_;
  WriterRecordId rangeEnd_ = 0;
  std::unordered_map<WriterRecordId, Block*> where_;  // records of unpacked blocks
};

}  // namespace qx::paradox::detail
