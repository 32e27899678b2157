#pragma once
// Helpers shared by the sources of the update pass.
#include <filesystem>
#include <string>
#include <string_view>

namespace qx::paradox {
class Dataset;
}

namespace qx::db::detail {

// folder + "/" + name, the file name an entry of the log gives.
std::string FolderFile(const std::filesystem::path& folder, std::string_view name);
// True when folder holds a file of that name, ignoring case.
bool FolderHas(const std::filesystem::path& folder, std::string_view name);
// Closes a dataset after a failure, ignoring a second failure.
void CloseQuietly(qx::paradox::Dataset& ds);

// Raised by a step after it logged a failure that ends the folder's pass.
struct FolderPassEnded {};

}  // namespace qx::db::detail
