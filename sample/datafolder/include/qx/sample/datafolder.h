#pragma once
// A data folder made from the table definitions: the "EMPTY" claim templates (with the
// sub-estimate table), the data folder's own tables, one price database with its price
// lists, the sample valuation year, the "Help" folder and "UserP.ini".
#include <filesystem>

namespace qx::sample {

// Creates the skeleton in folder (made when missing).  A folder that already holds a
// data folder ("EMPTY" with its claims table) is refused with std::runtime_error, so
// nothing of it is overwritten.
void MakeDataFolder(const std::filesystem::path& folder);

// The print-template tables "PGT.db" and "PGTI.db" of the Global Print Screen, empty.
void CreateTemplateTables(const std::filesystem::path& folder);

// Stores the print templates "Full Claim" (every item of the sample claim with every
// option on) and "Estimates Only" in the template tables.
void StoreSampleTemplates(const std::filesystem::path& folder);

// Adds a small merge-field catalogue ("RPTFIELD.DB" with its groups "RFGROUPS.DB")
// to a data folder: claim columns, phone-book, estimate-total and date fields and a
// field of another claim table.
void FillSampleMergeCatalogue(const std::filesystem::path& folder);

// The diagram library of the diagram form, empty: categories "DiagLibCat.db" and the
// stored diagrams "DiagLib.db".
void CreateDiagramLibraryTables(const std::filesystem::path& folder);

// Writes "QXRCMD.ini" (section "BDEAlias", key "QXNCLAIMSDB") at iniPath naming
// dataFolder as an absolute path; carrier branding off.
void WritePrinterIni(const std::filesystem::path& iniPath, const std::filesystem::path& dataFolder);

// The layout of the scanned-document table, which has no built-in definition:
// UniqueTransaction, Description and the image in ImageData.
void CreateScanDocTable(const std::filesystem::path& tablePath);

// The sub-estimate table, which has no built-in definition either: per estimate
// (EstimateID) one row of each kind (SubEstimateType 1 the break-out, 2 the remainder)
// with the estimate row's totals fields.
void CreateSubEstimateTable(const std::filesystem::path& tablePath);

}  // namespace qx::sample
