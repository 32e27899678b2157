#pragma once
// Shared services of the claim database layer: the data and claim folders, claim file
// copies and deletes, temporary files, the rebuild-request marker, person names and
// phone numbers, the claim's phone book, memo lines, money and number texts, colours,
// tracked work buffers and the product texts.
#include <cstdint>
#include <filesystem>
#include <initializer_list>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace qx::paradox {
class Dataset;
class Field;
class Table;
}  // namespace qx::paradox

namespace qx::db {

class ClaimSession;

// The alias of the data folder.
inline constexpr std::string_view kClaimsAlias = "QXNCLAIMSDB";

// Raised where a routine would have to write or delete in the data folder while it
// is not known (no alias, an empty path or the file-system root).
class DataFolderError : public std::runtime_error {
 public:
  DataFolderError();
};

// ---------------------------------------------------------------- folders

// The folder of a database alias.  A one-entry cache keyed by the upper-cased name
// answers repeated requests and is never invalidated; an alias without a path gives
// an empty path, which is cached too.  An alias the session does not know yet gives
// an empty path and leaves the cache alone.  The path keeps its letter case, since
// the file system here does not ignore it.
std::filesystem::path GetAliasPath(std::string_view aliasName);
// Empties the cache (program end).
void ResetAliasPathCache();

// The data folder of the session's claim (its DataFolderPath, which the claim run takes
// from the path of alias QXNCLAIMSDB).  Empty when unknown.
std::filesystem::path DataFolder(const ClaimSession& session);
// True when the session's data folder is set and is not the file-system root.
bool DataFolderKnown(const ClaimSession& session);
// True when folder is set and is not the file-system root: a data folder to work in.
bool DataFolderUsable(const std::filesystem::path& folder);
// The session's data folder, or DataFolderError when it is not known.
std::filesystem::path RequireDataFolder(const ClaimSession& session);

// The claim folder: the session's data folder, the ClaimDir and ClaimSubDir fields of
// the current row of ClaimsTable.  Empty when ClaimsTable is missing or closed, or the
// data folder is unknown.  Names that would leave the data folder raise PathError.
std::filesystem::path GetClaimDir(const ClaimSession& session);

// ---------------------------------------------------------------- claim files

// Fills a claim folder from the "EMPTY" templates of dataFolder unless the folder
// already holds a file that mask with its extension replaced by ".db" matches.
// Reports failures in an error box and returns false.
bool CopyEmptyClaimComponent(const std::filesystem::path& dataFolder, const std::filesystem::path& folder,
                             std::string_view mask);
// Copies the files of sourceDir matching mask into destDir, overwriting.
bool CopyClaimComponent(const std::filesystem::path& sourceDir, const std::filesystem::path& destDir,
                        std::string_view mask);
// Copies the template files of table name (every extension) of dataFolder's "EMPTY"
// into destDir under newName, keeping targets that already exist.
bool MakeTempEmptyCopy(const std::filesystem::path& dataFolder, const std::filesystem::path& destDir,
                       std::string_view name, std::string_view newName);
// Deletes the files of folder matching mask, stopping at the first failure.
bool DeleteClaimFiles(const std::filesystem::path& folder, std::string_view mask);
// Deletes every file matching a path mask (folder / pattern); failures are skipped.
void DeleteMatchingFiles(const std::filesystem::path& mask);
// Copies one file, overwriting; raises std::runtime_error with the system's text,
// " : ", "Copying " and the source.
void CopyFileChecked(const std::filesystem::path& source, const std::filesystem::path& dest);
// A new empty temporary file "QXN..." in the temporary folder; the caller deletes it.
std::filesystem::path MakeTempFileName();
// Writes "NeedRbld.txt" ("abc") into the data folder, the path of alias QXNCLAIMSDB,
// when it is not there; never reports.  The guarded table operations that call it have
// no claim at hand: the one reader of the alias.
void SetRebuildMarker();

namespace detail {
// DeleteClaimFiles with the file deletion supplied (tests make it fail).
bool DeleteClaimFilesWith(const std::filesystem::path& folder, std::string_view mask,
                          bool (*deleter)(const std::filesystem::path&));
}  // namespace detail

// ---------------------------------------------------------------- names and lines

std::string FormatPersonName(std::string_view first, std::string_view initial, std::string_view last,
                             bool lastFirst);
// The three fields of the current row; a missing field raises.
std::string FieldsToName(qx::paradox::Dataset& table, std::string_view firstField, std::string_view initialField,
                         std::string_view lastField, bool lastFirst);
std::string FormatCityStateZip(std::string_view city, std::string_view state, std::string_view zip);
std::string FieldsToCityStateZip(qx::paradox::Dataset& table, std::string_view cityField,
                                 std::string_view stateField, std::string_view zipField);
std::string FormatPhone(std::string_view phone, std::string_view ext);
std::string FieldsToPhone(qx::paradox::Dataset& table, std::string_view phoneField, std::string_view extField);
// Party 1 primary, 2 secondary, 3 other insured, 4 claimant, from ClaimsTable's
// current row; other numbers (or no claims table) give an empty name.
std::string GetPartyName(const ClaimSession& session, int party, bool lastFirst);

// ---------------------------------------------------------------- phone book and memos

// "LOCALPB.DB" of the claim folder, read-only, positioned on the first row whose
// Boolean roleField is true.  Raises std::runtime_error "Invalid Phone Book Field - "
// + roleField when no row plays the role or the field does not exist.
std::unique_ptr<qx::paradox::Table> OpenPhoneBook(const ClaimSession& session, std::string_view roleField);
// A line of a field of the role's row; a value beginning with the non-breaking
// space counts as empty.
std::string GetPhoneBookField(const ClaimSession& session, std::string_view roleField, std::string_view fieldName,
                              int lineNo);
// The first lines of several fields of the role's row, read from one opening of the table.
std::vector<std::string> GetPhoneBookFields(const ClaimSession& session, std::string_view roleField,
                                            std::initializer_list<std::string_view> fieldNames);
int GetPhoneBookLineCount(const ClaimSession& session, std::string_view roleField, std::string_view fieldName);
// "First Name", "MI" (upper-cased) and "Last Name" of the role's row, first name first.
std::string GetPhoneBookName(const ClaimSession& session, std::string_view roleField);

// Line lineNo (from 0) of a memo or blob field, lines ending with CR LF; other
// fields give their text for line 0.
std::string GetMemoLine(const qx::paradox::Field& field, int lineNo);
int GetMemoLineCount(const qx::paradox::Field& field);
std::string GetMemoText(qx::paradox::Dataset& table, std::string_view fieldName);
// dest (maxLen bytes) gets the memo cut to maxLen - 1 bytes and a zero; bytes below 32
// become blanks.
void MemoToBuffer(qx::paradox::Dataset& table, std::string_view fieldName, char* dest, int maxLen);
void SetMemoText(qx::paradox::Field& memoField, std::string_view text);

// ---------------------------------------------------------------- numbers and texts

// The one money rounding rule of the system.
double RoundToDecimals(int decimals, double value);
// "$" and "," dropped, empty text 0; other text that is not a number raises ConvertError.
double StrToMoney(std::string_view text, int decimals);
std::string FormatFixed(int width, int decimals, double value);
bool NearlyEqual(double a, double b, double eps);
// 4.5 gives 4' 6.0" and 4.0 gives 4'.
std::string FormatFeetInches(double feet);

struct Color {
  std::uint8_t red = 0, green = 0, blue = 0;
  friend bool operator==(const Color&, const Color&) = default;
};
// The sixteen colours by index; any other index is white.
Color IndexToColor(int index);

// ---------------------------------------------------------------- tests and small services

// TypeOfPolicy of ClaimsTable's current row begins with "FLOOD" (any case).
bool IsFloodPolicy(const ClaimSession& session);
bool IsEditing(const qx::paradox::Dataset* dataSet);
// Refreshes a table in browse state; changes are on disk as soon as they are posted.
void FlushAndRefresh(qx::paradox::Table* table);

// The items of an outline control, numbered from 1 as the control numbers them.
class OutlineItems {
 public:
  virtual ~OutlineItems() = default;
  virtual int itemCount() const = 0;
  virtual int directChildCount(int index) const = 0;
};
// 0 for index -1, an index outside the items or an item without children.
int GetChildCount(const OutlineItems& outline, int index);

// Hourglass cursor: SetHourglass returns a token of the previous cursor that
// RestoreCursor takes back.
int SetHourglass();
void RestoreCursor(int previous);

// ---------------------------------------------------------------- tracked buffers

// Allocates size bytes (not initialised) and tracks them.  When memory runs out the
// plain message "Out of memory : " + name is shown and std::bad_alloc passes on.
bool TrackedGetMem(void*& p, int size, std::string_view name);
// Frees a tracked block; an untracked one shows "Bad Pointer Freed" and is left alone.
// p keeps its value; size and name are not used.
void TrackedFreeMem(void*& p, int size, std::string_view name);
// Blocks on the tracked list.
std::size_t TrackedBlockCount();

// ---------------------------------------------------------------- product texts

std::string GetMajorVersion();
std::string GetMinorVersion();
std::string GetServicePack();
std::string GetVersionText();
std::string GetProductName();
std::string GetEditionName(const ClaimSession& session);
std::string GetProductTitle(bool withVersion);

// The error box "Unexpected Exception", text and "Please Notify " + product name.
void ShowUnexpectedError(std::string_view text);
// Sinks of internal diagnostics: they show and write nothing.
void DebugMessage(std::string_view text);
void TracePoint(std::string_view text);

}  // namespace qx::db
