#pragma once
// The totals of one estimate: its areas read from AREAS.DB into a tree, every area's
// line items summed from REPAIRS.DB, groups rolled up from their members, the top
// level added into the estimate and the result written back to the estimate row (or,
// for the mold break-out, to the estimate's mold row of subest.db).
#include <filesystem>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "qx/estimate/totals.h"
#include "qx/paradox/dataset.h"

namespace qx::db {
class ClaimSession;
}

namespace qx::estimate {

// The areas table the estimate report makes for itself: a plain filtered table.
using TAreaTable = qx::paradox::Table;

// Raised for an item index the outline does not have.
class OutlineError : public std::runtime_error {
 public:
  OutlineError() : std::runtime_error("Invalid outline index") {}
};

// The tree of an estimate's areas.  Items are numbered from 1 in depth-first order
// (adding a child renumbers the items after it); index 0 stands for the root.
class AreaOutline {
 public:
  AreaOutline() = default;
  AreaOutline(const AreaOutline&) = delete;
  AreaOutline& operator=(const AreaOutline&) = delete;

  int Count() const { return static_cast<int>(items_.size()); }
  // Adds an item as the last child of parentIndex (0 the top level) and returns its
  // index; raises OutlineError when parentIndex names no item.
  int Add(int parentIndex, std::string text, std::unique_ptr<TQXNAreaTotals> data);
  // Frees every item with its totals.
  void Clear() { items_.clear(); }

  // Level of an item: 1 for the top level.  Index 1..Count(), else OutlineError.
  int Level(int index) const { return item(index).level; }
  const std::string& Text(int index) const { return item(index).text; }
  TQXNAreaTotals* Data(int index) const { return item(index).data.get(); }
  // Indexes of the direct children of an item (0: the top-level items), in order.
  std::vector<int> Children(int index) const;

 private:
  struct Item {
    int level = 1;
    std::string text;
    std::unique_ptr<TQXNAreaTotals> data;
  };
  const Item& item(int index) const;

  std::vector<Item> items_;  // depth-first order; items_[i] is index i + 1
};

// Shown while a large estimate is being totalled; the program installs one that
// opens its wait window.  Without one nothing is shown.
class WaitIndicator {
 public:
  virtual ~WaitIndicator() = default;
  virtual void Show(const std::string& text) = 0;
  virtual void Close() = 0;
};
void SetWaitIndicator(WaitIndicator* indicator);
WaitIndicator* GetWaitIndicator();

// Estimates with more lines than this (all estimates' lines of the claim) show the wait.
inline constexpr int kWaitLineCount = 250;

class TQXNEstimate : public TQXNTotals {
 public:
  // The totals of the row the table stands on (Create); with mold true the mold
  // break-out (CreateWithMold).  A closed or null table leaves the object empty, with
  // no table kept and no write-back.  A failing guarded operation raises the silent
  // DatabaseError after its box.  The mold break-out is written back into the claim
  // folder of session (none without one).
  explicit TQXNEstimate(qx::paradox::Table* table, bool mold = false, const qx::db::ClaimSession* session = nullptr);
  ~TQXNEstimate() override;

  // Rebuilds the tree and every total from the tables of the folder, then Recalculate.
  void LoadAreas(const std::filesystem::path& databaseDir);
  // Re-sums groups and the estimate from the area totals and writes back.
  void Recalculate();
  // The first item whose area id matches; nullptr when none.
  TQXNAreaTotals* FindArea(int areaId) const;

  const std::string& Description() const { return description_; }
  int UniqueTransaction() const { return uniqueTransaction_; }
  int EstimateType() const { return estimateType_; }
  bool Mold() const { return mold_; }
  qx::paradox::Table* EstimateTable() const { return table_; }
  const AreaOutline& Outline() const { return outline_; }

 private:
  void rollUp(int index);
  void writeBack();
  void writeMoldBack();

  std::string description_;
  int uniqueTransaction_ = 0;
  int estimateType_ = 0;
  AreaOutline outline_;
  qx::paradox::Table* table_ = nullptr;
  bool mold_ = false;
  const qx::db::ClaimSession* session_ = nullptr;
};

// The wait text of LoadAreas for an estimate with lineCount lines in the claim:
// empty when no wait is shown.
std::string EstimateWaitText(int lineCount, const std::string& description, bool mold);

}  // namespace qx::estimate
