// RTF reader: one pass over the text with a stack of group states; text flows into a
// builder per story (body, header, footer) that assembles paragraphs, table rows and
// fields, and a builder per footnote, whose text joins the paragraph that refers to it.
// Everything it does not show (style sheets, document info, object data, shape
// instructions) is skipped as a whole group.
#include <algorithm>
#include <climits>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <unordered_set>

#include "codepages.h"
#include "qx/base/codepage.h"
#include "qx/base/ctext.h"
#include "qx/base/format.h"
#include "qx/base/symbolset.h"
#include "qx/richtext/rtf.h"

namespace qx::richtext {
namespace {

using qx::base::appendUtf8;

enum class Dest { Content, FontTable, ColorTable, FieldInst, Picture };
enum class OnClose { None, Field, Picture, Story, Note, FontEntry };

// Which borders the border words that follow describe.
enum class BorderTarget { None, Para, Cell };

struct State {
  Dest dest = Dest::Content;
  OnClose onClose = OnClose::None;
  int builder = 0;
  int fontNum = -1;   // -1: the default font
  int halfPoints = 24;
  int colorIndex = 0;
  unsigned styles = 0;
  ParagraphFormat pf;
  bool intbl = false;
  int uc = 1;
  BorderTarget borderTarget = BorderTarget::None;
  unsigned borderSides = 0;   // bit per BorderSide
  TabAlignment tabAlign = TabAlignment::Left;
  TabLeader tabLeader = TabLeader::None;
  int storyKind = 0;          // on story groups: 1 header, 2 footer
  int storyPages = 0;         // 0 all (or right) pages, 1 left pages, 2 the first page
};

struct FieldCtx {
  enum class Phase { None, Instruction, Result };
  Field field;
  Phase phase = Phase::None;
  bool dissolved = false;
  bool instructionCut = false;  // the instruction reached its limit; the rest is dropped

  // Keeps an instruction to its first kMaxInstruction bytes, cut before a character that
  // does not fit whole: the same text gives the same instruction however it arrives in
  // pieces (escapes, groups), as when the writer's text is read again.  Returns the bytes kept.
  static constexpr size_t kMaxInstruction = 4096;
  size_t addInstruction(const std::string& text) {
    if (instructionCut) return 0;
    std::string& to = field.instruction;
    size_t n = text.size();
    if (to.size() + n > kMaxInstruction) {
      n = kMaxInstruction - to.size();
      while (n > 0 && (static_cast<unsigned char>(text[n]) & 0xC0) == 0x80) --n;
      instructionCut = true;
    }
    to.append(text, 0, n);
    return n;
  }
};

struct Builder {
  Text out;
  Paragraph para;
  TableCell cell;
  std::vector<TableCell> rowCells;
  bool tableOpen = false;
  TableRow rowDef;
  std::vector<TableCell> cellDefs;
  TableCell pendingDef;
  std::vector<FieldCtx> fields;
  bool pageBreakPending = false;
  bool note = false, endnote = false;  // the text of a footnote (or endnote)
};

struct FontEntry {
  std::string name;
  int codePage = 0;
  FontFamily family = FontFamily::Unknown;
  FontPitch pitch = FontPitch::Default;
  // Symbol and Wingdings in the symbol character set: their bytes are signs of their own.
  qx::base::SymbolSet symbols = qx::base::SymbolSet::None;
};

bool sameFormat(const CharFormat& a, const CharFormat& b) { return a == b; }

std::string trim(std::string s) {
  auto notSpace = [](unsigned char c) { return c != ' ' && c != '\t' && c != '\r' && c != '\n'; };
  s.erase(s.begin(), std::find_if(s.begin(), s.end(), notSpace));
  s.erase(std::find_if(s.rbegin(), s.rend(), notSpace).base(), s.end());
  return s;
}

std::string upper(std::string_view s) { return qx::base::UpperCase(s); }

// Splits a field instruction into its words; a quoted word may hold blanks.
std::vector<std::string> instructionWords(const std::string& instr) {
  std::vector<std::string> words;
  size_t i = 0;
  while (i < instr.size()) {
    while (i < instr.size() && (instr[i] == ' ' || instr[i] == '\t' || instr[i] == '\n')) ++i;
    if (i >= instr.size()) break;
    std::string w;
    if (instr[i] == '"') {
      ++i;
      while (i < instr.size() && instr[i] != '"') w += instr[i++];
      if (i < instr.size()) ++i;
    } else {
      while (i < instr.size() && instr[i] != ' ' && instr[i] != '\t' && instr[i] != '\n') w += instr[i++];
    }
    words.push_back(std::move(w));
  }
  return words;
}

const std::unordered_set<std::string>& skippedDestinations() {
  static const std::unordered_set<std::string> s = {
      "stylesheet", "info", "listtable", "listoverridetable", "revtbl", "rsidtbl", "generator",
      "xmlnstbl", "annotation", "atnid", "atnauthor", "atndate", "atnref", "pn", "xe", "tc",
      "tcn", "ftnsep", "ftnsepc", "ftncn", "aftnsep", "aftnsepc", "aftncn", "nonshppict", "template",
      "userprops", "txe", "bkmkstart", "bkmkend", "themedata", "colorschememapping", "datastore",
      "latentstyles", "pgdsctbl", "comment", "private", "objdata", "objclass", "objname", "objalias",
      "objsect", "objtime", "fldtype", "shpinst", "do", "picprop", "blipuid", "pgptbl", "listpicture",
      "protusertbl", "fchars", "lchars", "wgrffmtfilter", "mmathPr", "panose", "falt", "fname",
      "keywords", "subject", "title", "author", "operator", "doccomm", "company", "category", "manager",
      "hlinkbase", "password", "passwordhash", "formfield", "datafield", "nesttableprops",
      "oldparprops", "oldcprops", "oldsprops", "oldtprops", "shptxt", "sn", "sv", "background",
      "factoidname", "xform", "docvar", "mhtmltag", "htmltag", "bkmkcolf", "bkmkcoll", "ebcstart",
      "ebcend", "svb", "atrfstart", "atrfend"};
  return s;
}

class Reader {
 public:
  Reader(std::string_view in, const ReadLimits& limits) : in_(in), limits_(limits) {}

