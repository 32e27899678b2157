#pragma once
// Reading of Paradox .DB tables: header, fields, records in block-chain order, blobs on demand.
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "qx/paradox/blob.h"
#include "qx/paradox/error.h"
#include "qx/paradox/types.h"
#include "qx/paradox/value.h"

namespace qx::paradox {

struct OpenOptions {
  // Read text in this code page instead of the one the header names (0: the header's).
  uint16_t codePageOverride = 0;
};

// The code page a table's text is read and written in: the one its header names, else
// 437, the DOS code page of Paradox's default language driver (the DOS versions' tables
// name none).
inline uint16_t textCodePage(uint16_t headerCodePage) { return headerCodePage ? headerCodePage : 437; }

// Turns stored text of one code page into UTF-8.
class TextDecoder {
 public:
  explicit TextDecoder(uint16_t codePage);
  ~TextDecoder();
  TextDecoder(const TextDecoder&) = delete;
  TextDecoder& operator=(const TextDecoder&) = delete;
  std::string toUtf8(std::string_view bytes) const;
  uint16_t codePage() const { return codePage_; }

 private:
  uint16_t codePage_;
  void* cd_ = nullptr;  // iconv handle; null for code page 1252 and unknown pages
};

// Parses the header block of any Paradox file (.DB, .PX, .Xnn, .Ynn, .XGn, .YGn).
// name is used in messages; bytes may be the whole file or at least its header.
FileHeader parseFileHeader(const std::string& name, std::span<const uint8_t> bytes);
// Reads just the header of a file from disk.
FileHeader readFileHeader(const std::filesystem::path& path);

class TableReader {
 public:
  // Reads the table; refuses encrypted and malformed files with a ParadoxError naming the file.
  // Blobs stay in the .MB until asked for.
  static TableReader open(const std::filesystem::path& dbPath, OpenOptions options = {});
  // The same over bytes in memory; mb is the .MB content when there is one.
  static TableReader fromBytes(const std::string& name, std::vector<uint8_t> db,
                               std::optional<std::vector<uint8_t>> mb = std::nullopt, OpenOptions options = {});
  // Reads records from the file as they are asked for, one block in memory at a time,
  // for a walk through a table of any size.  The chain is walked (and checked) here;
  // the table's change lock is held shared while the reader lives, so that no change
  // lands under it.  A table a crashed change left behind is read whole as open does.
  // A rawRecord span stays valid until a record of another block is asked for.
  static TableReader openStreamed(const std::filesystem::path& dbPath, OpenOptions options = {});

  const FileHeader& header() const { return header_; }
  const TableSchema& schema() const { return schema_; }
  const std::vector<FieldDescriptor>& fields() const { return schema_.fields; }
  const std::string& name() const { return name_; }
  uint16_t codePage() const { return decoder_->codePage(); }

  // Records found by walking the block chain from the first block.
  size_t recordCount() const { return records_.size(); }
  std::span<const uint8_t> rawRecord(size_t record) const;
  int recordBlock(size_t record) const { return records_.at(record).block; }

  Value value(size_t record, size_t field) const;
  std::vector<Value> record(size_t record) const;

  // A blob's bytes exactly as stored. A missing, truncated or malformed .MB throws a
  // ParadoxError naming the .MB; the table itself stays readable.
  std::vector<uint8_t> readBlob(const BlobRef& ref) const;
  // A memo's text in UTF-8.
  std::string readMemoText(const BlobRef& ref) const;
  std::string toUtf8(std::string_view bytes) const { return decoder_->toUtf8(bytes); }

  // The .MB beside the table (the name as found on disk, or the expected name when missing).
  const std::filesystem::path& blobPath() const { return mbPath_; }

 private:
  struct RecordLoc {
    uint32_t offset;
    int block;
  };
  struct StreamedFile;
  TableReader() = default;
  // Reads the header (field names in the table's code page, or the one given) and walks
  // the blocks.
  void load(uint16_t codePageOverride);
  // Bytes of the table file at offset: from memory, or read from the streamed file.
  bool readAt(size_t offset, size_t length, uint8_t* out) const;
  size_t fileSize() const;
  const BlobFile& blobFile() const;

  std::string name_;
  std::vector<uint8_t> bytes_;
  FileHeader header_;
  TableSchema schema_;
  std::vector<RecordLoc> records_;
  std::shared_ptr<TextDecoder> decoder_;
  std::filesystem::path mbPath_;
  std::shared_ptr<std::optional<std::vector<uint8_t>>> mbBytes_;  // in-memory .MB for fromBytes
  mutable std::shared_ptr<std::optional<BlobFile>> mb_;
  bool fromMemory_ = false;
  std::shared_ptr<StreamedFile> streamed_;  // set by openStreamed
};

// Decodes one field of a record (bytes has the field's storage size).
Value decodeField(const FieldDescriptor& field, std::span<const uint8_t> bytes, const TextDecoder& text);

}  // namespace qx::paradox
