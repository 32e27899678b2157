// RTF writer: the model written so that the reader gives it back unchanged. Every run
// is a group of its own that states its whole format, so nothing leaks between runs.
#include <algorithm>
#include <cstdio>
#include <map>
#include <string>
#include <utility>

#include "qx/richtext/rtf.h"

namespace qx::richtext {
namespace {

// Decodes one UTF-8 character at i; invalid bytes give U+FFFD.
char32_t nextChar(const std::string& s, size_t& i) {
  unsigned char c = static_cast<unsigned char>(s[i++]);
  if (c < 0x80) return c;
  int extra = c >= 0xF0 ? 3 : c >= 0xE0 ? 2 : c >= 0xC0 ? 1 : -1;
  if (extra < 0 || i + static_cast<size_t>(extra) > s.size()) return 0xFFFD;
  char32_t cp = c & (0x3F >> extra);
  for (int k = 0; k < extra; ++k) {
    unsigned char d = static_cast<unsigned char>(s[i]);
    if ((d & 0xC0) != 0x80) return 0xFFFD;
    cp = (cp << 6) | (d & 0x3F);
    ++i;
  }
  return cp;
}

// The code page 1252 byte of a character, or 0 when it has none.
unsigned char cp1252Byte(char32_t cp) {
  if (cp >= 0xA0 && cp <= 0xFF) return static_cast<unsigned char>(cp);
  static const std::map<char32_t, unsigned char> high = {
      {0x20AC, 0x80}, {0x201A, 0x82}, {0x0192, 0x83}, {0x201E, 0x84}, {0x2026, 0x85}, {0x2020, 0x86},
      {0x2021, 0x87}, {0x02C6, 0x88}, {0x2030, 0x89}, {0x0160, 0x8A}, {0x2039, 0x8B}, {0x0152, 0x8C},
      {0x017D, 0x8E}, {0x2018, 0x91}, {0x2019, 0x92}, {0x201C, 0x93}, {0x201D, 0x94}, {0x2022, 0x95},
      {0x2013, 0x96}, {0x2014, 0x97}, {0x02DC, 0x98}, {0x2122, 0x99}, {0x0161, 0x9A}, {0x203A, 0x9B},
      {0x0153, 0x9C}, {0x017E, 0x9E}, {0x0178, 0x9F}};
  auto it = high.find(cp);
  return it == high.end() ? 0 : it->second;
}

}  // namespace

std::string escapeRtfText(std::string_view utf8, bool running) {
  const std::string s(utf8);
  std::string out;
  out.reserve(s.size());
  size_t i = 0;
  while (i < s.size()) {
    char32_t cp = nextChar(s, i);
    if (cp == '\\' || cp == '{' || cp == '}') {
      out += '\\';
      out += static_cast<char>(cp);
    } else if (cp == '\t') {
      out += running ? "\\tab " : "\t";
    } else if (cp == '\n') {
      out += "\\line ";
    } else if (cp < 0x20) {
      // control characters have no place in the text
    } else if (cp < 0x80) {
      out += static_cast<char>(cp);
    } else if (unsigned char b = cp1252Byte(cp)) {
      char hex[8];
      std::snprintf(hex, sizeof hex, "\\'%02x", b);
      out += hex;
    } else {
      auto unit = [&](unsigned u) {
        out += "\\u" + std::to_string(u > 32767 ? static_cast<long>(u) - 65536 : static_cast<long>(u)) + "?";
      };
      if (cp >= 0x10000) {
        unsigned v = static_cast<unsigned>(cp - 0x10000);
        unit(0xD800 + (v >> 10));
        unit(0xDC00 + (v & 0x3FF));
      } else {
        unit(static_cast<unsigned>(cp));
      }
    }
  }
  return out;
}

namespace {

class Writer {
 public:
  std::string run(const Document& doc) {
    const std::pair<const char*, const Text*> stories[] = {
        {"header", &doc.header},       {"footer", &doc.footer},       {"headerl", &doc.leftHeader},
        {"footerl", &doc.leftFooter},  {"headerf", &doc.firstHeader}, {"footerf", &doc.firstFooter}};
    collect(doc.body);
    for (const auto& [word, text] : stories) collect(*text);
    std::string body;
    std::swap(out_, body);
    out_ = "{\\rtf1\\ansi\\ansicpg1252\\deff0\\uc1\n{\\fonttbl";
    static const char* families[] = {"\\fnil", "\\froman", "\\fswiss", "\\fmodern", "\\fscript", "\\fdecor", "\\ftech"};
    for (size_t i = 0; i < fonts_.size(); ++i) {
      out_ += "{\\f" + std::to_string(i) + families[static_cast<int>(fonts_[i].family)];
      if (fonts_[i].pitch != FontPitch::Default) word("fprq", static_cast<int>(fonts_[i].pitch));
      out_ += "\\fcharset0 ";
      text(fonts_[i].name, false);
      out_ += ";}";
    }
    out_ += "}\n{\\colortbl;";
    for (const Rgb& c : colors_)
      out_ += "\\red" + std::to_string(c.r) + "\\green" + std::to_string(c.g) + "\\blue" + std::to_string(c.b) + ";";
    out_ += "}\n";
    const PageSetup& p = doc.page;
    out_ += "\\paperw" + std::to_string(p.width) + "\\paperh" + std::to_string(p.height) + "\\margl" +
            std::to_string(p.marginLeft) + "\\margr" + std::to_string(p.marginRight) + "\\margt" +
            std::to_string(p.marginTop) + "\\margb" + std::to_string(p.marginBottom) + "\\headery" +
            std::to_string(p.headerDistance) + "\\footery" + std::to_string(p.footerDistance) + "\n";
    if (doc.facingPages) out_ += "\\facingp";
    if (doc.titlePage) out_ += "\\titlepg";
    if (doc.facingPages || doc.titlePage) out_ += "\n";
    for (const auto& [word, text] : stories) {
      if (text->empty()) continue;
      out_ += std::string("{\\") + word;
      flow(*text);
      out_ += "}\n";
    }
    flow(doc.body);
    out_ += "}\n";
    return out_;
  }