  Document run() {
    if (in_.size() > limits_.maxInputBytes) throw RtfError("the RTF text is too large");
    size_t start = 0;
    while (start < in_.size() && std::strchr(" \t\r\n", in_[start]) && in_[start] != 0) ++start;
    if (in_.substr(start, 5) != "{\\rtf") throw RtfError("not an RTF text (it does not begin with {\\rtf)");
    pos_ = start;
    builders_.push_back(std::make_unique<Builder>());
    bool done = false;
    while (pos_ < in_.size() && !done && !endedBySkip_) {
      char c = in_[pos_];
      switch (c) {
        case '{':
          ++pos_;
          flushText();
          ucSkip_ = 0;
          push();
          break;
        case '}':
          ++pos_;
          flushText();
          ucSkip_ = 0;
          done = pop();
          break;
        case '\\':
          controlWord();
          break;
        case '\r':
        case '\n':
          ++pos_;
          break;
        default:
          ++pos_;
          textByte(static_cast<unsigned char>(c));
          break;
      }
    }
    // Whatever follows the closing brace of the text is not part of it.
    if (!done && !endedBySkip_) throw RtfError("the RTF text is cut off: a group is not closed (unbalanced braces)");

    Document doc;
    doc.page = page_;
    finish(*builders_[0]);
    doc.body = std::move(builders_[0]->out);
    doc.titlePage = titlePage_;
    doc.facingPages = facingPages_;
    Text* stories[2][3] = {{&doc.header, &doc.leftHeader, &doc.firstHeader},
                           {&doc.footer, &doc.leftFooter, &doc.firstFooter}};
    for (int kind = 0; kind < 2; ++kind)
      for (int page = 0; page < 3; ++page)
        if (Builder* b = stories_[kind][page]) *stories[kind][page] = std::move(b->out);
    return doc;
  }

 private:
  // ---- groups ----

  void push() {
    if (static_cast<int>(stack_.size()) >= limits_.maxDepth)
      throw RtfError("the RTF text nests groups too deeply");
    stack_.push_back(st_);
    // A font table entry of its own group ends with it.
    st_.onClose = st_.dest == Dest::FontTable ? OnClose::FontEntry : OnClose::None;
    st_.storyKind = 0;
    star_ = false;
  }

  // Returns true when the outermost group closed.
  bool pop() {
    if (stack_.empty()) return true;
    closeGroup();
    // The last paragraph takes the formatting in force when the text closes.
    if (stack_.size() == 1) finish(*builders_[0]);
    st_ = std::move(stack_.back());
    stack_.pop_back();
    return stack_.empty();
  }

  void closeGroup() {
    switch (st_.onClose) {
      case OnClose::None: break;
      case OnClose::FontEntry: commitFont(); break;
      case OnClose::Picture: commitPicture(); break;
      case OnClose::Field: closeField(builder()); break;
      case OnClose::Story: closeStory(); break;
      case OnClose::Note: closeNote(); break;
    }
  }

  // Skips the group just opened, up to its closing brace.
  void skipGroup() {
    int depth = 1;
    while (pos_ < in_.size()) {
      char c = in_[pos_++];
      if (c == '{') {
        ++depth;
      } else if (c == '}') {
        if (--depth == 0) {
          st_ = std::move(stack_.back());
          stack_.pop_back();
          if (stack_.empty()) endedBySkip_ = true;
          return;
        }
      } else if (c == '\\') {
        if (pos_ >= in_.size()) break;
        if (qx::base::IsAsciiAlpha(in_[pos_])) {
          std::string word;
          bool has = false;
          long param = 0;
          readWord(word, has, param);
          if (word == "bin" && has) skipBinary(param);
        } else {
          ++pos_;
        }
      }
    }
    throw RtfError("the RTF text is cut off: a group is not closed (unbalanced braces)");
  }

  void skipBinary(long n) {
    if (n < 0 || static_cast<size_t>(n) > in_.size() - pos_) throw RtfError("binary data runs past the end of the RTF text");
    pos_ += static_cast<size_t>(n);
  }

  // ---- tokens ----

  void readWord(std::string& word, bool& hasParam, long& param) {
    while (pos_ < in_.size() && qx::base::IsAsciiAlpha(in_[pos_])) {
      if (word.size() < 32) word += in_[pos_];
      ++pos_;
    }
    hasParam = false;
    param = 0;
    bool neg = false;
    if (pos_ + 1 < in_.size() && in_[pos_] == '-' && qx::base::IsAsciiDigit(in_[pos_ + 1])) {
      neg = true;
      ++pos_;
    }
    long long v = 0;
    while (pos_ < in_.size() && qx::base::IsAsciiDigit(in_[pos_])) {
      hasParam = true;
      if (v < 100000000000LL) v = v * 10 + (in_[pos_] - '0');
      ++pos_;
    }
    if (v > INT_MAX) v = INT_MAX;
    param = static_cast<long>(neg ? -v : v);
    if (pos_ < in_.size() && in_[pos_] == ' ') ++pos_;
  }

  void controlWord() {
    ++pos_;   // the backslash
    if (pos_ >= in_.size()) return;
    unsigned char c = static_cast<unsigned char>(in_[pos_]);
    if (!qx::base::IsAsciiAlpha(static_cast<char>(c))) {
      ++pos_;
      symbol(c);
      return;
    }
    std::string word;
    bool has;
    long param;
    readWord(word, has, param);
    bool star = star_;
    star_ = false;
    if (ucSkip_ > 0) {
      // A control word counts as one character of the text that stands in for \u.
      --ucSkip_;
      if (word == "bin" && has) skipBinary(param);
      return;
    }
    flushText();
    dispatch(word, has, param, star);
  }

  void symbol(unsigned char c) {
    if (c == '\'') {
      int hi = pos_ < in_.size() ? hexValue(in_[pos_]) : -1;
      int lo = pos_ + 1 < in_.size() ? hexValue(in_[pos_ + 1]) : -1;
      if (hi < 0 || lo < 0) return;
      pos_ += 2;
      textByte(static_cast<unsigned char>(hi * 16 + lo), true);
      return;
    }
    if (c == '\\' || c == '{' || c == '}') {
      textByte(c);
      return;
    }
    if (c == '*') {
      star_ = true;
      return;
    }
    if (ucSkip_ > 0) {
      --ucSkip_;
      return;
    }
    flushText();
    switch (c) {
      case '~': unicode(0xA0); break;
      case '_': unicode(0x2011); break;
      case '\r':
      case '\n': paragraphEnd(); break;
      case '\t': unicode('\t'); break;
      default: break;   // \- optional hyphen, \| \: and the like show nothing
    }
  }

