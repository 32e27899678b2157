#pragma once
// Letters, digits and numbers in their fixed ASCII form, whatever locale the host
// program runs in: names of tables, fields, indexes and files fold only A-Z and a-z,
// and numbers are read and written with a point and without grouping.  (The C
// library's tolower, isalpha, strtod and printf follow LC_CTYPE and LC_NUMERIC.)
#include <optional>
#include <string>
#include <string_view>

namespace qx::base {

constexpr bool IsAsciiDigit(char c) { return c >= '0' && c <= '9'; }
constexpr bool IsAsciiUpper(char c) { return c >= 'A' && c <= 'Z'; }
constexpr bool IsAsciiLower(char c) { return c >= 'a' && c <= 'z'; }
constexpr bool IsAsciiAlpha(char c) { return IsAsciiUpper(c) || IsAsciiLower(c); }
constexpr bool IsAsciiAlnum(char c) { return IsAsciiAlpha(c) || IsAsciiDigit(c); }
constexpr bool IsAsciiHexDigit(char c) { return IsAsciiDigit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }
constexpr char AsciiUpper(char c) { return IsAsciiLower(c) ? static_cast<char>(c - 'a' + 'A') : c; }

// The whole text as a decimal number: an optional sign, digits with an optional point,
// an optional exponent ("-3.25e2", ".5", "+7"); also "inf" and "nan" as the C library
// reads them.  Blanks, grouping, hexadecimal and a value beyond the range of a double
// give nothing.
std::optional<double> ParseDecimal(std::string_view text);

// printf's "%.*f", "%.*e" and "%.*g" of the C locale.
std::string FixedDecimal(double value, int decimals);
std::string ScientificDecimal(double value, int decimals);
std::string GeneralDecimal(double value, int significant);

// For a program whose toolkit took the user's locale from the environment (Qt's
// application object sets LC_ALL): numbers go back to the C form, so that no C library
// call in any library reads or writes them in the user's way.  Letters keep the user's
// LC_CTYPE.  Call it right after the application object is made.
void UseCNumbers();

}  // namespace qx::base
