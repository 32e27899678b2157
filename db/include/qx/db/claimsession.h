#pragma once
// The claim session: what one opened claim gives the code that prints it.  The claim
// run fills it when it opens the claim and empties it when it closes it; it is handed to
// every print form and to the engine functions that read the claim.  Nothing here owns
// the tables or the logo: the claim run does.
#include <functional>
#include <memory>
#include <string>

class QImage;

namespace qx::paradox {
class Table;
}

namespace qx::db {

class ClaimSession {
 public:
  ClaimSession() = default;
  ~ClaimSession() = default;
  ClaimSession(const ClaimSession&) = delete;
  ClaimSession& operator=(const ClaimSession&) = delete;

  // Path of the claim archive; empty at start.
  std::string ArchiveFileName;
  // The data folder (path of alias QXNCLAIMSDB), kept after the claim is opened.
  std::string DataFolderPath;
  // Branding: 1 standard, 3 and 4 carrier brandings; any other value counts as 1.
  int EditionCode = 1;
  // The user whose section of the user settings applies.
  std::string CurrentUserName = "MANAGER";
  int CurrentUserID = 0;

  // "claims.db" at the data-folder root: open, current row in edit with its claim-folder
  // fields pointed at the work folder.
  qx::paradox::Table* ClaimsTable = nullptr;
  // "estimate.db" of the work folder, or null when the claim has none.
  qx::paradox::Table* EstimateTable = nullptr;
  // "repairs.db" and "Value.db" of the work folder, bound but closed.
  qx::paradox::Table* RepairsTable = nullptr;
  qx::paradox::Table* ValueTable = nullptr;
  // The carrier logo with EditionCode 4, or null.
  QImage* LogoBitmap = nullptr;
  // Told when a print job of the claim begins (true) and when it ends (false): the run
  // that opened the claim tells another copy that finds the data folder held whether it
  // is printing.  Empty: nobody listens.
  std::function<void(bool printing)> PrintingChanged;

  // State a higher layer keeps for this claim (the estimate engine's), made by that
  // layer on first use and freed with the session; this layer never looks inside.
  class Part {
   public:
    virtual ~Part() = default;
  };
  std::unique_ptr<Part> EstimatePart;
};

}  // namespace qx::db
