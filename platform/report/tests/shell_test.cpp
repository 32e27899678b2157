#include <gtest/gtest.h>

#include <map>

#include "qx/report/job.h"
#include "qx/report/query.h"
#include "qx/report/shell.h"

using namespace qx::report;

namespace {

class Rows : public ReportDataSet {
 public:
  std::vector<std::map<std::string, FieldValue>> rows;
  std::size_t pos = 0;
  std::function<bool(const std::map<std::string, FieldValue>&)> filter;
  void first() override { pos = 0; skip(); }
  void next() override {
    if (pos < rows.size()) ++pos;
    skip();
  }
  bool eof() const override { return pos >= rows.size(); }
  FieldValue field(std::string_view name) const override {
    if (eof()) return {};
    auto it = rows[pos].find(std::string(name));
    return it == rows[pos].end() ? FieldValue{} : it->second;
  }

 private:
  void skip() {
    while (filter && pos < rows.size() && !filter(rows[pos])) ++pos;
  }
};

std::string text(const FieldValue& v) { return fieldText(v); }

}  // namespace

TEST(ReportShell, MasterDetailEventOrder) {
  Rows areas, items;
  areas.rows = {{{"id", 1.0}, {"name", std::string("Kitchen")}}, {{"id", 2.0}, {"name", std::string("Bath")}}};
  items.rows = {{{"area", 1.0}, {"d", std::string("a")}},
                {{"area", 1.0}, {"d", std::string("b")}},
                {{"area", 2.0}, {"d", std::string("c")}}};
  ReportShell master, detail;
  std::vector<std::string> log;
  master.dataSet = &areas;
  master.detail = &detail;
  detail.dataSet = &items;
  master.onBodyBefore = [&](Canvas&, ReportShell&) { log.push_back("body-before"); };
  master.onRowPrint = [&](Canvas& c, ReportShell&) {
    log.push_back("area " + text(areas.field("name")));
    c.println(text(areas.field("name")));
    const double id = std::get<double>(areas.field("id"));
    items.filter = [id](const auto& row) { return std::get<double>(row.at("area")) == id; };
  };
  detail.onRowPrint = [&](Canvas& c, ReportShell&) {
    log.push_back("item " + text(items.field("d")));
    c.println(text(items.field("d")));
  };
  master.onGroupFooter = [&](Canvas&, ReportShell&) { log.push_back("totals"); };
  master.onGroupAfterLast = [&](Canvas&, ReportShell&) { log.push_back("after-last"); };
  master.onBodyAfter = [&](Canvas&, ReportShell&) { log.push_back("body-after"); };
  PageList pages;
  Canvas canvas(pages);
  canvas.beginJob();
  master.execute(canvas);
  const std::vector<std::string> expected = {"body-before", "area Kitchen", "item a", "item b", "totals",
                                             "area Bath",   "item c",       "totals", "after-last", "body-after"};
  EXPECT_EQ(log, expected);
  EXPECT_EQ(pageText(pages, 0), "Kitchen\na\nb\nBath\nc");
}

TEST(ReportShell, EventsDriveTheLoopWithoutADataset) {
  ReportShell shell;
  int n = 0;
  shell.onRowBefore = [&](Canvas&, ReportShell& s) { s.valid = n < 3; };
  shell.onRowPrint = [&](Canvas& c, ReportShell&) { c.println("row " + std::to_string(++n)); };
  shell.onGroupAfter = [&](Canvas&, ReportShell& s) { s.more = true; };
  PageList pages;
  Canvas canvas(pages);
  canvas.beginJob();
  shell.execute(canvas);
  EXPECT_EQ(pageText(pages, 0), "row 1\nrow 2\nrow 3");
  // An invalid row from the row print skips only that row's detail run.
  ReportShell master, detail;
  int details = 0, rows = 0;
  master.detail = &detail;
  master.onRowPrint = [&](Canvas&, ReportShell& s) { s.valid = ++rows != 2; };
  master.onGroupAfter = [&](Canvas&, ReportShell& s) { s.more = rows < 3; };
  detail.onRowPrint = [&](Canvas&, ReportShell&) { ++details; };
  master.execute(canvas);
  EXPECT_EQ(rows, 3);
  EXPECT_EQ(details, 2);
}

