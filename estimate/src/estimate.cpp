#include "qx/estimate/estimate.h"

#include <unordered_map>

#include "engine_util.h"
#include "qx/db/common.h"
#include "qx/db/guarded.h"
#include "qx/db/printable.h"
#include "repair_fields.h"

namespace qx::estimate {

using namespace detail;
using qx::db::GuardedAppend;
using qx::db::GuardedClose;
using qx::db::GuardedEdit;
using qx::db::GuardedOpen;
using qx::db::GuardedPost;
using qx::db::GuardedSetIndex;
using qx::db::kGeneralDbError;

// ---------------------------------------------------------------- outline

const AreaOutline::Item& AreaOutline::item(int index) const {
  if (index < 1 || index > Count()) throw OutlineError();
  return items_[static_cast<std::size_t>(index - 1)];
}

int AreaOutline::Add(int parentIndex, std::string text, std::unique_ptr<TQXNAreaTotals> data) {
  if (parentIndex < 0 || parentIndex > Count()) throw OutlineError();
  std::size_t pos = items_.size();
  int level = 1;
  if (parentIndex > 0) {
    const int parentLevel = items_[static_cast<std::size_t>(parentIndex - 1)].level;
    level = parentLevel + 1;
    // After the parent's last descendant.
    pos = static_cast<std::size_t>(parentIndex);
    while (pos < items_.size() && items_[pos].level > parentLevel) ++pos;
  }
  items_.insert(items_.begin() + static_cast<std::ptrdiff_t>(pos), Item{level, std::move(text), std::move(data)});
  return static_cast<int>(pos) + 1;
}

std::vector<int> AreaOutline::Children(int index) const {
  std::vector<int> out;
  const int level = index == 0 ? 0 : item(index).level;
  for (int i = index + 1; i <= Count(); ++i) {
    const int l = items_[static_cast<std::size_t>(i - 1)].level;
    if (l <= level) break;
    if (l == level + 1) out.push_back(i);
  }
  return out;
}

// ---------------------------------------------------------------- wait indicator

namespace {
WaitIndicator* gWait = nullptr;

// Closes the wait indicator on the way out when one was shown.
class WaitScope {
 public:
  explicit WaitScope(const std::string& text) {
    if (!text.empty() && gWait) {
      shown_ = gWait;
      shown_->Show(text);
    }
  }
  ~WaitScope() {
    if (shown_) shown_->Close();
  }
  WaitScope(const WaitScope&) = delete;
  WaitScope& operator=(const WaitScope&) = delete;

