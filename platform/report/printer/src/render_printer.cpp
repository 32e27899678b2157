#include "qx/report/render_printer.h"

#include <QDialogButtonBox>
#include <QPainter>
#include <QPrintEngine>
#include <QPrinter>
#include <QPrintDialog>
#include <QPrinterInfo>
#include <QPushButton>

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

#ifdef QX_HAVE_CUPS
namespace {
// Qt's print engine on the print service keeps the job options it sends with the
// document (name, value, name, value, ...) under this property; the printer dialog
// puts its choices there.
const auto kCupsOptions = QPrintEngine::PrintEnginePropertyKey(0xfe00);
constexpr const char* kHoldOption = "job-hold-until";

bool finished(ipp_jstate_t state) {
  return state == IPP_JSTATE_CANCELED || state == IPP_JSTATE_ABORTED || state == IPP_JSTATE_COMPLETED;
}
}  // namespace
#endif

ServiceJob::ServiceJob(std::string printerName, std::string title)
    : printer_(std::move(printerName)), title_(std::move(title)) {
  // The service keeps an instance's jobs ("queue/instance") under its queue.
  printer_ = printer_.substr(0, printer_.find('/'));
#ifdef QX_HAVE_CUPS
  if (printer_.empty()) return;
  // Job numbers only grow: the jobs handed over from now on are those above the last.
  cups_job_t* jobs = nullptr;
  const int count = cupsGetJobs2(CUPS_HTTP_DEFAULT, &jobs, printer_.c_str(), 0, CUPS_WHICHJOBS_ALL);
  for (int i = 0; i < count; ++i) lastBefore_ = std::max(lastBefore_, jobs[i].id);
  cupsFreeJobs(count, jobs);
#endif
}

void ServiceJob::hold(QPrinter& printer) {
#ifdef QX_HAVE_CUPS
  QPrintEngine* engine = printer.printEngine();
  if (!engine) return;
  QStringList options = engine->property(kCupsOptions).toStringList();
  for (qsizetype i = 0; i + 1 < options.size(); i += 2) {
    if (options[i] != QLatin1String(kHoldOption)) continue;
    // A hold the user chose in the printer dialog stays: the job then waits as asked.
    if (options[i + 1] != QLatin1String("no-hold")) return;
    options.remove(i, 2);
    break;
  }
  options << QString::fromLatin1(kHoldOption) << QStringLiteral("indefinite");
  engine->setProperty(kCupsOptions, options);
  held_ = true;
#else
  (void)printer;
#endif
}

std::vector<int> ServiceJob::handedOver() const {
  std::vector<int> ids;
#ifdef QX_HAVE_CUPS
  if (printer_.empty()) return ids;
  cups_job_t* jobs = nullptr;
  const int count = cupsGetJobs2(CUPS_HTTP_DEFAULT, &jobs, printer_.c_str(), 1, CUPS_WHICHJOBS_ALL);
  for (int i = 0; i < count; ++i)
    if (jobs[i].id > lastBefore_ && jobs[i].title && title_ == jobs[i].title) ids.push_back(jobs[i].id);
  cupsFreeJobs(count, jobs);
#endif
  return ids;
}

#ifdef QX_HAVE_CUPS
namespace {
// The job's state as the service has it now; IPP_JSTATE_COMPLETED when it cannot say.
ipp_jstate_t jobState(int id) {
  ipp_t* request = ippNewRequest(IPP_OP_GET_JOB_ATTRIBUTES);
  char uri[HTTP_MAX_URI];
  httpAssembleURIf(HTTP_URI_CODING_ALL, uri, sizeof uri, "ipp", nullptr, "localhost", 0, "/jobs/%d", id);
  ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_URI, "job-uri", nullptr, uri);
  ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_NAME, "requesting-user-name", nullptr, cupsUser());
  static const char* const wanted[] = {"job-state"};
  ippAddStrings(request, IPP_TAG_OPERATION, IPP_TAG_KEYWORD, "requested-attributes", 1, nullptr, wanted);
  ipp_jstate_t state = IPP_JSTATE_COMPLETED;
  if (ipp_t* response = cupsDoRequest(CUPS_HTTP_DEFAULT, request, "/jobs/")) {
    if (ipp_attribute_t* a = ippFindAttribute(response, "job-state", IPP_TAG_ENUM))
      state = static_cast<ipp_jstate_t>(ippGetInteger(a, 0));
    ippDelete(response);
  }
  return state;
}
}  // namespace
#endif

