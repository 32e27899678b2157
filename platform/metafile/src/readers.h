#pragma once
#include <functional>

#include "bytes.h"
#include "qx/metafile/header.h"

namespace qx::metafile::detail {

using Sink = std::function<void(Record&&)>;

bool looksLikeEmf(const Bytes& b);
// Fills the header and hands each record to the sink.
void parseEmf(const Bytes& b, Header& header, const Sink& sink);

// A Windows-metafile header at offset 'at' (type 1 or 2, 9 header words, version 1 or 3).
bool looksLikeWmf(const Bytes& b, std::size_t at);
// Records of the Windows metafile whose header starts at 'at', mapped onto
// enhanced-metafile records; 'format' is Windows or Placeable (for errors).
void parseWmf(const Bytes& b, std::size_t at, Format format, Header& header, const Sink& sink);

}  // namespace qx::metafile::detail
