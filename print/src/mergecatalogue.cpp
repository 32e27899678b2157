// The merge-field catalogue as the selection dialog offers it.
#include <utility>

#include "qx/print/mergefields.h"
#include "qx/db/common.h"
#include "qx/db/guarded.h"
#include "qx/paradox/dataset.h"

namespace qx::print {

using qx::paradox::Table;

namespace {

std::unique_ptr<Table> dataFolderTable(const qx::db::ClaimSession& session, const char* name) {
  auto t = std::make_unique<Table>();
  t->setDatabaseName(qx::db::RequireDataFolder(session).string());
  t->setTableName(name);
  return t;
}

// A static inside the function is built on first use, so SetMergeFieldChooser can be called early
// in start-up. The chooser is empty until then.
MergeFieldChooser& chooser() {
  static MergeFieldChooser c;
  return c;
}

}  // namespace

// The groups are read once, here; the field rows are read group by group in fields().
MergeFieldCatalogue::MergeFieldCatalogue(const qx::db::ClaimSession& session)
    : fieldTable_(dataFolderTable(session, "RPTFIELD.DB")), groupTable_(dataFolderTable(session, "RFGROUPS.DB")) {
  qx::paradox::abortSilentlyIf(qx::db::GuardedOpen(fieldTable_.get(), qx::db::kGeneralDbError));
  qx::paradox::abortSilentlyIf(qx::db::GuardedOpen(groupTable_.get(), qx::db::kGeneralDbError));
  groupTable_->setFilterLines({"InQXN = True"});
  groupTable_->setFiltered(true);
  for (groupTable_->first(); !groupTable_->eof(); groupTable_->next())
    groups_.push_back({groupTable_->fieldByName("GroupName").asString(),
                       groupTable_->fieldByName("KMVGroup").asInteger()});
  groupTable_->first();
}

MergeFieldCatalogue::~MergeFieldCatalogue() {
  // Closing never reports from a destructor; close() is the reporting path.
  if (fieldTable_) fieldTable_->close();
  if (groupTable_) groupTable_->close();
}

std::vector<MergeFieldEntry> MergeFieldCatalogue::fields(int group) {
  Table& t = *fieldTable_;
  // One table serves the groups in turn, so the filter is switched off while its lines change. For
  // group 3 they ask for KMVGroup = 3 together with the InQXN and FieldKind conditions.
  t.setFiltered(false);
  t.setFilterLines({"KMVGroup = " + std::to_string(group), "(InQXN = True) and (FieldKind <> 4) "});
  t.setFiltered(true);
  std::vector<MergeFieldEntry> out;
  for (t.first(); !t.eof(); t.next())
    out.push_back({t.fieldByName("UniqueIndex").asInteger(), t.fieldByName("FieldCode").asString(),
                   t.fieldByName("FieldName").asString()});
  t.first();
  return out;
}

// A failed close of the first table leaves the second to the destructor.
void MergeFieldCatalogue::close() {
  if (groupTable_) qx::paradox::abortSilentlyIf(qx::db::GuardedClose(groupTable_.get(), qx::db::kGeneralDbError));
  if (fieldTable_) qx::paradox::abortSilentlyIf(qx::db::GuardedClose(fieldTable_.get(), qx::db::kGeneralDbError));
}

void SetMergeFieldChooser(MergeFieldChooser c) { chooser() = std::move(c); }
const MergeFieldChooser& mergeFieldChooser() { return chooser(); }

// The chooser works on the open catalogue and must not keep a reference to it, since it is gone on
// return. The tables are closed before the choice is examined, so this happens on a cancel too.
// With no chooser or no choice the three outputs keep their values.
bool SelectMergeField(const qx::db::ClaimSession& session, int& uniqueIndex, std::string& fieldCode,
                      std::string& fieldName) {
  MergeFieldCatalogue catalogue(session);
  std::optional<MergeFieldEntry> chosen;
  if (chooser()) chosen = chooser()(catalogue);
  catalogue.close();
  if (!chosen) return false;
  uniqueIndex = chosen->uniqueIndex;
  fieldCode = chosen->fieldCode;
  fieldName = chosen->fieldName;
  return true;
}

}  // namespace qx::print