  static int hexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
  }

  void textByte(unsigned char b, bool escaped = false) {
    if (ucSkip_ > 0) {
      --ucSkip_;
      return;
    }
    switch (st_.dest) {
      case Dest::Content:
      case Dest::FieldInst:
        if (b < 0x20 && b != '\t') return;
        pending_ += static_cast<char>(b);
        break;
      case Dest::FontTable:
        if (b == ';' && !escaped) {
          commitFont();
        } else if (b >= 0x20 && fontRaw_.size() < 256) {
          fontRaw_ += static_cast<char>(b);
        }
        break;
      case Dest::ColorTable:
        if (b == ';') {
          if (colors_.size() < 4096) colors_.push_back(colorSet_ ? std::optional<Rgb>(color_) : std::nullopt);
          color_ = {};
          colorSet_ = false;
        }
        break;
      case Dest::Picture: {
        int v = hexValue(static_cast<char>(b));
        if (v < 0 || escaped) return;
        if (nibble_ < 0) {
          nibble_ = v;
        } else {
          pict_.data.push_back(static_cast<std::uint8_t>(nibble_ * 16 + v));
          nibble_ = -1;
          charge(1);
        }
        break;
      }
    }
  }

  int codePage() const {
    int f = st_.fontNum >= 0 ? st_.fontNum : deff_;
    auto it = fonts_.find(f);
    if (it != fonts_.end() && it->second.codePage > 0) return it->second.codePage;
    return ansiCp_;
  }

  // The symbol set of the text's font; only text of the document shows its signs (a
  // field instruction keeps its words).
  qx::base::SymbolSet symbolSet() const {
    if (st_.dest != Dest::Content) return qx::base::SymbolSet::None;
    auto it = fonts_.find(st_.fontNum >= 0 ? st_.fontNum : deff_);
    return it == fonts_.end() ? qx::base::SymbolSet::None : it->second.symbols;
  }

  static std::optional<FontFamily> fontFamilyWord(const std::string& w) {
    static const std::map<std::string, FontFamily> words = {
        {"fnil", FontFamily::Unknown},   {"froman", FontFamily::Roman},  {"fswiss", FontFamily::Swiss},
        {"fmodern", FontFamily::Modern}, {"fscript", FontFamily::Script}, {"fdecor", FontFamily::Decorative},
        {"ftech", FontFamily::Technical}};
    auto it = words.find(w);
    return it == words.end() ? std::nullopt : std::optional<FontFamily>(it->second);
  }

  void flushText() {
    if (pending_.empty()) return;
    std::string bytes;
    bytes.swap(pending_);
    const qx::base::SymbolSet symbols = symbolSet();
    if (symbols != qx::base::SymbolSet::None) deliver(qx::base::symbolBytesToUtf8(symbols, bytes));
    else deliver(decoder_.toUtf8(codePage(), bytes));
  }

  void deliver(const std::string& utf8) {
    if (utf8.empty()) return;
    if (st_.dest == Dest::Content) {
      addText(builder(), utf8, charFormat());
    } else if (st_.dest == Dest::FieldInst) {
      Builder& b = builder();
      if (!b.fields.empty()) charge(b.fields.back().addInstruction(utf8));
    }
  }

  void unicode(long cp) {
    if (cp < 0x20 && cp != '\t' && cp != '\n') return;   // control characters are no text
    std::string s;
    appendUtf8(s, static_cast<char32_t>(cp));
    if (st_.dest == Dest::FontTable) {
      if (cp < 0x20) return;  // a font name holds no tab or line break, as its raw bytes hold none
      fontUtf8_ += decoder_.toUtf8(fontCodePage(), fontRaw_) + s;
      fontRaw_.clear();
    } else {
      deliver(s);
    }
  }

  void unicodeWord(long n) {
    if (n < 0) n += 65536;
    char32_t cp = static_cast<char32_t>(n);
    if (cp >= 0xD800 && cp <= 0xDBFF) {
      highSurrogate_ = cp;
    } else {
      if (cp >= 0xDC00 && cp <= 0xDFFF && highSurrogate_) cp = 0x10000 + ((highSurrogate_ - 0xD800) << 10) + (cp - 0xDC00);
      highSurrogate_ = 0;
      unicode(static_cast<long>(qx::base::symbolCharacter(symbolSet(), cp)));
    }
    ucSkip_ = st_.uc;
  }

  // ---- control words ----

  void dispatch(const std::string& w, bool has, long p, bool star) {
    if (destination(w, star)) return;
    if (w == "u") {
      unicodeWord(p);
      return;
    }
    if (w == "uc") {
      st_.uc = static_cast<int>(std::clamp(p, 0L, 16L));
      return;
    }
    if (st_.dest == Dest::Picture) {
      pictureWord(w, has, p);
      return;
    }
    if (st_.dest == Dest::ColorTable) {
      int v = static_cast<int>(std::clamp(p, 0L, 255L));
      if (w == "red") color_.r = static_cast<std::uint8_t>(v), colorSet_ = true;
      else if (w == "green") color_.g = static_cast<std::uint8_t>(v), colorSet_ = true;
      else if (w == "blue") color_.b = static_cast<std::uint8_t>(v), colorSet_ = true;
      return;
    }
    if (st_.dest == Dest::FontTable) {
      if (w == "f") {
        if (!fontRaw_.empty() || !fontUtf8_.empty()) commitFont();
        fontNum_ = static_cast<int>(p);
        fontCharset_ = 0;
        fontCharsetGiven_ = false;
        fontCpg_ = 0;
        fontFamily_ = FontFamily::Unknown;
        fontPitch_ = FontPitch::Default;
      } else if (w == "fcharset") {
        fontCharset_ = static_cast<int>(p);
        fontCharsetGiven_ = true;
      } else if (w == "fprq") {
        fontPitch_ = p == 1 ? FontPitch::Fixed : p == 2 ? FontPitch::Variable : FontPitch::Default;
      } else if (auto family = fontFamilyWord(w)) {
        fontFamily_ = *family;
      } else if (w == "cpg") {
        fontCpg_ = static_cast<int>(p);
      }
      return;
    }
    if (characterWord(w, has, p) || paragraphWord(w, has, p) || tableWord(w, has, p) || pageWord(w, p)) return;
    if (w == "bin") {
      if (has) skipBinary(p);
    } else if (w == "ansicpg") {
      if (p > 0) ansiCp_ = static_cast<int>(p);
    } else if (w == "ansi") {
      ansiCp_ = 1252;
    } else if (w == "mac") {
      ansiCp_ = 10000;
    } else if (w == "pc") {
      ansiCp_ = 437;
    } else if (w == "pca") {
      ansiCp_ = 850;
    } else if (w == "deff") {
      deff_ = static_cast<int>(p);
    } else if (w == "ftnalt") {
      if (builder().note) builder().endnote = true;
    } else if (w == "titlepg") {
      if (section_ == 0) titlePage_ = true;
    } else if (w == "facingp") {
      facingPages_ = true;
    } else if (st_.dest == Dest::Content || st_.dest == Dest::FieldInst) {
      specialCharacter(w);
    }
  }

