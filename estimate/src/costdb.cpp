/*
 * Reads a repair price database from Paradox tables and answers cost questions from it.
 * LoadDatabase turns the rows of Reps.db into items_ and a matching outline_ tree, fills a search
 * table when one has to be built, and leaves Items.db and CREWS.DB open. The cost getters look up
 * an item and scope in those open tables and apply the location factors of an estimate table lent
 * to the object. Outline node 1 is the root caption, so the item at position p of items_ sits at
 * outline index p + 2; both lists must grow and shrink together.
 */
#include "qx/estimate/costdb.h"

#include <exception>

#include "qx/base/format.h"
#include "qx/base/paths.h"
#include "qx/base/ui.h"
#include "qx/db/common.h"
#include "qx/db/guarded.h"
#include "qx/db/waitwindow.h"
#include "qx/paradox/dataset.h"

namespace qx::estimate {

namespace fs = std::filesystem;
using qx::db::RoundToDecimals;
using qx::paradox::Scalar;
using qx::paradox::Table;

namespace {
constexpr std::uint16_t kMsgLoadDatabase = 4083;  // "Common:LoadDatabase"
constexpr std::uint16_t kMsgClearLoadedDb = 4082;  // "Common:ClearLoadedDb"
constexpr std::uint16_t kMsgGeneral = qx::db::kGeneralDbError;

// Slot n holds the name of scope n + 1. A default stays in force until a row of Scopes.db replaces
// it.
const std::array<std::string, 9> kDefaultScopeNames = {
    "Remove", "Replace", "R/R", "Repair", "Re-install", "Clean", "Paint/Finish", "Min. Charge", "If Selected"};

// Cuts a UTF-8 text to at most max bytes without splitting a character.
std::string cut(std::string s, std::size_t max) {
  if (s.size() <= max) return s;
  // s[n] is the first byte to be dropped. If it is a continuation byte, the cut would fall inside
  // a character, so n moves back to that character's first byte. With max 30 and a two-byte
  // character at bytes 29 and 30, n becomes 29 and the whole character goes.
  std::size_t n = max;
  while (n > 0 && (static_cast<unsigned char>(s[n]) & 0xC0) == 0x80) --n;
  s.resize(n);
  return s;
}

std::unique_ptr<Table> makeTable(const fs::path& folder, const char* name) {
  auto t = std::make_unique<Table>();
  t->setDatabaseName(folder.string());
  t->setTableName(name);
  return t;
}

// Closes a table the load opened, whatever happens to the load.
struct CloseGuard {
  // Null disarms the guard. A table that was already closed by hand is skipped through active(),
  // so an early close and the guard do not collide.
  Table* table;
  std::uint16_t messageId;
  ~CloseGuard() {
    if (table && table->active()) qx::db::GuardedClose(table, messageId);
  }
};

// The estimate row whose location factors and burden setting apply, or null.
Table* estimateRow(Table* t) { return t && t->active() ? t : nullptr; }

// Turns a percentage field into a multiplier: 110 gives 1.10. Without an active estimate the
// result is 1.0, which leaves the database price as it is.
double factor(Table* estimate, const char* field) {
  Table* t = estimateRow(estimate);
  return t ? t->fieldByName(field).asFloat() / 100.0 : 1.0;
}

// Appends the search row of an item with scopes through guarded operations; a failure
// (after its box) raises for the caller's per-row handling.  The failed row is
// cancelled so that the next append does not try to post it again.
void addSearchRow(Table& search, const TDBRepair& item, int category, const std::string& caption) {
  try {
    qx::paradox::abortSilentlyIf(qx::db::GuardedAppend(&search, kMsgGeneral));
    search.field(0).setAsString(caption);
    search.field(1).setAsInteger(item.Unique);
    search.field(2).setAsInteger(item.OutlineIndex);
    search.field(3).setAsInteger(item.Level);
    search.field(4).setAsInteger(item.GSpecID);
    search.field(5).setAsInteger(category);
    qx::paradox::abortSilentlyIf(qx::db::GuardedPost(&search, kMsgGeneral));
  } catch (...) {
    // Cancel only while the row is still being edited; if the append itself failed there may be no
    // row to cancel.
    if (search.state() == qx::paradox::DataSetState::Insert || search.state() == qx::paradox::DataSetState::Edit)
      search.cancel();
    throw;
  }
}

// Fields are read by position, so this depends on the column order of Reps.db; column 9 is
// skipped. The unique_ptr frees the item if a field read throws, and release() hands ownership to
// the caller.
TDBRepair* readRepair(Table& reps, std::uint8_t kind) {
  auto r = std::make_unique<TDBRepair>();
  r->Order = reps.field(0).asFloat();
  r->Unique = reps.field(1).asInteger();
  r->Level = reps.field(2).asInteger();
  r->Parent = reps.field(3).asInteger();
  r->Name = cut(reps.field(4).asString(), 30);
  r->UOM = static_cast<std::uint8_t>(reps.field(5).asInteger());
  r->Scopes = static_cast<std::uint16_t>(reps.field(6).asInteger());
  // Bit 10 is added to an item that has at least one scope, so 0x0005 becomes 0x0405. Zero must
  // stay zero, because LoadDatabase uses it to recognise items without scopes.
  if (r->Scopes != 0) r->Scopes |= 1u << 10;
  r->FloodID = reps.field(7).asInteger();
  r->Options = static_cast<std::uint8_t>(reps.field(8).asInteger());
  r->GSpecID = reps.field(10).asInteger();
  r->Title = cut(reps.field(11).asString(), 30);
  if (r->Title.empty()) r->Title = r->Name;
  r->Kind = kind;
  return r.release();
}
}  // namespace

// ---------------------------------------------------------------- outline

int TCostOutline::AddChild(int parent, std::string text, TDBRepair* data) {
  // Indexes are 1-based and 0 stands for the top level, so ItemCount() itself is still a valid
  // parent. A parent therefore precedes its children.
  if (parent < 0 || parent > ItemCount()) throw std::out_of_range("Outline index out of range");
  Item item;
  item.Text = std::move(text);
  item.Parent = parent;
  item.Level = parent == 0 ? 1 : Items(parent).Level + 1;
  // The pointer is not owned here. During a load items_ owns the item, and a node must not be used
  // after its item is gone.
  item.Data = data;
  items_.push_back(std::move(item));
  return ItemCount();
}

// Undoes the latest AddChild. The last node cannot have children yet, and the indexes of the other
// nodes do not change.
void TCostOutline::RemoveLast() {
  if (!items_.empty()) items_.pop_back();
}

// ---------------------------------------------------------------- loader

struct TCostDatabase::PriceRow {
  // One price row of Items.db. A fix flag marks a part of the price that the location factor must
  // not touch.
  double material = 0, equipment = 0, umh = 0;
  std::string crew;
  bool fixMaterial = false, fixLabor = false, fixEquipment = false;
};

TCostDatabase::TCostDatabase() : scopeNames_(kDefaultScopeNames) {}

TCostDatabase::~TCostDatabase() { ClearLoadedDb(); }

// Tests the items table alone; GetCrewRate checks the crews table for itself.
bool TCostDatabase::PriceListOpen() const { return itemsTable_ && itemsTable_->active(); }

void TCostDatabase::closePriceList() {
  for (auto* t : {itemsTable_.get(), crewsTable_.get()})
    if (t && t->active()) qx::db::GuardedClose(t, kMsgClearLoadedDb);  // failures ignored
  itemsTable_.reset();
  crewsTable_.reset();
}

// Frees the items, so pointers obtained from FindCostItem or from outline nodes are dead
// afterwards. It can be called repeatedly, since closePriceList skips tables that are null or
// inactive.
void TCostDatabase::ClearLoadedDb() {
  header_.reset();
  items_.clear();
  outline_.Clear();
  closePriceList();
}

void TCostDatabase::LoadDatabase(std::uint8_t kind, const TQXNDBRegistry& registry) {
  // Without both selections the call returns before clearing, so an earlier load stays usable.
  if (!registry.DatabaseSelected() || !registry.GMTSelected()) return;
  ClearLoadedDb();

  std::string dbPathText, gmtPathText, dbName, gmtName;
  registry.GetDatabasePath(dbPathText);
  registry.GetGMTPath(gmtPathText);
  registry.GetDatabaseName(dbName);
  registry.GetGMTName(gmtName);
  const fs::path dbPath(dbPathText), gmtPath(gmtPathText);

  // The search table is made once per version of REPS.DB.
  std::unique_ptr<Table> search;
  {
    const fs::path searchFile = qx::base::findCaseInsensitive(dbPath, "dbsearch.db");
    const fs::path repsFile = qx::base::findCaseInsensitive(dbPath, "reps.db");
    std::error_code ec1, ec2;
    if (fs::exists(searchFile) && fs::exists(repsFile)) {
      // A search table older than Reps.db is deleted with its companion files and rebuilt below;
      // with equal times it is kept. If a time cannot be read, it is kept as well. When the file
      // survives, search stays null and the loop writes no search rows.
      const auto searchTime = fs::last_write_time(searchFile, ec1);
      const auto repsTime = fs::last_write_time(repsFile, ec2);
      if (!ec1 && !ec2 && searchTime < repsTime) qx::base::deleteMatching(dbPath, "dbsearch.*");
    }
    // The search table's template is the data folder's, the registry's root.
    if (!qx::base::fileExistsCI(dbPath / "dbsearch.db") &&
        qx::db::MakeTempEmptyCopy(registry.Root(), dbPath, "dbsearch", "dbsearch") &&
        qx::base::fileExistsCI(dbPath / "dbsearch.db")) {
      search = makeTable(dbPath, "DBSearch.db");
      // Without its search table the database still loads.
      if (qx::db::GuardedOpen(search.get(), kMsgGeneral)) search.reset();
    }
  }
  // Declared after search, so it is destroyed first and still finds a live table to close.
  CloseGuard searchGuard{search.get(), kMsgGeneral};

  auto reps = makeTable(dbPath, "Reps.db");
  auto scopes = makeTable(dbPath, "Scopes.db");
  itemsTable_ = makeTable(gmtPath, "Items.db");
  crewsTable_ = makeTable(gmtPath, "CREWS.DB");
  // The items and crews tables get no guard because they must stay open after a successful load;
  // the failure paths close them through closePriceList.
  CloseGuard repsGuard{reps.get(), kMsgLoadDatabase}, scopesGuard{scopes.get(), kMsgLoadDatabase};
  for (Table* t : {reps.get(), itemsTable_.get(), crewsTable_.get(), scopes.get()}) {
    // A true result means the open failed. The price tables opened so far are closed here and the
    // guards take care of the others.
    if (qx::db::GuardedOpen(t, kMsgLoadDatabase)) {
      closePriceList();
      qx::paradox::abortSilently();
    }
  }

  const int repsCount = reps->recordCount();
  header_ = std::make_unique<TDBHeader>();
  // This must be the first node: it becomes index 1, the parent of the level-1 items, and it
  // carries no item. An item's outline level is therefore its own Level plus 1.
  outline_.AddChild(0,
                    dbName + " - " + qx::base::IntToStr(repsCount) + " Items / " +
                        qx::base::IntToStr(itemsTable_->recordCount()) + " Scopes Available",
                    nullptr);

  std::unique_ptr<qx::db::WaitProgress> wait = qx::db::MakeWaitWindow();
  wait->SetCaption("Loading " + dbName + " Cost Database");
  wait->SetSubMessage(gmtName);
  wait->SetStep(5);
  wait->SetProgress(0, repsCount);
  wait->Show();
  items_.reserve(static_cast<std::size_t>(std::min(repsCount, kMaxCostItems)));

  TDBHeader& h = *header_;
  int processed = 0;
  // 0 means that no such parent has been seen, which works because real nodes start at 1.
  int lastLevel1 = 0, lastLevel2 = 0;  // outline indexes of the current parents
  int category = 0;
  try {
    for (reps->first(); !reps->eof(); reps->next()) {
      std::unique_ptr<TDBRepair> item(readRepair(*reps, kind));
      // The header ranges also cover rows that are not stored below, such as those with a level
      // outside 1 to 3 or beyond kMaxCostItems.
      if (item->Order > h.MaxOrder) h.MaxOrder = item->Order;
      if (item->Order < h.MinOrder) h.MinOrder = item->Order;
      if (item->Unique > h.MaxUnique) h.MaxUnique = item->Unique;
      ++processed;

      if (item->Level >= 1 && item->Level <= 3) {
        if (CostItemCount() >= kMaxCostItems) {
          qx::base::ui().showInfo("Database is To Large - Call Varnok");
        } else {
          // Copied now because the item may already be moved or destroyed when the error box needs
          // its name.
          const std::string name = item->Name;
          // These flags tell the handler which of the two lists to roll back.
          bool stored = false, attached = false;
          try {
            // Rows must arrive in tree order. Levels 1, 2, 3, 3, 2 get the outline indexes 2 to 6
            // and the parents 1, 2, 3, 3, 2.
            const int parent = item->Level == 1 ? 1 : item->Level == 2 ? lastLevel1 : lastLevel2;
            // A level-2 item before any level-1 item (or level 3 without its level 2)
            // has no place in the tree.
            if (parent == 0) throw std::runtime_error("no parent");
            // The object does not move when its unique_ptr does, so raw stays good after the push.
            TDBRepair* raw = item.get();
            items_.push_back(std::move(item));
            stored = true;
            raw->OutlineIndex = outline_.AddChild(parent, raw->Name, raw);
            attached = true;
            if (raw->Level == 1) {
              ++h.Level1Count;
              lastLevel1 = raw->OutlineIndex;
              lastLevel2 = 0;  // a level-3 item never reaches back across a new level-1 item
            } else if (raw->Level == 2) {
              lastLevel2 = raw->OutlineIndex;
            }
            if (search) {
              if (raw->Scopes == 0) {
                // A top item without scopes opens a category; the search rows that follow carry
                // its Unique until the next one.
                if (raw->Parent == 0) category = raw->Unique;
              } else {
                std::string caption;
                // Needs the node to be in the outline already, since the caption may add the texts
                // of its parents. Scope 0 leaves out the scope name.
                GetCostItemCaption(raw, 0, raw->OutlineIndex, caption);
                addSearchRow(*search, *raw, category, caption);
              }
            }
          } catch (const std::exception&) {
            // Dropping the row from both lists keeps the p + 2 relation for the rows after it, and
            // the load goes on with the next row.
            if (attached) outline_.RemoveLast();
            if (stored) items_.pop_back();
            qx::base::ui().showError("Corrupted Line Item [" + name + "]. Call " + qx::db::GetProductName());
          }
        }
      }
      wait->SetProgress(processed, repsCount);
    }
  } catch (...) {
    // A row whose fields cannot be read ends the load; nothing half-loaded stays.
    ClearLoadedDb();
    throw;
  }

  if (search) {
    qx::db::GuardedClose(search.get(), kMsgGeneral);
    search.reset();
    // The table is already deleted, so the guard must forget it before its destructor runs.
    searchGuard.table = nullptr;
  }
  h.Kind = cut(registry.SelectedKind(), 10);
  h.DatabaseName = cut(dbName, 60);
  h.GMTName = cut(gmtName, 60);
  qx::db::GuardedClose(reps.get(), kMsgLoadDatabase);

  try {
    // Positions are looked up once here instead of by name for each row.
    const int indexField = scopes->fieldByName("ScopeIndex").index();
    const int descField = scopes->fieldByName("Description").index();
    for (scopes->first(); !scopes->eof(); scopes->next()) {
      const int index = scopes->field(indexField).asInteger();
      // ScopeIndex 3 goes to slot 2. Numbers outside 1 to 9 are ignored, and a scope without a row
      // keeps its present name.
      if (index >= 1 && index <= 9) scopeNames_[static_cast<std::size_t>(index - 1)] =
          cut(scopes->field(descField).asString(), 20);
    }
  } catch (...) {
    // The items are complete by now but are dropped too, so a caller sees either a whole load or
    // none.
    ClearLoadedDb();
    throw;
  }
  qx::db::GuardedClose(scopes.get(), kMsgLoadDatabase);
  wait->Hide();
}

TDBRepair* TCostDatabase::FindCostItem(int id, int altId, int& hint) const {
  // An id above the database range is replaced by altId before either search.
  if (id > kMaxDatabaseItemId) id = altId;
  // The hint is an outline index from an earlier hit and saves the linear search when it still
  // fits. Index 1 is the root and has no item.
  if (hint > 1 && hint <= outline_.ItemCount()) {
    const TDBRepair* at = outline_.Items(hint).Data;
    if (at && at->Unique == id) return const_cast<TDBRepair*>(at);
  }
  for (std::size_t p = 0; p < items_.size(); ++p) {
    if (items_[p]->Unique == id) {
      // Converts the list position to an outline index: the first item gives 2. When nothing is
      // found, hint keeps its value.
      hint = static_cast<int>(p) + 2;
      return items_[p].get();
    }
  }
  return nullptr;
}

// Finds the row by item and scope and moves the cursor of the items table. The row is filled only
// when the result is true; the cost getters turn false into a cost of 0.
bool TCostDatabase::findPrice(const TDBRepair* item, int scope, PriceRow& row) {
  if (!item || scope < 1 || scope > 9 || !PriceListOpen()) return false;
  Table& t = *itemsTable_;
  if (!t.findKey({Scalar::ofNumber(item->Unique), Scalar::ofNumber(scope)})) return false;
  row.material = t.fieldByName("Material").asFloat();
  row.equipment = t.fieldByName("Equipment").asFloat();
  row.umh = t.fieldByName("UMH").asFloat();
  row.crew = t.fieldByName("Crew").asString();
  row.fixMaterial = t.fieldByName("FixMaterial").asBoolean();
  row.fixLabor = t.fieldByName("FixLabor").asBoolean();
  row.fixEquipment = t.fieldByName("FixEquipment").asBoolean();
  return true;
}

double TCostDatabase::GetItemMaterialCost(const TDBRepair* item, int scope) {
  PriceRow row;
  if (!findPrice(item, scope, row)) return 0;
  // A price of 10.00 with LFMaterial 110 gives 11.00; with FixMaterial set it stays 10.00.
  return row.fixMaterial ? RoundToDecimals(2, row.material)
                         : RoundToDecimals(2, row.material * factor(estimateTable_, "LFMaterial"));
}

double TCostDatabase::GetItemEquipmentCost(const TDBRepair* item, int scope) {
  PriceRow row;
  if (!findPrice(item, scope, row)) return 0;
  return row.fixEquipment ? RoundToDecimals(2, row.equipment)
                          : RoundToDecimals(2, row.equipment * factor(estimateTable_, "LFEquipment"));
}

double TCostDatabase::GetItemLaborCost(const TDBRepair* item, int scope) {
  PriceRow row;
  if (!findPrice(item, scope, row)) return 0;
  const double rate = GetCrewRate(row.crew);
  if (row.fixLabor) return RoundToDecimals(2, rate * row.umh);
  // The hourly rate is rounded before it is multiplied, so the order matters. A rate of 41.23 at
  // LFLabor 95 becomes 39.17, and 10 hours give 391.70 instead of the 391.685 an unrounded rate
  // would give.
  return RoundToDecimals(2, row.umh * RoundToDecimals(2, rate * factor(estimateTable_, "LFLabor")));
}

// Adds three amounts that are already rounded, so the unit cost agrees with its displayed parts.
double TCostDatabase::GetItemUnitCost(const TDBRepair* item, int scope) {
  return GetItemMaterialCost(item, scope) + GetItemEquipmentCost(item, scope) + GetItemLaborCost(item, scope);
}

double TCostDatabase::GetCrewRate(const std::string& crew) {
  if (!crewsTable_ || !crewsTable_->active()) return 0;
  Table& t = *crewsTable_;
  if (!t.findKey({Scalar::ofText(crew)})) return 0;
  Table* est = estimateRow(estimateTable_);
  // Without an active estimate the burdened rate applies. An unknown crew gives 0, which also
  // makes the labor cost 0.
  const bool burden = !est || est->fieldByName("IncludeBurden").asBoolean();
  return t.fieldByName(burden ? "CostPerManhour" : "BaseCost").asFloat();
}

void TCostDatabase::GetCostItemCaption(const TDBRepair* item, int scope, int outlineIndex,
                                       std::string& caption) const {
  caption.clear();
  if (!item) return;
  // Scope 9 gets no prefix, and neither does 0.
  if (scope >= 1 && scope <= 8) caption = scopeNames_[static_cast<std::size_t>(scope - 1)] + " ";
  caption += item->Name;
  if (outlineIndex < 1 || outlineIndex > outline_.ItemCount()) return;
  const auto& node = outline_.Items(outlineIndex);
  // Node levels count the root, so level 3 here is an item of Level 2. Bit 0x01 adds the top
  // item's text and, one level deeper, 0x80 adds the direct parent's. Scope 2 on "Hinge" below
  // "Interior" below "Doors" with both bits set reads "Replace Hinge Interior Doors".
  if (node.Level == 3 && (item->Options & 0x01) && node.Parent > 0) {
    caption += " " + outline_.Items(node.Parent).Text;
  } else if (node.Level == 4 && node.Parent > 0) {
    const auto& parent = outline_.Items(node.Parent);
    if (item->Options & 0x80) caption += " " + parent.Text;
    if ((item->Options & 0x01) && parent.Parent > 0) caption += " " + outline_.Items(parent.Parent).Text;
  }
}

// ---------------------------------------------------------------- one price

namespace {
template <class Price>
double priced(TCostDatabase& loaded, Table* estimate, Price&& price) {
  loaded.SetEstimateTable(estimate);
  // The destructor takes the estimate table back even if pricing throws, so no pointer to the
  // caller's table is left behind. It sets null and does not restore a table that was set before.
  struct Reset {
    TCostDatabase& l;
    ~Reset() { l.SetEstimateTable(nullptr); }
  } reset{loaded};
  return price(loaded);
}
}  // namespace

// This and the functions after it accept a null estimate, which means factors of 1.0 and the
// burdened crew rate.
double GetItemUnitCost(TCostDatabase& loaded, Table* estimate, const TDBRepair* item, int scope) {
  return priced(loaded, estimate, [&](TCostDatabase& l) { return l.GetItemUnitCost(item, scope); });
}
double GetItemMaterialCost(TCostDatabase& loaded, Table* estimate, const TDBRepair* item, int scope) {
  return priced(loaded, estimate, [&](TCostDatabase& l) { return l.GetItemMaterialCost(item, scope); });
}
double GetItemEquipmentCost(TCostDatabase& loaded, Table* estimate, const TDBRepair* item, int scope) {
  return priced(loaded, estimate, [&](TCostDatabase& l) { return l.GetItemEquipmentCost(item, scope); });
}
double GetItemLaborCost(TCostDatabase& loaded, Table* estimate, const TDBRepair* item, int scope) {
  return priced(loaded, estimate, [&](TCostDatabase& l) { return l.GetItemLaborCost(item, scope); });
}
double GetCrewRate(TCostDatabase& loaded, Table* estimate, const std::string& crew) {
  return priced(loaded, estimate, [&](TCostDatabase& l) { return l.GetCrewRate(crew); });
}

}  // namespace qx::estimate