 private:
  WaitIndicator* shown_ = nullptr;
};
}  // namespace

void SetWaitIndicator(WaitIndicator* indicator) { gWait = indicator; }
WaitIndicator* GetWaitIndicator() { return gWait; }

std::string EstimateWaitText(int lineCount, const std::string& description, bool mold) {
  if (lineCount <= kWaitLineCount) return {};
  return (mold ? "Building Mold Estimate Totaller for " : "Building Estimate Totaller for ") + description;
}

// ---------------------------------------------------------------- estimate

TQXNEstimate::TQXNEstimate(qx::paradox::Table* table, bool mold, const qx::db::ClaimSession* session)
    : mold_(mold), session_(session) {
  if (!table || !table->active()) return;
  uniqueTransaction_ = integer(*table, "UniqueTransaction");
  estimateType_ = integer(*table, "EstimateType");
  description_ = table->fieldByName("Description").asString();
  table_ = table;
  LoadAreas(databaseFolder(*table));
}

TQXNEstimate::~TQXNEstimate() = default;

void TQXNEstimate::LoadAreas(const std::filesystem::path& databaseDir) {
  outline_.Clear();
  TQXNTotals::Clear();

  std::unique_ptr<qx::paradox::Table> repairs;
  int lineCount = 0;
  if (tableFileExists(databaseDir, "repairs.db")) {
    repairs = makeTable(databaseDir, "Repairs.db");
    repairs->setReadOnly(true);
    repairs->setIndexName("UserOrder");
    abortSilentlyIf(GuardedOpen(repairs.get(), kGeneralDbError));
    lineCount = repairs->recordCount();
  }
  auto areas = makeTable(databaseDir, "Areas.db");
  abortSilentlyIf(GuardedSetIndex(areas.get(), "UserOrder", kGeneralDbError));
  abortSilentlyIf(GuardedOpen(areas.get(), kGeneralDbError));

  WaitScope wait(EstimateWaitText(lineCount, description_, mold_));

  // Areas whose lines are summed, by id.  The line table is read once in its UserOrder
  // order (area first), which gives each area its lines in the order a range over the
  // area would; re-ranging the table for every area costs a sort of all lines each time.
  struct Summed {
    TQXNAreaTotals* totals;
    bool failed;
  };
  std::unordered_map<int, Summed> summed;
  for (areas->first(); !areas->eof(); areas->next()) {
    if (integer(*areas, "EstimateID") != uniqueTransaction_) continue;
    int kind = kAreaPlain;
    if (flag(*areas, "IsGroup")) kind = kAreaGroup;
    if (flag(*areas, "IsRoof")) kind = flag(*areas, "IsElevation") ? kAreaRoofElevation : kAreaRoof;
    const int id = integer(*areas, "UniqueTransaction");
    auto totals = std::make_unique<TQXNAreaTotals>(id, kind, mold_);
    TQXNAreaTotals* raw = totals.get();
    outline_.Add(integer(*areas, "ParentID"), areas->fieldByName("Description").asString(), std::move(totals));
    if (kind != kAreaGroup && repairs) summed.emplace(id, Summed{raw, false});
  }

  if (repairs && !summed.empty()) {
    std::unique_ptr<RepairFields> fields;
    try {
      fields = std::make_unique<RepairFields>(*repairs, mold_);
    } catch (...) {
      // Every area's sum ends at its first line, as SumRepairs would.
    }
    if (fields) {
      const int areaField = repairs->fieldByName("Area").index();
      for (repairs->first(); !repairs->eof(); repairs->next()) {
        auto it = summed.find(repairs->field(areaField).asInteger());
        if (it == summed.end() || it->second.failed) continue;
        try {
          fields->addCurrent(*repairs, *it->second.totals);
        } catch (const qx::db::UnprintableValueError&) {
          // A figure no page can show leaves the estimate without totals, said in words,
          // rather than with totals of a long run of digits.
          throw;
        } catch (...) {
          it->second.failed = true;
        }
      }
    }
  }

  if (repairs) {
    abortSilentlyIf(GuardedClose(repairs.get(), kGeneralDbError));
    repairs.reset();
  }
  abortSilentlyIf(GuardedClose(areas.get(), kGeneralDbError));
  Recalculate();
}

void TQXNEstimate::rollUp(int index) {
  TQXNAreaTotals* group = outline_.Data(index);
  for (int child : outline_.Children(index)) {
    TQXNAreaTotals* c = outline_.Data(child);
    if (c->IsGroup()) {
      c->Clear();
      rollUp(child);
    }
    group->Add(*c);
  }
}

void TQXNEstimate::Recalculate() {
  TQXNTotals::Clear();
  for (int index : outline_.Children(0)) {
    TQXNAreaTotals* item = outline_.Data(index);
    if (item->IsGroup()) {
      item->Clear();
      rollUp(index);
    }
    Add(*item);
  }
  if (!table_) return;
  if (mold_)
    writeMoldBack();
  else
    writeBack();
}

namespace {

// The sixteen RCV, REC, NON and ACV fields (overall, material, labour, equipment).
void writeAmounts(qx::paradox::Dataset& row, const TQXNTotals& t) {
  // Overall first, then material, labour and equipment.
  setNum(row, "RCV", t.GetRCV(kKindTotal));
  setNum(row, "Mat_RCV", t.GetRCV(kKindMaterial));
  setNum(row, "Lab_RCV", t.GetRCV(kKindLabour));
  setNum(row, "Equip_RCV", t.GetRCV(kKindEquipment));
  setNum(row, "Recoverable", t.GetRecoverable(kKindTotal));
  setNum(row, "Mat_REC", t.GetRecoverable(kKindMaterial));
  setNum(row, "Lab_REC", t.GetRecoverable(kKindLabour));
  setNum(row, "Equip_REC", t.GetRecoverable(kKindEquipment));
  setNum(row, "Nonrecoverable", t.GetNonRecoverable(kKindTotal));
  setNum(row, "Mat_NON", t.GetNonRecoverable(kKindMaterial));
  setNum(row, "Lab_NON", t.GetNonRecoverable(kKindLabour));
  setNum(row, "Equip_NON", t.GetNonRecoverable(kKindEquipment));
  setNum(row, "ACV", t.GetACV(kKindTotal));
  setNum(row, "Mat_ACV", t.GetACV(kKindMaterial));
  setNum(row, "Lab_ACV", t.GetACV(kKindLabour));
  setNum(row, "Equip_ACV", t.GetACV(kKindEquipment));
}

void writeSalesTax(qx::paradox::Dataset& row, const TQXNTotals& t) {
  setNum(row, "STAmount", t.stAmount);
  setNum(row, "STRDep", t.stRecDep);
  setNum(row, "STNRDep", t.stNonRecDep);
  setNum(row, "STACV", t.stACV);
}

}  // namespace

void TQXNEstimate::writeBack() {
  qx::paradox::Table& row = *table_;
  const bool wasEditing = editing(row);
  if (!wasEditing) abortSilentlyIf(GuardedEdit(&row, kGeneralDbError));
  writeAmounts(row, *this);
  setNum(row, "Payment", payment);
  setNum(row, "Salvage", salvage);
  if (!flag(row, "ORSalvage")) setNum(row, "UserSalvage", salvage);
  writeSalesTax(row, *this);
  setNum(row, "Hours", hours);
  setNum(row, "DTIDiff", dtiDiff);
  if (!wasEditing) abortSilentlyIf(GuardedPost(&row, kGeneralDbError));
}

void TQXNEstimate::writeMoldBack() {
  if (!session_) return;
  const std::filesystem::path claimDir = qx::db::GetClaimDir(*session_);
  if (!tableFileExists(claimDir, "subest.db")) return;
  auto sub = makeTable(databaseFolder(*table_), "subest.db");
  sub->setFilter("(EstimateID = " + std::to_string(uniqueTransaction_) + ") and (SubEstimateType = 1 )");
  sub->setFiltered(true);
  abortSilentlyIf(GuardedOpen(sub.get(), kGeneralDbError));
  sub->first();
  if (sub->eof()) {
    abortSilentlyIf(GuardedAppend(sub.get(), kGeneralDbError));
    sub->fieldByName("EstimateID").setAsInteger(uniqueTransaction_);
    sub->fieldByName("SubEstimateType").setAsInteger(1);
    sub->fieldByName("Description").setAsString("Mold Estimate");
    abortSilentlyIf(GuardedPost(sub.get(), kGeneralDbError));
  }
  sub->first();
  abortSilentlyIf(GuardedEdit(sub.get(), kGeneralDbError));
  writeAmounts(*sub, *this);
  writeSalesTax(*sub, *this);
  abortSilentlyIf(GuardedPost(sub.get(), kGeneralDbError));
  abortSilentlyIf(GuardedClose(sub.get(), kGeneralDbError));
}

TQXNAreaTotals* TQXNEstimate::FindArea(int areaId) const {
  for (int i = 1; i <= outline_.Count(); ++i)
    if (outline_.Data(i)->AreaId() == areaId) return outline_.Data(i);
  return nullptr;
}

}  // namespace qx::estimate
