#include "qx/estimate/registry.h"

#include <algorithm>
#include <exception>

#include "qx/base/format.h"
#include "qx/base/paths.h"
#include "qx/base/ui.h"
#include "qx/db/guarded.h"
#include "qx/paradox/dataset.h"
#include "tables.h"

namespace qx::estimate {

namespace fs = std::filesystem;
using qx::db::kGeneralDbError;

TQXNGMT::TQXNGMT(std::string name, fs::path path, std::string owner, bool readOnly)
    : Name(std::move(name)), Path(std::move(path)), Owner(std::move(owner)), ReadOnly(readOnly) {}

TQXNDatabase::TQXNDatabase(std::string name, fs::path path, std::string owner, bool readOnly)
    : Name(std::move(name)), Path(std::move(path)), Owner(std::move(owner)), ReadOnly(readOnly) {
  for (const auto& entry : qx::base::findFiles(Path, "gmt.*")) {
    // A plain file cannot be a price list; opening "its" ID.DB would only raise a box.
    if (!entry.isDirectory) continue;
    try {
      detail::GuardedTable id(Path / entry.name, "ID.DB", kGeneralDbError);
      if (!id.open()) continue;  // the guarded open has shown its box
      auto& t = id.table();
      GMTs.push_back(std::make_unique<TQXNGMT>(t.fieldByName("Name").asString(), Path / entry.name,
                                               t.fieldByName("Owner").asString(),
                                               t.fieldByName("ReadOnly").asBoolean()));
    } catch (const std::exception&) {
      // An unreadable price list is left out without a further message.
    }
  }

  {
    detail::GuardedTable subtrades(Path, "SUBTRADE.DB", kGeneralDbError);
    qx::paradox::abortSilentlyIf(!subtrades.open());
    auto& t = subtrades.table();
    try {
      const int tradeField = t.fieldByName("Trade").index();
      const int subtradeField = t.fieldByName("Subtrade").index();
      for (t.first(); !t.eof(); t.next()) {
        MaxTrade = std::max(MaxTrade, t.field(tradeField).asInteger());
        MaxSubtrade = std::max(MaxSubtrade, t.field(subtradeField).asInteger());
      }
    } catch (const std::exception&) {
      // A row that cannot be read ends the reading; what was read counts.
    }
  }

  if (MaxTrade > kMaxTotallerTrade || MaxSubtrade > kMaxTotallerTrade) {
    const std::string max = qx::base::IntToStr(kMaxTotallerTrade);
    qx::base::ui().messageBox(qx::base::MsgKind::Error,
                              "Trade/Subtrade Totaller Limit Exceeded by " + Name + "." + "\r" +
                                  qx::base::IntToStr(MaxTrade) + " trades in table - max allowed is " + max + "." +
                                  "\r" + qx::base::IntToStr(MaxSubtrade) +
                                  " subtrades in table - max allowed is " + max + ".",
                              qx::base::MsgButtons::OK);
  }
}

TQXNContentsDB::TQXNContentsDB(std::string name, fs::path path, std::string owner, bool readOnly,
                               std::string_view typeText)
    : TQXNDatabase(std::move(name), std::move(path), std::move(owner), readOnly) {
  Replacement = typeText == "REPLACEMENT";
  MobileHome = false;
}

TQXNBuildingDB::TQXNBuildingDB(std::string name, fs::path path, std::string owner, bool readOnly, bool mobileHome)
    : TQXNDatabase(std::move(name), std::move(path), std::move(owner), readOnly) {
  MobileHome = mobileHome;
  Replacement = false;
}

TQXNDBRegistry::TQXNDBRegistry(fs::path root, std::string buildingOwner, std::string contentsOwner,
                               std::string mobileHomeOwner, std::string commercialOwner)
    : root_(std::move(root)),
      buildingOwner_(std::move(buildingOwner)),
      contentsOwner_(std::move(contentsOwner)),
      mobileHomeOwner_(std::move(mobileHomeOwner)),
      commercialOwner_(std::move(commercialOwner)) {
  ClearSelection();
  Scan();
}

TQXNDBRegistry::~TQXNDBRegistry() = default;

namespace {
bool ownerAccepted(const std::string& filter, const std::string& owner) { return filter.empty() || owner == filter; }
}  // namespace

void TQXNDBRegistry::Scan() {
  // The selection points into the lists that are about to go.
  selectedDb_ = nullptr;
  selectedGmt_ = nullptr;
  selected_ = dbSelected_ = gmtSelected_ = false;
  contents_.clear();
  building_.clear();

  for (const auto& entry : qx::base::findFiles(root_, "db.*")) {
    if (!entry.isDirectory) continue;  // a plain file is no database folder
    const fs::path folder = root_ / entry.name;
    try {
      detail::GuardedTable id(folder, "ID.DB", kGeneralDbError);
      if (!id.open()) continue;
      auto& t = id.table();
      const std::string type = t.fieldByName("Type").asString();
      const std::string name = t.fieldByName("Name").asString();
      const std::string owner = t.fieldByName("Owner").asString();
      const bool readOnly = t.fieldByName("ReadOnly").asBoolean();

      std::unique_ptr<TQXNDatabase> db;
      bool contentsKind = false;
      if (type == "CONTENTS" || type == "REPLACEMENT") {
        if (!ownerAccepted(contentsOwner_, owner)) continue;
        db = std::make_unique<TQXNContentsDB>(name, folder, owner, readOnly, type);
        contentsKind = true;
      } else if (type == "BUILDING") {
        if (!ownerAccepted(buildingOwner_, owner)) continue;
        db = std::make_unique<TQXNBuildingDB>(name, folder, owner, readOnly, false);
      } else if (type == "MOBILE HOME") {
        if (!ownerAccepted(mobileHomeOwner_, owner)) continue;
        db = std::make_unique<TQXNBuildingDB>(name, folder, owner, readOnly, true);
      } else if (type == "COMMERCIAL") {
        if (!ownerAccepted(commercialOwner_, owner)) continue;
        db = std::make_unique<TQXNBuildingDB>(name, folder, owner, readOnly, false);
      } else {
        qx::base::ui().showInfo("Unknown Database Type Found, Ignoring");
        continue;
      }
      if (db->GMTs.empty()) continue;  // a database without price lists cannot price anything
      (contentsKind ? contents_ : building_).push_back(std::move(db));
    } catch (const std::exception&) {
      // The entry is left out; its failure has been reported where there was one.
    }
  }
}

void TQXNDBRegistry::ClearSelection() {
  selected_ = dbSelected_ = gmtSelected_ = false;
  selectedDb_ = nullptr;
  selectedGmt_ = nullptr;
}

bool TQXNDBRegistry::Select(std::string_view databaseName, std::string_view gmtName) {
  ClearSelection();
  struct Pass {
    const std::vector<std::unique_ptr<TQXNDatabase>>* list;
    const char* kind;
    bool ignoreCase;
  };
  const Pass passes[] = {{&building_, "BUILDING", true}, {&contents_, "CONTENTS", false}};
  for (const auto& pass : passes) {
    auto same = [&](std::string_view a, std::string_view b) {
      return pass.ignoreCase ? qx::base::SameText(a, b) : a == b;
    };
    for (const auto& db : *pass.list) {
      if (!same(db->Name, databaseName)) continue;
      dbSelected_ = true;
      kind_ = pass.kind;
      selectedDb_ = db.get();
      for (const auto& gmt : db->GMTs) {
        if (same(gmt->Name, gmtName)) {
          selectedGmt_ = gmt.get();
          gmtSelected_ = true;
          selected_ = true;
          return true;
        }
      }
    }
  }
  return false;
}

void TQXNDBRegistry::GetGMTNames(std::vector<std::string>& strings, std::string_view databaseName) const {
  for (const auto* list : {&building_, &contents_}) {
    for (const auto& db : *list) {
      if (db->Name != databaseName) continue;
      for (const auto& gmt : db->GMTs) strings.push_back(gmt->Name);
      return;
    }
  }
}

void TQXNDBRegistry::GetDatabasePath(std::string& text) const {
  text = dbSelected_ && selectedDb_ ? selectedDb_->Path.string() : std::string();
}

void TQXNDBRegistry::GetGMTPath(std::string& text) const {
  text = gmtSelected_ && selectedGmt_ ? selectedGmt_->Path.string() : std::string();
}

void TQXNDBRegistry::GetDatabaseName(std::string& text) const {
  text = dbSelected_ && selectedDb_ ? selectedDb_->Name : std::string();
}

void TQXNDBRegistry::GetGMTName(std::string& text) const {
  text = gmtSelected_ && selectedGmt_ ? selectedGmt_->Name : std::string();
}

}  // namespace qx::estimate
