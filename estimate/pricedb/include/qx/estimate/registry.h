#pragma once
// The price-database registry: the cost databases of the data folder ("db.*" folders,
// each with its identity row and subtrade table) and their price lists ("gmt.*"
// folders inside them), kept in a building list and a contents list, with a selection
// of one database and price list by their names.
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace qx::estimate {

// The totals model keeps cells for trades and subtrades up to this number.
inline constexpr int kMaxTotallerTrade = 24;

class TQXNDataElement {
 public:
  virtual ~TQXNDataElement() = default;
};

// One price list.
class TQXNGMT : public TQXNDataElement {
 public:
  TQXNGMT(std::string name, std::filesystem::path path, std::string owner, bool readOnly);

  std::string Name;
  std::filesystem::path Path;
  std::string Owner;
  bool ReadOnly = false;
};

// One cost database with its price lists in folder-scan order.
class TQXNDatabase : public TQXNDataElement {
 public:
  // Lists the price lists of path and reads the trade and subtrade range of its
  // SUBTRADE.DB.  A SUBTRADE.DB that does not open ends the construction with the
  // silent abort (after the guarded open's box).
  TQXNDatabase(std::string name, std::filesystem::path path, std::string owner, bool readOnly);

  std::string Name;
  std::filesystem::path Path;
  std::string Owner;
  bool ReadOnly = false;
  bool MobileHome = false;
  bool Replacement = false;
  int MaxTrade = -1;     // -1 when SUBTRADE.DB has no rows
  int MaxSubtrade = -1;
  std::vector<std::unique_ptr<TQXNGMT>> GMTs;
};

class TQXNContentsDB : public TQXNDatabase {
 public:
  // Replacement is set when typeText is exactly "REPLACEMENT".
  TQXNContentsDB(std::string name, std::filesystem::path path, std::string owner, bool readOnly,
                 std::string_view typeText);
};

class TQXNBuildingDB : public TQXNDatabase {
 public:
  TQXNBuildingDB(std::string name, std::filesystem::path path, std::string owner, bool readOnly, bool mobileHome);
};

class TQXNDBRegistry {
 public:
  // Stores the root and the owner filters (an empty filter accepts any owner) and scans.
  TQXNDBRegistry(std::filesystem::path root, std::string buildingOwner, std::string contentsOwner,
                 std::string mobileHomeOwner, std::string commercialOwner);
  ~TQXNDBRegistry();
  TQXNDBRegistry(const TQXNDBRegistry&) = delete;
  TQXNDBRegistry& operator=(const TQXNDBRegistry&) = delete;

  // Rebuilds both lists from the folders.
  void Scan();
  // No database or price list selected; the kind text keeps its last value.
  void ClearSelection();
  // Building databases match names ignoring the case of a to z, contents databases
  // only exactly.  True when a database and one of its price lists match.  A database
  // whose name matched without a matching price list stays selected on its own.
  bool Select(std::string_view databaseName, std::string_view gmtName);
  // Appends the price-list names of the first database named exactly so (building
  // list first); strings is not cleared.
  void GetGMTNames(std::vector<std::string>& strings, std::string_view databaseName) const;
  // The selected database's and price list's folders and names; empty unless selected.
  void GetDatabasePath(std::string& text) const;
  void GetGMTPath(std::string& text) const;
  void GetDatabaseName(std::string& text) const;
  void GetGMTName(std::string& text) const;

  const std::filesystem::path& Root() const { return root_; }
  const std::vector<std::unique_ptr<TQXNDatabase>>& ContentsList() const { return contents_; }
  const std::vector<std::unique_ptr<TQXNDatabase>>& BuildingList() const { return building_; }
  bool Selected() const { return selected_; }
  bool DatabaseSelected() const { return dbSelected_; }
  bool GMTSelected() const { return gmtSelected_; }
  // "BUILDING" or "CONTENTS" (empty before the first selection).
  const std::string& SelectedKind() const { return kind_; }
  const TQXNDatabase* SelectedDatabase() const { return selectedDb_; }
  const TQXNGMT* SelectedGMT() const { return selectedGmt_; }

 private:
  std::filesystem::path root_;
  std::string buildingOwner_, contentsOwner_, mobileHomeOwner_, commercialOwner_;
  bool selected_ = false, dbSelected_ = false, gmtSelected_ = false;
  std::string kind_;
  std::vector<std::unique_ptr<TQXNDatabase>> contents_;
  std::vector<std::unique_ptr<TQXNDatabase>> building_;
  const TQXNDatabase* selectedDb_ = nullptr;
  const TQXNGMT* selectedGmt_ = nullptr;
};

}  // namespace qx::estimate
