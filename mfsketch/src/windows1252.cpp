#include "converter.h"

namespace mfsketch {
namespace {

// The byte for characters above U+00FF that the code page has, else 0.
char highByte(char32_t c) {
  switch (c) {
    case 0x20AC: return '\x80';
    case 0x201A: return '\x82';
    case 0x0192: return '\x83';
    case 0x201E: return '\x84';
    case 0x2026: return '\x85';
    case 0x2020: return '\x86';
    case 0x2021: return '\x87';
    case 0x02C6: return '\x88';
    case 0x2030: return '\x89';
    case 0x0160: return '\x8A';
    case 0x2039: return '\x8B';
    case 0x0152: return '\x8C';
    case 0x017D: return '\x8E';
    case 0x2018: return '\x91';
    case 0x2019: return '\x92';
    case 0x201C: return '\x93';
    case 0x201D: return '\x94';
    case 0x2022: return '\x95';
    case 0x2013: return '\x96';
    case 0x2014: return '\x97';
    case 0x02DC: return '\x98';
    case 0x2122: return '\x99';
    case 0x0161: return '\x9A';
    case 0x203A: return '\x9B';
    case 0x0153: return '\x9C';
    case 0x017E: return '\x9E';
    case 0x0178: return '\x9F';
    default: return 0;
  }
}

}  // namespace

std::string toWindows1252(std::u16string_view text, std::size_t maxChars) {
  std::string out;
  std::size_t i = 0;
  while (i < text.size() && out.size() < maxChars) {
    char32_t c = text[i++];
    // A surrogate pair is one character (and none of them is in the code page).
    if (c >= 0xD800 && c <= 0xDBFF && i < text.size() && text[i] >= 0xDC00 && text[i] <= 0xDFFF) ++i, c = 0x10000;
    if (c < 0x20 || (c >= 0x80 && c <= 0x9F)) {
      out.push_back('?');  // controls would split or corrupt a line
    } else if (c <= 0xFF) {
      out.push_back(static_cast<char>(c));
    } else if (char b = highByte(c)) {
      out.push_back(b);
    } else {
      out.push_back('?');
    }
  }
  return out;
}

}  // namespace mfsketch
