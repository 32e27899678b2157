/*
 * Turns report pages into text that can be compared. One path renders the pages to a temporary
 * PDF, runs a converter through CommandOutput and cuts the output into one string per page. The
 * other groups text runs by height into lines of run texts, which LineWith searches for a run
 * equal to the whole text.
 */
#include "qx/reports/testing/pagetext.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "qx/report/query.h"
#include "qx/report/render_pdf.h"
#include "qx/test/support.h"

namespace qx::reports::testing {

std::string CommandOutput(const std::string& command) {
  std::string out;
  FILE* p = ::popen(command.c_str(), "r");
  // A pipe that can't be opened gives the same empty string as a command that prints nothing.
  if (!p) return out;
  char buf[4096];
  std::size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
  ::pclose(p);
  return out;
}

std::vector<std::string> PdfPageTexts(const qx::report::PageList& pages) {
  qx::test::TempDir dir;
  const fs::path pdf = dir.path() / "job.pdf";
  qx::report::PdfRenderer renderer;
  renderer.renderToFile(pages, pdf);
  // pdftotext ends every page with a form feed.
  const std::string text = CommandOutput("pdftotext -layout '" + pdf.string() + "' -");
  std::vector<std::string> out;
  std::string::size_type start = 0, ff;
  while ((ff = text.find('\f', start)) != std::string::npos) {
    out.push_back(text.substr(start, ff - start));
    // Only text closed by a form feed becomes a page: "a\fb\f" gives two pages, and empty output
    // gives none.
    start = ff + 1;
  }
  return out;
}

std::vector<std::vector<std::string>> PageLines(const qx::report::PageList& pages, std::size_t page) {
  auto runs = qx::report::textRuns(pages, page);
  std::stable_sort(runs.begin(), runs.end(), [](const auto& a, const auto& b) {
    if (std::abs(a.y - b.y) > 1e-4) return a.y < b.y;
    return a.x < b.x;
  });
  std::vector<std::vector<std::string>> lines;
  double y = -1;
  for (const auto& r : runs) {
    // y stays at the height of the line's first run, so later runs are compared with that one and
    // not with their neighbour.
    if (lines.empty() || std::abs(r.y - y) > 1e-4) lines.emplace_back(), y = r.y;
    lines.back().push_back(r.text);
  }
  return lines;
}

std::vector<std::string> LineWith(const qx::report::PageList& pages, std::size_t page, const std::string& text) {
  for (auto& line : PageLines(pages, page))
    if (std::find(line.begin(), line.end(), text) != line.end()) return line;
  return {};
}

int CountOf(const std::string& text, const std::string& needle) {
  int n = 0;
  // The search resumes after the whole match, so matches don't overlap: "aa" is counted twice in
  // "aaaa".
  for (auto p = text.find(needle); p != std::string::npos; p = text.find(needle, p + needle.size())) ++n;
  return n;
}

}  // namespace qx::reports::testing