// The pages of a shell whose row section (Arial 30, three free lines) starts where
// exactly `lines` lines of Arial `size` are left, with that font current.
PageList sectionWithLinesLeft(double size, int lines) {
  ReportSystem rs;
  rs.onPrint = [=](Canvas& c) {
    c.setMargins(0.5, 0.5, 0.5, 0.5);
    c.home();
    c.setFont("Arial", 30);
    c.saveFont(2);
    c.setFont("Arial", size);
    c.setLineTop(c.sectionBottom() - lines * c.lineHeight());
    ASSERT_EQ(c.linesLeft(), lines);
    ReportShell shell;
    shell.rowSection = ShellSection{0, 2, 3};
    shell.onRowPrint = [](Canvas& cc, ReportShell&) { cc.println("Section"); };
    shell.execute(c);
  };
  PageList pages;
  rs.generate(pages);
  return pages;
}

TEST(ReportShell, SectionFreeLinesAreCountedInTheSectionsFont) {
  // Room for three 10-point lines, fewer than three 30-point lines need.
  const PageList pages = sectionWithLinesLeft(10, 3);
  ASSERT_EQ(pages.pageCount(), 2u);
  const auto run = findText(pages, 1, "Section");
  ASSERT_TRUE(run);
  EXPECT_EQ(run->font.size, 30);
}

// A section that needs exactly the lines left (in its own font) prints on the page; one
// line fewer and it starts a new page first.
TEST(ReportShell, SectionWithExactlyItsFreeLinesStaysAndOneFewerMoves) {
  for (const int left : {3, 2}) {
    SCOPED_TRACE(left);
    const PageList pages = sectionWithLinesLeft(30, left);
    const std::size_t page = left >= 3 ? 0 : 1;
    ASSERT_EQ(pages.pageCount(), page + 1);
    EXPECT_TRUE(findText(pages, page, "Section"));
  }
}

TEST(ReportShell, MasterRowIsReprintedOnAContinuationPage) {
  Rows areas, items;
  areas.rows = {{{"name", std::string("Kitchen")}}};
  for (int i = 0; i < 120; ++i) items.rows.push_back({{"d", std::string("item ") + std::to_string(i)}});
  ReportShell master, detail;
  master.dataSet = &areas;
  master.detail = &detail;
  master.reprint = true;
  detail.dataSet = &items;
  std::vector<bool> reprints;
  master.onRowPrint = [&](Canvas& c, ReportShell& s) {
    reprints.push_back(s.reprinting());
    c.println("AREA " + text(areas.field("name")));
  };
  detail.onRowPrint = [&](Canvas& c, ReportShell&) { c.println(text(items.field("d"))); };
  int footers = 0;
  master.onPageFooter = [&](Canvas&, ReportShell&) { ++footers; };
  ReportSystem rs;
  rs.onPrint = [&](Canvas& c) {
    c.setMargins(0.5, 0.5, 0.5, 0.5);
    c.home();
    master.execute(c);
  };
  PageList pages;
  rs.generate(pages);
  ASSERT_GE(pages.pageCount(), 2u);
  EXPECT_EQ(reprints.size(), pages.pageCount());
  EXPECT_FALSE(reprints[0]);
  EXPECT_TRUE(reprints[1]);
  for (std::size_t p = 1; p < pages.pageCount(); ++p) EXPECT_EQ(textRuns(pages, p).front().text, "AREA Kitchen");
  EXPECT_EQ(footers, static_cast<int>(pages.pageCount()) - 1);  // the last page ends after the shell
  // Every item printed once, in order.
  std::vector<std::string> seen;
  for (std::size_t p = 0; p < pages.pageCount(); ++p)
    for (const auto& r : textRuns(pages, p))
      if (r.text.starts_with("item")) seen.push_back(r.text);
  ASSERT_EQ(seen.size(), 120u);
  EXPECT_EQ(seen[119], "item 119");
}

