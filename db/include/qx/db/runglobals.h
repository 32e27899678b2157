#pragma once
// The run globals: one instance each for the whole run.  The program entry fills them
// when it opens the claim and clears them when it closes it; the print forms and the
// engine only read them.
#include <string>

class QImage;

namespace qx::paradox {
class Table;
}

namespace qx::db {

// Path of the claim archive; empty at start.
inline std::string ArchiveFileName;
// The data folder (path of alias QXNCLAIMSDB), kept after the claim is opened.
inline std::string DataFolderPath;
// Branding: 1 standard, 3 and 4 carrier brandings; any other value counts as 1.
inline int EditionCode = 1;
inline std::string CurrentUserName = "MANAGER";
inline int CurrentUserID = 0;

// "claims.db" at the data-folder root: open, current row in edit with its claim-folder
// fields pointed at the work folder.  Not owned here.
inline qx::paradox::Table* ClaimsTable = nullptr;
// "estimate.db" of the work folder, or null when the claim has none.
inline qx::paradox::Table* EstimateTable = nullptr;
// "repairs.db" and "Value.db" of the work folder, bound but closed.
inline qx::paradox::Table* RepairsTable = nullptr;
inline qx::paradox::Table* ValueTable = nullptr;
// The carrier logo with EditionCode 4, or null.
inline QImage* LogoBitmap = nullptr;

}  // namespace qx::db