 private:
  // ---- tables of fonts and colours ----

  // A font table entry: a name with the family and pitch the runs give it.
  struct FontEntry {
    std::string name;
    FontFamily family = FontFamily::Unknown;
    FontPitch pitch = FontPitch::Default;
    bool operator==(const FontEntry&) const = default;
  };
  static FontEntry entryOf(const CharFormat& f) { return {f.font, f.fontFamily, f.fontPitch}; }
  void font(const CharFormat& f) {
    if (std::find(fonts_.begin(), fonts_.end(), entryOf(f)) == fonts_.end()) fonts_.push_back(entryOf(f));
  }
  void color(const std::optional<Rgb>& c) {
    if (c && std::find(colors_.begin(), colors_.end(), *c) == colors_.end()) colors_.push_back(*c);
  }
  void collect(const Borders& b) {
    for (const Border& x : b) color(x.color);
  }
  void collect(const std::vector<Run>& runs) {
    for (const Run& r : runs) {
      font(r.format);
      color(r.format.color);
    }
  }
  void collect(const Paragraph& p) {
    collect(p.format.borders);
    for (const Inline& i : p.content) {
      if (auto* r = std::get_if<Run>(&i)) collect(std::vector<Run>{*r});
      else if (auto* f = std::get_if<Field>(&i)) collect(f->result);
      else if (auto* n = std::get_if<Footnote>(&i))
        for (const Paragraph& q : n->paragraphs) collect(q);
    }
  }
  void collect(const Text& t) {
    for (const Block& b : t.blocks) {
      if (auto* p = std::get_if<Paragraph>(&b)) {
        collect(*p);
      } else {
        for (const TableRow& r : std::get<Table>(b).rows)
          for (const TableCell& c : r.cells) {
            collect(c.borders);
            color(c.background);
            for (const Paragraph& p : c.paragraphs) collect(p);
          }
      }
    }
  }
  int fontIndex(const CharFormat& f) const {
    return static_cast<int>(std::find(fonts_.begin(), fonts_.end(), entryOf(f)) - fonts_.begin());
  }
  int colorIndex(const Rgb& c) const {
    return 1 + static_cast<int>(std::find(colors_.begin(), colors_.end(), c) - colors_.begin());
  }

