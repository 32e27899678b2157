#pragma once
// The update pass: brings the tables of a claim folder (printer mode) or of the whole
// data folder (full mode) to the current structure and contents, logging every failure
// to "errorlog.txt" in the folder.
//
// The pass talks to its window through UpdateWindow only, so that it runs and is tested
// without a screen: the caller passes the window in (the program its progress window,
// target qx_db_update; a run without windows RecordingUpdateWindow).
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace qx::paradox {
class Query;
class Table;
}  // namespace qx::paradox

namespace qx::db {

class UpdateWindow;

// Runs the whole pass on folder on window and returns 0.  The claim printer calls it
// with the work folder and printerMode true.  When the log is not empty at the end the user is
// told where it is kept (KeepUpdateLog).
int RunUpdate(const std::filesystem::path& folder, bool printerMode, UpdateWindow& window);

// Keeps a non-empty log where the user can read it after the run and says where, in an
// information box: a log inside workFolder (emptied when the run ends) is copied beside
// that folder as "errorlog.txt"; any other log stays where it is.  Returns the kept path.
std::filesystem::path KeepUpdateLog(const std::filesystem::path& log, const std::filesystem::path& workFolder);

// Gives a non-empty log to the user; RunUpdate's default is KeepUpdateLog with the
// claim's work folder.  Tests install a recorder; an empty function restores the default.
using UpdateLogViewer = std::function<void(const std::filesystem::path& log)>;
void SetUpdateLogViewer(UpdateLogViewer viewer);

// One field a step wants a table to have (engine type codes of tabledefs.h).
struct TMyFieldType {
  std::string Name;  // at most 31 characters
  int FldType = 0;
  int SubType = 0;
  int Size = 0;
  int Precision = 0;  // low byte used
};

// The field list of a structure step: "LocalPB", "Claims", "Repairs", "Estimate",
// "Areas", "Roofs", "Addons", "Form", "Report", and the full mode's "Mtadds",
// "Custom", "MTAddons", "Messages".  Empty for another name.
const std::vector<TMyFieldType>& UpdateFieldList(std::string_view table);

// What the pass sees of its window.
class UpdateWindow {
 public:
  virtual ~UpdateWindow() = default;
  // Puts the text into the step panel and brings the window to the front.
  virtual void ShowStep(const std::string& text) = 0;
  // Shows the window without making it modal and brings it to the front.
  virtual void ShowWindow() = 0;
  virtual void HideWindow() = 0;
  virtual bool WindowVisible() const = 0;
  // The window refuses to close while the pass runs.
  virtual void SetFinished(bool finished) = 0;
  // Lets the window system handle pending events.
  virtual void ProcessMessages() = 0;
};

// A window that only remembers what it was told: the pass of a run without windows, and tests.
class RecordingUpdateWindow : public UpdateWindow {
 public:
  void ShowStep(const std::string& text) override { steps.push_back(text); }
  void ShowWindow() override { visible = true; }
  void HideWindow() override { visible = false; }
  bool WindowVisible() const override { return visible; }
  void SetFinished(bool f) override { finished = f; }
  void ProcessMessages() override {}

  std::vector<std::string> steps;
  bool visible = false;
  bool finished = true;
};

// The pass with its state: log, counters and flags, and the table and query
// components its steps share.
class UpdatePass {
 public:
  explicit UpdatePass(UpdateWindow& window);
  ~UpdatePass();
  UpdatePass(const UpdatePass&) = delete;
  UpdatePass& operator=(const UpdatePass&) = delete;

  // The clock of the log entries and of the claims table's version dates (TDateTime).
  void SetClock(std::function<double()> now);

  // RunUpdate's sequence on this pass: log reset, window shown, the pass, window
  // hidden, the log shown through viewer when anything was written.  Returns 0.
  int Run(const std::filesystem::path& folder, bool printerMode, const UpdateLogViewer& viewer);

  void ResetLog();
  void RunPass(const std::filesystem::path& folder, bool printerMode);
  void UpdateAll(const std::filesystem::path& folder, bool printerMode);
  bool UpdateFolder(const std::string& caption, const std::filesystem::path& folder, bool isArchive,
                    const std::filesystem::path& baseFolder);
  void AddFields(const std::filesystem::path& folder, std::string_view tableName,
                 const std::vector<TMyFieldType>& fields);
  void RemoveField(const std::filesystem::path& folder, std::string_view tableName, std::string_view fieldName);
  void EnsurePhoneBookRow(const std::filesystem::path& folder, std::string_view tableName, int mtIndex,
                          std::string_view flagField);
  void RebuildTable(const std::filesystem::path& folder, std::string_view tableName);
  void ResetClaimVersion(const std::filesystem::path& folder);
  bool WidenLFBasis(const std::filesystem::path& folder);
  bool UpdateClmBreakOutType(const std::filesystem::path& folder);
  // The contents estimates' sales-tax method and the re-totalling of their lines.
  void UpdateSalesTaxMethod(const std::filesystem::path& folder);
  // Re-totals the current line of lines; the estimate row is the current row of the
  // estimate work table.
  void TotalLineItem(qx::paradox::Table& lines);
  void LogError(const std::string& errorText, const std::string& fileName, const std::string& exceptionText);
  void ShowStep(const std::string& text);

  // State.
  std::filesystem::path logPath;
  std::int32_t errorNumber = 1;
  std::int32_t folderNumber = 1;
  bool continueFlag = true;
  bool firstEntry = true;
  bool finished = false;

  // The estimate work table of the re-totalling; owned by the pass, open only during it.
  qx::paradox::Table& EstimateWorkTable();

 private:
  // The full mode's steps.
  void SystemTableSteps(const std::filesystem::path& folder);
  void UpdateCustom(const std::filesystem::path& folder);
  void UpdatePrintTemplates(const std::filesystem::path& folder);
  void DropClaimsEstimatorIndex(const std::filesystem::path& folder);
  void AddTemplateGroups(const std::filesystem::path& folder);
  void FixTemplateGroups(const std::filesystem::path& folder);
  void RunCFix(const std::filesystem::path& folder);
  void RemoveBlanks(const std::filesystem::path& folder);
  void ClaimsStep(const std::filesystem::path& folder);
  bool CopyTemplates(const std::filesystem::path& folder, const std::filesystem::path& baseFolder,
                     std::string_view name);
  void FormVersion(const std::filesystem::path& folder);
  void PrepareTableAddRem(const std::filesystem::path& folder, std::string_view tableName);
  bool TotalEdit(qx::paradox::Table& lines);
  bool TotalPost(qx::paradox::Table& lines);
  int OpenDatabaseCount() const;
  void CloseAll();

  UpdateWindow& window_;
  std::function<double()> now_;
  std::unique_ptr<qx::paradox::Table> tableAddRem_, table1_, table2_, estimates_;
  std::unique_ptr<qx::paradox::Query> query1_;
  qx::paradox::Table* stepTable_ = nullptr;  // the table a step opened for itself
};

}  // namespace qx::db
