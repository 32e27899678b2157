// Index files beside a table: .PX, .Xnn/.Ynn and .XGn/.YGn.
#include <algorithm>
#include <map>

#include "qx/base/ctext.h"
#include "qx/base/folder_listing.h"
#include "qx/base/format.h"
#include "qx/paradox/error.h"
#include "qx/paradox/index.h"
#include "qx/paradox/table.h"

namespace qx::paradox {
namespace {

std::string upper(const std::string& s) { return qx::base::UpperCase(s); }

bool isHex(char c) { return qx::base::IsAsciiHexDigit(c); }

IndexFile readIndexFile(const std::filesystem::path& p) { return IndexFile{p, readFileHeader(p)}; }

}  // namespace

TableIndexes readIndexes(const std::filesystem::path& dbPath, const FileHeader& table) {
  std::filesystem::path dir = dbPath.parent_path();
  const std::string stem = upper(dbPath.stem().string());
  std::map<std::string, std::filesystem::path> byExt;  // upper-case extension -> file
  const auto names = qx::base::folderNames(dir);
  for (const auto& name : *names) {
    const std::filesystem::path p = dir / name;
    if (upper(p.stem().string()) != stem) continue;
    byExt.emplace(upper(p.extension().string()), p);
  }
  return readIndexes(table, byExt);
}

TableIndexes readIndexes(const FileHeader& table, const std::map<std::string, std::filesystem::path>& byExt) {
  TableIndexes out;
  if (auto it = byExt.find(".PX"); it != byExt.end()) {
    out.primary = readIndexFile(it->second);
    if (out.primary->header.fileType != FileType::PrimaryIndex)
      throw ParadoxError(it->second.string(), "not a primary index file");
  }
  for (const auto& [ext, path] : byExt) {
    bool single = ext.size() == 4 && ext[1] == 'X' && isHex(ext[2]) && isHex(ext[3]);
    bool composite = ext.size() == 4 && ext[1] == 'X' && ext[2] == 'G' && isHex(ext[3]);
    if (!single && !composite) continue;
    SecondaryIndex idx;
    idx.composite = composite;
    idx.data = readIndexFile(path);
    const FileHeader& h = idx.data.header;
    switch (h.fileType) {
      case FileType::SecondaryInc:
      case FileType::CompositeInc:
        idx.maintained = true;
        break;
      case FileType::SecondaryNonInc:
      case FileType::CompositeNonInc:
        break;
      default:
        throw ParadoxError(path.string(), "not a secondary index file");
    }
    // Key fields come first, then the table's primary key (or the record locators of an
    // unkeyed table), then the block number.
    int trailing = table.keyed() ? table.keyFieldCount : 2;
    int keyCount = h.keyFieldCount - trailing;
    if (single) keyCount = 1;
    if (keyCount < 1 || static_cast<size_t>(keyCount) > h.fieldNumbers.size())
      throw ParadoxError(path.string(), "cannot tell the index's key fields");
    for (int i = 0; i < keyCount; ++i) {
      int n = h.fieldNumbers[static_cast<size_t>(i)];
      if (n < 1 || n > static_cast<int>(table.fields.size()))
        throw ParadoxError(path.string(), "index names field " + std::to_string(n) + " which the table lacks");
      idx.fieldNumbers.push_back(n);
      idx.fieldNames.push_back(table.fields[static_cast<size_t>(n - 1)].name);
    }
    idx.name = composite ? h.indexName : idx.fieldNames.front();
    std::string treeExt = ext;
    treeExt[1] = 'Y';
    if (auto t = byExt.find(treeExt); t != byExt.end()) {
      idx.tree = readIndexFile(t->second);
      auto ft = idx.tree->header.fileType;
      if (ft != FileType::SecondaryTree && ft != FileType::CompositeTree)
        throw ParadoxError(t->second.string(), "not a secondary index tree file");
    }
    out.secondary.push_back(std::move(idx));
  }
  return out;
}

}  // namespace qx::paradox
