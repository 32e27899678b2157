#include "qx/report/furniture.h"

#include <algorithm>

#include "qx/report/code39.h"

namespace qx::report {

bool setReportMargins(Canvas& canvas, double top, double bottom, double left, double right) {
  bool result = true;
  auto apply = [&result](double value, double border, auto setter) {
    if (value == 0) return;
    if (value < border) {
      value = border;
      result = false;
    }
    setter(value);
  };
  apply(top, canvas.unprintableTop(), [&](double v) { canvas.setMarginTop(v); });
  apply(bottom, canvas.unprintableBottom(), [&](double v) { canvas.setMarginBottom(v); });
  apply(left, canvas.unprintableLeft(), [&](double v) { canvas.setMarginLeft(v); });
  apply(right, canvas.unprintableRight(), [&](double v) { canvas.setMarginRight(v); });
  return result;
}

HeaderGeometry headerGeometry(HeaderLayout layout, double w) {
  HeaderGeometry g;
  switch (layout) {
    case HeaderLayout::Branded:
    case HeaderLayout::Logo: {
      const double half = (w - 1.2) / 2;
      g.fontSize = layout == HeaderLayout::Branded ? 8 : 9;
      g.stop1Offset = 1.2;
      g.widths = {0.75, half - 0.75, 1.3, half - 1.3};
      g.boxHeight = layout == HeaderLayout::Branded ? 1.14 : 1.2;
      break;
    }
    case HeaderLayout::Text:
      g.fontSize = 10;
      g.stop1Offset = 0;
      g.widths = {0.9, w / 2 - 0.9, 1.4, w / 2 - 1.4};
      g.boxHeight = 1.2;
      break;
  }
  return g;
}

void printHeaderLayout(Canvas& canvas, const HeaderContent& content) {
  canvas.setFont(content.fontName, 10);
  canvas.clearTabs();
  const double ml = canvas.marginLeft();
  const double mt = canvas.marginTop();
  HeaderGeometry g = headerGeometry(content.layout, canvas.printableWidth());
  canvas.setFont(content.fontName, g.fontSize);
  // A label column too narrow for its widest label (the branded layout's "OUR FILE
  // NUMBER" at 8 pt needs about 1 in of its 0.75) widens into the value column beside
  // it, so every label prints whole and the right half keeps its place.
  for (std::size_t label : {std::size_t{0}, std::size_t{2}}) {
    double need = 0;
    for (const HeaderRow& row : content.rows) need = std::max(need, canvas.textWidth(row[label]) + 2 * 0.03);
    const double extra = need - g.widths[label];
    if (extra > 0 && g.widths[label + 1] > extra) {
      g.widths[label] += extra;
      g.widths[label + 1] -= extra;
    }
  }
  double x = ml + g.stop1Offset;
  for (double width : g.widths) {
    canvas.setTab(x, Justify::Left, width, 0.03, box::None, 0);
    x += width;
  }
  canvas.rectangle(ml, mt, canvas.pageWidth() - canvas.marginRight(), mt + g.boxHeight);
  if (content.layout != HeaderLayout::Text && content.logo)
    canvas.stretchDraw(ml + 0.075, mt + 0.075, ml + 1.075, mt + 1.075, *content.logo);
  canvas.gotoXY(ml, mt);
  canvas.newLine();
  for (const HeaderRow& row : content.rows) {
    for (const std::string& cell : row) canvas.printTab(cell);
    canvas.newLine();
  }
  for (int i = 0; i < 5; ++i) canvas.newLine();
  canvas.setMarginTop(mt + g.boxHeight + 0.01);
  canvas.setMarginBottom(canvas.marginBottom() + 0.3);
  canvas.home();
}

Code39Options footerBarcodeOptions() {
  Code39Options o;
  o.extended = true;
  o.barHeight = 0.125;
  o.narrowBar = 0.01;
  o.wideRatio = 3.0;
  o.printReadable = true;
  return o;
}

void printFooterLayout(Canvas& canvas, const FooterContent& content) {
  canvas.setFont(content.fontName, 10);
  canvas.clearTabs();
  canvas.setBold(true);
  const double ph = canvas.pageHeight();
  const double mb = canvas.marginBottom();
  const double ml = canvas.marginLeft();
  canvas.setYPos(ph - (mb - 0.25));
  canvas.setFontSize(6);
  canvas.printLeft(content.editionName, ml + 0.01);
  const double codeLine = ph - (mb - 0.35);
  canvas.setYPos(codeLine);
  canvas.printLeft(content.formCode, ml + 0.01);
  canvas.setFontSize(10);
  canvas.printRight(content.pageText, canvas.pageWidth() - (canvas.marginRight() + 0.01));
  canvas.setBold(false);
  if (content.barcodeText) {
    const Code39 code(*content.barcodeText, footerBarcodeOptions());
    code.print(canvas, ml + canvas.printableWidth() / 2 - code.width() / 2, codeLine);
  }
}

}  // namespace qx::report