  bool destination(const std::string& w, bool star) {
    if (w == "fonttbl") {
      st_.dest = Dest::FontTable;
      st_.onClose = OnClose::FontEntry;
      return true;
    }
    if (w == "colortbl") {
      st_.dest = Dest::ColorTable;
      colors_.clear();
      color_ = {};
      colorSet_ = false;
      return true;
    }
    if (skippedDestinations().count(w)) {
      skipGroup();
      return true;
    }
    if (w == "header" || w == "headerr" || w == "headerl" || w == "headerf" || w == "footer" ||
        w == "footerr" || w == "footerl" || w == "footerf") {
      if (stack_.size() <= 1) return true;   // not in a group of its own: ignored
      if (st_.onClose != OnClose::None) {
        skipGroup();
        return true;
      }
      bool header = w.rfind("header", 0) == 0;
      char last = w.back();
      builders_.push_back(std::make_unique<Builder>());
      st_.builder = static_cast<int>(builders_.size()) - 1;
      st_.onClose = OnClose::Story;
      st_.storyKind = header ? 1 : 2;
      st_.storyPages = last == 'l' ? 1 : last == 'f' ? 2 : 0;   // all or right pages, left, first
      st_.dest = Dest::Content;
      st_.pf = {};
      st_.intbl = false;
      return true;
    }
    if (w == "footnote") {
      // A note in the running text (not in another note, a field or a picture).
      if (stack_.size() <= 1 || st_.onClose != OnClose::None || st_.dest != Dest::Content || builder().note) {
        skipGroup();
        return true;
      }
      builders_.push_back(std::make_unique<Builder>());
      builders_.back()->note = true;
      st_.builder = static_cast<int>(builders_.size()) - 1;
      st_.onClose = OnClose::Note;
      st_.pf = {};
      st_.intbl = false;
      return true;
    }
    if (w == "upr") {
      // Two versions of the same text: the code page one in a group of its own, then
      // the Unicode one in \ud. Only the Unicode one is read.
      while (pos_ < in_.size() && std::strchr(" \r\n", in_[pos_]) && in_[pos_] != 0) ++pos_;
      if (pos_ < in_.size() && in_[pos_] == '{') {
        ++pos_;
        push();
        skipGroup();
      }
      return true;
    }
    if (w == "field") {
      if (st_.onClose != OnClose::None || st_.dest != Dest::Content) {
        skipGroup();
        return true;
      }
      Builder& b = builder();
      if (b.fields.size() >= 32) {
        skipGroup();
        return true;
      }
      b.fields.emplace_back();
      st_.onClose = OnClose::Field;
      return true;
    }
    if (w == "fldinst") {
      Builder& b = builder();
      if (b.fields.empty() || b.fields.back().phase != FieldCtx::Phase::None) {
        skipGroup();
        return true;
      }
      b.fields.back().phase = FieldCtx::Phase::Instruction;
      st_.dest = Dest::FieldInst;
      return true;
    }
    if (w == "fldrslt") {
      Builder& b = builder();
      if (st_.dest != Dest::Content) {
        skipGroup();
        return true;
      }
      if (!b.fields.empty() && b.fields.back().phase != FieldCtx::Phase::Result) startResult(b);
      return true;
    }
    if (w == "pict") {
      if (st_.onClose != OnClose::None || st_.dest != Dest::Content) {
        skipGroup();
        return true;
      }
      st_.dest = Dest::Picture;
      st_.onClose = OnClose::Picture;
      pict_ = {};
      pictKnown_ = false;
      nibble_ = -1;
      return true;
    }
    // Groups whose content shows as it stands: a picture's modern form, an object's
    // stored presentation, a shape's fallback, list labels.
    if (w == "shppict" || w == "object" || w == "result" || w == "shp" || w == "shprslt" ||
        w == "listtext" || w == "pntext" || w == "objlink" || w == "objemb" || w == "ud")
      return true;
    if (star) {
      skipGroup();
      return true;
    }
    return false;
  }

  bool characterWord(const std::string& w, bool has, long p) {
    auto flag = [&](unsigned bit) {
      if (has && p == 0) st_.styles &= ~bit;
      else st_.styles |= bit;
    };
    if (w == "plain") {
      st_.fontNum = -1;
      st_.halfPoints = 24;
      st_.colorIndex = 0;
      st_.styles = 0;
    } else if (w == "b") {
      flag(Bold);
    } else if (w == "i") {
      flag(Italic);
    } else if (w == "strike" || w == "striked") {
      flag(StrikeOut);
    } else if (w == "v") {
      flag(Hidden);
    } else if (w == "ulnone") {
      st_.styles &= ~Underline;
    } else if (w.rfind("ul", 0) == 0 && w != "ulc") {
      flag(Underline);
    } else if (w == "super") {
      st_.styles = (st_.styles | Superscript) & ~Subscript;
    } else if (w == "sub") {
      st_.styles = (st_.styles | Subscript) & ~Superscript;
    } else if (w == "nosupersub") {
      st_.styles &= ~(Superscript | Subscript);
    } else if (w == "f") {
      st_.fontNum = static_cast<int>(std::max(p, 0L));
    } else if (w == "fs") {
      st_.halfPoints = p > 0 ? static_cast<int>(std::min(p, 3276L)) : 24;
    } else if (w == "cf") {
      st_.colorIndex = static_cast<int>(std::max(p, 0L));
    } else {
      return false;
    }
    return true;
  }

  Border* borderFor(unsigned side) {
    if (st_.borderTarget == BorderTarget::Para) return &st_.pf.borders[side];
    if (st_.borderTarget == BorderTarget::Cell) return &builder().pendingDef.borders[side];
    return nullptr;
  }

