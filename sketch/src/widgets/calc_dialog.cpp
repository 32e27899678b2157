/*
 * Shows a calculator for measures as a dialog, while the model does the arithmetic and keeps the
 * memory, the units and the display text. A key calls one model method through run(), and
 * refresh() then copies the display and the state of the keys back from the model. A caller sets
 * the starting text with SetValueText and then calls Execute, which shows the dialog and tells
 * whether it was accepted.
 */
#include "qx/sketch/widgets/calc_dialog.h"

#include <QApplication>
#include <QClipboard>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenuBar>
#include <QPushButton>
#include <QVBoxLayout>

#include "qx/base/ui.h"

namespace qx::sketch::widgets {

TLumenCalcLM::TLumenCalcLM(QWidget* parent) : QDialog(parent) {
  auto* layout = new QVBoxLayout(this);
  auto* menu = new QMenuBar(this);
  layout->setMenuBar(menu);
  QMenu* file = menu->addMenu("File");
  connect(file->addAction("Return"), &QAction::triggered, this, [this] {
    // refresh() disables the OK button but not this menu entry, so the entry has to ask the model
    // itself before it accepts.
    if (model_.OkEnabled()) accept();
  });
  connect(file->addAction("Cancel"), &QAction::triggered, this, &QDialog::reject);
  QMenu* edit = menu->addMenu("Edit");
  Copy1 = edit->addAction("Copy");
  Paste1 = edit->addAction("Paste");
  connect(Copy1, &QAction::triggered, this,
          [this] { QApplication::clipboard()->setText(QString::fromStdString(model_.GetValueText())); });
  connect(Paste1, &QAction::triggered, this, [this] {
    model_.Paste(QApplication::clipboard()->text().toStdString());
    refresh();
  });
  QMenu* units = menu->addMenu("Units");
  English1 = units->addAction("English");
  Metric1 = units->addAction("Metric");
  English1->setCheckable(true);
  Metric1->setCheckable(true);
  English1->setChecked(true);
  // Qt toggles a checkable action before it sends triggered, so choosing the unit already in use
  // would uncheck it. The refresh at the end of run() sets both marks from the model, which leaves
  // exactly one checked.
  connect(English1, &QAction::triggered, this, [this] { run([this] { model_.SetEnglish(); }); });
  connect(Metric1, &QAction::triggered, this, [this] { run([this] { model_.SetMetric(); }); });

  // The display: text left of the cursor, and the rest right-aligned after it.
  auto* display = new QFrame(this);
  display->setFrameShape(QFrame::Panel);
  display->setFrameShadow(QFrame::Sunken);
  auto* displayLayout = new QHBoxLayout(display);
  // With no gap between the labels, the two halves of the text read as one number on either side
  // of the cursor.
  displayLayout->setSpacing(0);
  LeftLabel = new QLabel(display);
  RightLabel = new QLabel(display);
  LeftLabel->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
  RightLabel->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
  displayLayout->addWidget(LeftLabel, 1);
  displayLayout->addWidget(RightLabel);
  layout->addWidget(display);

  auto* bevel = new QFrame(this);
  bevel->setFrameShape(QFrame::Box);
  auto* keypad = new QGridLayout(bevel);
  // Creates a key, places it and files it under its caption, the name by which refresh() and
  // Button() find it. The action is copied into the connection because the parameter is gone when
  // the click comes. Keys take no focus, so clicking one doesn't move it.
  auto key = [&](const QString& caption, int row, int col, const std::function<void()>& action) {
    auto* b = new QPushButton(caption, bevel);
    b->setAutoDefault(false);
    b->setFocusPolicy(Qt::NoFocus);
    keypad->addWidget(b, row, col);
    buttons_[caption] = b;
    connect(b, &QPushButton::clicked, this, [this, action] { run(action); });
    return b;
  };
  // Digit rows start at grid row 1, below the clearing keys. The empty entry at r = 3, c = 2
  // leaves grid row 4, column 2 free for the feet key.
  const char* rows[4][3] = {{"7", "8", "9"}, {"4", "5", "6"}, {"1", "2", "3"}, {"0", ".", nullptr}};
  for (int r = 0; r < 4; ++r)
    for (int c = 0; c < 3; ++c)
      if (rows[r][c]) {
        const std::string caption = rows[r][c];
        key(caption.c_str(), r + 1, c, [this, caption] { model_.Key(caption); });
      }
  // The caption of this key follows the model, so the click asks for it afresh instead of sending
  // a fixed text. In the map the key stays under "'" whatever it shows.
  feetKey_ = key("'", 4, 2, [this] { model_.Key(model_.FeetCaption()); });
  inchKey_ = key("\"", 5, 0, [this] { model_.Key("\""); });
  key("C", 0, 0, [this] { model_.Clear(); });
  key("CE", 0, 1, [this] { model_.ClearEntry(); });
  key("Back", 0, 2, [this] { model_.Back(); });
  key("<", 5, 1, [this] { model_.Left(); });
  key(">", 5, 2, [this] { model_.Right(); });
  key("/", 0, 3, [this] { model_.Operator('/'); });
  key("x", 1, 3, [this] { model_.Operator('x'); });
  key("-", 2, 3, [this] { model_.Operator('-'); });
  key("+", 3, 3, [this] { model_.Operator('+'); });
  key("+/-", 4, 3, [this] { model_.ChangeSign(); });
  key("=", 5, 3, [this] { model_.Equals(); });
  key("MC", 0, 4, [this] { model_.MemoryClear(); });
  key("MR", 1, 4, [this] { model_.MemoryRecall(); });
  key("M", 2, 4, [this] { model_.MemoryStore(); });
  key("M+", 3, 4, [this] { model_.MemoryAdd(); });
  layout->addWidget(bevel);

  auto* bottom = new QHBoxLayout;
  auto* help = new QPushButton("Help", this);
  auto* cancel = new QPushButton("Cancel", this);
  auto* ok = new QPushButton("OK", this);
  buttons_["Help"] = help;
  buttons_["Cancel"] = cancel;
  buttons_["OK"] = ok;
  bottom->addWidget(help);
  bottom->addStretch();
  bottom->addWidget(cancel);
  bottom->addStretch();
  bottom->addWidget(ok);
  layout->addLayout(bottom);
  for (QPushButton* b : {help, cancel, ok}) b->setAutoDefault(false);
  connect(ok, &QPushButton::clicked, this, &QDialog::accept);
  connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
  connect(help, &QPushButton::clicked, this, [this] { showHelp(); });
  // The dialog keeps to the size its layout asks for, so the user can't resize it and it adapts
  // when the inch key is shown or hidden.
  layout->setSizeConstraint(QLayout::SetFixedSize);
  refresh();
}

// "m" is a second name for the feet key, which is filed under "'" only. An unknown caption gives a
// null pointer.
QPushButton* TLumenCalcLM::Button(const QString& caption) const {
  if (caption == "m") return feetKey_;
  const auto it = buttons_.find(caption);
  return it == buttons_.end() ? nullptr : it->second;
}

// Only a conversion error becomes a box, and the refresh still follows it. Other exceptions pass
// to the caller and skip the refresh.
void TLumenCalcLM::run(const std::function<void()>& action) {
  try {
    action();
  } catch (const MeasureConvertError& e) {
    qx::base::ui().showError(e.what());
  }
  refresh();
}

void TLumenCalcLM::refresh() {
  LeftLabel->setText(QString::fromStdString(model_.LeftText()));
  RightLabel->setText(QString::fromStdString(model_.RightText()));
  // Operator [] adds a null entry for a name it doesn't know, so the captions used here must match
  // those given in the constructor.
  for (const char* d : {"0", "1", "2", "3", "4", "5", "6", "7", "8", "9"})
    buttons_[d]->setEnabled(model_.DigitsEnabled());
  // The point, feet and inch keys need their own permission and that of the digits, so they go off
  // whenever digits can't be typed.
  buttons_["."]->setEnabled(model_.PointEnabled() && model_.DigitsEnabled());
  feetKey_->setText(QString::fromStdString(model_.FeetCaption()));
  feetKey_->setEnabled(model_.FeetEnabled() && model_.DigitsEnabled());
  inchKey_->setVisible(model_.InchVisible());
  inchKey_->setEnabled(model_.InchEnabled() && model_.DigitsEnabled());
  for (const char* op : {"/", "x", "-", "+", "=", "+/-"}) buttons_[op]->setEnabled(model_.OperatorsEnabled());
  buttons_["OK"]->setEnabled(model_.OkEnabled());
  English1->setChecked(!model_.Metric());
  Metric1->setChecked(model_.Metric());
}

void TLumenCalcLM::SetValueText(const std::string& text) {
  // Called directly and not through run(), so an exception from the model reaches whoever set the
  // text.
  model_.SetValueText(text);
  refresh();
}

// True means that the dialog was accepted and nothing more: a conversion error in Reformat is
// shown by run() and doesn't change the result. After a cancel the model's text isn't reformatted.
bool TLumenCalcLM::Execute() {
  if (exec() != QDialog::Accepted) return false;
  run([this] { model_.Reformat(); });
  return true;
}

}  // namespace qx::sketch::widgets
