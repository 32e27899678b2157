#include "qx/db/widgets/drawtext.h"

#include <QFontMetrics>
#include <QPainter>
#include <algorithm>

namespace qx::db::widgets {

unsigned drawTextFlags(TQmCellFormatSet set) {
  static constexpr unsigned kFlags[] = {DT_BOTTOM, DT_CENTER,    DT_EXTERNALLEADING, DT_LEFT,    DT_NOPREFIX,
                                        DT_RIGHT,  DT_SINGLELINE, DT_TOP,            DT_VCENTER, DT_WORDBREAK};
  unsigned flags = 0;
  for (int i = 0; i <= cfWordWrap; ++i)
    if (hasFormat(set, static_cast<TQmCellFormats>(i))) flags |= kFlags[i];
  return flags;
}

namespace {

// Visible text of one source line and the position of its underlined character.
struct PrefixedText {
  QString text;
  int underline = -1;
};

// "&x" underlines x and "&&" is one ampersand, unless prefixes are off.
PrefixedText stripPrefixes(const QString& s, bool noPrefix) {
  if (noPrefix) return {s, -1};
  PrefixedText out;
  out.text.reserve(s.size());
  for (qsizetype i = 0; i < s.size(); ++i) {
    if (s[i] == u'&' && i + 1 < s.size()) {
      ++i;
      if (s[i] != u'&') out.underline = static_cast<int>(out.text.size());
    }
    out.text.append(s[i]);
  }
  return out;
}

// Splits at CR, LF or CR LF; a break at the very end starts no further line.
std::vector<QString> splitLines(const QString& s) {
  std::vector<QString> lines;
  QString cur;
  for (qsizetype i = 0; i < s.size(); ++i) {
    const QChar c = s[i];
    if (c == u'\r' || c == u'\n') {
      lines.push_back(cur);
      cur.clear();
      if (c == u'\r' && i + 1 < s.size() && s[i + 1] == u'\n') ++i;
    } else {
      cur.append(c);
    }
  }
  if (!cur.isEmpty() || lines.empty()) lines.push_back(cur);
  return lines;
}

// Breaks one line at blanks so that each piece fits width; a word wider than the
// width stays whole on its own line. Blanks at a break are dropped.
std::vector<PrefixedText> wrapLine(const PrefixedText& line, const QFontMetrics& fm, int width) {
  std::vector<PrefixedText> out;
  const QString& t = line.text;
  qsizetype start = 0;
  while (true) {
    // Take words while the piece fits.
    qsizetype end = start;      // end of the accepted piece
    qsizetype scan = start;
    bool first = true;
    while (scan < t.size()) {
      qsizetype wordEnd = scan;
      while (wordEnd < t.size() && t[wordEnd] == u' ') ++wordEnd;
      while (wordEnd < t.size() && t[wordEnd] != u' ') ++wordEnd;
      const int w = fm.horizontalAdvance(t.mid(start, wordEnd - start));
      if (!first && w > width) break;
      end = wordEnd;
      scan = wordEnd;
      first = false;
    }
    PrefixedText piece;
    qsizetype trimmed = end;
    while (trimmed > start && t[trimmed - 1] == u' ') --trimmed;
    piece.text = t.mid(start, trimmed - start);
    if (line.underline >= start && line.underline < trimmed) piece.underline = static_cast<int>(line.underline - start);
    out.push_back(piece);
    start = end;
    while (start < t.size() && t[start] == u' ') ++start;
    if (start >= t.size()) break;
  }
  return out;
}

}  // namespace

DrawTextLayout layoutDrawText(const QString& text, unsigned flags, const QFont& font, const QRect& rect) {
  DrawTextLayout layout;
  layout.calcRect = rect;
  if (text.isEmpty()) return layout;

  const QFontMetrics fm(font);
  const int lineHeight = fm.height() + ((flags & DT_EXTERNALLEADING) ? std::max(0, fm.leading()) : 0);
  const bool noPrefix = flags & DT_NOPREFIX;

  std::vector<PrefixedText> lines;
  if (flags & DT_SINGLELINE) {
    // Line breaks do not break a single line; they show as blanks.
    QString one = text;
    one.replace(u'\r', u' ').replace(u'\n', u' ');
    lines.push_back(stripPrefixes(one, noPrefix));
  } else {
    for (const QString& src : splitLines(text)) {
      PrefixedText p = stripPrefixes(src, noPrefix);
      if (flags & DT_WORDBREAK) {
        for (PrefixedText& piece : wrapLine(p, fm, rect.width())) lines.push_back(std::move(piece));
      } else {
        lines.push_back(std::move(p));
      }
    }
  }

  const bool calc = flags & DT_CALCRECT;
  const int total = lineHeight * static_cast<int>(lines.size());
  int y = rect.top();
  if ((flags & DT_SINGLELINE) && !calc) {
    if (flags & DT_VCENTER)
      y = rect.top() + (rect.height() - lineHeight) / 2;
    else if (flags & DT_BOTTOM)
      y = rect.top() + rect.height() - lineHeight;
  }
  int maxWidth = 0;
  for (PrefixedText& l : lines) {
    const int w = fm.horizontalAdvance(l.text);
    maxWidth = std::max(maxWidth, w);
    int x = rect.left();
    if (flags & DT_CENTER)
      x = rect.left() + (rect.width() - w) / 2;
    else if (flags & DT_RIGHT)
      x = rect.left() + rect.width() - w;
    layout.lines.push_back({std::move(l.text), l.underline, QRect(x, y, w, lineHeight)});
    y += lineHeight;
  }

  layout.calcRect = QRect(rect.left(), rect.top(), maxWidth, total);
  return layout;
}

QRect drawTextCalcRect(const QString& text, unsigned flags, const QFont& font, const QRect& rect) {
  return layoutDrawText(text, flags | DT_CALCRECT, font, rect).calcRect;
}

void drawText(QPainter& painter, const QString& text, unsigned flags, const QRect& rect) {
  const DrawTextLayout layout = layoutDrawText(text, flags & ~DT_CALCRECT, painter.font(), rect);
  if (layout.lines.empty()) return;
  const QFontMetrics fm(painter.font());
  painter.save();
  painter.setClipRect(rect, Qt::IntersectClip);
  for (const DrawTextLine& line : layout.lines) {
    const QPoint base(line.box.left(), line.box.top() + fm.ascent());
    painter.drawText(base, line.text);
    if (line.underline >= 0) {
      const int x0 = base.x() + fm.horizontalAdvance(line.text.left(line.underline));
      const int x1 = x0 + fm.horizontalAdvance(line.text.mid(line.underline, 1));
      const int uy = base.y() + fm.underlinePos();
      painter.drawLine(x0, uy, x1 - 1, uy);
    }
  }
  painter.restore();
}

}  // namespace qx::db::widgets
