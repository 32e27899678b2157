#pragma once
// The cost-database loader: the selected cost database's repair-item tree in memory,
// and unit prices from its price list's items and crews with the estimate's location
// factors.  The loaded database stays until another one is loaded or it is cleared.
#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "qx/estimate/registry.h"

namespace qx::paradox {
class Table;
}

namespace qx::estimate {

// Items stored per load; further items are refused with one box.
inline constexpr int kMaxCostItems = 8000;
// Ids above this are numbers of user items; the caller's alternative id is used instead.
inline constexpr int kMaxDatabaseItemId = 200000;

// One repair item of REPS.DB.
class TDBRepair {
 public:
  std::string Name;             // up to 30 characters
  std::uint8_t UOM = 0;
  std::uint16_t Scopes = 0;     // bit 10 is also set whenever any bit is
  int FloodID = 0;
  int Level = 0;                // 1 to 3
  int Parent = 0;
  std::uint8_t Options = 0;     // bit 0 and bit 7 govern the caption
  int Unique = 0;
  double Order = 0;
  std::uint8_t Kind = 0;        // the loader kind
  int GSpecID = 0;
  std::string Title;            // Name when the field is empty
  int OutlineIndex = 0;         // index in the cost outline
};

// The data of the first outline item.
class TDBHeader {
 public:
  int Level1Count = 0;
  double MaxOrder = 0;
  double MinOrder = 99999999;
  int MaxUnique = 0;
  std::string Kind;          // "BUILDING" or "CONTENTS"
  std::string DatabaseName;
  std::string GMTName;
};

// The hidden outline that holds the loaded tree: items numbered from 1 in depth-first
// order (items are only ever added after the last item, so that is insertion order).
class TCostOutline {
 public:
  struct Item {
    std::string Text;
    int Parent = 0;  // 0 for the top level
    int Level = 1;   // depth: 1 for the top level
    TDBRepair* Data = nullptr;
  };
  int ItemCount() const { return static_cast<int>(items_.size()); }
  // Adds the new last item as the last child of parent (0 = top level); returns its
  // index.  Raises std::out_of_range for a parent that is no item.
  int AddChild(int parent, std::string text, TDBRepair* data);
  // Takes out the last item added.
  void RemoveLast();
  const Item& Items(int index) const { return items_.at(static_cast<std::size_t>(index - 1)); }
  void Clear() { items_.clear(); }

 private:
  std::vector<Item> items_;
};

class TCostDatabase {
 public:
  TCostDatabase();
  ~TCostDatabase();
  TCostDatabase(const TCostDatabase&) = delete;
  TCostDatabase& operator=(const TCostDatabase&) = delete;

  // Loads the selected database and price list of registry (nothing unless both are
  // selected); kind is stored in every item.  The loaded tree and the price-list tables
  // stay until the next load or ClearLoadedDb.
  void LoadDatabase(std::uint8_t kind, const TQXNDBRegistry& registry);
  // Frees everything loaded and closes the price-list tables.
  void ClearLoadedDb();
  // The ESTIMATE.DB table whose current row gives the location factors and the burden
  // setting of the prices (null: factors 1, burden included).  Not owned.
  void SetEstimateTable(qx::paradox::Table* table) { estimateTable_ = table; }

  // The item with number id (altId when id is above 200000): the item at outline index
  // hint when it has that number, else the first stored item with it (hint := its
  // array position + 2).  nullptr when there is none.
  TDBRepair* FindCostItem(int id, int altId, int& hint) const;

  // Prices from the price list's ITEMS.DB row (item's Unique, scope) with the location
  // factors of the estimate table's row (factors 1 when it is missing or closed);
  // 0 for a scope outside 1 to 9, no such row or nothing loaded.
  double GetItemUnitCost(const TDBRepair* item, int scope);
  double GetItemMaterialCost(const TDBRepair* item, int scope);
  double GetItemEquipmentCost(const TDBRepair* item, int scope);
  double GetItemLaborCost(const TDBRepair* item, int scope);
  // CREWS.DB's cost per man-hour (or base cost when the estimate leaves out the burden).
  double GetCrewRate(const std::string& crew);

  // Scope word (scopes 1 to 8), the item's name and, by the outline depth, its parent's
  // and grandparent's names as the item's option bits ask.
  void GetCostItemCaption(const TDBRepair* item, int scope, int outlineIndex, std::string& caption) const;

  const TCostOutline& CostOutline() const { return outline_; }
  const TDBHeader* Header() const { return header_.get(); }
  int CostItemCount() const { return static_cast<int>(items_.size()); }
  TDBRepair* CostItems(int position) const { return items_.at(static_cast<std::size_t>(position)).get(); }
  const std::array<std::string, 9>& ScopeNames() const { return scopeNames_; }
  bool PriceListOpen() const;

 private:
  struct PriceRow;
  bool findPrice(const TDBRepair* item, int scope, PriceRow& row);
  void closePriceList();

  // The price-list tables stay open for pricing.
  std::unique_ptr<qx::paradox::Table> itemsTable_, crewsTable_;
  TCostOutline outline_;
  std::unique_ptr<TDBHeader> header_;
  std::vector<std::unique_ptr<TDBRepair>> items_;
  std::array<std::string, 9> scopeNames_;
  qx::paradox::Table* estimateTable_ = nullptr;
};

// Prices of a loaded cost database with the factors of estimate's current row; the
// loader keeps no pointer to a table that may close with its claim.
double GetItemUnitCost(TCostDatabase& loaded, qx::paradox::Table* estimate, const TDBRepair* item, int scope);
double GetItemMaterialCost(TCostDatabase& loaded, qx::paradox::Table* estimate, const TDBRepair* item, int scope);
double GetItemEquipmentCost(TCostDatabase& loaded, qx::paradox::Table* estimate, const TDBRepair* item, int scope);
double GetItemLaborCost(TCostDatabase& loaded, qx::paradox::Table* estimate, const TDBRepair* item, int scope);
double GetCrewRate(TCostDatabase& loaded, qx::paradox::Table* estimate, const std::string& crew);

}  // namespace qx::estimate
