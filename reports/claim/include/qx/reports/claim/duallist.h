#pragma once
// The two lists of an option panel that picks rows of a claim table and orders them:
// items available on the left, items to print on the right, in print order.  The model
// holds the lists, their selections and the button states; the panel that shows it is
// in qx/reports/claim/widgets/duallist_panel.h.
#include <string>
#include <vector>

namespace qx::paradox {
class Table;
}

namespace qx::db {
class ClaimSession;
}

namespace qx::reports::claim {

class DualListModel {
 public:
  struct Item {
    std::string text;  // the row's Description
    int id = 0;        // the row's UniqueTransaction
    bool operator==(const Item&) const = default;
  };
  enum class Side { Src, Dst };

  void clear();
  void addSource(Item item);

  const std::vector<Item>& items(Side side) const { return side == Side::Src ? src_ : dst_; }
  const std::vector<Item>& src() const { return src_; }
  const std::vector<Item>& dst() const { return dst_; }

  // Selection of a list (multi-select); out-of-range indexes are ignored.
  void select(Side side, std::vector<int> indexes);
  const std::vector<int>& selection(Side side) const { return side == Side::Src ? srcSel_ : dstSel_; }

  // Include / Exclude (and a double click with something selected): the selected items
  // move, scanned from the last to the first, each appended to the other list; then the
  // item at the first selection's former index (or the last) is selected again.
  void include() { moveSelected(Side::Src); }
  void exclude() { moveSelected(Side::Dst); }
  // Every item in list order.
  void includeAll() { moveAll(Side::Src); }
  void excludeAll() { moveAll(Side::Dst); }
  // The first selected item of the print list swaps places with its neighbour and
  // stays selected; nothing at either end.
  void moveUp() { shift(-1); }
  void moveDown() { shift(+1); }
  // Moves the first available item whose text equals text exactly to the end of the
  // print list; false when there is none.
  bool includeByText(const std::string& text);

  bool includeEnabled() const { return !src_.empty(); }
  bool excludeEnabled() const { return !dst_.empty(); }
  // No row at all: the lists' captions give way to the "none" label.
  bool noneAvailable() const { return src_.empty() && dst_.empty(); }

 private:
  std::vector<Item>& list(Side side) { return side == Side::Src ? src_ : dst_; }
  std::vector<int>& sel(Side side) { return side == Side::Src ? srcSel_ : dstSel_; }
  void moveSelected(Side from);
  void moveAll(Side from);
  void shift(int by);

  std::vector<Item> src_, dst_;
  std::vector<int> srcSel_, dstSel_;
};

// Opens the claim folder's table (guarded; a failure aborts silently) and offers its
// rows whose UniqueTransaction is 0 or more, in table order, by Description.
void OfferClaimRows(const qx::db::ClaimSession& session, qx::paradox::Table& table, const char* tableName,
                    DualListModel& model);

}  // namespace qx::reports::claim
