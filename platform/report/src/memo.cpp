#include "qx/report/memo.h"

#include <algorithm>

namespace qx::report {

void MemoBuf::setText(std::string text) {
  text_ = std::move(text);
  pos_ = 0;
}

bool MemoBuf::empty() const { return pos_ >= text_.size(); }

namespace {
bool isBreak(char c) { return c == '\r' || c == '\n'; }
// Length of the UTF-8 character starting at s[i].
std::size_t charLen(const std::string& s, std::size_t i) {
  const auto c = static_cast<unsigned char>(s[i]);
  std::size_t n = c < 0x80 ? 1 : (c & 0xE0) == 0xC0 ? 2 : (c & 0xF0) == 0xE0 ? 3 : (c & 0xF8) == 0xF0 ? 4 : 1;
  return std::min(n, s.size() - i);
}
}  // namespace

std::vector<MemoBuf::Line> MemoBuf::wrapFrom(const Canvas& canvas, std::size_t from, int max) const {
  std::vector<Line> lines;
  const double width = printEnd - printStart;
  std::size_t i = from;
  const std::size_t n = text_.size();
  while (i < n && (max < 0 || static_cast<int>(lines.size()) < max)) {
    // The paragraph runs to the next line break.
    std::size_t end = i;
    while (end < n && !isBreak(text_[end])) ++end;
    std::size_t afterBreak = end;
    if (afterBreak < n) {
      if (text_[afterBreak] == '\r' && afterBreak + 1 < n && text_[afterBreak + 1] == '\n') afterBreak += 2;
      else afterBreak += 1;
    }
    if (end == i) {
      lines.push_back({{}, afterBreak, true});
      i = afterBreak;
      continue;
    }
    // Greedy fill: whole words while they fit; a word longer than the line is cut.
    std::size_t lineEnd = i;  // end of the last word that fits
    std::size_t k = i;
    while (k < end) {
      std::size_t wordEnd = k;
      while (wordEnd < end && text_[wordEnd] == ' ') ++wordEnd;
      while (wordEnd < end && text_[wordEnd] != ' ') wordEnd += charLen(text_, wordEnd);
      if (canvas.textWidth(std::string_view(text_).substr(i, wordEnd - i)) <= width + 1e-9) {
        lineEnd = wordEnd;
        k = wordEnd;
        continue;
      }
      break;
    }
    if (lineEnd == i) {
      // Not even the first word fits: as many characters as fit, at least one.
      std::size_t c = i;
      while (c < end && text_[c] == ' ') ++c;
      std::size_t fit = c < end ? c + charLen(text_, c) : end;
      while (fit < end) {
        const std::size_t more = fit + charLen(text_, fit);
        if (canvas.textWidth(std::string_view(text_).substr(i, more - i)) > width + 1e-9) break;
        fit = more;
      }
      lineEnd = std::min(fit, end);
    }
    std::string line = text_.substr(i, lineEnd - i);
    while (!line.empty() && line.back() == ' ') line.pop_back();
    std::size_t next = lineEnd;
    while (next < end && text_[next] == ' ') ++next;
    const bool paragraphEnd = next >= end;
    if (paragraphEnd) next = afterBreak;
    lines.push_back({std::move(line), next, paragraphEnd});
    i = next;
  }
  return lines;
}

std::vector<std::string> MemoBuf::wrap(const Canvas& canvas) const {
  std::vector<std::string> out;
  for (Line& l : wrapFrom(canvas, 0, -1)) out.push_back(std::move(l.text));
  return out;
}

int MemoBuf::lineCount(const Canvas& canvas) const { return static_cast<int>(wrapFrom(canvas, 0, -1).size()); }

int MemoBuf::linesLeft(const Canvas& canvas) const { return static_cast<int>(wrapFrom(canvas, pos_, -1).size()); }

int MemoBuf::printLines(Canvas& canvas, int n) {
  int printed = 0;
  while (!empty() && (n < 0 || printed < n)) {
    // Wrap one line at a time: a page break in between may change nothing of the
    // font, but the caller's events may.
    const auto lines = wrapFrom(canvas, pos_, 1);
    if (lines.empty()) break;
    if (pageBreaks) canvas.ensureLine();
    const std::string& text = lines[0].text;
    if (block) {
      printBlock(canvas, lines[0]);
    } else {
      switch (justify) {
        case Justify::Left: canvas.printLeft(text, printStart); break;
        case Justify::Center: canvas.printCenter(text, (printStart + printEnd) / 2); break;
        case Justify::Right: canvas.printRight(text, printEnd); break;
      }
    }
    canvas.newLine();
    pos_ = lines[0].next;
    ++printed;
  }
  return printed;
}

void MemoBuf::printBlock(Canvas& canvas, const Line& line) const {
  // Leading blanks stay as they are; the words after them share the spare width.
  const std::string& text = line.text;
  std::size_t lead = 0;
  while (lead < text.size() && text[lead] == ' ') ++lead;
  std::vector<std::string> words;
  for (std::size_t i = lead; i < text.size();) {
    std::size_t end = text.find(' ', i);
    if (end == std::string::npos) end = text.size();
    words.push_back(text.substr(i, end - i));
    i = end;
    while (i < text.size() && text[i] == ' ') ++i;
  }
  if (line.paragraphEnd || words.size() < 2) {
    canvas.printLeft(text, printStart);
    return;
  }
  const double start = printStart + canvas.textWidth(text.substr(0, lead));
  double used = 0;
  for (const auto& w : words) used += canvas.textWidth(w);
  const double gap = std::max(0.0, (printEnd - start - used) / static_cast<double>(words.size() - 1));
  double x = start;
  for (const auto& w : words) {
    canvas.printLeft(w, x);
    x += canvas.textWidth(w) + gap;
  }
}

}  // namespace qx::report
