#pragma once
// MakeEmptyTable over the table files themselves, through the Paradox writer.
#include <filesystem>
#include <string_view>

#include "qx/db/maketable.h"
#include "qx/db/paradox_builder.h"

namespace qx::db {

// The builder the entry point below uses.
TableFileBuilder& fileTableBuilder();

void MakeEmptyTable(const std::filesystem::path& databaseFolder, std::string_view tableName, bool force);

}  // namespace qx::db
