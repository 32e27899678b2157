#include "qx/paradox/expr.h"

#include <cmath>
#include <regex>

#include "qx/base/ctext.h"
#include "qx/base/format.h"
#include "qx/paradox/dberror.h"

namespace qx::paradox {

using qx::base::SameText;

// ---------------------------------------------------------------- scalars

Scalar scalarOf(const Value& value) {
  if (value.isNull()) return Scalar::null();
  switch (value.type()) {
    case FieldType::Alpha:
      return Scalar::ofText(value.text());
    case FieldType::Number:
    case FieldType::Money:
      return Scalar::ofNumber(value.number());
    case FieldType::Short:
    case FieldType::Long:
    case FieldType::AutoInc:
      return Scalar::ofNumber(value.integer());
    case FieldType::Bcd:
      return Scalar::ofNumber(value.bcd().value);
    case FieldType::Logical:
      return Scalar::ofBool(value.logical());
    case FieldType::Date:
      return Scalar::ofDateTime(toDateTime(value.date()));
    case FieldType::Time:
      return Scalar::ofDateTime(toDateTime(value.time()));
    case FieldType::Timestamp:
      return Scalar::ofDateTime(toDateTime(value.timestamp()));
    default:
      if (auto s = std::get_if<std::string>(&value.data())) return Scalar::ofText(*s);
      return Scalar::null();
  }
}

namespace {

std::string numberText(double v) { return qx::base::FloatToStr(v); }

std::optional<double> textToNumber(const std::string& t) { return qx::base::TryStrToFloat(t); }

std::optional<double> textToDateTime(const std::string& t) {
  try {
    return qx::base::StrToDateTime(t);
  } catch (const qx::base::ConvertError&) {
    return std::nullopt;
  }
}

std::optional<bool> textToBool(const std::string& t) {
  const std::string u = qx::base::UpperCase(qx::base::Trim(t));
  if (u == "TRUE" || u == "T" || u == "YES" || u == "Y" || u == "1") return true;
  if (u == "FALSE" || u == "F" || u == "NO" || u == "N" || u == "0") return false;
  return std::nullopt;
}

[[noreturn]] void convertError(const std::string& text, const char* what) {
  throw DatabaseError("'" + text + "' is not a valid " + what);
}

int cmpText(const std::string& a, const std::string& b, bool ci) {
  if (ci) return qx::base::CompareText(a, b);
  const int c = a.compare(b);
  return c < 0 ? -1 : (c > 0 ? 1 : 0);
}

int cmpNum(double a, double b) { return a < b ? -1 : (a > b ? 1 : 0); }

}  // namespace

int compareScalars(const Scalar& a, const Scalar& b, bool ci) {
  using K = Scalar::Kind;
  if (a.isNull() || b.isNull()) return a.isNull() == b.isNull() ? 0 : (a.isNull() ? -1 : 1);
  if (a.kind == b.kind) {
    switch (a.kind) {
      case K::Text: return cmpText(a.text, b.text, ci);
      case K::Bool: return cmpNum(a.boolean, b.boolean);
      default: return cmpNum(a.number, b.number);
    }
  }
  // Mixed kinds: convert the text side to the other side's kind.
  auto asKind = [&](const Scalar& s, K kind) -> std::optional<double> {
    switch (s.kind) {
      case K::Number:
      case K::DateTime: return s.number;
      case K::Bool: return s.boolean ? 1.0 : 0.0;
      case K::Text:
        if (kind == K::DateTime) return textToDateTime(s.text);
        if (kind == K::Bool) {
          if (auto b = textToBool(s.text)) return *b ? 1.0 : 0.0;
          return std::nullopt;
        }
        return textToNumber(s.text);
      default: return std::nullopt;
    }
  };
  const K target = a.kind == K::Text ? b.kind : a.kind;
  const auto x = asKind(a, target), y = asKind(b, target);
  if (x && y) return cmpNum(*x, *y);
  // Not convertible: compare the texts.
  auto txt = [](const Scalar& s) {
    switch (s.kind) {
      case K::Text: return s.text;
      case K::Bool: return std::string(s.boolean ? "True" : "False");
      default: return numberText(s.number);
    }
  };
  return cmpText(txt(a), txt(b), ci);
}

Value valueFor(FieldType type, int declaredSize, const Scalar& s) {
  using K = Scalar::Kind;
  if (s.isNull()) return Value(type, std::monostate{});
  auto number = [&]() -> double {
    switch (s.kind) {
      case K::Number:
      case K::DateTime: return s.number;
      case K::Bool: return s.boolean ? 1 : 0;
      case K::Text:
        if (qx::base::Trim(s.text).empty()) return NAN;
        if (auto v = textToNumber(s.text)) return *v;
        convertError(s.text, "floating point value");
      default: return 0;
    }
  };
  switch (type) {
    case FieldType::Alpha:
    case FieldType::Memo:
    case FieldType::FmtMemo: {
      std::string t;
      switch (s.kind) {
        case K::Text: t = s.text; break;
        case K::Bool: t = s.boolean ? "True" : "False"; break;
        case K::DateTime: t = qx::base::DateTimeToStr(s.number); break;
        default: t = numberText(s.number); break;
      }
      if (type == FieldType::Alpha) {
        if (t.empty()) return Value(type, std::monostate{});
        if (declaredSize > 0 && static_cast<int>(t.size()) > declaredSize) {
          // Cut on a character boundary of the UTF-8 text.
          std::size_t cut = static_cast<std::size_t>(declaredSize);
          while (cut > 0 && (static_cast<unsigned char>(t[cut]) & 0xC0) == 0x80) --cut;
          t.resize(cut);
        }
      }
      return Value(type, t);
    }
    case FieldType::Number:
    case FieldType::Money: {
      const double v = number();
      if (std::isnan(v)) return Value(type, std::monostate{});
      return Value(type, v);
    }
    case FieldType::Short:
    case FieldType::Long:
    case FieldType::AutoInc: {
      double v;
      if (s.kind == K::Text) {
        if (qx::base::Trim(s.text).empty()) return Value(type, std::monostate{});
        auto i = qx::base::TryStrToInt(s.text);
        if (!i) convertError(s.text, "integer value");
        v = *i;
      } else {
        v = std::round(number());
      }
      const double lo = type == FieldType::Short ? -32768.0 : -2147483648.0;
      const double hi = type == FieldType::Short ? 32767.0 : 2147483647.0;
      if (!(v >= lo && v <= hi)) throw DatabaseError("Value " + numberText(v) + " is out of range");
      return Value(type, static_cast<std::int32_t>(v));
    }
    case FieldType::Bcd: {
      const double v = number();
      if (std::isnan(v)) return Value(type, std::monostate{});
      Bcd b;
      b.value = v;
      b.text = qx::base::Format("%.*f", {std::int64_t{declaredSize}, v});
      return Value(type, b);
    }
    case FieldType::Logical: {
      if (s.kind == K::Bool) return Value(type, s.boolean);
      if (s.kind == K::Text) {
        if (qx::base::Trim(s.text).empty()) return Value(type, std::monostate{});
        if (auto b = textToBool(s.text)) return Value(type, *b);
        convertError(s.text, "boolean value");
      }
      return Value(type, s.number != 0);
    }
    case FieldType::Date:
    case FieldType::Time:
    case FieldType::Timestamp: {
      double dt;
      if (s.kind == K::Text) {
        if (qx::base::Trim(s.text).empty()) return Value(type, std::monostate{});
        auto v = textToDateTime(s.text);
        if (!v) convertError(s.text, "date and time");
        dt = *v;
      } else {
        dt = s.number;
      }
      const double day = std::floor(dt);
      const auto ms = static_cast<std::int32_t>(std::llround((dt - day) * 86400000.0));
      const auto days = static_cast<std::int32_t>(day) + kDateTimeEpochDays;
      if (type == FieldType::Date) return Value(type, Date{days});
      if (type == FieldType::Time) return Value(type, Time{ms});
      return Value(type, Timestamp{days, ms});
    }
    default:
      if (s.kind == K::Text) return Value(type, std::vector<std::uint8_t>(s.text.begin(), s.text.end()));
      throw DatabaseError("Type mismatch in expression");
  }
}

// ---------------------------------------------------------------- tokens

std::vector<Token> tokenize(std::string_view text) {
  std::vector<Token> out;
  std::size_t i = 0;
  auto isIdentStart = [](char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_' || static_cast<unsigned char>(c) >= 0x80;
  };
  auto isIdent = [&](char c) { return isIdentStart(c) || (c >= '0' && c <= '9') || c == '#' || c == '$'; };
  while (i < text.size()) {
    const char c = text[i];
    if (c == ' ' || c == '\t' || c == '\r' || c == '\n') {
      ++i;
      continue;
    }
    Token t;
    t.pos = i;
    if (c == '\'' || c == '"') {
      std::string s;
      std::size_t j = i + 1;
      bool closed = false;
      while (j < text.size()) {
        if (text[j] == c) {
          if (j + 1 < text.size() && text[j + 1] == c) {  // doubled quote
            s += c;
            j += 2;
            continue;
          }
          closed = true;
          break;
        }
        s += text[j++];
      }
      if (!closed) throw DatabaseError("Unterminated string at position " + std::to_string(i + 1));
      t.kind = c == '"' ? Token::Kind::QuotedIdent : Token::Kind::String;
      t.text = s;
      i = j + 1;
    } else if ((c >= '0' && c <= '9') || (c == '.' && i + 1 < text.size() && text[i + 1] >= '0' && text[i + 1] <= '9')) {
      std::size_t j = i;
      while (j < text.size() && ((text[j] >= '0' && text[j] <= '9') || text[j] == '.')) ++j;
      if (j < text.size() && (text[j] == 'e' || text[j] == 'E')) {
        std::size_t k = j + 1;
        if (k < text.size() && (text[k] == '+' || text[k] == '-')) ++k;
        if (k < text.size() && text[k] >= '0' && text[k] <= '9') {
          j = k;
          while (j < text.size() && text[j] >= '0' && text[j] <= '9') ++j;
        }
      }
      t.kind = Token::Kind::Number;
      t.text = std::string(text.substr(i, j - i));
      const std::optional<double> number = qx::base::ParseDecimal(t.text);
      if (!number) throw DatabaseError("Invalid number \"" + t.text + "\"");
      t.number = *number;
      i = j;
    } else if (isIdentStart(c)) {
      std::size_t j = i;
      while (j < text.size() && isIdent(text[j])) ++j;
      t.kind = Token::Kind::Ident;
      t.text = std::string(text.substr(i, j - i));
      i = j;
    } else if (c == ':' && i + 1 < text.size() && isIdentStart(text[i + 1])) {
      std::size_t j = i + 1;
      while (j < text.size() && isIdent(text[j])) ++j;
      t.kind = Token::Kind::Param;
      t.text = std::string(text.substr(i + 1, j - i - 1));
      i = j;
    } else if (c == '[') {
      const std::size_t close = text.find(']', i);
      if (close == std::string_view::npos) throw DatabaseError("Unterminated field name at position " + std::to_string(i + 1));
      t.kind = Token::Kind::QuotedIdent;
      t.text = std::string(text.substr(i + 1, close - i - 1));
      i = close + 1;
    } else {
      auto two = text.substr(i, 2);
      if (two == "<>" || two == "<=" || two == ">=" || two == "!=") {
        t.kind = Token::Kind::Op;
        t.text = two == "!=" ? "<>" : std::string(two);
        i += 2;
      } else if (c == '=' || c == '<' || c == '>' || c == '+' || c == '-' || c == '/') {
        t.kind = Token::Kind::Op;
        t.text = std::string(1, c);
        ++i;
      } else if (c == '*') {
        t.kind = Token::Kind::Star;
        t.text = "*";
        ++i;
      } else if (c == '(') {
        t.kind = Token::Kind::LParen;
        ++i;
      } else if (c == ')') {
        t.kind = Token::Kind::RParen;
        ++i;
      } else if (c == ',') {
        t.kind = Token::Kind::Comma;
        ++i;
      } else if (c == '.') {
        t.kind = Token::Kind::Dot;
        ++i;
      } else if (c == ';') {
        t.kind = Token::Kind::Semicolon;
        ++i;
      } else {
        throw DatabaseError(std::string("Invalid character '") + c + "' at position " + std::to_string(i + 1));
      }
    }
    out.push_back(std::move(t));
  }
  Token end;
  end.pos = text.size();
  out.push_back(end);
  return out;
}

// ---------------------------------------------------------------- tree

struct ExprNode {
  enum class Kind { Literal, Field, Param, Compare, And, Or, Not, IsNull, Arith, Neg };
  Kind kind = Kind::Literal;
  Scalar literal;
  int field = -1;
  std::string name;  // parameter name (upper-cased) or operator
  bool negate = false;
  std::unique_ptr<ExprNode> a, b;
};

namespace {

using Node = std::unique_ptr<ExprNode>;

class Parser {
 public:
  Parser(const std::vector<Token>& toks, std::size_t& pos, const TableSchema& schema)
      : t_(toks), pos_(pos), schema_(schema) {}

