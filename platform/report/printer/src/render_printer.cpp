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

void printPages(const PageList& pages, QPrinter& printer, const PrinterSettings& settings, bool deviceCopies,
                const PageWritten& written) {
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
  std::size_t sent = 0;
  for (std::size_t index : order) {
    if (sent > 0 && !printer.newPage()) {
      painter.end();
      throw RenderError("The printer could not start a page.");
    }
    renderer.renderPage(index, painter, options);
    ++sent;
    if (written) {
      try {
        written(static_cast<int>(sent), static_cast<int>(order.size()));
      } catch (...) {
        printer.abort();
        if (painter.isActive()) painter.end();
        throw;
      }
    }
  }
  if (!painter.end()) throw RenderError("The printer could not finish the job.");
}

#ifdef QX_HAVE_CUPS
namespace {
// The queue's own words on its state ("printer-state-message": what the administrator
// gave when stopping or rejecting it, or what the driver last said); empty when none.
// The destination list does not carry it, so the printer is asked.
std::string queueStateMessage(const cups_dest_t& dest) {
  const char* uri = cupsGetOption("printer-uri-supported", dest.num_options, dest.options);
  char assembled[HTTP_MAX_URI];
  if (!uri || !*uri) {
    if (httpAssembleURIf(HTTP_URI_CODING_ALL, assembled, sizeof assembled, "ipp", nullptr, "localhost", 0,
                         "/printers/%s", dest.name) != HTTP_URI_STATUS_OK)
      return {};
    uri = assembled;
  }
  ipp_t* request = ippNewRequest(IPP_OP_GET_PRINTER_ATTRIBUTES);
  ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_URI, "printer-uri", nullptr, uri);
  static const char* const wanted[] = {"printer-state-message"};
  ippAddStrings(request, IPP_TAG_OPERATION, IPP_TAG_KEYWORD, "requested-attributes", 1, nullptr, wanted);
  ipp_t* response = cupsDoRequest(CUPS_HTTP_DEFAULT, request, "/");  // frees the request
  std::string message;
  if (response) {
    if (ipp_attribute_t* a = ippFindAttribute(response, "printer-state-message", IPP_TAG_TEXT))
      if (const char* text = ippGetString(a, 0, nullptr)) message = text;
    ippDelete(response);
  }
  // One line of the service's text, without the blanks around it.
  for (char& c : message)
    if (c == '\r' || c == '\n' || c == '\t') c = ' ';
  const auto first = message.find_first_not_of(' ');
  if (first == std::string::npos) return {};
  return message.substr(first, message.find_last_not_of(' ') - first + 1);
}
}  // namespace
#endif

namespace {
// Takes back from the print service what an unfinished job has handed it: the jobs
// of this title that were not there before it started.  Where the service cannot be
// asked, nothing can be taken back.
class JobWithdrawal {
 public:
  JobWithdrawal(const std::string& printerName, const std::string& title) : printer_(printerName), title_(title) {
#ifdef QX_HAVE_CUPS
    if (printer_.empty()) return;
    cups_job_t* jobs = nullptr;
    const int count = cupsGetJobs2(CUPS_HTTP_DEFAULT, &jobs, printer_.c_str(), 1, CUPS_WHICHJOBS_ACTIVE);
    for (int i = 0; i < count; ++i) before_.push_back(jobs[i].id);
    cupsFreeJobs(count, jobs);
#endif
  }
  void withdraw() const {
#ifdef QX_HAVE_CUPS
    if (printer_.empty()) return;
    cups_job_t* jobs = nullptr;
    const int count = cupsGetJobs2(CUPS_HTTP_DEFAULT, &jobs, printer_.c_str(), 1, CUPS_WHICHJOBS_ACTIVE);
    for (int i = 0; i < count; ++i) {
      const cups_job_t& job = jobs[i];
      if (std::find(before_.begin(), before_.end(), job.id) != before_.end()) continue;
      if (!job.title || title_ != job.title) continue;
      cupsCancelJob2(CUPS_HTTP_DEFAULT, printer_.c_str(), job.id, 0);
    }
    cupsFreeJobs(count, jobs);
#endif
  }

 private:
  std::string printer_;
  std::string title_;
  std::vector<int> before_;
};
}  // namespace

std::optional<std::string> queueRefusal(const std::string& printerName) {
#ifdef QX_HAVE_CUPS
  if (printerName.empty()) return std::nullopt;
  cups_dest_t* dest = cupsGetNamedDest(CUPS_HTTP_DEFAULT, printerName.c_str(), nullptr);
  if (!dest) return std::nullopt;
  std::optional<std::string> refusal;
  const char* accepting = cupsGetOption("printer-is-accepting-jobs", dest->num_options, dest->options);
  if (accepting && std::string_view(accepting) == "false") {
    const char* reasons = cupsGetOption("printer-state-reasons", dest->num_options, dest->options);
    const std::string said = queueStateMessage(*dest);
    refusal = "The printer \"" + printerName + "\" does not accept jobs" +
              (reasons && *reasons && std::string_view(reasons) != "none" ? " (" + std::string(reasons) + ")" : "") +
              "." + (said.empty() ? std::string() : "\r\nThe print service says: \"" + said + "\"") +
              "\r\nAsk the administrator to let it accept jobs again, or choose another printer.";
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
  const std::string name = printer_->printerName().toStdString();
  if (const auto refusal = queueRefusal(name)) throw RenderError(*refusal);
  // A job stopped part way (cancelled, or a page that failed) has still gone to the
  // print service once the writer closes: it is taken back there.
  const JobWithdrawal withdrawal(name, title);
  try {
    printPages(pages, *printer_, settings, canCopy(), onPageWritten);
  } catch (...) {
    withdrawal.withdraw();
    throw;
  }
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
  printPages(pages, out, settings, canCopy(), onPageWritten);
  std::string bytes;
  try {
    bytes = qx::base::readFile(temp.path());
    if (bytes.rfind("%PDF", 0) != 0) throw RenderError("The printer output is empty.");
    qx::base::writeFileAtomic(file, bytes);
  } catch (const RenderError&) {
    throw;
  } catch (const std::exception& e) {
    throw RenderError(e.what());
  }
}

}  // namespace qx::report
