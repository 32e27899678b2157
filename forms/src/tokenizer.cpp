#include "qx/forms/tokenizer.h"

#include "qx/db/helpers.h"

namespace qx::forms {
namespace {

constexpr int kStateEnd = 10;
constexpr int kStateError = 11;

// Next state by current state and character class.
constexpr std::uint8_t kNextState[12][13] = {
    // ctl blank letter digit $  ,   .   op  '   (   )  end other
    {11, 0, 4, 6, 6, 11, 11, 9, 1, 11, 11, 10, 11},        // 0 between tokens
    {11, 1, 1, 1, 1, 1, 1, 1, 2, 1, 1, 11, 1},             // 1 in a string
    {11, 0, 4, 6, 6, 9, 11, 9, 3, 9, 9, 10, 11},           // 2 after a closing quote
    {11, 0, 1, 1, 1, 1, 1, 1, 2, 1, 1, 11, 11},            // 3 after a doubled quote
    {11, 5, 4, 4, 6, 9, 11, 9, 11, 9, 9, 10, 11},          // 4 in an identifier
    {11, 5, 4, 4, 6, 9, 11, 9, 11, 9, 9, 10, 11},          // 5 blanks after an identifier
    {11, 0, 4, 6, 11, 7, 8, 9, 1, 9, 9, 10, 11},           // 6 in a number
    {11, 11, 11, 6, 11, 11, 11, 11, 11, 11, 11, 11, 11},   // 7 after a comma in a number
    {11, 11, 11, 6, 11, 11, 11, 9, 1, 9, 9, 10, 11},       // 8 after a decimal point
    {11, 0, 4, 6, 6, 11, 11, 9, 1, 9, 9, 10, 11},          // 9 after an operator
    {11, 11, 11, 11, 11, 11, 11, 11, 11, 11, 11, 10, 11},  // 10 end
    {11, 11, 11, 11, 11, 11, 11, 11, 11, 11, 11, 10, 11},  // 11 error
};

// Action by old state and new state.
constexpr std::uint8_t kAction[12][12] = {
    {0, 2, 0, 0, 1, 0, 3, 0, 0, 4, 6, 7},  // 0
    {0, 5, 0, 0, 0, 0, 3, 0, 0, 0, 0, 7},  // 1
    {0, 0, 0, 5, 0, 0, 3, 0, 0, 4, 6, 7},  // 2
    {0, 5, 0, 7, 7, 7, 7, 0, 0, 0, 7, 7},  // 3
    {7, 7, 2, 7, 5, 5, 3, 0, 0, 4, 6, 7},  // 4
    {0, 0, 0, 0, 5, 0, 7, 0, 0, 4, 6, 7},  // 5
    {0, 2, 7, 7, 1, 7, 5, 0, 5, 4, 6, 7},  // 6
    {0, 0, 0, 0, 0, 0, 5, 7, 7, 0, 6, 7},  // 7
    {0, 0, 0, 0, 0, 0, 5, 0, 7, 0, 6, 7},  // 8
    {0, 2, 7, 7, 1, 7, 3, 0, 0, 0, 6, 7},  // 9
    {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 7, 7},  // 10
    {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 6, 7},  // 11
};

}  // namespace

const char* TokenKindName(TokenKind kind) {
  switch (kind) {
    case TokenKind::String: return "String";
    case TokenKind::Number: return "Number";
    case TokenKind::Ident: return "Ident";
    case TokenKind::Operator: return "Operator";
    case TokenKind::Unknown: break;
  }
  return "Unknown";
}

int TTokenList::Add(const std::string& text, const TokenRecord& record) {
  items_.push_back(Token{text, record});
  return Count() - 1;
}

void TTokenList::ShowInGrid(TokenGrid& grid) const {
  grid.rows.clear();
  grid.rows.push_back({"Token Type", "Token Ref.", "Token Value"});
  for (const Token& token : items_)
    grid.rows.push_back({TokenKindName(token.kind()), std::to_string(token.record.ref), token.text});
}

std::uint8_t GetCharClass(char ch) {
  const auto c = static_cast<unsigned char>(ch);
  if (c == 0) return 11;
  if (c == 8 || c == ' ') return 1;
  if (c < 32) return 0;
  if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z')) return 2;
  if (c >= '0' && c <= '9') return 3;
  switch (c) {
    case '$': return 4;
    case ',': return 5;
    case '.': return 6;
    case '&': case '*': case '+': case '-': case '/': return 7;
    case '\'': return 8;
    case '(': return 9;
    case ')': return 10;
    default: return 12;
  }
}

bool Tokenize(std::string_view text, TTokenList& list, int& errorPos) {
  list.Clear();
  TokenKind pendingKind = TokenKind::Unknown;
  std::string pendingText;
  int state = 0;
  bool result = true;
  std::size_t pos = 0;
  errorPos = 0;

  auto emitPending = [&] {
    if (pendingKind == TokenKind::Unknown) return;
    list.Add(pendingKind == TokenKind::String ? pendingText : qx::db::TrimBlanks(pendingText),
             TokenRecord{pendingKind, 0});
  };
  auto start = [&](TokenKind kind, std::string initial) {
    emitPending();
    pendingKind = kind;
    pendingText = std::move(initial);
  };

  // Every state goes to 10 or 11 on the end class, so the scan never reads past
  // the end of the text.
  while (state != kStateEnd && state != kStateError) {
    const int old = state;
    const char ch = pos < text.size() ? text[pos] : '\0';
    errorPos = static_cast<int>(pos);
    state = kNextState[old][GetCharClass(ch)];
    ++pos;
    switch (kAction[old][state]) {
      case 0: break;
      case 1: start(TokenKind::Ident, std::string(1, ch)); break;
      case 2: start(TokenKind::String, std::string()); break;
      case 3: start(TokenKind::Number, std::string(1, ch)); break;
      case 4: start(TokenKind::Operator, std::string(1, ch)); break;
      case 5: pendingText.push_back(ch); break;
      case 6: emitPending(); break;
      case 7: result = false; break;
    }
  }
  return result;
}

}  // namespace qx::forms
