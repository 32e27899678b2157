#include "qx/report/code39.h"

#include <cstring>

namespace qx::report {

namespace {

struct Symbol {
  char c;
  const char* elements;  // bar, space, bar, ... ; '1' wide
};

constexpr Symbol kSymbols[] = {
    {'0', "000110100"}, {'1', "100100001"}, {'2', "001100001"}, {'3', "101100000"}, {'4', "000110001"},
    {'5', "100110000"}, {'6', "001110000"}, {'7', "000100101"}, {'8', "100100100"}, {'9', "001100100"},
    {'A', "100001001"}, {'B', "001001001"}, {'C', "101001000"}, {'D', "000011001"}, {'E', "100011000"},
    {'F', "001011000"}, {'G', "000001101"}, {'H', "100001100"}, {'I', "001001100"}, {'J', "000011100"},
    {'K', "100000011"}, {'L', "001000011"}, {'M', "101000010"}, {'N', "000010011"}, {'O', "100010010"},
    {'P', "001010010"}, {'Q', "000000111"}, {'R', "100000110"}, {'S', "001000110"}, {'T', "000010110"},
    {'U', "110000001"}, {'V', "011000001"}, {'W', "111000000"}, {'X', "010010001"}, {'Y', "110010000"},
    {'Z', "011010000"}, {'-', "010000101"}, {'.', "110000100"}, {' ', "011000100"}, {'*', "010010100"},
    {'$', "010101000"}, {'/', "010100010"}, {'+', "010001010"}, {'%', "000101010"},
};

const char* elementsOf(char c) {
  for (const Symbol& s : kSymbols)
    if (s.c == c) return s.elements;
  return nullptr;
}

bool isBasic(char c) { return c != '*' && elementsOf(c) != nullptr; }

// The two-symbol pair that carries an ASCII character in the extended set.
std::string extendedPair(unsigned char c) {
  if (c == 0) return "%U";
  if (c >= 1 && c <= 26) return std::string("$") + static_cast<char>('A' + c - 1);
  if (c >= 27 && c <= 31) return std::string("%") + static_cast<char>('A' + c - 27);
  if (c == ' ' || c == '-' || c == '.' || (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z'))
    return std::string(1, static_cast<char>(c));
  if (c >= '!' && c <= ',') return std::string("/") + static_cast<char>('A' + c - '!');
  if (c == '/') return "/O";
  if (c == ':') return "/Z";
  if (c >= ';' && c <= '?') return std::string("%") + static_cast<char>('F' + c - ';');
  if (c == '@') return "%V";
  if (c >= '[' && c <= '_') return std::string("%") + static_cast<char>('K' + c - '[');
  if (c == '`') return "%W";
  if (c >= 'a' && c <= 'z') return std::string("+") + static_cast<char>('A' + c - 'a');
  if (c >= '{' && c <= 127) return std::string("%") + static_cast<char>('P' + c - '{');
  return {};
}

}  // namespace

bool Code39::pattern(char symbol, bool (&wide)[9]) {
  const char* e = elementsOf(symbol);
  if (!e) return false;
  for (int i = 0; i < 9; ++i) wide[i] = e[i] == '1';
  return true;
}

Code39::Code39(std::string_view text, Code39Options options) : options_(options) {
  symbols_.push_back('*');
  for (char ch : text) {
    const auto c = static_cast<unsigned char>(ch);
    if (options_.extended) {
      if (c > 127) continue;
      text_.push_back(ch);
      symbols_ += extendedPair(c);
    } else if (isBasic(ch)) {
      text_.push_back(ch);
      symbols_.push_back(ch);
    }
  }
  symbols_ += "*";
}

double Code39::width() const {
  const double narrow = options_.narrowBar;
  const double wide = narrow * options_.wideRatio;
  const double perSymbol = 6 * narrow + 3 * wide;
  const auto n = static_cast<double>(symbols_.size());
  return n * perSymbol + (n - 1) * narrow;
}

double Code39::height(const Canvas& canvas) const {
  return options_.barHeight + (options_.printReadable ? canvas.lineHeight() : 0.0);
}

void Code39::print(Canvas& canvas, double left, double bottom) const {
  const LineMetrics lm = canvas.lineMetrics();
  const double textRoom = options_.printReadable ? lm.height() : 0.0;
  const double barBottom = bottom - textRoom;
  const double barTop = barBottom - options_.barHeight;
  const double narrow = options_.narrowBar;
  const double wide = narrow * options_.wideRatio;
  const Brush saved = canvas.brush();
  canvas.setBrush(Brush{colors::Black, BrushStyle::Solid});
  double x = left;
  for (std::size_t s = 0; s < symbols_.size(); ++s) {
    bool w[9];
    pattern(symbols_[s], w);
    for (int i = 0; i < 9; ++i) {
      const double ew = w[i] ? wide : narrow;
      if (i % 2 == 0) canvas.fillRect(x, barTop, x + ew, barBottom);
      x += ew;
    }
    x += narrow;  // gap between characters
  }
  canvas.setBrush(saved);
  if (options_.printReadable && !text_.empty()) {
    std::string readable;
    for (char c : text_) readable.push_back(static_cast<unsigned char>(c) < 32 || c == 127 ? ' ' : c);
    canvas.printXY(left + width() / 2 - canvas.textWidth(readable) / 2, bottom - lm.descent, readable);
  }
}

}  // namespace qx::report
