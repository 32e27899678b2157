#include "qx/db/settings.h"

#include "qx/base/codepage.h"
#include "qx/base/format.h"
#include "qx/base/ini.h"
#include "qx/base/paths.h"
#include "qx/db/claimsession.h"
#include "qx/db/common.h"

namespace qx::db {

namespace fs = std::filesystem;

std::filesystem::path UserSettingsPath() {
  return qx::base::findCaseInsensitive(RequireDataFolder(), "UserP.ini");
}

std::string ReadUserString(const ClaimSession& session, std::string_view key, std::string_view def) {
  try {
    return qx::base::IniFile(UserSettingsPath()).readString(session.CurrentUserName, key, def);
  } catch (...) {
    return std::string(def);
  }
}

bool ReadUserBool(const ClaimSession& session, std::string_view key, bool def) {
  const std::string text = qx::base::UpperCase(ReadUserString(session, key, def ? "TRUE" : "FALSE"));
  if (text == "TRUE") return true;
  if (text == "FALSE") return false;
  return def;
}

int ReadUserInt(const ClaimSession& session, std::string_view key, int def) {
  const std::string text = ReadUserString(session, key, qx::base::IntToStr(def));
  return qx::base::StrToIntDef(text, def);
}

void WriteUserString(const ClaimSession& session, std::string_view key, std::string_view value) {
  try {
    qx::base::IniFile(UserSettingsPath()).writeString(session.CurrentUserName, key, value);
  } catch (...) {
    // Settings are preferences: losing one write must not stop the caller's work.
  }
}

void DeleteUserKey(const ClaimSession& session, std::string_view key) {
  try {
    const auto path = UserSettingsPath();
    std::error_code ec;
    if (!std::filesystem::exists(path, ec)) return;
    qx::base::IniFile(path).deleteKey(session.CurrentUserName, key);
  } catch (...) {
  }
}

void LoadInvoiceNotes(const ClaimSession& session, std::string& stream) {
  const std::string memo = ReadUserString(session, "R-Memo", "");
  if (!memo.empty()) {
    stream += memo;
    return;
  }
  if (!DataFolderKnown()) return;
  const std::string name = qx::base::Format("UserInvoiceNP_%d", {std::int64_t{session.CurrentUserID}}) + ".dat";
  const fs::path file = qx::base::findCaseInsensitive(DataFolder(), name);
  std::error_code ec;
  if (!fs::is_regular_file(file, ec)) return;
  // A notepad is a few lines; a huge file is not one.
  // The notepad is stored text of unrecorded encoding; the notes travel as UTF-8.
  stream = qx::base::storedTextToUtf8(qx::base::readFile(file, 16u * 1024u * 1024u));
  DeleteUserKey(session, "R-Memo");
}

}  // namespace qx::db
