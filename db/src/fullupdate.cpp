// The update pass over a whole data folder: its system tables, the template claim,
// every stored claim, the report-template groups and a few data clean-ups.
#include <algorithm>
#include <stdexcept>
#include <string>
#include <vector>

#include "qx/base/format.h"
#include "qx/base/paths.h"
#include "qx/base/ui.h"
#include "qx/db/updatepass.h"
#include "qx/paradox/dataset.h"
#include "qx/paradox/writer.h"
#include "updatepass_internal.h"

namespace qx::db {

namespace fs = std::filesystem;
using qx::base::IntToStr;
using qx::base::SameText;
using qx::paradox::Scalar;
using qx::paradox::Table;

namespace {

// The template group a standard update file fills.
struct GroupUpdate {
  const char* file;
  const char* group;
};
constexpr GroupUpdate kGroupUpdates[] = {{"VKRTmpl.DB", "Standard Templates"},
                                         {"QELRep.DB", "QEL Templates"},
                                         {"VEXARep.DB", "VEXA Templates"},
                                         {"QTW_Rep.DB", "Brenmoor Templates"}};
constexpr int kUngroupedGroupFallback = 2;

void openTable(Table& t, const fs::path& folder, std::string_view name, bool exclusive = false) {
  t.setDatabaseName(folder.string());
  t.setTableName(name);
  t.setExclusive(exclusive);
  t.open();
}

// Row ids of every row, so that edits of key fields do not disturb the walk.
std::vector<qx::paradox::Bookmark> allRows(Table& t) {
  std::vector<qx::paradox::Bookmark> rows;
  for (t.first(); !t.eof(); t.next()) rows.push_back(t.bookmark());
  return rows;
}

// The group's index; appends the group with the flags when it is missing.
int ensureGroup(Table& groups, const std::string& name, bool allowDelete, bool varnokOnly) {
  if (!groups.locate("Group Name", {Scalar::ofText(name)}, {true, false})) {
    groups.append();
    groups.fieldByName("Group Name").setAsString(name);
    groups.fieldByName("Allow Delete").setAsBoolean(allowDelete);
    groups.fieldByName("Varnok Only").setAsBoolean(varnokOnly);
    groups.post();
    if (!groups.locate("Group Name", {Scalar::ofText(name)}, {true, false})) return kUngroupedGroupFallback;
  }
  return groups.fieldByName("Group Index").asInteger();
}

// Appends the current row of source to templates under the group, fields matched by name.
void copyTemplate(Table& source, Table& templates, int group) {
  templates.append();
  for (int i = 0; i < templates.fieldCount(); ++i) {
    auto dst = templates.field(i);
    if (SameText(dst.fieldName(), "TemplateGroupIndex")) continue;
    if (auto src = source.findField(dst.fieldName())) {
      if (!src->isNull()) dst.setValue(src->value());
    }
  }
  templates.fieldByName("TemplateGroupIndex").setAsInteger(group);
  templates.post();
}

void deleteTableFiles(const fs::path& dbPath) {
  std::error_code ec;
  for (const auto& f : qx::paradox::tableFiles(dbPath)) fs::remove(f, ec);
}

}  // namespace

void UpdatePass::UpdateAll(const fs::path& folder, bool printerMode) {
  folderNumber = 1;
  errorNumber = 1;
  continueFlag = true;
  if (printerMode) {
    continueFlag = UpdateFolder("Updating", folder, false, folder);
    return;
  }
  SystemTableSteps(qx::base::findCaseInsensitive(folder, "NewSetup"));
  continueFlag = true;
  continueFlag = UpdateFolder("Updating", qx::base::findCaseInsensitive(folder, "Empty"), false, folder);
  auto visit = [&](const fs::path& claimFolder) {
    continueFlag = true;
    UpdateFolder("( " + IntToStr(folderNumber) + " ) Updating", claimFolder, true, folder);
    ++folderNumber;
  };
  // Stored claims are folders; files that happen to match the patterns are no claims.
  for (const char* box : {"Inbox", "Trash"}) {
    const fs::path dir = qx::base::findCaseInsensitive(folder, box);
    for (const auto& e : qx::base::findFiles(dir, "*.qxn"))
      if (e.isDirectory) visit(dir / e.name);
  }
  const fs::path users = qx::base::findCaseInsensitive(folder, "QXNUser");
  for (const auto& u : qx::base::findFiles(users, "*.qxe")) {
    if (!u.isDirectory) continue;
    for (const auto& e : qx::base::findFiles(users / u.name, "*.qxn"))
      if (e.isDirectory) visit(users / u.name / e.name);
  }
  SystemTableSteps(folder);
  DropClaimsEstimatorIndex(folder);
}

void UpdatePass::SystemTableSteps(const fs::path& folder) {
  continueFlag = true;
  try {
    ShowStep("Updating - " + folder.string());
    if (continueFlag) AddFields(folder, "Mtadds", UpdateFieldList("Mtadds"));
    if (continueFlag) ClaimsStep(folder);
    if (continueFlag) AddFields(folder, "Custom", UpdateFieldList("Custom"));
    if (continueFlag) UpdateCustom(folder);
    if (continueFlag) AddFields(folder, "MTAddons", UpdateFieldList("MTAddons"));
    if (continueFlag) UpdatePrintTemplates(folder);
    if (continueFlag) AddFields(folder, "Messages", UpdateFieldList("Messages"));
  } catch (const std::exception& e) {
    LogError("Update of the folder stopped by an error", folder.string(), e.what());
  }
}

void UpdatePass::UpdateCustom(const fs::path& folder) {
  const std::string fileName = detail::FolderFile(folder, "Custom.db");
  if (!detail::FolderHas(folder, "Custom.db")) {
    LogError("File Not Found when updating custom items", fileName, "");
    return;
  }
  try {
    query1_->close();
    query1_->setDatabaseName(folder.string());
    query1_->setRequestLive(false);
    query1_->setSql(std::vector<std::string>{"UPDATE Custom", "  SET CustomCat = 0", "  WHERE CustomCat is null;"});
    query1_->execSql();
    query1_->close();
  } catch (const std::exception& e) {
    detail::CloseQuietly(*query1_);
    LogError("Failed to Update Record", fileName, e.what());
  }
}

void UpdatePass::UpdatePrintTemplates(const fs::path& folder) {
  const std::string where = folder.string();
  try {
    // The exclusive open proves that nobody else uses the table while its indexes change.
    PrepareTableAddRem(folder, "PGT.db");
    tableAddRem_->open();
    const fs::path path = tableAddRem_->filePath();
    tableAddRem_->close();
    qx::paradox::restructureTable(path, [&](qx::paradox::TableWriter& w) {
      qx::paradox::TableWriter* writer = &w;
      try {
        qx::paradox::TableDefinition def = writer->definition();
        if (def.keyFields == 0) {
          if (def.fields.empty() || !SameText(def.fields.front().name, "PGTID"))
            throw std::runtime_error("PGTID must be the first field of the table to be its primary key");
          def.keyFields = 1;
          writer->rebuild(def);
        }
      } catch (const std::exception& e) {
        qx::base::ui().showError(where + " PGTID Index - " + e.what());
      }
      try {
        qx::paradox::TableDefinition def = writer->definition();
        const bool has = std::any_of(def.indexes.begin(), def.indexes.end(),
                                     [](const auto& ix) { return SameText(ix.name, "DescrIndex"); });
        if (!has) {
          qx::paradox::IndexDefinition ix;
          ix.name = "DescrIndex";
          ix.fields = {"Description"};
          ix.caseInsensitive = true;
          // A number of its own, clear of the table's other composite indexes.
          ix.id = 256;
          for (const auto& other : def.indexes) ix.id = std::max(ix.id, other.id + 1);
          def.indexes.push_back(ix);
          writer->rebuild(def);
        }
      } catch (const std::exception& e) {
        qx::base::ui().showError(where + " Description Index - " + e.what());
      }
    });
  } catch (const std::exception& e) {
    detail::CloseQuietly(*tableAddRem_);
    qx::base::ui().showError(where + " - " + e.what());
    LogError("Failed Updating GPrint Tables", detail::FolderFile(folder, "PGT.db"), "");
  }
  tableAddRem_->setExclusive(false);
}

void UpdatePass::DropClaimsEstimatorIndex(const fs::path& folder) {
  if (!detail::FolderHas(folder, "claims.db")) return;
  try {
    PrepareTableAddRem(folder, "claims.db");
    tableAddRem_->open();
    tableAddRem_->refresh();
    const fs::path path = tableAddRem_->filePath();
    tableAddRem_->close();
    qx::paradox::restructureTable(path, [](qx::paradox::TableWriter& writer) {
      qx::paradox::TableDefinition def = writer.definition();
      const auto it = std::remove_if(def.indexes.begin(), def.indexes.end(),
                                     [](const auto& ix) { return SameText(ix.name, "Estimator"); });
      if (it != def.indexes.end()) {
        def.indexes.erase(it, def.indexes.end());
        writer.rebuild(def);
      }
    });
  } catch (const std::exception&) {
    // An index that cannot be dropped stays; the table is unchanged.
    detail::CloseQuietly(*tableAddRem_);
  }
}

void UpdatePass::AddTemplateGroups(const fs::path& folder) {
  if (!detail::FolderHas(folder, "Rpttmpgr.db")) return;
  Table groups, templates, source;
  try {
    openTable(groups, folder, "Rpttmpgr.db");
    if (groups.isEmpty()) return;
    const int ungrouped = ensureGroup(groups, "Ungrouped Templates", true, false);
    ensureGroup(groups, "User Templates", false, false);
    if (groups.locate("Group Name", {Scalar::ofText("VARNOK Templates")}, {true, false})) {
      groups.edit();
      groups.fieldByName("Group Name").setAsString("Standard Templates");
      groups.fieldByName("Allow Delete").setAsBoolean(false);
      groups.fieldByName("Varnok Only").setAsBoolean(true);
      groups.post();
    }
    ensureGroup(groups, "Standard Templates", false, true);
    if (!detail::FolderHas(folder, "RPTTMPL2.DB")) return;
    openTable(templates, folder, "RPTTMPL2.DB");

    // Templates of the old single-group table join the new one as ungrouped templates.
    if (detail::FolderHas(folder, "RPTTMPL1.DB")) {
      openTable(source, folder, "RPTTMPL1.DB");
      for (source.first(); !source.eof(); source.next()) {
        const std::string name = source.fieldByName("TemplateName").asString();
        if (!templates.locate("TemplateName", {Scalar::ofText(name)}, {true, false}))
          copyTemplate(source, templates, ungrouped);
      }
      const fs::path old = source.filePath();
      source.close();
      deleteTableFiles(old);
    }

    // Update files replace the templates of their group.
    const fs::path updates = qx::base::findCaseInsensitive(folder, "Updates");
    for (const GroupUpdate& u : kGroupUpdates) {
      if (!detail::FolderHas(updates, u.file)) continue;
      const bool standard = SameText(u.group, "Standard Templates");
      const int group = ensureGroup(groups, u.group, false, standard);
      for (auto id : allRows(templates)) {
        templates.gotoBookmark(id);
        if (templates.fieldByName("TemplateGroupIndex").asInteger() == group) templates.remove();
      }
      openTable(source, updates, u.file);
      for (source.first(); !source.eof(); source.next()) copyTemplate(source, templates, group);
      const fs::path file = source.filePath();
      source.close();
      deleteTableFiles(file);
    }
  } catch (const std::exception& e) {
    for (Table* t : {&groups, &templates, &source}) detail::CloseQuietly(*t);
    LogError("Failed - Adding Template Groups", detail::FolderFile(folder, "Rpttmpgr.db"), e.what());
  }
}

void UpdatePass::FixTemplateGroups(const fs::path& folder) {
  if (!detail::FolderHas(folder, "Rpttmpgr.db") || !detail::FolderHas(folder, "Rpttmpl2.db")) return;
  Table groups, templates;
  try {
    openTable(groups, folder, "Rpttmpgr.db");
    openTable(templates, folder, "Rpttmpl2.db");
    std::vector<int> known;
    for (groups.first(); !groups.eof(); groups.next()) known.push_back(groups.fieldByName("Group Index").asInteger());
    auto orphan = [&] {
      const auto& f = templates.fieldByName("TemplateGroupIndex");
      return f.isNull() || std::find(known.begin(), known.end(), f.asInteger()) == known.end();
    };
    std::vector<std::string> inGroup2;
    for (templates.first(); !templates.eof(); templates.next())
      if (templates.fieldByName("TemplateGroupIndex").asInteger() == 2)
        inGroup2.push_back(qx::base::UpperCase(templates.fieldByName("TemplateName").asString()));
    // A name that group 2 already has keeps apart by its old group number in front.
    for (auto id : allRows(templates)) {
      templates.gotoBookmark(id);
      if (!orphan()) continue;
      const std::string name = templates.fieldByName("TemplateName").asString();
      if (std::find(inGroup2.begin(), inGroup2.end(), qx::base::UpperCase(name)) == inGroup2.end()) continue;
      templates.edit();
      templates.fieldByName("TemplateName")
          .setAsString(templates.fieldByName("TemplateGroupIndex").asString() + ":" + name);
      templates.post();
    }
    for (auto id : allRows(templates)) {
      templates.gotoBookmark(id);
      if (!orphan()) continue;
      templates.edit();
      templates.fieldByName("TemplateGroupIndex").setAsInteger(2);
      templates.post();
    }
  } catch (const std::exception& e) {
    detail::CloseQuietly(templates);
    detail::CloseQuietly(groups);
    LogError("Failed - Fixing Template Groups", detail::FolderFile(folder, "Rpttmpl2.db"), e.what());
  }
}

void UpdatePass::RunCFix(const fs::path& folder) {
  Table claims, boxes;
  try {
    openTable(claims, folder, "claims.db");
    openTable(boxes, folder, "Boxes.db");
    for (claims.first(); !claims.eof(); claims.next()) {
      const auto box = claims.fieldByName("boxid");
      if (box.isNull()) continue;
      if (!boxes.locate("boxid", {Scalar::ofNumber(box.asInteger())})) continue;
      const auto userId = boxes.fieldByName("userid").value();
      claims.edit();
      claims.fieldByName("userid").setValue(userId);
      claims.post();
    }
  } catch (const std::exception& e) {
    detail::CloseQuietly(claims);
    detail::CloseQuietly(boxes);
    LogError("Failed - CFix", "NA", e.what());
  }
}

void UpdatePass::RemoveBlanks(const fs::path& folder) {
  Table adds;
  try {
    openTable(adds, folder, "mtadds.DB");
    const std::string noBreakSpace = "\xC2\xA0";  // character 160
    for (auto id : allRows(adds)) {
      adds.gotoBookmark(id);
      bool changed = false;
      for (const char* name : {"Last Name", "First Name", "Company", "Branch"}) {
        auto f = adds.fieldByName(name);
        if (!f.asString().empty()) continue;
        if (!changed) adds.edit();
        changed = true;
        adds.fieldByName(name).setAsString(noBreakSpace);
      }
      if (changed) adds.post();
    }
  } catch (const std::exception& e) {
    detail::CloseQuietly(adds);
    LogError("Failed to change all blanks to #160", "NA", e.what());
  }
}

}  // namespace qx::db
