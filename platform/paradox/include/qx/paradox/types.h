#pragma once
// Field types, field descriptors and the header of a Paradox file (.DB, .PX, .Xnn, .Ynn, .XGn, .YGn).
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace qx::paradox {

// The type codes as stored in a file header.
enum class FieldType : uint8_t {
  Alpha = 0x01,
  Date = 0x02,
  Short = 0x03,
  Long = 0x04,
  Money = 0x05,
  Number = 0x06,
  Logical = 0x09,
  Memo = 0x0C,
  Binary = 0x0D,
  FmtMemo = 0x0E,
  Ole = 0x0F,
  Graphic = 0x10,
  Time = 0x14,
  Timestamp = 0x15,
  AutoInc = 0x16,
  Bcd = 0x17,
  Bytes = 0x18,
};

// The Paradox type letter: A N $ S I + # D T @ L M F G O B Y.
char typeLetter(FieldType type);
// Type from its letter; nullopt for an unknown letter.
std::optional<FieldType> typeFromLetter(char letter);
// Type from a header code; nullopt for an unknown code.
std::optional<FieldType> typeFromCode(uint8_t code);
// Memo, formatted memo, graphic, OLE and binary: the fields whose data lives in the .MB.
bool isBlobType(FieldType type);
// Bytes every field of the type takes in a record, for the fixed-size types (0 for A, Y and blobs).
int fixedStorageSize(FieldType type);

struct FieldDescriptor {
  std::string name;     // UTF-8
  FieldType type = FieldType::Alpha;
  int declaredSize = 0; // A n, Y n, blob leader n, BCD decimals; 0 for the other types
  int storageSize = 0;  // bytes in the record (the size byte of the header)
  int offset = 0;       // byte offset within a record
  int fieldNumber = 0;  // 1-based position in the table

  char letter() const { return typeLetter(type); }
  // The record bytes before the 10-byte blob descriptor (memo prefix); 0 for non-blobs.
  int blobLeaderSize() const { return isBlobType(type) ? storageSize - 10 : 0; }
};

// What a file's type byte says it is.
enum class FileType : uint8_t {
  KeyedTable = 0,        // .DB with a primary key
  PrimaryIndex = 1,      // .PX
  UnkeyedTable = 2,      // .DB without a primary key
  SecondaryNonInc = 3,   // .Xnn, not maintained
  SecondaryTree = 4,     // .Ynn
  SecondaryInc = 5,      // .Xnn, maintained
  CompositeNonInc = 6,   // .XGn, not maintained
  CompositeTree = 7,     // .YGn
  CompositeInc = 8,      // .XGn, maintained
};

// Everything the header block of a Paradox file holds that we understand, plus its raw
// bytes so that a writer can reproduce the fields nobody documents.
struct FileHeader {
  std::vector<uint8_t> raw;      // the whole header block as read
  int recordSize = 0;
  int headerSize = 0;
  FileType fileType = FileType::UnkeyedTable;
  int blockSizeCode = 0;         // block size in KB as stored (1, 2, 4, 16, 32)
  int blockSize = 0;             // in bytes
  uint32_t recordCount = 0;      // as the header claims it
  int usedBlocks = 0;
  int fileBlocks = 0;
  int firstBlock = 0;
  int lastBlock = 0;
  int indexRootBlock = 0;        // .PX / .Y: root of the tree
  int indexLevels = 0;
  int fieldCount = 0;
  int keyFieldCount = 0;         // primary key fields (.DB) / key fields (.X)
  uint8_t sortOrder = 0;
  uint8_t writeProtected = 0;
  uint8_t fileVersionId = 0;     // 3 = 3.0, 4 = 3.5, 5-9 = 4.x, 10-11 = 5.x, 12 = 7.x
  uint32_t autoIncValue = 0;     // last Autoincrement value handed out
  uint32_t encryption1 = 0;
  uint32_t encryption2 = 0;
  bool hasDataHeader = false;    // the extended header of 4.0 and later data files
  uint16_t codePage = 0;         // DOS/Windows code page from the extended header; 0 when none
  int firstFreeBlock = 0;
  std::string tableName;         // the name stored in the header (often a temporary name)
  std::string sortOrderName;     // e.g. "ascii", "ANSII850"; empty for 3.0 tables
  std::vector<FieldDescriptor> fields;
  std::vector<int> fieldNumbers; // the list after the field names (index files: table field numbers)
  std::string indexName;         // .XGn: the index label

  bool encrypted() const;
  std::string versionText() const;  // "3.0", "3.5", "4.0", "5.0", "7.0"
  bool isTable() const { return fileType == FileType::KeyedTable || fileType == FileType::UnkeyedTable; }
  bool keyed() const { return fileType == FileType::KeyedTable; }
};

// The schema of a table: its fields in order and what a reader or writer needs about them.
struct TableSchema {
  std::vector<FieldDescriptor> fields;
  int recordSize = 0;
  int primaryKeyFields = 0;
  // Index of the field with the name (case-insensitive ASCII compare); -1 when none.
  int fieldIndex(const std::string& name) const;
};

}  // namespace qx::paradox
