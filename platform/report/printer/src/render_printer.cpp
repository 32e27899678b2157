#include "qx/report/render_printer.h"

#include <QPainter>
#include <QPrinter>
#include <QPrintDialog>
#include <QPrinterInfo>

#include <algorithm>

#ifdef QX_HAVE_CUPS
#include <cups/cups.h>
#endif

#include "qx/base/paths.h"
#include "qx/base/tempfile.h"
#include "qx/report/painter.h"

namespace qx::report {

namespace {
QPrinter::DuplexMode qduplex(DuplexMode m) {
  switch (m) {
    case DuplexMode::Simplex: return QPrinter::DuplexNone;
    case DuplexMode::Vertical: return QPrinter::DuplexLongSide;
    case DuplexMode::Horizontal: return QPrinter::DuplexShortSide;
  }
  return QPrinter::DuplexNone;
}
}  // namespace

void printPages(const PageList& pages, QPrinter& printer, const PrinterSettings& settings, bool deviceCopies) {
  if (pages.pageCount() == 0) throw RenderError("The report has no pages to print.");
  const int copies = std::max(1, settings.copies);
  printer.setDuplex(qduplex(settings.duplex));
  std::vector<std::size_t> order;
  if (deviceCopies) {
    printer.setCopyCount(copies);
    printer.setCollateCopies(settings.collate);
    order = copyOrder(pages.pageCount(), 1, false);
  } else {
    printer.setCopyCount(1);
    order = copyOrder(pages.pageCount(), copies, settings.collate);
  }
  printer.setPageSize(QPageSize(QSizeF(pages.pageWidth(order.front()), pages.pageHeight(order.front())), QPageSize::Inch, QString(), QPageSize::FuzzyMatch));
  QPainter painter;
  if (!painter.begin(&printer)) throw RenderError("The printer could not start the job.");
  const double dpiX = printer.logicalDpiX(), dpiY = printer.logicalDpiY();
  const QRectF paper = printer.paperRect(QPrinter::Inch);
  const QRectF printable = printer.pageRect(QPrinter::Inch);
  const RenderOptions options{dpiX, dpiY, printable.left() - paper.left(), printable.top() - paper.top(), false};
  PainterRenderer renderer(pages);
  bool firstPage = true;
  for (std::size_t index : order) {
    if (!firstPage && !printer.newPage()) {
      painter.end();
      throw RenderError("The printer could not start a page.");
    }
    firstPage = false;
    renderer.renderPage(index, painter, options);
  }
  if (!painter.end()) throw RenderError("The printer could not finish the job.");
}

std::optional<std::string> queueRefusal(const std::string& printerName) {
#ifdef QX_HAVE_CUPS
  if (printerName.empty()) return std::nullopt;
  cups_dest_t* dest = cupsGetNamedDest(CUPS_HTTP_DEFAULT, printerName.c_str(), nullptr);
  if (!dest) return std::nullopt;
  std::optional<std::string> refusal;
  const char* accepting = cupsGetOption("printer-is-accepting-jobs", dest->num_options, dest->options);
  if (accepting && std::string_view(accepting) == "false") {
    const char* reasons = cupsGetOption("printer-state-reasons", dest->num_options, dest->options);
    refusal = "The printer \"" + printerName + "\" does not accept jobs" +
              (reasons && *reasons && std::string_view(reasons) != "none" ? " (" + std::string(reasons) + ")" : "") +
              ".\r\nAsk the administrator to let it accept jobs again, or choose another printer.";
  }
  cupsFreeDests(1, dest);
  return refusal;
#else
  (void)printerName;
  return std::nullopt;
#endif
}

QtPrinterDevice::QtPrinterDevice() : printer_(std::make_unique<QPrinter>(QPrinter::HighResolution)) {
  const QPrinterInfo info = QPrinterInfo::defaultPrinter();
  if (!info.isNull()) printer_->setPrinterName(info.printerName());
  // Every report is laid out on Letter paper.
  printer_->setPageSize(QPageSize(QPageSize::Letter));
}

QtPrinterDevice::~QtPrinterDevice() = default;

bool QtPrinterDevice::installed() const { return !QPrinterInfo::availablePrinterNames().isEmpty(); }

std::string QtPrinterDevice::deviceName() const { return printer_->printerName().toStdString(); }

std::string QtPrinterDevice::port() const {
  const QPrinterInfo info = QPrinterInfo::printerInfo(printer_->printerName());
  const QString location = info.isNull() ? QString() : info.location();
  return (location.isEmpty() ? QStringLiteral("CUPS") : location).toStdString();
}

bool QtPrinterDevice::canCopy() const { return printer_->supportsMultipleCopies(); }

bool QtPrinterDevice::setupDialog() {
  // The installed printers and their options; the chosen one prints the job.
  QPrintDialog dialog(printer_.get());
  dialog.setOption(QAbstractPrintDialog::PrintToFile, false);
  dialog.setOption(QAbstractPrintDialog::PrintPageRange, false);
  return dialog.exec() == QDialog::Accepted;
}

void QtPrinterDevice::print(const PageList& pages, const std::string& title) {
  printer_->setDocName(QString::fromStdString(title));
  printer_->setOutputFileName(QString());
  // A queue that rejects jobs would swallow this one without a word.
  if (const auto refusal = queueRefusal(printer_->printerName().toStdString())) throw RenderError(*refusal);
  printPages(pages, *printer_, settings, canCopy());
  if (printer_->printerState() == QPrinter::Error)
    throw RenderError("The print service did not take the job for \"" + printer_->printerName().toStdString() + "\".");
}

void QtPrinterDevice::printToFile(const PageList& pages, const std::string& title, const std::filesystem::path& file) {
  // The print service receives a PDF laid out for the device; the file gets the
  // same bytes (copies the device makes itself are a job option, not data).
  QPrinter out(QPrinter::HighResolution);
  out.setPageLayout(printer_->pageLayout());
  out.setDocName(QString::fromStdString(title));
  out.setOutputFormat(QPrinter::PdfFormat);
  qx::base::TempFile temp(".prn");
  out.setOutputFileName(QString::fromStdString(temp.path().string()));
  printPages(pages, out, settings, canCopy());
  std::string bytes;
  try {
    bytes = qx::base::readFile(temp.path());
    if (bytes.rfind("%PDF", 0) != 0) throw RenderError("The printer output is empty.");
    qx::base::writeFileAtomic(file, bytes);
  } catch (const RenderError&) {
    throw;
  } catch (const std::exception& e) {
    throw RenderError(std::string("Could not write the printer output file: ") + e.what());
  }
}

}  // namespace qx::report