void ServiceJob::release() {
#ifdef QX_HAVE_CUPS
  if (!held_) return;
  for (const int id : handedOver()) {
    if (jobState(id) != IPP_JSTATE_HELD) continue;
    ipp_t* request = ippNewRequest(IPP_OP_RELEASE_JOB);
    char uri[HTTP_MAX_URI];
    httpAssembleURIf(HTTP_URI_CODING_ALL, uri, sizeof uri, "ipp", nullptr, "localhost", 0, "/jobs/%d", id);
    ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_URI, "job-uri", nullptr, uri);
    ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_NAME, "requesting-user-name", nullptr, cupsUser());
    ippDelete(cupsDoRequest(CUPS_HTTP_DEFAULT, request, "/jobs/"));
    if (cupsLastError() > IPP_STATUS_OK_CONFLICTING)
      throw RenderError("The print service holds the job for \"" + printer_ + "\" and did not let it print: " +
                        cupsLastErrorString() + "\r\nRelease or cancel it in the printer's queue.");
  }
#endif
}

int ServiceJob::withdraw() {
  int reached = 0;
#ifdef QX_HAVE_CUPS
  for (const int id : handedOver()) {
    const ipp_jstate_t state = jobState(id);
    if (finished(state)) {
      if (state == IPP_JSTATE_COMPLETED) ++reached;
      continue;
    }
    // A job the printer has begun may have put pages on paper already.
    if (state == IPP_JSTATE_PROCESSING) ++reached;
    if (cupsCancelJob2(CUPS_HTTP_DEFAULT, printer_.c_str(), id, 0) > IPP_STATUS_OK_CONFLICTING &&
        state != IPP_JSTATE_PROCESSING)
      ++reached;  // it ran on before it could be stopped
  }
#endif
  return reached;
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
  // The dialog only chooses the printer; the job prints when the set-up is confirmed.
  if (auto* buttons = dialog.findChild<QDialogButtonBox*>())
    if (QPushButton* choose = buttons->button(QDialogButtonBox::Ok)) choose->setText(QStringLiteral("&Select"));
  return dialog.exec() == QDialog::Accepted;
}

void QtPrinterDevice::print(const PageList& pages, const std::string& title) {
  printer_->setDocName(QString::fromStdString(title));
  printer_->setOutputFileName(QString());
  // A queue that rejects jobs would swallow this one without a word.
  const std::string name = printer_->printerName().toStdString();
  if (const auto refusal = queueRefusal(name)) throw RenderError(*refusal);
  // Qt hands the print service the document when the writer closes, also when the job
  // stopped part way (cancelled, or a page that failed).  The service holds it until
  // its last page is sent and lets it print only then; an unfinished one is taken back
  // by its own number.
  ServiceJob job(name, title);
  job.hold(*printer_);
  int sent = 0;
  const PageWritten counted = [&](int page, int total) {
    sent = page;
    if (onPageWritten) onPageWritten(page, total);
  };
  try {
    printPages(pages, *printer_, settings, canCopy(), counted);
  } catch (const JobCancelled&) {
    if (job.withdraw() > 0) throw CancelledAfterSending(sent, name);
    throw;
  } catch (...) {
    job.withdraw();
    throw;
  }
  if (printer_->printerState() == QPrinter::Error) {
    job.withdraw();
    throw RenderError("The print service did not take the job for \"" + printer_->printerName().toStdString() + "\".");
  }
  job.release();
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
    // Qt's writer does not tell a write that fell short (a full temporary folder): a
    // document without its end is not handed on as written.
    if (bytes.find("%%EOF", bytes.size() > 64 ? bytes.size() - 64 : 0) == std::string::npos)
      throw RenderError("The printer output was cut short: the temporary folder \"" +
                        temp.path().parent_path().string() + "\" may be full.");
    qx::base::writeFileAtomic(file, bytes);
  } catch (const RenderError&) {
    throw;
  } catch (const std::exception& e) {
    throw RenderError(e.what());
  }
}

}  // namespace qx::report
