#pragma once
// The store of a Paradox table file: read and written through the table writer.
#include <filesystem>
#include <memory>

#include "qx/paradox/store.h"

namespace qx::paradox {

// Opens the table (replaying a change a crash interrupted); raises DatabaseError.
std::unique_ptr<TableStore> openFileStore(const std::filesystem::path& dbPath);

}  // namespace qx::paradox
