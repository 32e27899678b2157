#pragma once
// Byte images of the parts of Paradox files the writer produces: headers of data and
// index files, data and index blocks, record fields, the .VAL and the .MB header.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "qx/paradox/types.h"
#include "qx/paradox/value.h"

namespace qx::paradox::detail {

constexpr int kFileVersion = 11;  // the 5.0 format: every field type we write
constexpr uint32_t kMbChunk = 4096;

// UTF-8 into a table's code page; characters it lacks become '?'.
class TextEncoder {
 public:
  explicit TextEncoder(uint16_t codePage);
  ~TextEncoder();
  TextEncoder(const TextEncoder&) = delete;
  TextEncoder& operator=(const TextEncoder&) = delete;
  std::string fromUtf8(std::string_view utf8) const;

 private:
  uint16_t codePage_;
  void* cd_ = nullptr;
};

// Field sizes from the declared size (the header's size byte).
int storageSizeFor(FieldType type, int declaredSize);

// Encodes a non-blob value into the field's bytes (all zero for null).  Throws
// ParadoxError naming file when the value does not suit the field.
void encodeField(const std::string& file, const FieldDescriptor& f, const Value& v, const TextEncoder& text, uint8_t* out);

// Big-endian with the sign bit flipped: how records keep Short values (and how index
// files keep record counts).
void putFlippedShort(uint8_t* p, int v);
// Block numbers in index files: the same bytes, read as unsigned (1 to 65535), so that a
// block past 32,767 is stored as the number it is.
void putBlockNumber(uint8_t* p, unsigned no);
unsigned blockNumberAt(const uint8_t* p);

void put16(uint8_t* p, uint16_t v);
void put32(uint8_t* p, uint32_t v);

// Header of a data file (.DB) or secondary index data file (.Xnn/.XGn).
struct DataHeader {
  FileType type = FileType::UnkeyedTable;
  int blockSize = 2048;
  uint32_t recordCount = 0;
  int blocks = 0;  // blocks in the file, all in the chain
  int firstBlock = 0;
  int lastBlock = 0;
  std::vector<FieldDescriptor> fields;  // names in the code page
  int keyFields = 0;
  uint32_t autoInc = 0;
  std::string tableName;         // stored name, e.g. "CLAIMS.DB"
  std::vector<int> fieldNumbers;  // one per field
  uint16_t codePage = 1252;
  std::string indexName;  // .XGn
  int indexFieldNumber = 0;
  uint8_t fileSerial = 3;
};
std::vector<uint8_t> buildDataHeader(const DataHeader& h);

// Writes the 6-byte block header: next, previous, offset of the last record.
void putBlockHeader(uint8_t* p, int next, int prev, int count, int recordSize);

// A tree file (.PX, .Ynn, .YGn) over blocks of another file: one entry per block with
// the block's first key, its number and its record count; upper levels until one block.
struct TreeEntry {
  std::vector<uint8_t> key;
  int block = 0;
  int count = 0;
};
struct TreeHeader {
  FileType type = FileType::PrimaryIndex;
  int blockSize = 2048;
  std::vector<FieldDescriptor> keyFields;
  std::string tableName;
  uint8_t fileSerial = 4;
};
std::vector<uint8_t> buildTreeFile(const TreeHeader& h, const std::vector<TreeEntry>& leaves);
// The header block of such a file of totalBlocks blocks in levels levels holding entries
// entries in all.
std::vector<uint8_t> treeFileHeader(const TreeHeader& h, int totalBlocks, int levels, uint32_t entries);

// A .VAL.
struct ValCheck {
  int fieldIndex = 0;  // 0-based
  bool required = false;
  std::optional<std::vector<uint8_t>> minimum, maximum, defaultValue;  // encoded field bytes
  std::string picture;                                                 // code page bytes
};
std::vector<uint8_t> buildValFile(const std::vector<FieldDescriptor>& fields, const std::string& tableName,
                                  const std::vector<ValCheck>& checks);

// The header block of a new .MB.
std::vector<uint8_t> buildMbHeader();

}  // namespace qx::paradox::detail
