#include "qx/db/helpers.h"

#include "qx/base/format.h"
#include "qx/base/paths.h"
#include "qx/db/common.h"
#include "qx/db/guarded.h"
#include "qx/paradox/dataset.h"

namespace qx::db {

namespace fs = std::filesystem;
using qx::paradox::abortSilently;

int GetHelpTopic(const fs::path& dataFolder, std::string_view screenName) {
  qx::paradox::Table table;
  const fs::path& folder = dataFolder;
  if (!DataFolderUsable(folder)) {
    // Without a data folder there is no help table to open: the same box as a failed open.
    ReportGuardedFailure(kGeneralDbError, MessageText(4042), "qxnhelp.db", DataFolderError().what());
    abortSilently();
  }
  table.setDatabaseName(qx::base::resolveUnder(folder, "Help").string());
  table.setTableName("qxnhelp.db");
  table.setReadOnly(true);
  if (GuardedOpen(&table, kGeneralDbError)) abortSilently();
  int result = 13001;
  try {
    table.setFilterLines({"screen = " + std::string(screenName)});
    table.setFiltered(true);
    table.first();
    if (!table.isEmpty()) result = table.fieldByName("HelpTopic").asInteger();
  } catch (...) {
    GuardedClose(&table, kGeneralDbError);
    throw;
  }
  if (GuardedClose(&table, kGeneralDbError)) abortSilently();
  return result == 7 ? 13001 : result;
}

std::string TrimBlanks(std::string_view text) {
  const auto first = text.find_first_not_of(' ');
  if (first == std::string_view::npos) return {};
  const auto last = text.find_last_not_of(' ');
  return std::string(text.substr(first, last - first + 1));
}

bool IsBlank(std::string_view text) { return text.find_first_not_of(" \t\n\r") == std::string_view::npos; }

fs::path GetAliasDir(std::string_view aliasName) { return qx::paradox::Session::instance().aliasPath(aliasName); }

fs::path ClaimsAliasPath(const ClaimSession& session, std::string_view name) {
  return qx::base::resolveUnder(RequireDataFolder(session), name);
}

bool ClaimsDirExists(const ClaimSession& session, std::string_view name) {
  try {
    std::error_code ec;
    return fs::is_directory(ClaimsAliasPath(session, name), ec);
  } catch (...) {
    return false;
  }
}

std::string GetLatestValuationDir(const ClaimSession& session) {
  std::string name;
  try {
    const fs::path folder = DataFolder(session);
    if (folder.empty()) return name;
    for (const auto& e : qx::base::findFiles(folder, "????K7M*"))
      if (e.name > name) name = e.name;
  } catch (...) {
    // An unreadable folder holds no valuation data.
  }
  return name;
}

void WriteMemoField(qx::paradox::Dataset& table, std::string_view fieldName, std::string_view text) {
  auto field = table.fieldByName(fieldName);
  const auto type = field.dataType();
  if (type != qx::paradox::FieldType::Memo && type != qx::paradox::FieldType::FmtMemo)
    throw qx::paradox::DatabaseError("Invalid type conversion for field '" + field.fieldName() + "'");
  // The text ends at its first zero byte, as a zero-terminated text does.
  field.setAsString(text.substr(0, text.find('\0')));
}

namespace {

struct MoneyText {
  std::string digits;
  bool negative = false;
};

MoneyText cleanMoneyText(std::string_view text) {
  MoneyText out;
  for (const char ch : text) {
    if (static_cast<unsigned char>(ch) <= 32) continue;
    switch (ch) {
      case '$':
      case ',': break;
      case '(':
      case ')': out.negative = true; break;
      case 'O': out.digits.push_back('0'); break;
      default: out.digits.push_back(ch); break;
    }
  }
  return out;
}

}  // namespace

double ParseMoneyText(std::string_view text) {
  const MoneyText m = cleanMoneyText(text);
  if (m.digits.empty()) return 0.0;
  const double value = qx::base::StrToFloat(m.digits);
  return m.negative ? -value : value;
}

std::optional<double> TryParseMoneyText(std::string_view text) {
  const MoneyText m = cleanMoneyText(text);
  if (m.digits.empty()) return 0.0;
  const auto value = qx::base::TryStrToFloat(m.digits);
  if (!value) return std::nullopt;
  return m.negative ? -*value : *value;
}

}  // namespace qx::db
