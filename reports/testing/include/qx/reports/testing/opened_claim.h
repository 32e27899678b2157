#pragma once
// The print-form tests' claim: a claim session over a claim archive unpacked into a
// data folder's work folder as the program opens it (without the program entry), and
// the text of recorded pages as a PDF reader sees it.
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "qx/report/page.h"

namespace qx::db {
class ClaimSession;
}

namespace qx::reports::testing {

namespace fs = std::filesystem;

// A claim opened over a data folder as the program opens it: the archive unpacked into
// the work folder "claim.qxe/claim.qxn", the Update pass in printer mode, the claim's
// claims table copied to the data-folder root, and a session with the claims row in
// edit (pointed at the work folder), the estimate, repairs and value tables and the
// price-database registry.  Closing cancels the row, frees the tables and empties the
// work folder.
class OpenedClaim {
 public:
  OpenedClaim(const fs::path& dataFolder, const fs::path& archive);
  ~OpenedClaim();
  OpenedClaim(const OpenedClaim&) = delete;
  OpenedClaim& operator=(const OpenedClaim&) = delete;

  qx::db::ClaimSession& session() { return *session_; }
  const fs::path& workFolder() const { return work_; }

 private:
  struct Owned;
  fs::path work_;
  std::unique_ptr<qx::db::ClaimSession> session_;
  std::unique_ptr<Owned> owned_;
};

// What a shell command writes on standard output (empty when it cannot be started).
std::string CommandOutput(const std::string& command);

// Each page's text as "pdftotext -layout" reads it from the pages rendered to PDF.
std::vector<std::string> PdfPageTexts(const qx::report::PageList& pages);

// The text runs of a recorded page grouped into lines (same baseline), top to bottom,
// each line's texts left to right.  Empty cells print no text and so do not appear.
std::vector<std::vector<std::string>> PageLines(const qx::report::PageList& pages, std::size_t page);
// The line holding a run equal to text; empty when there is none.
std::vector<std::string> LineWith(const qx::report::PageList& pages, std::size_t page, const std::string& text);

// Count of non-overlapping occurrences of needle in text.
int CountOf(const std::string& text, const std::string& needle);

}  // namespace qx::reports::testing
