// Parser of the table-definition files (format described at the top of each file in
// db/defs).  Every rule a definition must keep is checked here, so a slip in a data
// file stops at load with its line number instead of making a wrong table.
#include <charconv>
#include <cmath>
#include <limits>
#include <set>

#include "qx/base/ctext.h"
#include "qx/base/format.h"
#include "qx/db/tabledefs.h"

namespace qx::db {
namespace {

constexpr std::size_t kMaxFieldName = 25;
constexpr std::size_t kMaxIndexName = 31;
constexpr std::size_t kMaxPicture = 175;
constexpr std::size_t kMaxKeyFields = 16;
constexpr std::size_t kMaxTableFields = 255;

bool isBlank(char c) { return c == ' ' || c == '\t'; }

std::string_view trim(std::string_view s) {
  while (!s.empty() && isBlank(s.front())) s.remove_prefix(1);
  while (!s.empty() && isBlank(s.back())) s.remove_suffix(1);
  return s;
}

class Parser {
 public:
  Parser(std::string_view text, DefNamespace ns, std::string_view source)
      : text_(text), ns_(ns), limits_(limitsOf(ns)), source_(source) {}

  std::vector<TableDef> run() {
    std::size_t pos = 0;
    while (pos < text_.size()) {
      std::size_t nl = text_.find('\n', pos);
      if (nl == std::string_view::npos) nl = text_.size();
      std::string_view line = text_.substr(pos, nl - pos);
      pos = nl + 1;
      ++line_;
      if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
      statement(line);
    }
    if (!sawNamespace_) fail("the file has no namespace statement");
    if (open_) fail("table " + cur_.fileName + " (line " + std::to_string(cur_.sourceLine) + ") has no end");
    return std::move(tables_);
  }

 private:
  enum class Phase { Head, Fields, Keyed, Indexes };

  [[noreturn]] void fail(const std::string& message) const {
    throw DefinitionError(std::string(source_), line_, message);
  }

  void statement(std::string_view raw) {
    for (char c : raw) {
      const auto u = static_cast<unsigned char>(c);
      if (c != '\t' && (u < 0x20 || u > 0x7e)) fail("only printable ASCII characters are allowed");
    }
    std::string_view line = trim(raw);
    if (line.empty() || line.front() == '#') return;
    std::size_t cut = 0;
    while (cut < line.size() && !isBlank(line[cut])) ++cut;
    const std::string_view keyword = line.substr(0, cut);
    const std::string_view rest = trim(line.substr(cut));

    if (keyword == "namespace") return onNamespace(rest);
    if (!sawNamespace_) fail("the first statement must be \"namespace\"");
    if (keyword == "table") return onTable(rest);
    if (keyword == "blocksize") return onBlockSize(rest);
    if (keyword == "field") return onField(rest);
    if (keyword == "primary") return onPrimary(rest);
    if (keyword == "index") return onIndex(rest);
    if (keyword == "end") return onEnd(rest);
    fail("unknown statement \"" + std::string(keyword) + "\"");
  }

  // Splits at '|' outside double quotes; each part trimmed and not empty.
  std::vector<std::string> parts(std::string_view rest) const {
    std::vector<std::string> out;
    std::string cur;
    bool quoted = false;
    auto push = [&] {
      std::string_view t = trim(cur);
      if (t.empty()) fail("empty part between separators");
      out.emplace_back(t);
      cur.clear();
    };
    for (char c : rest) {
      if (c == '"') quoted = !quoted;
      if (c == '|' && !quoted) {
        push();
      } else {
        cur += c;
      }
    }
    if (quoted) fail("unterminated quoted text");
    push();
    return out;
  }

  void needOpen(std::string_view what) const {
    if (!open_) fail("\"" + std::string(what) + "\" outside a table");
  }

  void onNamespace(std::string_view rest) {
    if (sawNamespace_) fail("a second namespace statement");
    const auto ns = namespaceFromName(rest);
    if (!ns) fail("unknown namespace \"" + std::string(rest) + "\"");
    if (*ns != ns_)
      fail("the file is for namespace \"" + std::string(rest) + "\", expected \"" +
           std::string(namespaceName(ns_)) + "\"");
    sawNamespace_ = true;
  }

  void onTable(std::string_view rest) {
    if (open_) fail("table " + cur_.fileName + " has no end before the next table");
    const std::string name(rest);
    if (name.size() < 4 || name.compare(name.size() - 3, 3, ".DB") != 0)
      fail("table name \"" + name + "\" must end in \".DB\"");
    if (name != base::UpperCase(name)) fail("table name \"" + name + "\" must be upper case");
    for (char c : name.substr(0, name.size() - 3)) {
      if (!base::IsAsciiAlnum(c) && c != '_')
        fail("table name \"" + name + "\" may hold only letters, digits and '_'");
    }
    for (const TableDef& t : tables_) {
      if (t.fileName == name) fail("table " + name + " is defined twice (first at line " + std::to_string(t.sourceLine) + ")");
    }
    cur_ = TableDef{};
    cur_.nameSpace = ns_;
    cur_.fileName = name;
    cur_.sourceLine = line_;
    open_ = true;
    phase_ = Phase::Head;
    blockSizeSet_ = false;
    ciCount_ = csCount_ = 0;
    indexNames_.clear();
  }

