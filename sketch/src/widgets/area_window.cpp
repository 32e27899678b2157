/*
 * Puts a modal dialog over an area calculator that holds the real state: the inputs, the list of
 * areas, the totals and the rounding choice. A click or an edit goes through run(), which calls a
 * calculator method, shows an exception as an error box and then has refresh() copy the
 * calculator's state back into the widgets. The calculator reaches the window through two hooks,
 * one to refresh it and one to move the focus; the constructor sets them and the destructor clears
 * them. ShowAreaCalculator creates the window inside the callback that receives the calculator, so
 * the window is gone before that callback returns.
 */
#include "qx/sketch/widgets/area_window.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollBar>
#include <QStackedWidget>
#include <QVBoxLayout>
#include <algorithm>
#include <optional>

#include "qx/base/format.h"
#include "qx/base/ui.h"
#include "qx/db/helpers.h"
#include "qx/db/widgets/lumen_string_grid.h"
#include "qx/paradox/dataset.h"
#include "qx/sketch/widgets/measure_edit.h"

namespace qx::sketch::widgets {

namespace {

QString q(const std::string& s) { return QString::fromStdString(s); }

// A number as a data-aware edit shows a float field.
QString numberText(double v) { return q(qx::base::FloatToStr(v)); }

// Blank text counts as zero, while text that TryStrToFloat can't read gives an empty optional.
// Callers rely on the difference: they store the zero but skip unreadable text, so the last good
// value stays in the calculator.
std::optional<double> typedNumber(const QString& text) {
  if (text.trimmed().isEmpty()) return 0.0;
  return qx::base::TryStrToFloat(text.toStdString());
}

}  // namespace

// All widgets are created before the hooks are set and FormShow runs, because refresh() uses
// nearly every widget pointer and would follow one not yet set if it ran earlier.
TForm_MTArea::TForm_MTArea(TAreaCalculator& calc, QWidget* parent) : QDialog(parent), calc_(calc) {
  setWindowTitle("Area Calculator");
  // Closing goes through "Done" (or Escape, which leaves the list as it came).
  setWindowFlag(Qt::WindowCloseButtonHint, false);
  auto* layout = new QHBoxLayout(this);

  // Shape buttons.
  auto* shapes = new QVBoxLayout;
  for (int i = 0; i < kShapeCount; ++i) {
    auto* b = new QPushButton(ShapeButtonCaption(static_cast<AreaShape>(i)), this);
    // Push buttons in a QDialog are auto-default, so Enter in an edit would click one of them.
    // Switching that off here and below keeps Enter from changing the shape or the list.
    b->setAutoDefault(false);
    ShapeButtons[static_cast<std::size_t>(i)] = b;
    shapes->addWidget(b);
    // The index is captured by value because the loop variable is gone when the click comes. The
    // inner lambda may capture by reference, since run() calls it before returning.
    connect(b, &QPushButton::clicked, this,
            [this, i] { run([&] { calc_.SBSquareClick(static_cast<AreaShape>(i)); }); });
  }
  shapes->addStretch();
  layout->addLayout(shapes);

  // Input pages, the buttons and the list.
  auto* middle = new QVBoxLayout;
  NBCalc = new QStackedWidget(this);
  // Pages are added in number order, so a page's number is also its index in the stack, which
  // refresh() needs when it shows calc_.Page(). Pages below kShapeCount get plain edits that pass
  // their value to SetInput; later ones get measure edits bound to the calculator's scratch data.
  for (int page = 0; page < 8; ++page) {
    auto* w = new QWidget;
    auto* form = new QFormLayout(w);
    const auto inputs = PageInputs(page);
    for (std::size_t k = 0; k < inputs.size(); ++k) {
      // The second character of the field name is the input number, so a '3' there gives '3' - '0'
      // = 3. That works for one digit only, and refreshInputs() works the number out in the same
      // way.
      const int n = inputs[k].field[1] - '0';
      if (page < kShapeCount) {
        auto* edit = new QLineEdit(w);
        Inputs[static_cast<std::size_t>(page)].push_back(edit);
        form->addRow(inputs[k].label, edit);
        // textEdited comes from the user's typing and not from setText, so the texts written by
        // refreshInputs() don't come back as new input.
        connect(edit, &QLineEdit::textEdited, this, [this, n](const QString& text) {
          if (const auto v = typedNumber(text)) run([&] { calc_.SetInput(n, *v); });
        });
      } else {
        auto* edit = new TXXMeasureDBEdit(w);
        RafterEdits[k] = edit;
        form->addRow(inputs[k].label, edit);
        edit->SetDataField(inputs[k].field);
        edit->SetDataSource(&calc_.Scratch());
      }
    }
    NBCalc->addWidget(w);
  }
  middle->addWidget(NBCalc);
  auto* buttons = new QHBoxLayout;
  AddButton = new QPushButton("Add +", this);
  SubtractButton = new QPushButton("Subtract -", this);
  ClearButton = new QPushButton("Clear", this);
  DeleteButton = new QPushButton("Delete", this);
  for (QPushButton* b : {AddButton, SubtractButton, ClearButton, DeleteButton}) {
    b->setAutoDefault(false);
    buttons->addWidget(b);
  }
  middle->addLayout(buttons);
  Grid = new qx::db::widgets::TLumenStringGrid(this);
  Grid->setColCount(3);
  Grid->setFixedCols(0);
  // The heading takes grid row 0, so list entry n stands in grid row n + 1. Filling the grid and
  // deleting from it both depend on this shift.
  Grid->setFixedRows(1);
  Grid->setOptions(qx::db::widgets::TLumenStringGrid::goRowSelect);
  Grid->setColWidths(1, 220);
  middle->addWidget(Grid, 1);
  layout->addLayout(middle, 1);

  // Roof type, waste, totals and rounding.
  auto* right = new QVBoxLayout;
  CB_RoofType = new QComboBox(this);
  // Items go in preset order, so the index handed to CB_RoofTypeChange is also the index into
  // RoofTypePresets().
  for (const RoofTypePreset& p : RoofTypePresets()) CB_RoofType->addItem(p.item);
  right->addWidget(new QLabel("Roof Type", this));
  right->addWidget(CB_RoofType);
  DBCheckBox1 = new QCheckBox("Convert to Squares", this);
  right->addWidget(DBCheckBox1);
  TotalsPages = new QStackedWidget(this);
  auto* areaPage = new QWidget;
  auto* areaForm = new QFormLayout(areaPage);
  auto* squaresPage = new QWidget;
  auto* squaresForm = new QFormLayout(squaresPage);
  LComputed = new QLabel(areaPage);
  LEffective = new QLabel(areaPage);
  LSquaresInPlace = new QLabel(squaresPage);
  LSquaresWithWaste = new QLabel(squaresPage);
  LRounded = new QLabel(squaresPage);
  // Each totals page has its own edit for the one waste percentage. refreshWaste() keeps the two
  // in step, so switching pages shows the same number.
  WasteEdits[0] = new QLineEdit(areaPage);
  WasteEdits[1] = new QLineEdit(squaresPage);
  areaForm->addRow("Computed Area", LComputed);
  areaForm->addRow("Waste %", WasteEdits[0]);
  areaForm->addRow("Effective Area", LEffective);
  squaresForm->addRow("Squares in Place", LSquaresInPlace);
  squaresForm->addRow("Waste %", WasteEdits[1]);
  squaresForm->addRow("Squares with Waste", LSquaresWithWaste);
  squaresForm->addRow("Rounded Squares", LRounded);
  TotalsPages->addWidget(areaPage);
  TotalsPages->addWidget(squaresPage);
  right->addWidget(TotalsPages);

  auto* roundBox = new QGroupBox("Round", this);
  auto* roundLayout = new QVBoxLayout(roundBox);
  auto* roundGroup = new QButtonGroup(this);
  for (std::size_t i = 0; i < kRoundModeItems.size(); ++i) {
    RG_RoundUp[i] = new QRadioButton(kRoundModeItems[i], roundBox);
    // The button's id in the group is its array index. The same number goes to RG_RoundUpClick and
    // comes back from RoundModeItem(), so the order of kRoundModeItems matters. The second group
    // works alike with RoundToItem().
    roundGroup->addButton(RG_RoundUp[i], static_cast<int>(i));
    roundLayout->addWidget(RG_RoundUp[i]);
  }
  auto* toBox = new QGroupBox("Round To ", this);
  auto* toLayout = new QVBoxLayout(toBox);
  auto* toGroup = new QButtonGroup(this);
  for (std::size_t i = 0; i < kRoundToItems.size(); ++i) {
    RG_RoundTo[i] = new QRadioButton(kRoundToItems[i], toBox);
    toGroup->addButton(RG_RoundTo[i], static_cast<int>(i));
    toLayout->addWidget(RG_RoundTo[i]);
  }
  auto* rounding = new QHBoxLayout;
  rounding->addWidget(roundBox);
  rounding->addWidget(toBox);
  right->addLayout(rounding);
  right->addStretch();
  auto* closing = new QHBoxLayout;
  SB_Done = new QPushButton("Done", this);
  SB_Cancel = new QPushButton("Cancel", this);
  SB_Help = new QPushButton("Help", this);
  for (QPushButton* b : {SB_Done, SB_Cancel, SB_Help}) {
    b->setAutoDefault(false);
    closing->addWidget(b);
  }
  // "Cancel" is hidden; "Help" takes its place.
  SB_Cancel->hide();
  right->addLayout(closing);
  layout->addLayout(right);

  connect(AddButton, &QPushButton::clicked, this, [this] { run([&] { calc_.BAClick(true); }); });
  connect(SubtractButton, &QPushButton::clicked, this, [this] { run([&] { calc_.BAClick(false); }); });
  connect(ClearButton, &QPushButton::clicked, this, [this] { run([&] { calc_.SpeedButton1Click(); }); });
  connect(DeleteButton, &QPushButton::clicked, this, [this] {
    // Takes the heading off the grid row: grid row 2 is list entry 1. With no current cell, or
    // with the heading current (0 - 1), the calculator gets -1.
    const int row = Grid->currentIndex().isValid() ? Grid->currentIndex().row() - 1 : -1;
    run([&] { calc_.SpeedButton2Click(row); });
  });
  connect(SB_Done, &QPushButton::clicked, this, [this] { done(); });
  connect(SB_Cancel, &QPushButton::clicked, this, [this] { reject(); });
  connect(SB_Help, &QPushButton::clicked, this, [this] { help(); });
  // activated, clicked and idClicked fire for the user's own choice only. The calls to
  // setCurrentIndex and setChecked that show the calculator's state therefore don't start another
  // action.
  connect(CB_RoofType, &QComboBox::activated, this,
          [this](int index) { run([&] { calc_.CB_RoofTypeChange(index); }); });
  connect(DBCheckBox1, &QCheckBox::clicked, this, [this](bool on) { run([&] { calc_.DBCheckBox1Click(on); }); });
  connect(roundGroup, &QButtonGroup::idClicked, this, [this](int id) { run([&] { calc_.RG_RoundUpClick(id); }); });
  connect(toGroup, &QButtonGroup::idClicked, this, [this](int id) { run([&] { calc_.RG_RoundToClick(id); }); });
  for (QLineEdit* w : WasteEdits) {
    // The waste is stored on every readable keystroke, while DBEdit1Exit waits for
    // editingFinished, which comes with Enter or when the edit loses the focus.
    connect(w, &QLineEdit::textEdited, this, [this, w] { wasteEdited(w); });
    connect(w, &QLineEdit::editingFinished, this, [this] { run([&] { calc_.DBEdit1Exit(); }); });
  }

  // The hooks are in place before FormShow, so that a change or a focus request made while it runs
  // reaches the window.
  calc_.FocusFirstInput = [this] { focusFirstInput(); };
  calc_.Changed = [this] { refresh(); };
  CB_RoofType->setCurrentIndex(calc_.RoofTypeIndex());
  run([&] { calc_.FormShow(); });
  refresh();
}

// Both hooks capture this window, and the calculator is only borrowed by reference. Left set, they
// would call into a destroyed object at the next change.
TForm_MTArea::~TForm_MTArea() {
  calc_.FocusFirstInput = nullptr;
  calc_.Changed = nullptr;
}

// The refresh follows a failed action too, so the widgets go back to what the calculator really
// holds. It stands outside the try block, so an exception from refresh() itself isn't turned into
// an error box here.
void TForm_MTArea::run(const std::function<void()>& action) {
  try {
    action();
  } catch (const std::exception& e) {
    // A guarded failure has shown its box already (an empty text).
    if (*e.what()) qx::base::ui().showError(e.what());
  }
  refresh();
}

void TForm_MTArea::refresh() {
  // The calculator's Changed hook can call this while a refresh is under way; the inner call is
  // dropped and the outer one finishes the work.
  if (refreshing_) return;
  refreshing_ = true;
  const auto& rows = calc_.Rows();
  // The extra row is the heading, so an empty list still leaves one row.
  Grid->setRowCount(static_cast<int>(rows.size()) + 1);
  Grid->setCells(0, 0, "Shape");
  Grid->setCells(1, 0, "Calculations");
  Grid->setCells(2, 0, "Area");
  for (std::size_t i = 0; i < rows.size(); ++i) {
    const int r = static_cast<int>(i) + 1;
    Grid->setCells(0, r, q(rows[i].shape));
    Grid->setCells(1, r, q(rows[i].formula));
    Grid->setCells(2, r, q(rows[i].area));
  }
  // Has to follow the filling of the cells, because it measures their texts.
  fitGrid();
  const AreaTotals& t = calc_.Totals();
  LComputed->setText(q(TwoDecimals(t.computed)));
  LEffective->setText(q(TwoDecimals(t.effective)));
  LSquaresInPlace->setText(q(TwoDecimals(t.squaresInPlace)));
  LSquaresWithWaste->setText(q(TwoDecimals(t.squaresWithWaste)));
  LRounded->setText(q(TwoDecimals(t.rounded)));
  TotalsPages->setCurrentIndex(calc_.TotalsShowSquares() ? 1 : 0);
  DBCheckBox1->setChecked(calc_.TotalsShowSquares());
  // Only the chosen button is set; its exclusive group unchecks the one chosen before.
  RG_RoundUp[static_cast<std::size_t>(calc_.RoundModeItem())]->setChecked(true);
  RG_RoundTo[static_cast<std::size_t>(calc_.RoundToItem())]->setChecked(true);
  // The enabled state is set on the group box around the buttons, so the title greys out along
  // with them.
  for (QRadioButton* b : RG_RoundTo) b->parentWidget()->setEnabled(calc_.RoundToEnabled());
  for (int i = 0; i < kShapeCount; ++i)
    ShapeButtons[static_cast<std::size_t>(i)]->setStyleSheet(
        static_cast<int>(calc_.ActiveShape()) == i ? "color: red" : "color: black");
  NBCalc->setCurrentIndex(calc_.Page());
  refreshInputs();
  refreshWaste();
  refreshing_ = false;
}

void TForm_MTArea::fitGrid() {
  // The shape and area columns grow to their widest text (the calculations column keeps
  // its width), and the grid is never narrower than its columns: every area shows whole.
  const QFontMetrics metrics(Grid->font());
  int total = 0;
  for (int c = 0; c < Grid->ColCount(); ++c) {
    if (c != 1) {
      // Starting from the default and not from the current width lets a column shrink again once
      // its long text has gone. If the default were 64, a text 90 pixels wide would give 90 + 6 =
      // 96, and one 40 pixels wide would leave 64.
      int width = Grid->DefaultColWidth();
      // Text is drawn 2 pixels in from each side; the grid line takes one more.
      for (int r = 0; r < Grid->RowCount(); ++r) width = std::max(width, metrics.horizontalAdvance(Grid->Cells(c, r)) + 6);
      if (width != Grid->ColWidths(c)) Grid->setColWidths(c, width);
    }
    total += Grid->ColWidths(c);
  }
  // Room for the vertical scroll bar is always counted in, so its appearance doesn't cover part of
  // the area column.
  Grid->setMinimumWidth(total + 2 * Grid->frameWidth() + Grid->verticalScrollBar()->sizeHint().width());
}

void TForm_MTArea::refreshInputs() {
  // After the calculator is closed its inputs are no longer read, and the edits keep their last
  // text.
  if (calc_.Closed()) return;
  for (int page = 0; page < kShapeCount; ++page) {
    const auto inputs = PageInputs(page);
    for (std::size_t k = 0; k < inputs.size(); ++k) {
      // The constructor appended the edits in PageInputs order, so position k means the same field
      // in both lists.
      QLineEdit* edit = Inputs[static_cast<std::size_t>(page)][k];
      // With 2.5 stored, a typed "2.50" means the same number and stays as it is, cursor included.
      // A blank edit likewise stays blank while 0 is stored. Unreadable text equals no number, so
      // the next refresh replaces it.
      const double stored = calc_.Input(inputs[k].field[1] - '0');
      // Keep what is being typed while it means the stored value.
      if (typedNumber(edit->text()) != stored) edit->setText(numberText(stored));
    }
  }
  // A measure edit with the focus is left alone, since reloading it would overwrite a half-typed
  // measure.
  for (TXXMeasureDBEdit* e : RafterEdits)
    if (!e->ComboBox->hasFocus()) e->DataChange();
}

void TForm_MTArea::refreshWaste() {
  if (!calc_.DataSource()) return;
  const double waste = calc_.Waste();
  // The edit being typed in keeps its text while that means the stored value; the other one is
  // rewritten. Typing "1.50" thus leaves "1.50" in place, and a refresh after the focus has moved
  // on shows the plain form of 1.5.
  for (QLineEdit* w : WasteEdits)
    if (!w->hasFocus() || typedNumber(w->text()) != waste) w->setText(numberText(waste));
}

void TForm_MTArea::wasteEdited(QLineEdit* edit) {
  // Unreadable text is neither stored nor followed by a refresh, so the user can go on typing.
  if (const auto v = typedNumber(edit->text())) run([&] { calc_.SetWaste(*v); });
}

void TForm_MTArea::focusFirstInput() {
  const int page = calc_.Page();
  // A page can have no inputs, and front() on an empty list is undefined, hence the test. On the
  // rafter page the focus goes to the combo box inside the measure edit, the same widget
  // refreshInputs() checks for focus.
  if (page < kShapeCount && !Inputs[static_cast<std::size_t>(page)].empty())
    Inputs[static_cast<std::size_t>(page)].front()->setFocus();
  else if (page == kRafterPage)
    RafterEdits[0]->ComboBox->setFocus();
}

// Takes no argument and so is separate from QDialog::done(int). accept() calls that one, which is
// why this doesn't call itself.
void TForm_MTArea::done() {
  // Through the buttons, so that an edit in progress is stored before the list is.
  AddButton->setFocus();
  SubtractButton->setFocus();
  run([&] { calc_.Done(); });
  accept();
}

void TForm_MTArea::help() {
  try {
    showHelp(qx::db::GetHelpTopic(calc_.DataFolder(), "Area Calculator"));
  } catch (const std::exception&) {
    // The help table's own box has been shown.
  }
}

// QDialog::closeEvent calls reject() while the dialog is visible, so FormClose can run twice for
// one close and has to allow for that.
void TForm_MTArea::closeEvent(QCloseEvent* event) {
  run([&] { calc_.FormClose(); });
  QDialog::closeEvent(event);
}

// Escape and the Cancel button both arrive here. "Done" closes through accept() and doesn't pass
// this way.
void TForm_MTArea::reject() {
  run([&] { calc_.FormClose(); });
  QDialog::reject();
}

void ShowAreaCalculator(qx::paradox::Table& diagrams, const std::filesystem::path& claimFolder,
                        const std::filesystem::path& dataFolder, QWidget* parent) {
  try {
    RunAreaCalculator(diagrams, claimFolder, dataFolder, [parent](TAreaCalculator& calc) {
      // The window is a local of the callback, so its destructor has cleared the hooks before
      // RunAreaCalculator goes on with the calculator.
      TForm_MTArea window(calc, parent);
      window.exec();
    });
  } catch (const std::exception& e) {
    // Catches what RunAreaCalculator itself throws, outside any run(). As there, an empty text
    // means that nothing more is to be shown.
    if (*e.what()) qx::base::ui().showError(e.what());
  }
}

}  // namespace qx::sketch::widgets
