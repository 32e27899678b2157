#include "qx/print/setup_model.h"

#include <QDir>

#include <algorithm>

#include "qx/print/print_defaults.h"
#include "qx/print/report_setup.h"
#include "qx/base/format.h"
#include "qx/base/ini.h"
#include "qx/base/paths.h"
#include "qx/base/ui.h"

namespace qx::print {

using qx::base::Trim;

namespace {

bool hasFileNamePart(const std::string& text) {
  return !Trim(text).empty() && !qx::base::extractFileName(Trim(text)).empty();
}

std::string withTrailingSeparator(std::string folder) {
  if (!folder.empty() && folder.back() != '/' && folder.back() != '\\') folder += '/';
  return folder;
}

// The folder a file edit starts in on first use: the user's home folder.
std::string defaultOutputFolder() { return withTrailingSeparator(QDir::homePath().toStdString()); }

bool sameExtension(const std::string& name, const char* ext) {
  return qx::base::SameText(qx::base::extractFileExt(name), ext);
}

}  // namespace

SetupModel::SetupModel(ReportSetupFields& system, std::string userName, int userId, std::string defaultName)
    : system_(system), userName_(std::move(userName)), userId_(userId), defaultName_(std::move(defaultName)) {}

void SetupModel::checkRadio(ControlState& radio) {
  for (ControlState* r : {&PrinterRB, &PreviewRB, &FileRB, &RB_PDF, &RadioButton1}) r->checked = (r == &radio);
}

void SetupModel::FormCreate() {
  RangeGroup.visible = false;
  DestinationGroup.visible = false;
  FileNameED.enabled = false;
  queue_ = false;
  formatIndex = 0;
  RB_PDF.enabled = false;
  Edit_PDF.enabled = false;
  SB_PDF.enabled = false;
}

void SetupModel::fillFormats() {
  formats = {kFormatSnapshot, kFormatPrinterFile};
  formatRenderers_.clear();
  pdfRenderer_ = nullptr;
  if (!system_.Renderers) return;
  for (qx::report::Renderer* r : system_.Renderers->renderers()) {
    if (!r || !r->active) continue;
    const std::string upper = qx::base::UpperCase(r->displayName());
    if (upper == "ADOBE ACROBAT (PDF)" || upper == "ADOBE ACROBAT DOCUMENT (*.PDF)") {
      pdfRenderer_ = r;
      RB_PDF.enabled = true;
      continue;
    }
    formats.push_back(r->displayName());
    formatRenderers_.push_back(r);
  }
}

void SetupModel::showPrinter() {
  printersInstalled_ = system_.Printer.installed();
  PrinterLabel.text = printersInstalled_
                          ? qx::base::Format("%s on %s", {system_.Printer.deviceName(), system_.Printer.port()})
                          : "No printers installed!";
}

void SetupModel::FormShow() {
  fillFormats();
  showPrinter();
  queue_ = false;

  DestinationGroup.visible = true;
  DestinationGroup.enabled = true;
  if (printersInstalled_) {
    PrinterRB.enabled = system_.AllowPrinter;
    PreviewRB.enabled = system_.AllowPreview;
    FileRB.enabled = system_.AllowFile;
    switch (system_.DefaultDest) {
      case ReportDest::Preview: checkRadio(PreviewRB); break;
      case ReportDest::Printer: checkRadio(PrinterRB); break;
      case ReportDest::File: checkRadio(FileRB); break;
    }
  } else {
    PrinterRB.enabled = false;
    FileRB.enabled = false;
    if (system_.AllowPreview) checkRadio(PreviewRB);
    else PreviewRB.enabled = false;
  }

  const auto& settings = system_.Printer.settings;
  CollateCK.enabled = printersInstalled_ && system_.AllowCollate;
  CopiesED.enabled = CopiesLabel.enabled = printersInstalled_ && system_.AllowCopies;
  DuplexCK.enabled = printersInstalled_ && system_.AllowDuplex;
  SetupBB.enabled = printersInstalled_ && system_.AllowPrinterSetup;
  CopiesED.text = std::to_string(std::max(1, settings.copies));
  CollateCK.checked = settings.collate;
  DuplexCK.checked = settings.duplex != qx::report::DuplexMode::Simplex;

  const qx::base::IniFile ini(system_.DefaultsPath);
  FileNameED.text = defaultName_;
  Edit_PDF.text = ini.readString(userName_, prtkey::PdfFile, "");
  const std::string outFolder = ini.readString(userName_, prtkey::OutFile, "");
  if (outFolder.empty()) {
    editFileName.text = defaultOutputFolder();
  } else {
    editFileName.text = withTrailingSeparator(outFolder) + ini.readString(userName_, prtkey::OutFileName, "");
  }
  formatIndex = ini.readInteger(userName_, prtkey::FormatIndex, 0);
  if (formatIndex < 0 || formatIndex >= static_cast<int>(formats.size())) formatIndex = 0;

  // A remembered destination is taken only when its radio can be used now; otherwise
  // the report system's default stands.
  bool handled = false;
  switch (ini.readInteger(userName_, prtkey::Output, 0)) {
    case 1:
      if (PrinterRB.enabled) { checkRadio(PrinterRB); PrinterRBClick(true); handled = true; }
      break;
    case 2:
      if (PreviewRB.enabled) { checkRadio(PreviewRB); PrinterRBClick(false); handled = true; }
      break;
    case 3:
      if (RB_PDF.enabled) { checkRadio(RB_PDF); RB_PDFClick(); handled = true; }
      break;
    case 4:
      if (RadioButton1.enabled) {
        checkRadio(RadioButton1);
        RadioButton1Click();
        FocusControl = "editFileName";
        handled = true;
      }
      break;
    case 5:
      if (FileRB.enabled) { checkRadio(FileRB); FileRBClick(); handled = true; }
      break;
    default: break;
  }
  // The default destination's controls are set up as its click would.
  if (!handled) {
    if (PrinterRB.checked) PrinterRBClick(true);
    else if (PreviewRB.checked) PrinterRBClick(false);
    else if (FileRB.checked) FileRBClick();
  }
}

void SetupModel::PrinterRBClick(bool fromPrinterRadio) {
  if (fromPrinterRadio) {
    SetupBB.enabled = printersInstalled_ && system_.AllowPrinterSetup;
    CopiesED.enabled = CopiesLabel.enabled = printersInstalled_ && system_.AllowCopies;
    CollateCK.enabled = printersInstalled_ && system_.AllowCollate;
    DuplexCK.enabled = printersInstalled_ && system_.AllowDuplex;
  }
  FileNameED.enabled = false;
  editFileName.enabled = false;
  SpeedButton1.enabled = false;
  cboxFormat.enabled = false;
  Edit_PDF.enabled = false;
  SB_PDF.enabled = false;
  OKBB.enabled = true;
}

void SetupModel::FileRBClick() {
  FileNameED.enabled = true;
  Edit_PDF.enabled = SB_PDF.enabled = false;
  editFileName.enabled = SpeedButton1.enabled = cboxFormat.enabled = false;
  SetupBB.enabled = false;
  FileNameEDChange();
}

void SetupModel::RB_PDFClick() {
  Edit_PDF.enabled = SB_PDF.enabled = true;
  FileNameED.enabled = false;
  editFileName.enabled = SpeedButton1.enabled = cboxFormat.enabled = false;
  SetupBB.enabled = false;
  Edit_PDFChange();
}

void SetupModel::RadioButton1Click() {
  editFileName.enabled = SpeedButton1.enabled = cboxFormat.enabled = true;
  FileNameED.enabled = false;
  Edit_PDF.enabled = SB_PDF.enabled = false;
  SetupBB.enabled = false;
  editFileNameChange();
}

void SetupModel::FileNameEDChange() {
  if (FileRB.checked) OKBB.enabled = !Trim(FileNameED.text).empty();
}

void SetupModel::Edit_PDFChange() {
  if (RB_PDF.checked) OKBB.enabled = hasFileNamePart(Edit_PDF.text);
}

void SetupModel::editFileNameChange() {
  if (RadioButton1.checked) OKBB.enabled = hasFileNamePart(editFileName.text);
}

bool SetupModel::browse(ControlState& edit) {
  qx::base::FileDialogOptions options;
  options.filter = "All Files|*.*";
  if (!edit.text.empty()) {
    options.initialDir = qx::base::extractFilePath(edit.text);
    options.initialName = qx::base::extractFileName(edit.text);
  }
  // OK asks about an existing file, once, for the name that is written.
  options.confirmOverwrite = false;
  const auto chosen = qx::base::ui().saveFile(options);
  if (!chosen) return false;
  edit.text = chosen->string();
  return true;
}

void SetupModel::FileNameSBClick() {
  if (browse(editFileName)) editFileNameChange();
}

void SetupModel::SB_PDFClick() {
  if (browse(Edit_PDF)) Edit_PDFChange();
}

void SetupModel::SetupBBClick() {
  system_.Printer.setupDialog();
  showPrinter();
}

bool SetupModel::confirmOverwrite(const std::string& name) {
  if (!std::filesystem::exists(name)) return true;
  return qx::base::ui().messageBox(qx::base::MsgKind::Confirmation,
                                   "File " + name + "  exists,\r\nDo you want to overwrite the file?",
                                   qx::base::MsgButtons::YesNo) == qx::base::MsgResult::Yes;
}

bool SetupModel::OKBBClick() {
  ReportSetupFields& rs = system_;
  int output = 0;
  if (PrinterRB.checked || PreviewRB.checked) {
    rs.ReportDestination = PrinterRB.checked ? ReportDest::Printer : ReportDest::Preview;
    rs.OutputFileName.clear();
    rs.NativeOutput = false;
    rs.Renderer = nullptr;
    output = PrinterRB.checked ? 1 : 2;
  } else if (FileRB.checked) {
    queue_ = true;
    rs.ReportDestination = ReportDest::File;
    rs.OutputFileName = FileNameED.text;
    rs.NativeOutput = false;
    rs.Renderer = nullptr;
    output = 5;
  } else if (RB_PDF.checked) {
    if (!pdfRenderer_) {
      qx::base::ui().showError("No PDF writer is available.");
      return false;
    }
    // The name as typed when it already ends in .pdf (in any letter case); the
    // extension is changed only when it is missing or another.
    std::string name = Trim(Edit_PDF.text);
    if (!sameExtension(name, ".pdf")) name = qx::base::changeFileExt(name, ".PDF");
    if (!confirmOverwrite(name)) return false;
    rs.ReportDestination = ReportDest::File;
    rs.OutputFileName = name;
    rs.NativeOutput = false;
    rs.Renderer = pdfRenderer_;
    output = 3;
  } else if (RadioButton1.checked) {
    std::string name = Trim(editFileName.text);
    qx::report::Renderer* renderer = nullptr;
    bool native = false;
    if (formatIndex <= 0) {
      if (!sameExtension(name, ".qxv")) name = qx::base::changeFileExt(name, ".QXV");
      if (!confirmOverwrite(name)) return false;
    } else if (formatIndex == 1) {
      if (qx::base::extractFileName(name).find('.') == std::string::npos) name += ".PRN";
      native = true;
    } else if (formatIndex - 2 < static_cast<int>(formatRenderers_.size())) {
      renderer = formatRenderers_[static_cast<std::size_t>(formatIndex - 2)];
      // A file named .pdf always holds a PDF: another format gets its own extension.
      if (sameExtension(name, ".pdf") && !renderer->ownsExtension(name))
        name = qx::base::changeFileExt(name, renderer->defaultExtension());
    } else {
      return false;
    }
    rs.ReportDestination = ReportDest::File;
    rs.OutputFileName = name;
    rs.NativeOutput = native;
    rs.Renderer = renderer;
    output = 4;
  } else {
    return false;
  }

  auto& settings = rs.Printer.settings;
  if (rs.AllowCopies) {
    // Not a number, or no sensible count: the copies stay as they were.
    const auto copies = qx::base::TryStrToInt(Trim(CopiesED.text));
    if (copies && *copies >= 1 && *copies <= 9999) settings.copies = queue_ ? 0 : *copies;
  }
  if (rs.AllowCollate) settings.collate = queue_ ? false : CollateCK.checked;
  if (rs.AllowDuplex) {
    if (!DuplexCK.checked) settings.duplex = qx::report::DuplexMode::Simplex;
    else if (settings.duplex == qx::report::DuplexMode::Simplex) settings.duplex = qx::report::DuplexMode::Vertical;
  }

  try {
    qx::base::IniDocument doc = qx::base::IniFile(rs.DefaultsPath).load();
    doc.writeInteger(userName_, prtkey::Output, output);
    if (output == 3) doc.writeString(userName_, prtkey::PdfFile, qx::base::extractFilePath(Edit_PDF.text));
    if (output == 4) {
      doc.writeString(userName_, prtkey::OutFile, qx::base::extractFilePath(editFileName.text));
      doc.writeInteger(userName_, prtkey::FormatIndex, formatIndex);
    }
    makePrintDefaultsFolder(rs.DefaultsPath);
    qx::base::IniFile(rs.DefaultsPath).save(doc);
  } catch (const std::exception&) {
    // The defaults are a convenience: a job is not stopped because they cannot be kept.
  }
  return true;
}

}  // namespace qx::print
