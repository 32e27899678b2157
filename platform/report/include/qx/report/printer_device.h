#pragma once
// A printer as the report system sees it: its name, whether it makes copies itself,
// its set-up and the sending of a job.  The system's printers through Qt are in
// qx/report/render_printer.h (library qx_report_printer).
#include <filesystem>
#include <string>
#include <vector>

#include "qx/report/canvas.h"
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

// A cancelled print whose pages reached the printer all the same: the print service
// printed them (or began to) before the job could be taken back.
class CancelledAfterSending : public JobCancelled {
 public:
  CancelledAfterSending(int pages, std::string printer) : pages_(pages), printer_(std::move(printer)) {}
  int pages() const { return pages_; }
  const std::string& printer() const { return printer_; }

 private:
  int pages_;
  std::string printer_;
};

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
  // Told of every page sent; it may stop the job (the job is then withdrawn; when
  // pages reached the printer all the same, print() raises CancelledAfterSending).
  PageWritten onPageWritten;

  // The device's own printer set-up; false when cancelled.
  virtual bool setupDialog() = 0;
  // Prints the pages; RenderError when the job could not be sent.
  virtual void print(const PageList& pages, const std::string& title) = 0;
  // Writes what the print path sends to the device into a file (".prn").
  virtual void printToFile(const PageList& pages, const std::string& title, const std::filesystem::path& file) = 0;
};

}  // namespace qx::report
