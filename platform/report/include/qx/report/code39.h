#pragma once
// Code 39 bar codes drawn on the canvas: bars as filled rectangles, the human-readable
// text centred under them in the canvas's current font.
#include <string>
#include <string_view>

#include "qx/report/canvas.h"

namespace qx::report {

struct Code39Options {
  bool extended = true;        // full ASCII through two-symbol pairs
  double barHeight = 0.125;    // inches
  double narrowBar = 0.01;     // inches; also the gap between characters
  double wideRatio = 3.0;      // wide bar = narrowBar × wideRatio
  bool printReadable = true;
};

class Code39 {
 public:
  explicit Code39(std::string_view text, Code39Options options = {});

  // The text carried: characters the code cannot carry are dropped.
  const std::string& text() const { return text_; }
  // The symbols drawn, start and stop '*' included.
  const std::string& symbols() const { return symbols_; }
  const Code39Options& options() const { return options_; }
  double width() const;
  // Bars plus, with the readable text, one line of the canvas's current font.
  double height(const Canvas& canvas) const;
  // Draws with the bottom edge (of the text when printed, else of the bars) at bottom.
  void print(Canvas& canvas, double left, double bottom) const;

  // Bar and space widths of one symbol: nine elements, bar first, true for wide.
  static bool pattern(char symbol, bool (&wide)[9]);

 private:
  std::string text_;
  std::string symbols_;
  Code39Options options_;
};

}  // namespace qx::report
