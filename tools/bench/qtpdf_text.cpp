// qtpdf_text TEXT OUT.pdf: the anchor of a print's PDF, a plain program that draws the
// text runs `qxbench pagetext` took from the print's pages with QPdfWriter, page by page,
// each run at its place in its font; nothing else of the pages (lines, boxes, pictures).
// It links Qt Gui only.
#include <QFont>
#include <QGuiApplication>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

namespace {

constexpr int kResolution = 1200;  // the device units of the runs' places

int qtText(const char* text, const char* out) {
  std::ifstream in(text, std::ios::binary);
  if (!in) {
    std::fprintf(stderr, "qtpdf_text: cannot read %s\n", text);
    return 1;
  }
  QPdfWriter writer(QString::fromLocal8Bit(out));
  writer.setResolution(kResolution);
  QPainter painter;
  bool started = false;
  std::string line, lastFont;
  while (std::getline(in, line)) {
    if (line.rfind("page ", 0) == 0) {
      std::istringstream fields(line.substr(5));
      double width = 0, height = 0;
      fields >> width >> height;
      writer.setPageSize(QPageSize(QSizeF(width, height), QPageSize::Inch, QString(), QPageSize::ExactMatch));
      writer.setPageMargins(QMarginsF(0, 0, 0, 0));
      if (!started) started = painter.begin(&writer);
      else writer.newPage();
      continue;
    }
    const std::size_t family = line.find(' ', line.find(' ', 5) + 1) + 1, sizes = line.find('\t'),
                      runText = line.find('\t', sizes + 1);
    if (!started || line.rfind("text ", 0) != 0 || sizes == std::string::npos || runText == std::string::npos) continue;
    std::istringstream place(line.substr(5, family - 5));
    double x = 0, y = 0;
    place >> x >> y;
    // A run in the font of the one before keeps it.
    const std::string fontKey = line.substr(family, runText - family);
    if (fontKey != lastFont) {
      std::istringstream style(line.substr(sizes + 1, runText - sizes - 1));
      double points = 0;
      int bold = 0, italic = 0, underline = 0, strikeout = 0;
      style >> points >> bold >> italic >> underline >> strikeout;
      QFont font(QString::fromStdString(line.substr(family, sizes - family)));
      font.setPointSizeF(points);
      font.setBold(bold);
      font.setItalic(italic);
      font.setUnderline(underline);
      font.setStrikeOut(strikeout);
      painter.setFont(font);
      lastFont = fontKey;
    }
    painter.drawText(QPointF(x, y),
                     QString::fromUtf8(line.data() + runText + 1, static_cast<qsizetype>(line.size() - runText - 1)));
  }
  return started && painter.end() ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: qtpdf_text TEXT OUT.pdf\n");
    return 2;
  }
  if (!std::getenv("QT_QPA_PLATFORM")) setenv("QT_QPA_PLATFORM", "offscreen", 1);
  int qtArgc = 1;
  QGuiApplication app(qtArgc, argv);
  return qtText(argv[1], argv[2]);
}
