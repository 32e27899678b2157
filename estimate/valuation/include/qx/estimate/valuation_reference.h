#pragma once
// The reference tables of one valuation year (a "????K7M*" folder of the data folder):
// their layouts as table definitions, and a small sample year that tests and the
// sample data folder fill through the dataset layer.
#include <string>
#include <string_view>
#include <vector>

#include "qx/db/tabledefs.h"

namespace qx::estimate {

// Layouts of every table the valuation engine opens in a year folder, in the data
// folder's name space ("STRUCOST.DB", "TRADEIDX.DB", "SZIPMOD.DB"...).
const std::vector<qx::db::TableDef>& valuationYearTableDefs();

// The folder name of the sample year.
inline constexpr std::string_view kSampleValuationYear = "2005K7M";

// Which optional tables a sample year has.
struct SampleValuationYearOptions {
  bool wallHeight2 = true;   // "STWALHT2.DB" instead of "STWALHGT.DB" alone
  bool tradeTables = true;   // "TRADEIDX.DB" and "TRADEDAT.DB"
  bool zipFactors = true;    // "SZIPMOD.DB"
};

// File names of the tables a sample year with these options holds.
std::vector<std::string> sampleValuationYearTables(const SampleValuationYearOptions& options = {});

// Appends the sample rows to the (empty, existing) tables of databaseName, a folder or
// alias: one building (category 1, type 1, class 1) with strategy levels 1 to 3, cost
// grids for the whole building, upper floors and wall height, locations in NY and PA,
// five add-on items and three trades.
void FillSampleValuationYear(std::string_view databaseName, const SampleValuationYearOptions& options = {});

}  // namespace qx::estimate
