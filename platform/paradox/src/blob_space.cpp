// The blob file's blocks: taking and freeing space for blobs, and reading them back.
#include "blob_space.h"

#include <algorithm>
#include <cstring>
#include <fstream>

#include "bytes.h"
#include "images.h"
#include "qx/paradox/blob.h"
#include "writer_common.h"

namespace qx::paradox::detail {

void BlobSpace::clear() {
  keptMb_.reset();
  mbExists = false;
  mbSize = 0;
  mbFree.clear();
  mbSubs.clear();
  mbSingles.clear();
}

std::vector<uint8_t> BlobSpace::image() const {
  std::vector<uint8_t> mb(static_cast<size_t>(mbSize), 0);
  for (const auto& [off, bytes] : mbEdit.writes) {
    if (off + bytes.size() > mb.size()) mb.resize(static_cast<size_t>(off + bytes.size()), 0);
    std::memcpy(mb.data() + off, bytes.data(), bytes.size());
  }
  return mb;
}

void BlobSpace::ensureMb() {
  if (mbExists) return;
  mbExists = true;
  mbSize = kMbChunk;
  mbEdit.name = mbName;
  mbWrite(0, buildMbHeader());
}

uint64_t BlobSpace::takeChunks(uint32_t chunks) {
  for (auto it = mbFree.begin(); it != mbFree.end(); ++it) {
    if (it->second < chunks) continue;
    const uint64_t off = it->first;
    const uint32_t have = it->second;
    mbFree.erase(it);
    if (have > chunks) {
      const uint64_t rest = off + static_cast<uint64_t>(chunks) * kMbChunk;
      mbFree[rest] = have - chunks;
      std::vector<uint8_t> h(3);
      h[0] = 4;
      put16(h.data() + 1, static_cast<uint16_t>(have - chunks));
      mbWrite(rest, h);
    }
    return off;
  }
  const uint64_t off = mbSize;
  mbSize += static_cast<uint64_t>(chunks) * kMbChunk;
  return off;
}

uint32_t BlobSpace::storeBlob(const std::vector<uint8_t>& data) {
  ensureMb();
  if (mbEdit.name.empty()) mbEdit.name = mbName;
  if (data.size() <= kSubAllocMax) {
    const uint32_t need = static_cast<uint32_t>((data.size() + 15) / 16);
    for (auto& [off, sb] : mbSubs) {
      int slot = -1;
      for (int i = 0; i < 64 && slot < 0; ++i)
        if (sb.entries[5 * i] == 0) slot = i;
      if (slot < 0) continue;
      std::vector<std::pair<uint32_t, uint32_t>> used;
      for (int i = 0; i < 64; ++i)
        if (sb.entries[5 * i]) used.emplace_back(sb.entries[5 * i], sb.entries[5 * i + 1]);
      std::sort(used.begin(), used.end());
      uint32_t at = kSubDataStart / 16;
      bool found = false;
      for (const auto& [s, n] : used) {
        if (s >= at + need) {
          found = true;
          break;
        }
        at = std::max(at, s + n);
      }
      if (!found && at + need <= 256) found = true;
      if (!found) continue;
      return putSub(off, sb, slot, at, data);
    }
    const uint64_t off = takeChunks(1);
    SubBlock& sb = mbSubs[off];
    std::vector<uint8_t> h(kSubDataStart, 0);
    h[0] = 3;
    put16(h.data() + 1, 1);
    mbWrite(off, h);
    std::vector<uint8_t> pad(kMbChunk - kSubDataStart, 0);
    mbWrite(off + kSubDataStart, pad);
    return putSub(off, sb, 0, kSubDataStart / 16, data);
  }
  const uint64_t total = BlobFile::kSingleHeader + data.size();
  const uint64_t chunks64 = (total + kMbChunk - 1) / kMbChunk;
  if (chunks64 > 0xFFFF) throw ParadoxError(mbName, "blob of " + std::to_string(data.size()) + " bytes is too large");
  const uint32_t chunks = static_cast<uint32_t>(chunks64);
  const uint64_t off = takeChunks(chunks);
  if (off > 0xFFFFFF00ull) throw ParadoxError(mbName, "blob file is full");
  std::vector<uint8_t> b(static_cast<size_t>(chunks) * kMbChunk, 0);
  b[0] = 2;
  put16(b.data() + 1, static_cast<uint16_t>(chunks));
  put32(b.data() + 3, static_cast<uint32_t>(data.size()));
  put16(b.data() + 7, 1);
  if (!data.empty()) std::memcpy(b.data() + BlobFile::kSingleHeader, data.data(), data.size());
  mbWrite(off, std::move(b));
  mbSingles[off] = {chunks, static_cast<uint32_t>(data.size())};
  return static_cast<uint32_t>(off) | 0xFFu;
}

uint32_t BlobSpace::putSub(uint64_t off, SubBlock& sb, int slot, uint32_t at16, const std::vector<uint8_t>& data) {
  const uint32_t need = static_cast<uint32_t>((data.size() + 15) / 16);
  uint8_t* e = sb.entries + 5 * slot;
  e[0] = static_cast<uint8_t>(at16);
  e[1] = static_cast<uint8_t>(need);
  e[2] = 1;
  e[3] = 0;
  e[4] = static_cast<uint8_t>(data.size() - (need - 1) * 16);
  mbWrite(off + 12 + 5 * static_cast<uint64_t>(slot), std::vector<uint8_t>(e, e + 5));
  std::vector<uint8_t> d(data);
  d.resize(need * 16, 0);
  mbWrite(off + at16 * 16u, std::move(d));
  return static_cast<uint32_t>(off) | static_cast<uint32_t>(slot);
}

void BlobSpace::freeBlob(uint32_t offIdx, uint32_t length) {
  if (length == 0) return;
  const uint64_t off = offIdx & 0xFFFFFF00u;
  const uint32_t idx = offIdx & 0xFFu;
  if (off == 0 || off >= mbSize) return;
  // A damaged reference (no such block, or another length) frees nothing: marking
  // space free on its word would give other blobs' space away.  The block stays
  // unused instead.
  if (idx == 0xFF) {
    auto single = mbSingles.find(off);
    if (single == mbSingles.end() || single->second.second != length || mbFree.count(off)) return;
    const uint32_t chunks = single->second.first;
    mbSingles.erase(single);
    mbFree[off] = chunks;
    std::vector<uint8_t> h(3);
    h[0] = 4;
    put16(h.data() + 1, static_cast<uint16_t>(chunks));
    mbWrite(off, h);
    return;
  }
  auto it = mbSubs.find(off);
  if (it == mbSubs.end() || idx >= 64) return;
  const uint8_t* e = it->second.entries + 5 * idx;
  if (e[0] == 0 || e[1] == 0 || e[4] == 0 || (e[1] - 1u) * 16 + e[4] != length) return;
  std::memset(it->second.entries + 5 * idx, 0, 5);
  mbWrite(off + 12 + 5 * idx, std::vector<uint8_t>(5, 0));
}

void BlobSpace::load(const std::string& defaultName) {
  mbExists = false;
  mbSize = 0;
  mbFree.clear();
  mbSubs.clear();
  mbSingles.clear();
  keptMb_.reset();
  auto sib = siblings(dbPath);
  auto it = sib.find(".MB");
  mbName = it != sib.end() ? it->second.filename().string() : defaultName;
  if (it == sib.end()) return;
  // The identity before the open: a change between the two reopens the file at its next read.
  const uint64_t stamp = statStamp(it->second);
  BlobFile bf = BlobFile::open(it->second);
  keptPath_ = it->second;
  keepOpen(bf, stamp);
  mbExists = true;
  // New blocks go where the walk of the blocks ends: past all the space the last block
  // claims (a cut-short file keeps its claim) and over a tail too short to be a block,
  // which would otherwise read as a stray block once the file grows past it.
  mbSize = 0;
  std::ifstream in(it->second, std::ios::binary);
  for (const auto& b : bf.blocks()) {
    mbSize = std::max<uint64_t>(mbSize, b.offset + static_cast<uint64_t>(b.chunks) * kMbChunk);
    if (b.kind == BlobBlockKind::Free) mbFree[b.offset] = b.chunks;
    if (b.kind == BlobBlockKind::Single) mbSingles[b.offset] = {b.chunks, b.blobLength};
    if (b.kind == BlobBlockKind::SubAllocated) {
      SubBlock sb;
      in.seekg(static_cast<std::streamoff>(b.offset + 12));
      in.read(reinterpret_cast<char*>(sb.entries), sizeof sb.entries);
      mbSubs[b.offset] = sb;
    }
  }
}

std::vector<uint8_t> BlobSpace::readBlobBytes(const BlobRef& ref) const {
  if (ref.length == 0) return {};
  if (ref.inRecord()) {
    if (ref.length > ref.leader.size()) throw ParadoxError(dbName, "blob has no place in the blob file");
    return std::vector<uint8_t>(ref.leader.begin(), ref.leader.begin() + ref.length);
  }
  const auto mb = blobFilePath();
  if (!mb) throw ParadoxError(mbName, "blob file is missing");
  return blobFile(*mb).read(ref.mbOffset, ref.mbIndex, ref.length);
}

std::optional<BlobPlace> BlobSpace::blobPlace(const BlobRef& ref) const {
  if (ref.length == 0 || ref.inRecord() || ref.mbIndex != 0xFF) return std::nullopt;
  const auto mb = blobFilePath();
  if (!mb) return std::nullopt;
  return BlobPlace{*mb, uint64_t(ref.mbOffset) + BlobFile::kSingleHeader};
}

std::optional<std::filesystem::path> BlobSpace::blobFilePath() const {
  // The blob file found when the table was read (a file gone since fails to open);
  // the folder is searched only when there was none then.
  if (mbExists) return dbPath.parent_path() / mbName;
  auto sib = siblings(dbPath);
  auto it = sib.find(".MB");
  if (it == sib.end()) return std::nullopt;
  return it->second;
}

void BlobSpace::keepOpen(BlobFile file, uint64_t stamp) const {
  keptMb_.emplace(std::move(file));
  keptStamp_ = stamp;
}

const BlobFile& BlobSpace::blobFile(const std::filesystem::path& path) const {
  const uint64_t stamp = statStamp(path);
  if (!keptMb_ || keptPath_ != path || stamp == 0 || stamp != keptStamp_) {
    // A file gone fails to open here, as it did before it was kept.
    keptMb_.reset();
    BlobFile file = BlobFile::open(path);
    keptPath_ = path;
    keepOpen(std::move(file), stamp);
  }
  return *keptMb_;
}

}  // namespace qx::paradox::detail
