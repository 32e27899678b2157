#pragma once
// The print-form tests' reading of printed pages: the text of recorded pages as a PDF
// reader sees it, line by line.
#include <filesystem>
#include <string>
#include <vector>

#include "qx/report/page.h"

namespace qx::reports::testing {

namespace fs = std::filesystem;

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
