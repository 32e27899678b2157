#pragma once
// "Report Setup" as a Qt dialog: a thin window over the print layer's SetupModel.
#include <QDialog>

#include "qx/print/setup_model.h"

class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QToolButton;

namespace qx::app {

using qx::print::SetupModel;

// The Qt dialog over a SetupModel: every widget mirrors its control's state and
// every change goes through the model's handler.
class TMTSetupForm : public QDialog {
 public:
  explicit TMTSetupForm(SetupModel& model, QWidget* parent = nullptr);

  // Shows the model's state in the widgets.
  void sync();

  SetupModel& model() { return model_; }
  QRadioButton *PrinterRB, *PreviewRB, *FileRB, *RB_PDF, *RadioButton1;
  QLineEdit *FileNameED, *Edit_PDF, *editFileName, *CopiesED;
  QToolButton *SB_PDF, *SpeedButton1;
  QComboBox* cboxFormat;
  QCheckBox *CollateCK, *DuplexCK;
  QPushButton *OKBB, *CancelBB, *SetupBB;
  QLabel *PrinterLabel, *CopiesLabel;
  QGroupBox *DestinationGroup, *RangeGroup, *PrinterGroup, *OptionsGroup;

 private:
  void pull();  // widget texts into the model
  SetupModel& model_;
  bool syncing_ = false;
};

}  // namespace qx::app