  template <class F>
  void forBorders(F f) {
    for (unsigned s = 0; s < 4; ++s)
      if (st_.borderSides & (1u << s))
        if (Border* b = borderFor(s)) f(*b);
  }

  bool borderWord(const std::string& w, long p) {
    if (w.rfind("brdr", 0) != 0 && w != "brsp" && w != "box") return false;
    if (w == "brdrt" || w == "brdrl" || w == "brdrb" || w == "brdrr" || w == "box") {
      st_.borderTarget = BorderTarget::Para;
      st_.borderSides = w == "box" ? 0xF : w == "brdrt" ? 1 : w == "brdrl" ? 2 : w == "brdrb" ? 4 : 8;
      forBorders([](Border& b) { b = Border{BorderStyle::Single, 0, 0, {}}; });
      return true;
    }
    if (w == "brdrbtw" || w == "brdrbar") {
      st_.borderTarget = BorderTarget::None;
      return true;
    }
    if (w == "brdrw") {
      forBorders([&](Border& b) { b.width = static_cast<int>(std::clamp(p, 0L, 255L)); });
    } else if (w == "brsp") {
      forBorders([&](Border& b) { b.space = static_cast<int>(std::clamp(p, 0L, 31680L)); });
    } else if (w == "brdrcf") {
      auto c = colorAt(static_cast<int>(p));
      forBorders([&](Border& b) { b.color = c; });
    } else if (w == "brdrnone" || w == "brdrnil" || w == "brdrtbl") {
      forBorders([](Border& b) { b.style = BorderStyle::None; });
    } else {
      BorderStyle s = BorderStyle::Single;
      if (w == "brdrth") s = BorderStyle::Thick;
      else if (w == "brdrdb" || w == "brdrtriple") s = BorderStyle::Double;
      else if (w == "brdrdot") s = BorderStyle::Dotted;
      else if (w.rfind("brdrdash", 0) == 0) s = BorderStyle::Dashed;
      else if (w == "brdrhair") s = BorderStyle::Hairline;
      forBorders([&](Border& b) { b.style = s; });
    }
    return true;
  }

  bool paragraphWord(const std::string& w, bool has, long p) {
    auto twips = [&](long v) { return static_cast<int>(std::clamp(v, -31680L, 31680L)); };
    ParagraphFormat& pf = st_.pf;
    if (w == "pard") {
      pf = {};
      st_.intbl = false;
      st_.borderTarget = BorderTarget::None;
      st_.tabAlign = TabAlignment::Left;
      st_.tabLeader = TabLeader::None;
    } else if (w == "ql") {
      pf.alignment = Alignment::Left;
    } else if (w == "qc") {
      pf.alignment = Alignment::Center;
    } else if (w == "qr") {
      pf.alignment = Alignment::Right;
    } else if (w == "qj" || w == "qd") {
      pf.alignment = Alignment::Justify;
    } else if (w == "li" || w == "lin") {
      pf.leftIndent = twips(p);
    } else if (w == "ri" || w == "rin") {
      pf.rightIndent = twips(p);
    } else if (w == "fi") {
      pf.firstIndent = twips(p);
    } else if (w == "sb") {
      pf.spaceBefore = twips(p);
    } else if (w == "sa") {
      pf.spaceAfter = twips(p);
    } else if (w == "sl") {
      pf.lineSpacing = has ? twips(p) : 0;
    } else if (w == "slmult") {
      pf.lineMultiple = has && p != 0;
    } else if (w == "pagebb") {
      pf.pageBreakBefore = !(has && p == 0);
    } else if (w == "intbl") {
      st_.intbl = true;
    } else if (w == "itap") {
      st_.intbl = p > 0;
    } else if (w == "tqr") {
      st_.tabAlign = TabAlignment::Right;
    } else if (w == "tqc") {
      st_.tabAlign = TabAlignment::Center;
    } else if (w == "tqdec") {
      st_.tabAlign = TabAlignment::Decimal;
    } else if (w == "tldot" || w == "tlmdot") {
      st_.tabLeader = TabLeader::Dots;
    } else if (w == "tlhyph") {
      st_.tabLeader = TabLeader::Hyphens;
    } else if (w == "tlul") {
      st_.tabLeader = TabLeader::Underline;
    } else if (w == "tlth") {
      st_.tabLeader = TabLeader::ThickLine;
    } else if (w == "tleq") {
      st_.tabLeader = TabLeader::Equals;
    } else if (w == "tx" || w == "tb") {
      if (w == "tx") addTab(pf, TabStop{twips(p), st_.tabAlign, st_.tabLeader});
      st_.tabAlign = TabAlignment::Left;
      st_.tabLeader = TabLeader::None;
    } else if (borderWord(w, p)) {
    } else {
      return false;
    }
    return true;
  }

  void addTab(ParagraphFormat& pf, const TabStop& t) {
    auto it = std::lower_bound(pf.tabs.begin(), pf.tabs.end(), t.position,
                               [](const TabStop& a, int pos) { return a.position < pos; });
    if (it != pf.tabs.end() && it->position == t.position) {
      *it = t;
    } else if (static_cast<int>(pf.tabs.size()) < limits_.maxTabsPerParagraph) {
      pf.tabs.insert(it, t);
    }
  }