TEST(TablePrinter, ColumnsWrapFormatTotalAndBands) {
  Rows rows;
  rows.rows = {{{"Item", 1.0}, {"Description", std::string("Short")}, {"Cost", 1234.5}},
               {{"Item", 2.0},
                {"Description", std::string("A long description that needs to wrap onto more lines")},
                {"Cost", 20.0}}};
  TablePrinter tp;
  tp.dataSet = &rows;
  tp.columns.resize(3);
  tp.columns[0].field = "Item";
  tp.columns[0].width = 0.5;
  tp.columns[0].justify = Justify::Center;
  tp.columns[1].field = "Description";
  tp.columns[1].width = 2.0;
  tp.columns[1].wrap = true;
  tp.columns[2].field = "Cost";
  tp.columns[2].width = 1.5;
  tp.columns[2].justify = Justify::Right;
  tp.columns[2].bottomAligned = true;
  tp.columns[2].displayFormat = "$#,##0.00";
  double total = 0;
  tp.columns[2].addsTotal = true;
  tp.columns[2].onAddTotal = [&](const FieldValue& v) { total += std::get<double>(v); };
  tp.bodyHeader.text = "Construction Additions";
  tp.bodyHeader.font.name = "Times New Roman";
  tp.bodyHeader.font.size = 12;
  tp.bodyHeader.font.bold = true;
  tp.bodyHeader.boxLines = box::Top | box::Bottom;
  tp.bodyHeader.minHeight = 0.25;
  tp.bodyFooter.justify = Justify::Right;
  tp.bodyFooter.bottomAligned = true;
  tp.bodyFooter.minLines = 2;
  tp.onBodyFooterBefore = [&](Canvas&, TablePrinter& t) { t.bodyFooter.text = "Total: " + formatNumber(total, "$#,##0.00"); };
  PageList pages;
  Canvas canvas(pages);
  canvas.setMargins(0.75, 0.75, 0.75, 0.75);
  canvas.beginJob();
  tp.execute(canvas);
  const auto header = findText(pages, 0, "Construction Additions");
  ASSERT_TRUE(header);
  EXPECT_NEAR(header->x + header->width / 2, 0.75 + 2.0, 1e-9);
  EXPECT_EQ(countOps(pages.page(0), OpKind::Line), 2u);
  const auto cost1 = findText(pages, 0, "$1,234.50");
  const auto cost2 = findText(pages, 0, "$20.00");
  ASSERT_TRUE(cost1 && cost2);
  EXPECT_NEAR(cost1->x + cost1->width, 0.75 + 4.0 - 0.05, 1e-9);
  // The second row wraps; its bottom-aligned cost stands on the row's last line.
  const auto wrapped = findTexts(pages, 0, "");
  double lastDescY = 0;
  for (const auto& r : wrapped)
    if (r.x == 0.75 + 0.5 + 0.05) lastDescY = std::max(lastDescY, r.y);
  EXPECT_NEAR(cost2->y, lastDescY, 1e-9);
  const auto item2 = findText(pages, 0, "2");
  ASSERT_TRUE(item2);
  EXPECT_LT(item2->y, cost2->y);
  EXPECT_EQ(total, 1254.5);
  EXPECT_TRUE(findText(pages, 0, "Total: $1,254.50"));
}

TEST(DisplayFormat, Numbers) {
  struct Case {
    double value;
    const char* format;
    const char* expected;
  };
  const Case cases[] = {
      {1234.5, "$#,##0.00", "$1,234.50"}, {-0.5, "$#,##0.00", "-$0.50"},   {0.004, "$#,##0.00", "$0.00"},
      {1234567, "#,##0", "1,234,567"},    {12.345, "0.0#", "12.35"},       {12.3, "0.0#", "12.3"},
      {7, "000", "007"},                   {0.25, "#.##", ".25"},           {99.5, "0 sq ft", "100 sq ft"},
  };
  for (const Case& c : cases) EXPECT_EQ(formatNumber(c.value, c.format), c.expected) << c.format;
  EXPECT_EQ(fieldText(FieldValue{}), "");
  EXPECT_EQ(fieldText(FieldValue{true}), "True");
  EXPECT_EQ(fieldText(FieldValue{std::string("x")}, "0.00"), "x");
}
