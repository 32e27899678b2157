#pragma once
// The "Area Calculator" window: a thin dialog over qx::sketch::TAreaCalculator on the
// diagram row the diagram form holds in edit.
#include <QDialog>

#include <array>
#include <filesystem>
#include <functional>

#include "qx/sketch/areacalc.h"

class QButtonGroup;
class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QStackedWidget;

namespace qx::paradox {
class Table;
}
namespace qx::db::widgets {
class TLumenStringGrid;
}

namespace qx::sketch::widgets {

class TXXMeasureDBEdit;

class TForm_MTArea : public QDialog {
  Q_OBJECT

 public:
  // The calculator is the caller's, opened on the row; the window shows it at once
  // (FormShow) and closes it with "Done" or when it is closed otherwise.
  explicit TForm_MTArea(TAreaCalculator& calc, QWidget* parent = nullptr);
  ~TForm_MTArea() override;

  // Opens the help on a topic; nothing until the program sets it.
  std::function<void(int helpContext)> showHelp = [](int) {};

  std::array<QPushButton*, kShapeCount> ShapeButtons{};
  QStackedWidget* NBCalc = nullptr;
  // The inputs of each page, in the order of PageInputs.
  std::array<std::vector<QLineEdit*>, kShapeCount> Inputs;
  std::array<TXXMeasureDBEdit*, 4> RafterEdits{};
  QPushButton* AddButton = nullptr;
  QPushButton* SubtractButton = nullptr;
  QPushButton* ClearButton = nullptr;
  QPushButton* DeleteButton = nullptr;
  QPushButton* SB_Done = nullptr;
  QPushButton* SB_Cancel = nullptr;
  QPushButton* SB_Help = nullptr;
  qx::db::widgets::TLumenStringGrid* Grid = nullptr;
  QComboBox* CB_RoofType = nullptr;
  QCheckBox* DBCheckBox1 = nullptr;
  std::array<QLineEdit*, 2> WasteEdits{};
  std::array<QRadioButton*, 3> RG_RoundUp{};
  std::array<QRadioButton*, 4> RG_RoundTo{};
  QStackedWidget* TotalsPages = nullptr;
  QLabel* LComputed = nullptr;
  QLabel* LEffective = nullptr;
  QLabel* LSquaresInPlace = nullptr;
  QLabel* LSquaresWithWaste = nullptr;
  QLabel* LRounded = nullptr;

 protected:
  void closeEvent(QCloseEvent* event) override;
  void reject() override;

 private:
  void refresh();
  void refreshInputs();
  void fitGrid();
  void refreshWaste();
  void focusFirstInput();
  void wasteEdited(QLineEdit* edit);
  void done();
  void help();
  // A handler that ran into a guarded failure closes nothing: its box was shown.
  void run(const std::function<void()>& action);

  TAreaCalculator& calc_;
  bool refreshing_ = false;
};

// The diagram form's "Calc" button: the calculator window shown modally on the row.
void ShowAreaCalculator(qx::paradox::Table& diagrams, const std::filesystem::path& claimFolder,
                        const std::filesystem::path& dataFolder, QWidget* parent = nullptr);

}  // namespace qx::sketch::widgets