  bool tableWord(const std::string& w, bool, long p) {
    Builder& b = builder();
    auto twips = [&](long v) { return static_cast<int>(std::clamp(v, -31680L, 31680L)); };
    if (w == "trowd") {
      b.rowDef = {};
      b.cellDefs.clear();
      b.pendingDef = {};
      st_.borderTarget = BorderTarget::None;
    } else if (w == "trgaph") {
      b.rowDef.gap = twips(p);
    } else if (w == "trleft") {
      b.rowDef.left = twips(p);
    } else if (w == "trrh") {
      b.rowDef.height = twips(p);
    } else if (w == "trql") {
      b.rowDef.alignment = Alignment::Left;
    } else if (w == "trqc") {
      b.rowDef.alignment = Alignment::Center;
    } else if (w == "trqr") {
      b.rowDef.alignment = Alignment::Right;
    } else if (w == "cellx") {
      if (static_cast<int>(b.cellDefs.size()) < limits_.maxCellsPerRow) {
        b.pendingDef.rightEdge = twips(p);
        b.cellDefs.push_back(b.pendingDef);
      }
      b.pendingDef = {};
      st_.borderTarget = BorderTarget::None;
    } else if (w == "clbrdrt" || w == "clbrdrl" || w == "clbrdrb" || w == "clbrdrr") {
      st_.borderTarget = BorderTarget::Cell;
      char s = w.back();
      st_.borderSides = s == 't' ? 1 : s == 'l' ? 2 : s == 'b' ? 4 : 8;
      forBorders([](Border& x) { x = Border{BorderStyle::Single, 0, 0, {}}; });
    } else if (w.rfind("trbrdr", 0) == 0) {
      st_.borderTarget = BorderTarget::None;
    } else if (w == "clcbpat") {
      b.pendingDef.background = colorAt(static_cast<int>(p));
    } else if (w == "clvmgf") {
      b.pendingDef.verticalMerge = CellMerge::First;
    } else if (w == "clvmrg") {
      b.pendingDef.verticalMerge = CellMerge::Continue;
    } else if (w == "clmgf") {
      b.pendingDef.horizontalMerge = CellMerge::First;
    } else if (w == "clmrg") {
      b.pendingDef.horizontalMerge = CellMerge::Continue;
    } else if (w == "clvertalt") {
      b.pendingDef.verticalAlign = CellVAlign::Top;
    } else if (w == "clvertalc") {
      b.pendingDef.verticalAlign = CellVAlign::Center;
    } else if (w == "clvertalb") {
      b.pendingDef.verticalAlign = CellVAlign::Bottom;
    } else if (w == "cell" || w == "nestcell") {
      if (st_.dest != Dest::Content) return true;
      dissolveFields(b);
      if (w == "cell") endCell(b);
      else endParagraph(b, true);
    } else if (w == "row" || w == "nestrow") {
      if (st_.dest != Dest::Content) return true;
      dissolveFields(b);
      if (w == "row") endRow(b);
    } else {
      return false;
    }
    return true;
  }

  bool pageWord(const std::string& w, long p) {
    auto twips = [&](long v) { return static_cast<int>(std::clamp(v, 0L, 31680L * 4)); };
    bool first = section_ == 0;
    if (w == "paperw") page_.width = twips(p);
    else if (w == "paperh") page_.height = twips(p);
    else if (w == "margl") page_.marginLeft = twips(p);
    else if (w == "margr") page_.marginRight = twips(p);
    else if (w == "margt") page_.marginTop = twips(p);
    else if (w == "margb") page_.marginBottom = twips(p);
    else if (w == "headery") page_.headerDistance = twips(p);
    else if (w == "footery") page_.footerDistance = twips(p);
    else if (w == "pgwsxn") { if (first) page_.width = twips(p); }
    else if (w == "pghsxn") { if (first) page_.height = twips(p); }
    else if (w == "marglsxn") { if (first) page_.marginLeft = twips(p); }
    else if (w == "margrsxn") { if (first) page_.marginRight = twips(p); }
    else if (w == "margtsxn") { if (first) page_.marginTop = twips(p); }
    else if (w == "margbsxn") { if (first) page_.marginBottom = twips(p); }
    else return false;
    return true;
  }

  void specialCharacter(const std::string& w) {
    static const std::map<std::string, char32_t> chars = {
        {"tab", '\t'},       {"line", '\n'},      {"emdash", 0x2014},    {"endash", 0x2013},
        {"bullet", 0x2022},  {"lquote", 0x2018},  {"rquote", 0x2019},    {"ldblquote", 0x201C},
        {"rdblquote", 0x201D}, {"emspace", 0x2003}, {"enspace", 0x2002}, {"qmspace", 0x2005},
        {"zwj", 0x200D},     {"zwnj", 0x200C},    {"ltrmark", 0x200E},   {"rtlmark", 0x200F}};
    auto it = chars.find(w);
    if (it != chars.end()) {
      unicode(static_cast<long>(it->second));
      return;
    }
    if (st_.dest != Dest::Content) return;
    if (w == "par") {
      paragraphEnd();
    } else if (w == "chftn") {
      // The automatic note number: the next one in the running text, its own in a note.
      if (!builder().note) ++notes_;
      deliver(std::to_string(std::max(notes_, 1)));
    } else if (w == "chpgn") {
      // The page number mark is the PAGE field in short.
      Builder& b = builder();
      Field page;
      page.instruction = "PAGE";
      if (b.fields.empty()) {
        charge(sizeof(Field));
        b.para.content.emplace_back(std::move(page));
      }
    } else if (w == "page") {
      Builder& b = builder();
      dissolveFields(b);
      if (!b.para.content.empty()) endParagraph(b, st_.intbl);
      b.pageBreakPending = true;
    } else if (w == "sect") {
      Builder& b = builder();
      dissolveFields(b);
      if (!b.para.content.empty()) endParagraph(b, st_.intbl);
      ++section_;
    }
  }

  void paragraphEnd() {
    if (st_.dest != Dest::Content) return;
    Builder& b = builder();
    dissolveFields(b);
    endParagraph(b, st_.intbl);
  }

  // ---- pictures ----

  void pictureWord(const std::string& w, bool has, long p) {
    auto dim = [&](long v) { return static_cast<int>(std::clamp(v, -1000000L, 1000000L)); };
    if (w == "pngblip") pict_.format = PictureFormat::Png, pictKnown_ = true;
    else if (w == "jpegblip") pict_.format = PictureFormat::Jpeg, pictKnown_ = true;
    else if (w == "emfblip") pict_.format = PictureFormat::Emf, pictKnown_ = true;
    else if (w == "dibitmap") pict_.format = PictureFormat::Bitmap, pictKnown_ = true;
    else if (w == "wmetafile") {
      pict_.format = PictureFormat::Wmf;
      pict_.metafileMapMode = has ? dim(p) : 8;
      pictKnown_ = true;
    } else if (w == "wbitmap" || w == "macpict" || w == "pmmetafile") {
      pictKnown_ = false;
      unsupportedPict_ = true;
    } else if (w == "picw") pict_.widthPx = dim(p);
    else if (w == "pich") pict_.heightPx = dim(p);
    else if (w == "picwgoal") pict_.goalWidth = dim(p);
    else if (w == "pichgoal") pict_.goalHeight = dim(p);
    else if (w == "picscalex") pict_.scaleX = dim(p);
    else if (w == "picscaley") pict_.scaleY = dim(p);
    else if (w == "bin" && has) {
      size_t before = pos_;
      skipBinary(p);
      pict_.data.insert(pict_.data.end(), in_.begin() + static_cast<long>(before), in_.begin() + static_cast<long>(pos_));
      charge(pos_ - before);
    }
  }

