#include "qx/db/common.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <new>
#include <vector>

#include "qx/base/format.h"
#include "qx/base/paths.h"
#include "qx/base/rounding.h"
#include "qx/base/tempfile.h"
#include "qx/base/ui.h"
#include "qx/db/claimsession.h"
#include "qx/paradox/dataset.h"

namespace qx::db {

namespace fs = std::filesystem;
using qx::base::UpperCase;
using qx::paradox::Dataset;
using qx::paradox::DataSetState;
using qx::paradox::FieldType;
using qx::paradox::Table;

DataFolderError::DataFolderError()
    : std::runtime_error("The data folder is not known: the alias QXNCLAIMSDB has no usable path") {}

// ---------------------------------------------------------------- folders

namespace {

struct AliasCache {
  std::string name;  // upper-cased
  fs::path path;
};

AliasCache& aliasCache() {
  static AliasCache cache;
  return cache;
}

bool isRootOrEmpty(const fs::path& folder) {
  if (folder.empty()) return true;
  std::error_code ec;
  fs::path abs = fs::absolute(folder, ec);
  if (ec) return true;
  abs = abs.lexically_normal();
  if (!abs.has_filename()) abs = abs.parent_path();  // trailing separator
  return abs == abs.root_path() || abs.relative_path().empty();
}

}  // namespace

fs::path GetAliasPath(std::string_view aliasName) {
  auto& cache = aliasCache();
  const std::string upper = UpperCase(aliasName);
  if (!cache.name.empty() && upper == cache.name) return cache.path;
  auto& session = qx::paradox::Session::instance();
  // An alias not defined yet is like an engine not started: nothing to remember.
  if (!session.aliasExists(aliasName)) return {};
  fs::path path = session.aliasPath(aliasName);
  cache.name = upper;
  cache.path = path;
  return path;
}

void ResetAliasPathCache() { aliasCache() = AliasCache{}; }

fs::path DataFolder(const ClaimSession& session) { return session.DataFolderPath; }

bool DataFolderKnown(const ClaimSession& session) { return DataFolderUsable(DataFolder(session)); }

bool DataFolderUsable(const fs::path& folder) { return !isRootOrEmpty(folder); }

namespace {
fs::path requireFolder(const fs::path& folder) {
  if (isRootOrEmpty(folder)) throw DataFolderError();
  return folder;
}
}  // namespace

fs::path RequireDataFolder(const ClaimSession& session) { return requireFolder(DataFolder(session)); }

fs::path GetClaimDir(const ClaimSession& session) {
  if (!session.ClaimsTable || !session.ClaimsTable->active()) return {};
  if (!DataFolderKnown(session)) return {};
  const std::string dir = session.ClaimsTable->fieldByName("ClaimDir").asString();
  const std::string sub = session.ClaimsTable->fieldByName("ClaimSubDir").asString();
  return qx::base::resolveUnder(DataFolder(session), dir + "\\" + sub);
}

// ---------------------------------------------------------------- claim files

namespace {

bool excludedName(std::string_view name) {
  const std::string upper = UpperCase(name);
  return upper == "ERRORLOG.TXT" || upper == "LOCKOUT.TXT";
}

bool dotEntry(const std::string& name) { return name == "." || name == ".."; }

void errorBox(const std::string& text) {
  qx::base::ui().messageBox(qx::base::MsgKind::Error, text, qx::base::MsgButtons::OK);
}

fs::path templateFolder(const fs::path& dataFolder) {
  return qx::base::resolveUnder(requireFolder(dataFolder), "EMPTY");
}

// Folders that hold claim files are never the file-system root.
void checkClaimFolder(const fs::path& folder) {
  if (isRootOrEmpty(folder))
    throw std::runtime_error("Refusing to work on the folder \"" + folder.string() + "\"");
}

}  // namespace

void CopyFileChecked(const fs::path& source, const fs::path& dest) {
  std::string error;
  if (!qx::base::copyFile(source, dest, false, &error))
    throw std::runtime_error(error + " : " + "Copying " + source.string());
}

bool CopyEmptyClaimComponent(const fs::path& dataFolder, const fs::path& folder, std::string_view mask) {
  const std::string probe = qx::base::changeFileExt(mask, ".db");
  for (const auto& e : qx::base::findFiles(folder, probe))
    if (!e.isDirectory) return true;
  try {
    checkClaimFolder(folder);
    const fs::path source = templateFolder(dataFolder);
    for (const auto& e : qx::base::findFiles(source, mask)) {
      if (e.isDirectory || dotEntry(e.name) || excludedName(e.name)) continue;
      if (qx::base::fileExistsCI(folder / e.name)) continue;
      CopyFileChecked(source / e.name, folder / e.name);
    }
    return true;
  } catch (const std::exception& ex) {
    errorBox(std::string(ex.what()) + "\r\n" + "CopyEmptyClaimComponent Failed, Call " + GetProductName() + ".");
    return false;
  }
}

bool CopyClaimComponent(const fs::path& sourceDir, const fs::path& destDir, std::string_view mask) {
  try {
    checkClaimFolder(destDir);
    for (const auto& e : qx::base::findFiles(sourceDir, mask)) {
      if (e.isDirectory || dotEntry(e.name) || excludedName(e.name)) continue;
      CopyFileChecked(sourceDir / e.name, qx::base::findCaseInsensitive(destDir, e.name));
    }
    return true;
  } catch (const std::exception& ex) {
    errorBox(std::string(ex.what()) + "\r\n" + "Coy Claim Component Failed");
    return false;
  }
}

bool MakeTempEmptyCopy(const fs::path& dataFolder, const fs::path& destDir, std::string_view name,
                       std::string_view newName) {
  try {
    checkClaimFolder(destDir);
    const fs::path source = templateFolder(dataFolder);
    for (const auto& e : qx::base::findFiles(source, std::string(name) + ".*")) {
      if (e.isDirectory || dotEntry(e.name) || excludedName(e.name)) continue;
      // The new name comes from the caller's data: it must stay inside destDir.
      const fs::path target =
          qx::base::resolveUnder(destDir, std::string(newName) + qx::base::extractFileExt(e.name));
      if (qx::base::fileExistsCI(target)) continue;
      CopyFileChecked(source / e.name, target);
    }
    return true;
  } catch (const std::exception& ex) {
    errorBox(std::string(ex.what()) + "\r\n" + "MakeTempEmptyCopy Failed, Call " + GetProductName() + ".");
    return false;
  }
}

namespace detail {
bool DeleteClaimFilesWith(const fs::path& folder, std::string_view mask, bool (*deleter)(const fs::path&)) {
  if (isRootOrEmpty(folder)) return false;
  bool result = true;
  for (const auto& e : qx::base::findFiles(folder, mask)) {
    if (e.isDirectory) continue;
    if (result) result = deleter(folder / e.name);
  }
  return result;
}
}  // namespace detail

bool DeleteClaimFiles(const fs::path& folder, std::string_view mask) {
  return detail::DeleteClaimFilesWith(folder, mask, &qx::base::deleteFile);
}

void DeleteMatchingFiles(const fs::path& mask) {
  try {
    const fs::path folder = mask.parent_path();
    if (isRootOrEmpty(folder)) return;
    for (const auto& e : qx::base::findFiles(folder, mask.filename().string())) {
      if (e.isDirectory || dotEntry(e.name)) continue;
      qx::base::deleteFile(folder / e.name);
    }
  } catch (...) {
    // Deleting here is best effort by design.
  }
}

fs::path MakeTempFileName() { return qx::base::createTempFile(".tmp", "QXN"); }

void SetRebuildMarker() {
  try {
    const fs::path marker = qx::base::findCaseInsensitive(requireFolder(GetAliasPath(kClaimsAlias)), "NeedRbld.txt");
    std::error_code ec;
    if (fs::exists(marker, ec) || ec) return;
    qx::base::writeFileAtomic(marker, "abc");
  } catch (...) {
    // The marker is a hint for the next start; failing to write it changes nothing now.
  }
}

// ---------------------------------------------------------------- names and lines

std::string FormatPersonName(std::string_view first, std::string_view initial, std::string_view last,
                             bool lastFirst) {
  std::string name;
  if (last.empty()) return name;
  if (lastFirst) {
    name = last;
    if (!first.empty()) {
      name += ", ";
      name += first;
      if (!initial.empty()) name += " " + std::string(initial) + ".";
    }
    return name;
  }
  if (!first.empty()) {
    name = first;
    if (!initial.empty()) name += " " + std::string(initial) + ".";
    name += " ";
    name += last;
  } else if (!initial.empty()) {
    name = std::string(initial) + ". " + std::string(last);
  } else {
    name = last;
  }
  return name;
}

std::string FieldsToName(Dataset& table, std::string_view firstField, std::string_view initialField,
                         std::string_view lastField, bool lastFirst) {
  const std::string first = table.fieldByName(firstField).asString();
  const std::string initial = table.fieldByName(initialField).asString();
  const std::string last = table.fieldByName(lastField).asString();
  return FormatPersonName(first, initial, last, lastFirst);
}

std::string FormatCityStateZip(std::string_view city, std::string_view state, std::string_view zip) {
  std::string text;
  if (city.empty()) return text;
  text = city;
  if (!state.empty()) {
    text += ", ";
    text += state;
    if (!zip.empty()) {
      text += " ";
      text += zip;
    }
  }
  return text;
}

std::string FieldsToCityStateZip(Dataset& table, std::string_view cityField, std::string_view stateField,
                                 std::string_view zipField) {
  const std::string city = table.fieldByName(cityField).asString();
  const std::string state = table.fieldByName(stateField).asString();
  const std::string zip = table.fieldByName(zipField).asString();
  return FormatCityStateZip(city, state, zip);
}

std::string FormatPhone(std::string_view phone, std::string_view ext) {
  std::string text;
  if (phone.empty()) return text;
  text = phone;
  if (!ext.empty()) text += " Ext. " + std::string(ext);
  return text;
}

std::string FieldsToPhone(Dataset& table, std::string_view phoneField, std::string_view extField) {
  const std::string phone = table.fieldByName(phoneField).asString();
  const std::string ext = table.fieldByName(extField).asString();
  return FormatPhone(phone, ext);
}

std::string GetPartyName(const ClaimSession& session, int party, bool lastFirst) {
  static constexpr std::string_view kFields[4][3] = {
      {"Primary Ins First Name", "Primary Ins Initial", "Primary Ins Last Name"},
      {"Secondary Ins First Name", "Secondary Ins Initial", "Secondary Ins Last Name"},
      {"Other Ins First Name", "Other Ins Initial", "Other Ins Last Name"},
      {"Claimant_First_Name", "Claimant_Initial", "Claimant_Last_Name"},
  };
  if (party < 1 || party > 4 || !session.ClaimsTable) return {};
  const auto& f = kFields[party - 1];
  return FieldsToName(*session.ClaimsTable, f[0], f[1], f[2], lastFirst);
}

// ---------------------------------------------------------------- phone book and memos

std::unique_ptr<Table> OpenPhoneBook(const ClaimSession& session, std::string_view roleField) {
  const fs::path folder = GetClaimDir(session);
  if (folder.empty()) throw qx::paradox::DatabaseError("LOCALPB.DB: the claim folder is not known");
  auto table = std::make_unique<Table>();
  table->setDatabaseName(folder.string());
  table->setTableName("LOCALPB.DB");
  table->setReadOnly(true);
  table->open();
  const std::string invalid = "Invalid Phone Book Field - " + std::string(roleField);
  try {
    for (table->first(); !table->eof(); table->next())
      if (table->fieldByName(roleField).asBoolean()) return table;
  } catch (const std::exception&) {
    throw std::runtime_error(invalid);
  }
  throw std::runtime_error(invalid);
}

namespace {

std::string phoneBookLine(Table& book, std::string_view fieldName, int lineNo) {
  std::string text = GetMemoLine(book.fieldByName(fieldName), lineNo);
  // A value that begins with the non-breaking space is an emptied entry; the table
  // text arrives as UTF-8, where that character is C2 A0.
  if (text.rfind("\xC2\xA0", 0) == 0 || (!text.empty() && static_cast<unsigned char>(text[0]) == 0xA0))
    text.clear();
  return text;
}

}  // namespace

std::string GetPhoneBookField(const ClaimSession& session, std::string_view roleField, std::string_view fieldName,
                              int lineNo) {
  auto book = OpenPhoneBook(session, roleField);
  return phoneBookLine(*book, fieldName, lineNo);
}

std::vector<std::string> GetPhoneBookFields(const ClaimSession& session, std::string_view roleField,
                                            std::initializer_list<std::string_view> fieldNames) {
  auto book = OpenPhoneBook(session, roleField);
  std::vector<std::string> out;
  out.reserve(fieldNames.size());
  for (std::string_view name : fieldNames) out.push_back(phoneBookLine(*book, name, 0));
  return out;
}

int GetPhoneBookLineCount(const ClaimSession& session, std::string_view roleField, std::string_view fieldName) {
  auto book = OpenPhoneBook(session, roleField);
  return GetMemoLineCount(book->fieldByName(fieldName));
}

std::string GetPhoneBookName(const ClaimSession& session, std::string_view roleField) {
  const std::string first = GetPhoneBookField(session, roleField, "First Name", 0);
  const std::string initial = UpperCase(GetPhoneBookField(session, roleField, "MI", 0));
  const std::string last = GetPhoneBookField(session, roleField, "Last Name", 0);
  return FormatPersonName(first, initial, last, false);
}

namespace {

bool isMemoLike(const qx::paradox::Field& field) { return qx::paradox::isBlobType(field.dataType()); }

// The field's bytes followed by CR, LF and a zero byte.
std::string memoBuffer(const qx::paradox::Field& field) {
  std::string bytes;
  const FieldType t = field.dataType();
  if (t == FieldType::Memo || t == FieldType::FmtMemo) {
    bytes = field.asString();
  } else {
    const auto raw = field.asBytes();
    bytes.assign(raw.begin(), raw.end());
  }
  bytes += "\r\n";
  bytes.push_back('\0');
  return bytes;
}

}  // namespace

std::string GetMemoLine(const qx::paradox::Field& field, int lineNo) {
  if (!isMemoLike(field)) return lineNo == 0 ? field.asString() : std::string();
  const std::string buf = memoBuffer(field);
  const std::size_t end = buf.size() - 1;  // the zero byte
  std::size_t i = 0;
  int lines = 0;
  if (lineNo > 0) {
    while (i < end) {
      if (buf[i] == '\r') {
        i += 2;
        if (i >= end || buf[i] == '\0') break;
        if (++lines == lineNo) break;
      } else {
        ++i;
      }
    }
  }
  if (lines != lineNo) return {};
  std::size_t stop = i;
  while (stop < end && buf[stop] != '\r' && buf[stop] != '\0') ++stop;
  return buf.substr(i, stop - i);
}

int GetMemoLineCount(const qx::paradox::Field& field) {
  if (!isMemoLike(field)) return 1;
  const std::string buf = memoBuffer(field);
  return static_cast<int>(std::count(buf.begin(), buf.end(), '\r'));
}

std::string GetMemoText(Dataset& table, std::string_view fieldName) {
  return table.fieldByName(fieldName).asString();
}

void MemoToBuffer(Dataset& table, std::string_view fieldName, char* dest, int maxLen) {
  if (!dest || maxLen <= 0) return;
  std::fill(dest, dest + maxLen, '\0');
  const std::string text = table.fieldByName(fieldName).asString();
  const std::size_t n = std::min(text.size(), static_cast<std::size_t>(maxLen - 1));
  for (std::size_t i = 0; i < n; ++i) {
    const char c = text[i];
    dest[i] = static_cast<unsigned char>(c) < 32 ? ' ' : c;
  }
}

void SetMemoText(qx::paradox::Field& memoField, std::string_view text) { memoField.setAsString(text); }

// ---------------------------------------------------------------- numbers and texts

double RoundToDecimals(int decimals, double value) { return qx::base::roundToDecimals(value, decimals); }

double StrToMoney(std::string_view text, int decimals) {
  std::string clean;
  for (const char c : text)
    if (c != '$' && c != ',') clean.push_back(c);
  if (clean.empty()) clean = "0";
  return RoundToDecimals(decimals, qx::base::StrToFloat(clean));
}

std::string FormatFixed(int width, int decimals, double value) {
  const std::string fmt = "%" + std::to_string(std::clamp(width, 0, 255)) + "." +
                          std::to_string(std::clamp(decimals, 0, 18)) + "f";
  return qx::base::Format(fmt, {value});
}

bool NearlyEqual(double a, double b, double eps) { return std::fabs(a - b) < eps; }

std::string FormatFeetInches(double value) {
  if (!std::isfinite(value)) value = 0;
  // Whole feet fit in 64 bits for any length a building has.
  const double limit = 9.0e15;
  value = std::clamp(value, -limit, limit);
  const double feet = std::trunc(value);
  const double inches = (value - feet) * 12.0;
  const auto whole = static_cast<std::int64_t>(feet);
  if (inches != 0) return qx::base::Format("%d' %.1f", {whole, inches}) + "\"";
  return qx::base::Format("%d'", {whole});
}

Color IndexToColor(int index) {
  static constexpr Color kColors[15] = {
      {0, 0, 0},     {128, 0, 0},   {0, 128, 0},   {128, 128, 0}, {0, 0, 128},
      {128, 0, 128}, {0, 128, 128}, {128, 128, 128}, {192, 192, 192}, {255, 0, 0},
      {0, 255, 0},   {255, 255, 0}, {0, 0, 255},   {255, 0, 255}, {0, 255, 255},
  };
  if (index < 0 || index >= 15) return {255, 255, 255};
  return kColors[index];
}

// ---------------------------------------------------------------- tests and small services

bool IsFloodPolicy(const ClaimSession& session) {
  if (!session.ClaimsTable || !session.ClaimsTable->active()) return false;
  const std::string type = session.ClaimsTable->fieldByName("TypeOfPolicy").asString();
  return UpperCase(type.substr(0, 5)) == "FLOOD";
}

bool IsEditing(const Dataset* dataSet) {
  return dataSet && (dataSet->state() == DataSetState::Edit || dataSet->state() == DataSetState::Insert);
}

void FlushAndRefresh(Table* table) {
  if (!table || table->state() != DataSetState::Browse) return;
  table->refresh();
}

int GetChildCount(const OutlineItems& outline, int index) {
  if (index < 1 || index > outline.itemCount()) return 0;
  return std::max(0, outline.directChildCount(index));
}

namespace {
int& hourglassDepth() {
  static int depth = 0;
  return depth;
}
}  // namespace

int SetHourglass() {
  const int previous = hourglassDepth();
  ++hourglassDepth();
  qx::base::ui().setBusy(true);
  return previous;
}

void RestoreCursor(int previous) {
  while (hourglassDepth() > std::max(previous, 0)) {
    --hourglassDepth();
    qx::base::ui().setBusy(false);
  }
}

// ---------------------------------------------------------------- tracked buffers

namespace {
std::vector<void*>& trackedList() {
  static std::vector<void*> list;
  return list;
}
}  // namespace

bool TrackedGetMem(void*& p, int size, std::string_view name) {
  if (size < 0) throw std::invalid_argument("TrackedGetMem: negative size");
  void* block = nullptr;
  try {
    block = ::operator new(static_cast<std::size_t>(size));
    trackedList().push_back(block);
  } catch (const std::bad_alloc&) {
    if (block) ::operator delete(block);
    qx::base::ui().showMessage("Out of memory : " + std::string(name));
    throw;
  }
  p = block;
  return true;
}

void TrackedFreeMem(void*& p, int, std::string_view) {
  auto& list = trackedList();
  const auto it = std::find(list.begin(), list.end(), p);
  if (it == list.end()) {
    qx::base::ui().showMessage("Bad Pointer Freed");
    return;
  }
  list.erase(it);
  ::operator delete(p);
}

std::size_t TrackedBlockCount() { return trackedList().size(); }

// ---------------------------------------------------------------- product texts

std::string GetMajorVersion() { return "2"; }
std::string GetMinorVersion() { return "6"; }
std::string GetServicePack() { return ""; }

std::string GetVersionText() {
  std::string text = GetMajorVersion();
  if (const std::string minor = GetMinorVersion(); !minor.empty()) text += "." + minor;
  if (const std::string sp = GetServicePack(); !sp.empty()) text += "-SP" + sp;
  return text;
}

std::string GetProductName() { return "Varnok\u00AE"; }

std::string GetEditionName(const ClaimSession& session) {
  switch (session.EditionCode) {
    case 3: return "KELVANE";
    case 4: return "Brenmoor";
    default: return GetProductName();
  }
}

std::string GetProductTitle(bool withVersion) {
  std::string title = "Varnok\u00AE For Adjusters";
  if (withVersion) title += " " + GetVersionText();
  return title;
}

void ShowUnexpectedError(std::string_view text) {
  errorBox("Unexpected Exception\n" + std::string(text) + "\n" + "Please Notify " + GetProductName());
}

void DebugMessage(std::string_view) {}
void TracePoint(std::string_view) {}

}  // namespace qx::db
