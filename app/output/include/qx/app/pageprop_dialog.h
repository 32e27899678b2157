#pragma once
// "Page Properties" of a stored report: page size and the four margins in inches, a
// thin dialog over the report's page set-up (twips).
#include <QDialog>

#include "qx/richtext/model.h"

class QDialogButtonBox;
class QDoubleSpinBox;

namespace qx::app {

// Whether a page leaves room for text: a positive size and margins that together stay
// inside it.
bool PageLeavesTextArea(const qx::richtext::PageSetup& page);

class TPagePropDlg : public QDialog {
 public:
  explicit TPagePropDlg(const qx::richtext::PageSetup& page, QWidget* parent = nullptr);

  // The page as the fields give it (twips); the header and footer distances as given.
  qx::richtext::PageSetup page() const;

  QDoubleSpinBox *PageWidth, *PageHeight, *MarginLeft, *MarginRight, *MarginTop, *MarginBottom;
  QDialogButtonBox* Buttons;

 private:
  void update();
  qx::richtext::PageSetup original_;
};

// Installs the dialog as the stored report print's page-properties dialog.
void InstallReportPagePropertiesDialog();

}  // namespace qx::app
