#pragma once
// The output set-up dialog "Report Setup": where a job goes (printer, preview, print
// queue, PDF or another file format), the copies, collate and duplex options, and
// each user's last choices in "PrtDeflts.ini".  SetupModel holds every control's
// state and every rule; the window layer shows it as a dialog.
#include <string>
#include <vector>

namespace qx::report {
class Renderer;
}

namespace qx::print {

struct ReportSetupFields;

struct ControlState {
  bool visible = true;
  bool enabled = true;
  bool checked = false;
  std::string text;
};

// The file formats before the registered renderers.
inline constexpr const char* kFormatSnapshot = "Varnok Format (QXV)";
inline constexpr const char* kFormatPrinterFile = "Native Printer Output (PRN)";

class SetupModel {
 public:
  SetupModel(ReportSetupFields& system, std::string userName, int userId, std::string defaultName);

  std::string Caption = "Report Setup";
  // The control that gets the focus when the dialog opens (the file edit after a file default).
  std::string FocusControl;

  // --- Controls, named as on the dialog --------------------------------------
  ControlState PrinterLabel{true, true, false, "(none)"};
  ControlState DestinationGroup{true, true, false, "Report Destination"};
  ControlState RangeGroup{true, true, false, "Print Range"};
  ControlState PrinterRB{true, true, false, "&Printer"};
  ControlState PreviewRB{true, true, false, "Pre&view"};
  ControlState FileRB{true, true, false, "&Queue"};
  ControlState FileNameED;
  ControlState RB_PDF{true, true, false, "PDF"};
  ControlState Edit_PDF;
  ControlState SB_PDF;
  ControlState RadioButton1{true, true, false, "&File"};
  ControlState editFileName;
  ControlState SpeedButton1;
  ControlState cboxFormat;
  std::vector<std::string> formats;  // the items of cboxFormat
  int formatIndex = 0;
  ControlState CopiesLabel{true, true, false, "&Copies"};
  ControlState CopiesED;
  ControlState CollateCK{true, true, false, "C&ollate"};
  ControlState DuplexCK{true, true, false, "&Duplex"};
  ControlState OKBB{true, true, false, "   OK   "};
  ControlState CancelBB{true, true, false, "Cancel"};
  ControlState SetupBB{true, true, false, "&Setup"};

  // --- Handlers ---------------------------------------------------------------
  void FormCreate();
  void FormShow();
  // The printer and preview radios share one handler; the sender tells which.
  void PrinterRBClick(bool fromPrinterRadio);
  void FileRBClick();
  void RB_PDFClick();
  void RadioButton1Click();
  void FileNameEDChange();
  void Edit_PDFChange();
  void editFileNameChange();
  void FileNameSBClick();  // browse for the output file
  void SB_PDFClick();      // browse for the PDF file
  void SetupBBClick();
  // True when the dialog closes with OK; false leaves it open.
  bool OKBBClick();

  // Checks one destination radio and unchecks the others (what a click does first).
  void checkRadio(ControlState& radio);
  // Text changes as the user types.
  void setFileNameED(std::string text) { FileNameED.text = std::move(text); FileNameEDChange(); }
  void setEdit_PDF(std::string text) { Edit_PDF.text = std::move(text); Edit_PDFChange(); }
  void setEditFileName(std::string text) { editFileName.text = std::move(text); editFileNameChange(); }

  bool queueFlag() const { return queue_; }
  qx::report::Renderer* pdfRenderer() const { return pdfRenderer_; }

 private:
  void fillFormats();
  void showPrinter();
  bool browse(ControlState& edit);
  bool confirmOverwrite(const std::string& name);

  ReportSetupFields& system_;
  std::string userName_;
  int userId_;
  std::string defaultName_;
  bool queue_ = false;
  bool printersInstalled_ = false;
  qx::report::Renderer* pdfRenderer_ = nullptr;
  std::vector<qx::report::Renderer*> formatRenderers_;  // renderer of format index 2, 3, ...
};

}  // namespace qx::print