  // ---- output ----

  void word(const char* w, long v) { out_ += "\\" + std::string(w) + std::to_string(v); }

  // Writes UTF-8 text escaped; in running text tabs and line breaks become words.
  void text(const std::string& s, bool running) { out_ += escapeRtfText(s, running); }

  void border(const Border& b) {
    static const char* styles[] = {"\\brdrnone", "\\brdrs", "\\brdrth", "\\brdrdb", "\\brdrdot", "\\brdrdash", "\\brdrhair"};
    out_ += styles[static_cast<int>(b.style)];
    word("brdrw", b.width);
    word("brsp", b.space);
    if (b.color) word("brdrcf", colorIndex(*b.color));
  }

  void paragraphFormat(const ParagraphFormat& f, bool inTable) {
    out_ += "\\pard\\plain";
    if (inTable) out_ += "\\intbl";
    static const char* align[] = {"\\ql", "\\qc", "\\qr", "\\qj"};
    out_ += align[static_cast<int>(f.alignment)];
    word("li", f.leftIndent);
    word("ri", f.rightIndent);
    word("fi", f.firstIndent);
    word("sb", f.spaceBefore);
    word("sa", f.spaceAfter);
    word("sl", f.lineSpacing);
    word("slmult", f.lineMultiple ? 1 : 0);
    if (f.pageBreakBefore) out_ += "\\pagebb";
    static const char* sides[] = {"\\brdrt", "\\brdrl", "\\brdrb", "\\brdrr"};
    for (int s = 0; s < 4; ++s) {
      if (f.borders[s] == Border{}) continue;
      out_ += sides[s];
      border(f.borders[s]);
    }
    static const char* tabAlign[] = {"", "\\tqc", "\\tqr", "\\tqdec"};
    static const char* leader[] = {"", "\\tldot", "\\tlhyph", "\\tlul", "\\tlth", "\\tleq"};
    for (const TabStop& t : f.tabs) {
      out_ += tabAlign[static_cast<int>(t.alignment)];
      out_ += leader[static_cast<int>(t.leader)];
      word("tx", t.position);
    }
    out_ += ' ';
  }

  void run(const Run& r) {
    const CharFormat& f = r.format;
    out_ += "{\\plain";
    word("f", fontIndex(f));
    word("fs", f.halfPoints);
    if (f.color) word("cf", colorIndex(*f.color));
    if (f.styles & Bold) out_ += "\\b";
    if (f.styles & Italic) out_ += "\\i";
    if (f.styles & Underline) out_ += "\\ul";
    if (f.styles & StrikeOut) out_ += "\\strike";
    if (f.styles & Superscript) out_ += "\\super";
    if (f.styles & Subscript) out_ += "\\sub";
    if (f.styles & Hidden) out_ += "\\v";
    out_ += ' ';
    text(r.text, true);
    out_ += '}';
  }

  void picture(const Picture& p) {
    out_ += "{\\pict";
    switch (p.format) {
      case PictureFormat::Jpeg: out_ += "\\jpegblip"; break;
      case PictureFormat::Png: out_ += "\\pngblip"; break;
      case PictureFormat::Bitmap: out_ += "\\dibitmap0"; break;
      case PictureFormat::Wmf: word("wmetafile", p.metafileMapMode); break;
      case PictureFormat::Emf: out_ += "\\emfblip"; break;
    }
    word("picw", p.widthPx);
    word("pich", p.heightPx);
    word("picwgoal", p.goalWidth);
    word("pichgoal", p.goalHeight);
    word("picscalex", p.scaleX);
    word("picscaley", p.scaleY);
    static const char digits[] = "0123456789abcdef";
    for (size_t i = 0; i < p.data.size(); ++i) {
      if (i % 64 == 0) out_ += '\n';
      out_ += digits[p.data[i] >> 4];
      out_ += digits[p.data[i] & 15];
    }
    out_ += "}";
  }