  void commitPicture() {
    bool ok = pictKnown_ && !unsupportedPict_ && !pict_.data.empty();
    unsupportedPict_ = false;
    pictKnown_ = false;
    if (!ok) return;
    Picture pict = std::move(pict_);
    pict_ = {};
    // The group that held the picture is still the current state.
    Builder& b = builder();
    dissolveFields(b);
    charge(sizeof(Picture));
    b.para.content.emplace_back(std::move(pict));
  }

  // ---- fonts and colours ----

  int fontCodePage() const {
    if (fontCpg_ > 0) return fontCpg_;
    int cp = detail::codePageOfCharset(fontCharset_);
    return cp > 0 ? cp : ansiCp_;
  }

  void commitFont() {
    if (st_.dest != Dest::FontTable) return;
    std::string name = trim(fontUtf8_ + decoder_.toUtf8(fontCodePage(), fontRaw_));
    fontRaw_.clear();
    fontUtf8_.clear();
    if (fontNum_ < 0) return;
    if (fonts_.size() < 4096 && !fonts_.count(fontNum_)) {
      int cp = fontCpg_ > 0 ? fontCpg_ : detail::codePageOfCharset(fontCharset_);
      // Only a symbol character set (or none stated) makes the symbol faces' bytes signs:
      // a table that names another set, as the writer's \fcharset0 does, holds their
      // text as characters already.
      const bool symbolCharset = !fontCharsetGiven_ || fontCharset_ == 2;
      fonts_[fontNum_] = FontEntry{name, cp, fontFamily_, fontPitch_,
                                   symbolCharset ? qx::base::symbolSetOfFace(name) : qx::base::SymbolSet::None};
    }
    fontNum_ = -1;
  }

  std::optional<Rgb> colorAt(int index) const {
    if (index <= 0 || index >= static_cast<int>(colors_.size())) return std::nullopt;
    return colors_[static_cast<size_t>(index)];
  }

  CharFormat charFormat() const {
    CharFormat cf;
    int f = st_.fontNum >= 0 ? st_.fontNum : deff_;
    auto it = fonts_.find(f);
    if (it != fonts_.end()) {
      cf.font = it->second.name;
      cf.fontFamily = it->second.family;
      cf.fontPitch = it->second.pitch;
    }
    cf.halfPoints = st_.halfPoints;
    cf.color = colorAt(st_.colorIndex);
    cf.styles = st_.styles & ~static_cast<unsigned>(MergeText);
    return cf;
  }

  // ---- text flow ----

  Builder& builder() { return *builders_[static_cast<size_t>(st_.builder)]; }

  void charge(size_t bytes) {
    cost_ += bytes;
    if (cost_ > limits_.maxModelBytes) throw RtfError("the RTF text is too large to read");
  }

  static void appendRun(std::vector<Run>& runs, const CharFormat& cf, const std::string& text) {
    if (!runs.empty() && sameFormat(runs.back().format, cf)) runs.back().text += text;
    else runs.push_back(Run{cf, text});
  }

  void appendToParagraph(Paragraph& p, const CharFormat& cf, const std::string& text) {
    if (!p.content.empty()) {
      if (auto* r = std::get_if<Run>(&p.content.back()); r && sameFormat(r->format, cf)) {
        r->text += text;
        return;
      }
    }
    charge(sizeof(Run) + cf.font.size());
    p.content.emplace_back(Run{cf, text});
  }

  // Where content goes in field nesting level `level` (0: outside every field):
  // the result of the innermost collecting field below it, else the paragraph.
  enum class SinkKind { Paragraph, Runs, Instruction, Drop };
  struct Sink {
    SinkKind kind;
    FieldCtx* field;
  };
  Sink sinkAt(Builder& b, size_t level) {
    for (size_t i = level; i-- > 0;) {
      FieldCtx& f = b.fields[i];
      if (f.dissolved) continue;
      if (f.phase == FieldCtx::Phase::Result) return {SinkKind::Runs, &f};
      if (f.phase == FieldCtx::Phase::Instruction) return {SinkKind::Instruction, &f};
      return {SinkKind::Drop, nullptr};
    }
    return {SinkKind::Paragraph, nullptr};
  }

  void addRunTo(Builder& b, Sink s, CharFormat cf, const std::string& text) {
    charge(text.size());
    switch (s.kind) {
      case SinkKind::Paragraph: appendToParagraph(b.para, cf, text); break;
      case SinkKind::Runs:
        if (s.field->field.isMerge()) cf.styles |= MergeText;
        if (s.field->field.result.size() < 4096) {
          charge(sizeof(Run));
          appendRun(s.field->field.result, cf, text);
        }
        break;
      case SinkKind::Instruction:
        s.field->addInstruction(text);
        break;
      case SinkKind::Drop: break;
    }
  }

  void addText(Builder& b, const std::string& text, const CharFormat& cf) {
    if (b.fields.empty()) {
      charge(text.size());
      appendToParagraph(b.para, cf, text);
      return;
    }
    Sink s = sinkAt(b, b.fields.size());
    if (s.kind == SinkKind::Instruction) s.kind = SinkKind::Drop;   // text between instruction and result
    addRunTo(b, s, cf, text);
  }

  void startResult(Builder& b) {
    FieldCtx& f = b.fields.back();
    f.phase = FieldCtx::Phase::Result;
    classify(f);
  }

  // Finds a merge field's name; a link to the outside world is not kept as a field.
  static void classify(FieldCtx& f) {
    auto words = instructionWords(f.field.instruction);
    std::string kind = words.empty() ? std::string() : upper(words[0]);
    if (kind == "MERGEFIELD" && words.size() > 1) f.field.mergeName = words[1];
    // Links to the outside world are not kept: their result shows as plain content.
    static const std::unordered_set<std::string> external = {"HYPERLINK", "INCLUDEPICTURE", "INCLUDETEXT", "LINK",
                                                              "DDE", "DDEAUTO", "IMPORT", "INCLUDE", "RD"};
    if (external.count(kind)) f.dissolved = true;
  }

  // Lets the content collected by open fields flow on as plain content: a field
  // result that holds paragraphs, cells or pictures is kept as content, not as field.
  void dissolveFields(Builder& b) {
    for (size_t i = 0; i < b.fields.size(); ++i) {
      FieldCtx& f = b.fields[i];
      if (f.dissolved || f.phase != FieldCtx::Phase::Result) continue;
      f.dissolved = true;
      Sink s = sinkAt(b, i);
      for (Run& r : f.field.result) {
        r.format.styles &= ~static_cast<unsigned>(MergeText);
        addRunTo(b, s, r.format, r.text);
      }
      f.field.result.clear();
    }
  }

