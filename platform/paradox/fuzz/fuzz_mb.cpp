// Feeds arbitrary bytes to the .MB reader: a block walk, then every reference the bytes suggest.
#include <cstdint>

#include "qx/paradox/blob.h"
#include "qx/paradox/error.h"

using namespace qx::paradox;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  try {
    BlobFile mb = BlobFile::fromBytes("fuzz.mb", std::vector<uint8_t>(data, data + size));
    try {
      mb.blocks();
    } catch (const ParadoxError&) {
    }
    // References as records would hold them: every 4 KB boundary, single and sub-allocated.
    for (size_t off = 4096; off + 12 <= size && off <= 16 * 4096; off += 4096) {
      const uint8_t* b = data + off;
      if (b[0] != 2 && b[0] != 3) continue;
      uint32_t single = b[3] | (b[4] << 8) | (b[5] << 16) | (static_cast<uint32_t>(b[6]) << 24);
      try {
        mb.read(static_cast<uint32_t>(off), 0xFF, single);
      } catch (const ParadoxError&) {
      }
      for (int i = 0; i < 64; ++i) {
        size_t e = off + 12 + 5 * static_cast<size_t>(i);
        if (e + 5 > size) break;
        if (data[e] == 0 && data[e + 4] == 0) continue;  // unused entry
        uint32_t len = data[e + 1] ? (data[e + 1] - 1u) * 16 + data[e + 4] : data[e + 4];
        try {
          mb.read(static_cast<uint32_t>(off), static_cast<uint8_t>(i), len);
        } catch (const ParadoxError&) {
        }
      }
      try {
        mb.read(static_cast<uint32_t>(off), 0x10, 0xFFFFFFFFu);  // a forged length
      } catch (const ParadoxError&) {
      }
    }
  } catch (const ParadoxError&) {
  }
  return 0;
}
