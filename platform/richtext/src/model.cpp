#include "qx/richtext/model.h"

namespace qx::richtext {
namespace {

void appendRuns(std::string& out, const std::vector<Run>& runs) {
  for (const Run& r : runs)
    if (!(r.format.styles & Hidden)) out += r.text;
}

}  // namespace

// Written out, as a defaulted comparison through the paragraphs that hold notes would
// be instantiated within itself.
bool Footnote::operator==(const Footnote& other) const {
  return endnote == other.endnote && paragraphs == other.paragraphs;
}

std::string resultText(const Field& field) {
  std::string out;
  appendRuns(out, field.result);
  return out;
}

std::string plainText(const Paragraph& paragraph) {
  std::string out;
  for (const Inline& i : paragraph.content) {
    if (auto* r = std::get_if<Run>(&i)) {
      if (!(r->format.styles & Hidden)) out += r->text;
    } else if (auto* f = std::get_if<Field>(&i)) {
      appendRuns(out, f->result);
    }
  }
  return out;
}

std::string plainText(const Text& text) {
  std::string out;
  for (const Block& b : text.blocks) {
    if (auto* p = std::get_if<Paragraph>(&b)) {
      out += plainText(*p);
      out += '\n';
      continue;
    }
    for (const TableRow& row : std::get<Table>(b).rows)
      for (const TableCell& cell : row.cells) {
        for (size_t i = 0; i < cell.paragraphs.size(); ++i) {
          if (i) out += '\n';
          out += plainText(cell.paragraphs[i]);
        }
        out += '\n';
      }
  }
  return out;
}

const Text& headerOf(const Document& d, int page) {
  if (d.titlePage && page == 1) return d.firstHeader;
  if (d.facingPages && page % 2 == 0) return d.leftHeader;
  return d.header;
}

const Text& footerOf(const Document& d, int page) {
  if (d.titlePage && page == 1) return d.firstFooter;
  if (d.facingPages && page % 2 == 0) return d.leftFooter;
  return d.footer;
}

}  // namespace qx::richtext
