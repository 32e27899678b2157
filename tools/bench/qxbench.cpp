// qxbench COMMAND ...: the steps the benchmarks time, each as a whole process.
//   open CONFIG.ini ARCHIVE.QXR   opens the claim as the program does and closes it
//   table TABLE.DB ROWS           writes a keyed table of ROWS rows with a name index
//   change TABLE.DB FIELD         opens a table writer, changes FIELD of one row, closes
//   pdf PAGES OUT.pdf             PAGES text pages through the report engine to a PDF
//   qtpdf PAGES OUT.pdf           the same text drawn by a plain QPdfWriter
//   pagetext PAGES.qxv TEXT       the text runs of a job's pages (a snapshot qxprint
//                                 wrote) as lines of plain text: each page's size, each
//                                 run's place, font and text
//   start                         nothing: the cost of starting and ending the process
#include <QApplication>
#include <QFont>
#include <QPainter>
#include <QPdfWriter>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "qx/claimrun/claimrun.h"
#include "qx/base/heap.h"
#include "qx/db/updatepass.h"
#include "qx/paradox/writer.h"
#include "qx/report/canvas.h"
#include "qx/report/job.h"
#include "qx/report/metrics.h"
#include "qx/report/render_pdf.h"
#include "qx/report/snapshot.h"

