#pragma once
// The names in a folder, for lookups that would otherwise read the folder again each
// time (a table's sibling files, once per blob read).  A scratch folder's listing is
// kept for the run and brought up to date from the folder's change notices (where they
// cannot be had: kept while the folder's modification time stands); any other folder is
// listed afresh on every call.
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace qx::base {

// The file and folder names of dir (not "." and ".."), in no particular order; none
// when it cannot be read.
std::shared_ptr<const std::vector<std::string>> folderNames(const std::filesystem::path& dir);

// Drops the kept listing of dir after a change made to it.
void forgetFolderListing(const std::filesystem::path& dir);

// How many times this process has read a folder's names (for tests and measurements).
std::uint64_t folderListingsRead();

}  // namespace qx::base
