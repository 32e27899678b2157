#include "qx/forms/interpreter.h"

#include <algorithm>
#include <cmath>

#include "qx/base/ctext.h"
#include "qx/base/format.h"
#include "qx/base/ui.h"
#include "qx/db/common.h"
#include "qx/db/helpers.h"

namespace qx::forms {

namespace {

using qx::db::DebugMessage;

// Memo texts end at their first zero character.
std::string_view zeroTerminated(std::string_view text) {
  const auto end = text.find('\0');
  return end == std::string_view::npos ? text : text.substr(0, end);
}

bool isIdent(const Token& token, const char* word) {
  return token.kind() == TokenKind::Ident && base::SameText(token.text, word);
}

bool isOperator(const Token& token, const char* text) {
  return token.kind() == TokenKind::Operator && token.text == text;
}

// Keeps the nesting depth right when a callback throws.
struct DepthGuard {
  explicit DepthGuard(int& depth) : depth_(depth) { ++depth_; }
  ~DepthGuard() { --depth_; }
  int& depth_;
};

}  // namespace

TInterpreter2::TInterpreter2() = default;

TInterpreter2::~TInterpreter2() = default;

std::string TInterpreter2::MoneyText(double value) {
  // At most 15 significant digits, as the currency conversion of the platform gives.
  if (std::isfinite(value) && value != 0) {
    value = base::ParseDecimal(base::ScientificDecimal(value, 14)).value_or(value);
  }
  return base::FloatToStrF(value, base::FloatFormat::Currency, 15, 2);
}

void TInterpreter2::Interpret(std::string& output, const std::string& prompt, const std::string& text) {
  // Working texts stay local: a field callback may call back into this instance.
  const std::string templ(zeroTerminated(prompt));
  template_ = templ;
  result_.clear();
  TTokenList tokens;
  int errorPos = 0;
  std::string result;
  if (Tokenize(templ, tokens, errorPos)) {
    tokens.ShowInGrid(grid_);
    result = Evaluate(tokens, text);
  } else {
    // The ten characters starting ten before the error (1-based), or the first ten.
    const std::size_t start = errorPos >= 11 ? static_cast<std::size_t>(errorPos - 11) : 0;
    result = start < templ.size() ? templ.substr(start, 10) : std::string();
  }
  result_ = result;
  output = result;
}

bool TInterpreter2::HasAnswerFields(const std::string& prompt) { return CountAnswerFields(prompt) > 0; }

int TInterpreter2::CountAnswerFields(const std::string& prompt) {
  TTokenList tokens;
  int errorPos = 0;
  if (!Tokenize(zeroTerminated(prompt), tokens, errorPos)) return 0;
  tokens.ShowInGrid(grid_);
  return static_cast<int>(std::count_if(tokens.items().begin(), tokens.items().end(), [](const Token& t) {
    return isIdent(t, "GET") || isIdent(t, "GETMONEY");
  }));
}

void TInterpreter2::SetFieldCallback(TFieldValueCallback callback) {
  callback_ = std::move(callback);
  reportedTexts_.clear();
}

void TInterpreter2::ListAnswerFields(const std::string& prompt, const std::string& text,
                                     std::vector<std::string>& values, std::vector<std::string>& names) {
  values.clear();
  names.clear();
  TTokenList tokens;
  int errorPos = 0;
  if (!Tokenize(zeroTerminated(prompt), tokens, errorPos)) return;
  for (int i = 0; i < tokens.Count(); ++i) {
    if (!isIdent(tokens[i], "GET") && !isIdent(tokens[i], "GETMONEY")) continue;
    TTokenList args;
    int index = i + 1;
    if (!ParseArguments(tokens, args, index)) continue;
    std::string answer;
    GetAnswer(answer, static_cast<int>(names.size()), text);
    names.push_back(args[0].text);
    values.push_back(answer);
  }
}

int TInterpreter2::GetAnswer(std::string& value, int n, const std::string& answers) {
  value.clear();
  const std::string_view text = zeroTerminated(answers);
  const std::size_t len = text.size();
  std::size_t pos = 0;
  for (int k = 0; k < n && pos < len; ++k) {
    std::size_t slash = text.find('\\', pos);
    if (slash == std::string_view::npos) slash = len;
    pos = slash + 1;
    // Answers written with a line break after each backslash.
    if (slash + 1 < len && text[slash + 1] == '\r') pos = slash + 3;
  }
  if (pos >= len) return 0;
  std::size_t end = text.find('\\', pos);
  if (end == std::string_view::npos) end = len;
  value = std::string(text.substr(pos, end - pos));
  return static_cast<int>(value.size());
}

std::string TInterpreter2::Evaluate(const TTokenList& tokens, const std::string& answers) {
  std::string out;
  int counter = 0;
  auto syntaxError = [&](int code) {
    out += "SyntaxError " + std::to_string(code);
    result_ = out;
    return out;
  };
  int i = 0;
  while (i < tokens.Count()) {
    const Token& token = tokens[i];
    switch (token.kind()) {
      case TokenKind::String:
        out += token.text;
        break;
      case TokenKind::Number:
        out += token.text;
        result_ = out;
        return out;
      case TokenKind::Operator:
      case TokenKind::Unknown:
        out += token.text;
        return syntaxError(5);
      case TokenKind::Ident: {
        TTokenList args;
        if (isIdent(token, "GET")) {
          ++i;
          if (!ParseArguments(tokens, args, i)) return syntaxError(1);
          std::string answer;
          GetAnswer(answer, counter, answers);
          out += answer;
          ++counter;
        } else if (isIdent(token, "GETMONEY")) {
          ++i;
          if (!ParseArguments(tokens, args, i)) return syntaxError(2);
          std::string answer;
          if (GetAnswer(answer, counter, answers) == 0) answer = "0.0";
          double amount = 0;
          if (!qx::db::IsBlank(answer)) {
            if (const auto parsed = qx::db::TryParseMoneyText(answer)) {
              amount = *parsed;
            } else {
              base::ui().messageBox(base::MsgKind::Error, "\"" + answer + "\" is not a valid currency amount.",
                                    base::MsgButtons::OK);
            }
          }
          out += MoneyText(amount);
          ++counter;
        } else if (isIdent(token, "CURRENCY") || isIdent(token, "CURRENCYZERO")) {
          const bool zero = isIdent(token, "CURRENCYZERO");
          ++i;
          if (!ParseArguments(tokens, args, i)) return syntaxError(4);
          std::string text;
          const bool ok = zero ? CurrencyZeroText(text, args[0].text) : CurrencyText(text, args[0].text);
          if (!ok) return syntaxError(3);
          out += text;
        } else {
          std::string text;
          if (!GetFieldValue(text, token.text)) return syntaxError(5);
          out += text;
        }
        break;
      }
    }
    ++i;
    if (i < tokens.Count()) ++i;  // the separator, normally +
  }
  result_ = out;
  return out;
}

bool TInterpreter2::CurrencyText(std::string& text, const std::string& expression) {
  double value = 0;
  if (!EvaluateExpression(value, expression)) {
    text = "#ERR";
    return false;
  }
  text = MoneyText(value);
  return true;
}

bool TInterpreter2::CurrencyZeroText(std::string& text, const std::string& expression) {
  double value = 0;
  if (!EvaluateExpression(value, expression)) {
    text = "#ERR";
    return false;
  }
  text = MoneyText(value < 0 ? 0.0 : value);
  return true;
}

bool TInterpreter2::EvaluateExpression(double& value, const std::string& expression) {
  value = 0;
  // The expression buffer holds 255 characters; a longer expression is cut there.
  const std::string_view buffer = zeroTerminated(expression).substr(0, kExpressionCapacity);
  TTokenList tokens;
  int errorPos = 0;
  if (!Tokenize(buffer, tokens, errorPos)) return false;
  if (tokens.Count() % 2 == 0) return true;
  std::string op = "+";
  for (int k = 0; k < tokens.Count(); ++k) {
    const Token& token = tokens[k];
    if (k % 2 == 1) {
      if (token.kind() != TokenKind::Operator) return false;
      op = token.text;
      continue;
    }
    double operand = 0;
    if (token.kind() == TokenKind::Number) {
      operand = qx::db::TryParseMoneyText(token.text).value_or(0.0);
    } else if (token.kind() == TokenKind::Ident) {
      if (!GetFieldNumber(operand, token.text)) return false;
    } else {
      return false;
    }
    if (op == "+") {
      value += operand;
    } else if (op == "-") {
      value -= operand;
    } else if (op == "*") {
      value *= operand;
    } else if (op == "/") {
      if (operand == 0) return false;
      value /= operand;
    } else {
      return false;
    }
  }
  // An overflow has no money form.
  return std::isfinite(value);
}

bool TInterpreter2::ParseArguments(const TTokenList& tokens, TTokenList& args, int& index) {
  args.Clear();
  if (index < tokens.Count() && isOperator(tokens[index], "(")) ++index;
  for (;;) {
    if (index >= tokens.Count() || tokens[index].kind() != TokenKind::String) return false;
    args.Add(tokens[index].text, tokens[index].record);
    ++index;
    if (index >= tokens.Count() || tokens[index].kind() != TokenKind::Operator) return false;
    if (tokens[index].text == ")") return true;
    if (tokens[index].text != ",") return false;
    ++index;
  }
}

bool TInterpreter2::LookupField(std::string& value, const std::string& name) {
  if (lookupDepth_ >= kMaxLookupDepth) {
    DebugMessage("Form field nesting too deep at \"" + name + "\"");
    return false;
  }
  if (lookupDepth_ == 0) {
    nestedLookups_ = 0;
  } else if (++nestedLookups_ > kMaxNestedLookups) {
    DebugMessage("Too many nested form field lookups at \"" + name + "\"");
    return false;
  }
  // A copy, so that a callback replacing itself does not pull the rug from under us.
  const TFieldValueCallback callback = callback_;
  DepthGuard guard(lookupDepth_);
  std::string text;
  bool found = false;
  callback(text, found, name);
  if (found) value = std::move(text);
  return found;
}

bool TInterpreter2::GetFieldNumber(double& value, const std::string& name) {
  value = 0;
  if (!callback_) return false;
  std::string text;
  if (!LookupField(text, name)) return false;
  if (const auto parsed = qx::db::TryParseMoneyText(text)) {
    value = *parsed;
  } else if (reportedTexts_.insert(text).second) {
    base::ui().messageBox(base::MsgKind::Error, "Invalid number:  " + text + "\nAnswer set to 0.0",
                          base::MsgButtons::OK);
  }
  return true;
}

bool TInterpreter2::GetFieldValue(std::string& text, const std::string& name) {
  if (!callback_) {
    DebugMessage("Program error: Interpreter.GetFieldValue");
    text = "#ERR";
    return false;
  }
  if (!LookupField(text, name)) {
    DebugMessage("Unknown form field \"" + name + "\"");
    text = "#ERR";
    return false;
  }
  return true;
}

}  // namespace qx::forms
