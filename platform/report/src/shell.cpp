#include "qx/report/shell.h"

#include <cmath>
#include "qx/base/ctext.h"
#include "qx/base/format.h"
#include "qx/report/memo.h"

namespace qx::report {

// --- ReportShell ------------------------------------------------------------------------

void ReportShell::apply(Canvas& canvas, const ShellSection& section) {
  if (section.font > 0) canvas.restoreFont(section.font);
  if (section.tabSet > 0) canvas.restoreTabs(section.tabSet);
}

void ReportShell::enterSection(Canvas& canvas, const ShellSection& section) {
  apply(canvas, section);
  if (section.minLines > 0 && canvas.linesLeft() < section.minLines && !canvas.inPageEvent()) {
    canvas.newPage();
    apply(canvas, section);
  }
}

void ReportShell::execute(Canvas& canvas) {
  canvas.addPageListener(this);
  struct Remove {
    Canvas& c;
    ReportShell* s;
    ~Remove() {
      c.removePageListener(s);
      s->inDetail_ = false;
      s->reprinting_ = false;
    }
  } remove{canvas, this};
  row_ = 0;
  if (onBodyBefore) onBodyBefore(canvas, *this);
  if (dataSet) dataSet->first();
  if (onBodyHeader) {
    enterSection(canvas, bodyHeaderSection);
    onBodyHeader(canvas, *this);
  }
  for (;;) {
    valid = dataSet ? !dataSet->eof() : true;
    if (onRowBefore) onRowBefore(canvas, *this);
    if (!valid) break;
    ++row_;
    enterSection(canvas, rowSection);
    if (onRowPrint) onRowPrint(canvas, *this);
    if (valid && detail) {
      inDetail_ = true;
      detail->execute(canvas);
      inDetail_ = false;
    }
    more = false;
    if (dataSet) {
      dataSet->next();
      more = !dataSet->eof();
    }
    if (onRowAfter) onRowAfter(canvas, *this);
    if (onGroupFooter) {
      enterSection(canvas, groupFooterSection);
      onGroupFooter(canvas, *this);
    }
    if (onGroupAfter) onGroupAfter(canvas, *this);
    if (!more) break;
  }
  if (onGroupAfterLast) onGroupAfterLast(canvas, *this);
  if (onBodyFooter) {
    enterSection(canvas, bodyFooterSection);
    onBodyFooter(canvas, *this);
  }
  if (onBodyAfter) onBodyAfter(canvas, *this);
}

void ReportShell::afterPageStart(Canvas& canvas) {
  if (onPageHeader) onPageHeader(canvas, *this);
  if (reprint && inDetail_ && onRowPrint) {
    canvas.pushFont();
    canvas.pushTabs();
    apply(canvas, rowSection);
    reprinting_ = true;
    const bool keepValid = valid;
    onRowPrint(canvas, *this);
    valid = keepValid;
    reprinting_ = false;
    canvas.popTabs();
    canvas.popFont();
  }
}

void ReportShell::beforePageEnd(Canvas& canvas) {
  if (onPageFooter) onPageFooter(canvas, *this);
}

// --- TablePrinter -----------------------------------------------------------------------

double TablePrinter::width() const {
  double w = 0;
  for (const TableColumn& c : columns) w += c.width;
  return w;
}

void TablePrinter::printBand(Canvas& canvas, const TableBand& band, double left) {
  if (band.text.empty()) return;
  canvas.setFont(band.font);
  const LineMetrics lm = canvas.lineMetrics();
  double h = std::max({band.minHeight, band.minLines * lm.height(), lm.height()});
  const double top = canvas.lineTop();
  if (top + h > canvas.sectionBottom() + 1e-9 && top > canvas.marginTop() + 1e-9) {
    canvas.newPage();
    canvas.setFont(band.font);
    return printBand(canvas, band, left);
  }
  const double w = width();
  const double baseline =
      band.bottomAligned ? top + h - lm.descent : top + (h - lm.height()) / 2 + lm.leading + lm.ascent;
  const double saveY = canvas.yPos();
  canvas.setYPos(baseline);
  switch (band.justify) {
    case Justify::Left: canvas.printLeft(band.text, left + band.margin); break;
    case Justify::Center: canvas.printCenter(band.text, left + w / 2); break;
    case Justify::Right: canvas.printRight(band.text, left + w - band.margin); break;
  }
  canvas.setYPos(saveY);
  if (band.boxLines & box::Top) canvas.line(left, top, left + w, top);
  if (band.boxLines & box::Bottom) canvas.line(left, top + h, left + w, top + h);
  // The next line starts below the band.
  canvas.setFont(cellFont);
  const LineMetrics cm = canvas.lineMetrics();
  canvas.gotoXY(canvas.marginLeft(), top + h + cm.leading + cm.ascent);
}

void TablePrinter::printRow(Canvas& canvas, double left) {
  canvas.setFont(cellFont);
  std::vector<std::vector<std::string>> cells(columns.size());
  std::size_t lines = 1;
  for (std::size_t i = 0; i < columns.size(); ++i) {
    const TableColumn& c = columns[i];
    const FieldValue v = dataSet ? dataSet->field(c.field) : FieldValue{};
    if (c.addsTotal && c.onAddTotal) c.onAddTotal(v);
    const std::string text = fieldText(v, c.displayFormat);
    const double room = c.width - 2 * c.margin;
    if (c.wrap) {
      MemoBuf memo(text);
      memo.printStart = 0;
      memo.printEnd = room;
      cells[i] = memo.wrap(canvas);
    } else {
      cells[i] = {canvas.fitText(text, room)};
    }
    lines = std::max(lines, cells[i].size());
  }
  // Keep the row on one page.
  if (canvas.linesLeft() < static_cast<int>(lines) && canvas.lineTop() > canvas.marginTop() + 1e-9 &&
      !canvas.inPageEvent()) {
    canvas.newPage();
    canvas.setFont(cellFont);
  }
  for (std::size_t k = 0; k < lines; ++k) {
    double x = left;
    for (std::size_t i = 0; i < columns.size(); ++i) {
      const TableColumn& c = columns[i];
      const auto& cl = cells[i];
      const std::ptrdiff_t idx = c.bottomAligned ? static_cast<std::ptrdiff_t>(k) -
                                                       static_cast<std::ptrdiff_t>(lines - cl.size())
                                                 : static_cast<std::ptrdiff_t>(k);
      if (idx >= 0 && idx < static_cast<std::ptrdiff_t>(cl.size()) && !cl[idx].empty()) {
        const std::string& t = cl[static_cast<std::size_t>(idx)];
        switch (c.justify) {
          case Justify::Left: canvas.printLeft(t, x + c.margin); break;
          case Justify::Center: canvas.printCenter(t, x + c.width / 2); break;
          case Justify::Right: canvas.printRight(t, x + c.width - c.margin); break;
        }
      }
      x += c.width;
    }
    canvas.newLine();
  }
}

void TablePrinter::execute(Canvas& canvas) {
  const double left = startX.value_or(canvas.marginLeft());
  canvas.setPenWidth(penWidth);
  if (onInitTable) onInitTable(canvas, *this);
  else if (dataSet) dataSet->first();
  if (onBodyHeaderBefore) onBodyHeaderBefore(canvas, *this);
  printBand(canvas, bodyHeader, left);
  valid = dataSet ? !dataSet->eof() : false;
  while (valid) {
    if (onBeforeNextRow) onBeforeNextRow(canvas, *this);
    printRow(canvas, left);
    if (onGetNextRow) {
      onGetNextRow(canvas, *this);
    } else if (dataSet) {
      dataSet->next();
      valid = !dataSet->eof();
    } else {
      valid = false;
    }
  }
  if (onBodyFooterBefore) onBodyFooterBefore(canvas, *this);
  printBand(canvas, bodyFooter, left);
  canvas.setFont(cellFont);
}

// --- Formats ----------------------------------------------------------------------------

std::string formatNumber(double value, std::string_view format) {
  const std::size_t first = format.find_first_of("#0,.");
  if (first == std::string_view::npos) return std::string(format);
  const std::size_t last = format.find_last_of("#0,.");
  const std::string_view prefix = format.substr(0, first);
  const std::string_view body = format.substr(first, last - first + 1);
  const std::string_view suffix = format.substr(last + 1);
  const std::size_t dot = body.find('.');
  const std::string_view intPart = body.substr(0, dot);
  const std::string_view decPart = dot == std::string_view::npos ? std::string_view{} : body.substr(dot + 1);
  int maxDec = 0, minDec = 0;
  for (char c : decPart) {
    if (c == '0') ++maxDec, minDec = maxDec;
    else if (c == '#') ++maxDec;
  }
  int minInt = 0;
  for (char c : intPart)
    if (c == '0') ++minInt;
  const bool grouping = intPart.find(',') != std::string_view::npos;
  if (!std::isfinite(value)) return std::string(prefix) + "0" + std::string(suffix);
  const double scaled = std::round(std::fabs(value) * std::pow(10.0, maxDec));
  const bool negative = value < 0 && scaled != 0;
  const std::string digits = qx::base::FixedDecimal(scaled / std::pow(10.0, maxDec), maxDec);
  std::string ip = digits, dp;
  if (const auto p = digits.find('.'); p != std::string::npos) {
    ip = digits.substr(0, p);
    dp = digits.substr(p + 1);
  }
  while (static_cast<int>(dp.size()) > minDec && !dp.empty() && dp.back() == '0') dp.pop_back();
  if (ip == "0" && minInt == 0) ip.clear();
  while (static_cast<int>(ip.size()) < minInt) ip.insert(ip.begin(), '0');
  if (grouping)
    for (int i = static_cast<int>(ip.size()) - 3; i > 0; i -= 3) ip.insert(static_cast<std::size_t>(i), ",");
  std::string out = negative ? "-" : "";
  out += prefix;
  out += ip;
  if (!dp.empty()) out += "." + dp;
  out += suffix;
  return out;
}

std::string fieldText(const FieldValue& value, std::string_view format) {
  if (const auto* s = std::get_if<std::string>(&value)) return *s;
  if (const auto* d = std::get_if<double>(&value))
    return format.empty() ? base::FloatToStr(*d) : formatNumber(*d, format);
  if (const auto* b = std::get_if<bool>(&value)) return *b ? "True" : "False";
  return {};
}

}  // namespace qx::report
