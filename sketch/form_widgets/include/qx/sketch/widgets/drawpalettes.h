#pragma once
// The tool palettes and drawing dialogs as thin windows over qx/sketch/drawdialogs.h:
// the tools palette, the resize panel, the default-settings bar and the canvas,
// fill-style and line-style dialogs.
#include <QDialog>
#include <QWidget>

#include <array>
#include <functional>

#include "qx/sketch/drawdialogs.h"

class QAbstractButton;
class QButtonGroup;
class QCheckBox;
class QGridLayout;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QSpinBox;
class QStackedWidget;
class QToolButton;

namespace qx::sketch::widgets {

// The dialogs the palettes open, as real windows shown modally.
DrawDialogHost MakeDrawDialogHost(QWidget* parent);

// "Tools": the drawing modes and the edit commands on the selection.  The window
// calls the palette's refresh after anything that changes the selection.
class TForm_KVDrawMode : public QWidget {
  Q_OBJECT

 public:
  // trackdrawIndicator: the form's "Trackdraw" indicator, shown in mode 10 (may be null).
  TForm_KVDrawMode(QWidget* owner, QWidget* trackdrawIndicator, TKVDraw& draw, DrawDialogHost dialogs);

  TKVDrawModeLogic& Logic() { return logic_; }
  void UpdateEditButtons();
  // The layout of the tools for scale or freehand mode.
  void ArrangeForMode(bool scaleMode);

  std::array<QToolButton*, kToolCount> ToolButtons{};
  std::array<QToolButton*, kEditCount> EditButtons{};
  QLabel* NotAvailable = nullptr;
  // Called after a tool or an edit command changed the drawing or its mode.
  std::function<void()> AfterCommand;

 private:
  void layoutTools();
  void refresh();
  void run(const std::function<void()>& action);

  DrawDialogHost dialogs_;
  TKVDrawModeLogic logic_;
  QWidget* indicator_;
  QGridLayout* toolGrid_ = nullptr;
  QStackedWidget* editPages_ = nullptr;
};

// Moves the start or end point of the selected object by one grid step.
class TForm_KVResize : public QWidget {
  Q_OBJECT

 public:
  TForm_KVResize(QWidget* owner, QLabel* sizeLabel, TKVDraw& draw);
  // [point - 1][Up, Left, Down, Right]
  std::array<std::array<QToolButton*, 4>, 2> Arrows{};
  std::function<void()> AfterCommand;

 private:
  TKVResizeLogic logic_;
  QLabel* sizeLabel_;
};

// "Default Settings": canvas, text, font, colours and styles for new objects.
class TForm_KVDrawOptions : public QDialog {
  Q_OBJECT

 public:
  TForm_KVDrawOptions(QWidget* owner, TKVDraw& draw, DrawDialogHost dialogs);
  TKVDrawOptionsLogic& Logic() { return logic_; }
  QPushButton* TB_Canvas = nullptr;
  QPushButton* TB_Text = nullptr;
  QPushButton* TB_Fonts = nullptr;
  QPushButton* TB_FillColor = nullptr;
  QPushButton* TB_FillStyle = nullptr;
  QPushButton* TB_LineColor = nullptr;
  QPushButton* TB_LineStyle = nullptr;
  QPushButton* DoneButton = nullptr;

 private:
  DrawDialogHost dialogs_;
  TKVDrawOptionsLogic logic_;
};

// "Canvas Options" on the caller's values; closing runs the range checks.
class TForm_KVCanvasOptions : public QDialog {
  Q_OBJECT

 public:
  TForm_KVCanvasOptions(TCanvasOptions& options, QWidget* parent = nullptr);
  QSpinBox* CanvasFeet = nullptr;
  QSpinBox* ZoomEdit = nullptr;
  QSpinBox* DotFeet = nullptr;
  QSpinBox* DotInches = nullptr;
  QCheckBox* ShowGrid = nullptr;
  QPushButton* OKButton = nullptr;
  QPushButton* CancelButton = nullptr;
  void done(int result) override;

 private:
  void toControls();
  TCanvasOptions& o_;
};

class TForm_KVFillStyle : public QDialog {
  Q_OBJECT

 public:
  TForm_KVFillStyle(TFillStyleDialog& model, QWidget* parent = nullptr);
  std::array<QRadioButton*, kFillStyleButtons.size()> Buttons{};
  QPushButton* OKButton = nullptr;

 private:
  TFillStyleDialog& m_;
};

class TForm_KVPenStyle : public QDialog {
  Q_OBJECT

 public:
  TForm_KVPenStyle(TPenStyleDialog& model, QWidget* parent = nullptr);
  std::array<QRadioButton*, kPenStyleButtons.size()> Buttons{};
  QCheckBox* ThickLine = nullptr;
  QPushButton* OKButton = nullptr;

 private:
  void refresh();
  TPenStyleDialog& m_;
};

}  // namespace qx::sketch::widgets