  Node parseOr() {
    Node left = parseAnd();
    while (isWord("OR")) {
      ++pos_;
      Node n = make(ExprNode::Kind::Or);
      n->a = std::move(left);
      n->b = parseAnd();
      left = std::move(n);
    }
    return left;
  }

 private:
  const Token& cur() const { return t_[pos_]; }
  bool isWord(const char* w) const { return cur().kind == Token::Kind::Ident && SameText(cur().text, w); }
  static Node make(ExprNode::Kind k) {
    auto n = std::make_unique<ExprNode>();
    n->kind = k;
    return n;
  }
  [[noreturn]] void fail(const std::string& what) const {
    throw DatabaseError(what + " at position " + std::to_string(cur().pos + 1));
  }

  Node parseAnd() {
    Node left = parseNot();
    while (isWord("AND")) {
      ++pos_;
      Node n = make(ExprNode::Kind::And);
      n->a = std::move(left);
      n->b = parseNot();
      left = std::move(n);
    }
    return left;
  }

  Node parseNot() {
    if (isWord("NOT")) {
      ++pos_;
      Node n = make(ExprNode::Kind::Not);
      n->a = parseNot();
      return n;
    }
    return parsePredicate();
  }

  Node parsePredicate() {
    Node left = parseAdditive();
    if (isWord("IS")) {
      ++pos_;
      bool negate = false;
      if (isWord("NOT")) {
        negate = true;
        ++pos_;
      }
      if (!isWord("NULL")) fail("NULL expected");
      ++pos_;
      Node n = make(ExprNode::Kind::IsNull);
      n->negate = negate;
      n->a = std::move(left);
      return n;
    }
    if (cur().kind == Token::Kind::Op && (cur().text == "=" || cur().text == "<>" || cur().text == "<" ||
                                          cur().text == ">" || cur().text == "<=" || cur().text == ">=")) {
      const std::string op = cur().text;
      ++pos_;
      // "= NULL" and "<> NULL" are blank tests.
      if (isWord("NULL") && (op == "=" || op == "<>")) {
        ++pos_;
        Node n = make(ExprNode::Kind::IsNull);
        n->negate = op == "<>";
        n->a = std::move(left);
        return n;
      }
      Node n = make(ExprNode::Kind::Compare);
      n->name = op;
      n->a = std::move(left);
      n->b = parseAdditive();
      return n;
    }
    return left;
  }

