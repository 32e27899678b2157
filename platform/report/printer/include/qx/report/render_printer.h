#pragma once
// The printer: pages replayed through Qt's print support onto the system's print
// service.  The device reports whether it makes copies itself; when it cannot, the
// job sends the copies (collated or not) as pages.
#include <QPrinter>

#include <memory>
#include <optional>
#include <string>

#include "qx/report/render.h"

namespace qx::report {

enum class DuplexMode { Simplex, Vertical, Horizontal };  // Vertical: bound on the long edge

struct PrinterSettings {
  int copies = 1;
  bool collate = false;
  DuplexMode duplex = DuplexMode::Simplex;
};

// The page order of a job of `pageCount` pages (indexes from 0) when the copies are
// sent as pages: collated gives 1 2 3 1 2 3, uncollated 1 1 2 2 3 3.
std::vector<std::size_t> copyOrder(std::size_t pageCount, int copies, bool collate);

class PrinterDevice {
 public:
  virtual ~PrinterDevice() = default;

  // False when the system has no printer at all.
  virtual bool installed() const = 0;
  virtual std::string deviceName() const = 0;
  virtual std::string port() const = 0;
  // True when the device makes copies itself.
  virtual bool canCopy() const = 0;
  PrinterSettings settings;

  // The device's own printer set-up; false when cancelled.
  virtual bool setupDialog() = 0;
  // Prints the pages; RenderError when the job could not be sent.
  virtual void print(const PageList& pages, const std::string& title) = 0;
  // Writes what the print path sends to the device into a file (".prn").
  virtual void printToFile(const PageList& pages, const std::string& title, const std::filesystem::path& file) = 0;
};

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

// Replays the pages onto a printer: its printable-area origin, its resolution, the
// copies it cannot make itself.  Used by the device and by tests on a PDF printer.
void printPages(const PageList& pages, QPrinter& printer, const PrinterSettings& settings, bool deviceCopies);

}  // namespace qx::report