  void closeField(Builder& b) {
    if (b.fields.empty()) return;
    FieldCtx f = std::move(b.fields.back());
    b.fields.pop_back();
    if (f.phase != FieldCtx::Phase::Result) classify(f);
    if (f.dissolved) return;
    Sink s = sinkAt(b, b.fields.size());
    if (s.kind == SinkKind::Paragraph) {
      charge(sizeof(Field) + f.field.instruction.size());
      b.para.content.emplace_back(std::move(f.field));
      return;
    }
    for (Run& r : f.field.result) {
      r.format.styles &= ~static_cast<unsigned>(MergeText);
      addRunTo(b, s, r.format, r.text);
    }
  }

  void closeStory() {
    Builder& b = builder();
    while (!b.fields.empty()) closeField(b);
    finish(b);
    // The first text of each kind counts.
    Builder*& slot = stories_[st_.storyKind - 1][st_.storyPages];
    if (!slot) slot = &b;
  }

  // A note's text becomes a footnote where its reference stands in the text around it.
  void closeNote() {
    Builder& b = builder();
    finish(b);
    Footnote note;
    note.endnote = b.endnote;
    for (Block& block : b.out.blocks) {
      if (auto* p = std::get_if<Paragraph>(&block)) {
        note.paragraphs.push_back(std::move(*p));
        continue;
      }
      for (TableRow& row : std::get<Table>(block).rows)
        for (TableCell& cell : row.cells)
          for (Paragraph& p : cell.paragraphs) note.paragraphs.push_back(std::move(p));
    }
    b.out.blocks.clear();
    if (note.paragraphs.empty()) return;
    Builder& around = *builders_[static_cast<size_t>(stack_.back().builder)];
    charge(sizeof(Footnote));
    around.para.content.emplace_back(std::move(note));
  }

  void endParagraph(Builder& b, bool inTable) {
    Paragraph p = std::move(b.para);
    b.para = {};
    p.format = st_.pf;
    if (b.pageBreakPending) p.format.pageBreakBefore = true;
    b.pageBreakPending = false;
    charge(sizeof(Paragraph) + p.format.tabs.size() * sizeof(TabStop));
    if (inTable) {
      b.cell.paragraphs.push_back(std::move(p));
      return;
    }
    if (!b.rowCells.empty() || !b.cell.paragraphs.empty()) endRow(b);
    b.tableOpen = false;
    b.out.blocks.emplace_back(std::move(p));
  }

  void endCell(Builder& b) {
    endParagraph(b, true);
    if (static_cast<int>(b.rowCells.size()) < limits_.maxCellsPerRow) {
      charge(sizeof(TableCell));
      b.rowCells.push_back(std::move(b.cell));
    } else {
      auto& last = b.rowCells.back().paragraphs;
      for (auto& p : b.cell.paragraphs) last.push_back(std::move(p));
    }
    b.cell = {};
  }

  void endRow(Builder& b) {
    if (!b.para.content.empty()) endCell(b);
    if (!b.cell.paragraphs.empty()) {
      b.cell.paragraphs.push_back(std::move(b.para));
      b.para = {};
      endCell(b);
    }
    if (b.rowCells.empty()) return;
    TableRow row = b.rowDef;
    row.cells = std::move(b.rowCells);
    b.rowCells.clear();
    int edge = row.left;
    for (size_t i = 0; i < row.cells.size(); ++i) {
      TableCell& c = row.cells[i];
      if (i < b.cellDefs.size()) {
        const TableCell& d = b.cellDefs[i];
        c.rightEdge = d.rightEdge;
        c.borders = d.borders;
        c.background = d.background;
        c.verticalMerge = d.verticalMerge;
        c.horizontalMerge = d.horizontalMerge;
        c.verticalAlign = d.verticalAlign;
      } else {
        // A cell without its own edge takes an inch, within the bound every edge keeps.
        c.rightEdge = std::min(edge + 1440, 31680);
      }
      edge = c.rightEdge;
    }
    if (b.tableOpen && !b.out.blocks.empty() && std::holds_alternative<Table>(b.out.blocks.back())) {
      std::get<Table>(b.out.blocks.back()).rows.push_back(std::move(row));
    } else {
      Table t;
      t.rows.push_back(std::move(row));
      b.out.blocks.emplace_back(std::move(t));
    }
    b.tableOpen = true;
  }

  void finish(Builder& b) {
    while (!b.fields.empty()) closeField(b);
    bool pendingRow = !b.rowCells.empty() || !b.cell.paragraphs.empty();
    if (pendingRow) {
      endRow(b);
    } else if (!b.para.content.empty()) {
      endParagraph(b, false);
    }
  }

  std::string_view in_;
  ReadLimits limits_;
  size_t pos_ = 0;
  State st_;
  std::vector<State> stack_;
  bool star_ = false;
  bool endedBySkip_ = false;
  int ucSkip_ = 0;
  char32_t highSurrogate_ = 0;
  std::string pending_;
  detail::Decoder decoder_;
  int ansiCp_ = 1252;
  int deff_ = 0;
  std::map<int, FontEntry> fonts_;
  int fontNum_ = -1, fontCharset_ = 0, fontCpg_ = 0;
  bool fontCharsetGiven_ = false;
  FontFamily fontFamily_ = FontFamily::Unknown;
  FontPitch fontPitch_ = FontPitch::Default;
  std::string fontRaw_, fontUtf8_;
  std::vector<std::optional<Rgb>> colors_;
  Rgb color_;
  bool colorSet_ = false;
  Picture pict_;
  bool pictKnown_ = false, unsupportedPict_ = false;
  int nibble_ = -1;
  PageSetup page_;
  int section_ = 0;
  std::vector<std::unique_ptr<Builder>> builders_;
  Builder* stories_[2][3] = {};  // header, footer; by storyPages
  bool titlePage_ = false, facingPages_ = false;
  int notes_ = 0;  // automatic note numbers given
  size_t cost_ = 0;
};

}  // namespace

Document readRtf(std::string_view rtf, const ReadLimits& limits) { return Reader(rtf, limits).run(); }

}  // namespace qx::richtext
