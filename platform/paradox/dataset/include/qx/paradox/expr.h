#pragma once
// One expression language for text filters and the local SQL subset: comparisons,
// and/or/not, parentheses, quoted strings, numbers, true/false, blank tests
// (IS [NOT] NULL, = NULL), named parameters, + - * /.
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "qx/paradox/types.h"
#include "qx/paradox/value.h"

namespace qx::paradox {

// A value during evaluation.
struct Scalar {
  enum class Kind { Null, Text, Number, Bool, DateTime };
  Kind kind = Kind::Null;
  std::string text;
  double number = 0;  // Number, DateTime (Pascal TDateTime)
  bool boolean = false;

  static Scalar null() { return {}; }
  static Scalar ofText(std::string t) { Scalar s; s.kind = Kind::Text; s.text = std::move(t); return s; }
  static Scalar ofNumber(double v) { Scalar s; s.kind = Kind::Number; s.number = v; return s; }
  static Scalar ofBool(bool v) { Scalar s; s.kind = Kind::Bool; s.boolean = v; return s; }
  static Scalar ofDateTime(double v) { Scalar s; s.kind = Kind::DateTime; s.number = v; return s; }
  bool isNull() const { return kind == Kind::Null; }
};

// A field value as a scalar (memo and blob fields are not comparable and read as null
// unless text is given).
Scalar scalarOf(const Value& value);
// The value a scalar becomes when stored into a field of the type; raises DatabaseError
// when it cannot ("'abc' is not a valid integer value").
Value valueFor(FieldType type, int declaredSize, const Scalar& s);

struct ExprNode;

// Where an expression finds its fields and parameters.
struct EvalContext {
  // The value of field number `field` (0-based in the bound schema).
  std::function<Scalar(int field)> fieldValue;
  std::map<std::string, Scalar, std::less<>>* params = nullptr;  // names upper-cased
  bool caseInsensitive = false;
  bool partialCompare = false;  // a trailing '*' in a text literal matches a prefix
};

class Expression {
 public:
  Expression();
  ~Expression();
  Expression(Expression&&) noexcept;
  Expression& operator=(Expression&&) noexcept;

  // Parses and binds an expression against a schema; every identifier must name a
  // field ("table.field" and "field" alike; a double-quoted name is a field when the
  // schema has it, else a text literal).  Raises DatabaseError with the reason.
  static Expression parse(std::string_view text, const TableSchema& schema);

  Scalar evaluate(const EvalContext& ctx) const;
  // True when the expression evaluates to true (null and false give false).
  bool test(const EvalContext& ctx) const;
  bool empty() const { return !root_; }
  // The fields the expression reads (0-based), so that a view knows what it depends on.
  void collectFields(std::vector<int>& fields) const;
  // A condition "field = number" (either way round) that must hold for the whole
  // expression to hold: the expression itself or a term of its top-level ANDs.
  std::optional<std::pair<int, double>> requiredNumberEquality() const;

  // Internal: the parser fills it.
  explicit Expression(std::unique_ptr<ExprNode> root);

 private:
  std::unique_ptr<ExprNode> root_;
};

// A text filter of the dataset: the engine's expression syntax, or, for the grid
// pack's filter list lines, "field op value" with the value unquoted.
Expression parseFilterLine(std::string_view line, const TableSchema& schema);

// Compares two scalars as the engine does (numbers numerically, texts by bytes or
// ignoring ASCII case, a text against a number or date converted first).  Null sorts
// first.  Returns <0, 0, >0.
int compareScalars(const Scalar& a, const Scalar& b, bool caseInsensitive);

// ---- tokens, shared with the SQL parser

struct Token {
  enum class Kind { End, Ident, QuotedIdent, String, Number, Param, Op, LParen, RParen, Comma, Dot, Star, Semicolon };
  Kind kind = Kind::End;
  std::string text;  // identifier, string content, operator, parameter name
  double number = 0;
  std::size_t pos = 0;
};

std::vector<Token> tokenize(std::string_view text);

// Parses an expression from tokens starting at pos (advanced past it); used by the
// SQL parser.  Identifiers are bound against the schema as by Expression::parse.
Expression parseExpression(const std::vector<Token>& tokens, std::size_t& pos, const TableSchema& schema);

}  // namespace qx::paradox
