#pragma once
// The secondary indexes of a table (.Xnn/.XGn with their .Y trees) kept in step with its
// data.  An index is built anew from the data when it is small or a change touches much
// of it; otherwise its blocks are read from its file as far as a change needs them
// (the chain and each block's first entry, then the blocks whose entries change), so a
// change of a few records rewrites a few index blocks whatever the table's size.
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "data_blocks.h"
#include "images.h"
#include "journal.h"
#include "qx/paradox/types.h"

namespace qx::paradox::detail {

struct IndexInfo {
  std::string name;
  std::vector<int> fields;  // 0-based table fields
  bool composite = true;
  bool caseInsensitive = true;
  int id = 0;
  std::string xName, yName;
};

// A block of an index's .X: its entries once read (or built), else where they lie in
// the file and the first one's ordering bytes.
struct SecBlock {
  int fileNo = 0;
  int diskNo = 0;
  bool loaded = true;
  int rawCount = 0;
  std::vector<uint8_t> firstEntry;
  std::vector<std::vector<uint8_t>> entries;  // in index order
  bool dirty = true;
  int writtenNext = -1, writtenPrev = -1;
  std::vector<uint8_t> writtenKey;  // the block's .Y leaf as last written
  int writtenCount = -1;
  size_t pos = 0;  // place in the chain, while the chain keeps its blocks

  size_t count() const { return loaded ? entries.size() : static_cast<size_t>(rawCount); }
};

// One index as its files lay it out.
struct SecModel {
  std::vector<FieldDescriptor> fields;  // index fields, the table's key, the block number
  std::vector<int> numbers;
  int recordSize = 0;
  int entryKey = 0;  // bytes that order the entries: index fields and table key
  int perBlock = 0;
  int blockSize = 0;
  std::vector<std::unique_ptr<SecBlock>> chain;
  std::set<int> freeBlocks;
  int fileBlocks = 0;
  size_t entryCount = 0;
  std::optional<FileEdit> treePatch, dataEdit;
  // Blocks changed since the last commit, and whether the chain itself changed: while it
  // has not, a commit visits the changed blocks only.
  std::vector<SecBlock*> touched;
  bool shapeChanged = true;
  std::vector<uint8_t> lastAdded;  // the entry insert() added last: entries in order follow it
  // The .X that blocks not yet read are read from, and its header's size.
  std::filesystem::path file;
  size_t headerSize = 0;
};

// What the indexes need of the table.
struct IndexContext {
  const TableSchema& schema;
  const std::vector<FieldDescriptor>& stored;  // names in the code page
  int keyFields;
  int keySize;
  int blockSize;
  uint16_t codePage;
  const std::filesystem::path& dir;
  const DataBlocks& blocks;
  // Images of index files as last written (read from disk on first need).
  std::map<std::string, std::vector<uint8_t>>& images;
};

// A file's image as last written, read from the folder on first need; none when the
// file does not exist.
const std::vector<uint8_t>* cachedImage(std::map<std::string, std::vector<uint8_t>>& images,
                                        const std::filesystem::path& dir, const std::string& name);

class SecondaryIndexes {
 public:
  std::vector<IndexInfo> list;

  // Forgets the layouts (the next commit starts from the files or the data).
  void forget() { models_.clear(); }
  // The edits writing index i as it is now, after the data blocks changed (changed: the
  // chain's blocks changed since the last commit; the blocks dropped are the data's
  // retired ones): changed blocks of its .X and, while the .X keeps its blocks, the
  // changed leaves of its .Y.
  void edits(const IndexContext& c, size_t i, const std::vector<const Block*>& changed, std::vector<FileEdit>& out,
             std::map<std::string, std::vector<uint8_t>>& newImages);
  // After a commit: what was written is the layouts' starting point for the next one.
  void written(std::map<std::string, std::vector<uint8_t>>& images);
  // Both files of an index built from the data.
  std::pair<std::vector<uint8_t>, std::vector<uint8_t>> wholeImages(const IndexContext& c, const IndexInfo& ix) const;
  // The same from entries gathered record by record, for a rewrite that sees each record
  // once and keeps none: addEntry appends a record's entry (fileNo: its data block) to
  // entries, in any order.
  void addEntry(const IndexContext& c, const IndexInfo& ix, const uint8_t* rec, int fileNo, std::vector<uint8_t>& entries) const;
  std::pair<std::vector<uint8_t>, std::vector<uint8_t>> wholeImagesOf(const IndexContext& c, const IndexInfo& ix,
                                                                      std::vector<uint8_t> entries) const;

 private:
  SecModel layout(const IndexContext& c, const IndexInfo& ix) const;
  std::vector<uint8_t> entry(const IndexContext& c, const IndexInfo& ix, const SecModel& m, const uint8_t* rec, int fileNo) const;
  int compare(const IndexContext& c, const IndexInfo& ix, const SecModel& m, const uint8_t* a, const uint8_t* b) const;
  SecModel build(const IndexContext& c, const IndexInfo& ix) const;
  void putEntry(const IndexContext& c, const IndexInfo& ix, const uint8_t* rec, int fileNo, uint8_t* out) const;
  void pack(const IndexContext& c, const IndexInfo& ix, SecModel& m, std::vector<std::vector<uint8_t>> all) const;
  std::optional<SecModel> readLayout(const IndexContext& c, const IndexInfo& ix) const;
  bool load(const SecModel& m, SecBlock& b) const;
  std::vector<uint8_t> header(const IndexContext& c, const IndexInfo& ix, const SecModel& m) const;
  std::vector<uint8_t> blockImage(const IndexContext& c, const SecModel& m, size_t i) const;
  TreeEntry leaf(const SecModel& m, size_t i) const;
  TreeHeader treeHeader(const IndexContext& c, const IndexInfo& ix, const SecModel& m) const;
  std::vector<uint8_t> tree(const IndexContext& c, const IndexInfo& ix, const SecModel& m) const;
  std::pair<std::vector<uint8_t>, std::vector<uint8_t>> images(const IndexContext& c, const IndexInfo& ix, const SecModel& m) const;
  size_t blockFor(const IndexContext& c, const IndexInfo& ix, const SecModel& m, const uint8_t* e) const;
  bool insert(const IndexContext& c, const IndexInfo& ix, SecModel& m, std::vector<uint8_t> e) const;
  bool remove(const IndexContext& c, const IndexInfo& ix, SecModel& m, const std::vector<uint8_t>& e) const;
  bool update(const IndexContext& c, const IndexInfo& ix, SecModel& m, const std::vector<const Block*>& changed) const;

  std::vector<std::optional<SecModel>> models_;
};

}  // namespace qx::paradox::detail
