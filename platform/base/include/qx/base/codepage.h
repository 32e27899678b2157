#pragma once
// Conversion between Windows code page 1252 (how the claim files store text) and UTF-8.
#include <string>
#include <string_view>

namespace qx::base {

// Every byte maps to one character; the five bytes that code page 1252 leaves
// undefined (0x81, 0x8D, 0x8F, 0x90, 0x9D) map to the C1 control of the same value.
std::string cp1252ToUtf8(std::string_view bytes);

// Characters code page 1252 lacks become '?', one per character; invalid UTF-8
// sequences become one '?' per byte.
std::string utf8ToCp1252(std::string_view utf8);

// Appends the UTF-8 form of a code point; U+FFFD for what is not one (a surrogate or
// a value past U+10FFFF).
void appendUtf8(std::string& out, char32_t codePoint);
// True when every character of the UTF-8 text has a code page 1252 byte.
bool isCp1252Representable(std::string_view utf8);

// True when the bytes are well-formed UTF-8.
bool isValidUtf8(std::string_view bytes);

// Reads stored text whose encoding is not recorded: well-formed UTF-8 is kept,
// anything else is taken as code page 1252.
std::string storedTextToUtf8(std::string_view bytes);

}  // namespace qx::base