  void onBlockSize(std::string_view rest) {
    needOpen("blocksize");
    if (phase_ != Phase::Head) fail("blocksize must come before the first field");
    if (blockSizeSet_) fail("a second blocksize");
    const int v = parseInt(rest, "block size");
    if (v != 2048 && v != 4096 && v != 16384) fail("block size must be 2048, 4096 or 16384");
    cur_.blockSize = v;
    blockSizeSet_ = true;
  }

  void onField(std::string_view rest) {
    needOpen("field");
    if (phase_ != Phase::Head && phase_ != Phase::Fields) fail("fields must come before the keys and indexes");
    phase_ = Phase::Fields;
    const std::vector<std::string> p = parts(rest);
    if (p.size() < 2) fail("a field needs a name and a type");
    FieldDesc f;
    f.position = static_cast<int>(cur_.fields.size());
    f.name = p[0];
    if (f.name.size() > kMaxFieldName)
      fail("field name \"" + f.name + "\" is longer than " + std::to_string(kMaxFieldName) + " characters");
    if (f.name.find('"') != std::string::npos) fail("field name \"" + f.name + "\" holds a quote");
    if (cur_.findField(f.name)) fail("field \"" + f.name + "\" is defined twice");
    if (cur_.fields.size() >= kMaxTableFields) fail("a table holds at most 255 fields");
    parseType(p[1], f);
    f.logical = logicalTypeOf(f.pxType, f.size);
    cur_.fields.push_back(f);

    if (p.size() > 2) {
      CheckDesc c;
      c.fieldNumber = f.position + 1;
      for (std::size_t i = 2; i < p.size(); ++i) parseCheck(p[i], f, c);
      if (c.hasMin && c.hasMax && lessThan(c.maxValue, c.minValue)) fail("minimum above maximum");
      if (c.hasDefault && ((c.hasMin && lessThan(c.defaultValue, c.minValue)) ||
                           (c.hasMax && lessThan(c.maxValue, c.defaultValue))))
        fail("default outside the minimum and maximum");
      cur_.checks.push_back(std::move(c));
    }
  }

  void parseType(const std::string& t, FieldDesc& f) const {
    const char letter = t.front();
    const std::string_view digits = std::string_view(t).substr(1);
    static const std::string_view kLetters = "ADMBLSI+N$T";
    if (kLetters.find(letter) == std::string_view::npos) fail("unknown field type \"" + t + "\"");
    f.pxType = static_cast<PxType>(letter);
    switch (f.pxType) {
      case PxType::Alpha:
        if (digits.empty()) fail("Alpha needs a size (A1 to A255)");
        f.size = parseInt(digits, "Alpha size");
        if (f.size < 1 || f.size > 255) fail("Alpha size must be 1 to 255");
        break;
      case PxType::Memo:
        if (digits.empty()) fail("Memo needs a size (M1 to M240)");
        f.size = parseInt(digits, "Memo size");
        if (f.size < 1 || f.size > 240) fail("Memo size must be 1 to 240");
        break;
      case PxType::Binary:
        f.size = digits.empty() ? 0 : parseInt(digits, "Binary size");
        if (f.size < 0 || f.size > 240) fail("Binary size must be 0 to 240");
        break;
      default:
        if (!digits.empty()) fail("field type \"" + t + "\" takes no size");
        f.size = 0;
    }
  }

  void parseCheck(const std::string& item, const FieldDesc& f, CheckDesc& c) const {
    if (item == "required") {
      if (c.required) fail("\"required\" given twice");
      c.required = true;
      return;
    }
    const std::size_t sp = item.find_first_of(" \t");
    if (sp == std::string::npos) fail("unknown check \"" + item + "\"");
    const std::string word = item.substr(0, sp);
    const std::string_view arg = trim(std::string_view(item).substr(sp));
    if (word == "picture") {
      if (!c.picture.empty()) fail("a second picture");
      const std::string pic = quoted(arg);
      if (pic.empty() || pic.size() > kMaxPicture) fail("a picture holds 1 to 175 characters");
      c.picture = pic;
      return;
    }
    bool* has = nullptr;
    CheckValue* value = nullptr;
    ValueArea* area = nullptr;
    if (word == "min") {
      has = &c.hasMin, value = &c.minValue, area = &c.minArea;
    } else if (word == "max") {
      has = &c.hasMax, value = &c.maxValue, area = &c.maxArea;
    } else if (word == "default") {
      has = &c.hasDefault, value = &c.defaultValue, area = &c.defaultArea;
    } else {
      fail("unknown check \"" + word + "\"");
    }
    if (*has) fail("\"" + word + "\" given twice");
    *value = parseValue(arg, f);
    *area = encodeValueArea(f.pxType, *value);
    *has = true;
  }

