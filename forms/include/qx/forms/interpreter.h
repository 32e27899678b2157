#pragma once
// The interpreter of form-field templates: evaluates a computed text's template
// against its backslash-ended answers and the other computed texts of the form,
// and lists the answer fields of a template.
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "qx/forms/tokenizer.h"

namespace qx::forms {

// Resolves a field name: sets Found and, when found, Value to the field's text.
using TFieldValueCallback = std::function<void(std::string& value, bool& found, const std::string& name)>;

class TInterpreter2 {
 public:
  // Nested field lookups deeper than this fail, so a template that names itself,
  // directly or through other computed texts, ends in a syntax error.
  static constexpr int kMaxLookupDepth = 16;
  // Lookups made beneath one outermost lookup; bounds templates that fan out into
  // each other.
  static constexpr int kMaxNestedLookups = 4096;
  // The expression buffer of a CURRENCY call holds this many characters.
  static constexpr std::size_t kExpressionCapacity = 255;

  TInterpreter2();
  ~TInterpreter2();
  TInterpreter2(const TInterpreter2&) = delete;
  TInterpreter2& operator=(const TInterpreter2&) = delete;

  // Output receives the evaluated text of template Prompt with the answers in Text.
  void Interpret(std::string& output, const std::string& prompt, const std::string& text);

  bool HasAnswerFields(const std::string& prompt);
  // The number of GET and GETMONEY identifiers; 0 when the template does not tokenize.
  int CountAnswerFields(const std::string& prompt);
  // Sets the field callback and forgets the texts already reported as invalid numbers.
  void SetFieldCallback(TFieldValueCallback callback);
  // Names: the first argument of every GET and GETMONEY whose arguments parse, in
  // template order; Values[j]: answer j of Text without its backslash (empty when
  // missing). Both empty when the template does not tokenize.
  void ListAnswerFields(const std::string& prompt, const std::string& text, std::vector<std::string>& values,
                        std::vector<std::string>& names);

  // Answer N (from 0) of Answers; the result is its length, 0 when there is none.
  static int GetAnswer(std::string& value, int n, const std::string& answers);
  // The evaluation proper; the result is also stored as the last result.
  std::string Evaluate(const TTokenList& tokens, const std::string& answers);
  bool CurrencyText(std::string& text, const std::string& expression);
  bool CurrencyZeroText(std::string& text, const std::string& expression);
  bool EvaluateExpression(double& value, const std::string& expression);
  // Index stands on the token after the function name; on success it is left on ")".
  static bool ParseArguments(const TTokenList& tokens, TTokenList& args, int& index);
  bool GetFieldNumber(double& value, const std::string& name);
  bool GetFieldValue(std::string& text, const std::string& name);

  // Money form: currency format, 2 decimals, at most 15 significant digits.
  static std::string MoneyText(double value);

  const std::string& templateText() const { return template_; }
  const std::string& result() const { return result_; }
  // The last token list, as the debugging grid shows it.
  const TokenGrid& StringGrid1() const { return grid_; }

 private:
  bool LookupField(std::string& value, const std::string& name);

  std::string template_;
  std::string result_;
  TFieldValueCallback callback_;
  std::set<std::string> reportedTexts_;
  TokenGrid grid_;
  int lookupDepth_ = 0;
  int nestedLookups_ = 0;
};

}  // namespace qx::forms
