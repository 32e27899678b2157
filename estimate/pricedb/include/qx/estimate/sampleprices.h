#pragma once
// A realistic price database for the sample data folder and the tests: one building
// cost database of several trades with a few hundred repair items and two price lists.
#include <filesystem>
#include <string>
#include <vector>

namespace qx::db {
class TableFileBuilder;
}

namespace qx::estimate {

struct SamplePriceDatabase {
  std::filesystem::path folder;         // dataFolder / "db.sample"
  std::string name;                     // "Varnok Residential"
  std::vector<std::string> gmtNames;    // "Current Prices", "Prior Prices"
  std::vector<std::filesystem::path> gmtFolders;
  int repairItems = 0;                  // rows of REPS.DB
  int pricedItems = 0;                  // rows of ITEMS.DB per price list
};

// Makes the folders, creates the tables with builder (MakeDbnTable / MakeGmtTable,
// forced) and fills them through datasets.  The folder must not hold the database yet.
SamplePriceDatabase FillSamplePriceDatabase(const std::filesystem::path& dataFolder,
                                            qx::db::TableFileBuilder& builder);

}  // namespace qx::estimate
