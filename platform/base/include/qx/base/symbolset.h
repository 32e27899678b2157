#pragma once
// The character sets of the symbol fonts.  Text in Symbol or Wingdings stores each sign
// as a byte of that font's own set (0xB9 is "≠" in Symbol, 0xFC a check mark in
// Wingdings) or as that byte's private-use alias U+F0xx; read as code page 1252 it
// would come out as Latin letters.  These tables turn it into the Unicode characters
// the signs are.
#include <string>
#include <string_view>

namespace qx::base {

enum class SymbolSet { None, Symbol, Wingdings };

// The set a font of this face name stores its text in (letter case and surrounding
// blanks aside); None for every face but Symbol and Wingdings.
SymbolSet symbolSetOfFace(std::string_view faceName);

// The character a code stands for in the set: a byte value (below 0x100) or its alias
// U+F000 + byte.  Control characters and codes outside those ranges are kept; a byte
// the set leaves empty gives U+FFFD.  SymbolSet::None keeps every code.
char32_t symbolCharacter(SymbolSet set, char32_t code);

// The bytes of a text in the set, as UTF-8.
std::string symbolBytesToUtf8(SymbolSet set, std::string_view bytes);

}  // namespace qx::base
