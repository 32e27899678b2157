#pragma once
// Table-driven scanner of form-field templates and of the expressions inside
// CURRENCY calls.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace qx::forms {

enum class TokenKind : std::uint8_t { String = 0, Number = 1, Ident = 2, Operator = 3, Unknown = 4 };

// The kind's name as the debugging grid shows it ("String", "Number", ...).
const char* TokenKindName(TokenKind kind);

struct TokenRecord {
  TokenKind kind = TokenKind::Unknown;
  std::int32_t ref = 0;  // always 0 in this system
};

struct Token {
  std::string text;
  TokenRecord record;
  TokenKind kind() const { return record.kind; }
};

// A debugging grid of plain cells: row 0 is the header.
struct TokenGrid {
  std::vector<std::vector<std::string>> rows;
};

// The scanner's output: each token's text with a copy of its record.
class TTokenList {
 public:
  int Add(const std::string& text, const TokenRecord& record);
  void Clear() { items_.clear(); }
  int Count() const { return static_cast<int>(items_.size()); }
  const Token& operator[](int index) const { return items_.at(static_cast<std::size_t>(index)); }
  const std::vector<Token>& items() const { return items_; }
  // Header "Token Type", "Token Ref.", "Token Value", then one row per token.
  void ShowInGrid(TokenGrid& grid) const;

 private:
  std::vector<Token> items_;
};

// The 13 character classes: 0 control, 1 blank, 2 letter, 3 digit, 4 dollar, 5 comma,
// 6 point, 7 operator, 8 quote, 9 open, 10 close, 11 end, 12 other.
std::uint8_t GetCharClass(char ch);

// Scans Text up to its end or its first zero character. True when the scan met no
// error. ErrorPos is the 0-based index of the last character read: the end after a
// complete scan, the offending character when the error state was reached. On failure
// List keeps the tokens emitted before.
bool Tokenize(std::string_view text, TTokenList& list, int& errorPos);

}  // namespace qx::forms
