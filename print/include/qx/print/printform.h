#pragma once
// The base of every print form: one printable item of a claim (an estimate, a notebook,
// a report...) printed into a running report job.  The Global Print Screen knows print
// forms only through this class: it makes one per print-list entry, shows its options
// panel and drives its virtual operations during a job (PrintRun).
#include <functional>
#include <memory>
#include <string>

#include "qx/base/ini.h"

namespace qx::db {
class ClaimSession;
}
namespace qx::paradox {
class Field;
}
namespace qx::report {
class Canvas;
}

namespace qx::print {

// Print kinds: the PrtType of the template tables, the Kind of a source identity and
// the PrintKind of a print form.
enum PrintKindCode : int {
  kPrintNotebook = 1,
  kPrintDiagram = 2,
  kPrintLossControl = 3,
  kPrintPhotos = 4,
  kPrintForm = 5,
  kPrintReport = 6,
  kPrintBuildingEstimate = 7,
  kPrintContentsEstimate = 8,
  kPrintApsEstimate = 9,
  kPrintAleEstimate = 10,
  kPrintValuation = 11,
  kPrintActivityLog = 12,
  kPrintInvoice = 13,
  kPrintStatementOfLoss = 14,
  kPrintScannedDocument = 17,
};

// The option controls of a print form as the window layer makes them (for widgets:
// qx/print/widgets/options_panel.h); the form owns its panel.  The print layer itself
// makes none, so a form printed without windows never has one.
class PrintOptionsPanel {
 public:
  virtual ~PrintOptionsPanel() = default;
  // Shows the form's options again after they changed other than through the panel.
  virtual void Refresh() {}
};

class TForm_VKRPrint;
// Makes the options panel of a form of one kind (the print-kind factory names one per
// kind; the form is of that kind).
using PanelMaker = std::function<std::unique_ptr<PrintOptionsPanel>(TForm_VKRPrint& form)>;

// The identity of one available print item.
struct TSourceIdent {
  int Kind = 0;
  int ID = -1;              // UniqueTransaction of the item's row, -1 for a claim-wide item
  bool SingleArea = false;  // estimates only: print one area
  int AreaID = 0;
};

class TForm_VKRPrint {
 public:
  TForm_VKRPrint();
  virtual ~TForm_VKRPrint();
  TForm_VKRPrint(const TForm_VKRPrint&) = delete;
  TForm_VKRPrint& operator=(const TForm_VKRPrint&) = delete;

  std::string Caption = "Printing...";
  int ItemID = 0;      // row id, -1 for a claim-wide item
  int PageNumber = 0;  // 1 when the item becomes current; +1 after each of its footers
  int PrintKind = 0;

  // In slot order; all empty here.
  // Field is the "StoredOptions" BLOB of a template entry: the options as ini text.
  virtual void SaveOptions(qx::paradox::Field& field);
  virtual void LoadOptions(qx::paradox::Field& field);
  virtual void BeginPrint();
  virtual void EndPrint();
  virtual void PrintBody(qx::report::Canvas& report);
  virtual void PrintFooter(qx::report::Canvas& report);
  virtual void PrintHeader(qx::report::Canvas& report);
  virtual void NewPage(qx::report::Canvas& report);

  // The opened claim the form prints from, handed over by whoever makes the form before
  // anything else is asked of it.  Session() raises when none was handed over.
  void SetSession(qx::db::ClaimSession* session) { session_ = session; }
  qx::db::ClaimSession& Session() const;
  bool HasSession() const { return session_ != nullptr; }

  // The options panel, made on first use by the form's panel maker; null for a form
  // without one (a form printed without windows).  The Global Print Screen docks it
  // into its options panel and releases it again.
  PrintOptionsPanel* OptionsPanel();
  bool HasOptionsPanel() const { return panel_ != nullptr; }
  void SetPanelMaker(PanelMaker maker) { panelMaker_ = std::move(maker); }

 protected:
  // The options changed other than through the panel: a panel made shows them again.
  void RefreshOptionsPanel();

 private:
  PanelMaker panelMaker_;
  std::unique_ptr<PrintOptionsPanel> panel_;
  qx::db::ClaimSession* session_ = nullptr;
};

// Print forms that can print the text-export layout of the estimate data export.
class TextExportForm {
 public:
  virtual ~TextExportForm() = default;
  bool TextExport = false;
};

// Print forms that print the rows of the claim the user chooses on their panel (photos,
// scanned documents): a new form has none chosen and prints nothing.
class RowChoiceForm {
 public:
  virtual ~RowChoiceForm() = default;
  // Chooses every row not chosen yet, in the order the claim offers them, after those
  // chosen already (the panel's "add all").
  virtual void ChooseEveryRow() = 0;
};

// The options stored with a template entry: the bytes of an ini file in a BLOB field.
// Text that is not an ini file reads as no options.
qx::base::IniDocument ReadStoredOptions(qx::paradox::Field& field);
void WriteStoredOptions(qx::paradox::Field& field, const qx::base::IniDocument& options);

// A check box as stored options spell it: "TRUE" / "FALSE"; a missing key reads FALSE.
void WriteOptionBool(qx::base::IniDocument& options, std::string_view section, std::string_view key, bool value);
bool ReadOptionBool(const qx::base::IniDocument& options, std::string_view section, std::string_view key);

}  // namespace qx::print
