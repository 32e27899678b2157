#include "qx/db/updatepass.h"

#include <set>
#include <stdexcept>
#include <string>

#include "qx/base/format.h"
#include "qx/base/paths.h"
#include "qx/base/ui.h"
#include "qx/db/restructure.h"
#include "qx/db/tablebuilder.h"
#include "qx/paradox/dataset.h"
#include "updatepass_internal.h"

namespace qx::db {

namespace fs = std::filesystem;
using qx::paradox::DatabaseError;
using qx::paradox::DataSetState;
using qx::paradox::Query;
using qx::paradox::Scalar;
using qx::paradox::Table;

namespace detail {

std::string FolderFile(const fs::path& folder, std::string_view name) {
  return folder.string() + "/" + std::string(name);
}

bool FolderHas(const fs::path& folder, std::string_view name) {
  std::error_code ec;
  return fs::is_regular_file(qx::base::findCaseInsensitive(folder, name), ec);
}

void CloseQuietly(qx::paradox::Dataset& ds) {
  try {
    if (ds.active()) ds.close();
  } catch (const std::exception&) {
    // Closing after a failure: the failure itself is what gets reported.
  }
}

}  // namespace detail

using detail::FolderFile;
using detail::FolderHas;

namespace {
constexpr const char* kAddFieldError = "Error While Adding new item to Database (DBAddField)";
constexpr const char* kChangeFieldError = "Error While Changing item to Database (DBChangeField)";
// The text of the entry written when an exception escapes a step and ends a folder's pass.
constexpr const char* kFolderStopped = "Update of the folder stopped by an error";
}  // namespace

UpdatePass::UpdatePass(UpdateWindow& window)
    : window_(window),
      now_([] { return qx::base::Now(); }),
      tableAddRem_(std::make_unique<Table>()),
      table1_(std::make_unique<Table>()),
      table2_(std::make_unique<Table>()),
      estimates_(std::make_unique<Table>()),
      query1_(std::make_unique<Query>()) {}

UpdatePass::~UpdatePass() {
  CloseAll();
}

void UpdatePass::CloseAll() {
  detail::CloseQuietly(*query1_);
  for (Table* t : {tableAddRem_.get(), table1_.get(), table2_.get(), estimates_.get()}) detail::CloseQuietly(*t);
}

void UpdatePass::SetClock(std::function<double()> now) { now_ = std::move(now); }

Table& UpdatePass::EstimateWorkTable() { return *estimates_; }

int UpdatePass::Run(const fs::path& folder, bool printerMode, const UpdateLogViewer& viewer) {
  logPath = folder / "errorlog.txt";
  ResetLog();
  finished = false;
  window_.SetFinished(false);
  window_.ShowWindow();
  struct EndOfPass {
    UpdatePass& pass;
    ~EndOfPass() {
      pass.finished = true;
      pass.window_.SetFinished(true);
      pass.window_.HideWindow();
    }
  } end{*this};
  RunPass(folder, printerMode);
  if (!printerMode) {
    const fs::path force = qx::base::resolveUnder(folder, "Updates\\force.txt");
    std::error_code ec;
    if (fs::is_regular_file(force, ec)) fs::remove(force, ec);
  }
  finished = true;
  window_.SetFinished(true);
  window_.HideWindow();
  std::error_code ec;
  if (!firstEntry && fs::is_regular_file(logPath, ec) && fs::file_size(logPath, ec) > 0 && !ec && viewer)
    viewer(logPath);
  return 0;
}

void UpdatePass::ResetLog() {
  firstEntry = true;
  std::error_code ec;
  fs::remove(logPath, ec);
  qx::base::writeFileAtomic(logPath, "");
}

void UpdatePass::RunPass(const fs::path& folder, bool printerMode) {
  UpdateAll(folder, printerMode);
  if (!printerMode) {
    ShowStep("Adding Template Groups");
    AddTemplateGroups(folder);
    ShowStep("Fixing Template Groups");
    FixTemplateGroups(folder);
    ShowStep("Running CFix");
    RunCFix(folder);
    ShowStep("Removing Blanks");
    RemoveBlanks(folder);
  }
  detail::CloseQuietly(*estimates_);
}

bool UpdatePass::UpdateFolder(const std::string& caption, const fs::path& folder, bool isArchive,
                              const fs::path& baseFolder) {
  try {
    const bool hasRepairs = FolderHas(folder, "Repairs.db"), hasEstimate = FolderHas(folder, "Estimate.db"),
               hasAreas = FolderHas(folder, "Areas.db"), hasRoofs = FolderHas(folder, "Roofs.db"),
               hasAddons = FolderHas(folder, "Addons.db"), hasForm = FolderHas(folder, "Form.db"),
               hasMaster = FolderHas(folder, "Master.db"), hasSubEst = FolderHas(folder, "SubEst.db"),
               hasHistory = FolderHas(folder, "History.db"), hasReport = FolderHas(folder, "Report.db");
    ShowStep(caption + " - " + folder.string());
    AddFields(folder, "LocalPB", UpdateFieldList("LocalPB"));
    if (continueFlag) EnsurePhoneBookRow(folder, "LocalPB", -6, "MT Bool");
    if (continueFlag) EnsurePhoneBookRow(folder, "LocalPB", -7, "Mortgagee");
    if (continueFlag) EnsurePhoneBookRow(folder, "LocalPB", -8, "Mortgagee");
    if (continueFlag) EnsurePhoneBookRow(folder, "LocalPB", -9, "Other");
    if (continueFlag) RebuildTable(folder, "MTInv.db");
    if (continueFlag) RebuildTable(folder, "MTTS.db");
    ClaimsStep(folder);
    if (hasRepairs && continueFlag) AddFields(folder, "Repairs", UpdateFieldList("Repairs"));
    if (hasEstimate) {
      if (continueFlag) AddFields(folder, "Estimate", UpdateFieldList("Estimate"));
      continueFlag = WidenLFBasis(folder);
      if (continueFlag) continueFlag = UpdateClmBreakOutType(folder);
    }
    if (hasAreas && continueFlag) AddFields(folder, "Areas", UpdateFieldList("Areas"));
    if (hasRoofs && continueFlag) AddFields(folder, "Roofs", UpdateFieldList("Roofs"));
    if (hasAddons && continueFlag) AddFields(folder, "Addons", UpdateFieldList("Addons"));
    if (hasForm && continueFlag) {
      AddFields(folder, "Form", UpdateFieldList("Form"));
      if (continueFlag) FormVersion(folder);
    }
    if (isArchive && hasMaster) CopyTemplates(folder, baseFolder, "Master");
    if (!hasSubEst) CopyTemplates(folder, baseFolder, "SubEst");
    if (!hasHistory) CopyTemplates(folder, baseFolder, "History");
    if (hasReport && continueFlag) AddFields(folder, "Report", UpdateFieldList("Report"));
    if (continueFlag) UpdateSalesTaxMethod(folder);
  } catch (const detail::FolderPassEnded&) {
    // The step has written its own entry.
  } catch (const std::exception& e) {
    LogError(kFolderStopped, folder.string(), e.what());
  }
  CloseAll();
  return continueFlag;
}

void UpdatePass::ClaimsStep(const fs::path& folder) {
  if (continueFlag) RemoveField(folder, "claims", "Est_LastName");
  if (continueFlag) RemoveField(folder, "claims", "Est_FirstName");
  if (continueFlag) RemoveField(folder, "claims", "Est_Initial");
  if (continueFlag) AddFields(folder, "Claims", UpdateFieldList("Claims"));
  if (continueFlag) ResetClaimVersion(folder);
}

void UpdatePass::PrepareTableAddRem(const fs::path& folder, std::string_view tableName) {
  if (tableAddRem_->active()) tableAddRem_->close();
  tableAddRem_->setDatabaseName(folder.string());
  tableAddRem_->setTableName(tableName);
  tableAddRem_->setIndexName("");
  tableAddRem_->setFiltered(false);
  tableAddRem_->setExclusive(true);
}

void UpdatePass::AddFields(const fs::path& folder, std::string_view tableName,
                           const std::vector<TMyFieldType>& fields) {
  const std::string file = std::string(tableName) + ".db";
  if (!FolderHas(folder, file)) return;
  std::string names;
  for (const auto& f : fields) names += " " + f.Name;
  const std::string fileName = FolderFile(folder, file);
  try {
    std::vector<TRestructFieldDesc> descs;
    descs.reserve(fields.size());
    for (const auto& f : fields)
      descs.push_back(TRestructFieldDesc::make(f.Name, static_cast<std::uint16_t>(f.FldType),
                                               static_cast<std::uint16_t>(f.SubType),
                                               static_cast<std::uint16_t>(f.Size),
                                               static_cast<std::uint8_t>(f.Precision & 0xFF)));
    PrepareTableAddRem(folder, file);
    tableAddRem_->open();
    try {
      DBAddField(*tableAddRem_, descs);
    } catch (const std::exception& e) {
      LogError(kAddFieldError, fileName, "Fields (" + names + ")\r\n" + e.what());
    }
    if (tableAddRem_->active()) tableAddRem_->close();
  } catch (const std::exception&) {
    detail::CloseQuietly(*tableAddRem_);
    LogError(kAddFieldError, fileName, "Fields (" + names + ")");
  }
}

void UpdatePass::RemoveField(const fs::path& folder, std::string_view tableName, std::string_view fieldName) {
  try {
    PrepareTableAddRem(folder, std::string(tableName) + ".db");
    tableAddRem_->open();
    DBRemoveField(*tableAddRem_, fieldName);
    tableAddRem_->close();
  } catch (const std::exception&) {
    // A table that cannot be opened here is reported by the claims step's AddFields.
    detail::CloseQuietly(*tableAddRem_);
  }
}

void UpdatePass::EnsurePhoneBookRow(const fs::path& folder, std::string_view tableName, int mtIndex,
                                    std::string_view flagField) {
  const std::string file = std::string(tableName) + ".db";
  const std::string fileName = FolderFile(folder, file);
  const std::string flag(flagField);
  if (!FolderHas(folder, file)) {
    LogError("File Not Found when adding " + flag + " Record", fileName, "");
    return;
  }
  try {
    if (table1_->active()) table1_->close();
    table1_->setExclusive(false);
    table1_->setDatabaseName(folder.string());
    table1_->setTableName(file);
    table1_->setIndexName("");
    table1_->setFilter("MTIndex = " + qx::base::IntToStr(mtIndex));
    table1_->setFiltered(true);
    table1_->open();
    if (table1_->isEmpty()) {
      table1_->append();
      table1_->fieldByName("MTIndex").setAsInteger(mtIndex);
      table1_->fieldByName(flag).setAsBoolean(true);
      table1_->post();
    }
    table1_->close();
  } catch (const std::exception&) {
    detail::CloseQuietly(*table1_);
    LogError("Failed to add " + flag + " Record", fileName, "");
  }
}

void UpdatePass::RebuildTable(const fs::path& folder, std::string_view tableName) {
  try {
    detail::CloseQuietly(*table2_);
    table2_->setDatabaseName(folder.string());
    table2_->setTableName(tableName);
    // A rebuild that fails leaves the table and its index files as they were.
    MakeEmptyTable(folder, tableName, false);
  } catch (const std::exception& e) {
    // A table that keeps its old indexes, checks and defaults must not pass unnoticed.
    LogError("Failed to Rebuild " + std::string(tableName), FolderFile(folder, std::string(tableName)), e.what());
  }
}

void UpdatePass::ResetClaimVersion(const fs::path& folder) {
  const std::string fileName = FolderFile(folder, "Claims.db");
  if (!FolderHas(folder, "Claims.db")) {
    LogError("File Not Found when resetting SrvVersion ", fileName, "");
    return;
  }
  try {
    const double now = now_();
    query1_->close();
    query1_->setDatabaseName(folder.string());
    query1_->setRequestLive(false);
    query1_->setSql(std::vector<std::string>{"UPDATE Claims", "  SET SRVClaimID = 0, ", "    CLVersion = 1, ",
                                             "    CLVerDate = :VerDate", "  WHERE SRVClaimID IS NULL",
                                             "    AND CLVersion IS NULL", "    AND CLVerDate IS NULL"});
    query1_->setParam("VerDate", Scalar::ofDateTime(now));
    query1_->execSql();
    query1_->close();
    query1_->setSql(std::vector<std::string>{"UPDATE Claims", "  SET CLVersion = 1, ", "      CLVerDate = :VerDate",
                                             "  WHERE ((CLVersion = 0) AND (CLVerDate IS NULL)) OR",
                                             "        ((CLVersion IS NULL) AND (CLVerDate IS NULL))"});
    query1_->setParam("VerDate", Scalar::ofDateTime(static_cast<double>(static_cast<long long>(now))));
    query1_->execSql();
    query1_->close();
  } catch (const std::exception& e) {
    detail::CloseQuietly(*query1_);
    LogError("Failed to Reset Record", fileName, e.what());
  }
}

bool UpdatePass::WidenLFBasis(const fs::path& folder) {
  const std::string fileName = FolderFile(folder, "Estimate.db");
  PrepareTableAddRem(folder, "Estimate.db");
  struct Closer {
    Table& t;
    ~Closer() { detail::CloseQuietly(t); }
  } closer{*tableAddRem_};
  tableAddRem_->open();
  const auto field = tableAddRem_->findField("LFBasis");
  if (field && field->size() < 36) {
    try {
      DBChangeField(*tableAddRem_, *field, TRestructFieldDesc::make("LFBasis", 0, 0, 36, 0));
    } catch (const std::exception& e) {
      LogError(kChangeFieldError, fileName, std::string("Fields ( LFBasis )\r\n") + e.what());
    }
  }
  return continueFlag;
}

bool UpdatePass::UpdateClmBreakOutType(const fs::path& folder) {
  if (!continueFlag) return continueFlag;
  Table table;
  table.setDatabaseName(folder.string());
  table.setTableName("Estimate.db");
  table.setExclusive(true);
  stepTable_ = &table;
  struct Forget {
    UpdatePass& pass;
    Table& t;
    ~Forget() {
      detail::CloseQuietly(t);
      pass.stepTable_ = nullptr;
    }
  } forget{*this, table};
  const std::string where = folder.string();
  // A failed open, edit or post ends the folder's pass after its entry.
  auto fatal = [&](const char* text, const std::exception& e) {
    LogError(text, where, e.what());
    throw detail::FolderPassEnded{};
  };
  try {
    table.open();
  } catch (const std::exception& e) {
    fatal("Failed in UpdateClmBreakOutType to open the Estimate table", e);
  }
  for (table.first(); !table.eof(); table.next()) {
    if (!table.fieldByName("TrackMold").asBoolean() || !table.fieldByName("ClmBrkOut").asString().empty()) continue;
    try {
      table.edit();
    } catch (const std::exception& e) {
      fatal("Failed in UpdateClmBreakOutType to edit the Estimate table", e);
    }
    table.fieldByName("ClmBrkOut").setAsString("Mold");
    try {
      table.post();
    } catch (const std::exception& e) {
      fatal("Failed in UpdateClmBreakOutType to post the Estimate table", e);
    }
  }
  try {
    table.close();
  } catch (const std::exception& e) {
    LogError("Failed in UpdateClmBreakOutType to close the Estimate table", where, e.what());
  }
  return continueFlag;
}

void UpdatePass::FormVersion(const fs::path& folder) {
  query1_->close();
  query1_->setDatabaseName(folder.string());
  query1_->setRequestLive(false);
  query1_->setSql(std::vector<std::string>{"  UPDATE Form ", "  SET Form.\"Version\" = 1",
                                           "  WHERE (Form.\"Version\" IS NULL) OR", "        (Form.\"Version\" = 0)"});
  query1_->execSql();
  query1_->close();
}

bool UpdatePass::CopyTemplates(const fs::path& folder, const fs::path& baseFolder, std::string_view name) {
  try {
    const fs::path empty = qx::base::findCaseInsensitive(baseFolder, "Empty");
    for (const auto& entry : qx::base::findFiles(empty, std::string(name) + ".*")) {
      if (entry.isDirectory) continue;
      const fs::path source = empty / entry.name;
      // The copy replaces the claim's file of that name in whatever letter case it has.
      if (!qx::base::copyFile(source, qx::base::findCaseInsensitive(folder, entry.name), /*failIfExists=*/false))
        throw std::runtime_error("Error Copying File: " + source.string());
    }
    return true;
  } catch (const std::exception& e) {
    LogError("Failed to update " + std::string(name) + ".DB ", FolderFile(folder, std::string(name) + ".db"),
             e.what());
    return false;
  }
}

int UpdatePass::OpenDatabaseCount() const {
  int n = query1_->active() ? 1 : 0;
  for (const Table* t : std::initializer_list<const Table*>{tableAddRem_.get(), table1_.get(), table2_.get(),
                                                          estimates_.get(), stepTable_})
    if (t && t->active()) ++n;
  return n;
}

void UpdatePass::LogError(const std::string& errorText, const std::string& fileName,
                          const std::string& exceptionText) {
  if (!window_.WindowVisible()) window_.ShowWindow();
  continueFlag = false;
  const double now = now_();
  std::string entry;
  entry += "( " + qx::base::IntToStr(errorNumber) + " , " + qx::base::IntToStr(folderNumber) + " )" +
           std::string(46, '-') + "\r\n";
  entry += "   Error       :\t" + errorText + "\r\n";
  entry += "   E.Message   :\t" + exceptionText + "\r\n";
  entry += "   File Name   :\t" + fileName + "\r\n";
  entry += "   Date - Time :\t" + qx::base::DateToStr(now) + " - " + qx::base::TimeToStr(now) + "\r\n";
  entry += "   DBCount     :\t" + qx::base::IntToStr(OpenDatabaseCount()) + "\r\n";
  entry += std::string(57, '-') + "\r\n";
  entry += "\r\n";
  window_.ProcessMessages();
  std::string text;
  std::error_code ec;
  if (fs::is_regular_file(logPath, ec)) text = qx::base::readFile(logPath);
  firstEntry = false;
  qx::base::writeFileAtomic(logPath, text + entry);
  ++errorNumber;
}

void UpdatePass::ShowStep(const std::string& text) {
  window_.ShowStep(text);
  window_.ProcessMessages();
}

namespace {
UpdateLogViewer& installedViewer() {
  static UpdateLogViewer viewer;
  return viewer;
}
}  // namespace

void SetUpdateLogViewer(UpdateLogViewer viewer) { installedViewer() = std::move(viewer); }

int RunUpdate(const fs::path& folder, bool printerMode, UpdateWindow& window) {
  // In printer mode the folder of the pass is the claim's work folder, which the run
  // empties at its end (the claims table that names it is not open yet).
  const UpdateLogViewer viewer = installedViewer() ? installedViewer() : UpdateLogViewer([&](const fs::path& log) {
    KeepUpdateLog(log, printerMode ? folder : fs::path());
  });
  UpdatePass pass(window);
  return pass.Run(folder, printerMode, viewer);
}

fs::path KeepUpdateLog(const fs::path& log, const fs::path& workFolder) {
  fs::path kept = log;
  std::error_code ec;
  if (!workFolder.empty() && fs::equivalent(log.parent_path(), workFolder, ec) && !ec) {
    const fs::path beside = workFolder.parent_path() / "errorlog.txt";
    fs::copy_file(log, beside, fs::copy_options::overwrite_existing, ec);
    if (ec) {
      // The work folder is emptied at the end of the run: say so rather than name a
      // file that will be gone.
      qx::base::ui().showMessage("Bringing the tables up to date logged problems.\r\nThe log could not be kept in \"" +
                                 beside.string() + "\" (" + ec.message() + "); it is in \"" + log.string() +
                                 "\" until the claim is closed.");
      return log;
    }
    kept = beside;
  }
  qx::base::ui().showMessage("Bringing the tables up to date logged problems.\r\nThe log is kept in:\r\n" +
                             kept.string());
  return kept;
}

}  // namespace qx::db
