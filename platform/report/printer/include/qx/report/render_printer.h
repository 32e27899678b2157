#pragma once
// The printer: pages replayed through Qt's print support onto the system's print
// service.  The device reports whether it makes copies itself; when it cannot, the
// job sends the copies (collated or not) as pages.
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "qx/report/printer_device.h"

class QPrinter;

namespace qx::report {

// The system's printers through Qt.  On this system the print path hands the print
// service a PDF of the job laid out for the device; ".prn" output is that PDF.
class QtPrinterDevice : public PrinterDevice {
 public:
  QtPrinterDevice();
  ~QtPrinterDevice() override;

  bool installed() const override;
  std::string deviceName() const override;
  std::string port() const override;
  bool canCopy() const override;
  bool setupDialog() override;
  void print(const PageList& pages, const std::string& title) override;
  void printToFile(const PageList& pages, const std::string& title, const std::filesystem::path& file) override;

  QPrinter& printer() { return *printer_; }

 private:
  std::unique_ptr<QPrinter> printer_;
};

// Why the print service would refuse a job for the named queue (it does not accept
// jobs), or nothing when it takes jobs or cannot be asked.
std::optional<std::string> queueRefusal(const std::string& printerName);

// A job this program hands the print service, known there by its printer, its title
// and a number above every job the printer had before.  Held at the service until the
// last page is sent, it prints only when released; a job that ended unfinished is
// taken back by its number, whatever its state.  Where the service cannot be asked,
// nothing is held or taken back.
class ServiceJob {
 public:
  ServiceJob(std::string printerName, std::string title);
  // The job the printer's writer hands over is held there (unless the user chose a
  // hold of his own in the printer dialog, which stays).
  void hold(QPrinter& printer);
  // Lets the held job print; RenderError when the service keeps it.
  void release();
  // Takes back every job of this title handed over since this object was made; the
  // number of them that had printed, or begun to, before they could be stopped.
  int withdraw();

 private:
  std::vector<int> handedOver() const;

  std::string printer_;
  std::string title_;
  int lastBefore_ = 0;
  bool held_ = false;
};

// Replays the pages onto a printer: its printable-area origin, its resolution, the
// copies it cannot make itself.  Used by the device and by tests on a PDF printer.
// `written` is told of every page sent; when it throws, the job is ended unfinished
// and the exception passes on.
void printPages(const PageList& pages, QPrinter& printer, const PrinterSettings& settings, bool deviceCopies,
                const PageWritten& written = {});

}  // namespace qx::report
