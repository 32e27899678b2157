#pragma once
// A memo buffer: text wrapped between two x positions in the canvas's current font,
// printed a number of lines at a time from where the last call stopped.
#include <string>
#include <vector>

#include "qx/report/canvas.h"

namespace qx::report {

class MemoBuf {
 public:
  MemoBuf() = default;
  explicit MemoBuf(std::string text) : text_(std::move(text)) {}

  const std::string& text() const { return text_; }
  // New text; printing starts again from its beginning.
  void setText(std::string text);
  void clear() { setText({}); }

  double printStart = 0;  // left edge of the lines
  double printEnd = 0;    // right edge
  Justify justify = Justify::Left;
  // Block justification: every line but the last of a paragraph is spread over the
  // whole width by widening its blanks; justify then does not apply.
  bool block = false;
  // When false the lines print where the cursor is even below the bottom margin: a
  // text placed on the page never moves to another page.
  bool pageBreaks = true;

  // All lines of the text wrapped in the canvas's current font.
  std::vector<std::string> wrap(const Canvas& canvas) const;
  int lineCount(const Canvas& canvas) const;
  // Lines not yet printed.
  int linesLeft(const Canvas& canvas) const;
  // True when every line has been printed.
  bool empty() const;
  // Prints at most n of the remaining lines (all when n < 0), each at the cursor's line
  // followed by a new line; returns how many printed.
  int printLines(Canvas& canvas, int n);
  // Back to the beginning.
  void reset() { pos_ = 0; }

 private:
  // Lines from a byte offset, each with the offset after it.
  struct Line {
    std::string text;
    std::size_t next;
    bool paragraphEnd;  // the last line of its paragraph (or of the text)
  };
  void printBlock(Canvas& canvas, const Line& line) const;
  std::vector<Line> wrapFrom(const Canvas& canvas, std::size_t from, int max) const;

  std::string text_;
  std::size_t pos_ = 0;
};

}  // namespace qx::report
