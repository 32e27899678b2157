#pragma once
// Per-user settings: single keys of the section of the session's user in "UserP.ini" of the
// data folder.  Each call does one read, write or delete, so a value written (by this
// process or another) is seen by the next read: a read reads the file again only when
// it changed since it was last read (its identity, size or time).  No call reports or raises: readers
// fall back to their defaults, writes that cannot happen (no data folder, a file that
// cannot be written) are skipped.  The notes a new invoice starts with come from a
// setting or from the user's notepad file.
#include <filesystem>
#include <string>
#include <string_view>

namespace qx::db {

class ClaimSession;

// The session's data folder / "UserP.ini" (the name found in any letter case);
// DataFolderError when the data folder is not known.
std::filesystem::path UserSettingsPath(const ClaimSession& session);

std::string ReadUserString(const ClaimSession& session, std::string_view key, std::string_view def);
// "TRUE" and "FALSE" in any case; any other text gives the default.
bool ReadUserBool(const ClaimSession& session, std::string_view key, bool def);
// Decimal text (leading blanks allowed, "$" for hexadecimal); anything else gives the default.
int ReadUserInt(const ClaimSession& session, std::string_view key, int def);
void WriteUserString(const ClaimSession& session, std::string_view key, std::string_view value);
void DeleteUserKey(const ClaimSession& session, std::string_view key);

// The initial notepad text of a new invoice: the user setting "R-Memo", else the
// user's "UserInvoiceNP_<id>.dat" of the data folder (after which "R-Memo" is deleted).
// Unlike the single keys above, a notepad file that cannot be read raises PathError.
void LoadInvoiceNotes(const ClaimSession& session, std::string& stream);

}  // namespace qx::db
