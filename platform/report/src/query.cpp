#include "qx/report/query.h"

#include "qx/base/ctext.h"

namespace qx::report {

const char* opKindName(OpKind kind) {
  static const char* const names[] = {"Text",  "Line",  "Rect",    "Ellipse",  "RoundRect", "Arc",    "Chord",
                                      "Pie",   "Polygon", "Polyline", "FillRect", "Image",   "Picture"};
  const auto i = static_cast<std::size_t>(kind);
  return i < std::size(names) ? names[i] : "?";
}

std::vector<TextRun> textRuns(const PageList& list, std::size_t page) {
  std::vector<TextRun> runs;
  for (const Op& op : list.page(page).ops) {
    if (op.kind != OpKind::Text) continue;
    runs.push_back({op.text, op.x1, op.y1, op.x2, list.fontOf(op), (op.flags & opflag::OpaqueText) != 0});
  }
  return runs;
}

std::optional<TextRun> findText(const PageList& list, std::size_t page, std::string_view text, bool exact) {
  for (TextRun& run : textRuns(list, page))
    if (exact ? run.text == text : run.text.find(text) != std::string::npos) return std::move(run);
  return std::nullopt;
}

std::vector<TextRun> findTexts(const PageList& list, std::size_t page, std::string_view text) {
  std::vector<TextRun> out;
  for (TextRun& run : textRuns(list, page))
    if (run.text.find(text) != std::string::npos) out.push_back(std::move(run));
  return out;
}

std::string pageText(const PageList& list, std::size_t page) {
  std::string out;
  for (const TextRun& run : textRuns(list, page)) {
    if (!out.empty()) out.push_back('\n');
    out += run.text;
  }
  return out;
}

std::vector<const Op*> opsOfKind(const Page& page, OpKind kind) {
  std::vector<const Op*> out;
  for (const Op& op : page.ops)
    if (op.kind == kind) out.push_back(&op);
  return out;
}

std::size_t countOps(const Page& page, OpKind kind) { return opsOfKind(page, kind).size(); }

std::string describe(const PageList& list, const Op& op) {
  using qx::base::FixedDecimal;
  std::string out = std::string(opKindName(op.kind)) + " " + FixedDecimal(op.x1, 3) + " " + FixedDecimal(op.y1, 3) + " " +
                    FixedDecimal(op.x2, 3) + " " + FixedDecimal(op.y2, 3);
  if (op.kind == OpKind::Text && op.font < list.fonts().size()) {
    const Font& f = list.fonts()[op.font];
    out += " " + f.name + " " + qx::base::GeneralDecimal(f.size, 6) + (f.bold ? " B" : "") + (f.italic ? " I" : "") +
           (f.underline ? " U" : "");
    out += " \"" + op.text + "\"";
  }
  if (!op.points.empty()) out += " points=" + std::to_string(op.points.size());
  return out;
}

std::string dumpPage(const PageList& list, std::size_t page) {
  std::string out;
  for (const Op& op : list.page(page).ops) out += describe(list, op) + "\n";
  return out;
}

}  // namespace qx::report
