#pragma once
// Questions about recorded pages, for the tests of every print form: the recorder is
// their test double, so they assert texts, positions and shapes through these.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "qx/report/page.h"

namespace qx::report {

struct TextRun {
  std::string text;
  double x = 0;      // baseline start
  double y = 0;      // baseline
  double width = 0;
  Font font;
  bool opaque = false;
};

// Text runs of a page in drawing order.
std::vector<TextRun> textRuns(const PageList& list, std::size_t page);
// The first run whose text equals `text`, or the first containing it when exact is false.
std::optional<TextRun> findText(const PageList& list, std::size_t page, std::string_view text, bool exact = true);
// Every run that contains the text.
std::vector<TextRun> findTexts(const PageList& list, std::size_t page, std::string_view text);
// The texts of a page joined by newlines, in drawing order.
std::string pageText(const PageList& list, std::size_t page);
// Operations of one kind on a page.
std::vector<const Op*> opsOfKind(const Page& page, OpKind kind);
// The pointers would outlive a page replayed for the call: hold the page first.
std::vector<const Op*> opsOfKind(const Page&& page, OpKind kind) = delete;
std::size_t countOps(const Page& page, OpKind kind);
// One line per operation, for failure messages: "Text 1.000 2.000 w0.500 Arial 10 B \"abc\"".
std::string describe(const PageList& list, const Op& op);
std::string dumpPage(const PageList& list, std::size_t page);
const char* opKindName(OpKind kind);

}  // namespace qx::report
