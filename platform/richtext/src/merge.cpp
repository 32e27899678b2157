#include "qx/richtext/merge.h"

namespace qx::richtext {
namespace {

std::string lineBreaksOf(std::string_view s) {
  std::string out;
  out.reserve(s.size());
  for (size_t i = 0; i < s.size(); ++i) {
    if (s[i] == '\r') {
      out += '\n';
      if (i + 1 < s.size() && s[i + 1] == '\n') ++i;
    } else {
      out += s[i];
    }
  }
  return out;
}

int mergeParagraph(Paragraph& p, const MergeCallback& callback) {
  int count = 0;
  const CharFormat* before = nullptr;
  for (Inline& i : p.content) {
    if (auto* r = std::get_if<Run>(&i)) {
      before = &r->format;
      continue;
    }
    if (auto* n = std::get_if<Footnote>(&i)) {
      for (Paragraph& q : n->paragraphs) count += mergeParagraph(q, callback);
      continue;
    }
    auto* f = std::get_if<Field>(&i);
    if (!f || !f->isMerge()) continue;
    CharFormat format = !f->result.empty() ? f->result.front().format : before ? *before : CharFormat{};
    format.styles |= MergeText;
    std::string text = lineBreaksOf(callback(f->mergeName, resultText(*f)));
    f->result.clear();
    if (!text.empty()) f->result.push_back(Run{format, std::move(text)});
    ++count;
  }
  return count;
}

}  // namespace

int mergeFields(Text& text, const MergeCallback& callback) {
  int count = 0;
  for (Block& b : text.blocks) {
    if (auto* p = std::get_if<Paragraph>(&b)) {
      count += mergeParagraph(*p, callback);
      continue;
    }
    for (TableRow& row : std::get<Table>(b).rows)
      for (TableCell& cell : row.cells)
        for (Paragraph& p : cell.paragraphs) count += mergeParagraph(p, callback);
  }
  return count;
}

}  // namespace qx::richtext