  CheckValue parseValue(std::string_view arg, const FieldDesc& f) const {
    switch (f.pxType) {
      case PxType::Number:
      case PxType::Money: {
        if (!plainDecimal(arg)) fail("\"" + std::string(arg) + "\" is not a number");
        double d = 0;
        const auto [ptr, ec] = std::from_chars(arg.data(), arg.data() + arg.size(), d);
        if (arg.empty() || ec != std::errc() || ptr != arg.data() + arg.size() || !std::isfinite(d))
          fail("\"" + std::string(arg) + "\" is not a number");
        return d;
      }
      case PxType::Short:
      case PxType::LongInt: {
        const long long v = parseLong(arg, "integer value");
        const long long lo = f.pxType == PxType::Short ? std::numeric_limits<std::int16_t>::min()
                                                       : std::numeric_limits<std::int32_t>::min();
        const long long hi = f.pxType == PxType::Short ? std::numeric_limits<std::int16_t>::max()
                                                       : std::numeric_limits<std::int32_t>::max();
        if (v < lo || v > hi) fail("\"" + std::string(arg) + "\" is out of the field's range");
        return static_cast<std::int32_t>(v);
      }
      case PxType::Logical:
        if (arg == "True") return true;
        if (arg == "False") return false;
        fail("a Logical value is True or False, not \"" + std::string(arg) + "\"");
      case PxType::Alpha: {
        std::string s = quoted(arg);
        if (s.size() > static_cast<std::size_t>(f.size))
          fail("text \"" + s + "\" is longer than the field (" + std::to_string(f.size) + ")");
        return s;
      }
      default:
        fail("a field of type " + typeText(f.pxType, f.size) + " takes no minimum, maximum or default");
    }
  }

  std::string quoted(std::string_view arg) const {
    if (arg.size() < 2 || arg.front() != '"' || arg.back() != '"')
      fail("expected a quoted text, not " + std::string(arg));
    const std::string_view inner = arg.substr(1, arg.size() - 2);
    if (inner.find('"') != std::string_view::npos) fail("a quoted text cannot hold a quote");
    return std::string(inner);
  }

  static bool lessThan(const CheckValue& a, const CheckValue& b) {
    if (a.index() != b.index()) return false;
    if (const double* d = std::get_if<double>(&a)) return *d < std::get<double>(b);
    if (const std::int32_t* i = std::get_if<std::int32_t>(&a)) return *i < std::get<std::int32_t>(b);
    if (const std::string* s = std::get_if<std::string>(&a)) return *s < std::get<std::string>(b);
    return false;  // Logical: no order to keep
  }

  // Digits with an optional minus sign and an optional fraction: "-1", "0.25".
  static bool plainDecimal(std::string_view s) {
    if (!s.empty() && s.front() == '-') s.remove_prefix(1);
    const std::size_t point = s.find('.');
    const std::string_view whole = s.substr(0, point);
    const std::string_view frac = point == std::string_view::npos ? std::string_view("0") : s.substr(point + 1);
    auto digits = [](std::string_view d) {
      if (d.empty()) return false;
      for (char c : d) {
        if (c < '0' || c > '9') return false;
      }
      return true;
    };
    return digits(whole) && digits(frac);
  }

