#pragma once
// The update pass: brings the tables of a claim folder (printer mode) or of the whole
// data folder (full mode) to the current structure and contents, logging every failure
// to "errorlog.txt" in the folder.
#include <filesystem>

namespace qx::db {

// Runs the whole pass on folder and returns 0.  The claim printer calls it with the
// work folder and printerMode true.  When the log is not empty at the end it is shown
// with the desktop's viewer.
int RunUpdate(const std::filesystem::path& folder, bool printerMode);

}  // namespace qx::db