  void field(const Field& f) {
    std::string instr = f.instruction;
    if (instr.empty() && f.isMerge()) {
      bool quote = f.mergeName.find(' ') != std::string::npos;
      instr = " MERGEFIELD " + (quote ? "\"" + f.mergeName + "\"" : f.mergeName) + " ";
    }
    out_ += "{\\field{\\*\\fldinst{";
    text(instr, false);
    out_ += "}}{\\fldrslt";
    for (const Run& r : f.result) {
      Run plain = r;
      plain.format.styles &= ~static_cast<unsigned>(MergeText);
      run(plain);
    }
    out_ += "}}";
  }

  void paragraph(const Paragraph& p, bool inTable, const char* end) {
    paragraphFormat(p.format, inTable);
    for (const Inline& i : p.content) {
      if (auto* r = std::get_if<Run>(&i)) run(*r);
      else if (auto* pic = std::get_if<Picture>(&i)) picture(*pic);
      else if (auto* f = std::get_if<Field>(&i)) field(*f);
      else footnote(std::get<Footnote>(i));
    }
    out_ += end;
    out_ += '\n';
  }

  void footnote(const Footnote& n) {
    out_ += n.endnote ? "{\\footnote\\ftnalt\n" : "{\\footnote\n";
    for (const Paragraph& q : n.paragraphs) paragraph(q, false, "\\par");
    out_ += "}";
  }

  void row(const TableRow& r) {
    out_ += "\\trowd";
    word("trgaph", r.gap);
    word("trleft", r.left);
    word("trrh", r.height);
    static const char* align[] = {"\\trql", "\\trqc", "\\trqr", "\\trql"};
    out_ += align[static_cast<int>(r.alignment)];
    static const char* sides[] = {"\\clbrdrt", "\\clbrdrl", "\\clbrdrb", "\\clbrdrr"};
    static const char* merge[] = {"", "mgf", "mrg"};
    static const char* valign[] = {"\\clvertalt", "\\clvertalc", "\\clvertalb"};
    for (const TableCell& c : r.cells) {
      if (c.verticalMerge != CellMerge::None) out_ += std::string("\\clv") + merge[static_cast<int>(c.verticalMerge)];
      if (c.horizontalMerge != CellMerge::None) out_ += std::string("\\cl") + merge[static_cast<int>(c.horizontalMerge)];
      out_ += valign[static_cast<int>(c.verticalAlign)];
      for (int s = 0; s < 4; ++s) {
        if (c.borders[s] == Border{}) continue;
        out_ += sides[s];
        border(c.borders[s]);
      }
      if (c.background) word("clcbpat", colorIndex(*c.background));
      word("cellx", c.rightEdge);
    }
    out_ += '\n';
    for (const TableCell& c : r.cells) {
      if (c.paragraphs.empty()) {
        paragraph(Paragraph{}, true, "\\cell");
        continue;
      }
      for (size_t i = 0; i < c.paragraphs.size(); ++i)
        paragraph(c.paragraphs[i], true, i + 1 == c.paragraphs.size() ? "\\cell" : "\\par");
    }
    out_ += "\\row\n";
  }

  void flow(const Text& t) {
    for (const Block& b : t.blocks) {
      if (auto* p = std::get_if<Paragraph>(&b)) paragraph(*p, false, "\\par");
      else
        for (const TableRow& r : std::get<Table>(b).rows) row(r);
    }
    out_ += "\\pard\\plain ";
  }

  std::string out_;
  std::vector<FontEntry> fonts_;
  std::vector<Rgb> colors_;
};

}  // namespace

std::string writeRtf(const Document& document) { return Writer().run(document); }

}  // namespace qx::richtext
