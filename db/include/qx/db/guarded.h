#pragma once
// Guarded table operations.  Each performs one dataset action and turns a failure
// into an error box naming the action and the table (after writing the rebuild-request
// marker).  The result is true when the operation failed: the box has been shown and
// the caller abandons its work with qx::paradox::abortSilently().  An operation whose
// dataset is not in a state where the action makes sense does nothing and returns false.
#include <cstdint>
#include <string>
#include <string_view>

namespace qx::paradox {
class Dataset;
class Table;
}  // namespace qx::paradox

namespace qx::db {

// The message number almost every caller passes ("General Database Exception").
inline constexpr std::uint16_t kGeneralDbError = 999;

// The text of a number of the program's string table; empty for a number without one.
std::string MessageText(unsigned id);

// Opens the dataset.  A null dataset gives true without a box.
bool GuardedOpen(qx::paradox::Dataset* dataSet, std::uint16_t messageId);
// On an open dataset not already editing: refresh, then edit.  A database error (a
// record or table held by another user) shows only the information box
// "Table In Use On The Network, Try Again later: " and the table name.
bool GuardedEdit(qx::paradox::Dataset* dataSet, std::uint16_t messageId);
bool GuardedAppend(qx::paradox::Dataset* dataSet, std::uint16_t messageId);
bool GuardedInsert(qx::paradox::Dataset* dataSet, std::uint16_t messageId);
// In edit or insert state: post (on disk when it returns).
bool GuardedPost(qx::paradox::Dataset* dataSet, std::uint16_t messageId);
// On an open dataset: post a pending change, then close.
bool GuardedClose(qx::paradox::Dataset* dataSet, std::uint16_t messageId);
// Open or closed: sets the table's index name.
bool GuardedSetIndex(qx::paradox::Table* table, std::string_view indexName, std::uint16_t messageId);
// In edit or insert state: cancels the pending change.
bool GuardedCancel(qx::paradox::Dataset* dataSet, std::uint16_t messageId);
// On an open dataset: deletes the current record.
bool GuardedDelete(qx::paradox::Dataset* dataSet, std::uint16_t messageId);

// The name shown in the boxes: a table's TableName as the caller set it, else the
// dataset's own name.
std::string GuardedTableName(const qx::paradox::Dataset& dataSet);

// The failure path shared by the operations: marker, then the error box with the
// message text, label, table name, CR LF and the error's text.  Returns true.
bool ReportGuardedFailure(std::uint16_t messageId, std::string_view label, std::string_view tableName,
                          std::string_view errorText);

}  // namespace qx::db
