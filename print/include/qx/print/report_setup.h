#pragma once
// What "Report Setup" may offer and what it chose: the part of a report system that
// the set-up rules read and write.
#include <filesystem>
#include <string>

#include "qx/report/render.h"
#include "qx/report/printer_device.h"

namespace qx::print {

enum class ReportDest { Printer, Preview, File };

struct ReportSetupFields {
  explicit ReportSetupFields(qx::report::PrinterDevice& printer) : Printer(printer) {}

  ReportDest DefaultDest = ReportDest::Preview;
  bool AllowSetup = true;
  bool AllowPrinter = true;
  bool AllowPreview = true;
  bool AllowFile = true;
  bool AllowCopies = true;
  bool AllowCollate = true;
  bool AllowDuplex = true;
  bool AllowPrinterSetup = true;
  bool AllowPrintFromPreview = true;
  qx::report::PrinterDevice& Printer;
  qx::report::RendererRegistry* Renderers = &qx::report::rendererRegistry();
  std::filesystem::path DefaultsPath;  // "PrtDeflts.ini"; printDefaultsPath() unless set

  // What the set-up chose.
  ReportDest ReportDestination = ReportDest::Preview;
  std::string OutputFileName;
  bool NativeOutput = false;
  qx::report::Renderer* Renderer = nullptr;
};

}  // namespace qx::print
