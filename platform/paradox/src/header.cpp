// The header block shared by data, primary-index and secondary-index files.
#include <fcntl.h>
#include <unistd.h>

#include "bytes.h"
#include "file_bytes.h"
#include "qx/paradox/table.h"

namespace qx::paradox {
namespace {

constexpr size_t kBaseHeader = 0x58;
constexpr size_t kDataHeaderEnd = 0x78;

bool hasFieldNames(FileType t) {
  // Data files and secondary-index data files carry names; .PX and .Y trees do not.
  return t == FileType::KeyedTable || t == FileType::UnkeyedTable || t == FileType::SecondaryNonInc ||
         t == FileType::SecondaryInc || t == FileType::CompositeNonInc || t == FileType::CompositeInc;
}

}  // namespace

FileHeader parseFileHeader(const std::string& name, std::span<const uint8_t> bytes) {
  detail::ByteView v(name, bytes);
  if (bytes.size() < kBaseHeader) throw ParadoxError(name, "file too short for a Paradox header");
  FileHeader h;
  h.recordSize = v.u16(0x00);
  h.headerSize = v.u16(0x02);
  uint8_t type = v.u8(0x04);
  if (type > 8) throw ParadoxError(name, "unknown file type " + std::to_string(type));
  h.fileType = static_cast<FileType>(type);
  h.blockSizeCode = v.u8(0x05);
  h.recordCount = v.u32(0x06);
  h.usedBlocks = v.u16(0x0A);
  h.fileBlocks = v.u16(0x0C);
  h.firstBlock = v.u16(0x0E);
  h.lastBlock = v.u16(0x10);
  h.indexRootBlock = v.u16(0x1E);
  h.indexLevels = v.u8(0x20);
  h.fieldCount = v.u16(0x21);
  h.keyFieldCount = v.u16(0x23);
  h.encryption1 = v.u32(0x25);
  h.sortOrder = v.u8(0x29);
  h.writeProtected = v.u8(0x38);
  h.fileVersionId = v.u8(0x39);
  h.autoIncValue = v.u32(0x49);
  h.firstFreeBlock = v.u16(0x4D);

  if (h.fileVersionId < 3 || h.fileVersionId > 12)
    throw ParadoxError(name, "unknown file version " + std::to_string(h.fileVersionId));
  if (h.blockSizeCode < 1 || h.blockSizeCode > 32)
    throw ParadoxError(name, "invalid block size code " + std::to_string(h.blockSizeCode));
  h.blockSize = h.blockSizeCode * 1024;
  if (static_cast<size_t>(h.headerSize) < kBaseHeader) throw ParadoxError(name, "header size too small");
  if (static_cast<size_t>(h.headerSize) > bytes.size()) throw ParadoxError(name, "header runs past the end of the file");
  if (h.recordSize == 0) throw ParadoxError(name, "record size is zero");
  if (h.fieldCount == 0 || h.fieldCount > 255) throw ParadoxError(name, "invalid field count " + std::to_string(h.fieldCount));
  if (h.keyFieldCount > h.fieldCount) throw ParadoxError(name, "more key fields than fields");

  std::span<const uint8_t> head = bytes.first(h.headerSize);
  detail::ByteView hv(name, head);
  h.raw.assign(head.begin(), head.end());

  // Data files of 4.0 and later (and their secondary indexes) carry an extended header.
  h.hasDataHeader = h.fileVersionId >= 5 && hasFieldNames(h.fileType);
  size_t pos = kBaseHeader;
  if (h.hasDataHeader) {
    h.encryption2 = hv.u32(0x5C);
    h.codePage = hv.u16(0x6A);
    pos = kDataHeaderEnd;
  }
  // Field types and sizes.
  int offset = 0;
  for (int i = 0; i < h.fieldCount; ++i) {
    uint8_t code = hv.u8(pos + 2 * i, "field descriptor");
    uint8_t size = hv.u8(pos + 2 * i + 1, "field descriptor");
    auto ft = typeFromCode(code);
    if (!ft) throw ParadoxError(name, "field " + std::to_string(i + 1) + " has unknown type code " + std::to_string(code));
    FieldDescriptor f;
    f.type = *ft;
    f.fieldNumber = i + 1;
    f.offset = offset;
    int fixed = fixedStorageSize(*ft);
    if (*ft == FieldType::Bcd) {
      if (size > 32) throw ParadoxError(name, "field " + std::to_string(i + 1) + " has invalid BCD decimals");
      f.declaredSize = size;
      f.storageSize = 17;
    } else if (fixed) {
      if (size != fixed) throw ParadoxError(name, "field " + std::to_string(i + 1) + " has invalid size " + std::to_string(size));
      f.storageSize = size;
    } else if (isBlobType(*ft)) {
      if (size < 10) throw ParadoxError(name, "field " + std::to_string(i + 1) + " has invalid blob size " + std::to_string(size));
      f.storageSize = size;
      f.declaredSize = size - 10;
    } else {
      if (size == 0) throw ParadoxError(name, "field " + std::to_string(i + 1) + " has size 0");
      f.storageSize = size;
      f.declaredSize = size;
    }
    offset += f.storageSize;
    h.fields.push_back(std::move(f));
  }
  pos += 2 * h.fieldCount;
  if (hasFieldNames(h.fileType)) {
    if (offset != h.recordSize)
      throw ParadoxError(name, "record size " + std::to_string(h.recordSize) + " does not match the fields (" +
                                   std::to_string(offset) + ")");
    // Table-name pointer and one pointer per field (memory addresses of the writer; unused).
    pos += 4 + 4 * h.fieldCount;
    size_t nameLen = h.fileVersionId >= 12 ? 261 : 79;
    hv.need(pos, nameLen, "table name");
    size_t end = 0;
    h.tableName = hv.cstr(pos, nameLen, &end, "table name");
    pos += nameLen;
    for (auto& f : h.fields) {
      f.name = hv.cstr(pos, 256, &end, "field name");
      pos = end;
    }
    // 3.0 headers end with the names; later ones add field numbers and the sort order name.
    if (pos + 2 * h.fieldCount <= head.size()) {
      for (int i = 0; i < h.fieldCount; ++i) h.fieldNumbers.push_back(hv.u16(pos + 2 * i));
      pos += 2 * h.fieldCount;
      if (pos < head.size()) {
        size_t e = pos;
        while (e < head.size() && head[e] != 0) ++e;
        if (e < head.size()) {
          h.sortOrderName.assign(reinterpret_cast<const char*>(head.data() + pos), e - pos);
          pos = e + 1;
          if (h.fileType == FileType::CompositeInc || h.fileType == FileType::CompositeNonInc) {
            size_t e2 = pos;
            while (e2 < head.size() && head[e2] != 0) ++e2;
            if (e2 < head.size()) h.indexName.assign(reinterpret_cast<const char*>(head.data() + pos), e2 - pos);
          }
        }
      }
    }
  } else {
    int keyBytes = offset;
    if (keyBytes > h.recordSize) throw ParadoxError(name, "index record size does not match its fields");
  }
  return h;
}

FileHeader readFileHeader(const std::filesystem::path& path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) throw ParadoxError(path.string(), "cannot open file");
  // The first 4 KB hold most headers; the header's own size says whether more is needed
  // (at most 64 KB by its 16-bit size field).
  std::vector<uint8_t> buf(4096);
  long long got = detail::file_bytes::preadUpTo(fd, buf.data(), buf.size(), 0);
  if (got >= 4 && static_cast<size_t>(got) == buf.size()) {
    const size_t want = static_cast<size_t>(buf[2] | (buf[3] << 8));
    if (want > buf.size()) {
      buf.resize(want);
      const long long more = detail::file_bytes::preadUpTo(fd, buf.data() + got, want - static_cast<size_t>(got), static_cast<uint64_t>(got));
      got = more < 0 ? more : got + more;
    }
  }
  ::close(fd);
  if (got < 0) throw ParadoxError(path.string(), "cannot read file");
  buf.resize(static_cast<size_t>(got));
  return parseFileHeader(path.string(), buf);
}

}  // namespace qx::paradox
