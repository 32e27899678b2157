#pragma once
// Helpers shared by the rich-text tests: walking every paragraph and picture.
#include <functional>
#include <vector>

#include "qx/richtext/model.h"

namespace qx::richtext::testing {

inline void forEachParagraph(const Text& t, const std::function<void(const Paragraph&)>& f) {
  for (const Block& b : t.blocks) {
    if (auto* p = std::get_if<Paragraph>(&b)) {
      f(*p);
      continue;
    }
    for (const TableRow& r : std::get<Table>(b).rows)
      for (const TableCell& c : r.cells)
        for (const Paragraph& p : c.paragraphs) f(p);
  }
}

inline std::vector<Picture> pictures(const Document& d) {
  std::vector<Picture> out;
  for (const Text* t : {&d.body, &d.header, &d.footer, &d.firstHeader, &d.firstFooter, &d.leftHeader, &d.leftFooter})
    forEachParagraph(*t, [&](const Paragraph& p) {
      for (const Inline& i : p.content)
        if (auto* pic = std::get_if<Picture>(&i)) out.push_back(*pic);
    });
  return out;
}

inline std::vector<Field> fields(const Text& t) {
  std::vector<Field> out;
  forEachParagraph(t, [&](const Paragraph& p) {
    for (const Inline& i : p.content)
      if (auto* f = std::get_if<Field>(&i)) out.push_back(*f);
  });
  return out;
}

inline std::vector<Paragraph> paragraphs(const Text& t) {
  std::vector<Paragraph> out;
  forEachParagraph(t, [&](const Paragraph& p) { out.push_back(p); });
  return out;
}

inline std::vector<Run> runs(const Text& t) {
  std::vector<Run> out;
  forEachParagraph(t, [&](const Paragraph& p) {
    for (const Inline& i : p.content)
      if (auto* r = std::get_if<Run>(&i)) out.push_back(*r);
  });
  return out;
}

}  // namespace qx::richtext::testing
