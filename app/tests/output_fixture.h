#pragma once
// A report system over a fake printer, a private renderer registry and a defaults
// file in a temporary folder.
#include <gtest/gtest.h>

#include "qx/print/print_defaults.h"
#include "qx/print/report_system.h"
#include "qx/print/setup_model.h"
#include "qx/base/ini.h"
#include "qx/base/ui.h"
#include "qx/report/render_image.h"
#include "qx/report/render_pdf.h"
#include "qx/report/render_text.h"
#include "qx/test/support.h"

namespace qx::app::testing {

using namespace qx::print;

class FakePrinter : public qx::report::PrinterDevice {
 public:
  bool hasPrinters = true;
  bool copies = true;
  // A cancelled job whose pages the print service printed before it could take it back.
  bool printsBeforeWithdrawal = false;
  int setups = 0;
  std::vector<qx::report::PageList> printed;
  std::vector<std::filesystem::path> files;

  bool installed() const override { return hasPrinters; }
  std::string deviceName() const override { return "Laser"; }
  std::string port() const override { return "/dev/lp0"; }
  bool canCopy() const override { return copies; }
  bool setupDialog() override {
    ++setups;
    return true;
  }
  // A job stopped by the page hook is withdrawn: nothing counts as printed.
  void print(const qx::report::PageList& pages, const std::string&) override {
    send(pages);
    printed.push_back(pages);
  }
  void printToFile(const qx::report::PageList& pages, const std::string&, const std::filesystem::path& file) override {
    send(pages);
    printed.push_back(pages);
    files.push_back(file);
  }

 private:
  void send(const qx::report::PageList& pages) const {
    const int count = static_cast<int>(pages.pageCount());
    for (int page = 1; page <= count; ++page) {
      try {
        if (onPageWritten) onPageWritten(page, count);
      } catch (const qx::report::JobCancelled&) {
        if (printsBeforeWithdrawal) throw qx::report::CancelledAfterSending(page, deviceName());
        throw;
      }
    }
  }
};

inline qx::base::ScriptedUi& scriptedUi() { return dynamic_cast<qx::base::ScriptedUi&>(qx::base::ui()); }

class OutputTest : public ::testing::Test {
 protected:
  OutputTest() : rs(printer) {
    rs.Renderers = &registry;
    rs.DefaultsPath = dir / "PrtDeflts.ini";
    // The screen's renderers, the PDF one among them.
    for (qx::report::Renderer* r : std::initializer_list<qx::report::Renderer*>{&html, &pdf, &rtf, &jpg, &tif})
      registry.add(r);
  }

  qx::base::IniFile ini() const { return qx::base::IniFile(dir / "PrtDeflts.ini"); }
  SetupModel shownModel(const std::string& user = "jane") {
    SetupModel m(rs, user, 7, "Weekly claims");
    m.FormCreate();
    m.FormShow();
    return m;
  }

  qx::test::TempDir dir;
  FakePrinter printer;
  qx::report::RendererRegistry registry;
  qx::report::HtmlRenderer html;
  qx::report::PdfRenderer pdf;
  qx::report::RtfRenderer rtf;
  qx::report::JpegRenderer jpg;
  qx::report::TiffRenderer tif;
  TDBReportSystem rs;
};

}  // namespace qx::app::testing
