#pragma once
// The store of a Paradox table file: read and written through the table writer.
#include <filesystem>
#include <functional>
#include <memory>

#include "qx/paradox/store.h"

namespace qx::paradox {

// Equal stored values; blob references compare by the stored blob they name.
bool SameStoredData(const Value::Data& a, const Value::Data& b);

// Opens the table (replaying a change a crash interrupted); raises DatabaseError.
std::unique_ptr<TableStore> openFileStore(const std::filesystem::path& dbPath);

class TableWriter;

// Whether the store is one of openFileStore's.
bool isFileStore(const TableStore& store);
// Runs a whole-table change on a file store's own writer (caught up with the file
// first); its rows must be read again afterwards.  The change's errors pass unchanged.
void restructureFileStore(TableStore& store, const std::function<void(TableWriter&)>& change);

}  // namespace qx::paradox
