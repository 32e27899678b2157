#include "qx/db/settings.h"

#include "qx/base/format.h"
#include "qx/base/ini.h"
#include "qx/base/paths.h"
#include "qx/db/claimsession.h"
#include "qx/db/common.h"

namespace qx::db {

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

}  // namespace qx::db