  long long parseLong(std::string_view s, const char* what) const {
    long long v = 0;
    const auto [ptr, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
    if (s.empty() || ec != std::errc() || ptr != s.data() + s.size())
      fail(std::string("\"") + std::string(s) + "\" is not a valid " + what);
    return v;
  }
  int parseInt(std::string_view s, const char* what) const {
    const long long v = parseLong(s, what);
    if (v < 0 || v > 1000000) fail(std::string(what) + " out of range");
    return static_cast<int>(v);
  }

  // Key field positions (from 1) for the names; exact names, keyable types, no repeats.
  std::vector<int> keyFields(const std::vector<std::string>& names, int& keyLength) const {
    if (names.empty()) fail("a key needs at least one field");
    if (names.size() > kMaxKeyFields) fail("a key holds at most 16 fields");
    std::vector<int> out;
    keyLength = 0;
    for (const std::string& n : names) {
      const FieldDesc* f = nullptr;
      for (const FieldDesc& x : cur_.fields) {
        if (x.name == n) f = &x;
      }
      if (!f) fail("key field \"" + n + "\" is not a field of the table (names must match exactly)");
      const int bytes = keyBytes(f->pxType, f->size);
      if (bytes == 0) fail("field \"" + n + "\" of type " + typeText(f->pxType, f->size) + " cannot be keyed");
      for (int pos : out) {
        if (pos == f->position + 1) fail("field \"" + n + "\" appears twice in one key");
      }
      out.push_back(f->position + 1);
      keyLength += bytes;
    }
    return out;
  }

  void onPrimary(std::string_view rest) {
    needOpen("primary");
    if (phase_ != Phase::Fields) fail("the primary key comes after the fields and before the indexes");
    const std::vector<std::string> p = parts(rest);
    IndexDesc ix;
    ix.keyFields = keyFields(p, ix.keyLength);
    for (std::size_t i = 0; i < ix.keyFields.size(); ++i) {
      if (ix.keyFields[i] != static_cast<int>(i) + 1)
        fail("the primary key must be the leading fields in table order (\"" + p[i] + "\" is not field " +
             std::to_string(i + 1) + ")");
    }
    ix.primary = ix.unique = ix.maintained = true;
    cur_.indexes.push_back(std::move(ix));
    phase_ = Phase::Keyed;
  }

  void onIndex(std::string_view rest) {
    needOpen("index");
    if (phase_ == Phase::Head) fail("indexes come after the fields");
    phase_ = Phase::Indexes;
    std::vector<std::string> p = parts(rest);
    if (p.size() < 3) fail("an index needs a name, a kind (ci or cs) and its fields");
    IndexDesc ix;
    ix.name = p[0];
    if (ix.name.size() > kMaxIndexName) fail("index name \"" + ix.name + "\" is longer than 31 characters");
    for (const std::string& n : indexNames_) {
      if (base::SameText(n, ix.name)) fail("index \"" + ix.name + "\" is defined twice");
    }
    const std::string kind = p[1];
    p.erase(p.begin(), p.begin() + 2);
    ix.keyFields = keyFields(p, ix.keyLength);
    ix.maintained = true;
    if (kind == "ci") {
      if (csCount_ > 0) fail("a table has either case-insensitive or case-sensitive indexes, not both");
      ix.caseInsensitive = true;
      ++ciCount_;
    } else if (kind == "cs") {
      if (ciCount_ > 0) fail("a table has either case-insensitive or case-sensitive indexes, not both");
      if (p.size() != 1) fail("a case-sensitive index has exactly one field");
      if (p[0] != ix.name) fail("a case-sensitive index is named as its field");
      ix.id = ix.keyFields.front();
      ++csCount_;
    } else {
      fail("index kind must be ci or cs, not \"" + kind + "\"");
    }
    indexNames_.push_back(ix.name);
    cur_.indexes.push_back(std::move(ix));
  }

  void onEnd(std::string_view rest) {
    needOpen("end");
    if (!rest.empty()) fail("\"end\" takes nothing after it");
    if (cur_.fields.empty()) fail("table " + cur_.fileName + " has no fields");
    if (static_cast<int>(cur_.fields.size()) > limits_.fields)
      fail("table " + cur_.fileName + " has more fields than the name space allows (" + std::to_string(limits_.fields) + ")");
    if (static_cast<int>(cur_.indexes.size()) > limits_.indexes)
      fail("table " + cur_.fileName + " has more indexes than the name space allows (" + std::to_string(limits_.indexes) + ")");
    if (static_cast<int>(cur_.checks.size()) > limits_.checks)
      fail("table " + cur_.fileName + " has more validity checks than the name space allows (" +
           std::to_string(limits_.checks) + ")");
    // Case-insensitive identifiers count back so that the last-defined one has 256.
    int ci = 0;
    for (std::size_t i = 0; i < cur_.indexes.size(); ++i) {
      IndexDesc& ix = cur_.indexes[i];
      ix.blockSize = cur_.blockSize;
      ix.restructureNumber = static_cast<int>(i) + 1;
      if (ix.caseInsensitive) ix.id = 256 + (ciCount_ - 1 - ci++);
    }
    tables_.push_back(std::move(cur_));
    open_ = false;
  }

  std::string_view text_;
  DefNamespace ns_;
  DefLimits limits_;
  std::string_view source_;
  int line_ = 0;
  bool sawNamespace_ = false;
  bool open_ = false;
  Phase phase_ = Phase::Head;
  bool blockSizeSet_ = false;
  int ciCount_ = 0;
  int csCount_ = 0;
  std::vector<std::string> indexNames_;
  TableDef cur_;
  std::vector<TableDef> tables_;
};

}  // namespace

std::vector<TableDef> parseTableDefs(std::string_view text, DefNamespace ns, std::string_view sourceName) {
  return Parser(text, ns, sourceName).run();
}

}  // namespace qx::db