  Node parseAdditive() {
    Node left = parseTerm();
    while (cur().kind == Token::Kind::Op && (cur().text == "+" || cur().text == "-")) {
      Node n = make(ExprNode::Kind::Arith);
      n->name = cur().text;
      ++pos_;
      n->a = std::move(left);
      n->b = parseTerm();
      left = std::move(n);
    }
    return left;
  }

  Node parseTerm() {
    Node left = parseUnary();
    while (cur().kind == Token::Kind::Star || (cur().kind == Token::Kind::Op && cur().text == "/")) {
      Node n = make(ExprNode::Kind::Arith);
      n->name = cur().kind == Token::Kind::Star ? "*" : "/";
      ++pos_;
      n->a = std::move(left);
      n->b = parseUnary();
      left = std::move(n);
    }
    return left;
  }

  Node parseUnary() {
    if (cur().kind == Token::Kind::Op && cur().text == "-") {
      ++pos_;
      Node n = make(ExprNode::Kind::Neg);
      n->a = parseUnary();
      return n;
    }
    return parsePrimary();
  }

  Node fieldNode(const std::string& name, bool quoted) {
    const int idx = schema_.fieldIndex(name);
    if (idx < 0) {
      if (quoted) {  // a double-quoted text that names no field is a text literal
        Node n = make(ExprNode::Kind::Literal);
        n->literal = Scalar::ofText(name);
        return n;
      }
      throw DatabaseError("Field '" + name + "' not found");
    }
    Node n = make(ExprNode::Kind::Field);
    n->field = idx;
    return n;
  }

