#include "qx/db/settings.h"

#include <sys/stat.h>
#include <time.h>

#include <algorithm>
#include <optional>

#include "qx/base/codepage.h"
#include "qx/base/format.h"
#include "qx/base/ini.h"
#include "qx/base/paths.h"
#include "qx/db/claimsession.h"
#include "qx/db/common.h"

namespace qx::db {

namespace fs = std::filesystem;

namespace {

// The settings file as last read, kept while the file stands as it was then (its
// identity, size and times): a print's page footers read several settings a page, and
// the file changes seldom.  The times move at the clock's coarse ticks, so a file read
// within a tick or so of its last change may change again without its times moving:
// such a reading is not kept.
struct KeptSettings {
  std::filesystem::path path;
  struct stat st {};
  qx::base::IniDocument doc;
};
std::optional<KeptSettings>& kept() {
  static std::optional<KeptSettings> k;
  return k;
}

long long nanos(const timespec& t) { return static_cast<long long>(t.tv_sec) * 1'000'000'000 + t.tv_nsec; }

// The inode's change time moves with every write, rename and change of times, also
// when the modification time is set back.
bool sameFile(const struct stat& a, const struct stat& b) {
  return a.st_dev == b.st_dev && a.st_ino == b.st_ino && a.st_size == b.st_size &&
         nanos(a.st_mtim) == nanos(b.st_mtim) && nanos(a.st_ctim) == nanos(b.st_ctim);
}

const qx::base::IniDocument& settingsNow(const fs::path& path, qx::base::IniDocument& scratch) {
  constexpr long long kRacyNanos = 50'000'000;
  std::optional<KeptSettings>& k = kept();
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) {
    // No file (or none to be seen): read as the ini class reads it, defaults.
    k.reset();
    scratch = qx::base::IniFile(path).load();
    return scratch;
  }
  if (k && k->path == path && sameFile(k->st, st)) return k->doc;
  timespec now {};
  ::clock_gettime(CLOCK_REALTIME, &now);
  // Read after the look at the file: a change between the two shows at the next call.
  scratch = qx::base::IniFile(path).load();
  if (nanos(now) - std::max(nanos(st.st_mtim), nanos(st.st_ctim)) <= kRacyNanos) {
    k.reset();
    return scratch;
  }
  k = KeptSettings{path, st, std::move(scratch)};
  return k->doc;
}

// A write or delete of this process reads the file again at the next call.
void changed() { kept().reset(); }

}  // namespace

std::filesystem::path UserSettingsPath(const ClaimSession& session) {
  return qx::base::findCaseInsensitive(RequireDataFolder(session), "UserP.ini");
}

std::string ReadUserString(const ClaimSession& session, std::string_view key, std::string_view def) {
  try {
    qx::base::IniDocument scratch;
    return settingsNow(UserSettingsPath(session), scratch).readString(session.CurrentUserName, key, def);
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
  changed();
  try {
    qx::base::IniFile(UserSettingsPath(session)).writeString(session.CurrentUserName, key, value);
  } catch (...) {
    // Settings are preferences: losing one write must not stop the caller's work.
  }
}

void DeleteUserKey(const ClaimSession& session, std::string_view key) {
  changed();
  try {
    const auto path = UserSettingsPath(session);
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
  if (!DataFolderKnown(session)) return;
  const std::string name = qx::base::Format("UserInvoiceNP_%d", {std::int64_t{session.CurrentUserID}}) + ".dat";
  const fs::path file = qx::base::findCaseInsensitive(DataFolder(session), name);
  std::error_code ec;
  if (!fs::is_regular_file(file, ec)) return;
  // A notepad is a few lines; a huge file is not one.
  // The notepad is stored text of unrecorded encoding; the notes travel as UTF-8.
  stream = qx::base::storedTextToUtf8(qx::base::readFile(file, 16u * 1024u * 1024u));
  DeleteUserKey(session, "R-Memo");
}

}  // namespace qx::db
