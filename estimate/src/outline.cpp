#include "qx/claimrun/outline.h"

#include <cstring>
#include <new>
#include <set>
#include <stdexcept>

#include "qx/base/paths.h"
#include "qx/db/claimsession.h"
#include "qx/db/components.h"
#include "qx/db/guarded.h"
#include "qx/paradox/dataset.h"

namespace qx::claimrun {

namespace fs = std::filesystem;
using qx::db::kComponentPhotos;
using qx::db::kComponentBuildingEstimate;
using qx::db::kComponentReports;
using qx::db::kComponentForms;
using qx::db::kComponentValuations;
using qx::db::kComponentDiagrams;
using qx::db::kComponentApsEstimate;
using qx::db::kComponentContentsEstimate;
using qx::db::kComponentAleEstimate;
using qx::db::kComponentNotebooks;
using qx::db::kComponentScannedDocuments;
using qx::db::kGeneralDbError;
using qx::paradox::abortSilentlyIf;
using qx::paradox::Table;

OutlineNode::OutlineNode() = default;
OutlineNode::~OutlineNode() = default;
OutlineNode::OutlineNode(OutlineNode&&) noexcept = default;
OutlineNode& OutlineNode::operator=(OutlineNode&&) noexcept = default;

int OutlineNode::code() const {
  if (!block) return 0;
  int v = 0;
  std::memcpy(&v, block, sizeof v);
  return v;
}

// ---------------------------------------------------------------- tree

int ClaimOutlineTree::directChildCount(int index) const { return static_cast<int>(children(index).size()); }

int ClaimOutlineTree::add(int parent, std::string text) {
  if (parent < 0 || parent > itemCount()) throw std::out_of_range("outline item " + std::to_string(parent));
  OutlineNode node;
  node.parent = parent;
  node.text = std::move(text);
  std::size_t pos = nodes_.size();
  if (parent > 0) {
    const int level = nodes_[static_cast<std::size_t>(parent - 1)].level;
    node.level = level + 1;
    // After the parent's last descendant.
    pos = static_cast<std::size_t>(parent);
    while (pos < nodes_.size() && nodes_[pos].level > level) ++pos;
  }
  const int index = static_cast<int>(pos) + 1;
  for (std::size_t i = pos; i < nodes_.size(); ++i)
    if (nodes_[i].parent >= index) ++nodes_[i].parent;
  nodes_.insert(nodes_.begin() + static_cast<std::ptrdiff_t>(pos), std::move(node));
  return index;
}

OutlineNode& ClaimOutlineTree::item(int index) {
  if (index < 1 || index > itemCount()) throw std::out_of_range("outline item " + std::to_string(index));
  return nodes_[static_cast<std::size_t>(index - 1)];
}

const OutlineNode& ClaimOutlineTree::item(int index) const {
  if (index < 1 || index > itemCount()) throw std::out_of_range("outline item " + std::to_string(index));
  return nodes_[static_cast<std::size_t>(index - 1)];
}

int ClaimOutlineTree::firstChild(int index) const {
  if (index < 1 || index >= itemCount()) return 0;
  return nodes_[static_cast<std::size_t>(index)].parent == index ? index + 1 : 0;
}

std::vector<int> ClaimOutlineTree::children(int index) const {
  std::vector<int> out;
  if (index < 1 || index > itemCount()) return out;
  const int level = nodes_[static_cast<std::size_t>(index - 1)].level;
  for (int i = index + 1; i <= itemCount(); ++i) {
    const auto& n = nodes_[static_cast<std::size_t>(i - 1)];
    if (n.level <= level) break;
    if (n.parent == index) out.push_back(i);
  }
  return out;
}

// ---------------------------------------------------------------- components

const std::array<ClaimComponent, 11>& ClaimComponents() {
  static const std::array<ClaimComponent, 11> rows = {{
      {kComponentBuildingEstimate, "estimate.db", "BUILDING ESTIMATE", true},
      {kComponentApsEstimate, "estimate.db", "A. P. S. ESTIMATE", true},
      {kComponentContentsEstimate, "estimate.db", "CONTENTS ESTIMATE", true},
      {kComponentAleEstimate, "estimate.db", "A. L. E. ESTIMATE", true},
      {kComponentValuations, "value.db", "SQFT VALUATIONS", true},
      {kComponentReports, "report.db", "REPORTS", true},
      {kComponentForms, "form.db", "FORMS", true},
      {kComponentDiagrams, "diags.db", "DIAGRAMS", true},
      {kComponentPhotos, "image.db", "DIGITAL PHOTOS", true},
      {kComponentScannedDocuments, "scndoc.db", "SCANNED DOCUMENTS", true},
      {kComponentNotebooks, "books.db", "NOTEBOOKS", true},
  }};
  return rows;
}

// ---------------------------------------------------------------- building

namespace {

int intField(Table& t, std::string_view name) {
  auto f = t.findField(name);
  return f ? f->asInteger() : 0;
}

bool boolField(Table& t, std::string_view name) {
  auto f = t.findField(name);
  return f ? f->asBoolean() : false;
}

// A row item: text and a tracked block holding the row id.
int addRowItem(ClaimOutlineTree& outline, int parent, std::string text, int id) {
  void* p = nullptr;
  if (!qx::db::TrackedGetMem(p, 4, "ProcessDatabase") || !p) throw std::bad_alloc();
  std::memcpy(p, &id, sizeof id);
  const int index = outline.add(parent, std::move(text));
  outline.item(index).block = p;
  return index;
}

// The earlier versions of an estimate, listed beside it.  The ids come from the claim
// archive, so a chain that leads back to an id already listed ends there.
void addEarlierVersions(ClaimOutlineTree& outline, int parent, const Table& source, int ownId, int firstId) {
  Table chain;
  chain.setDatabaseName(source.databaseName());
  chain.setTableName(source.tableName());
  abortSilentlyIf(qx::db::GuardedOpen(&chain, kGeneralDbError));
  try {
    chain.setFilter("EstimateType = 1000");
    chain.setFiltered(true);
    std::set<int> seen{ownId};
    for (int id = firstId; id != 0;) {
      if (!seen.insert(id).second) break;
      if (!chain.locate("UniqueTransaction", {qx::paradox::Scalar::ofNumber(id)})) break;
      addRowItem(outline, parent, chain.fieldByName("Description").asString(), id);
      id = intField(chain, "ParentID");
    }
  } catch (...) {
    qx::db::GuardedClose(&chain, kGeneralDbError);
    throw;
  }
  abortSilentlyIf(qx::db::GuardedClose(&chain, kGeneralDbError));
}

}  // namespace

bool NewOutlineAdd(ClaimOutlineTree& outline, int code, int parentIndex, std::string_view text) {
  void* p = nullptr;
  if (!qx::db::TrackedGetMem(p, 4, "NewOutlineAdd") || !p) return false;
  std::memcpy(p, &code, sizeof code);
  const int index = outline.add(parentIndex, std::string(text));
  outline.item(index).block = p;
  return true;
}

void AddEstimatePageNodes(ClaimOutlineTree& outline, int tag, int index) {
  if (tag == kComponentBuildingEstimate || tag == kComponentApsEstimate) {
    NewOutlineAdd(outline, kPageDetail, index, "Scope of Damage");
    NewOutlineAdd(outline, kPageSummary, index, "Total Page");
  } else if (tag == kComponentContentsEstimate) {
    NewOutlineAdd(outline, kPageDetail, index, "Inventory of Items");
    NewOutlineAdd(outline, kPageSummary, index, "Inventory Summary");
  }
}

void ProcessDatabase(ClaimOutlineTree& outline, int index) {
  OutlineNode& group = outline.item(index);
  Table* table = group.table.get();
  if (!table) return;
  const int tag = group.tag;
  if (!qx::base::fileExistsCI(fs::path(table->databaseName()) / table->tableName())) return;
  abortSilentlyIf(qx::db::GuardedOpen(table, kGeneralDbError));
  try {
    for (table->first(); !table->eof(); table->next()) {
      const int id = intField(*table, "UniqueTransaction");
      if (id <= 0) continue;
      const std::string description = table->fieldByName("Description").asString();
      if (qx::db::IsEstimateComponent(tag)) {
        if (intField(*table, "EstimateType") != tag) continue;
        const int item = addRowItem(outline, index, description, id);
        AddEstimatePageNodes(outline, tag, item);
        const int parentId = intField(*table, "ParentID");
        if (parentId != 0) addEarlierVersions(outline, index, *table, id, parentId);
      } else {
        const bool locked = (tag == kComponentReports && boolField(*table, "Locked")) ||
                            (tag == kComponentForms && boolField(*table, "LockForm"));
        addRowItem(outline, index, locked ? std::string(1, '\x01') + description : description, id);
      }
    }
  } catch (...) {
    qx::db::GuardedClose(table, kGeneralDbError);
    throw;
  }
  abortSilentlyIf(qx::db::GuardedClose(table, kGeneralDbError));
}

void BuildClaimOutline(qx::db::ClaimSession& session, ClaimOutlineTree& outline) {
  using qx::paradox::DataSetState;
  outline.session = &session;
  if (session.ClaimsTable && session.ClaimsTable->state() == DataSetState::Insert) return;
  const fs::path claimDir = qx::db::GetClaimDir(session);
  const int root = outline.add(0, "Claim Enclosures");
  const int data = outline.add(root, "CLAIM DATA");
  NewOutlineAdd(outline, kLossInformation, data, "Loss Information");
  NewOutlineAdd(outline, kActivityLog, data, "Activity Log/Diary");
  NewOutlineAdd(outline, kInvoiceBilling, data, "Invoice/Billing");
  for (const ClaimComponent& c : ClaimComponents()) {
    if (!c.enabled) continue;
    auto table = std::make_unique<Table>();
    table->setDatabaseName(claimDir.string());
    table->setTableName(c.tableFile);
    const int index = outline.add(root, std::string(c.caption));
    OutlineNode& node = outline.item(index);
    node.table = std::move(table);
    node.tag = c.tag;
    if (c.tag == kComponentBuildingEstimate) node.text = "NONCON BUILDING ESTIMATE";
    ProcessDatabase(outline, index);
  }
}

void ClearClaimOutline(ClaimOutlineTree& outline) {
  for (int i = 1; i <= outline.itemCount(); ++i) {
    OutlineNode& n = outline.item(i);
    if (n.level == 2) {
      n.table.reset();
    } else if ((n.level == 3 || n.level == 4) && n.block) {
      qx::db::TrackedFreeMem(n.block, 4, "ClearDetailView");
      n.block = nullptr;
    }
  }
  outline.clear();
}

}  // namespace qx::claimrun