  Node parsePrimary() {
    if (++depth_ > 200) fail("Expression nested too deeply");
    struct Leave {
      int& d;
      ~Leave() { --d; }
    } leave{depth_};
    const Token& t = cur();
    switch (t.kind) {
      case Token::Kind::Number: {
        ++pos_;
        Node n = make(ExprNode::Kind::Literal);
        n->literal = Scalar::ofNumber(t.number);
        return n;
      }
      case Token::Kind::String: {
        ++pos_;
        Node n = make(ExprNode::Kind::Literal);
        n->literal = Scalar::ofText(t.text);
        return n;
      }
      case Token::Kind::Param: {
        ++pos_;
        Node n = make(ExprNode::Kind::Param);
        n->name = qx::base::UpperCase(t.text);
        return n;
      }
      case Token::Kind::LParen: {
        ++pos_;
        Node n = parseOr();
        if (cur().kind != Token::Kind::RParen) fail("')' expected");
        ++pos_;
        return n;
      }
      case Token::Kind::QuotedIdent:
      case Token::Kind::Ident: {
        if (t.kind == Token::Kind::Ident) {
          if (SameText(t.text, "TRUE") || SameText(t.text, "FALSE")) {
            ++pos_;
            Node n = make(ExprNode::Kind::Literal);
            n->literal = Scalar::ofBool(SameText(t.text, "TRUE"));
            return n;
          }
          if (SameText(t.text, "NULL")) {
            ++pos_;
            return make(ExprNode::Kind::Literal);
          }
        }
        std::string name = t.text;
        bool quoted = t.kind == Token::Kind::QuotedIdent;
        ++pos_;
        // table.field: the qualifier is the statement's one table.
        if (cur().kind == Token::Kind::Dot &&
            (t_[pos_ + 1].kind == Token::Kind::Ident || t_[pos_ + 1].kind == Token::Kind::QuotedIdent)) {
          ++pos_;
          name = cur().text;
          ++pos_;
          if (schema_.fieldIndex(name) < 0) throw DatabaseError("Field '" + name + "' not found");
          quoted = false;
        }
        return fieldNode(name, quoted);
      }
      default:
        fail("Expression expected");
    }
  }

