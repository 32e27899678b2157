#pragma once
// Shared set-up of the program-entry tests: data folders, the sample claim and crafted
// archives.
#include <zip.h>

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "qx/base/paths.h"
#include "qx/db/paradox_builder.h"
#include "qx/db/maketable.h"
#include "qx/paradox/dataset.h"
#include "qx/test/support.h"
#include "qx/sample/datafolder.h"

namespace qx::app::testing {

namespace fs = std::filesystem;

struct ZipItem {
  std::string name;
  std::string data;
};

inline void makeZip(const fs::path& path, const std::vector<ZipItem>& items) {
  int err = 0;
  zip_t* z = zip_open(path.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &err);
  ASSERT_NE(z, nullptr);
  for (const auto& it : items) {
    void* copy = std::malloc(it.data.size() + 1);
    std::memcpy(copy, it.data.data(), it.data.size());
    zip_source_t* src = zip_source_buffer(z, copy, it.data.size(), 1);
    ASSERT_GE(zip_file_add(z, it.name.c_str(), src, ZIP_FL_ENC_UTF_8), 0) << it.name;
  }
  ASSERT_EQ(zip_close(z), 0);
}

// The files of a folder (no sub-folders) and their bytes.
inline std::map<std::string, std::string> snapshot(const fs::path& folder, std::string_view mask = "*.*") {
  std::map<std::string, std::string> out;
  for (const auto& e : qx::base::findFiles(folder, mask))
    if (!e.isDirectory) out[e.name] = qx::base::readFile(folder / e.name);
  return out;
}

inline bool folderEmpty(const fs::path& folder) {
  std::error_code ec;
  return fs::is_directory(folder, ec) && fs::directory_iterator(folder) == fs::directory_iterator();
}

// A small data folder at a path longer than 128 characters: the claims register at its
// root with one row, and "QXRCMD.ini" naming it.
struct SmallDataFolder {
  qx::test::TempDir dir;
  fs::path data, ini;

  SmallDataFolder() {
    data = dir.path() / std::string(120, 'd') / "data";
    fs::create_directories(data);
    qx::db::ParadoxTableFileBuilder builder;
    qx::db::MakeMainTable(data, "CLAIMS", true, builder);
    qx::paradox::Table t;
    t.setDatabaseName(data.string());
    t.setTableName("CLAIMS.DB");
    t.open();
    t.append();
    t.fieldByName("ClaimId").setAsInteger(7);
    t.fieldByName("ClaimNumber").setAsString("REGISTER-7");
    t.fieldByName("Claimdir").setAsString("C0000007");
    t.post();
    t.close();
    qx::sample::CreateTemplateTables(data);
    ini = dir.path() / "QXRCMD.ini";
    qx::sample::WritePrinterIni(ini, data);
  }
};

}  // namespace qx::app::testing
