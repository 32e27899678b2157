#pragma once
// Report shells and table printers: loops over datasets that print rows through
// events, with sections that keep their lines together on a page.
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "qx/report/canvas.h"

namespace qx::report {

using FieldValue = std::variant<std::monostate, std::string, double, bool>;

// What a shell or table printer needs of a dataset; the claim tables implement it.
class ReportDataSet {
 public:
  virtual ~ReportDataSet() = default;
  virtual void first() = 0;
  virtual void next() = 0;
  virtual bool eof() const = 0;
  // The current row's value of a field; null for an unknown field.
  virtual FieldValue field(std::string_view name) const = 0;
};

// A section's font and tab set (saved numbers; 0 keeps the current one) and the free
// lines, counted in that font, it needs before it prints; fewer start a new page.
struct ShellSection {
  int tabSet = 0;
  int font = 0;
  int minLines = 0;
};

// A master or detail shell.  One run:
//   body before, body header, then for each row: row before (an invalid row ends the
//   loop), row print, the detail shell's run (only while the row stays valid), row
//   after, group footer, group after; the loop goes on while `more` is set; then group
//   after last, body footer, body after.
// With a dataset the shell goes to its first row at the start, a row is valid while
// the dataset is not at its end and `more` follows the dataset after next(); events run
// after those defaults and may change `valid` and `more`.  Without a dataset `valid`
// starts true and `more` false for every row.  Page header and footer events come with
// every page change while the shell runs; with `reprint`, a page that starts during the
// detail run first prints the master row again (reprinting() is then true).
class ReportShell : private PageListener {
 public:
  using Event = std::function<void(Canvas&, ReportShell&)>;

  ReportDataSet* dataSet = nullptr;
  ReportShell* detail = nullptr;
  bool reprint = false;
  ShellSection bodyHeaderSection, rowSection, groupFooterSection, bodyFooterSection;

  Event onBodyBefore, onBodyHeader, onRowBefore, onRowPrint, onRowAfter, onGroupFooter, onGroupAfter,
      onGroupAfterLast, onBodyFooter, onBodyAfter, onPageHeader, onPageFooter;

  bool valid = true;
  bool more = false;
  bool reprinting() const { return reprinting_; }
  int rowNumber() const { return row_; }

  void execute(Canvas& canvas);

 private:
  void afterPageStart(Canvas& canvas) override;
  void beforePageEnd(Canvas& canvas) override;
  void enterSection(Canvas& canvas, const ShellSection& section);
  void apply(Canvas& canvas, const ShellSection& section);

  bool inDetail_ = false;
  bool reprinting_ = false;
  int row_ = 0;
};

struct TableColumn {
  std::string field;
  double width = 1.0;
  Justify justify = Justify::Left;
  bool wrap = false;
  bool bottomAligned = false;  // a shorter cell prints on the row's last lines
  std::string displayFormat;   // for numbers, e.g. "$#,##0.00"
  double margin = 0.05;
  bool addsTotal = false;
  std::function<void(const FieldValue&)> onAddTotal;  // each row, for totalling columns
};

struct TableBand {
  std::string text;  // empty: the band is not printed
  Font font;
  Justify justify = Justify::Center;
  std::uint8_t boxLines = box::None;  // Top and Bottom are drawn
  double minHeight = 0;               // inches
  int minLines = 0;                   // lines of the band's font
  double margin = 0.05;
  bool bottomAligned = false;
};

// Prints a dataset's rows in columns from the left margin (or startX), with an
// optional header band before the rows and footer band after them.  A row is kept
// whole on one page.
class TablePrinter {
 public:
  using Event = std::function<void(Canvas&, TablePrinter&)>;

  ReportDataSet* dataSet = nullptr;
  std::vector<TableColumn> columns;
  std::optional<double> startX;
  Font cellFont;
  int penWidth = 1;
  TableBand bodyHeader, bodyFooter;

  Event onInitTable;        // default: the dataset's first row
  Event onBeforeNextRow;    // before each row prints
  Event onGetNextRow;       // default: next row; sets `valid`
  Event onBodyHeaderBefore, onBodyFooterBefore;
  bool valid = true;

  void execute(Canvas& canvas);
  double width() const;

 private:
  void printBand(Canvas& canvas, const TableBand& band, double left);
  void printRow(Canvas& canvas, double left);
};

// A number in a display format of literal text around a digit pattern of '#', '0',
// ',' (grouping) and '.' (decimals): "$#,##0.00" gives "$1,234.50", "-$0.50".
std::string formatNumber(double value, std::string_view format);
// A field value as a cell text: numbers by the format (plain when empty), booleans
// "True" or "False", null as empty.
std::string fieldText(const FieldValue& value, std::string_view format = {});

}  // namespace qx::report
