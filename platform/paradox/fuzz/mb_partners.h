#pragma once
// Shared by the .MB fuzz targets: the valid tables with blob fields that an input's .MB
// is paired with, the input's way of naming one, and the walk of a .MB without a table.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "qx/base/format.h"
#include "qx/paradox/blob.h"
#include "qx/paradox/error.h"
#include "qx/paradox/table.h"
#include "qx/paradox/writer.h"
#include "qx/test/fuzzfiles.h"

namespace qx::paradox::fuzz {

inline std::string upper(const std::string& s) { return qx::base::UpperCase(s); }

// A valid table with blob fields: its .DB and the other files of the same name (.PX,
// .VAL, indexes) that travel with it.
struct Partner {
  std::string label;
  std::map<std::string, std::vector<uint8_t>> files;  // extension (upper case, with dot) -> bytes
};

// The records an input reaches: the targets read no more than these of a partner, so a
// larger table (the sample claim's lines) keeps only its first ones and each input
// stays quick.
constexpr size_t kPartnerRows = 64;

// Cuts a partner's table to its first kPartnerRows records, through the writer in a
// scratch copy (its index files follow); a table the writer refuses stays whole.
inline void trimPartner(Partner& p, const std::filesystem::path& db) {
  try {
    if (TableReader::fromBytes("T.DB", p.files.at(".DB"), {}).recordCount() <= kPartnerRows) return;
  } catch (const ParadoxError&) {
    return;
  }
  static const qx::test::FuzzFolder scratch("qxfuzzpartner");
  const std::filesystem::path dir = scratch.path() / "trim";
  std::error_code ec;
  std::filesystem::remove_all(dir, ec);
  std::filesystem::create_directories(dir);
  const std::string stem = upper(db.stem().string());
  for (const auto& e : std::filesystem::directory_iterator(db.parent_path(), ec))
    if (e.is_regular_file() && upper(e.path().stem().string()) == stem)
      std::filesystem::copy_file(e.path(), dir / ("T" + upper(e.path().extension().string())), ec);
  try {
    auto w = TableWriter::open(dir / "T.DB");
    const auto ids = w->recordIds();
    w->setDeferred(true);
    for (size_t i = kPartnerRows; i < ids.size(); ++i) w->remove(ids[i]);
    w->setDeferred(false);
  } catch (const ParadoxError&) {
    return;
  }
  for (auto& [ext, bytes] : p.files)
    if (std::filesystem::exists(dir / ("T" + ext), ec)) bytes = qx::test::readBytes(dir / ("T" + ext));
}

inline void addPartners(std::vector<Partner>& out, const std::filesystem::path& folder, const std::string& prefix, bool recursive) {
  std::error_code ec;
  if (!std::filesystem::is_directory(folder, ec)) return;
  std::vector<std::filesystem::path> dbs;
  auto consider = [&](const std::filesystem::directory_entry& e) {
    if (e.is_regular_file() && upper(e.path().extension().string()) == ".DB") dbs.push_back(e.path());
  };
  if (recursive)
    for (const auto& e : std::filesystem::recursive_directory_iterator(folder, ec)) consider(e);
  else
    for (const auto& e : std::filesystem::directory_iterator(folder, ec)) consider(e);
  std::sort(dbs.begin(), dbs.end());
  for (const std::filesystem::path& db : dbs) {
    Partner p;
    const std::string stem = upper(db.stem().string());
    bool hasMb = false;
    for (const auto& e : std::filesystem::directory_iterator(db.parent_path(), ec)) {
      if (!e.is_regular_file() || upper(e.path().stem().string()) != stem) continue;
      const std::string ext = upper(e.path().extension().string());
      if (ext == ".MB") {
        hasMb = true;
        continue;
      }
      if (ext.size() < 2 || e.file_size(ec) > (4u << 20)) continue;
      p.files[ext] = qx::test::readBytes(e.path());
    }
    if (!hasMb || !p.files.count(".DB")) continue;
    trimPartner(p, db);
    p.label = prefix + std::filesystem::relative(db, folder, ec).generic_string();
    out.push_back(std::move(p));
  }
}

// The corpora's tables (the folder is built in), then the sample claim's when a
// scripts/fuzz run names its folder.  Same order on every run.
inline const std::vector<Partner>& partners() {
  static const std::vector<Partner> list = [] {
    std::vector<Partner> l;
    addPartners(l, std::filesystem::path(QX_PARADOX_CORPORA), "", true);
    if (const char* claim = std::getenv("QX_FUZZ_CLAIM_FOLDER")) addPartners(l, claim, "claim/", false);
    return l;
  }();
  return list;
}

inline const Partner* partnerFor(std::string_view label) {
  const auto& list = partners();
  if (list.empty()) return nullptr;
  for (const Partner& p : list)
    if (upper(p.label) == upper(std::string(label))) return &p;
  // An unknown name still picks one, so that mutated names keep reaching tables.
  size_t h = 0;
  for (char c : label) h = h * 31 + static_cast<unsigned char>(c);
  return &list[h % list.size()];
}

// Without a table: the block walk and the references a record could hold, at every 4 KB boundary.
inline void walkBare(const uint8_t* data, size_t size) {
  BlobFile mb = BlobFile::fromBytes("fuzz.mb", std::vector<uint8_t>(data, data + size));
  try {
    mb.blocks();
  } catch (const ParadoxError&) {
  }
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
}


// An input is "<table>\n<.MB bytes>"; no partner when it has no table line (or there are
// no tables: a checkout without the corpora).  The empty input may come with no buffer.
inline const Partner* splitInput(const uint8_t* data, size_t size, std::vector<uint8_t>& mb) {
  const uint8_t* nl = size ? static_cast<const uint8_t*>(std::memchr(data, '\n', std::min<size_t>(size, 200))) : nullptr;
  const Partner* p =
      nl && nl != data ? partnerFor(std::string_view(reinterpret_cast<const char*>(data), static_cast<size_t>(nl - data))) : nullptr;
  if (p) mb.assign(nl + 1, data + size);
  return p;
}

}  // namespace qx::paradox::fuzz