namespace {

namespace fs = std::filesystem;
using namespace qx::paradox;

constexpr int kLinesPerPage = 50;

std::string lineText(int line, int page) {
  return "Line " + std::to_string(line) + " of page " + std::to_string(page) +
         "  Replacement cost 1,234.56  Depreciation 12.5 %";
}

int open(const fs::path& ini, const fs::path& archive) {
  qx::db::SetUpdateLogViewer([](const fs::path&) {});
  qx::claimrun::ClaimRun run(ini);
  return run.Run(archive, [](qx::claimrun::ClaimOutlineTree&) {}) ? 0 : 1;
}

int table(const fs::path& db, int rows) {
  TableDefinition d;
  d.fields = {{"Id", FieldType::Long}, {"Name", FieldType::Alpha, 40}, {"Qty", FieldType::Long},
              {"Price", FieldType::Money}};
  d.keyFields = 1;
  d.indexes = {{"ByName", {"Name"}, true}};
  TableWriter::create(db, d, true);
  auto w = TableWriter::open(db);
  for (int start = 0; start < rows; start += 10000) {
    std::vector<std::vector<Value>> batch;
    for (int i = start; i < rows && i < start + 10000; ++i)
      batch.push_back({Value(FieldType::Long, int32_t(i)), Value(FieldType::Alpha, "item " + std::to_string(i)),
                       Value(FieldType::Long, int32_t(i % 97)), Value(FieldType::Money, i * 0.25)});
    w->appendAll(batch);
  }
  return 0;
}

int change(const fs::path& db, const std::string& field) {
  // One row changes: the writer reads only the blocks it needs.
  auto w = TableWriter::open(db, TableWriter::Reading::AsNeeded);
  const int f = w->schema().fieldIndex(field);
  if (f < 0) throw std::runtime_error("no field " + field);
  const auto ids = w->recordIds();
  if (ids.empty()) throw std::runtime_error("the table is empty");
  const WriterRecordId id = ids[ids.size() / 2];
  std::vector<Value> values = w->record(id);
  const FieldType type = w->schema().fields[static_cast<std::size_t>(f)].type;
  // Every run changes the row, so that a repeated run is not a change to the same value.
  Value& v = values[static_cast<std::size_t>(f)];
  if (type == FieldType::Alpha)
    v = Value(type, std::string(!v.isNull() && v.text() == "changed A" ? "changed B" : "changed A"));
  else
    v = Value(type, int32_t(!v.isNull() && v.integer() == 12345 ? 12346 : 12345));
  w->update(id, values);
  return 0;
}

int reportPdf(int pages, const fs::path& out) {
  qx::report::ReportSystem job;
  job.onPrint = [pages](qx::report::Canvas& c) {
    for (int page = 1; page <= pages; ++page) {
      if (page > 1) c.newPage();
      for (int line = 0; line < kLinesPerPage; ++line) c.printXY(0.75, 1.0 + line * 0.18, lineText(line, page));
    }
  };
  qx::report::PageList list;
  job.generate(list);
  qx::report::PdfRenderer().renderToFile(list, out);
  return 0;
}

int qtPdf(int pages, const fs::path& out) {
  QPdfWriter writer(QString::fromStdString(out.string()));
  const int dpi = qx::report::PdfRenderer::kResolution;
  writer.setResolution(dpi);
  QPainter painter(&writer);
  QFont font("Liberation Sans");
  font.setPointSizeF(10);
  painter.setFont(font);
  for (int page = 1; page <= pages; ++page) {
    if (page > 1) writer.newPage();
    for (int line = 0; line < kLinesPerPage; ++line)
      painter.drawText(QPointF(0.75 * dpi, (1.0 + line * 0.18) * dpi), QString::fromStdString(lineText(line, page)));
  }
  return painter.end() ? 0 : 1;
}

// One line a page ("page WIDTH HEIGHT", inches) and one a text run ("text X Y FAMILY
// POINTS BOLD ITALIC UNDERLINE STRIKEOUT" in device units of the PDF writer, a tab and
// the text), for an anchor that needs nothing of the report engine to read them
// (qtpdf_text).  Runs
// turned or inside pictures are left out; the count of runs is printed.
int pageText(const fs::path& snapshot, const fs::path& text) {
  const qx::report::PageList pages = qx::report::loadSnapshotFile(snapshot);
  std::ofstream out(text, std::ios::binary);
  const double dpi = qx::report::PdfRenderer::kResolution;
  std::size_t runs = 0;
  for (std::size_t i = 0; i < pages.pageCount(); ++i) {
    const qx::report::Page page = pages.page(i);
    out << "page " << page.width << ' ' << page.height << '\n';
    for (const qx::report::Op& op : page.ops) {
      if (op.kind != qx::report::OpKind::Text) continue;
      const qx::report::Font& f = pages.fontOf(op);
      if (f.rotation != 0 || op.text.find_first_of("\t\n") != std::string::npos) continue;
      out << "text " << op.x1 * dpi << ' ' << op.y1 * dpi << ' ' << qx::report::referenceFamily(f.name) << '\t'
          << f.size << ' ' << f.bold << ' ' << f.italic << ' ' << f.underline << ' ' << f.strikeout << '\t' << op.text
          << '\n';
      ++runs;
    }
  }
  out.close();
  if (!out) throw std::runtime_error("cannot write " + text.string());
  std::printf("%zu pages, %zu text runs\n", pages.pageCount(), runs);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  qx::base::KeepPictureMemory();  // as the programs start
  const std::vector<std::string> a(argv + 1, argv + argc);
  if (!std::getenv("QT_QPA_PLATFORM")) setenv("QT_QPA_PLATFORM", "offscreen", 1);
  int qtArgc = 1;
  QApplication app(qtArgc, argv);
  try {
    // Nothing but the process's start and end, for figures net of them.
    if (a.size() == 1 && a[0] == "start") return 0;
    if (a.size() == 3 && a[0] == "open") return open(a[1], a[2]);
    if (a.size() == 3 && a[0] == "table") return table(a[1], std::stoi(a[2]));
    if (a.size() == 3 && a[0] == "change") return change(a[1], a[2]);
    if (a.size() == 3 && a[0] == "pdf") return reportPdf(std::stoi(a[1]), a[2]);
    if (a.size() == 3 && a[0] == "qtpdf") return qtPdf(std::stoi(a[1]), a[2]);
    if (a.size() == 3 && a[0] == "pagetext") return pageText(a[1], a[2]);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "qxbench: %s\n", e.what());
    return 1;
  }
  std::fprintf(stderr, "usage: qxbench open CONFIG.ini ARCHIVE.QXR | table TABLE.DB ROWS | change TABLE.DB FIELD |\n"
                       "       pdf PAGES OUT.pdf | qtpdf PAGES OUT.pdf | pagetext PAGES.qxv TEXT |\n"
                       "       start\n");
  return 2;
}
