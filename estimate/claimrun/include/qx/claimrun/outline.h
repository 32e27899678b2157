#pragma once
// The claim enclosure outline: what the opened claim holds, as a tree of numbered
// items.  The claim's data items, then one group per claim component with one item
// per stored row (estimates with their page items and earlier versions).  The Global
// Print Screen reads it; CloseClaim frees it.
#include <array>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "qx/db/common.h"

namespace qx::paradox {
class Table;
}

namespace qx::claimrun {

// One item.  Level 2 component items own their table object (bound, not open) and
// carry the component tag; items on levels 3 and 4 hold a tracked 4-byte block with
// their code or row id.
struct OutlineNode {
  OutlineNode();
  ~OutlineNode();
  OutlineNode(OutlineNode&&) noexcept;
  OutlineNode& operator=(OutlineNode&&) noexcept;

  int level = 1;
  int parent = 0;  // index of the parent item, 0 for a top item
  std::string text;
  int tag = 0;
  std::unique_ptr<qx::paradox::Table> table;
  void* block = nullptr;

  // The integer held by the block; 0 without one.
  int code() const;
};

// Items numbered from 1 in display order (a child follows its parent and the
// parent's earlier children with their own descendants).
class ClaimOutlineTree : public qx::db::OutlineItems {
 public:
  int itemCount() const override { return static_cast<int>(nodes_.size()); }
  int directChildCount(int index) const override;

  // Adds text as the last child of parent (0: a top item); returns its index.
  int add(int parent, std::string text);
  // 1-based; std::out_of_range outside the items.
  OutlineNode& item(int index);
  const OutlineNode& item(int index) const;
  // Index of the first child, 0 when there is none.
  int firstChild(int index) const;
  std::vector<int> children(int index) const;
  // Drops every item; the caller has released their data.
  void clear() { nodes_.clear(); }

  // The claim the outline was built over (null before); the print screen prints from it.
  qx::db::ClaimSession* session = nullptr;

 private:
  std::vector<OutlineNode> nodes_;
};

// A claim component: its tag, table file, caption and whether it is listed.
struct ClaimComponent {
  int tag;
  std::string_view tableFile;
  std::string_view caption;
  bool enabled;
};
// The eleven components in outline order.
const std::array<ClaimComponent, 11>& ClaimComponents();

// Codes of the claim-data items and of the estimate page items.
inline constexpr int kLossInformation = -1;
inline constexpr int kActivityLog = -2;
inline constexpr int kInvoiceBilling = -3;
inline constexpr int kPageDetail = 2;
inline constexpr int kPageSummary = 3;

// Adds a child of parentIndex whose data is a new tracked block holding code; true
// when the block was allocated.
bool NewOutlineAdd(ClaimOutlineTree& outline, int code, int parentIndex, std::string_view text);
// The page items of an estimate item: building and appurtenant structures get
// "Scope of Damage" and "Total Page", contents "Inventory of Items" and
// "Inventory Summary", other tags none.
void AddEstimatePageNodes(ClaimOutlineTree& outline, int tag, int index);
// Fills component item index from its table.  A missing table file adds nothing.  An
// earlier-version chain stops at a missing row and at the first id seen before, so
// that a chain leading back to itself ends.  A table that fails to open or close
// shows the guarded operation's box and raises the silent abort.
void ProcessDatabase(ClaimOutlineTree& outline, int index);
// Builds the whole outline over the session's claim folder (GetClaimDir); the outline
// keeps the session.
void BuildClaimOutline(qx::db::ClaimSession& session, ClaimOutlineTree& outline);
// Frees the items' data (tables; blocks released with the label "ClearDetailView")
// and clears the outline.
void ClearClaimOutline(ClaimOutlineTree& outline);

}  // namespace qx::claimrun
