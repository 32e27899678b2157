#pragma once
// Small shared helpers: help topics, blank tests and trims, alias folders, memo
// writing, the valuation data folders under the data folder and typed money text.
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace qx::paradox {
class Dataset;
}

namespace qx::db {

class ClaimSession;

// The help context of a screen from "Help\qxnhelp.db" under the data folder: the
// HelpTopic of the first row whose screen matches, else 13001 (also for a stored 7).
// A help table that cannot be opened or closed (an unknown data folder among the
// causes) shows the guarded operation's box and raises the silent abort.
int GetHelpTopic(const std::filesystem::path& dataFolder, std::string_view screenName);

// Without the spaces (only code 32) at both ends.
std::string TrimBlanks(std::string_view text);
// Empty, or only spaces, tabs, line feeds and carriage returns.
bool IsBlank(std::string_view text);

// The folder of an alias as the session holds it: not cached, case kept.  An alias the
// session does not know raises DatabaseError.
std::filesystem::path GetAliasDir(std::string_view aliasName);
// name under the session's data folder; names that would leave it raise PathError,
// an unknown data folder raises DataFolderError.
std::filesystem::path ClaimsAliasPath(const ClaimSession& session, std::string_view name);
// True when name under the session's data folder is a folder.
bool ClaimsDirExists(const ClaimSession& session, std::string_view name);
// The greatest name (ordinal order) under the session's data folder that matches
// "????K7M*", files included; empty when none.
std::string GetLatestValuationDir(const ClaimSession& session);

// Writes text into the memo field of a dataset that is already in edit or insert state.
void WriteMemoField(qx::paradox::Dataset& table, std::string_view fieldName, std::string_view text);

// Money as typed: characters up to code 32 dropped, "$" and "," dropped, a parenthesis
// makes the value negative, a capital O reads as 0; empty text is 0.  Text that is
// still not a number raises qx::base::ConvertError.
double ParseMoneyText(std::string_view text);
// The same, with nullopt where ParseMoneyText raises.
std::optional<double> TryParseMoneyText(std::string_view text);

}  // namespace qx::db
