#pragma once
// Opening one claim archive for printing and closing it again: the settings file
// beside the program, the data-folder alias and network folder, the work folder
// "claim.qxe\claim.qxn" filled from the archive, the Update pass, the claim session and
// the enclosure outline.  Everything here is free of widgets: the program's main window,
// the print tool and the print-form tests all open claims through it.
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

#include "qx/claimrun/outline.h"
#include "qx/db/claimsession.h"

namespace qx::db {
class UpdateWindow;
}

namespace qx::claimrun {

// "QXRCMD.ini": section "BDEAlias", key "QXNCLAIMSDB" (the data folder) and key
// "BRENMOOR" (carrier branding).
struct PrinterSettings {
  std::string dataFolder;
  bool carrierBranding = false;
};
inline constexpr std::string_view kPrinterIniName = "QXRCMD.ini";
// The file beside the work folder (in "claim.qxe") whose lock one run holds for its whole life.
inline constexpr std::string_view kRunLockName = "QXRCMD.lck";

// Who holds a data folder's run lock, as the holder wrote it into the lock file: a copy
// that finds the folder held names the holder to its user.
struct RunLockHolder {
  std::string account, machine;
  long process = 0;
  bool printing = false;  // a print job runs (else the claim is only open)
};
// The holder's record in the data folder's lock file, when it holds one (a copy of
// another build writes none); the record is read whether or not the lock is held.
std::optional<RunLockHolder> ReadRunLockHolder(const std::filesystem::path& dataFolder);

// Reads the settings; a missing or unreadable file gives an empty folder and no branding.
PrinterSettings ReadPrinterSettings(const std::filesystem::path& iniPath);
// "QXRCMD.ini" beside the executable.
std::filesystem::path DefaultPrinterIniPath();

// A claim that cannot be opened; the text is the one message the user sees.
class ClaimOpenError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// The steps an opening runs on the work folder that other modules provide.
struct ClaimOpenSteps {
  // The Update pass in printer mode; its result is not examined.
  std::function<void(const std::filesystem::path& workFolder)> updatePass;
  // The estimate-chain repair, run before the estimate table opens.
  std::function<void(const std::filesystem::path& workFolder)> checkEstimateChain;
};
// Makes the Update pass's window for one pass.
using UpdateWindowMaker = std::function<std::unique_ptr<qx::db::UpdateWindow>()>;
// The steps of this build.  The Update pass shows the window updateWindow makes (the
// program's progress window); without one it runs without a window.
ClaimOpenSteps DefaultClaimOpenSteps(UpdateWindowMaker updateWindow = {});

// The work folder under a data folder; PathError or ClaimOpenError when it cannot be
// one (a link, or a path leaving the data folder).
std::filesystem::path WorkFolderOf(const std::filesystem::path& dataFolder);
// ClaimOpenError naming the folder when the run could not write the data folder, its
// claim.qxe folder or the work folder (iniPath: where the user sets another one).
void CheckDataFolderWritable(const std::filesystem::path& dataFolder, const std::filesystem::path& iniPath);
// Where the data folder's own claims table waits while a claim is open.
std::filesystem::path RegisterAsideFolder(const std::filesystem::path& dataFolder);

// Moves the data folder's "claims.*" files aside (into RegisterAsideFolder).  A register
// left aside by a run that ended abnormally is put back first.
void MoveClaimsRegisterAside(const std::filesystem::path& dataFolder);
// Puts a register that was moved aside back in place, replacing the claim's copy of the
// claims table at the data-folder root.  Nothing happens when none was moved aside.  A
// crash at any point leaves a state this routine completes on the next call.
void RestoreClaimsRegister(const std::filesystem::path& dataFolder);

// Deletes everything inside folder (files and sub-folders; links themselves, never
// their targets).  Errors are ignored.
void EmptyFolder(const std::filesystem::path& folder);

// Test hook: called with the name of each step of a claim opening that writes the data
// folder as the opening reaches it ("register aside" before each file moved aside, then
// "aside marker", "work folder", "unpack", "templates", "update", "claims copy",
// "claim tables", "outline"); what it throws fails that step as a full disk would.
// Empty: none.
using OpenStepHook = std::function<void(std::string_view step)>;
void SetOpenStepHook(OpenStepHook hook);

class ClaimRun {
 public:
  explicit ClaimRun(std::filesystem::path iniPath = DefaultPrinterIniPath(),
                    ClaimOpenSteps steps = DefaultClaimOpenSteps());
  // Closes a claim still open.
  ~ClaimRun();
  ClaimRun(const ClaimRun&) = delete;
  ClaimRun& operator=(const ClaimRun&) = delete;

  // Settings, alias, network folder, register aside, work folder emptied (created when
  // missing), archive unpacked, templates, Update pass, "Claims.*" to the data-folder
  // root.  An unset or missing data folder raises ClaimOpenError before anything is
  // deleted or written; so does an archive that is not a claim.
  void OpenClaimArchive(const std::filesystem::path& archive);
  // Into the session: registry, ClaimsTable (row in edit, pointed at the work folder,
  // never posted), EstimateTable, RepairsTable, ValueTable and the logo.
  void OpenClaimTables();
  void BuildOutline();
  // Frees the outline and empties the session's tables, puts the claims register back
  // and empties the work folder.  Safe to call at any point, also twice.
  void CloseClaim();

  // A run that opens its claim only to print it (the print tool) holds the data folder
  // as printing from the start; any other is printing only while a print job of the
  // claim runs (the session's PrintingChanged).
  void SetPrintingRun(bool printing);

  // The whole run: open, outline, help file, user, printScreen (the Global Print
  // Screen's place), close.  A failure shows one message (none after a guarded
  // operation's own box), closes the claim and returns false.
  bool Run(const std::filesystem::path& archive, const std::function<void(ClaimOutlineTree&)>& printScreen);

  const std::filesystem::path& dataFolder() const { return dataFolder_; }
  const std::filesystem::path& workFolder() const { return workFolder_; }
  ClaimOutlineTree& outline() { return outline_; }
  // The open claim as the print forms and the engine read it; it lives as long as the
  // run, its tables only while the claim is open.
  qx::db::ClaimSession& session() { return session_; }
  bool claimOpen() const { return opened_; }

 private:
  struct Owned;
  std::filesystem::path iniPath_;
  ClaimOpenSteps steps_;
  std::filesystem::path dataFolder_, workFolder_;
  bool registerAside_ = false;
  bool opened_ = false;
  bool printingRun_ = false;
  qx::db::ClaimSession session_;
  ClaimOutlineTree outline_;
  std::unique_ptr<Owned> owned_;
};

}  // namespace qx::claimrun
