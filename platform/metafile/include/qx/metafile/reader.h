#pragma once
// Reads enhanced, Windows and placeable Windows metafiles into drawing records.
// Every size, count, offset and object index is checked against the bytes that
// are there; a damaged file gives a MetafileError, never a read past its end.
#include <cstdint>
#include <filesystem>
#include <functional>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "qx/metafile/header.h"
#include "qx/metafile/records.h"

namespace qx::metafile {

struct Metafile {
  Header header;
  // The records after the header, in file order, ending with EMR_EOF.
  std::vector<Record> records;
};

// Largest file loadMetafile reads.
constexpr std::uintmax_t kMaxMetafileBytes = 256u * 1024u * 1024u;

// Throws MetafileError.
Metafile parseMetafile(std::span<const std::uint8_t> bytes);
Metafile loadMetafile(const std::filesystem::path& path);
// The same reading, handing each record over as it is read instead of keeping it;
// a damaged file throws after the records before the damage were handed over.
Header readMetafile(std::span<const std::uint8_t> bytes, const std::function<void(const Record&)>& onRecord);

// Code page 1252 bytes to UTF-16 (the five undefined bytes map to the C1 control
// of the same value), as Windows-metafile text reaches the enhanced form.
std::u16string cp1252ToUtf16(std::string_view bytes);

}  // namespace qx::metafile
