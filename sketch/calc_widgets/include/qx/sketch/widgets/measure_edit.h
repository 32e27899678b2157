#pragma once
// The linear-measure edit: a box that shows a dataset field's value as a length in
// the display units, reads typed lengths with their unit marks, offers the standard
// measures of a text file and opens the keypad calculator.  A thin face over
// qx::sketch::TXXMeasureModel.
#include <QWidget>

#include <functional>
#include <string>

#include "qx/sketch/measure.h"

class QComboBox;
class QToolButton;

namespace qx::paradox {
class Dataset;
}

namespace qx::sketch::widgets {

class TLumenCalcLM;

class TXXMeasureDBEdit : public QWidget {
  Q_OBJECT

 public:
  explicit TXXMeasureDBEdit(QWidget* parent = nullptr);

  TXXMeasureModel& Model() { return model_; }
  // The bound field; the box shows its value at once.
  void SetDataSource(qx::paradox::Dataset* dataSet);
  void SetDataField(const std::string& field);
  // The field's value (0 without one).
  double Value() const;
  QString text() const;
  // Re-reads the field (the bound row changed under the edit).
  void DataChange();

  // The box's exit: the typed text goes into the field.
  void ExitBox();
  // Opening the drop-down list.
  void DropDown();
  void ShowCalculator();

  QString CalculatorCaption;
  // Shows the calculator modally; true on OK.  Tests drive it without a modal loop.
  std::function<bool(TLumenCalcLM&)> runCalculator;
  // Fired after the field took a new value.
  std::function<void()> OnChange;

  QComboBox* ComboBox = nullptr;
  QToolButton* CalcButton = nullptr;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void ArrangeControls();
  void showValue(double stored);
  void loadList();

  TXXMeasureModel model_;
  qx::paradox::Dataset* dataSet_ = nullptr;
  std::string field_;
};

}  // namespace qx::sketch::widgets