  const std::vector<Token>& t_;
  std::size_t& pos_;
  const TableSchema& schema_;
  int depth_ = 0;
};

Scalar eval(const ExprNode& n, const EvalContext& ctx);

bool truthy(const Scalar& s) { return s.kind == Scalar::Kind::Bool ? s.boolean : false; }

bool textMatches(const Scalar& field, const Scalar& literal, const EvalContext& ctx, int& cmp) {
  // Partial compare: 'abc*' matches every text that starts with "abc".
  if (!ctx.partialCompare || literal.kind != Scalar::Kind::Text || field.kind != Scalar::Kind::Text) return false;
  if (literal.text.empty() || literal.text.back() != '*') return false;
  const std::string prefix = literal.text.substr(0, literal.text.size() - 1);
  const std::string head = field.text.substr(0, prefix.size());
  cmp = cmpText(head, prefix, ctx.caseInsensitive);
  return true;
}

Scalar eval(const ExprNode& n, const EvalContext& ctx) {
  using K = ExprNode::Kind;
  switch (n.kind) {
    case K::Literal: return n.literal;
    case K::Field: return ctx.fieldValue ? ctx.fieldValue(n.field) : Scalar::null();
    case K::Param: {
      if (!ctx.params) throw DatabaseError("Parameter '" + n.name + "' has no value");
      auto it = ctx.params->find(n.name);
      if (it == ctx.params->end()) throw DatabaseError("Parameter '" + n.name + "' has no value");
      return it->second;
    }
    case K::And: {
      const Scalar a = eval(*n.a, ctx);
      if (a.kind == Scalar::Kind::Bool && !a.boolean) return Scalar::ofBool(false);
      return Scalar::ofBool(truthy(a) && truthy(eval(*n.b, ctx)));
    }
    case K::Or: {
      if (truthy(eval(*n.a, ctx))) return Scalar::ofBool(true);
      return Scalar::ofBool(truthy(eval(*n.b, ctx)));
    }
    case K::Not: {
      const Scalar a = eval(*n.a, ctx);
      if (a.isNull()) return Scalar::null();
      return Scalar::ofBool(!truthy(a));
    }
    case K::IsNull: {
      const Scalar a = eval(*n.a, ctx);
      const bool blank = a.isNull() || (a.kind == Scalar::Kind::Text && a.text.empty());
      return Scalar::ofBool(n.negate ? !blank : blank);
    }
    case K::Compare: {
      Scalar a = eval(*n.a, ctx), b = eval(*n.b, ctx);
      // A blank text field equals the empty text: the engine stores empty texts as blanks.
      if (a.isNull() && b.kind == Scalar::Kind::Text && b.text.empty()) a = b;
      if (b.isNull() && a.kind == Scalar::Kind::Text && a.text.empty()) b = a;
      if (a.isNull() || b.isNull()) return Scalar::ofBool(false);
      int c;
      if (!textMatches(a, b, ctx, c) && !textMatches(b, a, ctx, c)) c = compareScalars(a, b, ctx.caseInsensitive);
      bool r;
      if (n.name == "=") r = c == 0;
      else if (n.name == "<>") r = c != 0;
      else if (n.name == "<") r = c < 0;
      else if (n.name == ">") r = c > 0;
      else if (n.name == "<=") r = c <= 0;
      else r = c >= 0;
      return Scalar::ofBool(r);
    }
    case K::Neg: {
      const Scalar a = eval(*n.a, ctx);
      if (a.isNull()) return a;
      if (a.kind != Scalar::Kind::Number) throw DatabaseError("Type mismatch in expression");
      return Scalar::ofNumber(-a.number);
    }
    case K::Arith: {
      const Scalar a = eval(*n.a, ctx), b = eval(*n.b, ctx);
      if (a.isNull() || b.isNull()) return Scalar::null();
      if (n.name == "+" && a.kind == Scalar::Kind::Text && b.kind == Scalar::Kind::Text)
        return Scalar::ofText(a.text + b.text);
      auto num = [](const Scalar& s) -> double {
        if (s.kind == Scalar::Kind::Number || s.kind == Scalar::Kind::DateTime) return s.number;
        if (s.kind == Scalar::Kind::Text)
          if (auto v = textToNumber(s.text)) return *v;
        throw DatabaseError("Type mismatch in expression");
      };
      const double x = num(a), y = num(b);
      if (n.name == "+") return Scalar::ofNumber(x + y);
      if (n.name == "-") return Scalar::ofNumber(x - y);
      if (n.name == "*") return Scalar::ofNumber(x * y);
      if (y == 0) throw DatabaseError("Division by zero");
      return Scalar::ofNumber(x / y);
    }
  }
  return Scalar::null();
}

}  // namespace

Expression::Expression() = default;
Expression::~Expression() = default;
Expression::Expression(Expression&&) noexcept = default;
Expression& Expression::operator=(Expression&&) noexcept = default;
Expression::Expression(std::unique_ptr<ExprNode> root) : root_(std::move(root)) {}

Expression parseExpression(const std::vector<Token>& tokens, std::size_t& pos, const TableSchema& schema) {
  Parser p(tokens, pos, schema);
  return Expression(p.parseOr());
}

Expression Expression::parse(std::string_view text, const TableSchema& schema) {
  const auto tokens = tokenize(text);
  std::size_t pos = 0;
  if (tokens.front().kind == Token::Kind::End) return Expression();
  Expression e = parseExpression(tokens, pos, schema);
  if (tokens[pos].kind != Token::Kind::End)
    throw DatabaseError("Unexpected text at position " + std::to_string(tokens[pos].pos + 1));
  return e;
}

Scalar Expression::evaluate(const EvalContext& ctx) const { return root_ ? eval(*root_, ctx) : Scalar::ofBool(true); }

namespace {
void collect(const ExprNode* n, std::vector<int>& fields) {
  if (!n) return;
  if (n->kind == ExprNode::Kind::Field) fields.push_back(n->field);
  collect(n->a.get(), fields);
  collect(n->b.get(), fields);
}
}  // namespace

void Expression::collectFields(std::vector<int>& fields) const { collect(root_.get(), fields); }

namespace {
std::optional<std::pair<int, double>> numberEquality(const ExprNode* n) {
  if (!n) return std::nullopt;
  if (n->kind == ExprNode::Kind::And) {
    if (auto e = numberEquality(n->a.get())) return e;
    return numberEquality(n->b.get());
  }
  if (n->kind != ExprNode::Kind::Compare || n->name != "=" || !n->a || !n->b) return std::nullopt;
  const ExprNode* field = n->a.get();
  const ExprNode* literal = n->b.get();
  if (field->kind != ExprNode::Kind::Field) std::swap(field, literal);
  if (field->kind != ExprNode::Kind::Field || literal->kind != ExprNode::Kind::Literal ||
      literal->literal.kind != Scalar::Kind::Number)
    return std::nullopt;
  return std::make_pair(field->field, literal->literal.number);
}
}  // namespace

std::optional<std::pair<int, double>> Expression::requiredNumberEquality() const { return numberEquality(root_.get()); }

bool Expression::test(const EvalContext& ctx) const { return !root_ || truthy(eval(*root_, ctx)); }

Expression parseFilterLine(std::string_view line, const TableSchema& schema) {
  try {
    return Expression::parse(line, schema);
  } catch (const DatabaseError&) {
    // The grid pack's own form: "field op value" with the value as plain text.
    // The value may not start like an operator or a quoted text: those are broken expressions.
    static const std::regex form(R"(^\s*([^=<>!'"()]+?)\s*(<>|<=|>=|=|<|>)\s*([^=<>'"(\s].*?)?\s*$)");
    std::cmatch m;
    const std::string s(line);
    if (!std::regex_match(s.c_str(), m, form)) throw;
    const std::string fieldName = m[1].str();
    const int idx = schema.fieldIndex(fieldName);
    if (idx < 0) throw DatabaseError("Field '" + fieldName + "' not found");
    auto node = std::make_unique<ExprNode>();
    node->kind = ExprNode::Kind::Compare;
    node->name = m[2].str();
    node->a = std::make_unique<ExprNode>();
    node->a->kind = ExprNode::Kind::Field;
    node->a->field = idx;
    node->b = std::make_unique<ExprNode>();
    node->b->kind = ExprNode::Kind::Literal;
    node->b->literal = Scalar::ofText(m[3].str());
    return Expression(std::move(node));
  }
}

}  // namespace qx::paradox
