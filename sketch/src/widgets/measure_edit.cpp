/*
 * Lets the user type, pick or calculate a measurement for one numeric dataset field, with model_
 * turning text into the stored number and back. DataChange brings the field into the box; ExitBox
 * goes the other way, parsing the text, writing the field and showing the value again in the
 * model's format. The event filter, a pick from the list and an accepted calculator all end in
 * ExitBox, so they store alike. A text that cannot be parsed brings an error box and leaves the
 * field untouched.
 */
#include "qx/sketch/widgets/measure_edit.h"

#include <QApplication>
#include <QComboBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLineEdit>
#include <QToolButton>

#include "qx/base/ui.h"
#include "qx/paradox/dataset.h"
#include "qx/sketch/widgets/calc_dialog.h"

namespace qx::sketch::widgets {

TXXMeasureDBEdit::TXXMeasureDBEdit(QWidget* parent) : QWidget(parent) {
  auto* layout = new QHBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(2);
  ComboBox = new QComboBox(this);
  ComboBox->setEditable(true);
  ComboBox->setInsertPolicy(QComboBox::NoInsert);
  CalcButton = new QToolButton(this);
  CalcButton->setText("...");
  CalcButton->setToolTip("Calculator");
  CalcButton->setFocusPolicy(Qt::NoFocus);
  layout->addWidget(ComboBox, 1);
  layout->addWidget(CalcButton);
  ComboBox->lineEdit()->installEventFilter(this);
  ComboBox->installEventFilter(this);
  connect(CalcButton, &QToolButton::clicked, this, [this] { ShowCalculator(); });
  connect(ComboBox, &QComboBox::textActivated, this, [this](const QString&) { ExitBox(); });
  // ShowCalculator runs the dialog through this member, so replacing the function replaces the
  // modal run while the steps before and after it stay the same.
  runCalculator = [](TLumenCalcLM& calc) { return calc.Execute(); };
  model_.DisplayUnitsChange = [this](TLumenMeasurementUnits) { loadList(); };
  ArrangeControls();
}

// Ends by showing the field's value, so text typed but not yet stored is lost here.
void TXXMeasureDBEdit::ArrangeControls() {
  // The calculator button sits beside a plain edit box only.
  CalcButton->setVisible(!model_.IsDropDownList());
  showValue(Value());
}

void TXXMeasureDBEdit::loadList() {
  // Clearing empties the edit text and the first item added becomes current, so the text is saved
  // now and put back last.
  const QString keep = ComboBox->currentText();
  ComboBox->clear();
  for (const std::string& m : model_.Measures()) ComboBox->addItem(QString::fromStdString(m));
  ComboBox->setEditText(keep);
}

void TXXMeasureDBEdit::SetDataSource(qx::paradox::Dataset* dataSet) {
  dataSet_ = dataSet;
  DataChange();
}

void TXXMeasureDBEdit::SetDataField(const std::string& field) {
  field_ = field;
  DataChange();
}

// Gives 0 while the dataset, the field name or an open table is missing, which lets SetDataSource
// and SetDataField be called in either order.
double TXXMeasureDBEdit::Value() const {
  if (!dataSet_ || field_.empty() || !dataSet_->active()) return 0;
  return dataSet_->fieldByName(field_).asFloat();
}

QString TXXMeasureDBEdit::text() const { return ComboBox->currentText(); }

void TXXMeasureDBEdit::DataChange() {
  loadList();
  ArrangeControls();
}

void TXXMeasureDBEdit::showValue(double stored) {
  ComboBox->setEditText(QString::fromStdString(model_.FormatValue(stored)));
}

void TXXMeasureDBEdit::ExitBox() {
  double value = 0;
  try {
    // Parsing comes before edit(), so a bad text throws before the row is put into edit state.
    value = model_.ParseText(ComboBox->currentText().toStdString());
    if (dataSet_ && !field_.empty() && dataSet_->active()) {
      // A row already being edited or inserted keeps its state and its pending changes.
      if (dataSet_->state() == qx::paradox::DataSetState::Browse) dataSet_->edit();
      dataSet_->fieldByName(field_).setAsFloat(value);
      if (OnChange) OnChange();
    }
  } catch (const MeasureConvertError& e) {
    qx::base::ui().messageBox(qx::base::MsgKind::Error, ConvertErrorText(e.what()), qx::base::MsgButtons::OK);
    value = 0;
  }
  showValue(value);
}

void TXXMeasureDBEdit::DropDown() {
  try {
    // The index is taken before loadList and used after it, so Measures() must list the entries in
    // the order DropDown counted them.
    const int at = model_.DropDown(ComboBox->currentText().toStdString());
    const QString text = ComboBox->currentText();
    loadList();
    if (at >= 0)
      ComboBox->setCurrentIndex(at);
    else
      ComboBox->setEditText(text);
  } catch (const MeasureConvertError& e) {
    qx::base::ui().messageBox(qx::base::MsgKind::Error, ConvertErrorText(e.what()), qx::base::MsgButtons::OK);
  }
}

void TXXMeasureDBEdit::ShowCalculator() {
  TLumenCalcLM calc(this);
  calc.setWindowTitle(CalculatorCaption.trimmed().isEmpty() ? windowTitle() : CalculatorCaption);
  double parsed = 0;
  try {
    // A temporary copy does the parsing, so a trial parse cannot alter model_.
    parsed = TXXMeasureModel(model_).ParseText(ComboBox->currentText().toStdString());
  } catch (const MeasureConvertError&) {
    parsed = 0;
  }
  // Text that parses to zero, or not at all, starts the calculator at "0"; other text goes in as
  // typed.
  calc.SetValueText(parsed == 0 ? std::string("0") : ComboBox->currentText().toStdString());
  if (!runCalculator(calc)) return;
  ComboBox->setFocus();
  ComboBox->setEditText(QString::fromStdString(calc.GetValueText()));
  ComboBox->lineEdit()->selectAll();
  // Leaving the box stores the value, as a Tab out of it would.
  ExitBox();
}

bool TXXMeasureDBEdit::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() == QEvent::KeyPress) {
    auto* key = static_cast<QKeyEvent*>(event);
    if (key->key() == Qt::Key_Escape) {
      showValue(Value());
      return true;
    }
    const QString t = key->text();
    // Keys with empty text, such as the arrows, pass both character tests; the range check also
    // keeps the cast to char exact.
    if (t.size() == 1 && t[0].unicode() < 128 && !TXXMeasureModel::KeyAllowed(static_cast<char>(t[0].unicode()))) {
      QApplication::beep();
      return true;
    }
    if (t.size() == 1 && t[0].unicode() >= 128) {
      QApplication::beep();
      return true;
    }
  } else if (event->type() == QEvent::FocusOut && watched == ComboBox->lineEdit()) {
    ExitBox();
  } else if (event->type() == QEvent::MouseButtonPress && watched == ComboBox && model_.IsDropDownList()) {
    // The filter runs before the combo box handles the press, so the list is refilled before it
    // can open.
    DropDown();
  }
  return QWidget::eventFilter(watched, event);
}

}  // namespace qx::sketch::widgets
