#pragma once
// Small text services the forms code shares with the claim database layer.
#include <optional>
#include <string>
#include <string_view>

namespace qx::forms::detail {

// The text without leading and trailing spaces (other white space is kept).
std::string TrimBlanks(std::string_view text);

// True when the text is empty or holds only spaces, tabs, carriage returns and line feeds.
bool IsBlank(std::string_view text);

// Money as typed: characters below '!' are dropped, "$", "," and parentheses skipped,
// the letter O read as the digit 0; a parenthesis anywhere makes the value negative;
// empty text is 0. nullopt when the rest is not a decimal number.
std::optional<double> ParseMoneyText(std::string_view text);

// Sink of internal diagnostics: shows and writes nothing.
void DebugMessage(const std::string& text);

}  // namespace qx::forms::detail
